#pragma once

#include "Action.h"
#include "Observer.h"

#include "platform/eossdk/EosSdk.h"
#include "platform/winmsg/wintypes.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace shutterlink {

// One of the ten camera properties the caller sees: its table of value codes
// and display texts, the filter of the camera's allowed values down to the
// codes it can name, the action that carries a new value to the controller,
// and the notices to the caller's window when the camera reports a new value
// or list. Member of the control object; update() runs on the worker, the
// lookups on the caller's thread (the table never changes after construction).
class CPropertyComboBox : public ActionSource, public Observer
{
public:
    struct Row
    {
        uint32_t code;
        const char* text;
    };

    // `index` is the number the property messages carry.
    CPropertyComboBox(int index, uint32_t propertyId, std::string command, std::span<const Row> rows);

    int index() const { return m_index; }
    uint32_t propertyId() const { return m_propertyId; }

    // Set once before the worker starts.
    void setNotice(HWND window, UINT message);

    // True and the text (when `text` is given) for a code of the table.
    bool findText(uint32_t code, std::string* text) const;
    // The allowed codes that have a text, ascending. False for an empty list.
    bool listAllowed(const EosPropertyDesc& desc, std::map<uint32_t, std::string>* allowed) const;

    void update(Observable& source, const ModelEvent& event) override;

private:
    const int m_index;
    const uint32_t m_propertyId;
    std::map<uint32_t, std::string> m_table;
    HWND m_notice = nullptr;
    UINT m_message = 0;
};

} // namespace shutterlink
