#pragma once

#include "snapdesk/core/Services.h"
#include "tests/support/ScriptedLauncher.h"

#include "platform/clock/VirtualClock.h"
#include "platform/ui/ScriptedDialogRunner.h"
#include "platform/ui/ScriptedFilePrompts.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QDialog>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// The scripted services the settings dialogs are built with: every box and
// dialog they show is answered from the test's script and recorded.
struct DialogServices
{
    platform::ui::ScriptedMessageService messages;
    platform::ui::ScriptedDialogRunner dialogs;
    platform::ui::ScriptedFilePrompts files;
    ScriptedLauncher launcher;
    platform::clock::VirtualClock clock;
    snapdesk::Services services{messages, dialogs, files, launcher, clock};

    // The texts of the boxes shown so far, for failure messages.
    QString messageTexts() const
    {
        QStringList texts;
        for (const auto& m : messages.shown())
            texts.append(m.text);
        return texts.join(QStringLiteral(" | "));
    }
};

// Names the cases of a table after their rows' `name`.
struct RowName
{
    template <typename Row> std::string operator()(const ::testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};

// A dialog the scripted operator leaves open is closed by its title bar.
inline int resultOf(const QDialog& dialog)
{
    return dialog.isVisible() ? QDialog::Rejected : dialog.result();
}

} // namespace testsupport
