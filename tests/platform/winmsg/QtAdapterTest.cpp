/*
 * Checks message targets that live on Qt's user interface thread. Worker threads post or send to a
 * target's handle, and the handler runs on the interface thread once that thread runs its event
 * loop or one of the two special waits: waitServing, which answers sends, or waitPumping, which
 * also runs Qt events. Further tests delete targets while messages are queued and draw into a
 * widget's surface from another thread. Real time serves only as an upper limit; the timeout test
 * uses a virtual clock.
 */
#include "platform/clock/VirtualClock.h"
#include "platform/winmsg/MessageLoop.h"
#include "platform/winmsg/qt/QtMessageTarget.h"
#include "platform/winmsg/qt/SurfaceWidget.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace platform;
using namespace platform::winmsg;
using namespace std::chrono_literals;

namespace {

constexpr UINT wmCameraProperty = 0x8003;
constexpr UINT wmCameraLiveView = 0x80E0;
constexpr UINT wmCameraDownload = 0x80E8;
constexpr int realLimitMs = 30000; // only a safety net against a hang

bool onUserInterfaceThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

class QtAdapterTest : public ::testing::Test
{
protected:
    std::vector<WPARAM> received;
    // Starts true and stays false after one call on a wrong thread, so a single check at the end
    // covers all calls.
    bool allOnUserInterfaceThread = true;
    QtMessageTarget window{[this](HWND, UINT, WPARAM wParam, LPARAM) -> LRESULT {
        allOnUserInterfaceThread = allOnUserInterfaceThread && onUserInterfaceThread();
        received.push_back(wParam);
        // The offset of 100 lets a test tell the handler's own answer from an echoed parameter or
        // a plain 0.
        return static_cast<LRESULT>(wParam) + 100;
    }};
};

} // namespace

