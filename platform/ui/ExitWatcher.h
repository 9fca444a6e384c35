#pragma once

#include <functional>

class QWidget;

namespace platform::ui {

// Runs `handler` when the focus leaves `widget` for another control of its
// window, as a Windows control's exit event does. Another window taking the
// focus (a message box) or the widget's own drop-down list is no exit: a
// handler that shows a box would otherwise run again for its own box. The
// watcher lives as long as the widget.
void onExit(QWidget* widget, std::function<void()> handler);

} // namespace platform::ui
