#include "Sheet.h"

#include <algorithm>

namespace platform::sheetio {

const Cell& Sheet::cell(int row, int column) const
{
    static const Cell empty;
    const auto it = m_cells.constFind(key(row, column));
    return it == m_cells.constEnd() ? empty : *it;
}

void Sheet::setCell(int row, int column, Cell cell)
{
    touch(row, column);
    if (cell.kind == CellKind::Empty)
        m_cells.remove(key(row, column));
    else
        m_cells.insert(key(row, column), std::move(cell));
}

void Sheet::touch(int row, int column)
{
    m_rows = std::max(m_rows, row);
    m_columns = std::max(m_columns, column);
}

} // namespace platform::sheetio
