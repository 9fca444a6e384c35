#pragma once

#include <mutex>

namespace lenscap {

// Keeps the library's operations from overlapping on the one chip channel.
// Not a thread-owned mutex: a capture enters it on the caller's thread and its
// worker leaves it, so a handler that runs while the caller serves its
// messages can call the library again and simply waits its turn.
//
// Waiting serves only the messages sent to the waiting thread (so a sender
// never deadlocks with it) and no posted ones, so timers cannot stack nested
// calls. The wait has no limit of its own: every operation that holds the
// gate is bounded by its own time limits on the camera.
class OperationGate
{
public:
    static OperationGate& instance();

    void enter();
    void leave();

private:
    OperationGate() = default;

    std::mutex m_mutex;
    bool m_busy = false;
};

// Enters the gate for one scope.
class GateScope
{
public:
    GateScope() { OperationGate::instance().enter(); }
    ~GateScope() { OperationGate::instance().leave(); }
    GateScope(const GateScope&) = delete;
    GateScope& operator=(const GateScope&) = delete;
};

} // namespace lenscap
