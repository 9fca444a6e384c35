/*
 * Drives the card print settings dialog through the program's real forms, while launcher, message
 * boxes, file prompts and modal dialogs are scripted. A typical test opens the roster, works the
 * dialog inside inDialog, then compares the job file picprintset.ini, the active template
 * Card.xcc, the messages and the recorded starts of the printcard program. The current record is
 * printed with a detached start; sets of records go through a job thread that starts the program
 * and waits for it, card by card. The launcher's action can therefore run on that thread, so
 * whatever it shares with a test is guarded by a mutex, and a test has to wait for the job before
 * it reads the results.
 */
#include "DialogServices.h"
#include "snapdesk/settings/TPrintSetFrm.h"
#include "snapdesk/settings/TaboutFrm.h"
#include "snapdesk/shell/AppForms.h"
#include "snapdesk/shell/TmainFrm.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestImages.h"

#include "platform/cdsdk/cdsdk.h"
#include "platform/cdsdk/cdsdk_sim.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/gbk/Gbk.h"
#include "platform/process/SystemLauncher.h"
#include "platform/profile/IniFile.h"
#include "platform/ui/ScriptedFilePrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <sys/resource.h>

using platform::process::Command;
using platform::ui::Answer;
using snapdesk::AppForms;
using snapdesk::TmainFrm;
using snapdesk::TPrintSetFrm;
using testsupport::ProgramFolder;
using testsupport::ScriptedLauncher;

namespace {

// Pads the number to two digits, so 4 gives K04 and 10 gives K10. The photo files carry the same
// text as their base name, which is how a photo and its record find each other.
QString key(int n)
{
    return u"K%1"_qs.arg(n, 2, 10, QLatin1Char('0'));
}

// A fresh program folder with a FoxPro roster of ten people K01 to K10 (sex
// alternating 男/女, age 20 + n), photos of all but K04 and K07 in the photo
// folder, and the program's forms with the roster open: key column sfzh,
// name xm, sex xb.
class CardPrint : public ::testing::Test
{
protected:
    // Can run more than once on one fixture object, after a TearDown: the table of cases below
    // does so. The folder and m_s live on between those runs; the roster, the launcher's action
    // and the forms are made anew.
    void SetUp() override
    {
        CdSdkSim_Reset();
        m_photos = m_folder.makeFolder(u"photos") + u"/"_qs;
        // Clears out whatever the folder holds, including the roster of an earlier SetUp in the
        // same program folder, so that CREATE TABLE starts from an empty directory.
        QDir(m_folder.filePath(u"sourcedata")).removeRecursively();
        m_folder.makeFolder(u"sourcedata");
        platform::db::Connection c;
        ASSERT_TRUE(c.open(u"Provider=VFPOLEDB;Data Source="_qs + m_folder.filePath(u"sourcedata")));
        ASSERT_TRUE(c.execute(
            u"CREATE TABLE roster (sfzh Character(18), xm Character(20), xb Character(2), nl Numeric(3, 0))"_qs));
        for (int n = 1; n <= 10; ++n) {
            ASSERT_TRUE(
                c.execute(u"insert into roster (sfzh, xm, xb, nl) values (?, ?, ?, ?)"_qs,
                          {key(n), u"名%1"_qs.arg(n, 2, 10, QLatin1Char('0')), n % 2 ? u"男"_qs : u"女"_qs, 20 + n}));
            if (n != 4 && n != 7) {
                m_folder.writeFile(u"photos/"_qs + key(n) + u".jpg"_qs, testsupport::solidJpeg(60, 80));
            }
        }
        // What each start of the card printing program found: its job file's
        // key column value and photo.
        m_s.launcher.setAction([this](const Command& command) {
            if (!isPrintcard(command))
                return;
            // Read at the moment of the start, because by the next start the same file describes
            // the next record. A file that cannot be loaded is noted as "?", and one without a key
            // column value as an empty string, so both show up in the comparison.
            const auto ini = platform::profile::IniFile::load(m_folder.filePath(u"picprintset.ini"));
            const std::lock_guard lock(m_mutex);
            m_printed.append(ini ? ini->value(u"fields", u"sfzh").value_or(QString()) : u"?"_qs);
        });
        // Created only after the action is in place, so the main window's own start at creation
        // passes through the action too, and isPrintcard has to sort it out.
        m_app = std::make_unique<AppForms>(m_s.services);
        main().show();
        // The photo folder set here, with its closing slash, is what the expected picname lines
        // put in front of the photo's file name.
        m_app->forms().aboutFrm->Edit1->setText(m_photos);
    }

public:
    void TearDown() override
    {
        // The forms go first, while the camera library, the scripted services and the record of
        // printed cards they may still use exist. m_mutex and m_printed are declared after m_app,
        // so without this reset they would be destroyed before it.
        m_app.reset();
        CdSdk_FinishSdk();
        CdSdkSim_Reset();
    }

