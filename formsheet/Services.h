#pragma once

#include "platform/ui/FormServices.h"

namespace formsheet {

// The sheet printer's forms need message boxes and modal dialogs only.
using Services = platform::ui::FormServices;

} // namespace formsheet
