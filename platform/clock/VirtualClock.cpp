/*
 * Keeps a time that moves only in advanceLocked(), which runs with m_mutex held. One condition
 * variable serves both sides: held sleepers wait on it for the time, and waitForBlocked() waits on
 * it for the number of blocked threads, so a change of either notifies all. Subscribed waiters are
 * prompted through clockAdvanced() instead.
 */
#include "VirtualClock.h"

#include <algorithm>

namespace platform::clock {

VirtualClock::VirtualClock(QDateTime start, std::uint64_t startMs)
    : m_start(std::move(start))
    , m_startMs(startMs)
    , m_now(startMs)
{}

std::uint64_t VirtualClock::elapsedMs() const
{
    return m_now.load(std::memory_order_acquire);
}

QDateTime VirtualClock::currentDateTime() const
{
    // With the default start of 09:00 at 1000 ms, a count of 61000 gives 09:01.
    return m_start.addMSecs(static_cast<qint64>(elapsedMs() - m_startMs));
}

Milliseconds VirtualClock::realTimeUntil(std::uint64_t) const
{
    return infinite;
}

void VirtualClock::subscribe(ClockWaiter* waiter, std::uint64_t deadline)
{
    std::lock_guard lock(m_mutex);
    m_waiters[waiter] = deadline;
    m_changed.notify_all();
}

void VirtualClock::unsubscribe(ClockWaiter* waiter)
{
    std::lock_guard lock(m_mutex);
    m_waiters.erase(waiter);
    m_changed.notify_all();
}

void VirtualClock::setSleepMode(SleepMode mode)
{
    std::lock_guard lock(m_mutex);
    m_sleepMode = mode;
}

void VirtualClock::sleep(Milliseconds duration)
{
    const auto ms = static_cast<std::uint64_t>(std::max<Milliseconds::rep>(duration.count(), 0));
    std::unique_lock lock(m_mutex);
    const std::uint64_t end = m_now + ms;
    if (m_sleepMode == SleepMode::Advance) {
        advanceLocked(end);
        return;
    }
    // Several threads may sleep to the same end, hence a multimap. The iterator survives other
    // insertions and removals, so each thread erases its own entry.
    const auto it = m_sleepers.emplace(end, 0);
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_now >= end; });
    m_sleepers.erase(it);
    m_changed.notify_all();
}

void VirtualClock::advance(Milliseconds duration)
{
    const auto ms = static_cast<std::uint64_t>(std::max<Milliseconds::rep>(duration.count(), 0));
    std::lock_guard lock(m_mutex);
    advanceLocked(m_now + ms);
}

bool VirtualClock::advanceToNextDeadline()
{
    std::lock_guard lock(m_mutex);
    std::uint64_t next = noDeadline;
    for (const auto& [waiter, deadline] : m_waiters)
        next = std::min(next, deadline);
    // Sleepers are sorted by their end, so the first is the earliest.
    if (!m_sleepers.empty())
        next = std::min(next, m_sleepers.begin()->first);
    if (next == noDeadline)
        return false;
    advanceLocked(next);
    return true;
}

void VirtualClock::advanceLocked(std::uint64_t to)
{
    // The maximum keeps time from going back when a deadline has already passed. The store comes
    // before the prompts, so woken waiters read the new time.
    m_now.store(std::max(m_now.load(), to), std::memory_order_release);
    m_changed.notify_all();
    for (const auto& [waiter, deadline] : m_waiters)
        waiter->clockAdvanced();
}

int VirtualClock::blockedCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_waiters.size() + m_sleepers.size());
}

bool VirtualClock::waitForBlocked(int count, std::chrono::milliseconds realLimit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(
        lock, realLimit, [&] { return static_cast<int>(m_waiters.size() + m_sleepers.size()) >= count; });
}

} // namespace platform::clock
