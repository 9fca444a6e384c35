#pragma once

#include "MessageService.h"

#include <deque>
#include <vector>

namespace platform::ui {

// Test double of MessageService: answers from a queue filled in advance and
// records every box shown. A box with only an OK button is answered OK and
// takes no scripted answer (there is nothing to choose); any other box without one throws
// UnexpectedPrompt naming its caption and text. A scripted answer the box
// cannot give (Yes for an OK/Cancel box) throws too.
class ScriptedMessageService final : public MessageService
{
public:
    Answer show(const MessageRequest& request, QWidget* parent = nullptr) override;

    // Queues the answer to the next box that asks a question.
    void answerNext(Answer answer) { m_answers.push_back(answer); }

    const std::vector<MessageRequest>& shown() const { return m_shown; }
    // The last box shown; throws UnexpectedPrompt when none was.
    const MessageRequest& last() const;
    // Scripted answers not used yet.
    std::size_t unusedAnswers() const { return m_answers.size(); }
    void clear();

private:
    std::deque<Answer> m_answers;
    std::vector<MessageRequest> m_shown;
};

} // namespace platform::ui
