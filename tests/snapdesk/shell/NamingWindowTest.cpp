/*
 * Drives the main window through its widgets and handlers and checks what a photo leaves behind:
 * the saved file, the original, the roster's image column, the take log, the photo store and the
 * messages shown. A typical test calls startNaming, then openPeople, sets the mode in about(),
 * calls placeShot and nameShot, and reads the results back. Answers to dialogs and message boxes
 * are queued before the call that opens them, because that call does not return until the box is
 * answered. Derived fixtures add a photo already taken, the rename dialog or a simulated camera.
 * Tests that loop over cases keep one window, so they put back the record, messages and ports they
 * depend on; the login test starts a new program for each case.
 */
#include "NamingFixture.h"
#include "snapdesk/core/PhotoNaming.h"
#include "snapdesk/imaging/TfrmModifyPic.h"
#include "snapdesk/settings/TfrmModiPicName.h"
#include "tests/snapdesk/SimulatedCameras.h"
#include "tests/snapdesk/settings/DialogServices.h"
#include "tests/snapdesk/shell/OneShotListener.h"

#include "common/settings/HeadExtractFile.h"
#include "platform/gbk/Gbk.h"
#include "platform/textfile/TextFile.h"

#include <QApplication>

#include <cerrno>
#include <chrono>
#include <climits>

