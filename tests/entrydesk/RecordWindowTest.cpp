/*
 * Drives the entry window as an operator would and checks what it shows, asks and writes to the
 * roster. A test first puts photo files and records in place, then opens the window through
 * startOn, acts on its boxes and buttons, and reads the outcome from the widgets, the recorded
 * messages and the roster itself. Answers to questions are queued before the step that raises
 * them. The larger group runs on SQLite and on DBF; two further tests need DBF alone because they
 * depend on column widths in bytes.
 */
#include "entrydesk/RecordRules.h"
#include "tests/entrydesk/EntryWindowFixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace entrydesk;
using entrydesk::testing::Backend;
using entrydesk::testing::EntryWindow;
using entrydesk::testing::jpeg;
using platform::ui::Answer;
using platform::ui::MessageIcon;

namespace {

const QString Key = u"410102199001011234"_qs;

// The same cases on a SQLite and on a DBF roster.
class RecordWindow : public EntryWindow, public ::testing::WithParamInterface<Backend>
{
protected:
    RecordWindow()
        : EntryWindow(GetParam())
    {}

    // Accepts either form of an emptied column: null or exactly one blank. A text that is empty
    // but not null fails the check.
    bool blankOrNull(int id, const QString& column) const
    {
        const QVariant v = m_roster.value(id, column);
        return v.isNull() || v.toString() == u" ";
    }
};

TEST_P(RecordWindow, LoadShowsTheFieldsPhotosAndStatus)
{
    // The two pictures differ in size, so the checks on 300x400 and on width 725 would notice if
    // the labels were swapped.
    m_folder.writeFile(u"photos/"_qs + Key + u".jpg"_qs, jpeg(300, 400));
    m_folder.writeFile(u"photos/XWScanPic/"_qs + Key + u".JPG"_qs, jpeg(725, 1000));
    const int id = m_roster.insert({{u"sfzh"_qs, Key},
                                    {u"shi"_qs, u"郑州"_qs},
                                    {u"xm"_qs, u"张三"_qs},
                                    {u"xb"_qs, u"男"_qs},
                                    {u"mz"_qs, u"回"_qs},
                                    {u"csrq"_qs, u"1990-1-5"_qs},
                                    {u"ZZYXQ"_qs, u"2030/12/31 00:00:00"_qs},
                                    {u"dzyj"_qs, u"zs@163.com"_qs},
                                    {u"LRSJ"_qs, u"2020/01/01"_qs}});
    TForm1& form = startOn(id);

    EXPECT_TRUE(m_messages.shown().empty());
    EXPECT_EQ(form.edtSHI->text(), u"郑州");
    EXPECT_EQ(form.edtXM->text(), u"张三");
    EXPECT_EQ(form.cbbXB->currentText(), u"男");
    EXPECT_EQ(form.cbbMZ->currentText(), u"回");
    EXPECT_EQ(form.dtpCSRQ->date(), QDate(1990, 1, 5));
    EXPECT_EQ(form.dtpZZYXQ->date(), QDate(2030, 12, 31));
    // The stored address is split in front of the @ sign, which stays with the suffix in the combo
    // box.
    EXPECT_EQ(form.edtDZYJaQZ->text(), u"zs");
    EXPECT_EQ(form.cbbDZYJaHZ->currentText(), u"@163.com");
    EXPECT_TRUE(form.edtZJHM->text().isEmpty());
    ASSERT_FALSE(form.imgPicture->pixmap().isNull());
    EXPECT_EQ(form.imgPicture->pixmap().size(), QSize(300, 400));
    ASSERT_FALSE(form.imgSLT->pixmap().isNull());
    EXPECT_EQ(form.imgSLT->pixmap().width(), 725);
    EXPECT_EQ(form.currentId, id);
    EXPECT_EQ(form.lblZTXS->text(), u"  录入范围：所有    当前编号：%1"_qs.arg(id));
    EXPECT_FALSE(form.recordSaved);
}

TEST_P(RecordWindow, SavingWritesEveryFieldWithTheEntryTimeAndBlanksForEmptyOnes)
{
    const int id = m_roster.insert({{u"sfzh"_qs, Key}, {u"xm"_qs, u"(null)"_qs}, {u"dzyj"_qs, u"abc"_qs}});
    const int other = m_roster.insert({{u"sfzh"_qs, u"x"_qs}, {u"xm"_qs, u"李四"_qs}});
    TForm1& form = startOn(id);
    // The stored text (null) is shown as an empty box, and saving then replaces it with a blank or
    // null.
    EXPECT_TRUE(form.edtXM->text().isEmpty());
    EXPECT_TRUE(form.edtDZYJaQZ->text().isEmpty());
    EXPECT_EQ(form.cbbDZYJaHZ->currentText(), u"abc");

    form.edtXZDZ->setText(u"  人民路1号 "_qs);
    form.btnSave->click();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().caption, u"保存");
    EXPECT_EQ(m_messages.last().text, u"保存成功");
    EXPECT_TRUE(form.recordSaved);

