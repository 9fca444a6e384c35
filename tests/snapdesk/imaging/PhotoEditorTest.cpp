/*
 * Takes the photo editor through its whole path: the shot is fitted into the left pane, turned,
 * framed, cut to the size of the ID photo and saved, with the main window, the transparent copy
 * and the photo server following the save. Each test puts a shot and a photo into the folders,
 * works the real controls inside open(), and afterwards checks the files and the main window.
 * Shots with a different colour in each quarter tell by one pixel which part was cut, and
 * portraits with markers tell exactly where. Prompts and messages are answered from queues that
 * must be filled before the dialog runs.
 */
#include "EditorFixture.h"
#include "tests/snapdesk/shell/OneShotListener.h"

#include "common/transfer/TransferProtocol.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <vector>

using editortest::Editor;
using editortest::near;
using platform::ui::FilePrompt;
using snapdesk::TfrmModifyPic;

namespace {

// The colour in the middle of the shown result.
QColor resultCentre(const QImage& result)
{
    // The middle pixel is enough for quarter shots, because the starting frame lies inside one
    // quarter. At 458 by 344 a quarter is 229 by 172, and the frame ends at (105, 138).
    return result.pixelColor(result.width() / 2, result.height() / 2);
}

TEST_F(Editor, ShowsTheShotFittedTheFrameAndThePhoto)
{
    writePortraitShot(640, 480);
    writePhoto();
    // The raw bytes are kept, so that even saving the same picture a second time would be noticed.
    const QByteArray before = m_folder.readFile(u"photos/A01.jpg");

    const int result = open([](TfrmModifyPic& e) {
        EXPECT_EQ(e.windowTitle(), u"修改框"_qs);
        // The height is the limit here: 344 * 640 / 480 = 458.67, cut down to 458. The scale is
        // then taken from the shortened width, and the frame must be converted with that same
        // value.
        EXPECT_EQ(e.imgOriginal->size(), QSize(458, 344));
        EXPECT_DOUBLE_EQ(e.displayScale, 640.0 / 458.0);
        // The result pane has a fixed width of 196, and the height follows the photo's
        // proportions: 330 * 196 / 248 gives 260.
        EXPECT_EQ(e.imgAfterHandle->size(), QSize(196, 330 * 196 / 248));
        EXPECT_EQ(e.edtFileName->text(), u"A01.jpg"_qs);
        EXPECT_TRUE(e.btnNotRol->isChecked());
        EXPECT_EQ(e.ready, 1);
        EXPECT_EQ(e.rotationAngle, 0);
        // The frame of a first use, drawn in red with white handles.
        EXPECT_EQ(e.frame.frameP1, QPoint(5, 5));
        // The frame is 100 by 133, the proportions of the 248 by 330 photo, so a crop from it is
        // not distorted.
        EXPECT_EQ(e.frame.frameP2, QPoint(105, 138));
        const QImage canvas = e.imgOriginal->pixmap().toImage();
        EXPECT_EQ(canvas.pixelColor(50, 5), QColor(Qt::red));
        EXPECT_EQ(canvas.pixelColor(104, 70), QColor(Qt::red));
        EXPECT_EQ(canvas.pixelColor(2, 2), QColor(Qt::white));
        EXPECT_NE(canvas.pixelColor(105, 70), QColor(Qt::red)) << "the right edge is the last pixel inside";
        EXPECT_NE(canvas.pixelColor(50, 6), QColor(Qt::red));
    });

    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(editor().saved, 0);
    EXPECT_EQ(m_folder.readFile(u"photos/A01.jpg"), before);
    // Closing the dialog must clear its work files away, even when nothing was saved.
    for (const char16_t* name : {u"mod_oringinalpic.bmp",
                                 u"mod_resamplepic.bmp",
                                 u"mod_oringinalcutpic.bmp",
                                 u"mod_showpic.bmp",
                                 u"setconimg.bmp"})
        EXPECT_FALSE(QFile::exists(workFile(name))) << QString::fromUtf16(name).toStdString();
    EXPECT_FALSE(m_folder.exists(u"mod_showpic.bmp")) << "work files stay out of the program folder";
}

struct FitCase
{
    int width;
    int height;
    // A pointer to member lets a case name its button before a dialog exists; it is applied to the
    // open editor with .* below.
    QToolButton* TfrmModifyPic::*turn;
    QSize shown;
    // Shot pixels for one shown pixel, measured along the shot's own width. After a quarter turn
    // that width runs down the pane, so 3000 is divided by the shown height of 344.
    double scale;
};

TEST_F(Editor, FitsTheShotIntoTheDisplayBoxTurnedOrNot)
{
    const FitCase cases[] = {
        {640, 480, &TfrmModifyPic::btnNotRol, {458, 344}, 640.0 / 458},
        {3000, 2000, &TfrmModifyPic::btnNotRol, {482, 321}, 3000.0 / 482},
        {3000, 2000, &TfrmModifyPic::btnRightRol90, {229, 344}, 3000.0 / 344},
        {3000, 2000, &TfrmModifyPic::btnLeftRol90, {229, 344}, 3000.0 / 344},
        {3000, 2000, &TfrmModifyPic::btnLeftRol180, {482, 321}, 3000.0 / 482},
    };
    writePhoto();
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " shown " << c.shown.width());
        // A new shot for each case. A 3000 by 2000 one is limited by the width, 482 * 2000 / 3000
        // = 321, and after a quarter turn by the height, 344 * 2000 / 3000 = 229.
        writeQuarterShot(c.width, c.height);
        open([&c](TfrmModifyPic& e) {
            (e.*c.turn)->click();
            EXPECT_EQ(e.imgOriginal->size(), c.shown);
            EXPECT_EQ(e.imgOriginal->pixmap().size(), c.shown);
            EXPECT_DOUBLE_EQ(e.displayScale, c.scale);
            // Every turn puts the frame back at its start.
            EXPECT_EQ(e.frame.frameP1, QPoint(5, 5));
            EXPECT_EQ(e.frame.frameP2, QPoint(105, 138));
        });
    }
}