TEST_F(QtAdapterTest, PostedMessagesArriveThroughTheEventLoopInOrder)
{
    std::thread worker([&] {
        for (WPARAM i = 0; i < 5; ++i)
            WinMsg_PostMessage(window.handle(), wmCameraProperty, i, 0);
    });
    // Posting does not wait for the handler, so the worker can finish although this thread has run
    // no events yet.
    worker.join();
    EXPECT_TRUE(received.empty()) << "nothing runs before the event loop does";
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 5; }, realLimitMs));
    EXPECT_EQ(received, (std::vector<WPARAM>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(allOnUserInterfaceThread);
}

TEST_F(QtAdapterTest, SendFromAWorkerBlocksUntilTheHandlerRanOnTheWidgetThread)
{
    auto sender =
        std::async(std::launch::async, [&] { return WinMsg_SendMessage(window.handle(), wmCameraLiveView, 7, 0); });
    // The worker is blocked until this thread handles the message, so calling get() right away
    // would deadlock. Polling with a zero timeout lets qWaitFor run events in between.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.wait_for(0ms) == std::future_status::ready; }, realLimitMs));
    EXPECT_EQ(sender.get(), 107);
    EXPECT_EQ(received, (std::vector<WPARAM>{7}));
    EXPECT_TRUE(allOnUserInterfaceThread);
}

TEST_F(QtAdapterTest, WaitingUserInterfaceThreadKeepsServingSends)
{
    clock::SystemClock clock;
    sync::Event workerEnded(clock);
    std::thread worker([&] {
        for (WPARAM i = 0; i < 10; ++i)
            WinMsg_SendMessage(window.handle(), wmCameraDownload, i, 1);
        workerEnded.set();
    });
    // Each of the ten sends needs this thread to answer it before the worker can reach set(); a
    // wait that served nothing would run into the limit.
    EXPECT_EQ(waitServing(workerEnded, std::chrono::milliseconds(realLimitMs)), sync::WaitResult::Signalled);
    worker.join();
    EXPECT_EQ(received.size(), 10u);
    EXPECT_TRUE(allOnUserInterfaceThread);
}

TEST_F(QtAdapterTest, PumpingWaitRunsQtEventsAndPostedMessages)
{
    // The capture call of the USB camera library: the form's timers and
    // painting go on while the caller waits.
    clock::SystemClock clock;
    sync::Event captured(clock);
    bool timerRan = false;
    QTimer::singleShot(0, [&] {
        timerRan = true;
        WinMsg_PostMessage(window.handle(), wmCameraProperty, 1, 0);
        // Set from a second timer, so that ending the wait takes two rounds of timer events and
        // not just one.
        QTimer::singleShot(0, [&] { captured.set(); });
    });
    EXPECT_EQ(waitPumping(captured, std::chrono::milliseconds(realLimitMs)), sync::WaitResult::Signalled);
    EXPECT_TRUE(timerRan);
    // The event may be signalled before the posted message has been delivered, so the event loop
    // gets more time here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, realLimitMs));
}

TEST_F(QtAdapterTest, PumpingWaitTimesOutOnVirtualTime)
{
    clock::VirtualClock clock;
    sync::Event never(clock);
    // The timer can fire only once the wait runs Qt events, so the jump of 125 seconds happens
    // inside the wait and no real time has to pass.
    QTimer::singleShot(0, [&] { clock.advance(125000ms); });
    EXPECT_EQ(waitPumping(never, 125000ms), sync::WaitResult::TimedOut);
}

TEST_F(QtAdapterTest, NoHandlerCallAfterTheTargetIsDeleted)
{
    int calls = 0;
    auto target = std::make_unique<QtMessageTarget>([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; });
    const HWND handle = target->handle();
    ASSERT_EQ(WinMsg_PostMessage(handle, wmCameraProperty, 0, 0), 1);
    target.reset();
    // Gives an event left over from the post the chance to call the handler, which would raise
    // calls to 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(WinMsg_PostMessage(handle, wmCameraProperty, 0, 0), 0);
}

TEST(QtMessageTargetAlone, AHandlerMayDeleteTheThreadsLastTarget)
{
    // The form that owns the target closes from inside one of its messages.
    std::unique_ptr<QtMessageTarget> target;
    int calls = 0;
    target = std::make_unique<QtMessageTarget>([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++calls;
        // Nothing captured is used after this, since the handler may go together with the target
        // that holds it.
        target.reset();
        return 0;
    });
    const HWND handle = target->handle();
    ASSERT_EQ(WinMsg_PostMessage(handle, wmCameraProperty, 0, 0), 1);
    // Still queued when the first message deletes the target, so it must be dropped: calls stays
    // at 1.
    ASSERT_EQ(WinMsg_PostMessage(handle, wmCameraProperty, 1, 0), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return target == nullptr; }, realLimitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);

    // A new target on the thread gets a working host again.
    int later = 0;
    QtMessageTarget next([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++later; });
    ASSERT_EQ(WinMsg_PostMessage(next.handle(), wmCameraProperty, 0, 0), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return later == 1; }, realLimitMs));
}

TEST(SurfaceWidget, ShowsWhatAnotherThreadDrew)
{
    SurfaceWidget view;
    view.resize(400, 300);
    view.show(); // Qt hands a hidden widget its new size when it is shown
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(WinMsg_GetSurfaceSize(view.handle(), &width, &height), 1);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);

    std::thread drawer([&] {
        WinMsg_DrawSurface(
            view.handle(),
            [](void*, uint8_t* bits, int32_t w, int32_t h, int32_t bytesPerLine) {
                // A 960 x 640 frame letterboxed into 400 x 300: (0, 16), 400 x 266.
                for (int32_t y = 16; y < 16 + 266 && y < h; ++y) {
                    auto* row = reinterpret_cast<uint32_t*>(bits + static_cast<std::ptrdiff_t>(y) * bytesPerLine);
                    for (int32_t x = 0; x < w; ++x)
                        row[x] = 0xFFFF0000u;
                }
            },
            nullptr);
    });
    drawer.join();

    // The frame covers rows 16 to 281. Row 15 was not drawn and still holds 0, row 16 is the first
    // red one.
    const QImage surface = view.surfaceImage();
    EXPECT_EQ(surface.pixel(0, 15), 0u);
    EXPECT_EQ(surface.pixel(0, 16), 0xFFFF0000u);
    // Renders the widget itself, so this checks painting as well as the stored pixels: row 150
    // lies inside the frame, row 5 in the bar above it.
    const QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.pixelColor(200, 150), QColor(Qt::red));
    EXPECT_NE(shown.pixelColor(200, 5), QColor(Qt::red)) << "the bar shows the widget's background";
}