namespace namingtest {

namespace {

using platform::ui::Answer;
using platform::ui::MessageButtons;
using platform::ui::MessageIcon;
using snapdesk::PhotoKeyOf;

// The index in People is one less than the record number: this is record 1, and the next constant,
// index 1, is record 2 in both roster kinds, since the rows are inserted in array order.
const Person& Zhang = People[0];
const Person& Li = People[1];

// ---- the naming roads, from shot to named, logged and relayed photo

struct RoadCase
{
    const char* name;
    const char16_t* mode; // as the camera settings file names it
    // Switches on the rename dialog, which proposes a numbered name when the plain one is taken.
    // Record 1 already has a photo in the folder, so the proposal there ends in "_1", a key the
    // photo store does not know. That is why those rows expect a failed upload.
    bool manyPhotos;
    RosterKind roster;
    // Counted from 1, as moveTo and recNo count, so the person is People[record - 1].
    int record; // the current record when the shot is named
    const char16_t* file;
    const Person* stored; // the person whose stored photo it becomes; nullptr: the store knows no such person
    // A successful upload puts the person's name in front of the text; a failed one has no name to
    // show.
    const char16_t* transferText;
    // Also tells the test whether an automatic move must be pending: in this table both happen on
    // the by-field rows and on no others.
    bool imageColumn; // written into the current record, which then moves on
};

// clang-format off
const RoadCase RoadCases[] = {
    {"ByFieldFoxPro",     u"按数据库", false, RosterKind::FoxPro, 2, u"11010119851231567X.jpg",   &Li,     u"李四照片上传成功", true},
    {"ByFieldSqlite",     u"按数据库", false, RosterKind::Sqlite, 2, u"11010119851231567X.jpg",   &Li,     u"李四照片上传成功", true},
    {"ManyPhotosFoxPro",  u"按数据库", true,  RosterKind::FoxPro, 1, u"110101199001011234_1.jpg", nullptr, u"照片上传失败",     true},
    {"ManyPhotosSqlite",  u"按数据库", true,  RosterKind::Sqlite, 1, u"110101199001011234_1.jpg", nullptr, u"照片上传失败",     true},
    {"Automatic",         u"自动命名", false, RosterKind::FoxPro, 1, u"XWpic_00001.jpg",          nullptr, u"照片上传失败",     false},
    {"Manual",            u"手工命名", false, RosterKind::FoxPro, 1, u"11010119851231567X.jpg",   &Li,     u"李四照片上传成功", false},
};
// clang-format on

void PrintTo(const RoadCase& road, std::ostream* out)
{
    *out << road.name;
}

// GoogleTest builds a new fixture object for each row, so a row starts with its own folder,
// roster, store and listener.
class NamingRoad : public NamingWindow, public ::testing::WithParamInterface<RoadCase>
{
};

// One body covers the three naming roads. What differs sits in the row: for "ByFieldFoxPro" the
// current record 2 gives the file name, the photo goes to the store and into record 2, and the
// move then leads to record 3. The automatic and manual rows pass the same checks with the column
// left empty and no move pending.
TEST_P(NamingRoad, EndsAsANamedPhotoWithItsOriginalTakeLogUploadAndRecord)
{
    const RoadCase& c = GetParam();
    startNaming();
    openPeople(c.roster);
    TmainFrm& m = main();
    about().selectNamingMode(QString::fromUtf16(c.mode));
    about().cbMultiPic->setChecked(c.manyPhotos);
    about().cbAutoMove->setChecked(true);
    // The blanks are deliberate: the delay has to be read as 3 despite them, which the interval of
    // 3000 ms below confirms.
    about().edtDelayTime->setText(u" 3 "_qs);
    ASSERT_TRUE(m.roster.query()->moveTo(c.record));
    logIn(u"admin"_qs);
    // The bytes are kept because the saved file, the stored photo and the image column are
    // compared with them. They differ from m_original, so a mix-up of the fitted and the uncropped
    // picture would show.
    const QByteArray photo = placeShot();
    if (c.manyPhotos) {
        // Runs inside nameShot, when the rename dialog opens. The cast to a reference throws if a
        // different dialog comes up, so a wrong dialog cannot pass unnoticed.
        m_dialogs.next([](QDialog& dialog) {
            auto& rename = dynamic_cast<snapdesk::TfrmModiPicName&>(dialog);
            EXPECT_EQ(rename.edtPicName->text(), u"110101199001011234_1.jpg"_qs);
            rename.btnOK->click();
            return rename.result();
        });
    }
    // The view makes this a comparison of texts; comparing the two pointers directly would compare
    // addresses.
    if (QStringView(c.mode) == u"手工命名")
        typeManualName(u" 11010119851231567X "_qs);

    nameShot();

    const QString file = QString::fromUtf16(c.file);
    // No message also means no overwrite question: these rows use names that are still free. The
    // check for unused steps then shows that the expected dialog really did open.
    EXPECT_EQ(m_messages.shown().size(), 0u) << messageTexts().join(u"|"_qs).toStdString();
    EXPECT_EQ(m_dialogs.unusedSteps(), 0u);
    EXPECT_EQ(m_folder.readFile(u"photos/"_qs + file), photo);
    EXPECT_EQ(m_folder.readFile(u"photos/XWOriginal/"_qs + file), m_original);
    EXPECT_FALSE(QFile::exists(m.shotFilePath)) << "the shot file goes once the photo is saved";
    EXPECT_EQ(m.lbPicName->text(), file);
    EXPECT_TRUE(m.photoList.Entries().contains(target(file)));
    EXPECT_EQ(takeLog(), QStringList{file + u"|admin"_qs});
    // The settings file remembers the full path, whereas the label above shows the bare file name.
    EXPECT_EQ(platform::profile::getString(m_folder.filePath(u"xwpicdrv.ini"), u"lastpic", u"pic", u"", 1000),
              target(file));

    // One ADD, with the photo, reached the listener.
    const QStringList lines = relayLines(1);
    // Has to be fatal, because the first line is read next.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(u"上传["_qs + m_relayFolder.filePath(u"transfer/"_qs) + PhotoKeyOf(file)))
        << lines[0].toStdString();
    EXPECT_EQ(m.LblCSSinfo->text(), QString::fromUtf16(c.transferText));
    EXPECT_FALSE(m.LblCSSinfo->isHidden());
    // The button for sending again is hidden exactly when the store took the photo.
    EXPECT_EQ(m.sbtnReCss->isHidden(), c.stored != nullptr);
    if (c.stored) {
        EXPECT_EQ(storedPhoto(*c.stored), photo);
    }
    EXPECT_EQ(m.lastTransferPhoto, target(file));

    // The image column of exactly the record the photo was named after.
    const auto rows = imageColumn(c.roster);
    // The person comes from the record and not from the file name, because a numbered file such as
    // 110101199001011234_1.jpg still belongs to the record of 110101199001011234.
    const QString named = QString::fromUtf16(People[c.record - 1].key);
    // Goes through the whole roster, so a photo written into a neighbour's record fails as surely
    // as one missing from its own.
    for (const auto& [key, bytes] : rows)
        EXPECT_EQ(bytes, c.imageColumn && key == named ? photo : QByteArray()) << key.toStdString();

    // By field, the next person comes once the delay has passed.
    EXPECT_EQ(m.autoMoveTimer->isActive(), c.imageColumn);
    if (c.imageColumn) {
        EXPECT_EQ(m.autoMoveTimer->interval(), 3000);
        // The save itself must not move the record; it stays until the timer's handler runs.
        EXPECT_EQ(m.roster.query()->recNo(), c.record);
        // Calls the handler directly, which spares the test the three seconds. The rows use
        // records 1 and 2 of three, so there is a next record to reach.
        m.autoMoveTimerTimer();
        EXPECT_EQ(m.roster.query()->recNo(), c.record + 1);
        EXPECT_EQ(relayLines(1).size(), 1) << "the next person's photo is not uploaded";
    }
    // The starting number was 1 and was used for XWpic_00001.jpg, so the next shot must find 2.
    if (QStringView(c.mode) == u"自动命名") {
        EXPECT_EQ(about().suiEdit3->text(), u"2"_qs);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, NamingRoad, ::testing::ValuesIn(RoadCases), testsupport::RowName());

// Record 1 is the right one for this test, because the folder already holds a photo under that
// person's key. Naming by field therefore meets an existing file without any preparation.
TEST_F(NamingWindow, TheOverwriteQuestionKeepsOrReplacesTheOlderPhoto)
{
    startNaming();
    openPeople(RosterKind::FoxPro);
    TmainFrm& m = main();
    // Uploads are off, so saving is tested without the listener.
    about().cbOpenCss->setChecked(false);
    const QByteArray older = m_folder.readFile(u"photos/110101199001011234.jpg");
    // Shows another person's photo first. After the refusal the window has to come back to it,
    // which the label checks, and its bytes must not end up in the record of the person just
    // declined.
    m.ShowPhoto(target(u"a003.JPG"_qs));

    // Declined: the older photo stays, the shot goes, the photo shown before
    // is back, and the closing steps write no other person's photo.
    placeShot();
    m_messages.answerNext(Answer::Cancel);
    m.suiButton3Click();
    // The closing steps run after a refusal too, as in nameShot, so they have to cope with a shot
    // that was not saved.
    m.ShotClosingSteps();
    ASSERT_EQ(m_messages.shown().size(), 1u) << messageTexts().join(u"|"_qs).toStdString();
    const auto& question = m_messages.shown()[0];
    EXPECT_EQ(question.caption, u"提示框"_qs);
    EXPECT_EQ(question.text, target(u"110101199001011234.jpg已存在,确定覆盖?"_qs));
    EXPECT_EQ(question.buttons, MessageButtons::OkCancel);
    EXPECT_EQ(question.icon, MessageIcon::Warning);
    EXPECT_EQ(m_folder.readFile(u"photos/110101199001011234.jpg"), older);
    EXPECT_FALSE(QFile::exists(m.shotFilePath));
    EXPECT_EQ(m.lbPicName->text(), u"a003.JPG"_qs);
    EXPECT_FALSE(m_folder.exists(u"photos/XWOriginal/110101199001011234.jpg"));
    for (const auto& [key, bytes] : imageColumn(RosterKind::FoxPro))
        EXPECT_TRUE(bytes.isEmpty()) << key.toStdString();

    // Confirmed: the new photo takes the name.
    const QByteArray photo = placeShot(300);
    m_messages.answerNext(Answer::Ok);
    m.suiButton3Click();
    m.ShotClosingSteps();
    EXPECT_EQ(m_folder.readFile(u"photos/110101199001011234.jpg"), photo);
    // The column that stayed empty after the refusal is filled now, for the person whose name the
    // photo took.
    EXPECT_EQ(imageColumn(RosterKind::FoxPro)[QString::fromUtf16(Zhang.key)], photo);
}

// A save the operator declines stays on the person, with the automatic move
// on: no record is written and no move to the next person is pending.
TEST_F(NamingWindow, ADeclinedSaveStaysOnThePerson)
{
    struct Case
    {
        const char* name;
        // Chooses the prompt the operator declines: false leads to the overwrite question, true to
        // the rename dialog.
        bool manyPhotos;
    };
    const Case cases[] = {
        {"overwrite declined", false},
        {"rename cancelled", true},
    };
    startNaming();
    openPeople(RosterKind::FoxPro);
    TmainFrm& m = main();
    about().cbOpenCss->setChecked(false);
    about().cbAutoMove->setChecked(true);
    about().edtDelayTime->setText(u"2"_qs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        about().cbMultiPic->setChecked(c.manyPhotos);
        // Record 1 has a photo in the folder, without which the first case would get no overwrite
        // question.
        ASSERT_TRUE(m.roster.query()->moveTo(1));
        placeShot();
        if (c.manyPhotos) {
            m_dialogs.next([](QDialog& dialog) {
                dynamic_cast<snapdesk::TfrmModiPicName&>(dialog).btnCancel->click();
                return dialog.result();
            });
        } else {
            m_messages.answerNext(Answer::Cancel);
        }
        // On the by-field road nameShot goes on to the closing steps even when nothing was saved,
        // so this also covers what they do after a refusal.
        nameShot();
        EXPECT_EQ(m_dialogs.unusedSteps(), 0u);
        EXPECT_FALSE(m.autoMoveTimer->isActive()) << "no move to the next person is pending";
        // Together with the idle timer this shows that the person was neither left at once nor
        // will be left later.
        EXPECT_EQ(m.roster.query()->recNo(), 1);
        for (const auto& [key, bytes] : imageColumn(RosterKind::FoxPro))
            EXPECT_TRUE(bytes.isEmpty()) << key.toStdString();
    }
}

// The operator who moves on by hand while the automatic move is pending has
// done the move: the timer does not move once more past the next person.
TEST_F(NamingWindow, AMoveByHandDuringTheDelayTakesThePlaceOfTheAutomaticOne)
{
    startNaming();
    openPeople(RosterKind::FoxPro);
    TmainFrm& m = main();
    about().cbOpenCss->setChecked(false);
    about().cbAutoMove->setChecked(true);
    about().edtDelayTime->setText(u"2"_qs);
    // Starting at record 1 leaves two records to move to, so a second move would be visible as
    // record 3 instead of 2.
    ASSERT_TRUE(m.roster.query()->moveTo(1));
    placeShot();
    m_messages.answerNext(Answer::Ok); // the person's photo is there: replaced
    nameShot();
    ASSERT_TRUE(m.autoMoveTimer->isActive());

    // Uses the button as the operator would, so the check below covers the button's own handling
    // of the pending timer.
    m.btnNextRec->click();
    EXPECT_EQ(m.roster.query()->recNo(), 2);
    EXPECT_FALSE(m.autoMoveTimer->isActive()) << "the pending move would skip the second person";
}

// A name that is no plain file name GBK can hold is refused with its reason:
// nothing is written, logged or sent, the shot stays, and an automatic number
// stays where it was.
TEST_F(NamingWindow, RefusedNamesSayWhyAndKeepTheShot)
{
    // The fourth row has to be inserted before openPeople reads the roster. Its key holds slashes,
    // so naming by field would build a path out of the photo folder.
    foxPro(u"sourcedata"_qs, {u"insert into people (id, sfzh, xm) values (4, '../etc', '赵六')"_qs});
    startNaming();
    openPeople(RosterKind::FoxPro);
    ASSERT_FALSE(HasFatalFailure());
    TmainFrm& m = main();
    logIn(u"admin"_qs);
    // Taken before the first attempt and compared after the last one, so a file left by one of the
    // four cases is found.
    const QStringList before = QDir(m_target).entryList(QDir::Files);

    struct Case
    {
        const char16_t* mode;
        // Runs after the mode is selected and before the shot is placed. Each one sets up a single
        // reason for refusal.
        std::function<void()> prepare;
        // A part of the message, enough to tell the reasons apart without fixing the whole
        // wording.
        const char16_t* reason;
    };
    // The order matters, because the settings carry over from case to case: the third puts back
    // the prefix that the second spoiled, and the fourth puts back the number that the third
    // spoiled. In another order a case could be refused for the reason of its predecessor.
    const Case cases[] = {
        {u"按数据库", [&] { m.roster.query()->moveTo(4); }, u"不能含有 \"/\""},
        {u"自动命名", [&] { about().suiEdit1->setText(u"a:b"_qs); }, u"不能含有 \":\""},
        {u"自动命名",
         [&] {
             about().suiEdit1->setText(u"XWpic"_qs);
             about().suiEdit3->setText(u"1x"_qs);
         },
         u"不是整数"},
        {u"自动命名",
         [&] {
             // The number is valid again here, so the prefix remains as the one thing to refuse.
             // An emoji has no code in GBK.
             about().suiEdit3->setText(u"1"_qs);
             about().suiEdit1->setText(u"😀"_qs);
         },
         u"无法保存的字符"},
    };
    for (const Case& c : cases) {
        m_messages.clear();
        about().selectNamingMode(QString::fromUtf16(c.mode));
        c.prepare();
        const QByteArray shot = placeShot();
        // Read after prepare, so it is the number the case starts with, even when that is the
        // unusable "1x".
        const QString startNumber = about().suiEdit3->text();
        nameShot();
        ASSERT_EQ(m_messages.shown().size(), 1u) << QString::fromUtf16(c.reason).toStdString();
        EXPECT_TRUE(m_messages.last().text.contains(QString::fromUtf16(c.reason)))
            << m_messages.last().text.toStdString();
        // Compared by content: a shot file that is still there but was rewritten would fail too.
        EXPECT_EQ(m_folder.readFile(u"PC_CAMERA_TEMP.jpg"), shot) << "the shot stays";
        EXPECT_EQ(about().suiEdit3->text(), startNumber);
    }
    EXPECT_EQ(QDir(m_target).entryList(QDir::Files), before);
    // Even the folder for originals must not appear, since a refused name stops the road before
    // the original is stored.
    EXPECT_FALSE(m_folder.exists(u"photos/XWOriginal"));
    EXPECT_TRUE(takeLog().isEmpty());
    EXPECT_TRUE(m.LblCSSinfo->isHidden());
    EXPECT_FALSE(m.autoMoveTimer->isActive());
    for (const auto& [key, bytes] : imageColumn(RosterKind::FoxPro))
        EXPECT_TRUE(bytes.isEmpty()) << key.toStdString();
}

// A save that fails says in our words what failed and what stayed, with the
// system's reason after it: no take-log row, no photo, and the camera's own
// file (a camera that transfers into the photo folder) does not stay there
// to join the photo list.
TEST_F(NamingWindow, AFailedSaveLeavesNoTakeLogRowAndNoCameraFile)
{
    // Both roads go through the same failure, so the two cases share their checks and differ in
    // how the name is obtained.
    struct Case
    {
        const char* name;
        const char16_t* mode;
    };
    const Case cases[] = {
        {"by field", u"按数据库"},
        {"by hand", u"手工命名"},
    };
    startNaming();
    openPeople(RosterKind::FoxPro);
    TmainFrm& m = main();
    logIn(u"admin"_qs);
    about().cbAutoMove->setChecked(true);
    ASSERT_TRUE(m.roster.query()->moveTo(1));
    // The photo's name is held by a folder: writing the photo fails.
    const QString name = QString::fromUtf16(Zhang.key) + u".jpg"_qs;
    // The file has to go first, because a folder cannot be made under a name that a file holds.
    // The folder then blocks the photo in both cases.
    QFile::remove(target(name));
    m_folder.makeFolder(u"photos/"_qs + name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        about().selectNamingMode(QString::fromUtf16(c.mode));
        placeShot();
        const QString cameraFile = target(u"FV000005.JPG"_qs);
        ASSERT_TRUE(QFile::copy(m.shotFilePath, cameraFile));
        // Points the window at a shot inside the photo folder, as with a camera that transfers
        // there. If the file stayed after the failure, it would look like one more photo of the
        // folder.
        m.shotFilePath = cameraFile;
        if (QStringView(c.mode) == u"手工命名")
            typeManualName(QString::fromUtf16(Zhang.key));
        // Answers the overwrite question, which comes because the folder counts as something
        // existing under that name.
        m_messages.answerNext(Answer::Ok);
        nameShot();

        // The overwrite question is the first message and the report of the failure the second,
        // which is why the text is taken from the last one.
        ASSERT_EQ(m_messages.shown().size(), 2u) << messageTexts().join(u"|"_qs).toStdString();
        const QString text = m_messages.last().text;
        EXPECT_TRUE(text.startsWith(u"像片"_qs + target(name) + u"保存失败,本次拍摄未保存"_qs)) << text.toStdString();
        // EISDIR is the error for writing to a name that is a folder. Its text comes from the
        // system, so the test does not depend on the language of the machine.
        EXPECT_TRUE(text.endsWith(u"原因: "_qs + qt_error_string(EISDIR))) << text.toStdString();
        EXPECT_FALSE(QFile::exists(cameraFile)) << "the camera's file is no photo of the folder";
        EXPECT_FALSE(m.photoList.Entries().contains(cameraFile));
        EXPECT_TRUE(takeLog().isEmpty());
        EXPECT_TRUE(m.LblCSSinfo->isHidden()) << "nothing is uploaded";
        EXPECT_FALSE(m.autoMoveTimer->isActive());
        // The automatic move is on, yet a failed save must leave the operator on the person whose
        // photo is missing.
        EXPECT_EQ(m.roster.query()->recNo(), 1);
    }
    for (const auto& [key, bytes] : imageColumn(RosterKind::FoxPro))
        EXPECT_TRUE(bytes.isEmpty()) << key.toStdString();
}

// The manual naming dialog refuses a name whose file, or the temporary file
// the save writes beside it, would be longer than the file system allows.
TEST_F(NamingWindow, TheManualNamingDialogRefusesANameTooLongForTheFileSystem)
{
    startNaming();
    TmainFrm& m = main();
    about().selectNamingMode(u"手工命名"_qs);
    about().cbOpenCss->setChecked(false);
    // The limit counts bytes and includes the extension, which is why the names below are built
    // from it by subtracting.
    const qsizetype longest = platform::textfile::longestReplaceableName();
    ASSERT_GT(longest, 200);
    // With a NAME_MAX of 255 this requires a limit of at most 235.
    ASSERT_LE(longest + 20, NAME_MAX) << "room for the temporary's suffix";
    // With a limit of 230, this is 226 letters, and ".jpg" brings the file name to exactly 230:
    // the longest name that must be accepted.
    const QString fits = QString(longest - 4, u'a');
    // With a limit of 230 and a NAME_MAX of 255, the first is 227 letters, 231 bytes with the
    // extension, one too many. The second gives 251 bytes, which the file system would take but
    // which leaves no room for the temporary's suffix. The third has 76 characters, 80 with the
    // extension, but needs 76 * 3 + 4 = 232 bytes, so counting characters would let it through.
    const QStringList tooLong = {
        QString(longest - 3, u'a'),
        QString(NAME_MAX - 8, u'a'),
        QString(longest / 3, u'照'), // three bytes each on the disk
    };
    const QByteArray photo = placeShot();
    const QString cameraFile = target(u"FV000005.JPG"_qs);
    ASSERT_TRUE(QFile::copy(m.shotFilePath, cameraFile));
    m.shotFilePath = cameraFile;
    // The dialog object belongs to the program and exists before it is shown, so the step below
    // can use it directly instead of casting its argument.
    snapdesk::TForm5& form = *m_app->forms().Form5;
    m_dialogs.next([&](QDialog&) {
        // The refused names are tried in one showing: the dialog must survive each refusal and
        // still accept the name that fits.
        for (const QString& name : tooLong) {
            form.edtName->setText(name);
            form.btnOK->click();
            EXPECT_EQ(form.closedByOk, 0) << "the dialog stays open";
        }
        form.edtName->setText(fits);
        form.btnOK->click();
        return form.result();
    });
    nameShot();

    // One message for each refused name and none for the one that fits.
    ASSERT_EQ(m_messages.shown().size(), static_cast<size_t>(tooLong.size()))
        << messageTexts().join(u"|"_qs).toStdString();
    for (const auto& shown : m_messages.shown()) {
        EXPECT_EQ(shown.caption, u"信息提示"_qs);
        EXPECT_TRUE(shown.text.startsWith(u"像片名称太长"_qs)) << shown.text.toStdString();
    }
    EXPECT_EQ(m_folder.readFile(u"photos/"_qs + fits + u".jpg"_qs), photo);
    EXPECT_FALSE(QFile::exists(cameraFile));
}

// ---- the manual naming dialog

TEST_F(NamingWindow, ManualNamingChecksTheNameAndSendsTheCertificateTypeItRemembers)
{
    startNaming();
    TmainFrm& m = main();
    about().selectNamingMode(u"手工命名"_qs);
    // The dialog takes over this text as its first proposal, which the step below checks.
    m.suiEdit1->setText(u"搜索词"_qs);
    snapdesk::TForm5& form = *m_app->forms().Form5;
    EXPECT_EQ(form.windowTitle(), u"手工命名"_qs);
    EXPECT_EQ(form.cmbCardType->currentText(), u"其他证件"_qs);
    EXPECT_TRUE(form.cardTypeText.isEmpty());

    // The store does not know this name, so the listener is given a ready reply: code 0 for
    // success, with the name that the window then puts in front of its text.
    common::transfer::TransferReply reply{0, u"周八"_qs, {}, {}};
    testsupport::OneShotListener listener(*common::transfer::encodeReply(reply, common::transfer::CommandAdd));
    about().sEdtPort->setText(listener.port());
    const QByteArray photo = placeShot();
    m_dialogs.next([&](QDialog&) {
        EXPECT_EQ(form.edtName->text(), u"搜索词"_qs) << "the search box's text is offered";
        // A number that fails the check under "身份证", a blank after it included.
        form.cmbCardType->setCurrentText(u"身份证"_qs);
        // The eighteen digits are valid in themselves: the weighted sum of the first seventeen is
        // 126, 126 mod 11 is 5, and 5 stands for the check digit 7. So it is the blank at the end
        // that brings up the label. The card test further down uses the same number without the
        // blank and is accepted.
        form.edtName->setText(u"110101199001011237 "_qs);
        form.btnOK->click();
        EXPECT_FALSE(form.lblShowMsg->isHidden());
        // A name that is no plain file name.
        form.cmbCardType->setCurrentText(u"军官证"_qs);
        form.cmbCardTypeChange();
        form.edtName->setText(u"a/b"_qs);
        form.btnOK->click();
        // Rejected is also the result of a dialog that has not been closed yet, so this shows that
        // neither attempt got through.
        EXPECT_EQ(form.result(), QDialog::Rejected);
        form.edtName->setText(u"周八"_qs);
        form.btnOK->click();
        return form.result();
    });
    nameShot();

    // The one message belongs to the name with the slash; the failed number check speaks through
    // the label in the dialog and opens no box.
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.shown()[0].caption, u"信息提示"_qs);
    EXPECT_TRUE(m_messages.shown()[0].text.contains(u"a/b.jpg"_qs));
    EXPECT_EQ(form.chosenFileName, u"周八.jpg"_qs);
    EXPECT_EQ(form.cardTypeText, u"军官证"_qs);
    EXPECT_EQ(m_folder.readFile(u"photos/周八.jpg"), photo);
    EXPECT_EQ(m.LblCSSinfo->text(), u"周八照片上传成功"_qs);
    // The request carries the type the operator chose, in GBK.
    const QByteArray sent = listener.received();
    // The text fields follow the photo, each closed by a line break: type, name, command.
    // Comparing the end of the request together with the photo also shows that nothing stands
    // between them.
    EXPECT_TRUE(sent.endsWith(photo + *platform::gbk::toGbk(u"军官证\r\n周八\r\nADD\r\n")))
        << sent.right(40).toHex().toStdString();
    EXPECT_EQ(
        platform::profile::getString(m_folder.filePath(u"xwCertificatesType.ini"), u"setting", u"cname", u"", 100),
        u"军官证"_qs);

    // The next showing selects the remembered type; cancelling asks first,
    // ends the shot, and leaves the folder as it was.
    form.cmbCardType->setCurrentText(u"外国护照"_qs);
    const QByteArray second = placeShot(300);
    m_dialogs.next([&](QDialog&) {
        EXPECT_EQ(form.cmbCardType->currentText(), u"军官证"_qs);
        // The first answer takes the cancelling back and the dialog stays open, so the second call
        // can ask again and end it.
        m_messages.answerNext(Answer::Cancel);
        form.btnCancelClick();
        m_messages.answerNext(Answer::Ok);
        form.btnCancelClick();
        return form.result();
    });
    m_messages.clear();
    // Called directly for its return value: false tells the caller to leave out the closing steps,
    // as nameShot does.
    EXPECT_FALSE(m.ManualNamingRoad());
    ASSERT_EQ(m_messages.shown().size(), 2u);
    EXPECT_EQ(m_messages.shown()[1].text, u"确定放弃保存该照片?"_qs);
    EXPECT_TRUE(form.chosenFileName.isEmpty());
    EXPECT_FALSE(QFile::exists(m.shotFilePath));
    // The two photos the folder started with and the one saved above; the abandoned shot has added
    // nothing.
    EXPECT_EQ(QDir(m_target).entryList(QDir::Files, QDir::Name),
              (QStringList{u"110101199001011234.jpg"_qs, u"a003.JPG"_qs, u"周八.jpg"_qs}));

    // A photo of the name is overwritten only once the operator confirms.
    about().cbOpenCss->setChecked(false);
    // A third width, so that the file read at the end can be told from the first photo.
    const QByteArray third = placeShot(320);
    m_dialogs.next([&](QDialog&) {
        form.edtName->setText(u"周八"_qs);
        m_messages.answerNext(Answer::Cancel);
        form.btnOK->click();
        EXPECT_EQ(form.closedByOk, 0) << "the dialog stays open";
        m_messages.answerNext(Answer::Ok);
        form.btnOK->click();
        return form.result();
    });
    m_messages.clear();
    nameShot();
    // The same question twice, once declined and once confirmed, within one showing of the dialog.
    ASSERT_EQ(m_messages.shown().size(), 2u);
    EXPECT_EQ(m_messages.shown()[0].text, target(u"周八.jpg已存在,确定覆盖?"_qs));
    EXPECT_EQ(m_messages.shown()[0].caption, u"信息提示"_qs);
    EXPECT_EQ(m_folder.readFile(u"photos/周八.jpg"), third);
}

TEST_F(NamingWindow, ACardOnTheReaderFillsTheManualNameWhileTheWindowsPollIsHeld)
{
    // The simulated reader and its card are set up before the program starts, so the program finds
    // them when reading is switched on.
    SynSim_SetReader(1001);
    SynSimCard card{};
    card.name = "周八";
    card.sexCode = "1";
    card.nationCode = "01";
    card.born = "19900307";
    card.idNumber = "110101199001011237";
    ASSERT_EQ(SynSim_PutCard(&card), 1);
    startNaming();
    TmainFrm& m = main();
    // Switching this on starts the window's own poll, which the ASSERT below needs as the starting
    // point.
    about().cbSynIDCard->setChecked(true);
    about().cbOpenCss->setChecked(false);
    about().selectNamingMode(u"手工命名"_qs);
    ASSERT_TRUE(m.TmrID->isActive());
    snapdesk::TForm5& form = *m_app->forms().Form5;
    const QByteArray photo = placeShot();
    // Two timers could read the same card: the window's, which looks the person up in the roster,
    // and the dialog's, which fills in the name. While the dialog is open the second has to run
    // and the first has to rest.
    m_dialogs.next([&](QDialog&) {
        EXPECT_FALSE(m.TmrID->isActive()) << "the window's poll would move the record";
        EXPECT_TRUE(form.TmrID1->isActive());
        EXPECT_FALSE(form.LblShowID->isHidden());
        // Runs one poll by hand, so the test does not wait for the timer.
        form.TmrID1Timer();
        EXPECT_EQ(form.edtName->text(), u"110101199001011237"_qs);
        // The card's name is kept among the fields, while the name box gets the number, because
        // the photo is named after the number.
        EXPECT_EQ(form.cardFields[0], u"周八"_qs);
        // Under this type the number has to pass the check digit, which it does with its final 7.
        form.cmbCardType->setCurrentText(u"身份证"_qs);
        form.btnOK->click();
        return form.result();
    });
    nameShot();
    EXPECT_EQ(m_folder.readFile(u"photos/110101199001011237.jpg"), photo);
    // On closing, the two polls change places again: the dialog's stops and the window's resumes.
    EXPECT_FALSE(form.TmrID1->isActive());
    EXPECT_TRUE(m.TmrID->isActive());
    // The simulated reader outlives the fixture, so the card is taken away before another test
    // starts.
    SynSim_Reset();
}

// ---- the transfer listener that refuses, stalls or trickles

TEST_F(NamingWindow, AnUploadThatFailsEndsByItsDeadlineAndIsSentAgain)
{
    struct Case
    {
        const char* name;
        std::optional<testsupport::OneShotListener::Reply> listener; // nullopt: nobody listens
        const char16_t* text;
    };
    // The first case never gets a connection and has its own text; in the other two the connection
    // stands but no complete reply comes, and both end in the general failure text.
    const Case cases[] = {
        {"refused", std::nullopt, u"连接服务器监听失败"},
        {"stalls", testsupport::OneShotListener::Reply::Silent, u"照片上传失败"},
        {"trickles", testsupport::OneShotListener::Reply::Trickle, u"照片上传失败"},
    };
    startNaming();
    openPeople(RosterKind::FoxPro);
    TmainFrm& m = main();
    // The port of the working listener, put back in each round for sending again.
    const QString relayPort = about().sEdtPort->text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString port;
        std::unique_ptr<testsupport::OneShotListener> listener;
        if (c.listener) {
            listener = std::make_unique<testsupport::OneShotListener>(QByteArray(), *c.listener);
            port = listener->port();
        } else {
            // The listener is a temporary and is gone at the end of this statement. What remains
            // is the number of a port on which nobody listens any more, so connecting is refused.
            port = testsupport::OneShotListener(QByteArray()).port();
        }
        about().sEdtPort->setText(port);
        // Saving may change nothing about the record, but setting it here keeps the rounds
        // independent of each other.
        ASSERT_TRUE(m.roster.query()->moveTo(2));
        const QByteArray photo = placeShot();
        // From the second round on, the photo of the round before is there and the overwrite
        // question comes; in the first round an answer would be left over.
        if (m_folder.exists(u"photos/11010119851231567X.jpg"))
            m_messages.answerNext(Answer::Ok);
        const auto start = std::chrono::steady_clock::now();
        m.suiButton3Click();
        // Well above the deadlines of 1000 and 1500 ms set by startNaming, to allow for a slow
        // machine, yet low enough to catch a transfer that hangs. A trickling reply has to be cut
        // off as well, although something keeps arriving.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        EXPECT_EQ(m.LblCSSinfo->text(), QString::fromUtf16(c.text));
        EXPECT_FALSE(m.sbtnReCss->isHidden());
        EXPECT_EQ(m_folder.readFile(u"photos/11010119851231567X.jpg"), photo) << "the photo stays saved";
        listener.reset();

        about().sEdtPort->setText(relayPort);
        // Sending again reads the port anew, so the restored setting is enough and the photo need
        // not be shot again.
        m.sbtnReCss->click();
        EXPECT_EQ(m.LblCSSinfo->text(), u"李四照片上传成功"_qs);
        EXPECT_TRUE(m.sbtnReCss->isHidden());
        EXPECT_EQ(storedPhoto(Li), photo);
    }
}

// ---- modify and delete from the main window

class NamingWindowWithPhoto : public NamingWindow
{
protected:
    // The second person's photo named by field, saved, uploaded and shown.
    QByteArray photographSecondPerson(RosterKind kind)
    {
        // Starts the program itself, so a test calls this in place of startNaming and openPeople.
        startNaming();
        openPeople(kind);
        TmainFrm& m = main();
        // EXPECT and not ASSERT, because a fatal check returns without a value and does not
        // compile in a function that returns one. Tests that call this look at HasFatalFailure
        // afterwards to catch the fatal checks inside openPeople.
        EXPECT_TRUE(m.roster.query()->moveTo(2));
        const QByteArray photo = placeShot();
        m.suiButton3Click();
        m.ShotClosingSteps();
        // Keeps a pending move from changing the current record during the steps that follow.
        m.autoMoveTimer->stop();
        EXPECT_EQ(storedPhoto(Li), photo);
        return photo;
    }
};

TEST_F(NamingWindowWithPhoto, ModifyOpensTheEditorOnTheShownPhotoAndSendsTheChangeAgainWhenItFails)
{
    const QByteArray photo = photographSecondPerson(RosterKind::FoxPro);
    ASSERT_FALSE(HasFatalFailure());
    TmainFrm& m = main();
    // Without the uncropped picture of this shot, the editor has to work from the saved photo, as
    // with a photo taken on an earlier day. The check after the dialog finds the saved photo's
    // bytes under this name.
    QFile::remove(m_folder.filePath(u"_temp_shotoriginal_pic.jpg"));

    // The editor saves over the photo while the listener is away.
    const QString relayPort = about().sEdtPort->text();
    about().sEdtPort->setText(testsupport::OneShotListener(QByteArray()).port());
    snapdesk::TfrmModifyPic& editor = *m_app->forms().frmModifyPic;
    // Hidden by hand, so that finding it visible later proves the failed modify has brought it
    // back; the upload before had already shown it.
    m.LblCSSinfo->hide();
    m_dialogs.next([&](QDialog&) {
        EXPECT_EQ(editor.photoPath, target(u"11010119851231567X.jpg"_qs));
        EXPECT_EQ(editor.photoName, u"11010119851231567X.jpg"_qs);
        EXPECT_EQ(editor.fullShotPath, m_folder.filePath(u"_temp_shotoriginal_pic.jpg"));
        // Saves the picture over the photo and closes the editor with acceptance.
        editor.Button2->click();
        return editor.result();
    });
    m.btnModiPicClick();
    EXPECT_EQ(m_messages.shown().size(), 0u) << messageTexts().join(u"|"_qs).toStdString();
    EXPECT_EQ(m_folder.readFile(u"_temp_shotoriginal_pic.jpg"), photo) << "a photo not shot now is edited from itself";
    const QByteArray edited = m_folder.readFile(u"photos/11010119851231567X.jpg");
    EXPECT_NE(edited, photo);
    EXPECT_EQ(m.LblCSSinfo->text(), u"连接服务器监听失败"_qs);
    EXPECT_FALSE(m.LblCSSinfo->isHidden()) << "the operator sees why the button is offered";
    // Modify has its own button for sending again, apart from the one for uploads, so the right
    // command is repeated.
    EXPECT_FALSE(m.sbtnReCssMod->isHidden());
    // The roster is updated although the store could not be reached: the two do not wait for each
    // other.
    EXPECT_EQ(imageColumn(RosterKind::FoxPro)[QString::fromUtf16(Li.key)], edited);

    about().sEdtPort->setText(relayPort);
    m.sbtnReCssMod->click();
    EXPECT_EQ(m.LblCSSinfo->text(), u"李四照片修改成功"_qs);
    EXPECT_TRUE(m.sbtnReCssMod->isHidden());
    EXPECT_EQ(storedPhoto(Li), edited);

    // Cancelled in the editor: nothing changes.
    m_dialogs.nextResult(QDialog::Rejected);
    m.btnModiPicClick();
    EXPECT_EQ(m_folder.readFile(u"photos/11010119851231567X.jpg"), edited);
    // The attempt against the dead port never reached this listener and the cancelled edit sends
    // nothing, which leaves two requests.
    EXPECT_EQ(relayLines(2).size(), 2) << "the upload and the modify sent again";
}

TEST_F(NamingWindowWithPhoto, DeleteRemovesThePhotoFromStoreFolderAndRecordAndSendsTheDeleteAgain)
{
    const QByteArray photo = photographSecondPerson(RosterKind::Sqlite);
    ASSERT_FALSE(HasFatalFailure());
    TmainFrm& m = main();

    // "否" leaves everything.
    m_messages.answerNext(Answer::No);
    m.btnDeletePicClick();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().caption, u"提示信息"_qs);
    EXPECT_EQ(m_messages.last().text, u"确定删除照片11010119851231567X.jpg?"_qs);
    EXPECT_EQ(m_messages.last().buttons, MessageButtons::YesNo);
    EXPECT_TRUE(m_folder.exists(u"photos/11010119851231567X.jpg"));