// The crop cuts the framed part out of the full-size shot and scales it to
// the ID photo's size; saving writes it over the photo.
TEST_F(Editor, CropsTheFramedHeadOutOfTheFullShotAndSavesIt)
{
    const portraits::Portrait shot = writePortraitShot(640, 480);
    writePhoto();
    const portraits::KeyPoints& p = shot.points;
    // A frame of the photo's proportions round the head, in shot pixels.
    const double width = 2.0 * p.faceWidth();
    // Keeps the proportions of the photo, because the crop is scaled to 248 by 330 whatever the
    // shape of the frame.
    const double height = width * 330 / 248;
    const QPointF topLeft((p.leftCheek.x() + p.rightCheek.x()) / 2 - width / 2, p.hairTop.y() - 0.1 * height);
    const double scale = 640.0 / 458;

    open([&](TfrmModifyPic& e) {
        EXPECT_TRUE(near(resultCentre(shownResult()), QColor(128, 128, 128))) << "the photo as saved";
        // The frame is held in pixels of the pane, so shot coordinates are divided by the scale.
        // The fractions are lost here, which moves the frame by up to one pane pixel.
        e.frame.frameP1 = QPoint(int(topLeft.x() / scale), int(topLeft.y() / scale));
        e.frame.frameP2 = QPoint(int((topLeft.x() + width) / scale), int((topLeft.y() + height) / scale));
        e.btnCut->click();
        const QImage result = shownResult();
        // A fatal assertion inside the lambda ends only the lambda. The save is then skipped, and
        // the checks after open() report that too.
        ASSERT_EQ(result.size(), QSize(248, 330));
        EXPECT_EQ(e.imgAfterHandle->pixmap().size(), QSize(248, 330));
        // The chin and both cheeks lie where the frame put them.
        const std::vector<QPointF> marks = portraits::findMarkers(result);
        ASSERT_EQ(marks.size(), 3u);
        // Worked back from the whole numbers actually stored in the frame and not from topLeft, so
        // the rounding above doesn't count as an error of the crop.
        const QPointF origin(e.frame.frameP1.x() * scale, e.frame.frameP1.y() * scale);
        const double zoom = 248.0 / int((e.frame.frameP2.x() - e.frame.frameP1.x()) * scale);
        for (const QPointF& expected : {p.chin, p.leftCheek, p.rightCheek}) {
            // A point of the shot moves by the frame's corner and is then scaled by 248 over the
            // framed width. A marker within 4 pixels both ways counts as found.
            const QPointF at = (expected - origin) * zoom;
            const bool found = std::any_of(marks.begin(), marks.end(), [&](const QPointF& m) {
                return std::abs(m.x() - at.x()) < 4 && std::abs(m.y() - at.y()) < 4;
            });
            EXPECT_TRUE(found) << at.x() << "," << at.y();
        }
        e.Button2->click();
    });

    EXPECT_EQ(editor().saved, 1);
    EXPECT_EQ(editor().photoPath, m_photos + u"A01.jpg"_qs);
    const QImage saved(m_photos + u"A01.jpg"_qs);
    ASSERT_EQ(saved.size(), QSize(248, 330));
    EXPECT_EQ(portraits::findMarkers(saved).size(), 3u);
    // The photo was replaced in place, with no second file left beside it.
    EXPECT_EQ(QDir(m_photos).entryList(QDir::Files), QStringList{u"A01.jpg"_qs});
}

