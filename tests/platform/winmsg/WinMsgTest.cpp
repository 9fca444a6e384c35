/*
 * Checks the basic contract of the C message interface and of the C++ classes around it. Posted
 * messages queue in order for the thread that owns the target and wait for its pump; sent ones
 * block the sender until the handler has returned, or call it directly on the same thread. The
 * rest deals with endings: dead handles, destroyed targets, stopped or finished threads and
 * handlers that throw, where calls must fail and not hang. Events act as gates that hold a handler
 * at a known point, so these tests need no sleeps.
 */
#include "platform/winmsg/winmsg.h"

#include "platform/winmsg/MessageLoop.h"
#include "platform/winmsg/MessageThread.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace platform;
using namespace platform::winmsg;
using namespace std::chrono_literals;

namespace {

constexpr UINT wmCameraProperty = 0x8003;
constexpr UINT wmCameraLiveView = 0x80E0;
constexpr UINT wmCaptureClose = WM_USER + 1;

struct Received
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::thread::id thread;
};

// A window of a thread of its own that writes down what reaches it.
class RecordingWindow
{
public:
    // The target is made in the constructor's body, when all members exist, because the handler
    // uses the mutex, the list and the event from another thread.
    RecordingWindow()
    {
        handle = thread.createTarget([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            std::lock_guard lock(mutex);
            received.push_back({message, wParam, lParam, std::this_thread::get_id()});
            // Signalled after the message has been recorded, so a test that wakes up on closed
            // finds the closing message in its snapshot.
            if (message == wmCaptureClose)
                closed.set();
            return static_cast<LRESULT>(wParam) * 2 + lParam;
        });
    }

    // Returns a copy made under the lock, so a test can look through it while the window's thread
    // goes on recording.
    std::vector<Received> snapshot()
    {
        std::lock_guard lock(mutex);
        return received;
    }

    clock::SystemClock clock;
    sync::Event closed{clock};
    MessageThread thread;
    HWND handle = nullptr;

private:
    std::mutex mutex;
    std::vector<Received> received;
};

} // namespace

TEST(WinMsg, PostedMessagesArriveInOrderOnTheTargetsThread)
{
    RecordingWindow window;
    for (WPARAM i = 0; i < 200; ++i)
        ASSERT_EQ(WinMsg_PostMessage(window.handle, wmCameraProperty, i, 0), 1);
    // Queued last, so once it has been handled the 200 messages before it have been too. Together
    // that makes 201 records.
    ASSERT_EQ(WinMsg_PostMessage(window.handle, wmCaptureClose, 0, 0), 1);
    ASSERT_EQ(window.closed.wait(30s), sync::WaitResult::Signalled);

    const auto received = window.snapshot();
    ASSERT_EQ(received.size(), 201u);
    for (WPARAM i = 0; i < 200; ++i) {
        EXPECT_EQ(received[i].message, wmCameraProperty);
        EXPECT_EQ(received[i].wParam, i);
        EXPECT_EQ(received[i].thread, window.thread.id());
    }
}

TEST(WinMsg, SendReturnsTheHandlersResultFromTheTargetsThread)
{
    RecordingWindow window;
    // The handler answers wParam * 2 + lParam, here 20 * 2 + 3 = 43, so both parameters must have
    // arrived.
    EXPECT_EQ(WinMsg_SendMessage(window.handle, wmCameraLiveView, 20, 3), 43);
    LRESULT result = 0;
    EXPECT_EQ(WinMsg_SendMessageChecked(window.handle, wmCameraLiveView, 5, 0, &result), 1);
    EXPECT_EQ(result, 10);
    const auto received = window.snapshot();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].thread, window.thread.id());
}

TEST(WinMsg, SendBlocksTheSenderUntilTheHandlerHasReturned)
{
    clock::SystemClock clock;
    sync::Event entered(clock);
    sync::Event gate(clock);
    MessageThread thread;
    const HWND target = thread.createTarget([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        entered.set();
        gate.wait();
        return 7;
    });
    auto sender = std::async(std::launch::async, [&] { return WinMsg_SendMessage(target, wmCameraLiveView, 0, 0); });
    // Without this the check below could pass merely because the message had not reached the
    // handler yet.
    ASSERT_EQ(entered.wait(30s), sync::WaitResult::Signalled);
    EXPECT_EQ(sender.wait_for(0ms), std::future_status::timeout) << "the send returned while its handler still ran";
    // Has to come before get(), which otherwise waits for a handler that nobody lets go on.
    gate.set();
    EXPECT_EQ(sender.get(), 7);
}

