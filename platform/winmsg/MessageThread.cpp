/*
 * Runs a message loop on a private thread and carries work to it as sent messages. The constructor
 * waits until the control target exists; run() then sends it a pointer to the work and blocks
 * until that has run. Targets are created and destroyed through run(), so one thread alone touches
 * their map. stop() sets the quit event, which ends the loop, and joins.
 */
#include "MessageThread.h"

#include "MessageLoop.h"

#include <exception>
#include <stdexcept>

namespace platform::winmsg {

namespace {

// The control target's one message: run the std::function at wParam.
constexpr UINT runMessage = WM_USER;

struct Work
{
    const std::function<void()>* work;
    std::exception_ptr failure;
};

} // namespace

MessageThread::MessageThread()
    : m_started(m_clock)
    , m_quit(m_clock, sync::Event::Mode::ManualReset)
{
    m_thread = std::thread([this] { loop(); });
    m_started.wait();
}

MessageThread::~MessageThread()
{
    stop();
}

void MessageThread::loop()
{
    Target control([](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message != runMessage)
            return 0;
        auto* work = reinterpret_cast<Work*>(wParam);
        try {
            (*work->work)();
        } catch (...) {
            // Kept for run() to rethrow on the calling thread; escaping from here it would unwind
            // loop() and end the process.
            work->failure = std::current_exception();
        }
        return 1;
    });
    m_control = control.handle();
    m_started.set();
    waitPumping(m_quit);
    // Targets go here, on the thread that made them; `control` follows as loop() returns.
    m_targets.clear();
}

void MessageThread::run(const std::function<void()>& work)
{
    Work call{&work, nullptr};
    if (!WinMsg_SendMessageChecked(m_control, runMessage, reinterpret_cast<WPARAM>(&call), 0, nullptr))
        throw std::logic_error("MessageThread::run: the thread has stopped");
    if (call.failure)
        std::rethrow_exception(call.failure);
}

HWND MessageThread::createTarget(Target::Handler handler)
{
    HWND handle = nullptr;
    run([&] {
        auto target = std::make_unique<Target>(std::move(handler));
        handle = target->handle();
        m_targets.emplace(handle, std::move(target));
    });
    return handle;
}

bool MessageThread::destroyTarget(HWND target)
{
    bool found = false;
    run([&] { found = m_targets.erase(target) > 0; });
    return found;
}

void MessageThread::stop()
{
    if (!m_thread.joinable())
        return;
    m_quit.set();
    m_thread.join();
}

} // namespace platform::winmsg
