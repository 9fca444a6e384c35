#pragma once

#include "Target.h"

#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"

#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace platform::winmsg {

// A thread with its own message queue and nothing else: it runs the handlers
// of the targets created on it, as a window's thread would. Tests use it as
// the caller's window; the owner creates and stops it from one thread.
class XW_EXPORT MessageThread
{
public:
    MessageThread();
    // Stops the thread (see stop()).
    ~MessageThread();
    MessageThread(const MessageThread&) = delete;
    MessageThread& operator=(const MessageThread&) = delete;

    // Creates a target on the thread; it lives until destroyTarget() or stop().
    HWND createTarget(Target::Handler handler);
    // False when the thread holds no such target.
    bool destroyTarget(HWND target);

    // Runs `work` on the thread and returns when it is done; the calling
    // thread serves messages sent to it meanwhile.
    void run(const std::function<void()>& work);

    // Ends the thread: its targets are destroyed, posted messages still queued
    // are dropped and senders still waiting get failure. Idempotent.
    void stop();

    std::thread::id id() const { return m_thread.get_id(); }

private:
    void loop();

    clock::SystemClock m_clock;
    sync::Event m_started;
    sync::Event m_quit;
    HWND m_control = nullptr;
    std::map<HWND, std::unique_ptr<Target>> m_targets; // used on the thread only
    std::thread m_thread;
};

} // namespace platform::winmsg
