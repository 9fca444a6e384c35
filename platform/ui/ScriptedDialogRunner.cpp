#include "ScriptedDialogRunner.h"

#include "Placement.h"
#include "UnexpectedPrompt.h"

#include <QDialog>

namespace platform::ui {

int ScriptedDialogRunner::showModal(QDialog& dialog)
{
    m_shown.push_back(Shown{dialog.objectName(), dialog.windowTitle()});
    if (m_steps.empty())
        throw UnexpectedPrompt(QStringLiteral("no scripted step for the dialog \"%1\" (%2)")
                                   .arg(dialog.windowTitle(), dialog.objectName()));
    const Step step = std::move(m_steps.front());
    m_steps.pop_front();
    // The dialog is shown for real (not modally), so that it behaves as it does
    // for the operator: placed over its owner, its show handlers run and its
    // widgets are visible.
    placeOverOwner(dialog, ownerOf(dialog));
    dialog.show();
    const int result = step(dialog);
    dialog.hide();
    dialog.setResult(result);
    return result;
}

void ScriptedDialogRunner::nextResult(int result)
{
    next([result](QDialog&) { return result; });
}

} // namespace platform::ui