    // "是" with the listener away: the local photo and the record's image go all the same.
    const QString relayPort = about().sEdtPort->text();
    // From here the delete meets a port without a listener, so the local part and the remote part
    // can be seen separately.
    about().sEdtPort->setText(testsupport::OneShotListener(QByteArray()).port());
    m_messages.answerNext(Answer::Yes);
    m.btnDeletePicClick();
    EXPECT_EQ(m.LblCSSinfo->text(), u"连接服务器监听失败"_qs);
    // The photo is gone from the folder by now, so this button has to repeat the delete from what
    // was remembered about it.
    EXPECT_FALSE(m.sbtnReCssDel->isHidden());
    EXPECT_FALSE(m_folder.exists(u"photos/11010119851231567X.jpg"));
    EXPECT_FALSE(m.photoList.Entries().contains(target(u"11010119851231567X.jpg"_qs)));
    EXPECT_TRUE(m.lbPicName->text().isEmpty());
    EXPECT_TRUE(m.Image1->pixmap().isNull());
    EXPECT_TRUE(imageColumn(RosterKind::Sqlite)[QString::fromUtf16(Li.key)].isEmpty());
    // The messages were not cleared in between: one question answered with no, one with yes, and
    // no box for the failed transfer.
    EXPECT_EQ(m_messages.shown().size(), 2u);

