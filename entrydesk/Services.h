#pragma once

#include "platform/ui/FormServices.h"

namespace platform::clock {
class Clock;
}

namespace entrydesk {

// The services the entry program's forms reach the desktop through, and the
// clock of the entry time (the system clock in production, a virtual one in
// tests).
struct Services : platform::ui::FormServices
{
    platform::clock::Clock& clock;
};

} // namespace entrydesk
