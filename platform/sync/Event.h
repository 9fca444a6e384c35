#pragma once

#include "TimedCondition.h"

#include "platform/clock/Clock.h"

#include <vector>

namespace platform::sync {

enum class WaitResult
{
    Signalled,
    TimedOut
};

// Told whenever an Event is set, by a wait that watches more than the event
// (a thread's message queue as well). wake() runs with the event's lock held:
// it must only take its own lock briefly and notify.
class Waker
{
public:
    virtual ~Waker() = default;
    virtual void wake() = 0;
};

// A Windows event: auto-reset (a wait takes the signal, waking one waiter per
// set) or manual-reset (stays set until reset, waking every waiter). Timed
// waits run on the given clock. Thread-safe; the clock must outlive the event.
class Event
{
public:
    enum class Mode
    {
        AutoReset,
        ManualReset
    };

    explicit Event(clock::Clock& clock, Mode mode = Mode::AutoReset, bool signalled = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    bool isSet() const;

    // Waits until the event is set or the time-out has passed on the clock.
    // A time-out of zero only looks.
    WaitResult wait(clock::Milliseconds timeout = clock::infinite);
    WaitResult waitUntil(std::uint64_t deadline);

    // Takes the signal (auto-reset) or looks at it (manual-reset), never blocking.
    bool tryWait();

    clock::Clock& clock() const { return m_condition.clock(); }

    // Once removeWaker() has returned, the waker is not called again.
    void addWaker(Waker* waker);
    void removeWaker(Waker* waker);

private:
    bool takeLocked();

    mutable TimedCondition m_condition;
    const Mode m_mode;
    bool m_signalled;
    std::vector<Waker*> m_wakers;
};

} // namespace platform::sync
