/*
 * Fills a MessageRequest that its owner uses again and again, and turns the answer to it into a
 * number. A prepare function has to run before each showMessageDialog, since the request keeps
 * whatever its last use left in it.
 */
#include "MessageDialog.h"

namespace platform::ui {

namespace {

void setIconKind(MessageRequest& dialog, const QString& kind)
{
    if (kind == u"warning")
        dialog.icon = MessageIcon::Warning;
    else if (kind == u"information")
        dialog.icon = MessageIcon::Information;
}

} // namespace

void prepareMessage(
    MessageRequest& dialog, const QString& caption, const QString& text, const QString& kind, const QString& button)
{
    dialog.caption = caption;
    setIconKind(dialog, kind);
    dialog.buttons = MessageButtons::Ok;
    // The whole list is replaced, so a second caption left by an earlier prepareQuestion does not
    // linger.
    dialog.buttonTexts = {button};
    dialog.text = text;
}

void prepareQuestion(MessageRequest& dialog,
                     const QString& caption,
                     const QString& text,
                     const QString& kind,
                     const QString& firstButton,
                     const QString& secondButton)
{
    dialog.caption = caption;
    dialog.text = text;
    setIconKind(dialog, kind);
    dialog.buttons = MessageButtons::YesNo;
    dialog.buttonTexts = {firstButton, secondButton};
}

int showMessageDialog(MessageService& messages, const MessageRequest& dialog, QWidget* parent)
{
    // Ok and Yes are both the first button, of the one-button and two-button requests prepared
    // above.
    switch (messages.show(dialog, parent)) {
    case Answer::Ok:
    case Answer::Yes:
        return 1;
    case Answer::No:
        return 2;
    default:
        return 0;
    }
}

} // namespace platform::ui
