/*
 * Checks how Event signals, resets and times out, mostly with threads that wait on a VirtualClock,
 * which moves when a test advances it or a thread sleeps on it. Tests with a timed wait on another
 * thread first call waitForBlocked, so the deadline is fixed before time moves; otherwise it would
 * count from the later time and might not expire. The last test uses the system clock.
 */
#include "platform/sync/Event.h"

#include "platform/clock/VirtualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using namespace platform;
using namespace platform::sync;
using namespace std::chrono_literals;

namespace {

struct ResetCase
{
    const char* name;
    Event::Mode mode;
    // This and the next field are expected after a first wait has succeeded, in this order, as the
    // second take could itself clear the signal.
    bool secondTakeSucceeds;
    bool setAfterTake;
};

// clang-format off
const ResetCase resetCases[] = {
    {"auto-reset takes the signal",   Event::Mode::AutoReset,   false, false},
    {"manual-reset keeps the signal", Event::Mode::ManualReset, true,  true},
};
// clang-format on

class EventTest : public ::testing::Test
{
protected:
    // Kept in the fixture, so each test gets a fresh clock that outlives the events made in the
    // test body.
    clock::VirtualClock clock;
};

} // namespace

TEST_F(EventTest, ResetModes)
{
    for (const auto& c : resetCases) {
        SCOPED_TRACE(c.name);
        Event event(clock, c.mode);
        EXPECT_FALSE(event.tryWait());
        EXPECT_EQ(event.wait(0ms), WaitResult::TimedOut) << "a zero time-out only looks";
        event.set();
        event.set(); // setting a set event changes nothing
        EXPECT_EQ(event.wait(0ms), WaitResult::Signalled);
        EXPECT_EQ(event.tryWait(), c.secondTakeSucceeds);
        EXPECT_EQ(event.isSet(), c.setAfterTake);
        event.reset();
        EXPECT_FALSE(event.isSet());
    }
}

TEST_F(EventTest, TimedWaitExpiresOnVirtualTimeOnly)
{
    Event event(clock);
    auto waiter = std::async(std::launch::async, [&] { return event.wait(125000ms); });
    ASSERT_TRUE(clock.waitForBlocked(1));
    clock.advance(124999ms);
    EXPECT_EQ(waiter.wait_for(0ms), std::future_status::timeout) << "the deadline has not passed yet";
    // 124999 + 1 reaches the 125000 ms limit exactly, so a deadline counts as passed once it is
    // reached.
    clock.advance(1ms);
    EXPECT_EQ(waiter.get(), WaitResult::TimedOut);
    EXPECT_EQ(clock.blockedCount(), 0) << "the wait left its subscription behind";
}

TEST_F(EventTest, SetBeforeTheDeadlineWakesTheWaiter)
{
    Event event(clock);
    auto waiter = std::async(std::launch::async, [&] { return event.wait(5000ms); });
    ASSERT_TRUE(clock.waitForBlocked(1));
    clock.advance(4000ms);
    event.set();
    EXPECT_EQ(waiter.get(), WaitResult::Signalled);
    EXPECT_FALSE(event.isSet()) << "the waiter took the auto-reset signal";
}

TEST_F(EventTest, SleepingWorkerExpiresAnotherThreadsWait)
{
    // A worker that sleeps moves virtual time, as the capture worker's
    // pauses would; a wait on the same clock times out without real waiting.
    Event event(clock);
    auto waiter = std::async(std::launch::async, [&] { return event.wait(5000ms); });
    ASSERT_TRUE(clock.waitForBlocked(1));
    std::thread worker([&] {
        // Ten sleeps of 500 ms add up to the waiter's 5000 ms.
        for (int i = 0; i < 10; ++i)
            clock.sleep(500ms);
    });
    worker.join();
    EXPECT_EQ(waiter.get(), WaitResult::TimedOut);
}

TEST_F(EventTest, InfiniteWaitIgnoresTime)
{
    Event event(clock);
    auto waiter = std::async(std::launch::async, [&] { return event.wait(); });
    clock.advance(std::chrono::hours(24 * 365));
    // These 20 ms are real time, a chance for a waiter that wrongly timed out to finish.
    EXPECT_EQ(waiter.wait_for(20ms), std::future_status::timeout);
    event.set();
    EXPECT_EQ(waiter.get(), WaitResult::Signalled);
}

TEST_F(EventTest, AutoResetReleasesOneWaiterPerSet)
{
    Event event(clock);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            if (event.wait(1000ms) == WaitResult::Signalled)
                ++released;
        });
    }
    ASSERT_TRUE(clock.waitForBlocked(4));
    event.set();
    // Time must stand still until one waiter has the signal; with an earlier advance all four
    // could time out and none be counted.
    while (released.load() == 0)
        std::this_thread::yield();
    // Lets the other three time out, or join would wait for ever.
    clock.advance(1000ms);
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 1);
}

TEST_F(EventTest, ManualResetReleasesEveryWaiter)
{
    Event event(clock, Event::Mode::ManualReset);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            if (event.wait(1000ms) == WaitResult::Signalled)
                ++released;
        });
    }
    ASSERT_TRUE(clock.waitForBlocked(4));
    event.set();
    // No advance is needed: each waiter leaves by the signal, which stays set.
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 4);
}

TEST(EventRealTime, TimedWaitOnTheSystemClockTimesOut)
{
    clock::SystemClock clock;
    Event event(clock);
    EXPECT_EQ(event.wait(1ms), WaitResult::TimedOut);
}
