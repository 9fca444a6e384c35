#pragma once

namespace platform::clock {
class Clock;
}
namespace platform::ui {
class DialogRunner;
class MessageService;
} // namespace platform::ui

namespace entrydesk {

// The services the entry program's forms reach the desktop through.
// Production hands in the Qt implementations and the system clock, tests
// scripted ones and a virtual clock. The services outlive every form.
struct Services
{
    platform::ui::MessageService& messages;
    platform::ui::DialogRunner& dialogs;
    platform::clock::Clock& clock;
};

} // namespace entrydesk
