/*
 * Shows a request as a modal QMessageBox and translates between Qt's types and the program's own.
 * Buttons are added in the order of answersOf, each remembered with its answer, and after the box
 * closes the clicked button is looked up in that list.
 */
#include "QtMessageService.h"

#include <QApplication>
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

QMessageBox::StandardButton toQt(Answer answer)
{
    switch (answer) {
    case Answer::Ok:
        return QMessageBox::Ok;
    case Answer::Cancel:
        return QMessageBox::Cancel;
    case Answer::Yes:
        return QMessageBox::Yes;
    case Answer::No:
        return QMessageBox::No;
    case Answer::Abort:
        return QMessageBox::Abort;
    case Answer::Retry:
        return QMessageBox::Retry;
    case Answer::Ignore:
        return QMessageBox::Ignore;
    case Answer::None:
        break;
    }
    return QMessageBox::NoButton;
}

} // namespace

Answer QtMessageService::show(const MessageRequest& request, QWidget* parent)
{
    // Over the window the operator works in, when the caller names none.
    QMessageBox box(toQt(request.icon),
                    request.caption,
                    request.text,
                    QMessageBox::NoButton,
                    parent ? parent : QApplication::activeWindow());
    // Both lists come from the same button set, so they have equal length and one index serves
    // both.
    const std::vector<Answer> answers = answersOf(request.buttons);
    const QStringList captions = buttonCaptions(request);
    std::vector<std::pair<QAbstractButton*, Answer>> buttons;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        QPushButton* button = box.addButton(toQt(answers[i]));
        // Only the caption changes: the button keeps the role of its standard kind, from which Qt
        // works out the button that Escape stands for, such as Cancel.
        button->setText(captions[static_cast<qsizetype>(i)]);
        buttons.emplace_back(button, answers[i]);
    }
    box.exec();
    // The buttons belong to the box, so their pointers stay valid for this lookup. With no clicked
    // button nothing matches, and the answer is None.
    for (const auto& [button, answer] : buttons) {
        if (button == box.clickedButton())
            return answer;
    }
    return Answer::None;
}

} // namespace platform::ui
