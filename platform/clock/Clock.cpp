/*
 * Turns relative time-outs into absolute deadlines, reads steady_clock as a millisecond count, and
 * keeps the process-wide clock and sleeper in two atomic pointers. A waiter fixes its deadline
 * once and then asks realTimeUntil() how long it may still block, so waking early does not
 * lengthen the time-out. setProcessTime() swaps the pointers behind processClock() and
 * processSleeper(), which are never null.
 */
#include "Clock.h"

#include <atomic>
#include <thread>

namespace platform::clock {

std::uint64_t Clock::deadlineAfter(Milliseconds timeout) const
{
    if (timeout == infinite)
        return noDeadline;
    const auto ms = static_cast<std::uint64_t>(std::max<Milliseconds::rep>(timeout.count(), 0));
    const std::uint64_t now = elapsedMs();
    // Tested by subtraction, as now + ms could wrap. At now = 1000, a time-out of 5000 gives 6000.
    return ms >= noDeadline - now ? noDeadline : now + ms;
}

namespace {

// The start of the tick count: the first time any SystemClock was read, so
// ticks begin small, as GetTickCount does after a boot.
std::chrono::steady_clock::time_point tickEpoch()
{
    static const auto epoch = std::chrono::steady_clock::now();
    return epoch;
}

} // namespace

std::uint64_t SystemClock::elapsedMs() const
{
    const auto since = std::chrono::steady_clock::now() - tickEpoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<Milliseconds>(since).count());
}

QDateTime SystemClock::currentDateTime() const
{
    return QDateTime::currentDateTime();
}

Milliseconds SystemClock::realTimeUntil(std::uint64_t deadline) const
{
    if (deadline == noDeadline)
        return infinite;
    const std::uint64_t now = elapsedMs();
    return Milliseconds(deadline > now ? static_cast<Milliseconds::rep>(deadline - now) : 0);
}

void SystemSleeper::sleep(Milliseconds duration)
{
    if (duration > Milliseconds::zero())
        std::this_thread::sleep_for(duration);
}

namespace {

SystemClock realClock;
SystemSleeper realSleeper;
std::atomic<Clock*> currentClock{&realClock};
std::atomic<Sleeper*> currentSleeper{&realSleeper};

} // namespace

Clock& processClock()
{
    return *currentClock.load(std::memory_order_acquire);
}

Sleeper& processSleeper()
{
    return *currentSleeper.load(std::memory_order_acquire);
}

void setProcessTime(Clock* clock, Sleeper* sleeper)
{
    // The pointers change one after the other, so a thread reading in between could pair the new
    // clock with the old sleeper.
    currentClock.store(clock ? clock : &realClock, std::memory_order_release);
    currentSleeper.store(sleeper ? sleeper : &realSleeper, std::memory_order_release);
}

} // namespace platform::clock
