#pragma once

#include "platform/ui/MessageService.h"

#include <QRadioButton>
#include <QRect>
#include <QString>

#include <initializer_list>

// Small control routines the sheet printer's forms share.
namespace formsheet {

// A control with its object name, placed in its parent.
template <typename W> W* named(QWidget* parent, const char* name, QRect geometry)
{
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// Clears radio buttons of one group, which cannot all be cleared while they
// exclude each other.
inline void clearRadios(std::initializer_list<QRadioButton*> radios)
{
    for (QRadioButton* radio : radios) {
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
}

// Sets up a form's message box: caption, icon by kind ("warning",
// "information"; any other kind leaves the icon as it was), one button with
// the caption given, and the text.
inline void prepareMessage(platform::ui::MessageRequest& box,
                           const QString& caption,
                           const QString& text,
                           const QString& kind,
                           const QString& button)
{
    box.caption = caption;
    if (kind == u"warning")
        box.icon = platform::ui::MessageIcon::Warning;
    else if (kind == u"information")
        box.icon = platform::ui::MessageIcon::Information;
    box.buttons = platform::ui::MessageButtons::Ok;
    box.buttonTexts = {button};
    box.text = text;
}

} // namespace formsheet
