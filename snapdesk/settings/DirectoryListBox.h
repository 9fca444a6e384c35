#pragma once

#include <QListWidget>
#include <QString>

namespace snapdesk {

// A folder list in the manner of the Windows directory list box: the path of
// the open folder from the file-system root down, one line per level, then
// the open folder's subfolders (hidden ones left out). Activating a line
// (double click or Enter) opens that folder. The folder chooser owns it;
// user-interface thread only.
class DirectoryListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit DirectoryListBox(QWidget* parent = nullptr);

    // The open folder: absolute, no trailing "/" but for the root itself.
    QString directory() const { return m_directory; }

    // Opens the folder, or the nearest of its parents that still exists when
    // it is gone, and lists it anew.
    void setDirectory(const QString& path);

    // Lists the open folder anew (it may have changed, or gone, meanwhile).
    void refresh() { setDirectory(m_directory); }

signals:
    void directoryChanged(const QString& directory);

protected:
    // Enter opens the selected folder and goes no further: it must not also
    // press the dialog's default button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fill();

    QString m_directory;
};

} // namespace snapdesk
