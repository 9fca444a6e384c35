/*
 * Puts the message system under load from many threads and checks that its promises still hold.
 * Messages are neither lost nor answered wrongly, no handler runs once its target has been
 * destroyed, a stopped thread leaves no sender waiting, and a serving wait keeps up with many
 * workers. Outcomes are counted in atomics, or in a plain variable where one thread does all the
 * counting. Several failures would show as a hang and not as a wrong number, because the tests
 * join their threads.
 */
#include "platform/winmsg/MessageLoop.h"
#include "platform/winmsg/MessageThread.h"
#include "platform/winmsg/winmsg.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace platform;
using namespace platform::winmsg;
using namespace std::chrono_literals;

namespace {

constexpr UINT wmWork = WM_USER + 10;
constexpr UINT wmDone = WM_USER + 11;

// One entry per window, raised on that window's thread and read by the test thread, hence atomic.
struct Counts
{
    std::atomic<int> posted{0};
    std::atomic<int> sent{0};
};

} // namespace

TEST(WinMsgStress, ManyThreadsPostingAndSendingLoseNothing)
{
    constexpr int windows = 4;
    constexpr int senders = 8;
    constexpr int rounds = 1000;
    clock::SystemClock clock;
    std::array<Counts, windows> counts;
    std::vector<std::unique_ptr<sync::Event>> done;
    std::vector<std::unique_ptr<MessageThread>> threads;
    std::vector<HWND> handles;
    for (int w = 0; w < windows; ++w) {
        done.push_back(std::make_unique<sync::Event>(clock));
        threads.push_back(std::make_unique<MessageThread>());
        handles.push_back(
            threads.back()->createTarget([&, w](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                if (message == wmDone)
                    done[static_cast<std::size_t>(w)]->set();
                else if (lParam == 0)
                    ++counts[static_cast<std::size_t>(w)].posted;
                else
                    ++counts[static_cast<std::size_t>(w)].sent;
                return static_cast<LRESULT>(wParam) + 1;
            }));
    }
    std::atomic<int> wrongResults{0};
    std::vector<std::thread> workers;
    for (int s = 0; s < senders; ++s) {
        workers.emplace_back([&, s] {
            // A fixed seed per sender repeats the same choice of windows in each run, although the
            // interleaving of the threads still varies.
            std::mt19937 random(static_cast<unsigned>(s));
            for (int i = 0; i < rounds; ++i) {
                const HWND target = handles[random() % windows];
                EXPECT_EQ(WinMsg_PostMessage(target, wmWork, 0, 0), 1);
                const auto value = static_cast<WPARAM>(i);
                // The handler answers wParam + 1, so a reply that reached the wrong sender would
                // usually show as a different number.
                if (WinMsg_SendMessage(handles[random() % windows], wmWork, value, 1) !=
                    static_cast<LRESULT>(value) + 1)
                    ++wrongResults;
            }
        });
    }
    for (auto& w : workers)
        w.join();
    for (int w = 0; w < windows; ++w) {
        // Posted after all workers have ended, so it queues behind their posts. Once it has been
        // handled, that window's posted count is final; the sends were complete when they
        // returned.
        ASSERT_EQ(WinMsg_PostMessage(handles[static_cast<std::size_t>(w)], wmDone, 0, 0), 1);
        ASSERT_EQ(done[static_cast<std::size_t>(w)]->wait(60s), sync::WaitResult::Signalled);
    }
    int posted = 0;
    int sent = 0;
    for (const auto& c : counts) {
        posted += c.posted;
        sent += c.sent;
    }
    // Each sender posts once and sends once per round: 8 * 1000 = 8000 of each kind over the four
    // windows together.
    EXPECT_EQ(posted, senders * rounds);
    EXPECT_EQ(sent, senders * rounds);
    EXPECT_EQ(wrongResults.load(), 0);
    // The handlers refer to counts and done, so the threads have to go first. Declaring threads
    // after both gives the same order when an assertion leaves early.
    threads.clear();
}

