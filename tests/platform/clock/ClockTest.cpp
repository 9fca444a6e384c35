/*
 * Checks the real clock, the virtual clock and the process-wide hook that swaps them. Real time
 * can't be held still, so the SystemClock tests bracket or bound a reading, while the VirtualClock
 * tests start from a known time and mostly compare exact values. A virtual sleep moves time on at
 * once or, in WaitForAdvance mode, holds its thread until another thread advances far enough, so
 * those tests run sleepers through std::async and wait until they are blocked before moving time.
 */
#include "platform/clock/Clock.h"

#include "platform/clock/VirtualClock.h"

#include <gtest/gtest.h>

#include <future>

using namespace platform::clock;
using namespace std::chrono_literals;

TEST(SystemClock, TickCountIsTheElapsedTimeCutTo32Bits)
{
    SystemClock clock;
    const std::uint64_t before = clock.elapsedMs();
    const std::uint32_t tick = clock.tickCount();
    const std::uint64_t after = clock.elapsedMs();
    EXPECT_LE(before, after);
    EXPECT_GE(tick, static_cast<std::uint32_t>(before));
    EXPECT_LE(tick, static_cast<std::uint32_t>(after));
}

TEST(SystemClock, DeadlinesAndRemainingRealTime)
{
    SystemClock clock;
    EXPECT_EQ(clock.deadlineAfter(infinite), noDeadline);
    EXPECT_EQ(clock.realTimeUntil(noDeadline), infinite);
    EXPECT_EQ(clock.realTimeUntil(0), 0ms) << "a passed deadline leaves no time";
    const std::uint64_t deadline = clock.deadlineAfter(60s);
    EXPECT_GT(clock.realTimeUntil(deadline), 59s);
    EXPECT_LE(clock.realTimeUntil(deadline), 60s);
    EXPECT_LE(clock.deadlineAfter(-5ms), clock.elapsedMs()) << "a negative time-out is already over";
}

TEST(VirtualClock, SleepAdvancesTimeAndWallClockInstantly)
{
    VirtualClock clock(QDateTime(QDate(2024, 3, 1), QTime(9, 0)), 1000);
    clock.sleep(125000ms);
    // 1000 at the start plus the 125000 slept; the same 125 seconds move the wall clock by 2
    // minutes 5 seconds.
    EXPECT_EQ(clock.elapsedMs(), 126000u);
    EXPECT_EQ(clock.currentDateTime(), QDateTime(QDate(2024, 3, 1), QTime(9, 2, 5)));
    clock.advance(24h);
    EXPECT_EQ(clock.currentDateTime().date(), QDate(2024, 3, 2));
}

TEST(VirtualClock, TickCountWrapsAndDifferencesStayRight)
{
    // GetTickCount wraps after 49.7 days; elapsed time is measured by the
    // unsigned difference of two ticks.
    VirtualClock clock(QDateTime(QDate(2024, 3, 1), QTime(9, 0)), 0xFFFFFFF0u);
    const std::uint32_t before = clock.tickCount();
    clock.advance(40ms);
    // Sixteen of the 40 ms bring 0xFFFFFFF0 round to 0, so the tick now reads 24, and 24 -
    // 0xFFFFFFF0 modulo 2^32 is 40.
    EXPECT_LT(clock.tickCount(), before);
    EXPECT_EQ(static_cast<std::uint32_t>(clock.tickCount() - before), 40u);
}

TEST(VirtualClock, HeldSleepEndsOnlyWhenTimeReachesItsEnd)
{
    VirtualClock clock;
    clock.setSleepMode(VirtualClock::SleepMode::WaitForAdvance);
    auto sleeper = std::async(std::launch::async, [&] { clock.sleep(500ms); });
    // Without this wait the advance could come before the sleep starts; the sleep would then end
    // later than the 500 ms given here, and get() would hang.
    ASSERT_TRUE(clock.waitForBlocked(1));
    clock.advance(499ms);
    EXPECT_EQ(clock.blockedCount(), 1) << "one millisecond is still to go";
    clock.advance(1ms);
    sleeper.get();
    EXPECT_EQ(clock.blockedCount(), 0);
}

TEST(VirtualClock, AdvanceToNextDeadlineWakesTheEarliestSleeper)
{
    VirtualClock clock;
    clock.setSleepMode(VirtualClock::SleepMode::WaitForAdvance);
    const std::uint64_t start = clock.elapsedMs();
    auto shortSleep = std::async(std::launch::async, [&] { clock.sleep(10ms); });
    auto longSleep = std::async(std::launch::async, [&] { clock.sleep(500ms); });
    // Both sleeps must have begun before time moves, so that they end at start + 10 and start +
    // 500.
    ASSERT_TRUE(clock.waitForBlocked(2));

    ASSERT_TRUE(clock.advanceToNextDeadline());
    shortSleep.get();
    EXPECT_EQ(clock.elapsedMs(), start + 10);
    ASSERT_TRUE(clock.waitForBlocked(1));
    ASSERT_TRUE(clock.advanceToNextDeadline());
    longSleep.get();
    EXPECT_EQ(clock.elapsedMs(), start + 500);
    EXPECT_FALSE(clock.advanceToNextDeadline()) << "nobody is waiting";
}

TEST(ProcessTime, TestHookReplacesAndRestoresRealTime)
{
    VirtualClock clock;
    setProcessTime(&clock, &clock);
    processSleeper().sleep(3000ms);
    EXPECT_EQ(processClock().elapsedMs(), 4000u);
    // The local clock dies with this test, so the real one must be back before the test returns.
    setProcessTime(nullptr, nullptr);
    EXPECT_NE(&processClock(), static_cast<Clock*>(&clock));
    EXPECT_EQ(processClock().realTimeUntil(noDeadline), infinite);
}
