/*
 * Works the editor's crop frame with mouse events on the picture label and checks the frame's
 * stored corners, the red lines drawn on the label and the cropped photo. The set-up lays down a
 * four-colour shot and a 248 x 330 photo; a test then does its work in the callback it gives to
 * open(), while the dialog is up. The settings in xwClip.ini are read at show and are on disk
 * again once open() returns, so they carry the frame from one opening to the next.
 */
#include "EditorFixture.h"

#include "platform/profile/Profile.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using editortest::Editor;
using snapdesk::TfrmModifyPic;

namespace {

class CropFrameEditor : public Editor
{
protected:
    // The base set-up has to run first, because the two writers need the folders it prepares. A
    // test may overwrite the shot afterwards, as the narrow-shot test does.
    void SetUp() override
    {
        Editor::SetUp();
        writeQuarterShot(640, 480);
        writePhoto();
    }

    // Takes the label's own pixels, the same coordinates in which the frame's corners are stored.
    // It is static so that callbacks without a captured this can call it.
    static QColor canvasAt(TfrmModifyPic& e, int x, int y)
    {
        return e.imgOriginal->pixmap().toImage().pixelColor(x, y);
    }

    static void drag(TfrmModifyPic& e, QPoint from, QPoint to)
    {
        QTest::mousePress(e.imgOriginal, Qt::LeftButton, {}, from);
        QTest::mouseMove(e.imgOriginal, to);
        QTest::mouseRelease(e.imgOriginal, Qt::LeftButton, {}, to);
    }

