#pragma once

#include "MessageService.h"

namespace platform::ui {

// Message boxes as modal QMessageBoxes: the caption is the window title as
// given, the buttons those of the set (or the given texts).
class QtMessageService final : public MessageService
{
public:
    Answer show(const MessageRequest& request, QWidget* parent = nullptr) override;
};

} // namespace platform::ui
