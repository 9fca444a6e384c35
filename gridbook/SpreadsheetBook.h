#pragma once

#include "platform/sheetio/Book.h"

#include <QString>

#include <functional>
#include <optional>

namespace gridbook {

// The spreadsheet book behind the library's window: sheets with an active
// one, cells addressed (column, row) from 0 on the active sheet, and the cell
// attributes in the library's terms (font style bits, alignment, border line
// and fill style numbers, palette colours). Every call checks its input and
// reports a failure as an empty optional or false, leaving the book as it
// was. The file format's limits are the book's limits: 256 columns, 65 536
// rows, sheet names of 1 to 31 characters without : \ / ? * [ ].
//
// Units: column widths in 1/256 of a character width, row heights in twips
// (1/20 point), font sizes in points. Colours are palette indices of the
// .xls palette: fonts take 0-32767 (32767 is the automatic colour), borders
// and fills 0-127 (64 and 65 are the window's text and background colours).
// Owned by the library state; one thread.
class SpreadsheetBook
{
public:
    // A new book has one empty sheet, "Sheet1".
    SpreadsheetBook();

    bool load(const QString& path);
    bool save(const QString& path) const;

    int sheetCount() const { return static_cast<int>(m_book.sheets.size()); }
    std::optional<int> activeSheetIndex() const;
    bool setActiveSheetIndex(int index);
    std::optional<QString> sheetCaption(int index) const;
    bool setSheetCaption(int index, const QString& caption);
    bool insertSheet(const QString& caption);
    bool deleteSheet(int index);
    void deleteAllSheets();

    std::optional<int> columnCount() const;
    std::optional<int> rowCount() const;
    std::optional<int> columnWidth(int column) const;
    std::optional<int> rowHeight(int row) const;
    bool setColumnWidth(int column, int width);
    bool setRowHeight(int row, int height);

    std::optional<QString> cellText(int column, int row) const;
    std::optional<QString> cellDisplayText(int column, int row) const;
    bool setCellText(int column, int row, const QString& text);

    // The merged area that holds the cell, or the cell alone.
    std::optional<platform::sheetio::CellRange> areaAt(int column, int row) const;
    // Merges the rectangle into one cell; merged areas it overlaps are undone first.
    bool merge(int column, int row, int endColumn, int endRow);

    // The cell's format (the default format where the sheet has no cell).
    std::optional<platform::sheetio::CellFormat> cellFormat(int column, int row) const;
    // Applies `change` to a copy of the cell's format and keeps it when
    // `change` returns true and the book can hold one more format.
    bool changeCellFormat(int column, int row, const std::function<bool(platform::sheetio::CellFormat&)>& change);

    const platform::sheetio::Book& book() const { return m_book; }
    const platform::sheetio::BookSheet* activeSheet() const;

private:
    platform::sheetio::BookSheet* activeSheet();
    bool isFreeName(const QString& caption, int except) const;

    platform::sheetio::Book m_book;
};

// The library's style numbers and the file's: border line styles 0 default,
// 1-13 the lines, 14 none; fill styles 0 solid to 17 thin-thick cross hatch.
namespace style {

std::optional<quint8> fileLineStyle(int lineStyle);
int lineStyle(quint8 fileLine);

// Fill style, foreground (pattern) and background colour of a cell format.
struct Fill
{
    int style = 0;
    int foreground = 0x40;
    int background = 0x41;
};
Fill fill(const platform::sheetio::CellFormat& format);
// false when the style number is not a fill style.
bool setFill(platform::sheetio::CellFormat& format, const Fill& fill);

} // namespace style

} // namespace gridbook
