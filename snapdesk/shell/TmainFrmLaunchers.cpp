// The sheet printer and the data-entry program start on the roster's current
// record. They learn which one from the hand-over file "entrydesk.ini" in the
// program folder: the key column's name and the record's value in it. Nothing
// else is passed, and nothing waits for the started program.

#include "TmainFrm.h"

#include "platform/db/Query.h"
#include "platform/paths/Paths.h"
#include "platform/process/Launcher.h"
#include "platform/profile/Profile.h"

#include <QComboBox>

namespace snapdesk {

void TmainFrm::btn1Click()
{
    launchWithCurrentRecord(u"formsheet");
}

void TmainFrm::btn2Click()
{
    launchWithCurrentRecord(u"entrydesk");
}

void TmainFrm::launchWithCurrentRecord(QStringView program)
{
    // Without a key column the file stays as it is, so the program finds the
    // record of the last hand-over.
    const QString keyColumn = ComboBox5->currentText();
    if (!keyColumn.trimmed().isEmpty()) {
        // A record that cannot be read hands over an empty value rather than
        // leaving the last one, which names another person.
        const platform::db::Query* query = roster.query();
        const QString value = query && query->isOpen() ? query->fieldByName(keyColumn).toString() : QString();
        const QString file = platform::paths::inProgramDir(u"entrydesk.ini");
        for (const auto& [key, text] : {std::pair{u"namefield", keyColumn.trimmed()}, std::pair{u"idnum", value}}) {
            if (const auto written = platform::profile::writeString(file, u"setting", key, text); !written) {
                qWarning("snapdesk: %s", qUtf8Printable(written.error().message));
                break;
            }
        }
    }

    // A program that cannot be started simply does not appear.
    const QString path = platform::paths::inProgramDir(program);
    if (const auto started = m_services.launcher.startDetached({path, {}, exeDirNoSlash}); !started)
        qWarning("snapdesk: %s", qUtf8Printable(started.error().message));
}

} // namespace snapdesk
