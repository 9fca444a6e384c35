#include "Processor.h"

#include "platform/winmsg/MessageLoop.h"

#include <pthread.h>

namespace shutterlink {

Processor::Processor(platform::clock::Clock& clock, platform::clock::Sleeper& sleeper)
    : m_sleeper(sleeper)
    , m_ended(clock, platform::sync::Event::Mode::ManualReset)
{}

Processor::~Processor()
{
    stop();
    join();
    clear();
}

void Processor::start()
{
    if (m_thread.joinable())
        return;
    {
        // Raised before the thread begins, so that a stop() that comes before
        // the thread gets going is not undone.
        std::lock_guard lock(m_mutex);
        m_running = true;
    }
    m_ended.reset();
    m_thread = std::thread([this] { run(); });
}

void Processor::put(std::unique_ptr<Command> command)
{
    if (!command)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(command));
    }
    m_queued.notify_one();
}

std::unique_ptr<Command> Processor::take()
{
    std::unique_lock lock(m_mutex);
    m_queued.wait(lock, [this] { return !m_queue.empty() || !m_running; });
    if (!m_running)
        return nullptr;
    std::unique_ptr<Command> command = std::move(m_queue.front());
    m_queue.pop_front();
    return command;
}

void Processor::clear()
{
    std::deque<std::unique_ptr<Command>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_queue);
    }
    // Destroyed outside the lock: a command's destructor releases SDK objects.
}

void Processor::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
    m_queued.notify_all();
}

bool Processor::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool Processor::join(platform::clock::Milliseconds limit)
{
    if (!m_thread.joinable())
        return true;
    if (platform::winmsg::waitServing(m_ended, limit) == platform::sync::WaitResult::TimedOut)
        return false;
    m_thread.join();
    return true;
}

void Processor::setCloseCommand(std::unique_ptr<Command> command)
{
    std::lock_guard lock(m_mutex);
    m_closeCommand = std::move(command);
}

void Processor::run()
{
    // Named, so that a leftover worker is easy to find (and to test for).
    pthread_setname_np(pthread_self(), WorkerThreadName);
    while (isRunning()) {
        std::unique_ptr<Command> command = take();
        if (!command)
            continue;
        bool finished = true;
        try {
            finished = command->execute();
        } catch (...) {
            // A command that throws is finished: retrying it would throw again.
        }
        if (!finished) {
            m_sleeper.sleep(RetryPause);
            put(std::move(command));
        }
    }
    clear();
    std::unique_ptr<Command> close;
    {
        std::lock_guard lock(m_mutex);
        close = std::move(m_closeCommand);
    }
    if (close) {
        try {
            close->execute();
        } catch (...) {
            // The session is being left either way.
        }
    }
    m_ended.set();
}

} // namespace shutterlink
