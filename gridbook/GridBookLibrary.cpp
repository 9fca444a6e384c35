/*
 * Keeps at most one spreadsheet book at a time, with a window on it where widgets can be made, and
 * answers a caller's requests against that pair. createObject() has to come first: until then the
 * cell lookups return nothing and the dialog gives an empty text. Creating again replaces the
 * book. Cell lookups pass through takeCell(), which also records the held cell, and texts leave
 * through the single buffer behind handOut().
 */
#include "GridBookLibrary.h"

#include "SpreadsheetBook.h"
#include "TForm2.h"

#include "platform/ui/FilePrompts.h"

#include <QApplication>
#include <QThread>

namespace gridbook {

namespace {

// Widgets need a QApplication and its thread; a caller without one gets the
// book without a window.
bool canMakeWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

GridBookLibrary::GridBookLibrary(platform::ui::FilePrompts& prompts)
    : m_prompts(prompts)
{}

GridBookLibrary::~GridBookLibrary()
{
    destroyWindow();
}

void GridBookLibrary::destroyWindow()
{
    // The window was built on *m_book, so it has to go before the book is released at the end.
    m_heldCell.reset();
    // A window outlived by its QApplication cannot be deleted any more; it is left alone.
    if (m_window && QCoreApplication::instance())
        delete m_window.data();
    m_window.clear();
    m_book.reset();
}

bool GridBookLibrary::createObject()
{
    // The library works on the newest window; the one before goes.
    destroyWindow();
    m_book = std::make_unique<SpreadsheetBook>();
    if (canMakeWidgets())
        m_window = new TForm2(*m_book);
    // True even when no widget could be made; showObject() is then the call that reports false.
    return true;
}

bool GridBookLibrary::showObject()
{
    if (!m_book || !m_window)
        return false;
    m_window->showBook();
    return true;
}

bool GridBookLibrary::freeObject()
{
    if (!m_book)
        return false;
    destroyWindow();
    return true;
}

SpreadsheetBook* GridBookLibrary::takeCell(int column, int row)
{
    // Letting go first means an invalid cell leaves nothing held. The book is still returned then,
    // so a non-null result does not prove that the cell exists.
    m_heldCell.reset();
    if (!m_book)
        return nullptr;
    if (m_book->cellFormat(column, row))
        m_heldCell = std::pair{column, row};
    return m_book.get();
}

void GridBookLibrary::bookChanged()
{
    if (m_window)
        m_window->bookChanged();
}

const char* GridBookLibrary::handOut(const QString& text)
{
    m_text = text.toUtf8();
    return m_text.constData();
}

std::optional<std::pair<int, int>> GridBookLibrary::areaEnd(int column, int row)
{
    SpreadsheetBook* book = takeCell(column, row);
    if (!book)
        return std::nullopt;
    const auto area = book->areaAt(column, row);
    if (!area)
        return std::nullopt;
    if (m_window)
        m_window->selectArea(area->firstColumn, area->firstRow, area->lastColumn, area->lastRow);
    // With a merged area over columns 1-3 and rows 2-4, (1, 2) gives (3, 4), while (2, 2) gives
    // (2, 2) although the selection covers the whole area.
    if (area->firstColumn == column && area->firstRow == row)
        return std::pair{area->lastColumn, area->lastRow};
    return std::pair{column, row};
}

QString GridBookLibrary::fileDialog(const QString& initialFolder,
                                    const QString& title,
                                    const QString& filter,
                                    const QString& defaultExtension,
                                    bool open)
{
    if (!m_book || !m_window)
        return {};
    platform::ui::FilePrompt prompt;
    prompt.kind = open ? platform::ui::FilePrompt::Kind::OpenFile : platform::ui::FilePrompt::Kind::SaveFile;
    prompt.title = title;
    prompt.start = initialFolder;
    prompt.filter = qtFileFilter(filter);
    prompt.defaultSuffix = defaultExtension.startsWith(QLatin1Char('.')) ? defaultExtension.mid(1) : defaultExtension;
    prompt.confirmOverwrite = !open;
    return m_prompts.ask(prompt, m_window);
}

QString qtFileFilter(const QString& pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // A last description without a pattern is dropped: "A|*.a|B" gives just "A (*.a)", and an
    // empty text gives an empty filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            // As a Qt wildcard "*.*" would match only names that contain a dot.
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");
        }
        filters.append(QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' '))));
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace gridbook
