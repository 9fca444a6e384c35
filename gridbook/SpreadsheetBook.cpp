/*
 * Holds a workbook in memory and puts range checks in front of each change to it. Cell, row and
 * column calls first resolve the active sheet, so they fail once all sheets are deleted and work
 * again after insertSheet(), which makes its new sheet the active one. Cells refer to formats by
 * index into the book, and a format change goes through a copy that is registered before the cell
 * points to it. The style functions at the end translate line and fill numbers between callers and
 * the file.
 */
#include "SpreadsheetBook.h"

#include "platform/sheetio/BiffWriter.h"
#include "platform/sheetio/BookFile.h"
#include "platform/sheetio/CellText.h"

#include <algorithm>
#include <array>

namespace gridbook {

using platform::sheetio::Book;
using platform::sheetio::BookCell;
using platform::sheetio::BookSheet;
using platform::sheetio::CellFormat;
using platform::sheetio::CellKind;
using platform::sheetio::CellRange;

namespace {

// The first two are last valid indices, not counts. The size limits are in the units of the sheet:
// 0x7FFF twips is about 1638 points, and 0xFFFF is just under 256 character widths.
constexpr int MaxColumn = 255;
constexpr int MaxRow = 65535;
constexpr int MaxRowHeight = 0x7FFF;
constexpr int MaxColumnWidth = 0xFFFF;

bool validCell(int column, int row)
{
    return column >= 0 && column <= MaxColumn && row >= 0 && row <= MaxRow;
}

// A text that reads back as the very same text when stored as a number is a
// number; anything else ("0123", "1.50", 18-digit identity numbers) stays text.
platform::sheetio::Cell valueOf(const QString& text)
{
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (isNumber && platform::sheetio::numberText(number) == text)
        return platform::sheetio::numberCell(number, false, false);
    return platform::sheetio::textCell(text);
}

} // namespace

SpreadsheetBook::SpreadsheetBook()
{
    m_book.sheets.emplace_back().name = QStringLiteral("Sheet1");
}

bool SpreadsheetBook::load(const QString& path)
{
    auto loaded = platform::sheetio::loadXlsBook(path);
    if (!loaded)
        return false;
    // Reached only after a successful load, so a failed one keeps the current book. The active
    // sheet index is replaced along with the sheets.
    m_book = std::move(loaded.value());
    return true;
}

bool SpreadsheetBook::save(const QString& path) const
{
    return platform::sheetio::saveXlsBook(m_book, path).ok();
}

const BookSheet* SpreadsheetBook::activeSheet() const
{
    // With no sheets the index stays 0, which is not below the count of 0, so the result is
    // nullptr.
    if (m_book.activeSheet < 0 || m_book.activeSheet >= sheetCount())
        return nullptr;
    return &m_book.sheets[m_book.activeSheet];
}

BookSheet* SpreadsheetBook::activeSheet()
{
    // Reuses the const overload's check. The constness removed here was added by std::as_const on
    // this same object, which is not const itself.
    return const_cast<BookSheet*>(std::as_const(*this).activeSheet());
}

std::optional<int> SpreadsheetBook::activeSheetIndex() const
{
    if (!activeSheet())
        return std::nullopt;
    return m_book.activeSheet;
}

bool SpreadsheetBook::setActiveSheetIndex(int index)
{
    if (index < 0 || index >= sheetCount())
        return false;
    m_book.activeSheet = index;
    return true;
}

std::optional<QString> SpreadsheetBook::sheetCaption(int index) const
{
    if (index < 0 || index >= sheetCount())
        return std::nullopt;
    return m_book.sheets[index].name;
}

bool SpreadsheetBook::isFreeName(const QString& caption, int except) const
{
    if (!platform::sheetio::isValidSheetName(caption))
        return false;
    // `except` is the sheet being renamed, so "Data" can become "DATA" on the same sheet; -1
    // matches no index and checks against all sheets.
    for (int i = 0; i < sheetCount(); ++i) {
        if (i != except && m_book.sheets[i].name.compare(caption, Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

bool SpreadsheetBook::setSheetCaption(int index, const QString& caption)
{
    if (index < 0 || index >= sheetCount() || !isFreeName(caption, index))
        return false;
    m_book.sheets[index].name = caption;
    return true;
}

bool SpreadsheetBook::insertSheet(const QString& caption)
{
    if (!isFreeName(caption, -1))
        return false;
    m_book.sheets.emplace_back().name = caption;
    m_book.activeSheet = sheetCount() - 1;
    return true;
}

bool SpreadsheetBook::deleteSheet(int index)
{
    if (index < 0 || index >= sheetCount())
        return false;
    m_book.sheets.erase(m_book.sheets.begin() + index);
    // Keeps the same sheet active where it still exists: with active 2 of three sheets, deleting
    // sheet 0 makes it 1. Deleting the active last sheet moves to the one before it, and deleting
    // an active sheet further left leaves the index on its successor. Deleting the only sheet
    // would give -1, which the next line raises to 0.
    if (m_book.activeSheet > index || m_book.activeSheet >= sheetCount())
        --m_book.activeSheet;
    m_book.activeSheet = std::max(m_book.activeSheet, 0);
    return true;
}

void SpreadsheetBook::deleteAllSheets()
{
    m_book.sheets.clear();
    m_book.activeSheet = 0;
}

std::optional<int> SpreadsheetBook::columnCount() const
{
    if (const BookSheet* sheet = activeSheet())
        return sheet->columnCount();
    return std::nullopt;
}

std::optional<int> SpreadsheetBook::rowCount() const
{
    if (const BookSheet* sheet = activeSheet())
        return sheet->rowCount();
    return std::nullopt;
}

std::optional<int> SpreadsheetBook::columnWidth(int column) const
{
    const BookSheet* sheet = activeSheet();
    if (!sheet || !validCell(column, 0))
        return std::nullopt;
    return sheet->columnWidth(column);
}

std::optional<int> SpreadsheetBook::rowHeight(int row) const
{
    const BookSheet* sheet = activeSheet();
    if (!sheet || !validCell(0, row))
        return std::nullopt;
    return sheet->rowHeight(row);
}

bool SpreadsheetBook::setColumnWidth(int column, int width)
{
    BookSheet* sheet = activeSheet();
    if (!sheet || !validCell(column, 0) || width < 0 || width > MaxColumnWidth)
        return false;
    sheet->columnWidths[column] = width;
    return true;
}

bool SpreadsheetBook::setRowHeight(int row, int height)
{
    BookSheet* sheet = activeSheet();
    if (!sheet || !validCell(0, row) || height < 0 || height > MaxRowHeight)
        return false;
    sheet->rowHeights[row] = height;
    return true;
}

std::optional<QString> SpreadsheetBook::cellText(int column, int row) const
{
    const BookSheet* sheet = activeSheet();
    if (!sheet || !validCell(column, row))
        return std::nullopt;
    // The sheet takes (row, column), the reverse of this class's order. A missing cell reads as an
    // empty text; an empty optional means there is no active sheet or the position is out of
    // range.
    const BookCell* cell = sheet->cell(row, column);
    return cell ? cell->value.text : QString();
}

std::optional<QString> SpreadsheetBook::cellDisplayText(int column, int row) const
{
    // Values are kept in their shown form already (dates as dates, numbers
    // as the spreadsheet shows them in the general format).
    return cellText(column, row);
}

bool SpreadsheetBook::setCellText(int column, int row, const QString& text)
{
    BookSheet* sheet = activeSheet();
    if (!sheet || !validCell(column, row) || text.size() > platform::sheetio::MaxCellTextLength)
        return false;
    // Clearing never creates a cell. One with the default format 0 is removed altogether, while
    // one with its own format stays as a blank cell so that the formatting survives.
    if (text.isEmpty()) {
        const BookCell* cell = sheet->cell(row, column);
        if (cell && cell->format == 0)
            sheet->remove(row, column);
        else if (cell)
            sheet->at(row, column).value = {};
        return true;
    }
    sheet->at(row, column).value = valueOf(text);
    return true;
}

std::optional<CellRange> SpreadsheetBook::areaAt(int column, int row) const
{
    const BookSheet* sheet = activeSheet();
    if (!sheet || !validCell(column, row))
        return std::nullopt;
    for (const CellRange& area : sheet->merged) {
        if (area.contains(row, column))
            return area;
    }
    return CellRange{row, row, column, column};
}

bool SpreadsheetBook::merge(int column, int row, int endColumn, int endRow)
{
    BookSheet* sheet = activeSheet();
    if (!sheet || !validCell(column, row) || !validCell(endColumn, endRow) || endColumn < column || endRow < row)
        return false;
    const CellRange area{row, endRow, column, endColumn};
    // Two rectangles overlap when their row spans and their column spans both meet. An overlapped
    // area is dropped whole, not trimmed, so merging a single cell undoes the area around it and
    // adds none, because of the size test below.
    std::erase_if(sheet->merged, [&](const CellRange& m) {
        return m.firstRow <= area.lastRow && area.firstRow <= m.lastRow && m.firstColumn <= area.lastColumn &&
               area.firstColumn <= m.lastColumn;
    });
    if (area.firstRow != area.lastRow || area.firstColumn != area.lastColumn)
        sheet->merged.push_back(area);
    return true;
}

std::optional<CellFormat> SpreadsheetBook::cellFormat(int column, int row) const
{
    const BookSheet* sheet = activeSheet();
    if (!sheet || !validCell(column, row))
        return std::nullopt;
    const BookCell* cell = sheet->cell(row, column);
    return m_book.format(cell ? cell->format : 0);
}

bool SpreadsheetBook::changeCellFormat(int column, int row, const std::function<bool(CellFormat&)>& change)
{
    auto format = cellFormat(column, row);
    if (!format || !change(*format))
        return false;
    // The cell is written only once the changed format has an index, so a book that cannot take
    // another format leaves it untouched. Just this cell's index moves, and other cells that
    // shared the old format keep it.
    const int index = m_book.formatIndex(*format);
    if (index < 0)
        return false;
    activeSheet()->at(row, column).format = index;
    return true;
}

namespace style {

namespace {

constexpr int LineNone = 14;
constexpr int FillSolid = 0;
constexpr quint8 NoPattern = 0;
constexpr quint8 SolidPattern = 1;
constexpr int WindowBackground = 0x41;

// The file's pattern number of each fill style, from solid to thin-thick cross hatch.
constexpr std::array<quint8, 18> FilePatterns = {1, 3, 2, 4, 17, 18, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 15};

} // namespace

std::optional<quint8> fileLineStyle(int lineStyle)
{
    if (lineStyle == 0 || lineStyle == LineNone)
        return 0; // both mean "no line" in the file
    if (lineStyle < 0 || lineStyle > 13)
        return std::nullopt;
    return static_cast<quint8>(lineStyle);
}

// Reverse of fileLineStyle(), except that style 14 comes back as 0, because both are stored as 0.
// File values above 13 also read as 0.
int lineStyle(quint8 fileLine)
{
    return fileLine <= 13 ? fileLine : 0;
}

// In the file a solid fill shows its pattern colour; the library calls the
// colour a solid cell shows its background. No fill at all is a solid fill
// in the window's background colour.
Fill fill(const CellFormat& format)
{
    if (format.pattern == NoPattern)
        return Fill{FillSolid, format.patternColour, WindowBackground};
    if (format.pattern == SolidPattern)
        return Fill{FillSolid, format.patternBackground, format.patternColour};
    const auto it = std::find(FilePatterns.begin(), FilePatterns.end(), format.pattern);
    // The position in the table is the style number: pattern 17 is found at position 4, so it
    // reads as style 4. A pattern that is not in the table reads as solid.
    const int style = it != FilePatterns.end() ? static_cast<int>(it - FilePatterns.begin()) : FillSolid;
    return Fill{style, format.patternColour, format.patternBackground};
}

// Stores a fill so that fill() reads the same one back. Solid with foreground 8 and background 10
// is kept as pattern colour 10 and pattern background 8, and fill() swaps them again. Only the
// style is checked here; colours are narrowed to quint8, so the caller has to keep them in the
// palette range.
bool setFill(CellFormat& format, const Fill& fill)
{
    if (fill.style < 0 || fill.style >= static_cast<int>(FilePatterns.size()))
        return false;
    if (fill.style == FillSolid && fill.background == WindowBackground) {
        format.pattern = NoPattern;
        format.patternColour = static_cast<quint8>(fill.foreground);
        format.patternBackground = WindowBackground;
    } else if (fill.style == FillSolid) {
        format.pattern = SolidPattern;
        format.patternColour = static_cast<quint8>(fill.background);
        format.patternBackground = static_cast<quint8>(fill.foreground);
    } else {
        format.pattern = FilePatterns[fill.style];
        format.patternColour = static_cast<quint8>(fill.foreground);
        format.patternBackground = static_cast<quint8>(fill.background);
    }
    return true;
}

} // namespace style

} // namespace gridbook
