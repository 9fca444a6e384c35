#pragma once

#include "FilePrompts.h"

#include <deque>
#include <vector>

namespace platform::ui {

// Test double of FilePrompts: answers from a queue filled in advance and
// records every prompt. A prompt without an answer, or of another kind than
// the answer was scripted for, throws UnexpectedPrompt.
class ScriptedFilePrompts final : public FilePrompts
{
public:
    QString ask(const FilePrompt& prompt, QWidget* parent = nullptr) override;

    void answerNext(FilePrompt::Kind kind, const QString& path) { m_answers.push_back({kind, path}); }
    void cancelNext(FilePrompt::Kind kind) { m_answers.push_back({kind, QString()}); }

    const std::vector<FilePrompt>& shown() const { return m_shown; }
    std::size_t unusedAnswers() const { return m_answers.size(); }

private:
    struct ScriptedAnswer
    {
        FilePrompt::Kind kind;
        QString path;
    };
    std::deque<ScriptedAnswer> m_answers;
    std::vector<FilePrompt> m_shown;
};

} // namespace platform::ui
