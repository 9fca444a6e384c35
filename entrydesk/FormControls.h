#pragma once

#include <QString>
#include <QWidget>

namespace entrydesk {

// A control of a form, with its fixed name as objectName.
template <typename W> W* named(QWidget* parent, const char* name)
{
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace entrydesk