struct TurnCase
{
    const char* name;
    QToolButton* TfrmModifyPic::*turn;
    // Clockwise turns are positive.
    int angle;
    QColor topLeft; // of the turned shot
};

// A turn changes the left pane and takes effect on the photo at the next crop.
TEST_F(Editor, TurnsTakeEffectAtTheNextCrop)
{
    const TurnCase cases[] = {
        {"none", &TfrmModifyPic::btnNotRol, 0, Qt::red},
        {"clockwise", &TfrmModifyPic::btnRightRol90, 90, Qt::blue},
        {"counter-clockwise", &TfrmModifyPic::btnLeftRol90, -90, Qt::green},
        {"half", &TfrmModifyPic::btnLeftRol180, 180, Qt::yellow},
    };
    // Red is at the top left, green top right, blue bottom left and yellow bottom right. A
    // clockwise quarter turn brings the bottom left corner to the top left, so blue is expected
    // there, and the other turns follow in the same way.
    writeQuarterShot(640, 480);
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that the grey of the saved photo is there to be seen
        // until the crop.
        writePhoto();
        open([&c, this](TfrmModifyPic& e) {
            (e.*c.turn)->click();
            EXPECT_EQ(e.rotationAngle, c.angle);
            // A point 40 pixels in is clear of the frame line and its handles, and still inside
            // the first quarter when the turned shot is narrow.
            EXPECT_TRUE(near(e.imgOriginal->pixmap().toImage().pixelColor(40, 40), c.topLeft));
            EXPECT_TRUE(near(resultCentre(shownResult()), QColor(128, 128, 128))) << "no change before the crop";
            e.btnCut->click();
            EXPECT_TRUE(near(resultCentre(shownResult()), c.topLeft));
        });
    }
}