    TmainFrm& main() { return *m_app->forms().mainFrm; }
    TPrintSetFrm& dialog() { return *m_app->forms().PrintSetFrm; }

    // Public like the other helpers, because the case table calls them through a plain CardPrint&,
    // which a derived test class may not do with protected members.
    void openRoster()
    {
        // The answer has to be queued before the click, since the click itself opens the file
        // prompt.
        m_s.files.answerNext(platform::ui::FilePrompt::Kind::OpenFile, m_folder.filePath(u"sourcedata/roster.dbf"));
        main().ToolButton1->click();
        main().ComboBox6->setEditText(u"xm"_qs);
        main().ComboBox1->setEditText(u"xb"_qs);
        main().ComboBox5->setEditText(u"sfzh"_qs);
        // Setting the text from code moves no keyboard focus, so the handler for leaving the key
        // column box is called by hand.
        main().ComboBox5Exit();
    }

    // Opens the dialog with the main window's button; `operate` works it.
    void inDialog(const std::function<void(TPrintSetFrm&)>& operate)
    {
        // The step runs in place of the modal loop, during the click below, so holding `operate`
        // by reference is enough. The check for unused steps afterwards proves that the click did
        // open a dialog; otherwise the expectations inside `operate` would be skipped unnoticed.
        m_s.dialogs.next([&operate](QDialog& d) {
            operate(static_cast<TPrintSetFrm&>(d));
            return testsupport::resultOf(d);
        });
        main().suiButton6->click();
        ASSERT_EQ(m_s.dialogs.unusedSteps(), 0u);
    }

    // Waits (bounded, on the event loop) until the job thread has ended.
    static void waitForJob(TPrintSetFrm& d)
    {
        QSignalSpy ended(&d, &TPrintSetFrm::printJobEnded);
        // A job that is already over would send no further signal, and waiting for one would use
        // up the whole 60 seconds and then fail.
        if (d.jobRunning()) {
            ASSERT_TRUE(ended.wait(60000));
        }
        ASSERT_FALSE(d.jobRunning());
    }

    // Returns a copy made under the lock, as the action may be appending on the job thread.
    QStringList printed()
    {
        const std::lock_guard lock(m_mutex);
        return m_printed;
    }

    // Joins caption and text with a colon, as in "警告信息:数据库中无信息!", so that one string comparison
    // checks both, and a list comparison also checks number and order.
    QStringList messages() const
    {
        QStringList texts;
        for (const auto& m : m_s.messages.shown())
            texts.append(m.caption + u':' + m.text);
        return texts;
    }

    // The main window starts a program of its own when it is created.
    static bool isPrintcard(const Command& command) { return command.program.endsWith(u"/printcard"); }

    // The starts of the card printing program.
    std::vector<ScriptedLauncher::Call> calls(ScriptedLauncher::Kind kind) const
    {
        // Tests ask for both kinds: a start of the wrong kind would mean that a single card was
        // waited for or a set was not.
        std::vector<ScriptedLauncher::Call> found;
        for (const auto& call : m_s.launcher.calls()) {
            if (call.kind == kind && isPrintcard(call.command))
                found.push_back(call);
        }
        return found;
    }

    ProgramFolder m_folder;
    QString m_photos;
    testsupport::DialogServices m_s;
    std::unique_ptr<AppForms> m_app;
    std::mutex m_mutex;
    QStringList m_printed;
};

} // namespace

// ---- the current record

