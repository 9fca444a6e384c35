#pragma once

#include "platform/ui/FormServices.h"

namespace platform::clock {
class Clock;
}

namespace formsheet {

// The services the sheet printer's forms reach the desktop through: message
// boxes, modal dialogs and the clock of the print stamps (the system clock
// in production, a virtual one in tests).
struct Services : platform::ui::FormServices
{
    platform::clock::Clock& clock;
};

} // namespace formsheet
