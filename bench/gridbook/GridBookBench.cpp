// Writing a 10 000-row, 40-column workbook: through libgridbook.so's exports
// (loaded with dlopen, as a caller loads it, in a program without a
// QApplication), and the .xls writer alone on a book already filled.
#include "gridbook/gridbook.h"

#include "platform/dynlib/Library.h"
#include "platform/sheetio/BiffWriter.h"
#include "platform/sheetio/CellText.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Times the same 400 000 cell texts on two routes: through the library's C functions, from
// creating the object to freeing it, and through writeXlsBook on a book filled beforehand. Exports
// loads the library once and holds its function pointers, while texts builds the cells once, row
// by row, for both benchmarks. Both report items per second over the same cell count, so their
// rates can be compared directly.
constexpr int Rows = 10000;
constexpr int Columns = 40;

struct Exports
{
    // Types come from the declarations in gridbook.h, so a changed signature there shows up when
    // the calls below are compiled.
    decltype(&::CreateObject) createObject = nullptr;
    decltype(&::FreeObject) freeObject = nullptr;
    decltype(&::SetCellText) setCellText = nullptr;
    decltype(&::SaveToExcel) saveToExcel = nullptr;
    // Kept beside the pointers, which are valid only while the library stays loaded.
    platform::dynlib::Library library;

    static Exports& get()
    {
        static Exports exports;
        return exports;
    }

private:
    Exports()
    {
        // Any failure here ends the program with status 1, so a benchmark never calls a null
        // pointer.
        auto loaded = platform::dynlib::Library::load(QStringLiteral(XW_GRIDBOOK_PATH));
        if (!loaded) {
            std::fprintf(stderr, "%s\n", qPrintable(loaded.error().message));
            std::exit(1);
        }
        library = std::move(loaded.value());
        const QStringList missing = library.resolve({platform::dynlib::Entry("CreateObject", &createObject),
                                                     platform::dynlib::Entry("FreeObject", &freeObject),
                                                     platform::dynlib::Entry("SetCellText", &setCellText),
                                                     platform::dynlib::Entry("SaveToExcel", &saveToExcel)});
        if (!missing.isEmpty())
            std::exit(1);
    }
};

// Roster-like cells: texts with Chinese names, identity numbers, small numbers.
std::string cellText(int row, int column)
{
    // Columns repeat in fours. Row 7 begins with 姓名7, 110101199010000007, 282 (7 * 40 + 2) and
    // 值7-3. Adding 10000000 keeps the number's tail at eight digits.
    switch (column % 4) {
    case 0:
        return "姓名" + std::to_string(row);
    case 1:
        return "1101011990" + std::to_string(10000000 + row);
    case 2:
        return std::to_string(row * 40 + column);
    default:
        return "值" + std::to_string(row) + "-" + std::to_string(column);
    }
}

const std::vector<std::string>& texts()
{
    // Built on the first call, which both benchmarks make before their timed loop.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        out.reserve(Rows * Columns);
        for (int r = 0; r < Rows; ++r) {
            for (int c = 0; c < Columns; ++c)
                out.push_back(cellText(r, c));
        }
        return out;
    }();
    return all;
}

void BM_WriteThroughExports(benchmark::State& state)
{
    Exports& api = Exports::get();
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("bench.xls")).toUtf8();
    const std::vector<std::string>& cells = texts();
    for (auto _ : state) {
        api.createObject();
        for (int r = 0; r < Rows; ++r) {
            // The export takes the column before the row, while the texts lie row by row: row 2,
            // column 3 is entry 83.
            for (int c = 0; c < Columns; ++c)
                api.setCellText(c, r, cells[static_cast<size_t>(r) * Columns + c].c_str());
        }
        api.saveToExcel(path.constData());
        api.freeObject();
    }
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
}

void BM_WriterAlone(benchmark::State& state)
{
    platform::sheetio::Book book;
    platform::sheetio::BookSheet& sheet = book.sheets.emplace_back();
    sheet.name = QStringLiteral("bench");
    const std::vector<std::string>& cells = texts();
    // Filled outside the loop, so cell conversion and storage stay out of the writer's time.
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Columns; ++c)
            sheet.at(r, c).value =
                platform::sheetio::textCell(QString::fromStdString(cells[static_cast<size_t>(r) * Columns + c]));
    }
    for (auto _ : state) {
        auto bytes = platform::sheetio::writeXlsBook(book);
        if (!bytes) {
            state.SkipWithError("the book was refused");
            // SkipWithError doesn't leave the function, and without the return the line below
            // would read a result that isn't there.
            return;
        }
        benchmark::DoNotOptimize(bytes->size());
    }
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
}

} // namespace

BENCHMARK(BM_WriteThroughExports)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterAlone)->Unit(benchmark::kMillisecond);
