#pragma once

#include "platform/ui/Controls.h"

// Building forms in code: the snapdesk forms' short names for the shared
// control helpers.
namespace snapdesk::controls {

template <typename W> W* make(QWidget* parent, const char* name, QRect geometry)
{
    return platform::ui::named<W>(parent, name, geometry);
}

template <typename W> W* makeText(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    return platform::ui::namedText<W>(parent, name, text, geometry);
}

} // namespace snapdesk::controls
