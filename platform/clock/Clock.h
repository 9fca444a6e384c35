#pragma once

#include <QDateTime>

#include <chrono>
#include <cstdint>

// Time as the programs see it: a monotonic millisecond counter (GetTickCount),
// the wall date-time, and sleeping. Everything that reads the time or waits
// receives a Clock (and a Sleeper where it sleeps), so that tests run on
// virtual time and never wait for real.
namespace platform::clock {

using Milliseconds = std::chrono::milliseconds;

// A time-out that never expires (INFINITE).
inline constexpr Milliseconds infinite = Milliseconds::max();

// A deadline that is never reached, on the elapsedMs() scale.
inline constexpr std::uint64_t noDeadline = UINT64_MAX;

// Something blocked until a clock reaches a deadline. A virtual clock calls
// clockAdvanced() whenever its time moves, so the waiter can look at the time
// again; real clocks never call it (real time needs no prompting).
class ClockWaiter
{
public:
    virtual ~ClockWaiter() = default;
    // Called with the clock's own lock held: it must only wake the waiter
    // (take its lock briefly and notify), never call back into the clock.
    virtual void clockAdvanced() = 0;
};

// A monotonic millisecond clock and the wall date-time. Thread-safe.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start; never goes back and does not wrap.
    virtual std::uint64_t elapsedMs() const = 0;

    // GetTickCount: elapsedMs() cut to 32 bits, so it wraps after 49.7 days.
    // Compare two ticks by their unsigned difference, never by their order.
    std::uint32_t tickCount() const { return static_cast<std::uint32_t>(elapsedMs()); }

    // The local wall date and time.
    virtual QDateTime currentDateTime() const = 0;

    // The deadline `timeout` from now on the elapsedMs() scale; noDeadline
    // for infinite (and for time-outs that would overflow).
    std::uint64_t deadlineAfter(Milliseconds timeout) const;

    // How long a thread may block in real time before this clock can reach
    // `deadline`. Real clocks: the remaining time (zero once passed). Virtual
    // clocks: infinite, as their time moves only by advancing, which calls
    // every subscribed waiter.
    virtual Milliseconds realTimeUntil(std::uint64_t deadline) const = 0;

    // A waiter blocked until `deadline` subscribes for the time it waits.
    // Call both without holding any lock that clockAdvanced() takes. Once
    // unsubscribe() has returned no call of clockAdvanced() runs or follows.
    virtual void subscribe(ClockWaiter* waiter, std::uint64_t deadline) = 0;
    virtual void unsubscribe(ClockWaiter* waiter) = 0;
};

// Sleep (Sleep). Thread-safe.
class Sleeper
{
public:
    virtual ~Sleeper() = default;
    virtual void sleep(Milliseconds duration) = 0;
};

// Real time: std::chrono::steady_clock and the system's local time.
class SystemClock final : public Clock
{
public:
    std::uint64_t elapsedMs() const override;
    QDateTime currentDateTime() const override;
    Milliseconds realTimeUntil(std::uint64_t deadline) const override;
    void subscribe(ClockWaiter*, std::uint64_t) override {}
    void unsubscribe(ClockWaiter*) override {}
};

// Real sleep of the calling thread.
class SystemSleeper final : public Sleeper
{
public:
    void sleep(Milliseconds duration) override;
};

// The process-wide time of a C-ABI library, whose exports have no way to
// receive a Clock. Real time unless a test replaced it through the library's
// own test hook (setProcessTime). Each library that links this layer holds its
// own copy, so a hook set in one library does not reach another. Programs and
// forms never use these: they receive their Clock and Sleeper.
Clock& processClock();
Sleeper& processSleeper();

// Replaces the process-wide time; null restores real time. Set it while no
// thread of the library runs: the objects must outlive every use.
void setProcessTime(Clock* clock, Sleeper* sleeper);

} // namespace platform::clock