TEST_F(Editor, FreeAnglesTurnCounterClockwiseByTheNumberInTheBox)
{
    writeQuarterShot(640, 480);
    writePhoto();
    open([](TfrmModifyPic& e) {
        // Numbers from 360 up wrap round, so 370 is 10. The box counts counter-clockwise while
        // rotationAngle is positive clockwise, hence -10.
        e.sSpinedtDegree->setValue(370);
        EXPECT_EQ(e.sSpinedtDegree->text(), u"10"_qs);
        EXPECT_EQ(e.rotationAngle, -10);
        EXPECT_EQ(e.imgOriginal->size(), QSize(458, 344)) << "a free turn keeps the size";

        // 0 or an empty box leaves the previous turn.
        e.btnRightRol90->click();
        // The button's turn of 90 must survive, because a 0 in the box asks for no new turn.
        e.sSpinedtDegree->setValue(0);
        EXPECT_EQ(e.rotationAngle, 90);

        // One step down from 0 is -1, which is 359.
        e.sSpinedtDegree->stepDown();
        EXPECT_EQ(e.sSpinedtDegree->text(), u"359"_qs);
        // Stored as -359 and not shortened to 1, although both describe the same position.
        EXPECT_EQ(e.rotationAngle, -359);

        // Only digits and backspace are typed into the box.
        e.sSpinedtDegree->setValue(5);
        e.sSpinedtDegree->setFocus();
        QTest::keyClick(e.sSpinedtDegree, Qt::Key_Minus);
        QTest::keyClick(e.sSpinedtDegree, Qt::Key_A);
        EXPECT_EQ(e.sSpinedtDegree->text(), u"5"_qs);
    });
    EXPECT_TRUE(m_s.messages.shown().empty()) << m_s.messageTexts().toStdString();
}

// The angle box drops typed characters that are not digits, never the keys
// that move about in it or leave it.
TEST_F(Editor, TheAngleBoxFiltersCharactersNotKeys)
{
    writeQuarterShot(640, 480);
    writePhoto();
    open([](TfrmModifyPic& e) {
        const struct
        {
            const char* name;
            std::vector<Qt::Key> keys;
            const char16_t* text;
        } cases[] = {
            {"home", {Qt::Key_Home, Qt::Key_1}, u"15"},
            {"end", {Qt::Key_Home, Qt::Key_End, Qt::Key_2}, u"52"},
            {"left", {Qt::Key_Left, Qt::Key_3}, u"35"},
            {"delete", {Qt::Key_Home, Qt::Key_Delete, Qt::Key_8}, u"8"},
            {"backspace", {Qt::Key_Backspace, Qt::Key_7}, u"7"},
            {"letters and signs", {Qt::Key_Minus, Qt::Key_A, Qt::Key_Space, Qt::Key_Period}, u"5"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            e.sSpinedtDegree->setValue(5);
            e.sSpinedtDegree->setFocus();
            // Drops a selection and puts the cursor behind the 5, so each case starts from the
            // same state. From there Left and 3 give 35, while Home, Delete and 8 give 8.
            QTest::keyClick(e.sSpinedtDegree, Qt::Key_End);
            for (const Qt::Key key : c.keys)
                QTest::keyClick(e.sSpinedtDegree, key);
            // The dropped keys must leave the text alone, and the moving keys show their effect in
            // where the next digit lands.
            EXPECT_EQ(e.sSpinedtDegree->text(), QString::fromUtf16(c.text));
        }
        // Tab leaves the box for the next control.
        e.sSpinedtDegree->setFocus();
        QTest::keyClick(e.sSpinedtDegree, Qt::Key_Tab);
        // Which control comes next is left open; it matters only that the filter lets Tab through.
        EXPECT_NE(QApplication::focusWidget(), e.sSpinedtDegree);
    });
    EXPECT_TRUE(m_s.messages.shown().empty()) << m_s.messageTexts().toStdString();
}

struct NameCase
{
    const char* typed;
    // The rules in the cases: spaces at both ends are cut off, .jpg is accepted in either case and
    // kept as typed, and another ending such as .png stays part of the name with .jpg added.
    const char16_t* savedAs;
};

TEST_F(Editor, SavesUnderTheNameTyped)
{
    const NameCase cases[] = {
        {"A01", u"A01.jpg"},
        {"A01.jpg", u"A01.jpg"},
        {"A01.JPG", u"A01.JPG"},
        {"A01.png", u"A01.png.jpg"},
        {"  B02  ", u"B02.jpg"},
    };
    writeQuarterShot(640, 480);
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // The previous case leaves its photo under the new name. Without this the listing at the
        // end would hold two files, and a name could be refused because it is already there.
        for (const QString& old : QDir(m_photos).entryList(QDir::Files))
            QFile::remove(m_photos + old);
        writePhoto();
        open([&c](TfrmModifyPic& e) {
            // Cutting makes the result red where the old photo is grey, so the colour at the end
            // tells the new picture from a renamed old one.
            e.btnCut->click();
            e.edtFileName->setText(QString::fromUtf8(c.typed));
            e.Button2->click();
            EXPECT_FALSE(e.isVisible());
        });
        const QString name = QString::fromUtf16(c.savedAs);
        EXPECT_EQ(editor().saved, 1);
        EXPECT_EQ(editor().photoName, name);
        EXPECT_EQ(editor().photoPath, m_photos + name);
        // The old photo goes when the name changed; the new one is the cut.
        EXPECT_EQ(QDir(m_photos).entryList(QDir::Files), QStringList{name});
        EXPECT_TRUE(near(resultCentre(QImage(m_photos + name)), Qt::red));
    }
}

