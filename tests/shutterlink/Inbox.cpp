/*
 * Records the window messages that reach a target created for the test and lets the test wait for
 * a condition while its messages run. The static handler stores each message, runs the reaction
 * and sets the event that waitFor sleeps on.
 */
#include "Inbox.h"

#include "platform/winmsg/MessageLoop.h"

namespace testsupport {

Inbox::Inbox()
    : m_arrived(m_clock)
    , m_handle(WinMsg_CreateTarget(&Inbox::handle, this))
{}

Inbox::~Inbox()
{
    WinMsg_DestroyTarget(m_handle);
}

std::vector<Inbox::Message> Inbox::messages(UINT message) const
{
    std::vector<Message> found;
    for (const Message& m : m_messages) {
        if (m.message == message)
            found.push_back(m);
    }
    return found;
}

bool Inbox::waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const std::uint64_t deadline = m_clock.deadlineAfter(limit);
    // Pumping before the first check means that even a condition that already holds gets the
    // pending messages delivered; tests use that to drain the queue.
    platform::winmsg::pumpPending();
    while (!done()) {
        const std::uint64_t now = m_clock.elapsedMs();
        if (now >= deadline)
            return false;
        // Woken by every message that arrives; the short step also lets the
        // test look at state that changes without a message.
        const auto step = std::min<std::uint64_t>(deadline - now, 20);
        platform::winmsg::waitPumping(m_arrived, std::chrono::milliseconds(step));
    }
    return true;
}

LRESULT Inbox::handle(void* user, HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<Inbox*>(user);
    const Message m{message, wParam, lParam};
    // Stored before the reaction and the signal, so both the reaction and a woken waiter find the
    // message in the list.
    self->m_messages.push_back(m);
    if (self->m_reaction)
        self->m_reaction(m);
    self->m_arrived.set();
    return 0;
}

} // namespace testsupport
