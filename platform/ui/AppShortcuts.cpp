/*
 * Maps caller-chosen ids to shortcuts that work in the whole application, and reports each key
 * press as activated() with its id.
 */
#include "AppShortcuts.h"

#include <QShortcut>
#include <QWidget>

namespace platform::ui {

AppShortcuts::AppShortcuts(QWidget* window)
    : QObject(window)
    , m_window(window)
{}

AppShortcuts::~AppShortcuts() = default;

bool AppShortcuts::add(int id, const QKeySequence& key)
{
    if (key.isEmpty() || m_shortcuts.contains(id))
        return false;
    // Keys must be unique as well as ids: Qt reports a key shared by two active shortcuts as
    // ambiguous and does not emit activated() for it.
    for (const auto& [otherId, shortcut] : m_shortcuts) {
        if (shortcut->key() == key)
            return false;
    }
    auto* shortcut = new QShortcut(key, m_window);
    shortcut->setContext(Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, id] { emit activated(id); });
    m_shortcuts.emplace(id, shortcut);
    return true;
}

bool AppShortcuts::remove(int id)
{
    const auto it = m_shortcuts.find(id);
    if (it == m_shortcuts.end())
        return false;
    // Deleting the shortcut unregisters its key, so id and key can be added again.
    delete it->second;
    m_shortcuts.erase(it);
    return true;
}

void AppShortcuts::clear()
{
    for (const auto& [id, shortcut] : m_shortcuts)
        delete shortcut;
    m_shortcuts.clear();
}

} // namespace platform::ui
