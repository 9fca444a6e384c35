// The main window's print data and photo statistics.

#include "TmainFrm.h"
#include "snapdesk/settings/TForm4.h"
#include "snapdesk/settings/TfrmDataSum.h"

#include "platform/db/Query.h"
#include "platform/paths/Paths.h"
#include "platform/textfile/TextFile.h"
#include "platform/ui/DialogRunner.h"
#include "platform/ui/MessageService.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

namespace snapdesk {

namespace {

const QString Missing = QStringLiteral("无");

// The counts and the list of people not yet photographed.
struct Statistics
{
    int total = 0;
    int missing = 0;
    std::vector<QStringList> rows; // fld0 to fld4
};

QString printWorkspaceConnectionString(const QString& workingCopy)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False")
        .arg(workingCopy);
}

// The photos of the target folder. The photo of a print data key is the
// folder text followed by the trimmed key and ".jpg", found in any letter
// case. A key that is no plain file name names no photo of the folder, so it
// counts as missing and reaches no other path. The folder is listed once: a
// roster has thousands of keys.
class PhotoFolder
{
public:
    explicit PhotoFolder(const QString& folderText)
    {
        const qsizetype slash = folderText.lastIndexOf(u'/');
        if (slash < 0)
            return;
        m_prefix = folderText.mid(slash + 1);
        const QDir dir(folderText.left(slash + 1));
        for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            m_names.insert(entry.toLower());
    }

    bool hasPhoto(const QString& key) const
    {
        const QString name = key.trimmed() + u".jpg"_qs;
        return platform::paths::checkPlainFileName(name) && m_names.contains((m_prefix + name).toLower());
    }

private:
    QString m_prefix;
    QSet<QString> m_names;
};

// Writes the print data of a roster: every row with a key and a name.
platform::Status importRows(platform::db::Connection& print, const std::vector<QStringList>& rows)
{
    if (auto emptied = print.execute(QStringLiteral("delete from xwcode")); !emptied)
        return emptied.error();
    // One transaction: thousands of single inserts would each reach the disk.
    if (auto begun = print.beginTransaction(); !begun)
        return begun;
    for (const QStringList& row : rows) {
        if (row.at(0).trimmed().isEmpty() || row.at(1).trimmed().isEmpty())
            continue;
        QVariantList values(row.begin(), row.end());
        auto inserted = print.execute(
            QStringLiteral(
                "insert into XWCode (fld0, fld1, fld2, fld3, fld4, fld5, fld6) values (?, ?, ?, ?, ?, ?, ?)"),
            values);
        if (!inserted) {
            print.rollback();
            return inserted.error();
        }
    }
    return print.commit();
}

// Flags the rows whose photo is missing and reads the list of them.
platform::Result<Statistics> flagMissing(platform::db::Connection& print, const QString& folder, const QString& order)
{
    Statistics stats;
    const PhotoFolder photos(folder);
    platform::db::Query rows(print);
    rows.setSql(QStringLiteral("select rowid, fld0 from XWCode order by rowid"));
    if (auto opened = rows.open(); !opened)
        return opened.error();
    rows.fetchAll();
    stats.total = rows.fetchedRowCount();
    for (int row = 0; row < stats.total; ++row) {
        if (photos.hasPhoto(rows.valueAt(row, 1).toString()))
            continue;
        auto flagged = print.execute(QStringLiteral("update XWCode set fld6 = ? where rowid = ?"),
                                     {Missing, rows.valueAt(row, 0)});
        if (!flagged)
            return flagged.error();
        ++stats.missing;
    }

    platform::db::Query list(print);
    list.setSql(
        QStringLiteral("select fld0, fld1, fld2, fld3, fld4 from XWCode where fld6 = ? order by %1").arg(order));
    list.setParams({Missing});
    if (auto opened = list.open(); !opened)
        return opened.error();
    list.fetchAll();
    for (int row = 0; row < list.fetchedRowCount(); ++row) {
        QStringList values;
        for (int field = 0; field < 5; ++field)
            values << list.valueAt(row, field).toString();
        stats.rows.push_back(std::move(values));
    }
    return stats;
}

QStringList statisticsLines(const Statistics& stats)
{
    QStringList lines{
        u"\t\t\t照片拍摄统计表"_qs,
        QStringLiteral("数据库记录%1条\t实拍%2人\t未拍%3人")
            .arg(stats.total)
            .arg(stats.total - stats.missing)
            .arg(stats.missing),
        u"尚未拍摄人员名单"_qs,
        u"编号\t姓名\t性别\t辅助字段1\t辅助字段2"_qs,
    };
    for (const QStringList& row : stats.rows)
        lines << row.join(u'\t');
    return lines;
}

} // namespace

