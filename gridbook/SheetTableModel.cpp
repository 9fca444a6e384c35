/*
 * Serves a view straight from the book: each request for a size, text, font or alignment is looked
 * up again on the sheet active at that moment, and nothing is cached here. The model keeps only a
 * reference, so the book must outlive it. Model indexes are (row, column) while the book takes
 * (column, row), so the two are swapped in each lookup.
 */
#include "SheetTableModel.h"

#include "SpreadsheetBook.h"

#include <QFont>

namespace gridbook {

SheetTableModel::SheetTableModel(const SpreadsheetBook& book, QObject* parent)
    : QAbstractTableModel(parent)
    , m_book(book)
{}

int SheetTableModel::rowCount(const QModelIndex& parent) const
{
    // Cells of a table have no children, and a book without an active sheet counts as empty.
    return parent.isValid() ? 0 : m_book.rowCount().value_or(0);
}

int SheetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_book.columnCount().value_or(0);
}

QVariant SheetTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_book.cellDisplayText(index.column(), index.row()).value_or(QString());
    case Qt::FontRole: {
        const auto format = m_book.cellFormat(index.column(), index.row());
        if (!format)
            return {};
        QFont font(format->font.name);
        // The height is in twips, so 200 becomes 10 points.
        font.setPointSizeF(format->font.height / 20.0);
        font.setBold(format->font.weight >= 700);
        font.setItalic(format->font.italic);
        font.setUnderline(format->font.underline != 0);
        font.setStrikeOut(format->font.strikeOut);
        return font;
    }
    case Qt::TextAlignmentRole: {
        const auto format = m_book.cellFormat(index.column(), index.row());
        if (!format)
            return {};
        constexpr Qt::Alignment horizontal[] = {Qt::AlignLeft,
                                                Qt::AlignLeft,
                                                Qt::AlignHCenter,
                                                Qt::AlignRight,
                                                Qt::AlignLeft,
                                                Qt::AlignJustify,
                                                Qt::AlignHCenter,
                                                Qt::AlignJustify};
        constexpr Qt::Alignment vertical[] = {
            Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom, Qt::AlignVCenter, Qt::AlignVCenter};
        // The mask keeps the horizontal index within the 8 entries. A vertical value above 4 uses
        // the last entry, which centres the text.
        return QVariant::fromValue(horizontal[format->horizontal & 7] | vertical[std::min<int>(format->vertical, 4)]);
    }
    default:
        return {};
    }
}

void SheetTableModel::refresh()
{
    beginResetModel();
    endResetModel();
}

} // namespace gridbook