    EXPECT_EQ(m_roster.value(id, u"xzdz"_qs).toString(), u"人民路1号");
    // An address without an @ goes whole into the suffix box. On saving, the empty prefix counts
    // as one blank, so abc comes back as a blank followed by abc.
    EXPECT_EQ(m_roster.value(id, u"dzyj"_qs).toString(), u" abc");
    EXPECT_EQ(m_roster.value(id, u"LRSJ"_qs).toString(), u"2024/03/01 9:05:07");
    for (const char* column : {"xm", "shi", "csrq", "ZZYXQ", "sldw"})
        EXPECT_TRUE(blankOrNull(id, QString::fromLatin1(column))) << column;
    EXPECT_EQ(m_roster.value(other, u"xm"_qs).toString(), u"李四");
    EXPECT_TRUE(m_roster.value(other, u"LRSJ"_qs).isNull());

    // At exactly midnight the entry time is the date alone.
    m_clock.advance(std::chrono::hours(14) + std::chrono::minutes(54) + std::chrono::seconds(53));
    // The clock stood at 9:05:07; adding 14:54:53 brings it to 24:00:00, the first moment of the
    // next day, hence 2024/03/02 with no time.
    form.btnSave->click();
    EXPECT_EQ(m_roster.value(id, u"LRSJ"_qs).toString(), u"2024/03/02");
}

TEST_P(RecordWindow, AStoredDateThePickerCannotShowIsKeptUnlessTheOperatorSetsIt)
{
    // One date has no separators and the other is a word, so neither reaches its picker; both show
    // ZeroDate instead.
    const int id = m_roster.insert({{u"sfzh"_qs, Key}, {u"csrq"_qs, u"19900105"_qs}, {u"ZZYXQ"_qs, u"长期"_qs}});
    TForm1& form = startOn(id);
    EXPECT_EQ(form.dtpCSRQ->date(), ZeroDate);
    EXPECT_EQ(form.dtpZZYXQ->date(), ZeroDate);
    EXPECT_EQ(form.currentId, id); // the display went on

    // Saving with the pickers untouched must write the stored texts back as they were. Writing
    // ZeroDate here would destroy a value the operator never saw.
    form.btnSave->click();
    EXPECT_EQ(m_roster.value(id, u"csrq"_qs).toString(), u"19900105");
    EXPECT_EQ(m_roster.value(id, u"ZZYXQ"_qs).toString(), u"长期");

    // Setting one picker replaces just that column, now with slashes and two-digit parts; the
    // other keeps its old text.
    form.dtpCSRQ->setDate(QDate(1990, 1, 5));
    form.btnSave->click();
    EXPECT_EQ(m_roster.value(id, u"csrq"_qs).toString(), u"1990/01/05");
    EXPECT_EQ(m_roster.value(id, u"ZZYXQ"_qs).toString(), u"长期");
}

