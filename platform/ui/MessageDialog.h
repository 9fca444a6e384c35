#pragma once

#include "MessageService.h"

#include <QString>

class QWidget;

// The skinned message dialog each form owns: set up
// before every use with caption, text, icon kind and one button (result 1) or
// two (results 1 and 2), then shown modally. Plain functions.
namespace platform::ui {

// One button. The icon kind "warning" or "information"; any other kind
// leaves the dialog's icon as it was.
void prepareMessage(
    MessageRequest& dialog, const QString& caption, const QString& text, const QString& kind, const QString& button);

// Two buttons, the first answering 1 and the second 2.
void prepareQuestion(MessageRequest& dialog,
                     const QString& caption,
                     const QString& text,
                     const QString& kind,
                     const QString& firstButton,
                     const QString& secondButton);

// Shows the dialog and gives the result of its button: 1 or 2, 0 when it
// was closed without one.
int showMessageDialog(MessageService& messages, const MessageRequest& dialog, QWidget* parent);

} // namespace platform::ui
