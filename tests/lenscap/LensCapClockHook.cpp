/*
 * Casts both untyped pointers back to their own types and passes them to setProcessTime.
 */
#include "LensCapClockHook.h"

#include "platform/clock/Clock.h"

extern "C" void LensCapTest_SetProcessTime(void* clock, void* sleeper)
{
    platform::clock::setProcessTime(static_cast<platform::clock::Clock*>(clock),
                                    static_cast<platform::clock::Sleeper*>(sleeper));
}