TEST(WinMsgStress, NoHandlerRunsAfterDestroyReturns)
{
    for (int round = 0; round < 20; ++round) {
        MessageThread thread;
        std::atomic<bool> destroyed{false};
        std::atomic<int> late{0};
        std::atomic<int> calls{0};
        const HWND target = thread.createTarget([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
            // Checked on entry for a call that starts too late, and again after the yield for one
            // that was still running when the destroy returned.
            if (destroyed)
                ++late;
            ++calls;
            std::this_thread::yield();
            if (destroyed)
                ++late;
            return 1;
        });
        std::atomic<bool> stop{false};
        std::vector<std::thread> spammers;
        for (int s = 0; s < 6; ++s) {
            spammers.emplace_back([&, s] {
                // The spammers go on after the destroy, so three posting and three sending threads
                // also hit a handle that is already dead.
                while (!stop) {
                    if (s % 2 == 0)
                        WinMsg_PostMessage(target, wmWork, 0, 0);
                    else
                        WinMsg_SendMessage(target, wmWork, 0, 0);
                }
            });
        }
        // Makes sure that the destroy falls into running traffic and not before the first message.
        while (calls < 50)
            std::this_thread::yield();
        ASSERT_EQ(WinMsg_DestroyTarget(target), 1);
        // Set only after the destroy has returned; setting it earlier would count calls that are
        // still allowed.
        destroyed = true;
        EXPECT_EQ(WinMsg_SendMessageChecked(target, wmWork, 0, 0, nullptr), 0);
        stop = true;
        for (auto& s : spammers)
            s.join();
        thread.stop();
        EXPECT_EQ(late.load(), 0) << "a handler ran after its target was destroyed";
    }
}

TEST(WinMsgStress, StoppingAThreadWithQueuedMessagesReleasesEverySender)
{
    for (int round = 0; round < 10; ++round) {
        auto thread = std::make_unique<MessageThread>();
        const HWND target = thread->createTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
        std::atomic<int> handled{0};
        std::atomic<int> handledAfterStop{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> senders;
        for (int s = 0; s < 4; ++s) {
            senders.emplace_back([&] {
                while (!stop) {
                    // A post ahead of each send keeps unhandled messages in the queue when the
                    // thread stops.
                    WinMsg_PostMessage(target, wmWork, 0, 0);
                    if (WinMsg_SendMessageChecked(target, wmWork, 0, 0, nullptr))
                        ++handled;
                }
                // The loop ends only when stop is seen, which is set after the thread has stopped,
                // so this last send must be refused.
                if (WinMsg_SendMessageChecked(target, wmWork, 0, 0, nullptr))
                    ++handledAfterStop;
            });
        }
        while (handled < 100)
            std::this_thread::yield();
        thread->stop();
        stop = true;
        for (auto& s : senders)
            s.join(); // a sender left waiting would hang here
        EXPECT_EQ(handledAfterStop.load(), 0) << "sends after the stop must fail";
    }
}

TEST(WinMsgStress, ServingWaitWithManySendingWorkers)
{
    clock::SystemClock clock;
    sync::Event allDone(clock, sync::Event::Mode::ManualReset);
    int handled = 0; // only this thread touches it: handlers run here
    Target window([&](HWND, UINT, WPARAM wParam, LPARAM) -> LRESULT {
        ++handled;
        return static_cast<LRESULT>(wParam);
    });
    constexpr int workers = 8;
    constexpr int sends = 300;
    std::atomic<int> finished{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (int i = 0; i < sends; ++i) {
                // The handler echoes wParam, so each send must return its own loop index.
                if (WinMsg_SendMessage(window.handle(), wmWork, static_cast<WPARAM>(i), 0) != i)
                    ++wrong;
            }
            // The increment yields a different value for each worker, so exactly one of them sees
            // 8 and signals.
            if (++finished == workers)
                allDone.set();
        });
    }
    // The handler can run only on this thread. A wait that did not serve would leave all eight
    // workers blocked in their first send.
    EXPECT_EQ(waitServing(allDone, 120s), sync::WaitResult::Signalled);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(handled, workers * sends);
    EXPECT_EQ(wrong.load(), 0);
}
