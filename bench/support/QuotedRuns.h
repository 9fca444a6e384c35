#pragma once

#include <benchmark/benchmark.h>

namespace benchsupport {

// Whether a run gives the figure a summary table quotes: every run of a
// benchmark without repetitions; with repetitions their median, never the
// mean, deviation or coefficient of variation reported under the same name.
// Repetitions reported one by one come before their median, which replaces them.
inline bool isQuotedRun(const benchmark::BenchmarkReporter::Run& run)
{
    return run.run_type != benchmark::BenchmarkReporter::Run::RT_Aggregate || run.aggregate_name == "median";
}

} // namespace benchsupport
