#pragma once

namespace platform::ui {
class DialogRunner;
class MessageService;
} // namespace platform::ui

namespace formsheet {

// The services the sheet printer's forms reach the desktop through.
// Production hands in the Qt implementations, tests scripted ones. The
// services outlive every form.
struct Services
{
    platform::ui::MessageService& messages;
    platform::ui::DialogRunner& dialogs;
};

} // namespace formsheet
