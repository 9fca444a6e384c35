#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QTableView;

namespace gridbook {

class SheetTableModel;
class SpreadsheetBook;

// The library's window: hidden until shown, it shows the active sheet of
// the book it is given (which outlives it) in its grid `Sheet`. Created and
// used on the user-interface thread only.
class TForm2 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm2(const SpreadsheetBook& book, QWidget* parent = nullptr);

    // Shows the book as it is now, not modal.
    void showBook();
    // While shown, the grid catches up with the book once the caller's event
    // loop runs (many changes in a row cost one update).
    void bookChanged();
    // Selects the rectangle (columns and rows from 0) in the grid.
    void selectArea(int column, int row, int endColumn, int endRow);

    QTableView* Sheet;
    QPushButton* Button1;
    QFrame* Panel1;
    QLabel* Label1;

private:
    void Button1Click() {}

    SheetTableModel* m_model;
    bool m_updateQueued = false;
};

} // namespace gridbook