    // The delete goes again once the listener is back, without the photo.
    about().sEdtPort->setText(relayPort);
    m.sbtnReCssDel->click();
    EXPECT_EQ(m.LblCSSinfo->text(), u"李四照片删除成功"_qs);
    EXPECT_TRUE(m.sbtnReCssDel->isHidden());
    // A photo missing from the store reads as empty here, since storedPhoto turns a missing value
    // into empty bytes.
    EXPECT_TRUE(storedPhoto(Li).isEmpty());

    // Nothing shown: nothing to modify or delete.
    m_messages.clear();
    // After the delete the window shows no photo, so both commands must stop at the warning; no
    // dialog step is queued for an editor.
    m.btnDeletePicClick();
    m.btnModiPicClick();
    ASSERT_EQ(m_messages.shown().size(), 2u);
    for (const auto& shown : m_messages.shown()) {
        EXPECT_EQ(shown.caption, u"警告信息"_qs);
        EXPECT_EQ(shown.text, u"原始照片不存在!"_qs);
    }
}

// Several photos of a person whose identity number ends in "X", on either
// roster: each keeps the number's spelling, is relayed (sent again once the
// listener is back), and modify and delete of a numbered photo reach the
// person's image column. A photo no record is named for says so.
class SeveralPhotos : public NamingWindowWithPhoto, public ::testing::WithParamInterface<RosterKind>
{
protected:
    // The shot named in the rename dialog as it proposes.
    QByteArray nameAsProposed(int width, const QString& proposal)
    {
        // Takes a shot of the given width and accepts the proposed name unchanged. Different
        // widths give the photos of one person different bytes.
        const QByteArray photo = placeShot(width);
        m_dialogs.next([proposal](QDialog& dialog) {
            auto& rename = dynamic_cast<snapdesk::TfrmModiPicName&>(dialog);
            EXPECT_EQ(rename.edtPicName->text(), proposal);
            rename.btnOK->click();
            return rename.result();
        });
        nameShot();
        // The automatic move is on in this test; left running, it could put the next photo on
        // another person.
        main().autoMoveTimer->stop();
        return photo;
    }
};