TEST_F(CardPrint, CurrentRecordWritesTheJobFileExactlyAndStartsThePrinterUnwaited)
{
    openRoster();
    // Moves from the first record to the second, so the values written must come from the current
    // record and not simply from the first one.
    main().btnNextRec->click();
    main().lbPicName->setText(u"K02.jpg"_qs);
    inDialog([](TPrintSetFrm& d) {
        EXPECT_EQ(d.windowTitle(), u"打印设置"_qs);
        d.rbMode2->click();
        d.suiButton1->click();
    });
    EXPECT_TRUE(m_s.messages.shown().empty()) << messages().join(u'|').toStdString();
    EXPECT_EQ(m_folder.readFile(u"Card.xcc"), m_folder.readFile(u"xCardPrint/Card2.xcc"));
    // For record 2 the fixture gives 女, as 2 is even, and the age 20 + 2 = 22. The columns follow
    // in table order, and the blanks that pad the fixed-width Character columns are not written.
    // The comparison is by bytes, so the CRLF line ends and the GBK encoding count as well.
    const QString expected = u"[pic]\r\npicname=%1K02.jpg\r\nnamingfield=sfzh\r\nnamefield=xm\r\nsexfield=xb\r\n"
                             "IsZoomPic=1\r\n[fields]\r\nsfzh=K02\r\nxm=名02\r\nxb=女\r\nnl=22\r\n"_qs.arg(m_photos);
    EXPECT_EQ(m_folder.readFile(u"picprintset.ini"), platform::gbk::toGbk(expected).value());
    const auto started = calls(ScriptedLauncher::Kind::Detached);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].command.program, m_folder.path() + u"/printcard"_qs);
    EXPECT_TRUE(started[0].command.arguments.isEmpty());
    // Compared as directories, so a difference in spelling such as a closing slash does not
    // matter.
    EXPECT_EQ(QDir(started[0].command.workingDir), QDir(m_folder.path()));
    EXPECT_TRUE(calls(ScriptedLauncher::Kind::Waited).empty());
}

// The process may write files of at most `bytes` bytes while it lives: a
// write beyond fails (EFBIG) as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // By default SIGXFSZ ends the process. It has to be ignored before the limit is lowered,
        // so that an oversized write comes back as an error instead; the destructor undoes the two
        // steps in reverse order.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard limit stays, since an unprivileged process
        // could not raise it again when the old value is restored.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }
    // A copy's destructor would restore the old limit while the first object still relies on the
    // lowered one.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_signal)(int) = nullptr;
};

// The active template is replaced in one piece: when the chosen one is
// missing or cannot be copied, the last one stays in use.
TEST_F(CardPrint, AFailedTemplateCopyLeavesTheLastTemplateInUse)
{
    openRoster();
    // A first print with template 1 puts a known Card.xcc in place, which both failing cases below
    // must leave untouched.
    inDialog([](TPrintSetFrm& d) {
        d.rbMode1->click();
        d.suiButton1->click();
    });
    const QByteArray first = m_folder.readFile(u"xCardPrint/Card1.xcc");
    ASSERT_EQ(m_folder.readFile(u"Card.xcc"), first);
    // The copy fails only if the template is larger than the 64 bytes allowed below; a smaller one
    // would be copied in full and the case would test nothing.
    ASSERT_GT(m_folder.readFile(u"xCardPrint/Card2.xcc").size(), 64);

    const struct
    {
        const char* name;
        // The case that sets this deletes the template for the rest of the test, so it has to come
        // last.
        bool missing;
    } cases[] = {{"the copy cannot be written", false}, {"the template is missing", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.missing) {
            ASSERT_TRUE(QFile::remove(m_folder.filePath(u"xCardPrint/Card2.xcc")));
        }
        inDialog([](TPrintSetFrm& d) {
            d.rbMode2->click();
            // Lives until the end of the lambda, so the limit covers the click and not the test's
            // own file work around it.
            const FileSizeLimit full(64);
            d.suiButton1->click();
        });
        EXPECT_EQ(m_folder.readFile(u"Card.xcc"), first);
        // Names with a leading dot are listed only with QDir::Hidden; without it a leftover hidden
        // copy would go unnoticed.
        EXPECT_EQ(QDir(m_folder.path()).entryList({u"*.tmp*"_qs, u".*Card*"_qs}, QDir::Files | QDir::Hidden),
                  QStringList())
            << "no temporary copy is left";
    }
}

