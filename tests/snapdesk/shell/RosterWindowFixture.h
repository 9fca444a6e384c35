/*
 * Gives tests the program's real forms on a throwaway program folder, with message boxes, dialogs,
 * file prompts, process starts and the clock under the test's control. SetUp writes photos,
 * settings and a FoxPro roster; a test then prepares files and answers, calls start(), and drives
 * the widgets through main() and about(). Answers must be queued before the click that needs them.
 * Process calls pass through one switchable launcher, so a test can move from recorded calls to
 * the real converter.
 */
#pragma once

#include "snapdesk/settings/TaboutFrm.h"
#include "snapdesk/shell/AppForms.h"
#include "snapdesk/shell/TmainFrm.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedLauncher.h"
#include "tests/support/TestData.h"

#include "common/roster/DataSourceFile.h"
#include "common/transfer/TransferProtocol.h"
#include "platform/cdsdk/cdsdk.h"
#include "platform/cdsdk/cdsdk_sim.h"
#include "platform/clock/VirtualClock.h"
#include "platform/db/Connection.h"
#include "platform/db/DataLinkDialog.h"
#include "platform/db/Query.h"
#include "platform/idcardapi/idcardapi_sim.h"
#include "platform/process/SystemLauncher.h"
#include "platform/profile/Profile.h"
#include "platform/ui/ScriptedDialogRunner.h"
#include "platform/ui/ScriptedFilePrompts.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace rostertest {

using platform::ui::FilePrompt;
using snapdesk::AppForms;
using snapdesk::TmainFrm;
using testsupport::ProgramFolder;

// Hands each call to the launcher the test chose: the scripted one, or the
// system's for the real converter.
class SwitchLauncher final : public platform::process::Launcher
{
public:
    // The target is held as a bare pointer and not owned, so it has to outlive this object.
    explicit SwitchLauncher(platform::process::Launcher* target)
        : m_target(target)
    {}
    void use(platform::process::Launcher* target) { m_target = target; }

    platform::Status startDetached(const platform::process::Command& command) override
    {
        return m_target->startDetached(command);
    }
    platform::Result<platform::process::RunOutcome>
    runAndWait(const platform::process::Command& command, std::optional<std::chrono::milliseconds> timeout) override
    {
        return m_target->runAndWait(command, timeout);
    }
    platform::Status openDocument(const QString& path) override { return m_target->openDocument(path); }

private:
    platform::process::Launcher* m_target;
};