// Walks one person through several photos: the first gets the plain name, the second the number 1.
// The image column holds one photo per person, so it follows the latest save or edit, and deleting
// the numbered photo empties it.
TEST_P(SeveralPhotos, KeepTheNumbersSpellingAndReachThePersonsImageColumn)
{
    const RosterKind kind = GetParam();
    startNaming();
    openPeople(kind);
    TmainFrm& m = main();
    about().cbMultiPic->setChecked(true);
    about().cbAutoMove->setChecked(true);
    ASSERT_TRUE(m.roster.query()->moveTo(2));
    const QString li = QString::fromUtf16(Li.key);
    // Kept so that the first photo can fail against a dead port and then be sent again to the
    // working listener.
    const QString relayPort = about().sEdtPort->text();

    // The first photo, while the listener is away, then sent again.
    about().sEdtPort->setText(testsupport::OneShotListener(QByteArray()).port());
    const QByteArray first = nameAsProposed(358, li + u".jpg"_qs);
    EXPECT_EQ(m_folder.readFile(u"photos/"_qs + li + u".jpg"_qs), first);
    EXPECT_EQ(m.lbPicName->text(), li + u".jpg"_qs);
    EXPECT_FALSE(m.sbtnReCss->isHidden());
    about().sEdtPort->setText(relayPort);
    m.sbtnReCss->click();
    EXPECT_EQ(m.LblCSSinfo->text(), u"李四照片上传成功"_qs);
    EXPECT_EQ(storedPhoto(Li), first);
    EXPECT_EQ(imageColumn(kind)[li], first);

    // The second photo is numbered; the column follows it.
    const QString numbered = li + u"_1.jpg"_qs;
    const QByteArray second = nameAsProposed(300, numbered);
    EXPECT_EQ(m_folder.readFile(u"photos/"_qs + numbered), second);
    EXPECT_EQ(imageColumn(kind)[li], second);
    // The rest concerns folder and roster, so edit and delete run without transfers.
    about().cbOpenCss->setChecked(false);

    // Modified: the edited photo goes into the person's column and stays shown.
    snapdesk::TfrmModifyPic& editor = *m_app->forms().frmModifyPic;
    m_dialogs.next([&](QDialog&) {
        editor.Button2->click();
        return editor.result();
    });
    m.btnModiPicClick();
    const QByteArray edited = m_folder.readFile(u"photos/"_qs + numbered);
    EXPECT_NE(edited, second);
    EXPECT_EQ(m.lbPicName->text(), numbered);
    EXPECT_EQ(imageColumn(kind)[li], edited);
    // Shows that the edit of a numbered photo found its own person and did not fall on the first
    // record.
    EXPECT_TRUE(imageColumn(kind)[QString::fromUtf16(Zhang.key)].isEmpty());

    // Deleted: the person's column is cleared.
    m_messages.answerNext(Answer::Yes);
    m.btnDeletePicClick();
    EXPECT_FALSE(m_folder.exists(u"photos/"_qs + numbered));
    // Emptied even though the first photo, under the plain name, is still in the folder: the
    // column does not go back to it.
    EXPECT_TRUE(imageColumn(kind)[li].isEmpty());
    // Only the delete question was asked. For the name ending in "_1" the record was found, so the
    // notice about a missing record did not come.
    EXPECT_EQ(m_messages.shown().size(), 1u) << messageTexts().join(u"|"_qs).toStdString();

    // A numbered photo of nobody on the roster: the operator is told.
    m_folder.writeFile(u"photos/B009_2.jpg", jpeg(300, 400));
    m.ShowPhoto(target(u"B009_2.jpg"_qs));
    m_messages.clear();
    m_messages.answerNext(Answer::Yes);
    m.btnDeletePicClick();
    // The delete question first, then the notice that no record carries this name.
    ASSERT_EQ(m_messages.shown().size(), 2u);
    EXPECT_EQ(m_messages.last().text, u"数据源中没有命名字段为B009_2的记录,像片存储字段未改动!"_qs);
    // The missing record does not stop the delete: the file goes all the same.
    EXPECT_FALSE(m_folder.exists(u"photos/B009_2.jpg"));
}

