/*
 * Checks the photo statistics of a roster: how many people have a photo, how many do not, and who
 * the latter are, as a GBK text file and as a print preview. A test calls start(), usually opens a
 * table, then goes through ToolButton3 and the dialog's buttons or calls BuildPrintData directly
 * with a print flag and a file path. Answers for dialogs and file prompts are queued before the
 * click that needs them. Results are read back from the written file, the temp.mdb workspace, the
 * report object and the recorded messages.
 */
#include "RosterWindowFixture.h"
#include "snapdesk/settings/TForm4.h"
#include "snapdesk/settings/TfrmDataSum.h"

#include "platform/gbk/Gbk.h"
#include "platform/report/Report.h"

#include <QPrintPreviewDialog>

#include <gtest/gtest.h>

using platform::report::ReportObject;
using platform::ui::FilePrompt;
using rostertest::RosterWindow;

namespace {

const QString Header = u"编号\t姓名\t性别\t辅助字段1\t辅助字段2"_qs;

// The roster fixture with a second FoxPro table whose keys and names test the
// import's edges, and the statistics dialog driven through its buttons.
class DataSum : public RosterWindow
{
protected:
    void SetUp() override
    {
        RosterWindow::SetUp();
        // Rows: a key with blanks around it (its photo is there), a person
        // without a name, a key of only blanks, a key that climbs out of the
        // photo folder, and two people without photos in reverse order of fz2.
        foxPro(u"sourcedata"_qs,
               {u"CREATE TABLE people (bh Character(30), xm Character(20), xb Character(2), fz1 Character(10), "
                "fz2 Character(10))"_qs,
                u"INSERT INTO people VALUES ('  110101199001011234', '张三', '男', 'b', 'z')"_qs,
                u"INSERT INTO people VALUES ('P2', '', '女', 'a', 'a')"_qs,
                u"INSERT INTO people VALUES ('   ', '无号', '女', 'a', 'a')"_qs,
                u"INSERT INTO people VALUES ('../photos/a003', '越界', '男', 'c', 'y')"_qs,
                u"INSERT INTO people VALUES ('P5', '赵六', '女', 'a', 'x')"_qs,
                u"INSERT INTO people VALUES ('P6', '孙七', '', 'b', 'w')"_qs});
    }

    // The two arguments name the columns for the auxiliary fields; an empty string leaves that
    // field unchosen. Setting the texts moves no focus, so the exit handler of the key box is
    // called by hand once all five boxes are filled. Messages from the loading are dropped, so a
    // test sees only what comes later.
    void openPeople(const QString& auxiliary1, const QString& auxiliary2)
    {
        openFile(m_folder.filePath(u"sourcedata/people.dbf"));
        main().ComboBox6->setEditText(u"xm"_qs);
        main().ComboBox1->setEditText(u"xb"_qs);
        main().ComboBox2->setEditText(auxiliary1);
        main().ComboBox3->setEditText(auxiliary2);
        main().ComboBox5->setEditText(u"bh"_qs);
        main().ComboBox5Exit();
        m_messages.clear();
    }

    snapdesk::TfrmDataSum& dialog() { return *m_app->forms().frmDataSum; }

    // Opens the statistics dialog from the tool bar and, inside it, saves to
    // a file; returns the file's lines.
    QStringList saveThroughDialog()
    {
        const QString path = m_folder.filePath(u"out/DataStatistic.txt");
        // The folder must exist beforehand: a save into a missing folder writes no file and shows
        // no message.
        m_folder.makeFolder(u"out");
        // Both answers are queued before ToolButton3 is clicked, because that click runs the
        // dialog and returns only after the lambda has closed it.
        m_files.answerNext(FilePrompt::Kind::SaveFile, path);
        m_dialogs.next([this](QDialog& shown) {
            EXPECT_EQ(&shown, &dialog());
            dialog().btnSave->click();
            return int(QDialog::Rejected);
        });
        main().ToolButton3->click();
        if (!QFile::exists(path))
            return {};
        const QByteArray bytes = m_folder.readFile(u"out/DataStatistic.txt");
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        // Equal counts rule out a bare line feed: a file of five lines has five of each.
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << "every line ends with CR LF";
        auto text = platform::gbk::fromGbk(bytes);
        EXPECT_TRUE(text) << "the file is GBK";
        // Splitting leaves an empty piece after the last CR LF, which is skipped; blank lines
        // would vanish the same way, so line counts in the tests cover non-empty lines only.
        return text ? text->split(u"\r\n"_qs, Qt::SkipEmptyParts) : QStringList();
    }

