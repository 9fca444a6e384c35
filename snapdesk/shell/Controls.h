#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

// Building forms in code: a control with its fixed name as objectName, placed
// at a fixed position, as the fixed-size forms lay them out.
namespace snapdesk::controls {

template <typename W> W* make(QWidget* parent, const char* name, QRect geometry)
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

template <typename W> W* makeText(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    W* w = make<W>(parent, name, geometry);
    w->setText(text);
    return w;
}

} // namespace snapdesk::controls
