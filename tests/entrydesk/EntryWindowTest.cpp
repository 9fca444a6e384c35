/*
 * Checks the entry window's start-up, its hot keys and its closing, plus the rule that one
 * instance runs at a time. Most tests prepare or damage the files in the program folder, call
 * start() and read the outcome from the form's members and the recorded messages. The start-up
 * runs in stages, data source, field map, then hand-over, so an empty keyColumn is used throughout
 * as the sign that it stopped early. The closing tests load a record with startOn(), type into it
 * and compare the roster afterwards. The instance test launches the real program as two processes
 * instead.
 */
#include "entrydesk/RecordRules.h"
#include "entrydesk/TForm1.h"
#include "tests/entrydesk/EntryWindowFixture.h"
#include "tests/support/TestData.h"

#include "common/roster/DataSourceFile.h"
#include "platform/clock/VirtualClock.h"
#include "platform/process/NamedMutex.h"
#include "platform/ui/ScriptedDialogRunner.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QAbstractSpinBox>
#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace entrydesk;
using entrydesk::testing::Backend;
using entrydesk::testing::EntryRoster;
using entrydesk::testing::EntryWindow;
using platform::ui::Answer;
using platform::ui::MessageIcon;
using testsupport::ProgramFolder;

namespace {

// ---- start-up

TEST_F(EntryWindow, StartUpReadsTheSettingsTheFieldMapAndTheHandOver)
{
    TForm1& form = start();
    EXPECT_TRUE(m_messages.shown().empty());
    EXPECT_EQ(form.windowTitle(), u"数据录入");
    EXPECT_EQ(form.size(), QSize(1280, 752));
    EXPECT_EQ(form.pos(), QPoint(0, 0));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.tableName, u"roster");
    EXPECT_EQ(form.keyColumn, u"sfzh");
    EXPECT_EQ(form.keyValue, u"410102199001011234");
    // The roster maps four rows, id, xm, zjhm and sbbh, counted from 0. Index 1 is therefore 姓名,
    // and index 48 lies far past the last row.
    EXPECT_EQ(form.fieldMap[1].CF, u"姓名");
    EXPECT_EQ(form.fieldMap[48].EF, u"sbbh"); // fewer rows repeat the last one
    EXPECT_EQ(form.fieldMap[0].flag, 1);
    EXPECT_EQ(form.fieldMap[1].flag, 0);
    EXPECT_EQ(form.fieldMap[46].flag, 1);
    // The roster is empty here, so no record has been found: the id is 0 while the position
    // already stands at 1.
    EXPECT_EQ(form.currentId, 0);
    EXPECT_EQ(form.currentPosition, 1);
    EXPECT_FLOAT_EQ(form.zoomFactor, 1.5f);
    EXPECT_EQ(form.thumbBaseWidth, 725);
    EXPECT_EQ(form.thumbBaseHeight, 1000);
    // The form was cleared before the start record is looked for.
    EXPECT_EQ(form.lblZTXS->text(), u"  录入范围：无    当前编号：无");
    // A date picker has no empty state, so a cleared one holds 1899-12-30.
    EXPECT_EQ(form.dtpCSRQ->date(), QDate(1899, 12, 30));
}

