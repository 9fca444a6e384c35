#pragma once

#include <QRadioButton>
#include <QRect>
#include <QString>
#include <QWidget>

#include <initializer_list>

// Building forms in code: a control with its fixed name as objectName, in its
// parent, placed at a fixed position where the form has a fixed layout.
namespace platform::ui {

template <typename W> W* named(QWidget* parent, const char* name)
{
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

template <typename W> W* named(QWidget* parent, const char* name, QRect geometry)
{
    W* widget = named<W>(parent, name);
    widget->setGeometry(geometry);
    return widget;
}

template <typename W> W* namedText(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    W* widget = named<W>(parent, name, geometry);
    widget->setText(text);
    return widget;
}

// Clears radio buttons of one group, which cannot all be cleared while they
// exclude each other.
inline void clearRadios(std::initializer_list<QRadioButton*> radios)
{
    for (QRadioButton* radio : radios)
        radio->setAutoExclusive(false);
    for (QRadioButton* radio : radios)
        radio->setChecked(false);
    for (QRadioButton* radio : radios)
        radio->setAutoExclusive(true);
}

} // namespace platform::ui
