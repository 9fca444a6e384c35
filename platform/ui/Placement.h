#pragma once

class QWidget;

namespace platform::ui {

// The window a dialog belongs over: its parent's window, else the window the
// operator is working in, else the program's main window shown; null when
// there is none.
QWidget* ownerOf(const QWidget& dialog);

// Places a top-level window centred over its owner's window and inside the
// available area of the owner's screen, as far as it fits there. Without an
// owner the window is left where it is. The forms are made once and shown
// again and again, so this runs before every showing.
void placeOverOwner(QWidget& dialog, const QWidget* owner);

} // namespace platform::ui