// The guardian's and the agent's number and telephone boxes carry the
// caption and the whose-number label as two labels, as the other captions
// stand alone.
TEST_F(EntryWindow, CaptionsStandAloneBesideTheGuardianAndAgentLabels)
{
    TForm1& form = start();
    QStringList texts;
    for (const QLabel* label : form.findChildren<QLabel*>())
        texts << label->text();
    // The count compares whole label texts. A label joined as (监护人)身份证号： would raise its own count
    // from 0 to 1 and lower 身份证号： from 2 to 1, so both kinds of row fail together.
    const struct
    {
        const char* caption;
        qsizetype count;
    } cases[] = {
        {"身份证号：", 2},
        {"联系电话：", 2},
        {"(监护人)", 2},
        {"(代理人)", 2},
        {"监护人姓名：", 1},
        {"代理关系：", 1},
        {"(监护人)身份证号：", 0},
        {"(代理人)联系电话：", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts.count(QString::fromUtf8(c.caption)), c.count) << c.caption;
}

TEST_F(EntryWindow, ClearFormEmptiesEveryControlButKeepsThePosition)
{
    const int id = m_roster.insert({{u"xm"_qs, u"张三"_qs},
                                    {u"sfzh"_qs, u"410102199001011234"_qs},
                                    {u"dzyj"_qs, u"zs@163.com"_qs},
                                    {u"csrq"_qs, u"1990-01-01"_qs}});
    TForm1& form = startOn(id);
    ASSERT_EQ(form.edtXM->text(), u"张三");
    form.ClearForm();
    for (QLineEdit* edit : form.findChildren<QLineEdit*>()) {
        if (!qobject_cast<QAbstractSpinBox*>(edit->parent())) { // a date picker's (or its calendar's year) own text
            EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
        }
    }
    for (QComboBox* box : form.findChildren<QComboBox*>()) {
        if (box->window() == &form) { // not the query dialog's
            EXPECT_TRUE(box->currentText().isEmpty()) << box->objectName().toStdString();
        }
    }
    EXPECT_EQ(form.dtpCSRQ->date(), ZeroDate);
    EXPECT_EQ(form.lblZTXS->text(), u"  录入范围：无    当前编号：无");
    // The status label says 无 while currentId keeps the old number, so currentId alone does not
    // tell whether the form shows a record.
    EXPECT_EQ(form.currentId, id);
}

TEST_F(EntryWindow, AMissingHandOverFileNamesNoKey)
{
    ASSERT_TRUE(QFile::remove(m_folder.filePath(u"entrydesk.ini")));
    TForm1& form = start();
    // Without a key there is no start record to look for, which counts as a normal start and not
    // as an error.
    EXPECT_TRUE(m_messages.shown().empty());
    EXPECT_TRUE(form.keyColumn.isEmpty());
    EXPECT_TRUE(form.keyValue.isEmpty());
    // The table name comes from the data source file, so it is read all the same.
    EXPECT_EQ(form.tableName, u"roster");
}

TEST_F(EntryWindow, AMissingDataSourceFileLeavesTheWindowEmptyWithoutAMessage)
{
    ASSERT_TRUE(QFile::remove(m_folder.filePath(u"dispPic/xwdata.ini")));
    TForm1& form = start();
    EXPECT_TRUE(m_messages.shown().empty());
    EXPECT_TRUE(form.tableName.isEmpty());
    // The hand-over file is still there with its key, so an empty key column shows that the
    // start-up ended before taking it over.
    EXPECT_TRUE(form.keyColumn.isEmpty());
    EXPECT_FALSE(form.recordById(1)); // no statement can run
}

TEST_F(EntryWindow, WithoutARosterEachActionSaysInChineseWhatFailed)
{
    ASSERT_TRUE(QFile::remove(m_folder.filePath(u"dispPic/xwdata.ini")));
    TForm1& form = start();
    // Each action needs the roster in its own way, and each must report its own sentence. The
    // lambdas hold the form by reference and run in the loop below, after the messages of the case
    // before were cleared, so the count of 1 belongs to one action.
    const struct
    {
        const char* action;
        std::function<void()> run;
        QString sentence;
    } cases[] = {
        {"add", [&] { form.btnInsert->click(); }, u"增加记录失败，没有写入新记录。"_qs},
        {"scope",
         [&] {
             form.cbbLRXZ->setEditText(u"所有"_qs);
             // Setting the text does not send the signal of a pick, so the test sends it itself.
             emit form.cbbLRXZ->textActivated(u"所有"_qs);
         },
         u"读取记录列表失败，没有改动任何记录。"_qs},
        {"quick query",
         [&] {
             form.cbbKSCXaTJ->setEditText(u"姓名"_qs);
             form.edtKSCXaZHI->setText(u"张"_qs);
             form.btnKSCX->click();
         },
         u"查询失败，没有改动任何记录。"_qs},
    };
    for (const auto& c : cases) {
        m_messages.clear();
        c.run();
        ASSERT_EQ(m_messages.shown().size(), 1u) << c.action;
        EXPECT_EQ(m_messages.last().icon, MessageIcon::Critical) << c.action;
        // Our sentence first; the data layer's reason may follow it.
        EXPECT_TRUE(m_messages.last().text.startsWith(c.sentence + u"\n"_qs))
            << c.action << ": " << m_messages.last().text.toStdString();
    }
}

TEST_F(EntryWindow, AnEmptyDataSourceFileSaysThereIsNoDatabase)
{
    // The file exists but holds nothing except blanks and line ends. That is told apart from a
    // missing file, which stays silent.
    m_folder.writeFile(u"dispPic/xwdata.ini", "  \r\n\r\n");
    TForm1& form = start();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().caption, u"数据库连接");
    EXPECT_EQ(m_messages.last().text, u"数据库不存在！");
    EXPECT_EQ(m_messages.last().icon, MessageIcon::Information);
    EXPECT_EQ(m_messages.last().buttonTexts, QStringList{u"确定"_qs});
    EXPECT_TRUE(form.tableName.isEmpty());
}

