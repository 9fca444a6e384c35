#pragma once

namespace platform::winmsg {

// Joins the calling thread's Qt event loop to its message queue while at
// least one scope lives on the thread: posted and sent messages then run from
// the event loop, and pumping waits (waitPumping, pumpFor) run Qt's events.
// Create and destroy it on the same thread, which must have a Qt event
// dispatcher (a QCoreApplication's thread or a QThread).
class QtHostScope
{
public:
    QtHostScope();
    ~QtHostScope();
    QtHostScope(const QtHostScope&) = delete;
    QtHostScope& operator=(const QtHostScope&) = delete;
};

} // namespace platform::winmsg