TEST_P(RecordWindow, TheQuestionComesOnlyForCountedChangesNotYetSaved)
{
    const int id = m_roster.insert({{u"sfzh"_qs, Key}, {u"xm"_qs, u"张三"_qs}, {u"mz"_qs, u"汉"_qs}});
    TForm1& form = startOn(id);
    form.show();

    // The ethnic group and the dates are not counted.
    QTest::keyClicks(form.cbbMZ->lineEdit(), u"x"_qs);
    form.dtpCSRQ->setDate(QDate(2000, 1, 1));
    EXPECT_TRUE(form.AskToSave());
    EXPECT_TRUE(m_messages.shown().empty());

    // A typed character is; "否" moves on without writing.
    form.LoadAndShowRecord(*form.recordById(id));
    QTest::keyClicks(form.edtXM, u"a"_qs);
    m_messages.answerNext(Answer::No);
    EXPECT_TRUE(form.AskToSave());
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().text, u"是否保存当前记录！");
    EXPECT_EQ(m_messages.last().icon, MessageIcon::Information);
    EXPECT_EQ(m_roster.value(id, u"xm"_qs).toString(), u"张三");
    EXPECT_TRUE(m_roster.value(id, u"LRSJ"_qs).isNull());

    // After "保存成功" further typing asks nothing and writes nothing.
    form.LoadAndShowRecord(*form.recordById(id));
    form.btnSave->click();
    QTest::keyClicks(form.edtXM, u"b"_qs);
    // Drops the message from the save, so that the empty list below speaks for AskToSave alone.
    m_messages.clear();
    EXPECT_TRUE(form.AskToSave());
    EXPECT_TRUE(m_messages.shown().empty());
    EXPECT_EQ(m_roster.value(id, u"xm"_qs).toString(), u"张三");

    // Choosing from a combo box counts; "是" saves without a confirmation.
    form.LoadAndShowRecord(*form.recordById(id));
    // setCurrentIndex emits currentIndexChanged but not activated, which Qt keeps for choices made
    // by the user, so the window has to notice the change without the latter.
    form.cbbXB->setCurrentIndex(1); // the operator picks "女"
    m_messages.answerNext(Answer::Yes);
    EXPECT_TRUE(form.AskToSave());
    ASSERT_EQ(m_messages.shown().size(), 1u);
    // The entry time proves the write, since the single message was the question itself and no
    // success message follows a Yes.
    EXPECT_EQ(m_roster.value(id, u"LRSJ"_qs).toString(), u"2024/03/01 9:05:07");
}

TEST_P(RecordWindow, WithoutARecordNothingIsAskedOrSaved)
{
    TForm1& form = start();
    form.edtXM->setText(u"张三"_qs);
    EXPECT_TRUE(form.AskToSave());
    form.btnSave->click();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().text, u"无记录可保存！");
}

TEST_P(RecordWindow, WithoutCameraSettingsThePhotoIsReportedAndTheRecordStillShown)
{
    ASSERT_TRUE(QFile::remove(m_folder.filePath(u"dispPic/xwcam.ini")));
    const int id = m_roster.insert({{u"sfzh"_qs, Key}, {u"xm"_qs, u"张三"_qs}});
    TForm1& form = startOn(id);
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().caption, u" ");
    EXPECT_EQ(m_messages.last().text, u"读取照片文件失败！");
    EXPECT_EQ(form.edtXM->text(), u"张三");
    EXPECT_EQ(form.currentId, id);
}

TEST_P(RecordWindow, AKeyThatNamesNoPlainFileShowsNoPicture)
{
    m_folder.writeFile(u"secret.jpg", jpeg(10, 10));
    writeCameraSettings(m_folder.filePath(u"photos") + u"/"_qs);
    // Joined to the photo folder and .jpg, this key would lead to photos/../secret.jpg, the
    // picture written above outside that folder. Both labels must stay empty, and without a
    // message.
    const int plain = m_roster.insert({{u"sfzh"_qs, u"../secret"_qs}});
    TForm1& form = startOn(plain);
    EXPECT_TRUE(m_messages.shown().empty());
    EXPECT_TRUE(form.imgPicture->pixmap().isNull());
    EXPECT_TRUE(form.imgSLT->pixmap().isNull());
}

