/*
 * Plays the operator for message boxes: each box is recorded, then answered from the queue if it
 * offers a choice.
 */
#include "ScriptedMessageService.h"

#include "UnexpectedPrompt.h"

#include <algorithm>

namespace platform::ui {

namespace {

bool offers(MessageButtons buttons, Answer answer)
{
    const std::vector<Answer> answers = answersOf(buttons);
    return std::find(answers.begin(), answers.end(), answer) != answers.end();
}

QString describe(const MessageRequest& request)
{
    return QStringLiteral("message box \"%1\": \"%2\"").arg(request.caption, request.text);
}

} // namespace

Answer ScriptedMessageService::show(const MessageRequest& request, QWidget*)
{
    m_shown.push_back(request);
    // The queue stays untouched here: with Yes queued, an Ok box followed by a YesNo box still
    // gives Yes to the second.
    if (request.buttons == MessageButtons::Ok)
        return Answer::Ok;
    if (m_answers.empty())
        throw UnexpectedPrompt(QStringLiteral("no scripted answer for the ") + describe(request));
    const Answer answer = m_answers.front();
    m_answers.pop_front();
    // The answer has already left the queue, so a mismatch uses it up.
    if (!offers(request.buttons, answer))
        throw UnexpectedPrompt(QStringLiteral("the scripted answer is not a button of the ") + describe(request));
    return answer;
}

const MessageRequest& ScriptedMessageService::last() const
{
    if (m_shown.empty())
        throw UnexpectedPrompt(QStringLiteral("no message box was shown"));
    // The reference points into the record, so a later show() or clear() can invalidate it.
    return m_shown.back();
}

void ScriptedMessageService::clear()
{
    m_answers.clear();
    m_shown.clear();
}

} // namespace platform::ui