    // open() passes this same folder to the editor as exeDir, so this is the file the dialog reads
    // and writes.
    QString clipIni() const { return m_folder.filePath(u"xwClip.ini"); }
};

// The operator resizes the frame by a corner handle with the ratio lock on;
// the frame keeps the photo's proportions and is there again at the next use.
TEST_F(CropFrameEditor, AHandleDragKeepsTheProportionsAndIsRemembered)
{
    open([](TfrmModifyPic& e) {
        QTest::mouseMove(e.imgOriginal, {105, 138});
        EXPECT_EQ(e.imgOriginal->cursor().shape(), Qt::SizeFDiagCursor);
        QTest::mousePress(e.imgOriginal, Qt::LeftButton, {}, {105, 138});
        QTest::mouseMove(e.imgOriginal, {205, 150});
        // While dragging the frame is drawn, not stored.
        EXPECT_EQ(canvasAt(e, 113, 100), QColor(Qt::red));
        EXPECT_EQ(e.frame.frameP2, QPoint(105, 138));
        QTest::mouseRelease(e.imgOriginal, Qt::LeftButton, {}, {205, 150});
        EXPECT_EQ(e.frame.frameP1, QPoint(5, 5));
        // The mouse asks for 200 x 145 from the fixed corner (5, 5). That is too wide for the
        // photo: 145 x 248 / 330 is just under 109, so the corner lands at x = 5 + 109 = 114. The
        // right line is drawn one pixel inside it, at 113.
        EXPECT_EQ(e.frame.frameP2, QPoint(114, 150));
        EXPECT_EQ(canvasAt(e, 113, 100), QColor(Qt::red));
        EXPECT_NE(canvasAt(e, 104, 100), QColor(Qt::red)) << "the old edge is gone";
    });
    // The default text is empty, so a key that was not written fails the comparison instead of
    // passing by chance.
    EXPECT_EQ(platform::profile::getString(clipIni(), u"cliprgn", u"RightBottomPTX", u"", 100), u"114"_qs);
    EXPECT_EQ(platform::profile::getString(clipIni(), u"cliprgn", u"RightBottomPTY", u"", 100), u"150"_qs);

    open([](TfrmModifyPic& e) {
        EXPECT_EQ(e.frame.frameP1, QPoint(5, 5));
        // The height follows the photo's proportions at show: 109 x 330 / 248.
        EXPECT_EQ(e.frame.frameP2, QPoint(114, 150));
        EXPECT_EQ(canvasAt(e, 113, 100), QColor(Qt::red));
    });
}

TEST_F(CropFrameEditor, DraggingInsideMovesTheFrameAndTheCropFollows)
{
    open([this](TfrmModifyPic& e) {
        QTest::mouseMove(e.imgOriginal, {50, 50});
        EXPECT_EQ(e.imgOriginal->cursor().shape(), Qt::SizeAllCursor);
        QTest::mouseMove(e.imgOriginal, {300, 300});
        EXPECT_EQ(e.imgOriginal->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(e.imgOriginal, {105, 5});
        EXPECT_EQ(e.imgOriginal->cursor().shape(), Qt::SizeBDiagCursor);

        // Into the lower right quarter of the shot (yellow).
        drag(e, {50, 50}, {330, 240});
        // The mouse moves by (280, 190) and both corners move with it, so the size stays 100 x
        // 133. The frame's middle is then near (335, 261), which is what pixel (124, 165) of the
        // 248 x 330 crop shows.
        EXPECT_EQ(e.frame.frameP1, QPoint(285, 195));
        EXPECT_EQ(e.frame.frameP2, QPoint(385, 328));
        e.btnCut->click();
        EXPECT_TRUE(editortest::near(shownResult().pixelColor(124, 165), Qt::yellow));
    });
}

TEST_F(CropFrameEditor, AFramePartlyOutsideThePictureRepeatsTheEdge)
{
    open([this](TfrmModifyPic& e) {
        drag(e, {50, 50}, {20, 20});
        // The shift of (-30, -30) leaves the frame from (-25, -25) to (75, 108). Pixel (2, 2) of
        // the crop comes from outside the picture and must take the colour of its red edge; pixel
        // (200, 300) comes from about (55, 95), inside the red quarter.
        EXPECT_EQ(e.frame.frameP1, QPoint(-25, -25));
        e.btnCut->click();
        const QImage result = shownResult();
        ASSERT_EQ(result.size(), QSize(248, 330));
        EXPECT_TRUE(editortest::near(result.pixelColor(2, 2), Qt::red));
        EXPECT_TRUE(editortest::near(result.pixelColor(200, 300), Qt::red));
    });
    EXPECT_TRUE(m_s.messages.shown().empty()) << m_s.messageTexts().toStdString();
}

TEST_F(CropFrameEditor, WithoutTheRatioLockTheCropIsStretched)
{
    open([this](TfrmModifyPic& e) {
        e.cbRatio->setChecked(false);
        drag(e, {105, 138}, {205, 105});
        EXPECT_EQ(e.frame.frameP2, QPoint(205, 105)) << "a wide frame";
        e.btnCut->click();
        EXPECT_EQ(shownResult().size(), QSize(248, 330));

        // Locking again gives the frame the photo's proportions.
        e.cbRatio->setChecked(true);
        // The width of 200 is kept and the height follows from it: 200 x 330 / 248 is 266. The top
        // left corner stays where it was.
        EXPECT_EQ(e.frame.frameP2, QPoint(205, 5 + 266));
    });
}

TEST_F(CropFrameEditor, ClipGuidesShowTheHeadTopAndTheFace)
{
    open([](TfrmModifyPic& e) {
        EXPECT_FALSE(e.gbHeadParam->isEnabled());
        e.cbClip->setChecked(true);
        EXPECT_TRUE(e.gbHeadParam->isEnabled());
        EXPECT_EQ(e.frame.clipGuides, 1);
        // Frame 100 x 133: the head-top line 4 below the top, the face lines
        // 18 in from the sides.
        EXPECT_EQ(canvasAt(e, 50, 9), QColor(Qt::red));
        // The inset is half of what the face leaves free in the photo, scaled to the frame: (248 -
        // 156) / 2 = 46, and 46 x 100 / 248 gives 18. The lines therefore stand at 5 + 18 = 23 and
        // 105 - 18 = 87.
        EXPECT_EQ(canvasAt(e, 23, 60), QColor(Qt::red));
        EXPECT_EQ(canvasAt(e, 87, 60), QColor(Qt::red));
        EXPECT_NE(canvasAt(e, 23, 7), QColor(Qt::red)) << "face lines start at the head-top line";

        e.edtDHeight->setText(u"20"_qs);
        EXPECT_EQ(e.frame.headTopPx, 20);
        // The guide is redrawn as soon as the text changes: 20 x 133 / 330 gives 8, so the line is
        // at 5 + 8 = 13.
        EXPECT_EQ(canvasAt(e, 50, 13), QColor(Qt::red));
        e.cbClip->setChecked(false);
        EXPECT_NE(canvasAt(e, 50, 13), QColor(Qt::red));
    });
    EXPECT_EQ(platform::profile::getString(clipIni(), u"cliprgn", u"clip", u"", 100), u"0"_qs);
    EXPECT_EQ(platform::profile::getString(clipIni(), u"cliprgn", u"top", u"", 100), u"20"_qs);
}

struct GuideEditCase
{
    const char* name;
    // A pointer to member, so that one table can drive either edit. The two expected numbers below
    // are in the photo's pixels, not the label's.
    QLineEdit* TfrmModifyPic::*edit;
    const char16_t* text;
    int headTop;
    int face;
    const char16_t* message; // null: none
};

TEST_F(CropFrameEditor, GuideEditsTakeOnlyValuesInsideThePhoto)
{
    const GuideEditCase cases[] = {
        {"zero is ignored", &TfrmModifyPic::edtDHeight, u"0", 10, 156, nullptr},
        {"empty is ignored", &TfrmModifyPic::edtDOffset, u"", 10, 156, nullptr},
        {"no number", &TfrmModifyPic::edtDHeight, u"1a", 10, 156, nullptr},
        {"head top", &TfrmModifyPic::edtDHeight, u"329", 329, 156, nullptr},
        {"head top too big", &TfrmModifyPic::edtDHeight, u"400", 10, 156, u"请输入0-330的整数!"},
        {"face", &TfrmModifyPic::edtDOffset, u"200", 10, 200, nullptr},
        {"face too big", &TfrmModifyPic::edtDOffset, u"248", 10, 156, u"请输入0-248的整数!"},
    };
    for (const GuideEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings outlive the dialog, so without this a value accepted by one row, such as
        // 329, would be the starting value of the next instead of 10 and 156.
        QFile::remove(clipIni());
        m_s.messages.clear();
        open([&c](TfrmModifyPic& e) {
            (e.*c.edit)->setText(QString::fromUtf16(c.text));
            EXPECT_EQ(e.frame.headTopPx, c.headTop);
            EXPECT_EQ(e.frame.faceWidthPx, c.face);
        });
        if (c.message) {
            ASSERT_EQ(m_s.messages.shown().size(), 1u);
            EXPECT_EQ(m_s.messages.last().text, QString::fromUtf16(c.message));
            EXPECT_EQ(m_s.messages.last().caption, u"提示信息"_qs);
        } else {
            EXPECT_TRUE(m_s.messages.shown().empty()) << m_s.messageTexts().toStdString();
        }
    }
}

TEST_F(CropFrameEditor, SettingsFromTheFileAreCheckedAtShow)
{
    m_folder.writeFile(u"xwClip.ini",
                       "[cliprgn]\r\nclip=1\r\ntop=400\r\nface=150\r\nLeftTopPTX=50\r\nLeftTopPTY=40\r\n"
                       "RightBottomPTX=200\r\nRightBottomPTY=0\r\n");
    open([](TfrmModifyPic& e) {
        EXPECT_EQ(e.frame.frameP1, QPoint(50, 40));
        // The file's bottom of 0 is not used. The height comes from the width, 150 x 330 / 248 =
        // 199 with the fraction dropped, and 40 + 199 = 239.
        EXPECT_EQ(e.frame.frameP2, QPoint(200, 239));
        EXPECT_TRUE(e.cbClip->isChecked());
        EXPECT_EQ(e.edtDOffset->text(), u"150"_qs);
        EXPECT_EQ(e.frame.faceWidthPx, 150);
    });
    // The head top of the file is refused by its edit but stays in effect.
    ASSERT_FALSE(m_s.messages.shown().empty());
    EXPECT_EQ(m_s.messages.shown().front().text, u"请输入0-330的整数!"_qs);
}

TEST_F(CropFrameEditor, AFrameBeyondANarrowShotStartsAgainAtTheCorner)
{
    writeQuarterShot(180, 344);
    m_folder.writeFile(u"xwClip.ini", "[cliprgn]\r\nLeftTopPTX=50\r\nLeftTopPTY=40\r\nRightBottomPTX=200\r\n");
    open([](TfrmModifyPic& e) {
        EXPECT_EQ(e.imgOriginal->size(), QSize(180, 344));
        EXPECT_EQ(e.frame.frameP1, QPoint(5, 5));
        // The right edge of 200 does not fit a picture 180 wide, so the frame goes back to (5, 5)
        // but keeps its size of 150 x 199, which ends at (155, 204).
        EXPECT_EQ(e.frame.frameP2, QPoint(155, 204));
    });
}

} // namespace