TEST_F(CardPrint, PhotoNamedInMixedCaseFindsItsRecordAndAnUnknownPhotoAsks)
{
    openRoster();
    // On a file system that tells case apart, this is a second file beside K05.jpg, so the photo
    // exists under exactly the name given to the window.
    m_folder.writeFile(u"photos/k05.jpg", testsupport::solidJpeg(60, 80));
    main().lbPicName->setText(u"k05.jpg"_qs);
    inDialog([](TPrintSetFrm& d) { d.suiButton1->click(); });
    // The key is the roster's K05 and not the photo's k05, so it was read from the record found.
    EXPECT_EQ(printed(), QStringList{u"K05"_qs});
    // The search also leaves the roster standing on the record it found, the fifth.
    EXPECT_EQ(main().roster.query()->recNo(), 5);

    // A photo no record names: "否" prints nothing, "是" prints the photo alone.
    m_folder.writeFile(u"photos/nobody.jpg", testsupport::solidJpeg(60, 80));
    main().lbPicName->setText(u"nobody.jpg"_qs);
    // Answers are used up in order: the first click gets No, the second Yes.
    m_s.messages.answerNext(Answer::No);
    m_s.messages.answerNext(Answer::Yes);
    inDialog([](TPrintSetFrm& d) {
        d.suiButton1->click();
        d.suiButton1->click();
    });
    ASSERT_EQ(m_s.messages.shown().size(), 2u);
    const auto& question = m_s.messages.shown()[0];
    EXPECT_EQ(question.caption, u"警告信息"_qs);
    EXPECT_EQ(question.text, u"未在数据库中发现该照片对应的基本信息，是否继续打印？"_qs);
    EXPECT_EQ(question.buttons, platform::ui::MessageButtons::YesNo);
    EXPECT_EQ(question.buttonTexts, (QStringList{u"是"_qs, u"否"_qs}));
    // One start is from K05 and one from the Yes; the No added none.
    EXPECT_EQ(calls(ScriptedLauncher::Kind::Detached).size(), 2u);
    // Nothing of the K05 job remains, neither its column names nor its [fields] section, so the
    // job file is written anew rather than updated.
    EXPECT_EQ(m_folder.readFile(u"picprintset.ini"),
              platform::gbk::toGbk(u"[pic]\r\npicname=%1nobody.jpg\r\n"_qs.arg(m_photos)).value());
}

TEST_F(CardPrint, WithoutARosterTheJobNamesThePhotoOnly)
{
    // The roster table does hold a K01, but openRoster was not called, so the job has no record to
    // draw on.
    main().lbPicName->setText(u"K01.jpg"_qs);
    inDialog([](TPrintSetFrm& d) { d.suiButton1->click(); });
    EXPECT_EQ(m_folder.readFile(u"picprintset.ini"),
              platform::gbk::toGbk(u"[pic]\r\npicname=%1K01.jpg\r\n"_qs.arg(m_photos)).value());
    EXPECT_EQ(calls(ScriptedLauncher::Kind::Detached).size(), 1u);
}

