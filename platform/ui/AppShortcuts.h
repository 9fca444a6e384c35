#pragma once

#include <QKeySequence>
#include <QObject>

#include <map>

class QShortcut;
class QWidget;

namespace platform::ui {

// Hot keys of a program, by identifier as with RegisterHotKey: each key acts
// while any window of the program is active (an application-wide QShortcut on
// the main window), never taking the key from other programs. Owned by the
// main window; user-interface thread only.
class AppShortcuts : public QObject
{
    Q_OBJECT

public:
    explicit AppShortcuts(QWidget* window);
    ~AppShortcuts() override;

    // False when the identifier or the key is already registered, or the key
    // is empty.
    bool add(int id, const QKeySequence& key);
    bool remove(int id);
    void clear();

signals:
    // A registered key was pressed (WMHotKey with its identifier).
    void activated(int id);

private:
    QWidget* m_window;
    std::map<int, QShortcut*> m_shortcuts;
};

} // namespace platform::ui