struct RefusedName
{
    const char* typed;
    // Null where a warning must appear but its wording is not pinned.
    const char16_t* message;
};

TEST_F(Editor, RefusedNamesLeaveEverythingAsItWas)
{
    const RefusedName cases[] = {
        {"   ", u"文件名不能为空"},
        {"B02", u"该文件已经存在"},
        {"../A01", nullptr},
    };
    writeQuarterShot(640, 480);
    writePhoto();
    writePhoto(u"B02.jpg"_qs);
    // Both files are read beforehand: the one being edited and the one whose name is typed.
    // Neither may change when a name is refused.
    const QByteArray before = m_folder.readFile(u"photos/A01.jpg");
    const QByteArray other = m_folder.readFile(u"photos/B02.jpg");
    for (const RefusedName& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared for each case, so that the count of exactly one message holds for this case
        // alone.
        m_s.messages.clear();
        open([&c](TfrmModifyPic& e) {
            // The crop gives the dialog something new to write; a save that slipped through would
            // change the bytes compared below.
            e.btnCut->click();
            e.edtFileName->setText(QString::fromUtf8(c.typed));
            e.Button2->click();
            EXPECT_TRUE(e.isVisible()) << "the dialog stays open";
        });
        ASSERT_EQ(m_s.messages.shown().size(), 1u);
        EXPECT_EQ(m_s.messages.last().caption, u"提示信息"_qs);
        EXPECT_EQ(m_s.messages.last().icon, platform::ui::MessageIcon::Warning);
        if (c.message) {
            EXPECT_EQ(m_s.messages.last().text, QString::fromUtf16(c.message));
        }
        EXPECT_EQ(editor().saved, 0);
        EXPECT_EQ(editor().photoPath, m_photos + u"A01.jpg"_qs);
        EXPECT_EQ(m_folder.readFile(u"photos/A01.jpg"), before);
        EXPECT_EQ(m_folder.readFile(u"photos/B02.jpg"), other);
        EXPECT_EQ(QDir(m_photos).entryList(QDir::Files), (QStringList{u"A01.jpg"_qs, u"B02.jpg"_qs}));
    }
}

