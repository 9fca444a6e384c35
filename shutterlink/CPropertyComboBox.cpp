/*
 * Maps a camera property's codes to texts and tells the caller's window when its value or its list
 * of allowed values changes. The notice carries just a number, so the caller looks up the details
 * itself. Table and window are set before the worker starts and are then read without a lock.
 */
#include "CPropertyComboBox.h"

#include "ShutterLink.h"

#include "platform/winmsg/winmsg.h"

namespace shutterlink {

CPropertyComboBox::CPropertyComboBox(int index, uint32_t propertyId, std::string command, std::span<const Row> rows)
    : m_index(index)
    , m_propertyId(propertyId)
{
    setActionCommand(std::move(command));
    // emplace keeps the first text if a code occurs twice.
    for (const Row& row : rows)
        m_table.emplace(row.code, row.text);
}

void CPropertyComboBox::setNotice(HWND window, UINT message)
{
    m_notice = window;
    m_message = message;
}

bool CPropertyComboBox::findText(uint32_t code, std::string* text) const
{
    const auto it = m_table.find(code);
    if (it == m_table.end())
        return false;
    if (text)
        *text = it->second;
    return true;
}

bool CPropertyComboBox::listAllowed(const EosPropertyDesc& desc, std::map<uint32_t, std::string>* allowed) const
{
    if (allowed)
        allowed->clear();
    int i = 0;
    for (; i < desc.count && i < 128; ++i) {
        const auto it = m_table.find(static_cast<uint32_t>(desc.values[i]));
        if (it != m_table.end() && allowed)
            allowed->emplace(it->first, it->second);
    }
    // Counts entries looked at, not texts found: three codes that are all unknown give true and an
    // empty map.
    return i > 0;
}

void CPropertyComboBox::update(Observable&, const ModelEvent& event)
{
    const bool valueChanged = event.name == events::PropertyChanged;
    if (!valueChanged && event.name != events::PropertyDescChanged)
        return;
    if (*static_cast<const uint32_t*>(event.argument) != m_propertyId || !m_notice)
        return;
    // A new value posts the bare index; a new list adds SHUTTERLINK_DESC_CHANGED to it.
    const WPARAM first = static_cast<WPARAM>(m_index + (valueChanged ? 0 : SHUTTERLINK_DESC_CHANGED));
    WinMsg_PostMessage(m_notice, m_message, first, 0);
}

} // namespace shutterlink
