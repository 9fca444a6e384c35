/*
 * Checks how a thread can wait without blocking those that send messages to it. waitServing
 * handles sent messages during the wait and leaves posted ones queued; waitPumping and pumpFor
 * deliver posted ones too. Worker threads send or post while the test thread, which owns the
 * target, waits for an event or a timeout. The timing tests use a virtual clock that a helper
 * thread moves once the waiter is blocked, so their results do not depend on real time.
 */
#include "platform/clock/VirtualClock.h"
#include "platform/winmsg/MessageLoop.h"
#include "platform/winmsg/MessageThread.h"
#include "platform/winmsg/winmsg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace platform;
using namespace platform::winmsg;
using namespace std::chrono_literals;

namespace {

constexpr UINT wmCameraLiveView = 0x80E0;
constexpr UINT wmCameraDownload = 0x80E8;

} // namespace

TEST(ServingWait, UserInterfaceThreadWaitingForAWorkerThatSendsToItDoesNotDeadlock)
{
    // The camera library's release: the worker keeps sending frames to the
    // caller's window; the caller stops it and waits for it to end.
    clock::SystemClock clock;
    sync::Event workerEnded(clock, sync::Event::Mode::ManualReset);
    std::atomic<int> framesShown{0};
    Target frameWindow([&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        EXPECT_EQ(message, wmCameraLiveView);
        ++framesShown;
        return static_cast<LRESULT>(wParam);
    });
    std::atomic<bool> stop{false};
    std::atomic<int> framesSent{0};
    std::atomic<int> wrongResults{0};
    std::thread worker([&] {
        for (WPARAM frame = 1; !stop; ++frame) {
            if (WinMsg_SendMessage(frameWindow.handle(), wmCameraLiveView, frame, 0) != static_cast<LRESULT>(frame))
                ++wrongResults;
            ++framesSent;
        }
        workerEnded.set();
    });
    // Let some frames through while serving, then stop the worker mid-send.
    while (framesShown < 20)
        WinMsg_ServeSentMessages();
    stop = true;
    // The worker may be inside a send when stop is set. That send has to be answered here before
    // the worker can see the flag and signal its end.
    EXPECT_EQ(waitServing(workerEnded, 60s), sync::WaitResult::Signalled);
    worker.join();
    // The worker counts a frame after its send has returned, so the two numbers agree only once it
    // has been joined.
    EXPECT_EQ(framesShown.load(), framesSent.load()) << "every frame sent was handled, none lost";
    EXPECT_EQ(wrongResults.load(), 0);
}

TEST(ServingWait, ServesSentMessagesButLeavesPostedOnes)
{
    clock::SystemClock clock;
    sync::Event done(clock);
    int posted = 0;
    int sent = 0;
    Target window([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        (message == wmCameraDownload ? posted : sent)++;
        return 0;
    });
    ASSERT_EQ(WinMsg_PostMessage(window.handle(), wmCameraDownload, 0, 0), 1);
    std::thread worker([&] {
        WinMsg_SendMessage(window.handle(), wmCameraLiveView, 0, 0);
        done.set();
    });
    EXPECT_EQ(waitServing(done, 60s), sync::WaitResult::Signalled);
    worker.join();
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(posted, 0);

    // A pumping wait delivers the posted message too.
    done.set();
    // The event is already set when the wait begins, so this also checks that waiting messages are
    // delivered before a satisfied wait returns.
    EXPECT_EQ(waitPumping(done, 60s), sync::WaitResult::Signalled);
    EXPECT_EQ(posted, 1);
}

TEST(ServingWait, TimesOutOnVirtualTimeWhileServing)
{
    clock::VirtualClock clock;
    sync::Event never(clock);
    int served = 0;
    Target window([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++served; });
    std::thread helper([&] {
        WinMsg_SendMessage(window.handle(), wmCameraLiveView, 0, 0);
        // Moving the clock before the wait has started would not count towards its timeout, so the
        // helper first waits until one thread is blocked on the clock.
        ASSERT_TRUE(clock.waitForBlocked(1));
        clock.advance(4999ms);
        // At 4999 of 5000 ms the wait must still answer a send. The last millisecond then ends it,
        // with two messages served.
        WinMsg_SendMessage(window.handle(), wmCameraLiveView, 0, 0);
        clock.advance(1ms);
    });
    const std::uint64_t start = clock.elapsedMs();
    EXPECT_EQ(waitServing(never, 5000ms), sync::WaitResult::TimedOut);
    helper.join();
    EXPECT_EQ(clock.elapsedMs() - start, 5000u);
    EXPECT_EQ(served, 2);
    // A wait that has timed out must not stay registered with the clock.
    EXPECT_EQ(clock.blockedCount(), 0);
}

TEST(ServingWait, PumpForDeliversPostedMessagesUntilTheTimeIsUp)
{
    clock::VirtualClock clock;
    std::atomic<int> delivered{0};
    Target window([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++delivered; });
    std::thread helper([&] {
        ASSERT_TRUE(clock.waitForBlocked(1));
        for (int i = 0; i < 3; ++i)
            WinMsg_PostMessage(window.handle(), wmCameraDownload, 0, 0);
        // Time stands still until all three messages have been handled; moving it sooner could end
        // the pumping first.
        while (delivered < 3)
            std::this_thread::yield();
        clock.advance(1000ms);
    });
    pumpFor(clock, 1000ms);
    helper.join();
    EXPECT_EQ(delivered.load(), 3);
}

TEST(ServingWait, TwoThreadsSendingToEachOtherFromTheirHandlersComplete)
{
    MessageThread a;
    MessageThread b;
    HWND windowA = nullptr;
    HWND windowB = nullptr;
    // On the first message each window asks the other one something.
    const auto handler = [](HWND* other) {
        return [other](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == wmCameraLiveView)
                return WinMsg_SendMessage(*other, wmCameraDownload, wParam + 1, 0) + 1;
            return static_cast<LRESULT>(wParam) * 10;
        };
    };
    windowA = a.createTarget(handler(&windowB));
    windowB = b.createTarget(handler(&windowA));
    for (int round = 0; round < 50; ++round) {
        auto toA = std::async(std::launch::async, [&] { return WinMsg_SendMessage(windowA, wmCameraLiveView, 1, 0); });
        auto toB = std::async(std::launch::async, [&] { return WinMsg_SendMessage(windowB, wmCameraLiveView, 2, 0); });
        // A passes 1 + 1 = 2 to B, which answers 20, and A adds 1: 21. The other way round it is
        // (2 + 1) * 10 + 1 = 31. Each thread has to serve the other's question while its own send
        // is waiting.
        EXPECT_EQ(toA.get(), 21);
        EXPECT_EQ(toB.get(), 31);
    }
}