    // Presses "打印" and returns the report the preview showed.
    platform::report::Report* previewThroughDialog()
    {
        bool previewed = false;
        // Two dialogs are scripted in the order they open: the statistics dialog first, then the
        // preview that its print button brings up while the first is still open.
        m_dialogs.next([this](QDialog&) {
            dialog().btnPrint->click();
            return int(QDialog::Rejected);
        });
        // Capturing the local by reference works because the click below returns only after both
        // lambdas have run.
        m_dialogs.next([&previewed](QDialog& shown) {
            previewed = qobject_cast<QPrintPreviewDialog*>(&shown) != nullptr;
            return int(QDialog::Rejected);
        });
        main().ToolButton3->click();
        EXPECT_TRUE(previewed);
        return m_app->forms().Form4->QuickRep1();
    }

    void expectOneMessage(const QString& text, platform::ui::MessageIcon icon)
    {
        // ASSERT leaves only this helper, not the calling test; it keeps shown()[0] from being
        // read when no message was recorded.
        ASSERT_EQ(m_messages.shown().size(), 1u) << messageTexts().join(u"|"_qs).toStdString();
        EXPECT_EQ(m_messages.shown()[0].caption, u"提示框"_qs);
        EXPECT_EQ(m_messages.shown()[0].text, text);
        EXPECT_EQ(m_messages.shown()[0].icon, icon);
    }
    void expectOneWarning(const QString& text) { expectOneMessage(text, platform::ui::MessageIcon::Warning); }
};

TEST_F(DataSum, SavesCountsAndTheListOfPeopleWithoutPhotos)
{
    start();
    openRoster();
    m_messages.clear();
    const QStringList lines = saveThroughDialog();
    EXPECT_EQ(lines,
              (QStringList{u"\t\t\t照片拍摄统计表"_qs,
                           u"数据库记录3条\t实拍2人\t未拍1人"_qs,
                           u"尚未拍摄人员名单"_qs,
                           Header,
                           u"11010119851231567X\t李四\t女\t \t "_qs}));
    expectOneMessage(u"保存成功!!"_qs, platform::ui::MessageIcon::Information);
    // The most recent prompt is the save; earlier entries may come from opening the roster.
    const FilePrompt& prompt = m_files.shown().back();
    EXPECT_EQ(prompt.kind, FilePrompt::Kind::SaveFile);
    EXPECT_TRUE(prompt.start.endsWith(u"/DataStatistic"_qs));
    EXPECT_EQ(prompt.filter, u"文本文件(*.txt)"_qs);
    EXPECT_EQ(prompt.defaultSuffix, u"txt"_qs);
    EXPECT_EQ(main().lblState->text(), QString());
}

TEST_F(DataSum, ImportSkipsRowsWithoutKeyOrNameAndLooksPhotosUpByTheTrimmedKey)
{
    start();
    // With no first auxiliary column, fz2 decides the order: w, x, y gives P6, P5, ../photos/a003,
    // the reverse of the order of insertion.
    openPeople(QString(), u"fz2"_qs);
    const QStringList lines = saveThroughDialog();
    // Imported: the blank-padded key, the climbing key and P5, P6; the
    // climbing key names no photo of the folder. Ordered by fz2 alone. An
    // empty DBF value reads as NULL and is written as an empty text.
    EXPECT_EQ(lines,
              (QStringList{u"\t\t\t照片拍摄统计表"_qs,
                           u"数据库记录4条\t实拍1人\t未拍3人"_qs,
                           u"尚未拍摄人员名单"_qs,
                           Header,
                           u"P6\t孙七\t\t \tw"_qs,
                           u"P5\t赵六\t女\t \tx"_qs,
                           u"../photos/a003\t越界\t男\t \ty"_qs}));

    // The key keeps its blanks in the print data.
    platform::db::Connection print;
    // The provider string names Jet, but the workspace file itself is an SQLite database, which is
    // why rowid can be used for the order below.
    ASSERT_TRUE(print.open(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_qs + m_folder.filePath(u"temp.mdb")));
    platform::db::Query q(print);
    // The order by rowid puts the first inserted person first, the one whose key has two leading
    // blanks. The photo was found by the trimmed key, yet fld0 keeps the blanks.
    q.setSql(u"select fld0, fld5, fld6 from XWCode order by rowid"_qs);
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.value(0).toString(), u"  110101199001011234"_qs);
    EXPECT_EQ(q.value(1).toString(), u" "_qs);
    EXPECT_EQ(q.value(2).toString(), u" "_qs);
}

