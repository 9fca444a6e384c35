/*
 * A flag guarded by the condition's mutex is raised by set(), which wakes blocked threads and the
 * registered wakers alike. A thread that finds it raised passes through takeLocked(), where the
 * mode decides whether the flag drops again. Timed waits turn into a deadline on the event's clock
 * first.
 */
#include "Event.h"

#include <algorithm>

namespace platform::sync {

Event::Event(clock::Clock& clock, Mode mode, bool signalled)
    : m_condition(clock)
    , m_mode(mode)
    , m_signalled(signalled)
{}

void Event::set()
{
    std::lock_guard lock(m_condition.mutex());
    m_signalled = true;
    // Every waiter wakes even for auto-reset: the first to get the mutex takes the signal, the
    // others find the flag down and wait on.
    m_condition.notifyAll();
    for (Waker* waker : m_wakers)
        waker->wake();
}

void Event::reset()
{
    std::lock_guard lock(m_condition.mutex());
    m_signalled = false;
}

bool Event::isSet() const
{
    std::lock_guard lock(m_condition.mutex());
    return m_signalled;
}

WaitResult Event::wait(clock::Milliseconds timeout)
{
    return waitUntil(clock().deadlineAfter(timeout));
}

WaitResult Event::waitUntil(std::uint64_t deadline)
{
    std::unique_lock lock(m_condition.mutex());
    if (!m_condition.waitUntil(lock, deadline, [this] { return m_signalled; }))
        return WaitResult::TimedOut;
    takeLocked();
    return WaitResult::Signalled;
}

bool Event::tryWait()
{
    std::lock_guard lock(m_condition.mutex());
    return takeLocked();
}

// The caller must hold the condition's mutex, so that looking and taking are one step.
bool Event::takeLocked()
{
    if (!m_signalled)
        return false;
    if (m_mode == Mode::AutoReset)
        m_signalled = false;
    return true;
}

void Event::addWaker(Waker* waker)
{
    std::lock_guard lock(m_condition.mutex());
    m_wakers.push_back(waker);
}

void Event::removeWaker(Waker* waker)
{
    std::lock_guard lock(m_condition.mutex());
    m_wakers.erase(std::remove(m_wakers.begin(), m_wakers.end(), waker), m_wakers.end());
}

} // namespace platform::sync
