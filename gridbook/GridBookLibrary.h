#pragma once

#include "TForm2.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace platform::ui {
class FilePrompts;
}

namespace gridbook {

class SpreadsheetBook;

// The state of the loaded library: the book with its window, the held cell
// and the last text handed out. The window is a widget only where widgets
// can be made (a QApplication, on its thread); elsewhere the book stands
// alone. One thread.
class GridBookLibrary
{
public:
    explicit GridBookLibrary(platform::ui::FilePrompts& prompts);
    ~GridBookLibrary();
    GridBookLibrary(const GridBookLibrary&) = delete;
    GridBookLibrary& operator=(const GridBookLibrary&) = delete;

    bool createObject();
    bool showObject();
    bool freeObject();

    // nullptr while there is no window.
    SpreadsheetBook* book() { return m_book.get(); }
    TForm2* window() { return m_window.data(); }

    // Lets go of the held cell and, with a book, holds (column, row); the book or nullptr.
    SpreadsheetBook* takeCell(int column, int row);
    void releaseCell() { m_heldCell.reset(); }
    std::optional<std::pair<int, int>> heldCell() const { return m_heldCell; }

    // Tells a shown window that the book changed.
    void bookChanged();

    // Keeps the text as UTF-8 until the next call and returns it.
    const char* handOut(const QString& text);

    // GetCellEndCol and GetCellEndRow: the merged area that begins at the
    // cell, or the cell alone; the window's selection moves onto it.
    std::optional<std::pair<int, int>> areaEnd(int column, int row);

    // The file dialog; an empty text when cancelled or without a window widget.
    QString fileDialog(const QString& initialFolder,
                       const QString& title,
                       const QString& filter,
                       const QString& defaultExtension,
                       bool open);

private:
    void destroyWindow();

    platform::ui::FilePrompts& m_prompts;
    std::unique_ptr<SpreadsheetBook> m_book;
    QPointer<TForm2> m_window;
    std::optional<std::pair<int, int>> m_heldCell;
    QByteArray m_text;
};

// A file dialog filter of description and pattern pairs separated by "|"
// ("Excel (*.xls)|*.xls;*.xlt|All|*.*") as a Qt filter
// ("Excel (*.xls) (*.xls *.xlt);;All (*)").
QString qtFileFilter(const QString& pairs);

} // namespace gridbook
