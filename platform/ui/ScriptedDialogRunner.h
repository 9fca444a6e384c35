#pragma once

#include "DialogRunner.h"

#include <QString>

#include <deque>
#include <functional>
#include <vector>

namespace platform::ui {

// Test double of DialogRunner. Each scripted step acts on the next dialog
// shown, as the operator would (fill its fields, click its buttons), and
// gives the result; a dialog without a step throws UnexpectedPrompt. Every
// dialog shown is recorded by its objectName and window title.
class ScriptedDialogRunner final : public DialogRunner
{
public:
    using Step = std::function<int(QDialog& dialog)>;

    struct Shown
    {
        QString objectName;
        QString title;
    };

    int showModal(QDialog& dialog) override;

    void next(Step step) { m_steps.push_back(std::move(step)); }
    // The next dialog is closed with `result`, untouched.
    void nextResult(int result);

    const std::vector<Shown>& shown() const { return m_shown; }
    std::size_t unusedSteps() const { return m_steps.size(); }

private:
    std::deque<Step> m_steps;
    std::vector<Shown> m_shown;
};

} // namespace platform::ui