TEST_F(Editor, SavingRenewsTheTransparentCopy)
{
    writeQuarterShot(640, 480);
    writePhoto();
    // The content needn't be a real PNG, as this copy only has to disappear. It belongs to the old
    // name, and after the rename the new name must have its own.
    m_folder.writeFile(u"photos/透明背景照片/A01.png", "old copy");
    about().cbTransparent->setChecked(true);
    open([](TfrmModifyPic& e) {
        e.btnCut->click();
        e.edtFileName->setText(u"B02"_qs);
        e.Button2->click();
    });
    EXPECT_EQ(editor().saved, 1);
    EXPECT_FALSE(m_folder.exists(u"photos/透明背景照片/A01.png"));
    // Loading the copy proves it is a picture that can be read, which a check for the file alone
    // would not.
    EXPECT_FALSE(QImage(m_photos + u"透明背景照片/B02.png"_qs).isNull());
    EXPECT_TRUE(m_folder.exists(u"photos/原始照片/B02.jpg"));
    EXPECT_FALSE(m_folder.exists(u"photos/A01.jpg"));
    EXPECT_EQ(main().lbPicName->text(), u"B02.jpg"_qs) << "the main window shows the new photo";
}

TEST_F(Editor, ClosingWithoutSavingLeavesThePhotoUntouched)
{
    writeQuarterShot(640, 480);
    writePhoto();
    const QByteArray before = m_folder.readFile(u"photos/A01.jpg");
    open([](TfrmModifyPic& e) {
        e.btnLeftRol90->click();
        e.btnCut->click();
        // The turn, the crop and the new name are all pending when the dialog closes, and none of
        // them may reach the disk.
        e.edtFileName->setText(u"B02"_qs);
    });
    EXPECT_EQ(editor().saved, 0);
    EXPECT_EQ(m_folder.readFile(u"photos/A01.jpg"), before);
    // Folders are listed as well, so a subfolder for copies made too early would also fail the
    // test.
    EXPECT_EQ(QDir(m_photos).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"A01.jpg"_qs});
}

TEST_F(Editor, SaveAsWritesACopyAndAsksBeforeReplacingAFile)
{
    writeQuarterShot(640, 480);
    writePhoto();
    const QByteArray before = m_folder.readFile(u"photos/A01.jpg");
    const QString elsewhere = m_folder.makeFolder(u"elsewhere") + u"/"_qs;
    m_folder.writeFile(u"elsewhere/taken.jpg", "keep me");
    about().cbTransparent->setChecked(true);
    // The answers are used in turn. The first name gets .jpg added and meets an existing file, No
    // declines to replace it, and the prompt comes back for a second name. All three are queued
    // first because the whole exchange happens inside one click.
    m_s.files.answerNext(FilePrompt::Kind::SaveFile, elsewhere + u"taken"_qs);
    m_s.messages.answerNext(platform::ui::Answer::No);
    m_s.files.answerNext(FilePrompt::Kind::SaveFile, elsewhere + u"C03"_qs);

    open([](TfrmModifyPic& e) {
        e.btnCut->click();
        e.suiButton3->click();
    });

    ASSERT_EQ(m_s.files.shown().size(), 2u);
    EXPECT_EQ(m_s.files.shown()[0].title, u"另存为"_qs);
    EXPECT_TRUE(m_s.files.shown()[0].start.endsWith(u"savepic/A01.jpg"_qs));
    ASSERT_EQ(m_s.messages.shown().size(), 1u);
    EXPECT_EQ(m_s.messages.last().caption, u"另存为"_qs);
    // The question names the file with the added extension, since that is the file which would be
    // replaced.
    EXPECT_EQ(m_s.messages.last().text, elsewhere + u"taken.jpg文件已存在。\n要替换它吗？"_qs);
    EXPECT_EQ(m_folder.readFile(u"elsewhere/taken.jpg"), QByteArray("keep me"));

    // A copy counts as saved, although the edited photo keeps its content and its path. The
    // transparent copy is placed next to the new file.
    EXPECT_EQ(editor().saved, 1);
    EXPECT_TRUE(near(resultCentre(QImage(elsewhere + u"C03.jpg"_qs)), Qt::red));
    EXPECT_FALSE(QImage(elsewhere + u"透明背景照片/C03.png"_qs).isNull());
    // The photo itself and its path stay.
    EXPECT_EQ(editor().photoPath, m_photos + u"A01.jpg"_qs);
    EXPECT_EQ(m_folder.readFile(u"photos/A01.jpg"), before);
}