TEST_F(CardPrint, MissingChoicesAreNamedAndPrintNothing)
{
    struct Case
    {
        const char* name;
        // Runs on the main window before the dialog opens, whereas `choose` works the open dialog
        // just before the print button is clicked.
        std::function<void(CardPrint&)> arrange;
        std::function<void(TPrintSetFrm&)> choose;
        QString message;
    };
    const Case cases[] = {
        {"NoNameColumn",
         [](CardPrint& t) {
             t.openRoster();
             // A single blank must count as no choice, the same as an empty box.
             t.main().ComboBox6->setEditText(u" "_qs);
             t.main().lbPicName->setText(u"K01.jpg"_qs);
         },
         [](TPrintSetFrm&) {},
         u"提示框:请选择命名字段和姓名字段!!"_qs},
        {"NoRosterForASet",
         [](CardPrint&) {},
         [](TPrintSetFrm& d) { d.rbAll->click(); },
         u"提示框:请先连接数据库!!"_qs},
        {"NoKeyColumnForASet",
         [](CardPrint& t) {
             t.openRoster();
             t.main().ComboBox5->setEditText(QString());
         },
         [](TPrintSetFrm& d) { d.rbAll->click(); },
         u"提示框:请选择命名字段!!"_qs},
        {"UnknownConditionColumn",
         [](CardPrint& t) { t.openRoster(); },
         [](TPrintSetFrm& d) {
             d.rbCondition->click();
             // This text is not the name of a column in the roster, so the condition is turned
             // down with a message of its own, different from the one for a valid condition that
             // finds nobody.
             d.cbConditionField->setEditText(u"sfzh; drop table roster"_qs);
             d.edtFieldData1->setText(u"K01"_qs);
         },
         u"警告信息:请确认条件范围是否正确设置!"_qs},
        {"NoRecordMatches",
         [](CardPrint& t) { t.openRoster(); },
         [](TPrintSetFrm& d) {
             d.rbCondition->click();
             d.cbConditionField->setEditText(u"xm"_qs);
             d.edtFieldData1->setText(u"nobody"_qs);
         },
         u"警告信息:数据库中无信息!"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs fresh forms, since the choices of the one before would otherwise remain
        // in the boxes.
        TearDown();
        SetUp();
        // SetUp does not rebuild m_s, so old messages would be counted again. The recorded starts
        // are not cleared, and the check at the end of each pass thus covers the earlier cases as
        // well.
        m_s.messages.clear();
        c.arrange(*this);
        inDialog([&c](TPrintSetFrm& d) {
            c.choose(d);
            d.suiButton1->click();
            EXPECT_FALSE(d.jobRunning());
        });
        EXPECT_EQ(messages(), QStringList{c.message});
        EXPECT_TRUE(calls(ScriptedLauncher::Kind::Detached).empty() && calls(ScriptedLauncher::Kind::Waited).empty());
    }
}

// ---- sets of records

struct SetCase
{
    const char* name;
    std::function<void(TPrintSetFrm&)> choose;
    // The keys in the order in which the cards are to be started.
    QStringList printed;
    // The program's only argument: "1" for the front, which is the choice when a case touches no
    // side button, "2" after rbFM for the back and "3" after rbSM for both.
    QString side;
};

class CardPrintSets : public CardPrint, public ::testing::WithParamInterface<SetCase>
{
};

TEST_P(CardPrintSets, PrintTheChosenRecordsOnTheJobThread)
{
    openRoster();
    inDialog([](TPrintSetFrm& d) {
        GetParam().choose(d);
        d.suiButton1->click();
        EXPECT_TRUE(d.printing);
        waitForJob(d);
        EXPECT_FALSE(d.printing);
        EXPECT_EQ(d.suiButton1->text(), u"确定"_qs);
        EXPECT_EQ(d.pbProcess->value(), 100);
    });
    EXPECT_EQ(printed(), GetParam().printed) << messages().join(u'|').toStdString();
    EXPECT_TRUE(m_s.messages.shown().empty()) << messages().join(u'|').toStdString();
    // This loop checks how each start was made; how many there were follows from the list of keys
    // compared above.
    for (const auto& call : calls(ScriptedLauncher::Kind::Waited)) {
        EXPECT_EQ(call.command.program, m_folder.path() + u"/printcard"_qs);
        EXPECT_EQ(call.command.arguments, QStringList{GetParam().side});
        ASSERT_TRUE(call.timeout.has_value());
        EXPECT_EQ(*call.timeout, snapdesk::PrintJob::PrintTimeout);
    }
    EXPECT_TRUE(calls(ScriptedLauncher::Kind::Detached).empty());
}

// K04 and K07 are left out for want of a photo. The count of eight returns in the test of failing
// printers, both as the number of starts and in its message.
const QStringList AllWithPhotos{u"K01"_qs, u"K02"_qs, u"K03"_qs, u"K05"_qs, u"K06"_qs, u"K08"_qs, u"K09"_qs, u"K10"_qs};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Ranges, CardPrintSets,
    ::testing::Values(
        SetCase{"AllWithPhotos", [](TPrintSetFrm& d) { d.rbAll->click(); }, AllWithPhotos, u"1"_qs},
        SetCase{"AllOnBothSidesPhotoOrNot",
                [](TPrintSetFrm& d) { d.rbAll->click(); d.rbSM->click(); d.cbNoPicPrint->setChecked(false); },
                {u"K01"_qs, u"K02"_qs, u"K03"_qs, u"K04"_qs, u"K05"_qs, u"K06"_qs, u"K07"_qs, u"K08"_qs, u"K09"_qs, u"K10"_qs},
                u"3"_qs},
        SetCase{"SerialThreeToFive",
                [](TPrintSetFrm& d) { d.rbSerial->click(); d.edtSerial1->setText(u"3"_qs); d.edtSerial2->setText(u"5"_qs);
                                      // K04 lies in the range and has no photo; it is printed
                                      // because the box is cleared.
                                      d.rbFM->click(); d.cbNoPicPrint->setChecked(false); },
                {u"K03"_qs, u"K04"_qs, u"K05"_qs}, u"2"_qs},
        SetCase{"ConditionEquals",
                [](TPrintSetFrm& d) { d.rbCondition->click(); d.cbConditionField->setEditText(u"xb"_qs);
                                      // The blanks around the value are ignored. 女 stands in the
                                      // even records 2, 4, 6, 8 and 10, and K04 drops out because
                                      // it has no photo.
                                      d.edtFieldData1->setText(u" 女 "_qs); },
                {u"K02"_qs, u"K06"_qs, u"K08"_qs, u"K10"_qs}, u"1"_qs},
        SetCase{"ConditionContainsWithWildcardsAsText",
                [](TPrintSetFrm& d) { d.rbCondition->click(); d.cbConditionField->setEditText(u"XM"_qs);
                                      // The column is found although the table spells it xm. Of
                                      // the names 名01 to 名10 only the first and the last contain a
                                      // 1.
                                      d.cbLike->setChecked(true); d.edtFieldData1->setText(u"1"_qs); },
                {u"K01"_qs, u"K10"_qs}, u"1"_qs},
        SetCase{"ConditionRangeOnANumber",
                [](TPrintSetFrm& d) { d.rbCondition->click(); d.cbConditionField->setEditText(u"nl"_qs);
                                      // Both ends belong to the range: with ages of 20 + n, 23 to
                                      // 26 are records 3 to 6. K04 stays in because the box is
                                      // cleared.
                                      d.edtFieldData1->setText(u"23"_qs); d.edtFieldData2->setText(u"26"_qs);
                                      d.cbNoPicPrint->setChecked(false); },
                {u"K03"_qs, u"K04"_qs, u"K05"_qs, u"K06"_qs}, u"1"_qs},
        SetCase{"ConditionWithoutAColumnIsAll",
                [](TPrintSetFrm& d) { d.rbCondition->click(); d.cbConditionField->setEditText(QString());
                                      // With no column named, the value K01 is ignored and the
                                      // choice works like rbAll.
                                      d.edtFieldData1->setText(u"K01"_qs); },
                AllWithPhotos, u"1"_qs}),
    testsupport::RowName());
