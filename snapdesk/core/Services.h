#pragma once

#include <QString>

namespace platform::clock {
class Clock;
}
namespace platform::process {
class Launcher;
}
namespace platform::ui {
class DialogRunner;
class FilePrompts;
class MessageService;
} // namespace platform::ui

namespace snapdesk {

// The caption of the main window's message box, which most of the
// program's messages are shown in.
inline QString mainMessageCaption()
{
    return QStringLiteral("提示框");
}

// The services snapdesk's forms reach the desktop through. Production hands
// in the Qt implementations, tests scripted ones. The services outlive every
// form.
struct Services
{
    platform::ui::MessageService& messages;
    platform::ui::DialogRunner& dialogs;
    platform::ui::FilePrompts& files;
    platform::process::Launcher& launcher;
    platform::clock::Clock& clock;
};

} // namespace snapdesk