TEST_F(Editor, SaveAsCancelledKeepsTheDialogOpen)
{
    writeQuarterShot(640, 480);
    writePhoto();
    // A cancelled prompt ends the save quietly and must not close the editor, or the work on the
    // photo would be lost.
    m_s.files.cancelNext(FilePrompt::Kind::SaveFile);
    open([](TfrmModifyPic& e) {
        e.suiButton3->click();
        EXPECT_TRUE(e.isVisible());
    });
    EXPECT_EQ(editor().saved, 0);
}

// The photo server is told of the change; a failed upload still saves.
TEST_F(Editor, SavingSendsTheChangeToThePhotoServer)
{
    writeQuarterShot(640, 480);
    writePhoto();
    common::transfer::TransferReply reply{0, u"张三"_qs, {}, {}};
    // Answers the editor's connection with a successful reply that carries a name. It must be
    // listening before the port is entered and the save starts.
    testsupport::OneShotListener listener(*common::transfer::encodeReply(reply, common::transfer::CommandMod));
    about().cbOpenCss->setChecked(true);
    about().sEdtIP->setText(u"127.0.0.1"_qs);
    about().sEdtPort->setText(listener.port());
    main().lbPicName->setText(u"A01.jpg"_qs);

    open([](TfrmModifyPic& e) {
        e.btnCut->click();
        e.edtFileName->setText(u"B02"_qs);
        e.Button2->click();
    });
    EXPECT_EQ(main().LblCSSinfo->text(), u"张三照片修改成功"_qs);
    EXPECT_TRUE(main().sbtnReCssMod->isHidden());
    const QByteArray sent = listener.received();
    // The request goes out under the name the photo had before the rename. Two spellings are
    // accepted because the line ends may be CR LF or LF.
    EXPECT_TRUE(sent.contains("\r\nA01\r\nMOD\r\n") || sent.contains("\nA01\nMOD")) << sent.right(40).toStdString();
    // The uploaded bytes are those of the file just written under the new name, not of the old
    // photo.
    EXPECT_TRUE(sent.contains(m_folder.readFile(u"photos/B02.jpg")));
}

TEST_F(Editor, AFailedUploadStillSavesAndOffersToResend)
{
    writeQuarterShot(640, 480);
    writePhoto();
    about().cbOpenCss->setChecked(true);
    about().sEdtIP->setText(u"127.0.0.1"_qs);
    // Nothing is expected to listen on port 1 of this machine, so the connection fails.
    about().sEdtPort->setText(u"1"_qs);
    main().lbPicName->setText(u"A01.jpg"_qs);
    open([](TfrmModifyPic& e) {
        e.btnCut->click();
        e.Button2->click();
    });
    EXPECT_EQ(editor().saved, 1);
    EXPECT_EQ(main().LblCSSinfo->text(), u"连接服务器监听失败"_qs);
    EXPECT_FALSE(main().sbtnReCssMod->isHidden());
    // The path is kept for the resend button, which is shown after a failure and stays hidden
    // after a success.
    EXPECT_EQ(main().lastTransferPhoto, m_photos + u"A01.jpg"_qs);
    EXPECT_TRUE(near(resultCentre(QImage(m_photos + u"A01.jpg"_qs)), Qt::red));
}

TEST_F(Editor, WithTheTransferOffNoStatusChanges)
{
    writeQuarterShot(640, 480);
    writePhoto();
    // A marker text that would be overwritten if the save reported anything about a transfer.
    main().LblCSSinfo->setText(u"before"_qs);
    open([](TfrmModifyPic& e) { e.Button2->click(); });
    EXPECT_EQ(editor().saved, 1);
    EXPECT_EQ(main().LblCSSinfo->text(), u"before"_qs);
}

} // namespace
