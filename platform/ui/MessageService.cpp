/*
 * Defines which answers a button set offers and what its buttons say. The order given by answersOf
 * is the base for both: buttonCaptions walks it and pairs each answer with the request's own text
 * at the same position.
 */
#include "MessageService.h"

namespace platform::ui {

namespace {

QString standardCaption(Answer answer)
{
    switch (answer) {
    case Answer::Ok:
        return QStringLiteral("确定");
    case Answer::Cancel:
        return QStringLiteral("取消");
    case Answer::Yes:
        return QStringLiteral("是");
    case Answer::No:
        return QStringLiteral("否");
    case Answer::Abort:
        return QStringLiteral("中止");
    case Answer::Retry:
        return QStringLiteral("重试");
    case Answer::Ignore:
        return QStringLiteral("忽略");
    case Answer::None:
        break;
    }
    return {};
}

} // namespace

std::vector<Answer> answersOf(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return {Answer::Ok};
    case MessageButtons::OkCancel:
        return {Answer::Ok, Answer::Cancel};
    case MessageButtons::YesNo:
        return {Answer::Yes, Answer::No};
    case MessageButtons::YesNoCancel:
        return {Answer::Yes, Answer::No, Answer::Cancel};
    case MessageButtons::RetryCancel:
        return {Answer::Retry, Answer::Cancel};
    case MessageButtons::AbortRetryIgnore:
        return {Answer::Abort, Answer::Retry, Answer::Ignore};
    }
    // Reached only by a value outside the enumeration; the box then still has a button.
    return {Answer::Ok};
}

QStringList buttonCaptions(const MessageRequest& request)
{
    QStringList captions;
    for (const Answer answer : answersOf(request.buttons)) {
        // The count of captions so far is the position of the current button. A YesNo request with
        // the single text "Save" gives "Save" and "否"; texts beyond the last button are ignored.
        const qsizetype i = captions.size();
        captions << (i < request.buttonTexts.size() ? request.buttonTexts[i] : standardCaption(answer));
    }
    return captions;
}

} // namespace platform::ui
