#pragma once

#include "winmsg.h"

#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"

// The C++ side of libwinmsg.so: waits that keep a thread's messages flowing,
// and the hook through which a thread's own event loop (Qt's) takes part.
namespace platform::winmsg {

// The event loop of a thread that has one besides its message queue (a Qt
// thread). Installed by the thread itself; the Qt adapter does it.
class XW_EXPORT QueueHost
{
public:
    virtual ~QueueHost();
    // Any thread: a message arrived for the thread, or a wait of the thread
    // may be over. Called with the queue's lock held: it must only post a
    // wake-up to the loop and return.
    virtual void wake() = 0;
    // The owning thread, inside a pumping wait: runs the loop's pending work,
    // blocking for at most `realLimit` (infinite: until woken) when there is none.
    virtual void pump(clock::Milliseconds realLimit) = 0;
};

// Installs the calling thread's host (null removes it). Once this returns,
// the previous host is not called again.
XW_EXPORT void setThreadHost(QueueHost* host);

// Waits for `event` (on its clock) while serving the messages sent to the
// calling thread, but no posted ones: a user-interface thread that waits for
// a worker which is sending to it does not deadlock.
XW_EXPORT sync::WaitResult waitServing(sync::Event& event, clock::Milliseconds timeout = clock::infinite);

// Waits for `event` while running all of the calling thread's messages, sent
// and posted, and its host loop (on a Qt thread: painting, input, timers).
XW_EXPORT sync::WaitResult waitPumping(sync::Event& event, clock::Milliseconds timeout = clock::infinite);

// Runs all of the calling thread's messages and host loop until `duration`
// has passed on `clock`: a pause that leaves the thread responsive. On a
// virtual clock it lasts until the time is advanced past its end.
XW_EXPORT void pumpFor(clock::Clock& clock, clock::Milliseconds duration);

// WinMsg_ServeSentMessages and WinMsg_PumpMessages for C++ callers: an
// exception from a handler propagates to the caller (on a Qt thread, to the
// application's catch-all) after the sender has been released with failure.
XW_EXPORT int serveSent();
XW_EXPORT int pumpPending();

} // namespace platform::winmsg
