#pragma once

#include "Clock.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace platform::clock {

// Virtual time for tests: time moves only when a test advances it or a thread
// sleeps, never by itself. Waits with a deadline on this clock end when the
// time is advanced past their deadline, so a test of a five-second time-out
// takes no real time. Thread-safe; one object serves as Clock and Sleeper.
class VirtualClock final : public Clock, public Sleeper
{
public:
    enum class SleepMode
    {
        // sleep() moves the time forward by its duration and returns at once.
        Advance,
        // sleep() blocks until another thread advances the time past its end,
        // so a test can hold a worker at each of its pauses.
        WaitForAdvance,
    };

    explicit VirtualClock(QDateTime start = QDateTime(QDate(2024, 3, 1), QTime(9, 0)), std::uint64_t startMs = 1000);

    std::uint64_t elapsedMs() const override;
    QDateTime currentDateTime() const override;
    Milliseconds realTimeUntil(std::uint64_t deadline) const override;
    void subscribe(ClockWaiter* waiter, std::uint64_t deadline) override;
    void unsubscribe(ClockWaiter* waiter) override;

    void sleep(Milliseconds duration) override;
    void setSleepMode(SleepMode mode);

    void advance(Milliseconds duration);
    // Moves the time to the earliest deadline of a blocked thread (a timed
    // wait or a held sleep); false when no thread is blocked.
    bool advanceToNextDeadline();

    // Threads now blocked until a deadline of this clock: timed waits and
    // held sleeps. A wait without a time limit has no deadline and is not counted.
    int blockedCount() const;
    // Lets a test wait for a worker to reach its timed wait before it
    // advances. The real-time limit is only a safety net against a hang;
    // false when it ran out.
    bool waitForBlocked(int count, std::chrono::milliseconds realLimit = std::chrono::seconds(30)) const;

private:
    void advanceLocked(std::uint64_t to);

    const QDateTime m_start;
    const std::uint64_t m_startMs;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // Read without the lock: waiters look at the time while holding their own
    // lock, which clockAdvanced() takes under this clock's lock.
    std::atomic<std::uint64_t> m_now;
    SleepMode m_sleepMode = SleepMode::Advance;
    std::map<ClockWaiter*, std::uint64_t> m_waiters;
    std::multimap<std::uint64_t, int> m_sleepers;
};

} // namespace platform::clock
