#pragma once

#include "Sheet.h"

#include <QString>

#include <array>
#include <map>
#include <vector>

// A whole workbook as the .xls format holds it: sheets with cell values,
// cell formats (font, number format, alignment, borders, fill), column
// widths, row heights and merged areas. Values of the format's own fields
// keep the file's meaning and units, so a workbook read and written again
// stays as it was.
namespace platform::sheetio {

struct CellFont
{
    QString name = QStringLiteral("Arial");
    int height = 200;        // twips (1/20 point)
    quint16 colour = 0x7FFF; // palette index; 0x7FFF is the automatic colour
    quint16 weight = 400;    // 400 normal, 700 bold
    bool italic = false;
    bool strikeOut = false;
    quint8 underline = 0; // 0 none, 1 single, 2 double, 0x21 and 0x22 accounting
    quint8 charset = 0;   // Windows character set
    quint8 family = 0;

    bool operator==(const CellFont&) const = default;
};

struct CellBorder
{
    quint8 line = 0;      // 0 none, 1 thin ... 13 slanted dash-dot
    quint8 colour = 0x40; // palette index (7 bits in the file)

    bool operator==(const CellBorder&) const = default;
};

enum BorderEdge
{
    LeftEdge = 0,
    TopEdge = 1,
    RightEdge = 2,
    BottomEdge = 3,
};

struct CellFormat
{
    CellFont font;
    quint16 numberFormat = 0; // built-in index, or a code of Book::numberFormats
    quint8 horizontal = 0;    // 0 general, 1 left, 2 centre, 3 right, 4 fill, 5 justify, 6 across, 7 distributed
    quint8 vertical = 2;      // 0 top, 1 centre, 2 bottom, 3 justify, 4 distributed
    bool wrap = false;
    std::array<CellBorder, 4> borders{}; // by BorderEdge
    quint8 pattern = 0;                  // 0 none, 1 solid, 2-18 the patterns
    quint8 patternColour = 0x40;
    quint8 patternBackground = 0x41;

    bool operator==(const CellFormat&) const = default;
};

struct CellRange
{
    int firstRow = 0;
    int lastRow = 0;
    int firstColumn = 0;
    int lastColumn = 0;

    bool contains(int row, int column) const
    {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
    bool operator==(const CellRange&) const = default;
};

struct BookCell
{
    Cell value;
    int format = 0; // index into Book::formats()
};

// One worksheet; rows and columns count from 0, as the file numbers them.
class BookSheet
{
public:
    static constexpr int DefaultColumnWidth = 8 * 256; // 1/256 of a character
    static constexpr int DefaultRowHeight = 255;       // twips

    QString name;
    std::map<int, int> columnWidths; // explicit widths, 1/256 of a character
    std::map<int, int> rowHeights;   // explicit heights, twips
    std::vector<CellRange> merged;
    int defaultColumnWidth = DefaultColumnWidth;
    int defaultRowHeight = DefaultRowHeight;

    // nullptr where the sheet has no cell.
    const BookCell* cell(int row, int column) const;
    // The cell, made (empty, default format) when missing.
    BookCell& at(int row, int column);
    void remove(int row, int column);

    // Used extent: one past the last row and column that hold a cell.
    int rowCount() const;
    int columnCount() const;

    // Cells by row, each row by column; rows without cells are empty.
    using Row = std::vector<std::pair<int, BookCell>>;
    const std::vector<Row>& rows() const { return m_rows; }

    int columnWidth(int column) const;
    int rowHeight(int row) const;

private:
    std::vector<Row> m_rows;
};

class Book
{
public:
    Book();

    std::vector<BookSheet> sheets;
    int activeSheet = 0;
    bool date1904 = false;
    std::map<int, QString> numberFormats; // custom number format codes by index

    // Format 0 is the default cell format.
    const std::vector<CellFormat>& formats() const { return m_formats; }
    const CellFormat& format(int index) const;
    // The index of an equal format, added when the book has none; -1 when
    // the book holds as many formats as the file format allows.
    int formatIndex(const CellFormat& format);
    // Replaces the whole table (readers); an empty table keeps the default format.
    void setFormats(std::vector<CellFormat> formats);

private:
    std::vector<CellFormat> m_formats;
};

// The most cell formats a .xls workbook holds (beside the 15 of its styles).
inline constexpr int MaxCellFormats = 4000;

} // namespace platform::sheetio
