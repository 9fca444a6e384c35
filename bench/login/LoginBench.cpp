// What an operator waits for at the login button: one check of a password
// against its stored hash at the default iteration count (the hash is made
// once, outside the timing), and the check of a password still in clear.

#include "snapdesk/shell/PasswordHash.h"

#include <benchmark/benchmark.h>

using snapdesk::PasswordHash;

namespace {

void CheckHashedPassword(benchmark::State& state)
{
    const QString stored = PasswordHash::make(QStringLiteral("123456"));
    for (auto _ : state)
        benchmark::DoNotOptimize(PasswordHash::verify(QStringLiteral("123456"), stored));
    state.SetLabel("iterations " + std::to_string(PasswordHash::DefaultIterations));
}
BENCHMARK(CheckHashedPassword)->Unit(benchmark::kMillisecond);

void CheckPasswordInClear(benchmark::State& state)
{
    const QString stored = QStringLiteral("123456");
    for (auto _ : state)
        benchmark::DoNotOptimize(PasswordHash::verify(QStringLiteral("123456"), stored));
}
BENCHMARK(CheckPasswordInClear)->Unit(benchmark::kMicrosecond);

} // namespace
