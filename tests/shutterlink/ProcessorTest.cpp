/*
 * Checks the order in which a worker thread runs queued commands, the pause before a refused
 * command is tried again, and how stopping and joining behave. Test commands write their name and
 * the virtual time to a shared log on the worker's thread, while the test thread waits on that log
 * or on events before it reads them. Commands are queued before the worker is started, so the
 * expected order does not depend on thread timing.
 */
#include "shutterlink/Processor.h"

#include "platform/clock/VirtualClock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace shutterlink;
using platform::clock::VirtualClock;

namespace {

// Which commands ran, and when on the virtual clock.
class RunLog
{
public:
    explicit RunLog(VirtualClock& clock)
        : m_clock(clock)
    {}

    void add(char name)
    {
        std::lock_guard lock(m_mutex);
        // The time is read under the lock, so the order of the entries is also the order of their
        // times.
        m_runs.push_back({name, m_clock.elapsedMs()});
        m_changed.notify_all();
    }

    bool waitForRuns(size_t n)
    {
        std::unique_lock lock(m_mutex);
        // The limit is real time, not the virtual clock, so a stuck worker ends in false instead
        // of a hang. More than n runs also count, since the worker may go on while this thread
        // wakes.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_runs.size() >= n; });
    }

    std::string names() const
    {
        std::lock_guard lock(m_mutex);
        std::string s;
        for (const auto& run : m_runs)
            s += run.name;
        return s;
    }

    uint64_t timeOf(size_t i) const
    {
        std::lock_guard lock(m_mutex);
        // An index past the end throws, so a test waits for enough runs before it asks for a time.
        return m_runs.at(i).time;
    }

private:
    struct Run
    {
        char name;
        uint64_t time;
    };
    VirtualClock& m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Run> m_runs;
};

// A command that answers false `refusals` times (negative: always), then true.
class LoggedCommand final : public Command
{
public:
    LoggedCommand(RunLog& log, char name, int refusals = 0)
        : Command(nullptr)
        , m_log(log)
        , m_name(name)
        , m_refusals(refusals)
    {}
    bool execute() override
    {
        m_log.add(m_name);
        // The run is logged before the answer is chosen, so refused runs show up too. With 1
        // refusal the answers are false, then true; a negative count is not lowered and so never
        // reaches 0.
        if (m_refusals == 0)
            return true;
        if (m_refusals > 0)
            --m_refusals;
        return false;
    }

private:
    RunLog& m_log;
    char m_name;
    int m_refusals;
};

// A command that holds the worker until the test lets it go.
class GateCommand final : public Command
{
public:
    GateCommand(RunLog& log, platform::sync::Event& entered, platform::sync::Event& open)
        : Command(nullptr)
        , m_log(log)
        , m_entered(entered)
        , m_open(open)
    {}
    bool execute() override
    {
        m_log.add('G');
        // Set after the log entry and before blocking: once a test sees this event, 'G' is logged
        // and the worker is held here.
        m_entered.set();
        m_open.wait();
        return true;
    }

private:
    RunLog& m_log;
    platform::sync::Event& m_entered;
    platform::sync::Event& m_open;
};

class ProcessorTest : public ::testing::Test
{
protected:
    std::unique_ptr<Command> logged(char name, int refusals = 0)
    {
        return std::make_unique<LoggedCommand>(log, name, refusals);
    }

    // The worker is declared last and so destroyed first, before the log and the clock it refers
    // to.
    VirtualClock clock;
    RunLog log{clock};
    Processor worker{clock, clock};
};

} // namespace

TEST_F(ProcessorTest, RefusedCommandRunsAgainBehindTheOthersAfterThePause)
{
    worker.put(logged('A'));
    worker.put(logged('B', 1));
    worker.put(logged('C'));
    worker.start();
    // The four runs are A, B refused, C and B again, so entries 1 and 3 are the two runs of B
    // whose distance is measured below.
    ASSERT_TRUE(log.waitForRuns(4));
    worker.stop();
    worker.join();
    EXPECT_EQ(log.names(), "ABCB");
    EXPECT_GE(log.timeOf(3) - log.timeOf(1), 500u);
}

TEST_F(ProcessorTest, AlwaysRefusedCommandStopsWithTheWorkerAndTheCloseCommandRunsLast)
{
    worker.setCloseCommand(logged('Z'));
    worker.put(logged('R', -1));
    worker.start();
    ASSERT_TRUE(log.waitForRuns(3));
    EXPECT_GE(log.timeOf(2) - log.timeOf(1), 500u);
    worker.stop();
    worker.join();
    // R may have run more than three times before the stop took hold, so only the end of the list
    // and the number of Zs are checked, not the whole string.
    const std::string names = log.names();
    EXPECT_EQ(names.back(), 'Z');
    EXPECT_EQ(std::count(names.begin(), names.end(), 'Z'), 1);
    EXPECT_EQ(names.find('Z'), names.size() - 1) << "nothing runs after the close command";
}

TEST_F(ProcessorTest, StopDropsTheQueueAndLetsTheRunningCommandFinish)
{
    platform::sync::Event entered(clock);
    platform::sync::Event open(clock);
    worker.setCloseCommand(logged('Z'));
    worker.put(std::make_unique<GateCommand>(log, entered, open));
    worker.put(logged('B'));
    worker.put(logged('C'));
    worker.start();
    // Stopping before the gate command is running could drop it along with the rest of the queue.
    ASSERT_EQ(entered.wait(std::chrono::seconds(20)), platform::sync::WaitResult::Signalled);
    worker.stop();
    // Opened only after stop(), so B and C are still waiting when the queue is dropped.
    open.set();
    worker.join();
    EXPECT_EQ(log.names(), "GZ");
}

TEST_F(ProcessorTest, TakeAfterStopReturnsNothingAtOnce)
{
    worker.put(logged('A'));
    worker.stop();
    // The worker was never started: the test's own thread takes, and A must not be handed out
    // after the stop.
    EXPECT_EQ(worker.take(), nullptr);
    EXPECT_EQ(log.names(), "");
}

// A command hung in a camera call: the join gives up after its limit on the
// clock, and the worker can still be waited for once the call returns.
TEST_F(ProcessorTest, JoinGivesUpOnAHungCommandAfterItsLimit)
{
    platform::sync::Event entered(clock);
    platform::sync::Event open(clock);
    worker.setCloseCommand(logged('Z'));
    worker.put(std::make_unique<GateCommand>(log, entered, open));
    worker.start();
    ASSERT_EQ(entered.wait(std::chrono::seconds(20)), platform::sync::WaitResult::Signalled);
    worker.stop();
    // This thread is about to block in join() on the virtual clock, so another thread has to move
    // it: it waits for a blocked waiter, then jumps to the next deadline.
    std::thread mover([this] {
        if (clock.waitForBlocked(1))
            clock.advanceToNextDeadline();
    });
    const uint64_t before = clock.elapsedMs();
    EXPECT_FALSE(worker.join(std::chrono::milliseconds(10000)));
    mover.join();
    // The clock jumps straight to the deadline, so the join uses exactly its limit of 10000 ms.
    EXPECT_EQ(clock.elapsedMs() - before, 10000u);
    EXPECT_EQ(log.names(), "G") << "the close command waits behind the hung one";

    open.set();
    // A join that gave up leaves the worker joinable. With the gate open, this second one succeeds
    // and the close command has run.
    EXPECT_TRUE(worker.join());
    EXPECT_EQ(log.names(), "GZ");
}
