/*
 * Shows one open folder as an indented list and lets the user walk the tree by activating rows.
 * Each row carries its full path as item data, and both the itemActivated signal and the Return or
 * Enter key hand that path to setDirectory. That method settles on a folder that exists, rebuilds
 * the rows and only then reports a change.
 */
#include "DirectoryListBox.h"

#include "platform/paths/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>

namespace snapdesk {

namespace {

constexpr int PathRole = Qt::UserRole;
const QString Root = QStringLiteral("/");

} // namespace

DirectoryListBox::DirectoryListBox(QWidget* parent)
    : QListWidget(parent)
    , m_directory(Root)
{
    // toString gives a separate string, so the path outlives the item, which fill() deletes
    // through clear().
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        setDirectory(item->data(PathRole).toString());
    });
    fill();
}

void DirectoryListBox::setDirectory(const QString& path)
{
    // Nothing here counts from the process's working folder.
    QString folder = QDir::cleanPath(Root + path);
    // Climbs one level per pass and stops at the root at the latest: /a/b/c with only /a left
    // opens /a.
    while (folder != Root && !QFileInfo(folder).isDir())
        folder = QFileInfo(folder).path();
    const bool changed = folder != m_directory;
    m_directory = folder;
    fill();
    if (changed)
        emit directoryChanged(m_directory);
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (QListWidgetItem* item = currentItem())
            setDirectory(item->data(PathRole).toString());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DirectoryListBox::fill()
{
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [this](const QIcon& icon, const QString& name, const QString& path, int depth) {
        auto* item = new QListWidgetItem(icon, QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(PathRole, path);
    };

    add(open, Root, Root, 0);
    QString path;
    int depth = 0;
    for (const QString& name : m_directory.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + name;
        add(open, name, path, ++depth);
    }
    // Set before the subfolders are added, so that the open folder is the current row and not its
    // last subfolder.
    setCurrentRow(count() - 1);

    const QStringList subfolders =
        QDir(m_directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders)
        add(closed, name, platform::paths::join(m_directory, name), depth + 1);
}

} // namespace snapdesk
