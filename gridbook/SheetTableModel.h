#pragma once

#include <QAbstractTableModel>

namespace gridbook {

class SpreadsheetBook;

// The active sheet of the book as a table for the window's grid: texts,
// fonts and alignment of the used extent. Read-only; call refresh() after
// the book changed. User-interface thread.
class SheetTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit SheetTableModel(const SpreadsheetBook& book, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void refresh();

private:
    const SpreadsheetBook& m_book;
};

} // namespace gridbook