// clang-format on

TEST_F(CardPrint, BadSequenceNumbersAreNamedAndPrintNothing)
{
    openRoster();
    struct Case
    {
        const char* first;
        const char* last;
        QString message;
    };
    // Covers text and zero as lower bound, text as upper bound, a reversed range, and an upper
    // bound beyond the ten records. The last row must stay last, because the check after the loop
    // looks at what it leaves in the box.
    const Case cases[] = {{"a", "3", u"请输入一个合法的正整数!"_qs},
                          {"0", "3", u"请输入一个合法的正整数!"_qs},
                          {"1", "x", u"请输入一个合法的正整数!"_qs},
                          {"5", "3", u"顺序号范围的取值下限不能超过取值上限"_qs},
                          {"1", "20", u"顺序号范围的取值上限不能超过记录数10"_qs}};
    inDialog([&](TPrintSetFrm& d) {
        d.rbSerial->click();
        for (const Case& c : cases) {
            m_s.messages.clear();
            d.edtSerial1->setText(QString::fromLatin1(c.first));
            d.edtSerial2->setText(QString::fromLatin1(c.last));
            d.suiButton1->click();
            ASSERT_EQ(m_s.messages.shown().size(), 1u) << c.first << "-" << c.last;
            EXPECT_EQ(m_s.messages.shown()[0].caption, u"警告信息"_qs);
            EXPECT_EQ(m_s.messages.shown()[0].text, c.message);
            EXPECT_FALSE(d.jobRunning());
        }
        // The last row typed 20; the dialog has replaced it with the highest number allowed, the
        // record count.
        EXPECT_EQ(d.edtSerial2->text(), u"10"_qs);
    });
    EXPECT_TRUE(calls(ScriptedLauncher::Kind::Detached).empty() && calls(ScriptedLauncher::Kind::Waited).empty());
}