INSTANTIATE_TEST_SUITE_P(Rosters,
                         SeveralPhotos,
                         ::testing::Values(RosterKind::FoxPro, RosterKind::Sqlite),
                         [](const ::testing::TestParamInfo<RosterKind>& row) {
                             // GoogleTest builds the test name from this, so a failure names the
                             // roster kind instead of a running number.
                             return row.param == RosterKind::FoxPro ? "FoxPro" : "Sqlite";
                         });

// The editor's "另存为" starts in the program's savepic folder, made when it
// is not there yet.
TEST_F(NamingWindowWithPhoto, TheEditorsSaveAsStartsInTheProgramsSavepicFolder)
{
    photographSecondPerson(RosterKind::FoxPro);
    ASSERT_FALSE(HasFatalFailure());
    TmainFrm& m = main();
    // The folder has to be missing at first, otherwise the check at the end would not show that
    // the program makes it.
    ASSERT_FALSE(m_folder.exists(u"savepic"));
    snapdesk::TfrmModifyPic& editor = *m_app->forms().frmModifyPic;
    // The prompt is cancelled because where it starts is all that matters; nothing is saved.
    m_files.cancelNext(platform::ui::FilePrompt::Kind::SaveFile);
    m_dialogs.next([&](QDialog&) {
        editor.suiButton3->click();
        return QDialog::Rejected;
    });
    m.btnModiPicClick();
    ASSERT_EQ(m_files.shown().size(), 1u);
    // The starting point holds the photo's own name as well as the folder, so the operator gets a
    // name to accept.
    EXPECT_EQ(m_files.shown()[0].start, m_folder.filePath(u"savepic/11010119851231567X.jpg"));
    EXPECT_TRUE(QFileInfo(m_folder.filePath(u"savepic")).isDir()) << "the save dialog can start there";
}