TEST_F(DataSum, ListIsOrderedByTheFirstThenTheSecondAuxiliaryColumn)
{
    start();
    // fz1 outranks fz2: its values a, b, c give P5, P6, ../photos/a003, while fz2 alone would put
    // P6 (w) before P5 (x).
    openPeople(u"fz1"_qs, u"fz2"_qs);
    const QStringList lines = saveThroughDialog();
    // Seven lines are four of heading, up to the column titles, and three people, so mid(4) starts
    // at the first person.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.mid(4),
              (QStringList{u"P5\t赵六\t女\ta\tx"_qs, u"P6\t孙七\t\tb\tw"_qs, u"../photos/a003\t越界\t男\tc\ty"_qs}));
}

TEST_F(DataSum, EveryoneShotEndsTheFileAfterItsHeader)
{
    // Adds the photo of the one person the roster otherwise lists as missing, so the counts move
    // from 2 and 1 to 3 and 0.
    m_folder.writeFile(u"photos/11010119851231567X.jpg", rostertest::jpeg(30, 40));
    start();
    openRoster();
    const QStringList lines = saveThroughDialog();
    // Guards the indexing below; with nobody to list, the column titles are the fourth and last
    // line.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], u"数据库记录3条\t实拍3人\t未拍0人"_qs);
    EXPECT_EQ(lines[3], Header);
}

TEST_F(DataSum, PreviewShowsTheCountsAndTheList)
{
    start();
    openRoster();
    m_messages.clear();
    platform::report::Report* report = previewThroughDialog();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(m_messages.shown().empty()) << messageTexts().join(u"|"_qs).toStdString();
    const std::pair<const char*, const char*> counts[] = {{"lblCount", "3"}, {"lblCount1", "2"}, {"lblCount2", "1"}};
    for (const auto& [name, value] : counts) {
        ReportObject* text = report->find(QString::fromLatin1(name), ReportObject::Kind::Text);
        ASSERT_NE(text, nullptr) << name;
        EXPECT_EQ(text->text, QString::fromLatin1(value)) << name;
    }
    EXPECT_EQ(report->value(0, u"fld0"_qs), u"11010119851231567X"_qs);
    EXPECT_EQ(report->value(0, u"fld1"_qs), u"李四"_qs);
    // Only one person lacks a photo, so row 1 lies past the end of the data and reads as an empty
    // text.
    EXPECT_EQ(report->value(1, u"fld0"_qs), QString());

    // A4 portrait, one page, written as a PDF.
    EXPECT_EQ(report->pageCount(), 1);
    const QImage page = report->renderImages(50).at(0);
    // A4 is 210 x 297 mm; at 50 dots per inch that is 210 / 25.4 * 50 = 413 by 297 / 25.4 * 50 =
    // 585 pixels, rounded.
    EXPECT_EQ(page.size(), QSize(413, 585));
    ASSERT_TRUE(report->exportPdf(m_folder.filePath(u"statistics.pdf")));
    EXPECT_TRUE(m_folder.readFile(u"statistics.pdf").startsWith("%PDF-"));
}