INSTANTIATE_TEST_SUITE_P(Rosters,
                         RecordWindow,
                         ::testing::Values(Backend::Sqlite, Backend::Dbf),
                         [](const ::testing::TestParamInfo<Backend>& param) {
                             return param.param == Backend::Sqlite ? "Sqlite" : "Dbf";
                         });

// ---- values the roster cannot take (a DBF name column of 10 bytes)

class DbfRecordWindow : public EntryWindow
{
protected:
    DbfRecordWindow()
        : EntryWindow(Backend::Dbf)
    {}
};

TEST_F(DbfRecordWindow, AValueThatDoesNotFitIsReportedAndNothingIsWritten)
{
    const int id = m_roster.insert({{u"sfzh"_qs, Key}, {u"xm"_qs, u"张三"_qs}});
    TForm1& form = startOn(id);
    // The byte counts follow from GBK, which takes two bytes for a Chinese character and one for a
    // Latin letter: six characters make 12 bytes, and 24 characters plus ABC make 51. The first
    // passes the limit of 10, the second that of 50 by one byte.
    const struct
    {
        QLineEdit* box;
        QString text;
        QString message; // its beginning
    } cases[] = {
        // Too long for its column: named before the save, no data-layer text.
        {form.edtXM,
         u"欧阳司马诸葛"_qs,
         u"“姓名”的内容有 12 个字节，数据库中这一栏最多 10 个字节。记录没有保存，请改短后再保存。"_qs},
        {form.edtXZDZ,
         u"北京市海淀区中关村大街一号院二号楼三单元四层五号"_qs + u"ABC"_qs,
         u"“现住地址”的内容有 51 个字节，数据库中这一栏最多 50 个字节。记录没有保存，请改短后再保存。"_qs},
        // A character GBK lacks: the data layer's reason follows our sentence.
        {form.edtXM, u"张\U0001F600"_qs, u"保存失败，当前记录没有写入数据库。\n"_qs},
    };
    for (const auto& c : cases) {
        m_messages.clear();
        // Both boxes go back to fitting content before each case, so only the value under test can
        // make the save fail.
        form.edtXM->setText(u"张三"_qs);
        form.edtXZDZ->clear();
        c.box->setText(c.text);
        form.btnSave->click();
        ASSERT_EQ(m_messages.shown().size(), 1u) << c.text.toStdString();
        EXPECT_EQ(m_messages.last().icon, MessageIcon::Critical);
        EXPECT_TRUE(m_messages.last().text.startsWith(c.message)) << m_messages.last().text.toStdString();
        EXPECT_FALSE(form.recordSaved);
        EXPECT_EQ(m_roster.value(id, u"xm"_qs).toString(), u"张三");
        EXPECT_TRUE(m_roster.value(id, u"xzdz"_qs).isNull());
        // Even the entry time stays null, so the save was refused as a whole and not after part of
        // the row was written.
        EXPECT_TRUE(m_roster.value(id, u"LRSJ"_qs).isNull());
    }
}

TEST_F(DbfRecordWindow, ASaveThatFailsOnCloseKeepsTheWindowOpen)
{
    const int id = m_roster.insert({{u"sfzh"_qs, Key}, {u"xm"_qs, u"张三"_qs}});
    TForm1& form = startOn(id);
    form.show();
    // Ten letters join the four bytes of the stored name, 14 in all, which is over the column's
    // limit of 10.
    QTest::keyClicks(form.edtXM, u"abcdefghij"_qs);

    m_messages.answerNext(Answer::Yes);
    form.btnExit->click();
    EXPECT_TRUE(form.isVisible());
    // The first message is the question, the second the error from the save it started. The window
    // stays because the changes would otherwise be lost.
    ASSERT_EQ(m_messages.shown().size(), 2u);
    EXPECT_EQ(m_messages.last().icon, MessageIcon::Critical);

    // Shortened, the same question saves it and the program ends.
    form.edtXM->setText(u"张三丰"_qs);
    m_messages.answerNext(Answer::Yes);
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(m_roster.value(id, u"xm"_qs).toString(), u"张三丰");
}

} // namespace