// ---- logging in

TEST_F(NamingWindow, TheLoginAtStartUpIsAcceptedRefusedOrCancelled)
{
    struct Case
    {
        const char* name;
        const char16_t* password; // nullptr: the dialog is closed untouched
        bool loggedIn;
    };
    const Case cases[] = {
        {"accepted", u"123456", true},
        {"refused", u"654321", false},
        {"cancelled", nullptr, false},
    };
    // Has to be written before start, since it is what makes the program ask for a login at
    // start-up.
    m_folder.writeGbkLines(u"xwpicrd.ini", {u"[setting]"_qs, u"islogintake=1"_qs});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        // Queued before start, because the login dialog opens while the program is still starting.
        m_dialogs.next([&](QDialog& dialog) {
            auto& login = dynamic_cast<snapdesk::TloginFrm&>(dialog);
            if (!c.password)
                return int(QDialog::Rejected);
            login.cbLoginName->setEditText(u"admin"_qs);
            login.edtPws->setText(QString::fromUtf16(c.password));
            login.btnLogin->click();
            // A refused password leaves the dialog open, so the step closes it as rejected. The
            // casts to int give the lambda's return statements one common type, which its deduced
            // return type requires.
            return login.result() == QDialog::Accepted ? login.result() : int(QDialog::Rejected);
        });
        start();
        TmainFrm& m = main();
        snapdesk::TloginFrm& login = *m_app->forms().loginFrm;
        EXPECT_EQ(m.loggedIn, c.loggedIn ? 1 : 0);
        EXPECT_EQ(login.endRequested(), !c.loggedIn);
        EXPECT_EQ(login.currentUser, c.loggedIn ? u"admin"_qs : QString());
        // Start-up goes on only after a login: the photo folder is listed then.
        EXPECT_EQ(m.photoList.Count(), c.loggedIn ? 2 : 0);
        EXPECT_EQ(messageTexts(),
                  std::string_view(c.name) == "refused" ? QStringList{u"您输入的用户名或密码有误，请重新输入!"_qs}
                                                        : QStringList());
        // Carries the accepted login through to its use: the user who logged in appears in the
        // take log beside the photo.
        if (c.loggedIn) {
            about().selectNamingMode(u"自动命名"_qs);
            about().cbOpenCss->setChecked(false);
            placeShot();
            nameShot();
            EXPECT_EQ(takeLog(), QStringList{u"XWpic_00001.jpg|admin"_qs});
        }
        // The next round starts the program anew, so this one has to be taken down first, and the
        // camera SDK after it.
        m_app.reset();
        CdSdk_FinishSdk();
    }
}

TEST_F(NamingWindow, AShotWithoutALoginAsksForOneAndIsNotSavedWithoutIt)
{
    startNaming();
    TmainFrm& m = main();
    about().selectNamingMode(u"自动命名"_qs);
    about().cbOpenCss->setChecked(false);
    // Sets the mode without a user, unlike logIn, so the shot has to ask who is there.
    m.loggedIn = 1;
    int ends = 0;
    // Replaced by a counter, so the request to end the program can be observed and does not end
    // the test run.
    m_app->forms().loginFrm->endProgram = [&] { ++ends; };
    placeShot();
    m_dialogs.nextResult(QDialog::Rejected);
    nameShot();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(m_folder.exists(u"photos/XWpic_00001.jpg"));
    EXPECT_FALSE(QFile::exists(m.shotFilePath));
    // The shot was dropped before it got a name, so the number is still free and the save below
    // uses it.
    EXPECT_EQ(about().suiEdit3->text(), u"1"_qs);
    EXPECT_TRUE(takeLog().isEmpty());

    // Without logged-in mode no row is written.
    m.loggedIn = 0;
    placeShot();
    nameShot();
    EXPECT_TRUE(m_folder.exists(u"photos/XWpic_00001.jpg"));
    EXPECT_TRUE(takeLog().isEmpty());
}

// ---- simple mode