// Encodes a plain grey picture of the given size in memory, for tests that need a photo that can
// really be decoded.
inline QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A fresh program folder with a FoxPro roster of three people (Chinese names,
// photos of two of them in the target folder), scripted services and the
// program's forms, shown as the program shows them.
class RosterWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CdSdkSim_Reset();
        // The trailing slash is part of the value, because the settings line is built from it as
        // it stands.
        m_target = m_folder.makeFolder(u"photos") + QLatin1Char('/');
        // The first person's photo matches the key exactly, the third's differs in case (a003.JPG
        // for A003), and the second person has none.
        m_folder.writeFile(u"photos/110101199001011234.jpg", jpeg(300, 400));
        m_folder.writeFile(u"photos/a003.JPG", jpeg(400, 300));
        writeCameraSettings();

        // The tests' own roster, in place of any demo roster the program folder brings.
        QDir(m_folder.filePath(u"sourcedata")).removeRecursively();
        m_folder.makeFolder(u"sourcedata");
        // An identity number fills the 18 characters of sfzh, and xb holds one Chinese character
        // in its two bytes.
        foxPro(u"sourcedata"_qs,
               {u"CREATE TABLE roster (sfzh Character(18), xm Character(20), xb Character(2))"_qs,
                u"CREATE TABLE other (bh Character(10), mc Character(20))"_qs});
        platform::db::Connection c;
        ASSERT_TRUE(c.open(u"Provider=VFPOLEDB;Data Source="_qs + m_folder.filePath(u"sourcedata")));
        for (const QStringList& row : {QStringList{u"110101199001011234"_qs, u"张三"_qs, u"男"_qs},
                                       QStringList{u"11010119851231567X"_qs, u"李四"_qs, u"女"_qs},
                                       QStringList{u"A003"_qs, u"王五"_qs, u"男"_qs}})
            ASSERT_TRUE(c.execute(u"insert into roster (sfzh, xm, xb) values (?, ?, ?)"_qs, {row[0], row[1], row[2]}));
        ASSERT_TRUE(c.execute(u"insert into other (bh, mc) values ('1', '一号')"_qs));
    }

    void TearDown() override
    {
        // The forms go first, while the SDK they may still use is alive. Then the SDK is shut down
        // and the simulator returned to its initial state for the next test.
        m_app.reset();
        CdSdk_FinishSdk();
        CdSdkSim_Reset();
    }

    void foxPro(const QString& folder, const QStringList& statements)
    {
        platform::db::Connection c;
        ASSERT_TRUE(c.open(u"Provider=VFPOLEDB;Data Source="_qs + m_folder.filePath(folder)));
        for (const QString& sql : statements)
            ASSERT_TRUE(c.execute(sql)) << sql.toStdString();
    }

    void writeCameraSettings()
    {
        QStringList lines;
        // Filler lines keep the named settings at fixed positions: k0 to k12 take indexes 0 to 12,
        // the target folder 13, the naming rule 14, k15 to k18 the next four, and the line about
        // saving the original picture 19.
        for (int i = 0; i < 13; ++i)
            lines.append(u"[k%1]"_qs.arg(i));
        lines << u"[目标文件夹]"_qs + m_target << u"[命名方式]按数据库"_qs;
        for (int i = 15; i < 19; ++i)
            lines.append(u"[k%1]"_qs.arg(i));
        lines << u"[保存原始图片]否"_qs << u" "_qs;
        m_folder.writeGbkLines(u"dispPic/xwcam.ini", lines);
    }

    // Begins a program session on the current folder. For a second session in one test, reset
    // m_app first: the assignment builds the new forms before it destroys old ones, so two sets
    // would overlap.
    void start()
    {
        m_app = std::make_unique<AppForms>(m_services);
        main().show();
    }

    // Valid after start() and until m_app is reset, since it looks through the pointer without a
    // check.
    TmainFrm& main() { return *m_app->forms().mainFrm; }
    snapdesk::TaboutFrm& about() { return *m_app->forms().aboutFrm; }

    void openFile(const QString& path)
    {
        // click() runs the handler before it returns, so the answer has to be waiting already.
        m_files.answerNext(FilePrompt::Kind::OpenFile, path);
        main().ToolButton1->click();
    }

    // Starts with the real converter and opens the spreadsheet roster
    // sourcedata/people.xlsx; returns its path.
    QString startWithSpreadsheet()
    {
        m_launcher.use(&m_system);
        start();
        const QString book = m_folder.filePath(u"sourcedata/people.xlsx");
        // QFile::copy does not overwrite, so an existing book of this name would stay and be
        // opened instead.
        QFile::copy(testsupport::fixturePath(u"roster/people.xlsx"_qs), book);
        openFile(book);
        return book;
    }

    void openRoster()
    {
        openFile(m_folder.filePath(u"sourcedata/roster.dbf"));
        chooseFields();
    }

    // The operator's field choices: key sfzh, name xm, sex xb, search xm.
    void chooseFields()
    {
        main().ComboBox6->setEditText(u"xm"_qs);
        main().ComboBox1->setEditText(u"xb"_qs);
        main().cbSelect->setEditText(u"xm"_qs);
        main().ComboBox5->setEditText(u"sfzh"_qs);
        // The exit handler is called by hand, as leaving the box would do. It comes last because
        // it binds the key column and shows the current person with the columns chosen above.
        main().ComboBox5Exit();
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto& m : m_messages.shown())
            texts.append(m.text);
        return texts;
    }

    // Settings lines of the FoxPro folder with a table and a naming column.
    QStringList sourceLines(const QString& table, const QString& keyColumn) const
    {
        QStringList lines{u"file"_qs,
                          u"Provider=VFPOLEDB;Data Source="_qs + m_folder.filePath(u"sourcedata"),
                          u"dbf"_qs,
                          table,
                          keyColumn};
        // The five given lines are followed by empty ones up to the fixed line count of a settings
        // file.
        while (lines.size() < common::roster::DataSourceLineCount)
            lines.append(QString());
        return lines;
    }

    int gridRows() { return main().DBGrid1->model()->rowCount(); }

    void search(const QString& text)
    {
        main().suiEdit1->setText(text);
        main().suiButton7->click();
    }

    // A data link to an SQLite file through the SQLite ODBC driver, as the
    // operator sets it up in the data-link dialog (any provider it lists).
    QString odbcRoster()
    {
        const QString path = m_folder.filePath(u"link.db");
        // The create statements would fail on a file left from an earlier call.
        QFile::remove(path);
        const QString sql = u"create table people (id integer primary key, sfzh text, xm text, zp blob);"
                            "insert into people (sfzh, xm) values ('110101199001011234', '张三');"
                            "insert into people (sfzh, xm) values ('2', '百分之50%');"
                            "insert into people (sfzh, xm) values ('3', '50分');"
                            "create table extra (a text);"_qs;
        // EXPECT and not ASSERT, because the function returns a value.
        EXPECT_EQ(
            std::system(
                ("sqlite3 '" + QFile::encodeName(path).toStdString() + "' \"" + sql.toStdString() + "\"").c_str()),
            0);
        m_folder.writeFile(u"dispPic/xwdata.udl", QByteArray());
        return u"DRIVER={SQLite3};DATABASE="_qs + path;
    }

    void linkThroughDialog(const QString& source, const QString& provider = u"MSDASQL.1"_qs)
    {
        // The script is queued first and runs while the click below has the dialog open. If a
        // dialog of another type came up, the reference cast would throw. The provider is picked
        // by its data, not its caption; an unknown one gives index -1 and so clears the choice.
        m_dialogs.next([source, provider](QDialog& dialog) {
            auto& link = dynamic_cast<platform::db::DataLinkDialog&>(dialog);
            link.providerCombo()->setCurrentIndex(link.providerCombo()->findData(provider));
            link.dataSourceEdit()->setText(source);
            link.accept();
            return link.result();
        });
        main().ToolButton2->click();
    }

    ProgramFolder m_folder;
    QString m_target;
    platform::ui::ScriptedMessageService m_messages;
    platform::ui::ScriptedDialogRunner m_dialogs;
    platform::ui::ScriptedFilePrompts m_files;
    testsupport::ScriptedLauncher m_scripted;
    platform::process::SystemLauncher m_system;
    SwitchLauncher m_launcher{&m_scripted};
    platform::clock::VirtualClock m_clock;
    // The order of these members matters: the services are assembled from the objects above them,
    // and the forms below are built on the services. Members are destroyed in reverse, so the
    // forms would go before what they use even without TearDown.
    snapdesk::Services m_services{m_messages, m_dialogs, m_files, m_launcher, m_clock};
    std::unique_ptr<AppForms> m_app;
};

} // namespace rostertest