TEST_F(CardPrint, CancelStopsBeforeTheNextRecordAndANewPrintWaitsForTheJobToEnd)
{
    openRoster();
    // The second card's program runs until the test lets it end.
    std::mutex gateMutex;
    // Serves both directions: the action reports a start through it, and the test lets the waiting
    // card go through it. Each waiter checks its own condition, so being woken by the other's
    // notice does no harm.
    std::condition_variable gate;
    bool released = false;
    int started = 0;
    // Replaces the action set by SetUp, so printed() gathers nothing here and the test counts
    // starts instead.
    m_s.launcher.setAction([&](const Command&) {
        std::unique_lock lock(gateMutex);
        ++started;
        gate.notify_all();
        if (started == 2)
            gate.wait(lock, [&] { return released; });
    });
    inDialog([&](TPrintSetFrm& d) {
        d.rbAll->click();
        d.suiButton1->click();
        {
            std::unique_lock lock(gateMutex);
            // Blocks the test's own thread without running the event loop, so the first card has
            // to finish and the second to start on the job thread alone.
            ASSERT_TRUE(gate.wait_for(lock, std::chrono::seconds(60), [&] { return started == 2; }));
        }
        EXPECT_EQ(d.suiButton1->text(), u"取消"_qs);
        // The same button prints and cancels; while a job is printing it reads 取消. The cancel
        // takes effect in the dialog at once, although the second card's program is still held at
        // the gate.
        d.suiButton1->click();
        EXPECT_FALSE(d.printing);
        EXPECT_EQ(d.suiButton1->text(), u"确定"_qs);

        // The cancelled job still waits for its card: no second job starts.
        d.suiButton1->click();
        EXPECT_EQ(messages(), QStringList{u"警告信息:上一个打印任务正在结束,请稍候再打印!"_qs});
        {
            const std::lock_guard lock(gateMutex);
            released = true;
        }
        gate.notify_all();
        EXPECT_LT(d.pbProcess->value(), 100) << "the reports on the way are not shown after a cancel";
        waitForJob(d);
        EXPECT_EQ(d.pbProcess->value(), 100) << "the job's last report fills the bar";
        EXPECT_EQ(d.suiButton1->text(), u"确定"_qs);
    });
    // Of the eight cards due, the first had ended and the second was under way when the cancel
    // came; the third is never started.
    EXPECT_EQ(calls(ScriptedLauncher::Kind::Waited).size(), 2u);
}

TEST_F(CardPrint, ReturnCancelsAndClosesTheDialog)
{
    openRoster();
    std::mutex gateMutex;
    std::condition_variable gate;
    bool released = false;
    bool first = false;
    m_s.launcher.setAction([&](const Command&) {
        std::unique_lock lock(gateMutex);
        first = true;
        gate.notify_all();
        // Holds the first card, so that the dialog is certain to be closed while a program is
        // still running.
        gate.wait(lock, [&] { return released; });
    });
    inDialog([&](TPrintSetFrm& d) {
        d.rbAll->click();
        d.suiButton1->click();
        std::unique_lock lock(gateMutex);
        ASSERT_TRUE(gate.wait_for(lock, std::chrono::seconds(60), [&] { return first; }));
        // Released before the click, so that the dialog's code does not run with the gate's mutex
        // held.
        lock.unlock();
        d.suiButton2->click();
        EXPECT_FALSE(d.printing);
        // Checked while the card is still held, which shows that closing does not wait for the
        // running program.
        EXPECT_FALSE(d.isVisible());
        lock.lock();
        released = true;
        lock.unlock();
        gate.notify_all();
    });
    // The dialog object belongs to the forms and outlives its closing, so its job can still be
    // waited for. This must happen before the test returns, because the job thread uses the gate
    // variables, which are locals of this function.
    waitForJob(dialog());
    EXPECT_EQ(calls(ScriptedLauncher::Kind::Waited).size(), 1u);
}

TEST_F(CardPrint, APrinterThatCannotStartOrHangsDoesNotStopTheJob)
{
    openRoster();
    m_s.launcher.setFailure(u"no such program"_qs);
    inDialog([&](TPrintSetFrm& d) {
        d.rbAll->click();
        d.suiButton1->click();
        waitForJob(d);
        EXPECT_EQ(d.pbProcess->value(), 100);
    });
    // A start that fails is recorded too, so eight entries mean that the job went on to the next
    // card after each failure.
    EXPECT_EQ(calls(ScriptedLauncher::Kind::Waited).size(), AllWithPhotos.size());
    EXPECT_TRUE(m_s.messages.shown().empty());

    // A program ended after the time-out is a failure the operator sees.
    m_s.launcher.setFailure(QString());
    m_s.launcher.setOutcome({true, true, -1});
    inDialog([&](TPrintSetFrm& d) {
        // The dialog is the same object as before and still has rbAll chosen, so a click is enough
        // to run all eight cards again.
        d.suiButton1->click();
        waitForJob(d);
    });
    EXPECT_EQ(messages(), QStringList{u"警告信息:有8张卡片的打印程序超时未结束,已被终止!"_qs});
}

