/*
 * Cells live in a vector of rows, each row a vector of column and cell pairs sorted by column, so
 * a lookup is a binary search and a row's last pair gives its width. The at() method makes rows
 * and cells on demand and keeps that order, which the other methods rely on. A cell refers to its
 * format by index into the book's table, which the constructor and setFormats() both leave with at
 * least one entry.
 */
#include "Book.h"

#include <algorithm>

namespace platform::sheetio {

namespace {

bool columnBefore(const std::pair<int, BookCell>& entry, int column)
{
    return entry.first < column;
}

} // namespace

const BookCell* BookSheet::cell(int row, int column) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size())
        return nullptr;
    const Row& cells = m_rows[row];
    const auto it = std::lower_bound(cells.begin(), cells.end(), column, columnBefore);
    return it != cells.end() && it->first == column ? &it->second : nullptr;
}

// The row must not be negative. The reference stays good only until a later at() or remove() call,
// which may move the cells in memory.
BookCell& BookSheet::at(int row, int column)
{
    if (m_rows.size() <= static_cast<size_t>(row))
        m_rows.resize(row + 1);
    Row& cells = m_rows[row];
    // Cells mostly arrive left to right: appending is the common case.
    if (cells.empty() || cells.back().first < column)
        return cells.emplace_back(column, BookCell{}).second;
    // The row's last column is at or past the wanted one here, so inserting at the found place
    // keeps the row sorted.
    auto it = std::lower_bound(cells.begin(), cells.end(), column, columnBefore);
    if (it == cells.end() || it->first != column)
        it = cells.emplace(it, column, BookCell{});
    return it->second;
}

void BookSheet::remove(int row, int column)
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size())
        return;
    Row& cells = m_rows[row];
    const auto it = std::lower_bound(cells.begin(), cells.end(), column, columnBefore);
    if (it != cells.end() && it->first == column)
        cells.erase(it);
}

int BookSheet::rowCount() const
{
    // Removed cells can leave empty rows at the end, so these are skipped: with cells in rows 0
    // and 4, removing the latter brings the count from 5 to 1.
    for (size_t r = m_rows.size(); r > 0; --r) {
        if (!m_rows[r - 1].empty())
            return static_cast<int>(r);
    }
    return 0;
}

int BookSheet::columnCount() const
{
    int count = 0;
    for (const Row& cells : m_rows) {
        if (!cells.empty())
            count = std::max(count, cells.back().first + 1);
    }
    return count;
}

int BookSheet::columnWidth(int column) const
{
    const auto it = columnWidths.find(column);
    return it != columnWidths.end() ? it->second : defaultColumnWidth;
}

int BookSheet::rowHeight(int row) const
{
    const auto it = rowHeights.find(row);
    return it != rowHeights.end() ? it->second : defaultRowHeight;
}

Book::Book()
    : m_formats(1)
{}

const CellFormat& Book::format(int index) const
{
    // An index outside the table falls back to format 0.
    if (index < 0 || static_cast<size_t>(index) >= m_formats.size())
        return m_formats.front();
    return m_formats[index];
}

int Book::formatIndex(const CellFormat& format)
{
    const auto it = std::find(m_formats.begin(), m_formats.end(), format);
    if (it != m_formats.end())
        return static_cast<int>(it - m_formats.begin());
    if (m_formats.size() >= static_cast<size_t>(MaxCellFormats))
        return -1;
    m_formats.push_back(format);
    return static_cast<int>(m_formats.size() - 1);
}

void Book::setFormats(std::vector<CellFormat> formats)
{
    m_formats = std::move(formats);
    if (m_formats.empty())
        m_formats.emplace_back();
}

} // namespace platform::sheetio
