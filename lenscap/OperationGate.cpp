/*
 * Admits one holder at a time through a busy flag; the others sleep on an event that leave() sets
 * once the flag is clear.
 */
#include "OperationGate.h"

#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"
#include "platform/winmsg/MessageLoop.h"

namespace lenscap {

namespace {

// Set when the gate is left; each waiter looks again when woken.
platform::sync::Event& freedEvent()
{
    static platform::clock::SystemClock clock;
    // An auto-reset event stays set until a wait consumes it, so a leave() that falls between a
    // waiter's check and its wait is not lost.
    static platform::sync::Event event(clock, platform::sync::Event::Mode::AutoReset);
    return event;
}

} // namespace

OperationGate& OperationGate::instance()
{
    static OperationGate gate;
    return gate;
}

void OperationGate::enter()
{
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_busy) {
                m_busy = true;
                return;
            }
        }
        platform::winmsg::waitServing(freedEvent());
    }
}

void OperationGate::leave()
{
    {
        std::lock_guard lock(m_mutex);
        m_busy = false;
    }
    freedEvent().set();
}

} // namespace lenscap