TEST(WinMsg, SendToATargetOfTheCallingThreadCallsItDirectly)
{
    std::thread::id ranOn;
    int calls = 0;
    Target target([&](HWND, UINT, WPARAM wParam, LPARAM) -> LRESULT {
        ranOn = std::this_thread::get_id();
        ++calls;
        return static_cast<LRESULT>(wParam);
    });
    // No loop runs on this thread, so the send could not finish if it were queued like one from
    // another thread.
    EXPECT_EQ(WinMsg_SendMessage(target.handle(), wmCameraLiveView, 99, 0), 99);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(WinMsg, PostedMessagesWaitForThePumpOfTheOwningThread)
{
    int calls = 0;
    Target target([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; });
    ASSERT_EQ(WinMsg_PostMessage(target.handle(), wmCameraProperty, 1, 0), 1);
    ASSERT_EQ(WinMsg_PostMessage(target.handle(), wmCameraProperty, 2, 0), 1);
    EXPECT_EQ(calls, 0) << "a post must not call the handler";
    EXPECT_EQ(WinMsg_ServeSentMessages(), 0) << "serving sent messages must leave posted ones";
    // The pump reports how many messages it handled.
    EXPECT_EQ(WinMsg_PumpMessages(), 2);
    EXPECT_EQ(calls, 2);
}

TEST(WinMsg, HandlesThatAreNotLiveTargetsAreRefused)
{
    auto target = std::make_unique<Target>([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
    // Kept from a real target, so the table also covers a handle that was valid once.
    const HWND dead = target->handle();
    target.reset();

    // clang-format off
    const struct { const char* name; HWND handle; } cases[] = {
        {"null",           nullptr},
        {"destroyed",      dead},
        {"never made",     reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xDEADBEEF))},
        {"all bits set",   reinterpret_cast<HWND>(~static_cast<std::uintptr_t>(0))},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An arbitrary mark that shows whether a failed send touched the caller's variable.
        LRESULT result = 12345;
        EXPECT_EQ(WinMsg_IsTarget(c.handle), 0);
        EXPECT_EQ(WinMsg_PostMessage(c.handle, wmCameraProperty, 0, 0), 0);
        EXPECT_EQ(WinMsg_SendMessage(c.handle, wmCameraLiveView, 0, 0), 0);
        EXPECT_EQ(WinMsg_SendMessageChecked(c.handle, wmCameraLiveView, 0, 0, &result), 0);
        EXPECT_EQ(result, 12345) << "a failed send must not write the result";
        EXPECT_EQ(WinMsg_DestroyTarget(c.handle), 0);
        EXPECT_EQ(WinMsg_SetSurface(c.handle, 4, 4, 0), 0);
    }
}

TEST(WinMsg, HandlesAreNotReused)
{
    const HWND first = WinMsg_CreateTarget(nullptr, nullptr);
    ASSERT_EQ(WinMsg_DestroyTarget(first), 1);
    // Made right after the first was destroyed, when a scheme that recycles handles would be
    // likely to give the same one out again. An old handle must not reach a new target.
    const HWND second = WinMsg_CreateTarget(nullptr, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(WinMsg_IsTarget(first), 0);
    EXPECT_EQ(WinMsg_DestroyTarget(second), 1);
}

TEST(WinMsg, PostedMessagesOfADestroyedTargetAreDropped)
{
    int calls = 0;
    const HWND target = WinMsg_CreateTarget(
        [](void* user, HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++*static_cast<int*>(user); }, &calls);
    ASSERT_EQ(WinMsg_PostMessage(target, wmCameraProperty, 0, 0), 1);
    ASSERT_EQ(WinMsg_DestroyTarget(target), 1);
    // The message was queued while the target lived. It is neither delivered nor counted as
    // handled.
    EXPECT_EQ(WinMsg_PumpMessages(), 0);
    EXPECT_EQ(calls, 0);
}

TEST(WinMsg, DestroyFromInsideTheHandlerStopsFurtherCalls)
{
    int calls = 0;
    HWND self = nullptr;
    // Holds the address of self because the handle is known only after the create call has
    // returned, whereas the context is passed to that call.
    struct Context
    {
        int* calls;
        HWND* self;
    } context{&calls, &self};
    self = WinMsg_CreateTarget(
        [](void* user, HWND, UINT, WPARAM, LPARAM) -> LRESULT {
            auto* c = static_cast<Context*>(user);
            ++*c->calls;
            // A destroy normally waits for a running handler. Here it is called by that handler
            // itself, so it has to return without waiting.
            EXPECT_EQ(WinMsg_DestroyTarget(*c->self), 1);
            return 0;
        },
        &context);
    ASSERT_EQ(WinMsg_PostMessage(self, wmCameraProperty, 0, 0), 1);
    ASSERT_EQ(WinMsg_PostMessage(self, wmCameraProperty, 1, 0), 1);
    WinMsg_PumpMessages();
    // The second message was already queued when the first destroyed the target, so it must not
    // bring calls to 2.
    EXPECT_EQ(calls, 1);
}

TEST(WinMsg, WaitingSendersFailWhenTheTargetIsDestroyed)
{
    clock::SystemClock clock;
    sync::Event entered(clock);
    sync::Event gate(clock);
    MessageThread thread;
    const HWND busy = thread.createTarget([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        entered.set();
        gate.wait();
        return 1;
    });
    // The thread is held in the first handler call; a second send queues.
    auto first = std::async(std::launch::async, [&] { return WinMsg_SendMessage(busy, wmCameraLiveView, 0, 0); });
    // Makes sure that the first send occupies the thread before the second is started; otherwise
    // the two could swap roles.
    ASSERT_EQ(entered.wait(30s), sync::WaitResult::Signalled);
    auto second = std::async(std::launch::async, [&] {
        LRESULT result = 0;
        return WinMsg_SendMessageChecked(busy, wmCameraLiveView, 0, 0, &result);
    });
    // The destroyer waits for the running call; let that end once the
    // queued sender has been released.
    std::thread opener([&] {
        // The gate opens only after the second send has come back. If the destroy did not release
        // that sender, both would wait for ever.
        second.wait();
        gate.set();
    });
    // Returns once the first handler call has ended. The second send gives 0 whether it was queued
    // before the destroy or arrived after it.
    EXPECT_EQ(WinMsg_DestroyTarget(busy), 1);
    EXPECT_EQ(second.get(), 0) << "the queued send must fail, not hang";
    EXPECT_EQ(first.get(), 1) << "the running call completes";
    opener.join();
}

TEST(WinMsg, SendsToAStoppedThreadFail)
{
    auto thread = std::make_unique<MessageThread>();
    const HWND target = thread->createTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
    // Leaves the thread with work still in its queue, as far as it has not caught up, when it is
    // told to stop.
    for (int i = 0; i < 50; ++i)
        WinMsg_PostMessage(target, wmCameraProperty, 0, 0);
    thread->stop();
    EXPECT_EQ(WinMsg_PostMessage(target, wmCameraProperty, 0, 0), 0);
    EXPECT_EQ(WinMsg_SendMessageChecked(target, wmCameraLiveView, 0, 0, nullptr), 0);
}

TEST(WinMsg, AThreadThatEndsWithoutDestroyingItsTargetsReleasesSenders)
{
    HWND orphan = nullptr;
    std::thread([&] {
        orphan = WinMsg_CreateTarget([](void*, HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; }, nullptr);
    }).join();
    // The owner is gone and nobody could answer, so the send must fail at once and not wait.
    EXPECT_EQ(WinMsg_SendMessageChecked(orphan, wmCameraLiveView, 0, 0, nullptr), 0);
    EXPECT_EQ(WinMsg_PostMessage(orphan, wmCameraProperty, 0, 0), 0);
    // The handle outlives its thread: it takes no more messages, yet another thread can still
    // destroy it, and that counts as a success.
    EXPECT_EQ(WinMsg_DestroyTarget(orphan), 1);
}

TEST(WinMsg, AHandlerThatThrowsReleasesItsSender)
{
    Target target([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { throw std::runtime_error("handler failed"); });
    // On the owning thread the exception reaches the loop (serveSent)...
    auto sender = std::async(std::launch::async, [&] {
        LRESULT result = 0;
        return WinMsg_SendMessageChecked(target.handle(), wmCameraLiveView, 0, 0, &result);
    });
    // The handler can run only on this thread, so it has to keep serving until the sender is done.
    // Catching inside the loop lets it go on after the exception.
    while (sender.wait_for(0ms) != std::future_status::ready) {
        try {
            serveSent();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "handler failed");
        }
    }
    // ...while the sender learns only that the message was not handled.
    EXPECT_EQ(sender.get(), 0);
    // A direct send stops the exception at the C boundary.
    EXPECT_EQ(WinMsg_SendMessageChecked(target.handle(), wmCameraLiveView, 0, 0, nullptr), 0);
}

// Declared by hand because the C source has no header of its own; C linkage is needed to find the
// function under its plain name.
extern "C" int winmsgWorksFromC(void);

TEST(WinMsg, TheHeaderServesPlainCCallers)
{
    EXPECT_EQ(winmsgWorksFromC(), 1);
}

TEST(WinMsg, MessageThreadRunsWorkOnItsThreadAndPassesFailuresBack)
{
    MessageThread thread;
    std::thread::id ranOn;
    thread.run([&] { ranOn = std::this_thread::get_id(); });
    // Read without a lock, which relies on run() returning only after the work is done.
    EXPECT_EQ(ranOn, thread.id());
    EXPECT_THROW(thread.run([] { throw std::runtime_error("work failed"); }), std::runtime_error);
    // Follows the failed work on purpose: the thread must still be usable after an exception. A
    // target without a handler is allowed.
    const HWND target = thread.createTarget(nullptr);
    EXPECT_TRUE(thread.destroyTarget(target));
    // The second attempt finds the handle dead and reports false.
    EXPECT_FALSE(thread.destroyTarget(target));
}