void TmainFrm::PointPrintWorkspace()
{
    ADOTable4.reset();
    ADOConnection2.close();
    printWorkspaceConnection = printWorkspaceConnectionString(exeDir + u"temp.mdb"_qs);
}

platform::Status TmainFrm::RenewPrintWorkspace()
{
    PointPrintWorkspace();
    auto blank = platform::textfile::readBytes(platform::paths::inProgramDir(u"dispPic/temp.mdb"));
    if (!blank)
        return blank.error();
    if (auto copied = platform::textfile::replaceFile(exeDir + u"temp.mdb"_qs, *blank); !copied)
        return copied.error();
    return ADOConnection2.open(printWorkspaceConnection);
}

platform::Status TmainFrm::OpenPrintCodeTable()
{
    if (!ADOConnection2.isOpen()) {
        // The working copy is made from the template when there is none yet.
        if (printWorkspaceConnection.isEmpty() || !QFileInfo::exists(exeDir + u"temp.mdb"_qs)) {
            if (auto renewed = RenewPrintWorkspace(); !renewed)
                return renewed;
        } else if (auto opened = ADOConnection2.open(printWorkspaceConnection); !opened) {
            return opened;
        }
    }
    ADOTable4 = std::make_unique<platform::db::Query>(ADOConnection2);
    ADOTable4->setSql(u"SELECT * FROM XWCode"_qs);
    return ADOTable4->open();
}

void TmainFrm::ToolButton3Click()
{
    m_services.dialogs.showModal(*m_forms.frmDataSum);
}

void TmainFrm::BuildPrintData(bool preview, const QString& path)
{
    if (!roster.rosterOpen()) {
        showRosterMessage(u"请连接数据源!!"_qs);
        return;
    }

    // A fresh working copy of the template for every rebuild.
    if (auto renewed = RenewPrintWorkspace(); !renewed) {
        reportRosterError(renewed.error());
        return;
    }

    const QString auxiliary1 = ComboBox2->currentText().trimmed();
    const QString auxiliary2 = ComboBox3->currentText().trimmed();
    if (!cbTableName->currentText().trimmed().isEmpty()) {
        const QString key = ComboBox5->currentText().trimmed();
        const QString name = ComboBox6->currentText().trimmed();
        if (key.isEmpty() || name.isEmpty()) {
            showRosterMessage(u"请选择编码字段和姓名字段!"_qs);
            return;
        }
        // An empty column stands for a single blank; the last two are always blank.
        auto rows = roster.selectColumns(
            rosterTable(),
            {key, name, ComboBox1->currentText().trimmed(), auxiliary1, auxiliary2, QString(), QString()});
        if (!rows) {
            reportRosterError(rows.error());
            return;
        }
        lblState->setText(u"正在导入打印数据,请等待..."_qs);
        if (!rows->empty()) {
            if (auto imported = importRows(ADOConnection2, *rows); !imported) {
                lblState->clear();
                reportRosterError(imported.error());
                return;
            }
        }
        lblState->clear();
    }

    QStringList order;
    if (!auxiliary1.isEmpty())
        order << u"fld3"_qs;
    if (!auxiliary2.isEmpty())
        order << u"fld4"_qs;
    order << u"rowid"_qs;
    auto stats = flagMissing(ADOConnection2, targetFolder(), order.join(u", "));
    if (!stats) {
        reportRosterError(stats.error());
        return;
    }

    if (preview) {
        const int shot = stats->total - stats->missing;
        if (auto shown = m_forms.Form4->Preview(stats->total, shot, stats->missing, std::move(stats->rows)); !shown)
            reportRosterError(shown.error());
        return;
    }

    auto text = platform::textfile::joinLines(statisticsLines(*stats));
    if (!text) {
        reportRosterError(text.error());
        return;
    }
    // A file that cannot be written is not reported to the operator.
    if (auto written = platform::textfile::replaceFile(path, *text); !written) {
        qWarning("snapdesk: the statistics were not saved: %s", qUtf8Printable(written.error().message));
        return;
    }
    m_services.messages.inform(mainMessageCaption(), u"保存成功!!"_qs, platform::ui::MessageIcon::Information, this);
}

} // namespace snapdesk