TEST_F(EntryWindow, ADataLinkSourceGivesOneErrorAndNoRecords)
{
    // The lines are the source kind, the connection string, a third line that file sources fill
    // with dbf, and the table. This kind stops the start-up with an error although a table is
    // named.
    common::roster::writeDataSourceLines(m_folder.filePath(u"dispPic/xwdata.ini"),
                                         {u"udllink"_qs, u" "_qs, u" "_qs, u"roster"_qs});
    TForm1& form = start();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().icon, MessageIcon::Critical);
    // An unusable kind leaves the program running; a file source whose connection fails asks it to
    // quit, as the next test shows.
    EXPECT_FALSE(form.quitRequested());
    EXPECT_TRUE(form.keyColumn.isEmpty()); // the rest of the start-up was skipped
}

TEST_F(EntryWindow, AConnectionThatFailsEndsTheProgramAfterOneError)
{
    // The blanks around the kind are trimmed, so this is taken as a file source. Its data folder
    // does not exist, and the failure therefore comes from connecting and not from reading the
    // settings.
    common::roster::writeDataSourceLines(m_folder.filePath(u"dispPic/xwdata.ini"),
                                         {u" file "_qs,
                                          u"Provider=VFPOLEDB;Data Source="_qs + m_folder.filePath(u"nosuchfolder"),
                                          u"dbf"_qs,
                                          u"roster"_qs});
    TForm1& form = start();
    EXPECT_TRUE(form.quitRequested());
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().icon, MessageIcon::Critical);
    EXPECT_TRUE(form.keyColumn.isEmpty());
}

TEST_F(EntryWindow, ARosterWithoutAFieldMapStopsTheStartUpWithItsError)
{
    // The roster table stays and the connection works; what fails is reading the map. The
    // hand-over comes after it in the start-up, so the key column stays empty, but the program is
    // not asked to quit.
    m_roster.execute(u"drop table zzetoc"_qs);
    TForm1& form = start();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().icon, MessageIcon::Critical);
    EXPECT_FALSE(form.quitRequested());
    EXPECT_TRUE(form.keyColumn.isEmpty());
}