TEST_F(CardPrint, TheRealPrinterPrintsTheCardIntoAPdfFile)
{
    openRoster();
    m_folder.writeFile(u"printcard.ini", "[output]\r\npdf=card.pdf\r\n");
    platform::process::SystemLauncher system;
    // Stays -1 if the program is never started and becomes -2 if it could not be run, so a failed
    // check tells the two apart. The job thread writes it, and the test reads it only after
    // waitForJob.
    int exitCode = -1;
    m_s.launcher.setAction([&](const Command& command) {
        if (!isPrintcard(command))
            return;
        const auto ran = system.runAndWait(command, std::chrono::seconds(120));
        exitCode = ran ? ran->exitCode : -2;
    });
    inDialog([](TPrintSetFrm& d) {
        d.rbMode4->click();
        d.rbSerial->click();
        // Equal bounds make a set of one card, K02, which has a photo and so is not passed over.
        d.edtSerial1->setText(u"2"_qs);
        d.edtSerial2->setText(u"2"_qs);
        d.rbSM->click();
        d.suiButton1->click();
        waitForJob(d);
    });
    EXPECT_EQ(exitCode, 0);
    const QByteArray pdf = m_folder.readFile(u"card.pdf");
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_TRUE(pdf.contains("/Subtype /Image"));
    EXPECT_EQ(pdf.count("/MediaBox"), 2); // front and back
}

// ---- the dialog's own controls

TEST_F(CardPrint, PreviewsFollowTemplateAndSideAndRangeChoicesEnableTheirControls)
{
    openRoster();
    inDialog([](TPrintSetFrm& d) {
        // One entry for each roster column: sfzh, xm, xb and nl.
        EXPECT_EQ(d.cbConditionField->count(), 4);
        EXPECT_EQ(d.cbConditionField->currentText(), u"sfzh"_qs);
        const QImage front1 = d.ImgMode->pixmap().toImage();
        ASSERT_FALSE(front1.isNull());
        // Fitted: the full width of the panel, centred down.
        EXPECT_EQ(d.ImgMode->width(), d.plPic->width());
        EXPECT_EQ(d.ImgMode->y(), (d.plPic->height() - d.ImgMode->height()) / 2);
        d.rbAll->click(); // enables the sides
        d.rbFM->click();
        const QImage back1 = d.ImgMode->pixmap().toImage();
        EXPECT_NE(back1, front1);
        d.rbSM->click();
        d.rbMode3->click();
        // Template 3 was chosen while both sides were selected, yet the back of template 1 is
        // still shown. The picture changes only when a single side is chosen again below.
        EXPECT_EQ(d.ImgMode->pixmap().toImage(), back1); // both sides: the picture stays
        d.rbZM->click();
        // Template 3 is an upright card: the full height, centred across.
        EXPECT_EQ(d.ImgMode->height(), d.plPic->height());
        EXPECT_EQ(d.ImgMode->x(), (d.plPic->width() - d.ImgMode->width()) / 2);

        struct Row
        {
            QRadioButton* choice;
            bool sides;
            bool condition;
            bool serial;
        };
        // The order makes the controls change state along the way: the serial boxes go off, on and
        // off again, and rbCurrent at the end has to disable the sides that the three rows before
        // it had enabled.
        for (const Row& r : {Row{d.rbAll, true, false, false},
                             Row{d.rbSerial, true, false, true},
                             Row{d.rbCondition, true, true, false},
                             Row{d.rbCurrent, false, false, false}}) {
            r.choice->click();
            EXPECT_EQ(d.rbFM->isEnabled(), r.sides) << r.choice->objectName().toStdString();
            EXPECT_EQ(d.cbNoPicPrint->isEnabled(), r.sides);
            EXPECT_EQ(d.cbLike->isEnabled(), r.condition);
            EXPECT_EQ(d.edtFieldData2->isEnabled(), r.condition);
            EXPECT_EQ(d.edtSerial1->isEnabled(), r.serial);
            EXPECT_TRUE(d.cbAutoSizePic->isEnabled());
        }
    });
}
