#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace platform::sheetio {

enum class CellKind
{
    Empty,
    Text,
    Number,
    Date,
    Bool,
    Error,
};

// One cell as the workbook holds it. `text` is always the cell's text form
// (see CellText.h); `number` holds the value of numbers, dates and booleans.
struct Cell
{
    CellKind kind = CellKind::Empty;
    QString text;
    double number = 0;
};

// The first sheet of a workbook as a sparse grid addressed from row 1 and
// column 1, like the spreadsheet's own cell addresses. The row and column
// counts are those of the used range counted from A1: the last row and the
// last column that hold any cell record, formatted blanks included.
class Sheet
{
public:
    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }

    // The cell at (row, column); an empty cell where there is none.
    const Cell& cell(int row, int column) const;
    QString text(int row, int column) const { return cell(row, column).text; }

    void setCell(int row, int column, Cell cell);
    // A cell record without a value (a formatted blank) still widens the used range.
    void touch(int row, int column);

private:
    // Each row keeps its cells sorted by column: workbooks store cells row by
    // row and left to right, so filling appends, and a lookup is a short
    // binary search. Only cells that exist take room, whatever the addresses
    // a damaged file claims.
    using Row = std::vector<std::pair<int, Cell>>;
    std::vector<Row> m_cells;
    int m_rows = 0;
    int m_columns = 0;
};

} // namespace platform::sheetio