TEST_F(EntryWindow, AnUnreadableSettingsFileIsReportedAndTheStartUpGoesOn)
{
    // A folder where the file should be cannot be read as one.
    ASSERT_TRUE(QFile::remove(m_folder.filePath(u"dispPic/xwdata.ini")));
    m_folder.makeFolder(u"dispPic/xwdata.ini");
    // The answer is queued before start() because the error box comes up while start() is running.
    m_messages.answerNext(Answer::Ok);
    start();
    // The start-up goes on after this error and may report more, so the test fixes the first
    // message and leaves the number open.
    ASSERT_GE(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.shown()[0].caption, u"File Error");
    EXPECT_TRUE(m_messages.shown()[0].text.endsWith(u"xwdata.ini  文件读取失败!!!"));
}

TEST_F(EntryWindow, CutShortAndOddDataSourceFilesAreReadAsFarAsTheyGo)
{
    struct Case
    {
        const char* name;
        QByteArray tail;   // what follows line 0 and the connection string
        const char* kind;  // line 0
        const char* table; // the table name read, or nullptr when the start-up stops with an error
    };
    // The roster's real connection string is used, so a case that fails does so because of the
    // lines around it and not because of the connection.
    const QByteArray conn = m_roster.connectionString().toUtf8();
    const Case cases[] = {
        {"cut after the connection", "", "file", ""},
        {"zero byte ends the text", "\r\ndbf\r\nroster\0junk\r\nmore", "file", "roster"},
        {"blanks around the table", "\r\ndbf\r\n  roster  ", "file", "roster"},
        {"blanks around the kind", "\r\ndbf\r\nroster", "  file ", "roster"},
        {"upper-case kind is no file source", "\r\ndbf\r\nroster", "FILE", nullptr},
        {"bytes that are no GBK", "\r\ndbf\r\nroster", "\xff\xfe", nullptr},
    };
    // The rounds share one folder and one message list. Each overwrites the whole file, clears the
    // messages and builds a new window, so nothing of the case before counts.
    for (const Case& c : cases) {
        m_messages.clear();
        m_folder.writeFile(u"dispPic/xwdata.ini", QByteArray(c.kind) + "\r\n" + conn + c.tail);
        TForm1& form = start();
        // The table has three states. A name expects a silent start; an empty text expects one
        // error, yet the key is read because the start-up got as far as the hand-over; nullptr
        // expects it to stop before that. So "  file " passes after trimming, while FILE is
        // refused because case counts.
        if (c.table) {
            // Without a table the start record cannot be looked for: its error is the only message.
            EXPECT_EQ(m_messages.shown().size(), *c.table ? 0u : 1u) << c.name;
            EXPECT_EQ(form.tableName, QString::fromUtf8(c.table)) << c.name;
            EXPECT_EQ(form.keyColumn, u"sfzh") << c.name;
        } else {
            ASSERT_EQ(m_messages.shown().size(), 1u) << c.name;
            EXPECT_EQ(m_messages.last().icon, MessageIcon::Critical) << c.name;
            EXPECT_TRUE(form.keyColumn.isEmpty()) << c.name;
        }
    }
}

// ---- a second instance

TEST(EntryProgram, ASecondStartEndsAtOnceAndTheFirstKeepsRunning)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    // Both processes inherit the surrounding environment, share one program folder through
    // XW_PROGRAM_DIR and draw offscreen, so they need no display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XW_PROGRAM_DIR"_qs, folder.path());
    env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    const QString program = testsupport::appTemplateDir() + u"/entrydesk"_qs;

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted());
    // A started process has not necessarily reached its instance check. Waiting until the mutex
    // exists makes sure that the first one owns it; otherwise the second could get there earlier
    // and be the one that stays.
    ASSERT_TRUE(QTest::qWaitFor([] { return platform::process::NamedMutex::exists(u"Mutex"); }, 60000));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(60000));
    // A crash would also end the second process, so the kind of exit is checked as well as the
    // code 0.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The first instance has no reason to end by itself. It is killed and waited for, so that it
    // is gone before its QProcess and the folder are destroyed.
    first.kill();
    first.waitForFinished(60000);
}

