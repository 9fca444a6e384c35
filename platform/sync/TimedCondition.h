#pragma once

#include "platform/clock/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform::sync {

// A mutex and condition variable whose timed waits run on a Clock: on real
// time they block for the remaining time, on virtual time until the clock is
// advanced past the deadline. State changes are made under mutex() and
// followed by notifyAll().
class TimedCondition
{
public:
    explicit TimedCondition(clock::Clock& clock)
        : m_clock(clock)
    {}
    TimedCondition(const TimedCondition&) = delete;
    TimedCondition& operator=(const TimedCondition&) = delete;

    clock::Clock& clock() const { return m_clock; }
    std::mutex& mutex() { return m_mutex; }
    void notifyAll() { m_cv.notify_all(); }

    // With `lock` holding mutex(): blocks until done() holds or the clock
    // reaches `deadline` (clock::noDeadline: no limit). Returns done().
    template <typename Done> bool waitUntil(std::unique_lock<std::mutex>& lock, std::uint64_t deadline, Done done)
    {
        if (deadline == clock::noDeadline) {
            m_cv.wait(lock, done);
            return true;
        }
        // One subscription per wait, so that several threads may wait at once.
        // The clock calls back under its own lock and then takes ours, so the
        // subscription changes only while ours is released, and the state is
        // looked at again afterwards. The result is decided with the lock
        // held and no subscription left, so the caller can act on it at once.
        Subscription subscription(*this);
        bool subscribed = false;
        for (;;) {
            const bool finished = done() || m_clock.elapsedMs() >= deadline;
            if (finished && !subscribed)
                return done();
            if (finished || !subscribed) {
                lock.unlock();
                if (subscribed)
                    m_clock.unsubscribe(&subscription);
                else
                    m_clock.subscribe(&subscription, deadline);
                subscribed = !subscribed;
                lock.lock();
                continue;
            }
            const auto real = m_clock.realTimeUntil(deadline);
            if (real == clock::infinite)
                m_cv.wait(lock);
            else
                m_cv.wait_for(lock, real);
        }
    }

    template <typename Done> bool waitFor(std::unique_lock<std::mutex>& lock, clock::Milliseconds timeout, Done done)
    {
        return waitUntil(lock, m_clock.deadlineAfter(timeout), done);
    }

private:
    struct Subscription final : clock::ClockWaiter
    {
        explicit Subscription(TimedCondition& owner)
            : condition(owner)
        {}
        void clockAdvanced() override
        {
            std::lock_guard guard(condition.m_mutex);
            condition.m_cv.notify_all();
        }
        TimedCondition& condition;
    };

    clock::Clock& m_clock;
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

} // namespace platform::sync
