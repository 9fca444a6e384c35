#pragma once

namespace platform::ui {

class DialogRunner;
class MessageService;

// The services a program's forms reach the desktop through: message boxes
// and modal dialogs. Production hands in the Qt implementations, tests
// scripted ones. The services outlive every form; a program that needs more
// (a clock, file pickers) extends this.
struct FormServices
{
    MessageService& messages;
    DialogRunner& dialogs;
};

} // namespace platform::ui