TEST_F(NamingWindow, SimpleModeReopensItsSavedRosterAtStartUp)
{
    // Both settings files are written before start, because simple mode and the roster to reopen
    // are read during start-up. No dialog or widget is used to link the roster here.
    common::settings::HeadExtractRecord record;
    record.simpleMode = 1;
    ASSERT_TRUE(common::settings::writeHeadExtract(
                    m_folder.filePath(u"headextract.cf"), record, common::settings::HeadExtractForm::Long)
                    .ok());
    m_folder.writeGbkLines(u"dispPic/xwdata.ini", sourceLines(u"people"_qs, u"sfzh"_qs));
    start();
    TmainFrm& m = main();
    // Hidden and disabled both: in simple mode the button must not be reachable by another way,
    // such as a shortcut.
    EXPECT_TRUE(m.ToolButton6->isHidden());
    EXPECT_FALSE(m.ToolButton6->isEnabled());
    ASSERT_TRUE(m.roster.rosterOpen());
    EXPECT_EQ(gridRows(), 3);
    EXPECT_EQ(m.ComboBox5->currentText(), u"sfzh"_qs);
    EXPECT_TRUE(m_messages.shown().empty()) << messageTexts().join(u"|"_qs).toStdString();
}

// ---- end to end: a simulated camera's shots of each person in turn

class ShotsInTurn : public NamingWindow
{
protected:
    // The camera is ended first, while the program and the simulator still exist; the base class
    // then takes down the program, the listener and the store.
    void TearDown() override
    {
        testsupport::endCameraTest(m_app, m_clock, m_sims);
        NamingWindow::TearDown();
    }

    // The program over the FoxPro roster, naming by field with the automatic
    // move after `delay`, and the simulated EOS camera connected.
    void connectCamera(const QString& delay)
    {
        // Removes the simulated cameras already attached, so that the EOS camera is the one the
        // program finds.
        m_sims.detachAll();
        m_folder.makeFolder(u"sim/eos");
        // The picture the simulated camera delivers. At 600 by 800 it differs from the 358 by 441
        // of placeShot, so these photos have to go through the fitting.
        m_folder.writeFile(u"sim/eos/portrait.jpg", jpeg(600, 800));
        startNaming();
        openPeople(RosterKind::FoxPro);
        about().cbAutoMove->setChecked(true);
        about().edtDelayTime->setText(delay);
        m_sims.eosPresent(1);
        {
            // The block limits the mover to connecting, which waits on the test's clock;
            // afterwards the clock is left to the test again.
            testsupport::TimeMover mover(m_clock);
            main().btnStartClick();
        }
        // The button offers to disconnect once the camera is connected, which makes its text the
        // sign of success.
        ASSERT_EQ(main().btnStart->text(), u"断开相机"_qs) << messageTexts().join(u"|"_qs).toStdString();
    }

    testsupport::SimulatedCameras m_sims;
};

// Uses the shot command itself instead of placeShot and nameShot, so capture, fitting, naming,
// saving, upload, record and move run as one chain.
TEST_F(ShotsInTurn, EachPersonEndsAsANamedSavedRelayedAndRecordedPhoto)
{
    connectCamera(u"2"_qs);
    ASSERT_FALSE(HasFatalFailure());
    TmainFrm& m = main();
    logIn(u"admin"_qs);

    QStringList names;
    for (const Person& person : People) {
        const QString key = QString::fromUtf16(person.key);
        SCOPED_TRACE(key.toStdString());
        // Fatal, because each round relies on the move at the end of the round before; on the
        // wrong person the rest of the checks would say nothing.
        ASSERT_EQ(m.lblCode->text(), key);
        // An answer is queued only where a photo is already there; elsewhere it would wait for a
        // later question.
        if (m_folder.exists(u"photos/"_qs + key + u".jpg"_qs))
            m_messages.answerNext(Answer::Ok);
        // Lets the progress dialog run its own event loop, in which the capture proceeds, instead
        // of closing it at once.
        m_dialogs.next([](QDialog& progress) { return progress.exec(); });
        m.btnShotClick();
        EXPECT_EQ(m_dialogs.unusedSteps(), 0u);

        const QByteArray photo = m_folder.readFile(u"photos/"_qs + key + u".jpg"_qs);
        EXPECT_FALSE(photo.isEmpty());
        EXPECT_EQ(m_folder.readFile(u"photos/XWOriginal/"_qs + key + u".jpg"_qs),
                  m_folder.readFile(u"_temp_shotoriginal_pic.jpg"));
        EXPECT_EQ(storedPhoto(person), photo);
        EXPECT_EQ(m.LblCSSinfo->text(), QString::fromUtf16(person.name) + u"照片上传成功"_qs);
        EXPECT_EQ(imageColumn(RosterKind::FoxPro)[key], photo);
        names.append(key + u".jpg|admin"_qs);
        EXPECT_TRUE(m.autoMoveTimer->isActive());
        m.autoMoveTimerTimer();
    }
    // The rows must come in the order of the shots, one for each person.
    EXPECT_EQ(takeLog(), names);
    EXPECT_EQ(relayLines(3).size(), 3);
}

// A retake pressed while the move to the next person is pending, with a
// capture longer than the delay that is left: the photo stays the person's
// shown when the shot was pressed.
TEST_F(ShotsInTurn, ARetakeDuringThePendingMoveBelongsToThePersonShown)
{
    // The move is due at once: it comes while the capture still runs.
    connectCamera(u"0"_qs);
    ASSERT_FALSE(HasFatalFailure());
    TmainFrm& m = main();
    const QString zhang = QString::fromUtf16(Zhang.key);
    const QString li = QString::fromUtf16(Li.key);

    // Each shot replaces the photo of the name, once confirmed.
    m_messages.answerNext(Answer::Ok);
    m_dialogs.next([](QDialog& progress) { return progress.exec(); });
    m.btnShotClick();
    // The delay of 0 makes the move due, but a timer fires from an event loop and none has run
    // since it was started, so it is still pending here.
    ASSERT_TRUE(m.autoMoveTimer->isActive());
    ASSERT_EQ(m.lblCode->text(), zhang);

    // The retake.
    m_messages.clear();
    m_messages.answerNext(Answer::Ok);
    // The event loop of this dialog is where the overdue move could fire in the middle of the
    // capture and turn the retake into the second person's photo.
    m_dialogs.next([](QDialog& progress) { return progress.exec(); });
    m.btnShotClick();
    EXPECT_EQ(m_dialogs.unusedSteps(), 0u);
    // One question, for the photo that the first shot left under the same name; it shows that the
    // retake was named after the same person.
    EXPECT_EQ(m_messages.shown().size(), 1u) << messageTexts().join(u"|"_qs).toStdString();

    const QByteArray retake = m_folder.readFile(u"photos/"_qs + zhang + u".jpg"_qs);
    EXPECT_FALSE(m_folder.exists(u"photos/"_qs + li + u".jpg"_qs)) << "the next person has no photo";
    EXPECT_EQ(m.lbPicName->text(), zhang + u".jpg"_qs);
    EXPECT_EQ(imageColumn(RosterKind::FoxPro)[zhang], retake);
    EXPECT_TRUE(imageColumn(RosterKind::FoxPro)[li].isEmpty());
    EXPECT_EQ(storedPhoto(Zhang), retake);
    // The second person is known to the store, so an upload under the wrong key would have been
    // accepted and would show here.
    EXPECT_TRUE(storedPhoto(Li).isEmpty());
    // The retake's own move comes after it.
    EXPECT_EQ(m.lblCode->text(), zhang);
    // The retake starts a delay of its own, and it is this one that leads to the next person.
    EXPECT_TRUE(m.autoMoveTimer->isActive());
    m.autoMoveTimerTimer();
    EXPECT_EQ(m.lblCode->text(), li);
}

} // namespace

} // namespace namingtest