// ---- hot keys and close

TEST_F(EntryWindow, HotKeysActAsTheirButtonsWhileTheProgramHasTheFocus)
{
    TForm1& form = start();
    form.show();
    // Key shortcuts act in the active window, so a key sent before the activation could get lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    // No record is loaded, so the save key gets as far as the button's own complaint, which is
    // enough to show that the key reached it.
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().caption, u"保存");
    EXPECT_EQ(m_messages.last().text, u"无记录可保存！");

    // Identifiers other than the seven do nothing.
    form.WMHotKey(4096);
    // The valid identifiers run from 4097 to 4103; 4096 and 4104 are the neighbours on either
    // side, and the message count must stay at 1.
    form.WMHotKey(4104);
    EXPECT_EQ(m_messages.shown().size(), 1u);

    QTest::keyClick(&form, Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(form.isVisible());

    // Closed, the keys are given up.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(m_messages.shown().size(), 1u);
}

TEST_F(EntryWindow, ADisabledButtonsKeyDoesNothing)
{
    TForm1& form = start();
    form.btnSave->setEnabled(false);
    // With the button enabled, an empty form would answer 无记录可保存！, so silence shows that the hot
    // key respects the button's state.
    form.WMHotKey(4099);
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_F(EntryWindow, ExitAsksOnceAboutAnEditedRecordAndKeepsItOnNo)
{
    const int id = m_roster.insert({{u"xm"_qs, u"张三"_qs}, {u"sfzh"_qs, u"410102199001011234"_qs}});
    TForm1& form = startOn(id);
    form.show();
    QTest::keyClicks(form.edtXM, u"Li"_qs);

    // One answer is queued for one question. Exit asks and then closes the window, and closing can
    // ask too, so the message count below must remain 1.
    m_messages.answerNext(Answer::No);
    form.WMHotKey(4103);
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(m_messages.shown().size(), 1u); // not asked again by the close
    EXPECT_EQ(m_messages.last().caption, u"保存提示");
    EXPECT_EQ(m_messages.last().text, u"是否保存当前记录！");
    EXPECT_EQ(m_messages.last().buttonTexts, (QStringList{u"是"_qs, u"否"_qs}));
    EXPECT_EQ(m_roster.value(id, u"xm"_qs).toString(), u"张三");
    // The entry time is written on saving; a null here shows that No left the whole record alone,
    // not just the name.
    EXPECT_TRUE(m_roster.value(id, u"LRSJ"_qs).isNull());
}

TEST_F(EntryWindow, ClosingTheWindowSavesAnEditedRecordOnYes)
{
    const int id = m_roster.insert({{u"xm"_qs, u"张三"_qs}, {u"sfzh"_qs, u"410102199001011234"_qs}});
    TForm1& form = startOn(id);
    form.show();
    // The typed letters go after the loaded name, so 张三 becomes 张三Li, which the saved value must
    // show.
    QTest::keyClicks(form.edtXM, u"Li"_qs);

    m_messages.answerNext(Answer::Yes);
    EXPECT_TRUE(form.close());
    EXPECT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_roster.value(id, u"xm"_qs).toString(), u"张三Li");
    // The virtual clock stands at 09:05:07. The hour is stored without a leading zero, minutes and
    // seconds with one.
    EXPECT_EQ(m_roster.value(id, u"LRSJ"_qs).toString(), u"2024/03/01 9:05:07");
}

TEST_F(EntryWindow, AnUntouchedRecordClosesWithoutAQuestion)
{
    const int id = m_roster.insert({{u"xm"_qs, u"张三"_qs}, {u"sfzh"_qs, u"410102199001011234"_qs}});
    TForm1& form = startOn(id);
    form.show();
    // Loading a record fills the boxes by program. That must not count as an edit, or closing
    // would ask about a record nobody touched.
    form.btnExit->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(m_messages.shown().empty());
}

} // namespace
