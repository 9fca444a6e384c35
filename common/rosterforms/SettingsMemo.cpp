/*
 * Reads a settings file through the shared settings reader and turns the reader's status into the
 * box's content and a return code. Text that was read replaces what the box held, a read error
 * empties the box and informs the user, and the remaining outcomes are passed back silently.
 */
#include "SettingsMemo.h"

#include "common/rosterquery/SettingsText.h"
#include "platform/ui/MessageService.h"

#include <QPlainTextEdit>

namespace common::rosterforms {

int loadSettingsIntoMemo(platform::ui::MessageService& messages,
                         QWidget* parent,
                         QPlainTextEdit* box,
                         const QString& fileName)
{
    using common::rosterquery::SettingsTextStatus;
    const common::rosterquery::SettingsText text = common::rosterquery::readSettingsText(fileName);
    switch (text.status) {
    case SettingsTextStatus::Read:
        box->setPlainText(text.lines.join(QLatin1Char('\n')));
        return 0;
    case SettingsTextStatus::ReadFailed:
        box->clear();
        messages.show(platform::ui::MessageRequest(QStringLiteral("File Error"),
                                                   text.path + QStringLiteral("  文件读取失败!!!"),
                                                   platform::ui::MessageIcon::None,
                                                   platform::ui::MessageButtons::OkCancel),
                      parent);
        return 0;
    // The enum's own numeric values become the return codes here, so renumbering
    // SettingsTextStatus would change what callers see.
    default:
        return static_cast<int>(text.status);
    }
}

} // namespace common::rosterforms
