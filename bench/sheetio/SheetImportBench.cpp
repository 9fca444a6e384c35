// A 10 000-row, 40-column roster in xls and xlsx, read and converted into the
// roster table. The workbooks are written once per run by the same
// independent writers that made the test fixtures (python3-xlwt and
// python3-openpyxl), so the benchmark needs them installed.

#include "common/sheetimport/SheetToDbf.h"
#include "platform/sheetio/Workbook.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Both statics are set up on the first call and kept for the rest of the process, so four
// benchmarks, each of which the library may start several times, share one folder and one run of
// the script. The first call comes before a timing loop starts, which keeps the writing out of the
// figures.
const QTemporaryDir& workbooks()
{
    static QTemporaryDir dir;
    static const bool written = [] {
        // The call blocks until the script ends. A program that cannot start or that crashes gives
        // a negative code, so the test for 0 covers these cases too.
        const int rc = QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                         {QStringLiteral(XW_FIXTURE_SCRIPT), QStringLiteral("--bench"), dir.path()});
        return rc == 0;
    }();
    if (!written) {
        std::fprintf(stderr, "cannot write the benchmark workbooks (python3-xlwt, python3-openpyxl)\n");
        std::exit(1);
    }
    return dir;
}

void readAndConvert(benchmark::State& state, const char* file, bool convert)
{
    const QString path = workbooks().filePath(QString::fromLatin1(file));
    // One path for all iterations, so the folder holds a single converted table however long the
    // run is.
    const QString table = workbooks().filePath(QStringLiteral("temp.dbf"));
    for (auto _ : state) {
        auto sheet = platform::sheetio::readFirstSheet(path);
        // 10001 is the heading row plus 10000 records; the conversion below counts the records
        // alone.
        if (!sheet || sheet->rowCount() != 10001 || sheet->columnCount() != 40) {
            // SkipWithError does not leave the loop by itself, hence the return.
            state.SkipWithError("the workbook did not read as 10001 x 40");
            return;
        }
        if (convert) {
            auto result = common::sheetimport::convertSheet(sheet.value(), table);
            if (!result || result->recordCount != 10000) {
                state.SkipWithError("the conversion did not write 10000 records");
                return;
            }
        }
    }
}

void BM_ReadXls(benchmark::State& state)
{
    readAndConvert(state, "bench.xls", false);
}
void BM_ReadXlsx(benchmark::State& state)
{
    readAndConvert(state, "bench.xlsx", false);
}
void BM_XlsToDbf(benchmark::State& state)
{
    readAndConvert(state, "bench.xls", true);
}
void BM_XlsxToDbf(benchmark::State& state)
{
    readAndConvert(state, "bench.xlsx", true);
}

} // namespace

BENCHMARK(BM_ReadXls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsToDbf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsxToDbf)->Unit(benchmark::kMillisecond);
