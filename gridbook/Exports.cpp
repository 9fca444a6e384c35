// The exported functions of libgridbook.so over the library state.
#include "GridBookLibrary.h"
#include "SpreadsheetBook.h"
#include "gridbook.h"

#include "platform/base/CBoundary.h"
#include "platform/sheetio/BiffWriter.h"
#include "platform/ui/FilePrompts.h"

#include <cmath>
#include <optional>

using gridbook::GridBookLibrary;
using gridbook::SpreadsheetBook;
using platform::sheetio::CellFormat;

namespace {

// The answer of bookValue, the numeric cell getters and the area getters when there is no value.
// The flag getters, GetSheetCount and the calls that report success answer 0 instead.
constexpr int32_t Failed = -1;
// Highest font colour, inclusive: "32767" is taken and "32768" refused.
constexpr int MaxFontColour = 0x7FFF;
// Highest border or fill colour, inclusive. At 127 it fits the quint8 that setBorderColour stores.
constexpr int MaxCellColour = 0x7F;
constexpr int BoldWeight = 700;
constexpr int NormalWeight = 400;

// Made on first use, so that nothing runs when the library is loaded; it goes
// when the library is unloaded or the process ends (a window that outlived
// its QApplication is left alone then).
GridBookLibrary& library()
{
    // Declared before state, which is built with it. Statics are destroyed in reverse order, so
    // the prompts are still there while state is torn down.
    static platform::ui::QtFilePrompts prompts;
    static GridBookLibrary state(prompts);
    return state;
}

using platform::guarded;

// Turns a null pointer into a null QString, so the exports can pass on optional text without a
// check of their own.
QString text(const char* utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// Only the low byte counts: 1 and -1 are on, while 256 (0x100) is off.
bool isSet(int32_t flag)
{
    return (flag & 0xFF) != 0;
}

// A colour given as text: a decimal whole number within the palette.
std::optional<int> colourNumber(const char* colour, int max)
{
    // With max 127, "12" gives 12, while "128", "-1" and "red" give nothing. A null pointer gives
    // nothing either, because text makes it an empty string, which toInt refuses.
    bool ok = false;
    const int value = text(colour).toInt(&ok, 10);
    if (!ok || value < 0 || value > max)
        return std::nullopt;
    return value;
}

SpreadsheetBook* book()
{
    return library().book();
}

// A book-wide getter: the failure value without a window.
template <typename F> int32_t bookValue(F&& get)
{
    // The getter returns an optional, and a missing value ends as the same -1 as a missing book,
    // so the caller cannot tell the two apart.
    return guarded(Failed, [&]() -> int32_t {
        SpreadsheetBook* b = book();
        if (!b)
            return Failed;
        return get(*b).value_or(Failed);
    });
}

// A book-wide text getter. The QString made here ends with the call, so handOut has the library
// supply the characters behind the returned pointer.
template <typename F> const char* bookText(F&& get)
{
    return guarded(static_cast<const char*>(""), [&] {
        SpreadsheetBook* b = book();
        return library().handOut(b ? get(*b).value_or(QString()) : QString());
    });
}

// Runs a change on the book and then reports it through bookChanged, whether or not the change
// took effect. Without a book neither happens.
template <typename F> void bookChange(F&& change)
{
    guarded([&] {
        if (SpreadsheetBook* b = book()) {
            change(*b);
            library().bookChanged();
        }
    });
}

// The cell functions: each takes the cell at (column, row) first.
template <typename R, typename F> R cellValue(int32_t column, int32_t row, R failure, F&& get)
{
    // takeCell comes before the format is read and supplies the book. A missing book and a cell
    // without a format both give the failure value.
    return guarded(failure, [&]() -> R {
        SpreadsheetBook* b = library().takeCell(column, row);
        const auto format = b ? b->cellFormat(column, row) : std::nullopt;
        return format ? static_cast<R>(get(*format)) : failure;
    });
}

template <typename F> void cellChange(int32_t column, int32_t row, F&& change)
{
    // The callback gets the cell's format and returns false, leaving it as it was, for a value it
    // refuses. That answer is not passed on: bookChanged follows either way, and the caller of the
    // export learns nothing of a refusal.
    guarded([&] {
        if (SpreadsheetBook* b = library().takeCell(column, row)) {
            b->changeCellFormat(column, row, change);
            library().bookChanged();
        }
    });
}

// A cell that cannot be read gives 0, the same as a flag that is off.
uint8_t cellFlag(int32_t column, int32_t row, bool (*get)(const CellFormat&))
{
    return cellValue<uint8_t>(column, row, 0, [get](const CellFormat& f) { return get(f) ? 1 : 0; });
}

void setCellFlag(int32_t column, int32_t row, int32_t flag, void (*set)(CellFormat&, bool))
{
    cellChange(column, row, [&](CellFormat& f) {
        set(f, isSet(flag));
        return true;
    });
}

void setCellColour(int32_t column, int32_t row, const char* colour, int max, void (*set)(CellFormat&, int))
{
    // Parsed before the cell is taken, but judged only inside the callback. A refused colour
    // therefore still goes through takeCell and bookChanged and leaves just the colour alone.
    const auto value = guarded(std::optional<int>(), [&] { return colourNumber(colour, max); });
    cellChange(column, row, [&](CellFormat& f) {
        if (!value)
            return false;
        set(f, *value);
        return true;
    });
}

// The stored line is translated by lineStyle into the number callers use; setBorder translates the
// other way with fileLineStyle.
int32_t border(int32_t column, int32_t row, int edge)
{
    return cellValue<int32_t>(
        column, row, Failed, [edge](const CellFormat& f) { return gridbook::style::lineStyle(f.borders[edge].line); });
}

void setBorder(int32_t column, int32_t row, int edge, int32_t lineStyle)
{
    cellChange(column, row, [&](CellFormat& f) {
        // Only the low byte of the style is looked up, so 257 is treated as 1. A style without a
        // counterpart in the file format leaves the edge as it was.
        const auto line = gridbook::style::fileLineStyle(lineStyle & 0xFF);
        if (!line)
            return false;
        f.borders[edge].line = *line;
        return true;
    });
}

int32_t borderColour(int32_t column, int32_t row, int edge)
{
    return cellValue<int32_t>(column, row, Failed, [edge](const CellFormat& f) { return f.borders[edge].colour; });
}

void setBorderColour(int32_t column, int32_t row, int edge, const char* colour)
{
    // As in setCellColour, a refused colour still takes the cell and reports a change.
    const auto value = guarded(std::optional<int>(), [&] { return colourNumber(colour, MaxCellColour); });
    cellChange(column, row, [&](CellFormat& f) {
        if (!value)
            return false;
        f.borders[edge].colour = static_cast<quint8>(*value);
        return true;
    });
}

// Changes one part of the fill and writes the whole fill back.
template <typename F> void changeFill(int32_t column, int32_t row, F&& change)
{
    cellChange(column, row, [&](CellFormat& f) {
        // The fill is unpacked from the format, altered and packed again, so the parts that change
        // does not touch are carried over. When change refuses, setFill is not called; otherwise
        // its result decides what the callback answers.
        gridbook::style::Fill fill = gridbook::style::fill(f);
        return change(fill) && gridbook::style::setFill(f, fill);
    });
}

// The member pointer selects the background or the foreground, so both exports share the parsing
// and the range check.
void setFillColour(int32_t column, int32_t row, const char* colour, int gridbook::style::Fill::*part)
{
    const auto value = guarded(std::optional<int>(), [&] { return colourNumber(colour, MaxCellColour); });
    changeFill(column, row, [&](gridbook::style::Fill& fill) {
        if (!value)
            return false;
        fill.*part = *value;
        return true;
    });
}

// Sets first..last in ascending order and stops at the first failure.
void setRange(int32_t first, int32_t last, bool (SpreadsheetBook::*set)(int, int), int32_t size)
{
    bookChange([&](SpreadsheetBook& b) {
        // The counter is 64 bits wide because a 32-bit one would overflow after a last of
        // 2147483647. If first is above last, nothing is set.
        for (int64_t i = first; i <= last; ++i) {
            // Leaves only the lambda, so bookChange still reports the entries already set. For
            // 2..5 with a failure at 4, 2 and 3 keep the new size and 5 is not tried.
            if (!(b.*set)(static_cast<int>(i), size))
                return;
        }
    });
}

} // namespace

extern "C" {

// Like showObject and FreeObject, answers 1 for success and 0 for failure, never -1.
int32_t WINAPI CreateObject(void)
{
    return guarded(0, [] { return library().createObject() ? 1 : 0; });
}

int32_t WINAPI showObject(void)
{
    return guarded(0, [] { return library().showObject() ? 1 : 0; });
}

int32_t WINAPI FreeObject(void)
{
    return guarded(0, [] { return library().freeObject() ? 1 : 0; });
}

int32_t WINAPI LoadFromExcel(const char* path)
{
    return guarded(0, [&] {
        SpreadsheetBook* b = book();
        // Checked in this order so that load runs only with a book and a path. A failed load
        // returns before bookChanged, unlike the changes made through bookChange.
        if (!b || !path || !b->load(text(path)))
            return 0;
        library().bookChanged();
        return 1;
    });
}

void WINAPI SaveToExcel(const char* path)
{
    // Because this goes through bookChange, bookChanged follows even when the path is null and
    // save is skipped.
    bookChange([&](SpreadsheetBook& b) {
        if (path)
            b.save(text(path));
    });
}

int32_t WINAPI GetSheetCount(void)
{
    // Gives 0 rather than -1 without a book, so a loop over the sheets simply does not run.
    return guarded(0, [] { return book() ? book()->sheetCount() : 0; });
}

int32_t WINAPI GetActiveSheetIndex(void)
{
    return bookValue([](SpreadsheetBook& b) { return b.activeSheetIndex(); });
}

void WINAPI SetActiveSheetIndex(int32_t index)
{
    bookChange([&](SpreadsheetBook& b) { b.setActiveSheetIndex(index); });
}

const char* WINAPI GetSheetCaption(int32_t index)
{
    return bookText([&](SpreadsheetBook& b) { return b.sheetCaption(index); });
}

// A null caption reaches the book as an empty string.
void WINAPI SetSheetCaption(int32_t index, const char* caption)
{
    bookChange([&](SpreadsheetBook& b) { b.setSheetCaption(index, text(caption)); });
}

int32_t WINAPI InsertSheet(const char* caption)
{
    return guarded(0, [&] {
        // Does not use bookChange, because the caller is told the outcome and bookChanged is to
        // follow only a sheet that was really inserted.
        if (!book() || !book()->insertSheet(text(caption)))
            return 0;
        library().bookChanged();
        return 1;
    });
}

void WINAPI DeleteSheet(int32_t index)
{
    bookChange([&](SpreadsheetBook& b) { b.deleteSheet(index); });
}

void WINAPI DeleteAllSheet(void)
{
    bookChange([](SpreadsheetBook& b) {
        // Runs while the sheets still exist; after deleteAllSheets it would work on a book whose
        // sheets are gone.
        library().releaseCell();
        b.deleteAllSheets();
    });
}

// The argument is ignored: columnCount is asked without a sheet, so every value passed gives the
// same answer. GetRowCount does likewise.
int32_t WINAPI GetColCount(int32_t)
{
    return bookValue([](SpreadsheetBook& b) { return b.columnCount(); });
}

int32_t WINAPI GetRowCount(int32_t)
{
    return bookValue([](SpreadsheetBook& b) { return b.rowCount(); });
}

int32_t WINAPI GetColWidth(int32_t column)
{
    return bookValue([&](SpreadsheetBook& b) { return b.columnWidth(column); });
}

int32_t WINAPI GetRowHeight(int32_t row)
{
    return bookValue([&](SpreadsheetBook& b) { return b.rowHeight(row); });
}

// Both ends are included; pass the same number twice to set a single column.
void WINAPI SetColWidth(int32_t first, int32_t last, int32_t width)
{
    setRange(first, last, &SpreadsheetBook::setColumnWidth, width);
}

void WINAPI SetRowHeight(int32_t first, int32_t last, int32_t height)
{
    setRange(first, last, &SpreadsheetBook::setRowHeight, height);
}

const char* WINAPI GetCellText(int32_t column, int32_t row)
{
    return guarded(static_cast<const char*>(""), [&] {
        // Empty text can mean an empty cell, a cell that could not be taken or a missing book.
        SpreadsheetBook* b = library().takeCell(column, row);
        return library().handOut(b ? b->cellText(column, row).value_or(QString()) : QString());
    });
}

const char* WINAPI GetCellDisplayText(int32_t column, int32_t row)
{
    return guarded(static_cast<const char*>(""), [&] {
        SpreadsheetBook* b = library().takeCell(column, row);
        return library().handOut(b ? b->cellDisplayText(column, row).value_or(QString()) : QString());
    });
}

void WINAPI SetCellText(int32_t column, int32_t row, const char* value)
{
    guarded([&] {
        if (SpreadsheetBook* b = library().takeCell(column, row)) {
            // A null value is written as empty text.
            b->setCellText(column, row, text(value));
            library().bookChanged();
        }
    });
}

int32_t WINAPI GetCellEndCol(int32_t column, int32_t row)
{
    return guarded(Failed, [&] {
        // areaEnd gives the column and row together, and this call and GetCellEndRow return one
        // half each. For an area ending at column 4, row 7, they answer 4 and 7.
        const auto end = library().areaEnd(column, row);
        return end ? end->first : Failed;
    });
}

int32_t WINAPI GetCellEndRow(int32_t column, int32_t row)
{
    return guarded(Failed, [&] {
        const auto end = library().areaEnd(column, row);
        return end ? end->second : Failed;
    });
}

void WINAPI SetCellEndColRow(int32_t column, int32_t row, int32_t endColumn, int32_t endRow)
{
    guarded([&] {
        if (SpreadsheetBook* b = library().takeCell(column, row)) {
            // The first cell is the one taken; the end cell is handed straight to merge, whose
            // outcome is not returned.
            b->merge(column, row, endColumn, endRow);
            library().bookChanged();
        }
    });
}

const char* WINAPI GetFontName(int32_t column, int32_t row)
{
    return guarded(static_cast<const char*>(""), [&] {
        SpreadsheetBook* b = library().takeCell(column, row);
        // Repeats the steps of cellValue, since the name has to go through handOut before it can
        // be returned as a pointer.
        const auto format = b ? b->cellFormat(column, row) : std::nullopt;
        return library().handOut(format ? format->font.name : QString());
    });
}

void WINAPI SetFontName(int32_t column, int32_t row, const char* name)
{
    const QString value = guarded(QString(), [&] { return text(name); });
    cellChange(column, row, [&](CellFormat& f) {
        // An empty name, which is also what a null pointer becomes, and one over the limit leave
        // the font as it was. The length is counted in UTF-16 units.
        if (value.isEmpty() || value.size() > platform::sheetio::MaxFontNameLength)
            return false;
        f.font.name = value;
        return true;
    });
}

int32_t WINAPI GetFontSize(int32_t column, int32_t row)
{
    return cellValue<int32_t>(column, row, Failed, [](const CellFormat& f) {
        // Heights are kept in twentieths of a point and read as whole points, halves rounding up:
        // 210 is 10.5 points and reads as 11. Writing that 11 back stores 220.
        return static_cast<int32_t>(std::lround(f.font.height / 20.0));
    });
}

void WINAPI SetFontSize(int32_t column, int32_t row, int32_t size)
{
    cellChange(column, row, [&](CellFormat& f) {
        // The limits apply to points, before scaling, so the stored height stays within 20 to
        // 8180.
        if (size < 1 || size > 409)
            return false;
        f.font.height = size * 20;
        return true;
    });
}

int32_t WINAPI GetFontColor(int32_t column, int32_t row)
{
    return cellValue<int32_t>(column, row, Failed, [](const CellFormat& f) { return f.font.colour; });
}

void WINAPI SetFontColor(int32_t column, int32_t row, const char* colour)
{
    // The cast to quint16 loses nothing, as the limit is 32767.
    setCellColour(
        column, row, colour, MaxFontColour, [](CellFormat& f, int c) { f.font.colour = static_cast<quint16>(c); });
}

int32_t WINAPI GetCharset(int32_t column, int32_t row)
{
    return cellValue<int32_t>(column, row, Failed, [](const CellFormat& f) { return f.font.charset; });
}

void WINAPI SetCharset(int32_t column, int32_t row, int32_t charset)
{
    cellChange(column, row, [&](CellFormat& f) {
        // Only the low byte is kept, so 390 is stored as 134.
        f.font.charset = static_cast<quint8>(charset & 0xFF);
        return true;
    });
}

uint8_t WINAPI GetBold(int32_t column, int32_t row)
{
    return cellFlag(column, row, [](const CellFormat& f) { return f.font.weight >= BoldWeight; });
}

void WINAPI SetBold(int32_t column, int32_t row, int32_t flag)
{
    // Replaces whatever weight was there: switching on turns 900 into 700, and switching off turns
    // 300 into 400.
    setCellFlag(column, row, flag, [](CellFormat& f, bool on) { f.font.weight = on ? BoldWeight : NormalWeight; });
}

uint8_t WINAPI GetItalic(int32_t column, int32_t row)
{
    return cellFlag(column, row, [](const CellFormat& f) { return f.font.italic; });
}

void WINAPI SetItalic(int32_t column, int32_t row, int32_t flag)
{
    setCellFlag(column, row, flag, [](CellFormat& f, bool on) { f.font.italic = on; });
}

uint8_t WINAPI GetUnderline(int32_t column, int32_t row)
{
    // Every kind of underline reads as 1, so the caller cannot tell a double one from a single
    // one.
    return cellFlag(column, row, [](const CellFormat& f) { return f.font.underline != 0; });
}

void WINAPI SetUnderline(int32_t column, int32_t row, int32_t flag)
{
    // Setting keeps a double or accounting underline that is there already.
    setCellFlag(column, row, flag, [](CellFormat& f, bool on) {
        // Switching off drops the kind as well, so off and then on turns a 2 into a 1.
        if (!on)
            f.font.underline = 0;
        else if (f.font.underline == 0)
            f.font.underline = 1;
    });
}

uint8_t WINAPI GetStrikeOut(int32_t column, int32_t row)
{
    return cellFlag(column, row, [](const CellFormat& f) { return f.font.strikeOut; });
}

void WINAPI SetStrikeOut(int32_t column, int32_t row, int32_t flag)
{
    setCellFlag(column, row, flag, [](CellFormat& f, bool on) { f.font.strikeOut = on; });
}

uint8_t WINAPI GetWordBreak(int32_t column, int32_t row)
{
    return cellFlag(column, row, [](const CellFormat& f) { return f.wrap; });
}

void WINAPI SetWordBreak(int32_t column, int32_t row, int32_t flag)
{
    setCellFlag(column, row, flag, [](CellFormat& f, bool on) { f.wrap = on; });
}

int32_t WINAPI GetHorzTextAlign(int32_t column, int32_t row)
{
    // Centred across the selection reads as centred, distributed as justified.
    return cellValue<int32_t>(column, row, Failed, [](const CellFormat& f) {
        // Indexed by the stored alignment: 6 reads as 2 and 7 as 5, the rest as themselves. The
        // mask keeps the index within the eight entries.
        constexpr int32_t shown[] = {0, 1, 2, 3, 4, 5, 2, 5};
        return shown[f.horizontal & 7];
    });
}

void WINAPI SetHorzTextAlign(int32_t column, int32_t row, int32_t alignment)
{
    cellChange(column, row, [&](CellFormat& f) {
        // Checked before the cast, which would otherwise cut 257 down to 1. Values past justified
        // can be read from a file but not set here.
        if (alignment < GRIDBOOK_HA_GENERAL || alignment > GRIDBOOK_HA_JUSTIFY)
            return false;
        f.horizontal = static_cast<quint8>(alignment);
        return true;
    });
}

int32_t WINAPI GetVertTextAlign(int32_t column, int32_t row)
{
    // Distributed reads as justified.
    return cellValue<int32_t>(
        column, row, Failed, [](const CellFormat& f) { return std::min<int32_t>(f.vertical, GRIDBOOK_VA_JUSTIFY); });
}

void WINAPI SetVertTextAlign(int32_t column, int32_t row, int32_t alignment)
{
    cellChange(column, row, [&](CellFormat& f) {
        // The range is checked on the full number, before it is narrowed to quint8; a value
        // outside it leaves the alignment alone.
        if (alignment < GRIDBOOK_VA_TOP || alignment > GRIDBOOK_VA_JUSTIFY)
            return false;
        f.vertical = static_cast<quint8>(alignment);
        return true;
    });
}

int32_t WINAPI GetLeftBorder(int32_t column, int32_t row)
{
    // The exports for the four edges differ only in this index into the format's borders.
    return border(column, row, platform::sheetio::LeftEdge);
}

void WINAPI SetLeftBorder(int32_t column, int32_t row, int32_t lineStyle)
{
    setBorder(column, row, platform::sheetio::LeftEdge, lineStyle);
}

int32_t WINAPI GetTopBorder(int32_t column, int32_t row)
{
    return border(column, row, platform::sheetio::TopEdge);
}

void WINAPI SetTopBorder(int32_t column, int32_t row, int32_t lineStyle)
{
    setBorder(column, row, platform::sheetio::TopEdge, lineStyle);
}

int32_t WINAPI GetRightBorder(int32_t column, int32_t row)
{
    return border(column, row, platform::sheetio::RightEdge);
}

void WINAPI SetRightBorder(int32_t column, int32_t row, int32_t lineStyle)
{
    setBorder(column, row, platform::sheetio::RightEdge, lineStyle);
}

int32_t WINAPI GetBottomBorder(int32_t column, int32_t row)
{
    return border(column, row, platform::sheetio::BottomEdge);
}

void WINAPI SetBottomBorder(int32_t column, int32_t row, int32_t lineStyle)
{
    setBorder(column, row, platform::sheetio::BottomEdge, lineStyle);
}

int32_t WINAPI GetLeftColor(int32_t column, int32_t row)
{
    return borderColour(column, row, platform::sheetio::LeftEdge);
}

void WINAPI SetLeftColor(int32_t column, int32_t row, const char* colour)
{
    // Colour and line are separate fields, so setting a colour does not give the edge a line.
    setBorderColour(column, row, platform::sheetio::LeftEdge, colour);
}

int32_t WINAPI GetTopColor(int32_t column, int32_t row)
{
    return borderColour(column, row, platform::sheetio::TopEdge);
}

void WINAPI SetTopColor(int32_t column, int32_t row, const char* colour)
{
    setBorderColour(column, row, platform::sheetio::TopEdge, colour);
}

int32_t WINAPI GetRightColor(int32_t column, int32_t row)
{
    return borderColour(column, row, platform::sheetio::RightEdge);
}

void WINAPI SetRightColor(int32_t column, int32_t row, const char* colour)
{
    setBorderColour(column, row, platform::sheetio::RightEdge, colour);
}

int32_t WINAPI GetBottomColor(int32_t column, int32_t row)
{
    return borderColour(column, row, platform::sheetio::BottomEdge);
}

void WINAPI SetBottomColor(int32_t column, int32_t row, const char* colour)
{
    setBorderColour(column, row, platform::sheetio::BottomEdge, colour);
}

int32_t WINAPI GetFillStyle(int32_t column, int32_t row)
{
    return cellValue<int32_t>(column, row, Failed, [](const CellFormat& f) { return gridbook::style::fill(f).style; });
}

void WINAPI SetFillStyle(int32_t column, int32_t row, int32_t fillStyle)
{
    changeFill(column, row, [&](gridbook::style::Fill& fill) {
        // Only the low byte is used. There is no range check here; setFill has the last word on
        // the style, and both colours are carried over from the current fill.
        fill.style = fillStyle & 0xFF;
        return true;
    });
}

int32_t WINAPI GetBackgroundColor(int32_t column, int32_t row)
{
    return cellValue<int32_t>(
        column, row, Failed, [](const CellFormat& f) { return gridbook::style::fill(f).background; });
}

void WINAPI SetBackgroundColor(int32_t column, int32_t row, const char* colour)
{
    // Changes the background alone; changeFill writes the style and the foreground back with it.
    setFillColour(column, row, colour, &gridbook::style::Fill::background);
}

int32_t WINAPI GetForegroundColor(int32_t column, int32_t row)
{
    return cellValue<int32_t>(
        column, row, Failed, [](const CellFormat& f) { return gridbook::style::fill(f).foreground; });
}

void WINAPI SetForegroundColor(int32_t column, int32_t row, const char* colour)
{
    setFillColour(column, row, colour, &gridbook::style::Fill::foreground);
}

const char* WINAPI MyOpenDialog(
    const char* initialFolder, const char* title, const char* filter, const char* defaultExtension, int32_t open)
{
    return guarded(static_cast<const char*>(""), [&] {
        // No book is asked for, so this path does not depend on one. Null texts become empty
        // strings, and open is judged by its low byte, as the cell flags are.
        const QString path =
            library().fileDialog(text(initialFolder), text(title), text(filter), text(defaultExtension), isSet(open));
        return library().handOut(path);
    });
}

} // extern "C"
