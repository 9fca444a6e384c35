/*
 * Takes a roster window from its settings files to an open database, a filled field map and the
 * record handed over to it. openRoster runs the steps in order, and each one needs the results of
 * those before it. The text box mmo1 is the shared store for settings text: every load puts
 * another file's lines in it, so values must be taken out before the next load. The box must exist
 * before any of this is called.
 */
#include "RosterWindowBase.h"

#include "SettingsMemo.h"

#include "common/roster/DataSourceFile.h"
#include "common/roster/HandOverFile.h"
#include "platform/textfile/TextFile.h"
#include "platform/ui/MessageService.h"

#include <QCoreApplication>
#include <QPlainTextEdit>

namespace common::rosterforms {

RosterWindowBase::RosterWindowBase(platform::ui::MessageService& messages,
                                   common::rosterquery::RowReading reading,
                                   QWidget* parent)
    : QWidget(parent,
              Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , db(reading)
    , m_messages(messages)
{}

RosterWindowBase::~RosterWindowBase() = default;

RosterWindowBase::RosterStart RosterWindowBase::openRoster()
{
    if (LoadTextIntoMemo(mmo1, QStringLiteral("dispPic/xwdata.ini")) != 0)
        return RosterStart::Stopped;
    if (ConnectFromDataIni(mmo1) == -1)
        return RosterStart::NoDataSourceText;
    // Taken now, because PhotoPathFor later loads the camera settings into the same box.
    tableName = platform::textfile::lineAt(memoLines(), common::roster::LineTable).trimmed();
    if (!LoadFieldMap())
        return RosterStart::Stopped;
    InitNumericFlags();
    ReadHandOverIni();
    return RosterStart::Ready;
}

int RosterWindowBase::LoadTextIntoMemo(QPlainTextEdit* box, const QString& fileName)
{
    return loadSettingsIntoMemo(m_messages, this, box, fileName);
}

QStringList RosterWindowBase::memoLines() const
{
    // The box gives its text with "\n" between lines whatever the file used, so the positions
    // match the line numbers of the settings. An empty box gives one empty line.
    return mmo1->toPlainText().split(QLatin1Char('\n'));
}

int RosterWindowBase::ConnectFromDataIni(QPlainTextEdit* box)
{
    using Start = common::rosterquery::RosterDatabase::Start;
    const Start start = db.connectFromSettings(box->toPlainText());
    // Only missing settings give -1. A failed connection returns 0 like a good one and is told
    // through the flag and the signal.
    if (start == Start::NoSettings)
        return -1;
    if (start == Start::Failed) {
        // Set before the signal, so that a slot called directly already sees it.
        m_quitRequested = true;
        emit quitRequestedSignal();
    }
    return 0;
}

bool RosterWindowBase::LoadFieldMap()
{
    if (const auto loaded = db.loadFieldMap(fieldMap); !loaded) {
        // A field map table the engine would not open: its reason, not the
        // statement's "no such table".
        platform::Error error = loaded.error();
        // Asked only after the load has failed; if the table can be quoted after all, the first
        // error stands.
        if (db.connection().refusesTable(common::roster::FieldMapTable)) {
            if (const auto why = db.quotedTable(common::roster::FieldMapTable); !why)
                error = why.error();
        }
        reportDbError(error);
        return false;
    }
    return true;
}

void RosterWindowBase::InitNumericFlags()
{
    common::roster::initNumericFlags(fieldMap);
}

void RosterWindowBase::ReadHandOverIni()
{
    const auto handOver = common::roster::readHandOverFile(common::roster::handOverFilePath());
    keyColumn = handOver.keyColumn;
    keyValue = handOver.keyValue;
}

bool RosterWindowBase::PhotoPathFor(const QString& key, QString& path)
{
    if (LoadTextIntoMemo(mmo1, QStringLiteral("dispPic/xwcam.ini")) != 0)
        return false;
    // The lines are read after the load above, so they are those of the camera settings. On
    // failure `path` keeps its old value.
    path = common::roster::photoPathFor(common::roster::photoFolderOf(memoLines()), key);
    return true;
}

void RosterWindowBase::reportDbError(const platform::Error& error)
{
    m_messages.inform(QCoreApplication::applicationName(), error.message, platform::ui::MessageIcon::Critical, this);
}

} // namespace common::rosterforms