TEST_F(DataSum, NoRosterAsksForADataSourceAndTouchesNothing)
{
    start();
    // Removed first, so that a temp.mdb found afterwards could only have been made by the call
    // under test.
    QFile::remove(m_folder.filePath(u"temp.mdb"));
    main().BuildPrintData(false, m_folder.filePath(u"x.txt"));
    expectOneWarning(u"请连接数据源!!"_qs);
    EXPECT_FALSE(m_folder.exists(u"temp.mdb"));
    EXPECT_FALSE(m_folder.exists(u"x.txt"));
}

TEST_F(DataSum, KeyOrNameNotChosenIsRefusedAfterTheWorkspaceIsReplaced)
{
    start();
    openRoster();
    // A name of blanks counts as not chosen.
    main().ComboBox6->setEditText(u"  "_qs);
    // The plain text serves as a marker: finding an SQLite header in its place shows that the
    // workspace was rebuilt before the fields were checked.
    m_folder.writeFile(u"temp.mdb", "old workspace");
    m_messages.clear();
    main().BuildPrintData(false, m_folder.filePath(u"x.txt"));
    expectOneWarning(u"请选择编码字段和姓名字段!"_qs);
    EXPECT_TRUE(m_folder.readFile(u"temp.mdb").startsWith("SQLite format 3"));
    EXPECT_FALSE(m_folder.exists(u"x.txt"));
}

TEST_F(DataSum, AColumnTheRosterDoesNotHaveIsRefusedByTheDataLayer)
{
    start();
    openRoster();
    // The column name carries SQL of its own. It must end in one critical message, with no output
    // file and the roster table still in place.
    main().ComboBox2->setEditText(u"xm from roster; drop table roster; --"_qs);
    m_messages.clear();
    main().BuildPrintData(false, m_folder.filePath(u"x.txt"));
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.shown()[0].icon, platform::ui::MessageIcon::Critical);
    EXPECT_FALSE(m_folder.exists(u"x.txt"));
    EXPECT_TRUE(m_folder.exists(u"sourcedata/roster.dbf"));
}

TEST_F(DataSum, CancelledOrUnwritableSaveShowsNothing)
{
    start();
    openRoster();
    m_messages.clear();
    m_files.cancelNext(FilePrompt::Kind::SaveFile);
    m_dialogs.next([this](QDialog&) {
        dialog().btnSave->click();
        return int(QDialog::Rejected);
    });
    main().ToolButton3->click();
    EXPECT_TRUE(m_messages.shown().empty());

    // The second way to fail: the path is given directly, but its folder does not exist. The
    // message list is still empty from the cancelled save, so it needs no clearing.
    main().BuildPrintData(false, m_folder.filePath(u"no-such-folder/x.txt"));
    EXPECT_TRUE(m_messages.shown().empty()) << messageTexts().join(u"|"_qs).toStdString();
    EXPECT_FALSE(m_folder.exists(u"no-such-folder/x.txt"));
}

TEST_F(DataSum, MissingReportTemplateIsReported)
{
    start();
    openRoster();
    QFile::remove(m_folder.filePath(u"FastReport/PhotoStatistic.xml"));
    m_messages.clear();
    // True selects the printed report instead of the text file, so the path stays empty; the
    // message must name the template that could not be loaded.
    main().BuildPrintData(true, QString());
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_TRUE(m_messages.shown()[0].text.contains(u"PhotoStatistic.xml"_qs));
}

} // namespace
