/*
 * Stores and finds cells by binary search in each row's sorted list, while touch() keeps the used
 * range separately, so a cell that is not stored can still widen it.
 */
#include "Sheet.h"

#include <algorithm>

namespace platform::sheetio {

namespace {

bool columnBefore(const std::pair<int, Cell>& entry, int column)
{
    return entry.first < column;
}

} // namespace

const Cell& Sheet::cell(int row, int column) const
{
    // Shared by every miss, so the returned reference stays valid after the call.
    static const Cell empty;
    if (row < 1 || static_cast<size_t>(row) > m_cells.size())
        return empty;
    const Row& cells = m_cells[row - 1];
    const auto it = std::lower_bound(cells.begin(), cells.end(), column, columnBefore);
    return it != cells.end() && it->first == column ? it->second : empty;
}

void Sheet::setCell(int row, int column, Cell cell)
{
    touch(row, column);
    if (row < 1 || column < 1)
        return;
    if (m_cells.size() < static_cast<size_t>(row))
        m_cells.resize(row);
    Row& cells = m_cells[row - 1];
    if (cells.empty() || cells.back().first < column) {
        if (cell.kind != CellKind::Empty)
            cells.emplace_back(column, std::move(cell));
        return;
    }
    const auto it = std::lower_bound(cells.begin(), cells.end(), column, columnBefore);
    // Storing an empty cell removes the one already there, so the lists hold no cell of kind
    // Empty; the used range does not shrink.
    if (it != cells.end() && it->first == column) {
        if (cell.kind == CellKind::Empty)
            cells.erase(it);
        else
            it->second = std::move(cell);
    } else if (cell.kind != CellKind::Empty) {
        cells.emplace(it, column, std::move(cell));
    }
}

void Sheet::touch(int row, int column)
{
    m_rows = std::max(m_rows, row);
    m_columns = std::max(m_columns, column);
}

} // namespace platform::sheetio
