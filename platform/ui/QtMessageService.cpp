#include "QtMessageService.h"

#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

namespace platform::ui {

namespace {

QMessageBox::Icon toQt(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

std::vector<std::pair<QMessageBox::StandardButton, Answer>> buttonsOf(MessageButtons buttons)
{
    using B = QMessageBox;
    switch (buttons) {
    case MessageButtons::Ok:
        return {{B::Ok, Answer::Ok}};
    case MessageButtons::OkCancel:
        return {{B::Ok, Answer::Ok}, {B::Cancel, Answer::Cancel}};
    case MessageButtons::YesNo:
        return {{B::Yes, Answer::Yes}, {B::No, Answer::No}};
    case MessageButtons::YesNoCancel:
        return {{B::Yes, Answer::Yes}, {B::No, Answer::No}, {B::Cancel, Answer::Cancel}};
    case MessageButtons::RetryCancel:
        return {{B::Retry, Answer::Retry}, {B::Cancel, Answer::Cancel}};
    case MessageButtons::AbortRetryIgnore:
        return {{B::Abort, Answer::Abort}, {B::Retry, Answer::Retry}, {B::Ignore, Answer::Ignore}};
    }
    return {{B::Ok, Answer::Ok}};
}

} // namespace

Answer QtMessageService::show(const MessageRequest& request, QWidget* parent)
{
    QMessageBox box(toQt(request.icon), request.caption, request.text, QMessageBox::NoButton, parent);
    const auto buttons = buttonsOf(request.buttons);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        QPushButton* button = box.addButton(buttons[i].first);
        if (i < static_cast<std::size_t>(request.buttonTexts.size()))
            button->setText(request.buttonTexts[static_cast<qsizetype>(i)]);
    }
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const auto& [standard, answer] : buttons) {
        if (standard == clicked)
            return answer;
    }
    return Answer::None;
}

} // namespace platform::ui
