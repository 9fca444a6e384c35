/*
 * Fills the caller's message request for a box with one or two buttons, shows it and turns the
 * answer into a number. A prepare function has to run before showMessageDialog, which passes the
 * request on as it stands. The result is 1 for Ok or Yes, 2 for No and 0 for any other answer.
 */
#include "MessageDialog.h"

namespace entrydesk {

namespace {

using platform::ui::MessageIcon;

// Any other kind leaves the icon untouched, so a request used again keeps the icon it had before.
void setIconKind(platform::ui::MessageRequest& dialog, const QString& kind)
{
    if (kind == u"warning")
        dialog.icon = MessageIcon::Warning;
    else if (kind == u"information")
        dialog.icon = MessageIcon::Information;
}

} // namespace

void prepareMessage(platform::ui::MessageRequest& dialog,
                    const QString& caption,
                    const QString& text,
                    const QString& kind,
                    const QString& button)
{
    dialog.caption = caption;
    setIconKind(dialog, kind);
    dialog.buttons = platform::ui::MessageButtons::Ok;
    dialog.buttonTexts = {button};
    dialog.text = text;
}

void prepareQuestion(platform::ui::MessageRequest& dialog,
                     const QString& caption,
                     const QString& text,
                     const QString& kind,
                     const QString& firstButton,
                     const QString& secondButton)
{
    dialog.caption = caption;
    dialog.text = text;
    setIconKind(dialog, kind);
    dialog.buttons = platform::ui::MessageButtons::YesNo;
    // The assignment replaces the whole list, so no text of an earlier message stays behind.
    dialog.buttonTexts = {firstButton, secondButton};
}

int showMessageDialog(platform::ui::MessageService& messages,
                      const platform::ui::MessageRequest& dialog,
                      QWidget* parent)
{
    switch (messages.show(dialog, parent)) {
    case platform::ui::Answer::Ok:
    case platform::ui::Answer::Yes:
        return 1;
    case platform::ui::Answer::No:
        return 2;
    default:
        return 0;
    }
}

} // namespace entrydesk
