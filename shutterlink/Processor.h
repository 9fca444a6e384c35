#pragma once

#include "Command.h"

#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace shutterlink {

// The worker: runs queued camera commands one at a time in queue order. A
// command that answers false is queued again at the tail after a pause of
// RetryPause (on the injected sleeper), behind whatever came meanwhile. When
// stopped, the commands still queued are dropped unexecuted and the close
// command runs once, last. Owned by the controller; put() may be called from
// any thread (the caller's, the SDK's event thread, the worker itself);
// start(), stop() and join() from the owner's thread.
class Processor
{
public:
    static constexpr platform::clock::Milliseconds RetryPause{500};
    static constexpr char WorkerThreadName[] = "eos-worker";

    Processor(platform::clock::Clock& clock, platform::clock::Sleeper& sleeper);
    // Stops and joins a worker still running, then drops what is queued.
    ~Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    void start();
    void put(std::unique_ptr<Command> command);
    // Worker only: the head command; waits while the queue is empty and the
    // worker runs; null once stopped.
    std::unique_ptr<Command> take();
    void clear();
    void stop();
    // Waits until the worker has ended, or `limit` has passed on the clock,
    // serving the messages sent to the calling thread meanwhile: a command
    // may be sending a notice to it. False when the worker did not end in
    // time (a camera call hangs): it keeps running, so this Processor and
    // whatever its commands reach must then never be destroyed.
    bool join(platform::clock::Milliseconds limit = platform::clock::infinite);
    void setCloseCommand(std::unique_ptr<Command> command);

    bool isRunning() const;

private:
    void run();

    platform::clock::Sleeper& m_sleeper;
    platform::sync::Event m_ended;
    mutable std::mutex m_mutex;
    std::condition_variable m_queued;
    bool m_running = false;
    std::deque<std::unique_ptr<Command>> m_queue;
    std::unique_ptr<Command> m_closeCommand;
    std::thread m_thread;
};

} // namespace shutterlink
