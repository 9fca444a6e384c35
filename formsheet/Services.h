#pragma once

#include "platform/ui/FormServices.h"

namespace platform::clock {
class Clock;
}

namespace platform::ui {
class FilePrompts;
}

namespace formsheet {

// The services the sheet printer's forms reach the desktop through: message
// boxes, modal dialogs, the clock of the print stamps (the system clock
// in production, a virtual one in tests) and the preview's file prompts.
struct Services : platform::ui::FormServices
{
    platform::clock::Clock& clock;
    platform::ui::FilePrompts& files;
};

} // namespace formsheet
