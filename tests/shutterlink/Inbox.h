#pragma once

#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"
#include "platform/winmsg/winmsg.h"

#include <chrono>
#include <functional>
#include <vector>

namespace testsupport {

// A message target of the test's own thread, standing for the caller's
// window: it records what arrives, and runs an optional reaction in the
// handler (drawing a frame, as the main window does).
class Inbox
{
public:
    struct Message
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    Inbox();
    ~Inbox();
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    HWND handle() const { return m_handle; }
    const std::vector<Message>& messages() const { return m_messages; }
    std::vector<Message> messages(UINT message) const;
    void setReaction(std::function<void(const Message&)> reaction) { m_reaction = std::move(reaction); }

    // Runs the thread's messages until `done` holds or the real-time limit
    // (a safety net against a hang) has passed; returns done().
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    static LRESULT handle(void* user, HWND target, UINT message, WPARAM wParam, LPARAM lParam);

    platform::clock::SystemClock m_clock;
    platform::sync::Event m_arrived;
    HWND m_handle = nullptr;
    std::vector<Message> m_messages;
    std::function<void(const Message&)> m_reaction;
};

} // namespace testsupport
