/*
 * Answers file prompts from a first-in, first-out queue and throws when the queue and the prompts
 * disagree.
 */
#include "ScriptedFilePrompts.h"

#include "UnexpectedPrompt.h"

namespace platform::ui {

namespace {

QString kindName(FilePrompt::Kind kind)
{
    switch (kind) {
    case FilePrompt::Kind::OpenFile:
        return QStringLiteral("open-file");
    case FilePrompt::Kind::SaveFile:
        return QStringLiteral("save-file");
    case FilePrompt::Kind::ChooseFolder:
        return QStringLiteral("choose-folder");
    }
    return {};
}

} // namespace

QString ScriptedFilePrompts::ask(const FilePrompt& prompt, QWidget*)
{
    // Recorded before the checks, so a prompt that throws still appears in shown().
    m_shown.push_back(prompt);
    if (m_answers.empty())
        throw UnexpectedPrompt(
            QStringLiteral("no scripted answer for the %1 prompt \"%2\"").arg(kindName(prompt.kind), prompt.title));
    const ScriptedAnswer answer = m_answers.front();
    // Removed before the kinds are compared, so a mismatch uses the answer up and the next prompt
    // gets the following one.
    m_answers.pop_front();
    if (answer.kind != prompt.kind)
        throw UnexpectedPrompt(QStringLiteral("a %1 prompt \"%2\" came where a %3 prompt was scripted")
                                   .arg(kindName(prompt.kind), prompt.title, kindName(answer.kind)));
    return answer.path;
}

} // namespace platform::ui
