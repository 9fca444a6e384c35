/*
 * Drives the optimisation part of the photo editor through its real controls and judges it by the
 * work files it leaves. The cut photo stays as the base, previews and optimisation write the shown
 * picture, and the tests compare the pixels of the two or rebuild the expected picture with the
 * imaging functions. Settings travel from the main window into the controls, on request into a
 * file of 52 bytes, and back into the main window. The steps inside a test often depend on their
 * order, because switching automatic contrast also moves the sliders.
 */
#include "EditorFixture.h"
#include "snapdesk/imaging/C24BitMap.h"
#include "snapdesk/imaging/ImageOps.h"

#include "common/settings/PhotoOptimizeFile.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using editortest::Editor;
using editortest::near;
using snapdesk::TfrmModifyPic;
namespace settings = common::settings;
namespace imaging = snapdesk::imaging;

namespace {

class Optimize : public Editor
{
protected:
    // The base fixture has to be set up first, since the main window and the folders used here
    // come from it. The shot and the photo must both be on disk before a test opens the editor.
    void SetUp() override
    {
        Editor::SetUp();
        // Start-up reads the optimisation settings (the defaults: there is no
        // file yet) as the program does.
        main().show();
        writeQuarterShot(640, 480);
        // The photo: a portrait on a plain backdrop, as a cut ID photo is.
        portraits::PortraitSpec spec;
        spec.width = 248;
        spec.height = 330;
        spec.faceShare = 0.5;
        spec.hairTopY = 0.1;
        writeJpeg(m_photos + u"A01.jpg"_qs, portraits::makePortrait(portraits::samplePortrait(), spec).image, 95);
        ASSERT_TRUE(m_scratch.isValid());
    }

    // The pixel bytes of a BMP work file.
    QByteArray pixels(const QString& bmp)
    {
        imaging::C24BitMap picture;
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. QByteArray copies the bytes below, so the result outlives the local
        // picture. Comparing pixels leaves the file header out of it.
        EXPECT_TRUE(picture.LoadBmp(bmp)) << bmp.toStdString();
        return QByteArray(reinterpret_cast<const char*>(picture.bits()), static_cast<qsizetype>(picture.byteCount()));
    }
    // The picture in the pane. Set against cutPixels() it shows whether an adjustment is in effect
    // or has been taken back.
    QByteArray shownPixels() { return pixels(workFile(u"mod_showpic.bmp")); }
    QByteArray cutPixels() { return pixels(workFile(u"mod_oringinalcutpic.bmp")); }

    // The colour dialog answered with `colour`.
    void pickColourNext(QColor colour)
    {
        // Queue this before the click that opens the dialog, as the click doesn't return until the
        // dialog is answered. The colour is captured by value because the handler runs after this
        // function has ended. The cast relies on the next dialog being the colour dialog.
        m_s.dialogs.next([colour](QDialog& dialog) {
            static_cast<QColorDialog&>(dialog).setCurrentColor(colour);
            return int(QDialog::Accepted);
        });
    }

    // Holds expected pictures made by the tests, apart from the editor's own work files.
    QTemporaryDir m_scratch;
};

TEST_F(Optimize, WithoutASettingsFileTheMainWindowsDefaultsAreShown)
{
    // From start-up on, the controls hold what the main window read.
    EXPECT_EQ(editor().backgroundSettings().colour, 0xFF8080u);
    EXPECT_EQ(editor().backgroundSettings().edgeShrink, 4);
    EXPECT_EQ(editor().backgroundSettings().strength, 0);

    open([this](TfrmModifyPic& e) {
        // The sliders hold coarse steps: in automatic mode one step of lightness stands for 10 and
        // one of brightness for 5, so -1 and 4 mean -10 and 20.
        EXPECT_EQ(e.tbLightness->value(), -1);
        EXPECT_EQ(e.tbBrightness->value(), 4);
        EXPECT_TRUE(e.cbSetContrast->isChecked());
        EXPECT_TRUE(e.rgAutoContrast->isEnabled());
        EXPECT_TRUE(e.chbAutoContrast->isChecked());
        EXPECT_FALSE(e.chbBK->isChecked());
        EXPECT_FALSE(e.rgBK->isEnabled());
        EXPECT_FALSE(e.btSelectColor->isEnabled());
        EXPECT_EQ(e.seAverage->value(), 50);
        EXPECT_EQ(e.seBlur->value(), 4);
        EXPECT_EQ(e.seRadius->value(), 0);
        EXPECT_TRUE(e.rbLightBg->isChecked());
        EXPECT_FALSE(e.rbDeepBg->isChecked());
        // The number keeps blue in its high byte: 0xFF8080 is red 0x80, green 0x80, blue 0xFF, the
        // reverse of the order QColor takes.
        EXPECT_EQ(e.edtBKColor->palette().color(QPalette::Base), QColor(0x80, 0x80, 0xFF));
        EXPECT_FALSE(e.edtBKColor->isEnabled());
        // No preview runs while the dialog opens: the pane shows the photo.
        EXPECT_EQ(shownPixels(), cutPixels());
    });
}

TEST_F(Optimize, SavedSettingsAreWrittenExactlyAndShownAgain)
{
    // Reserved words are carried through as they are.
    settings::PhotoOptimizeRecord held = settings::photoOptimizeDefaults();
    // Marker values in three words that have no control; saving must bring them back unchanged
    // instead of writing defaults over them.
    held[1] = 111;
    held[2] = 222;
    held[4] = 444;
    ASSERT_TRUE(settings::writePhotoOptimize(m_folder.filePath(u"optimizepic.cf"), held).ok());

    open([this](TfrmModifyPic& e) {
        // Must come before the sliders are set, since switching automatic contrast moves both of
        // them and would overwrite the values.
        e.chbAutoContrast->setChecked(false);
        e.tbLightness->setValue(-3);
        e.tbBrightness->setValue(7);
        e.chbBK->setChecked(true);
        EXPECT_TRUE(e.rgBK->isEnabled());
        EXPECT_TRUE(e.btSelectColor->isEnabled());
        EXPECT_FALSE(e.edtBKColor->isEnabled());
        e.rbDeepBg->setChecked(true);
        e.seAverage->setValue(30);
        e.seBlur->setValue(2);
        e.seRadius->setValue(5);
        // The answer has to be waiting before the button is clicked.
        pickColourNext(QColor(0, 255, 0));
        e.btSelectColor->click();
        e.suiButton1->click();
    });

    const QByteArray bytes = m_folder.readFile(u"optimizepic.cf");
    // Thirteen words of four bytes.
    ASSERT_EQ(bytes.size(), 52);
    settings::PhotoOptimizeRecord written{};
    ASSERT_TRUE(settings::readPhotoOptimize(m_folder.filePath(u"optimizepic.cf"), written));
    // The words hold scaled values and not slider positions: lightness -3 is stored as -30 and
    // brightness 7 as 35. The 30, 2 and 5 are the average, blur and radius boxes, and 111, 222 and
    // 444 are the words carried through.
    const settings::PhotoOptimizeRecord expected{1, 111, 222, 30, 444, 2, 0x0000FF00, 1, 0, -30, 35, 1, 5};
    EXPECT_EQ(written, expected);
    EXPECT_EQ(editor().optimizeSettings, expected) << "handed back to the main window";

    // A second opening proves the way back: -30 and 35 must turn into the slider positions -3 and
    // 7 again.
    open([](TfrmModifyPic& e) {
        EXPECT_EQ(e.tbLightness->value(), -3);
        EXPECT_EQ(e.tbBrightness->value(), 7);
        EXPECT_FALSE(e.chbAutoContrast->isChecked());
        EXPECT_TRUE(e.chbBK->isChecked());
        EXPECT_TRUE(e.rbDeepBg->isChecked());
        EXPECT_EQ(e.seAverage->value(), 30);
        EXPECT_EQ(e.seBlur->value(), 2);
        EXPECT_EQ(e.seRadius->value(), 5);
        EXPECT_EQ(e.backgroundSettings().colour, 0x0000FF00u);
        EXPECT_EQ(e.backgroundSettings().strength, 1);
    });
}

// Switching automatic contrast moves the sliders and previews the cut photo.
TEST_F(Optimize, AutomaticContrastPreviewsTheCutPhoto)
{
    open([this](TfrmModifyPic& e) {
        // Switching off puts the sliders at 0 and 10, the neutral position for manual contrast.
        e.chbAutoContrast->setChecked(false);
        EXPECT_EQ(e.tbLightness->value(), 0);
        EXPECT_EQ(e.tbBrightness->value(), 10);
        // StretchContrast(0, 0) leaves the picture as it is.
        EXPECT_EQ(shownPixels(), cutPixels());

        e.chbAutoContrast->setChecked(true);
        EXPECT_EQ(e.tbLightness->value(), -2);
        EXPECT_EQ(e.tbBrightness->value(), 8);
        const QString expected = m_scratch.filePath(u"levels.bmp"_qs);
        // The expected picture is made from the cut photo with the slider values -2 and 8 scaled
        // by 10 and 5. If a preview were built on the previous preview instead, the pixels would
        // differ.
        ASSERT_TRUE(imaging::AutoLevels(workFile(u"mod_oringinalcutpic.bmp"), expected, -20, 40));
        EXPECT_EQ(shownPixels(), pixels(expected));
        // Guards the comparison above, which would also hold if neither picture had been changed.
        EXPECT_NE(shownPixels(), cutPixels());

        // A slider move previews again with its value.
        e.chbAutoContrast->setChecked(false);
        e.tbLightness->setValue(-3);
        imaging::C24BitMap stretched;
        ASSERT_TRUE(stretched.LoadBmp(workFile(u"mod_oringinalcutpic.bmp")));
        // In manual mode the lightness changes sign on its way: slider -3 becomes 30, while the
        // brightness slider, back at 10, becomes 0.
        imaging::StretchContrast(stretched, 30, 0);
        EXPECT_EQ(shownPixels(),
                  QByteArray(reinterpret_cast<const char*>(stretched.bits()), qsizetype(stretched.byteCount())));

        // Contrast off shows the cut photo again.
        e.cbSetContrast->setChecked(false);
        EXPECT_FALSE(e.rgAutoContrast->isEnabled());
        EXPECT_EQ(shownPixels(), cutPixels());
    });
}

TEST_F(Optimize, BackgroundReplacementAndUndo)
{
    open([this](TfrmModifyPic& e) {
        // Contrast is switched off first, so that a changed pixel can only come from the
        // background step.
        e.cbSetContrast->setChecked(false);
        e.chbBK->setChecked(true);
        e.rbDeepBg->setChecked(true);
        e.seBlur->setValue(0);
        pickColourNext(QColor(0, 255, 0));
        e.btSelectColor->click();
        // A pixel close to the corner lies on the plain backdrop, well away from the head.
        const QColor before = QImage(workFile(u"mod_showpic.bmp")).pixelColor(3, 3);
        EXPECT_FALSE(near(before, Qt::green));

        e.btnOptimize->click();
        EXPECT_EQ(e.backgroundReplaced, 1);
        const QByteArray first = shownPixels();
        EXPECT_TRUE(near(QImage(workFile(u"mod_showpic.bmp")).pixelColor(3, 3), Qt::green, 8));
        // The replaced picture is also kept in a file of its own, because contrast is later
        // applied on top of it. The intermediate files must be gone by now.
        EXPECT_EQ(pixels(workFile(u"setbkimg.bmp")), first);
        EXPECT_FALSE(QFile::exists(workFile(u"optimizedimg.bmp")));
        EXPECT_FALSE(QFile::exists(workFile(u"otherColor.bmp")));
        EXPECT_FALSE(m_folder.exists(u"otherColor.bmp"));

        // Each optimisation starts from the cut photo again.
        e.btnOptimize->click();
        EXPECT_EQ(shownPixels(), first);

        // Contrast on top of the replaced picture.
        e.cbSetContrast->setChecked(true);
        e.chbAutoContrast->setChecked(false);
        imaging::C24BitMap expected;
        ASSERT_TRUE(expected.LoadBmp(workFile(u"setbkimg.bmp")));
        imaging::StretchContrast(expected, 0, 0);
        EXPECT_EQ(shownPixels(),
                  QByteArray(reinterpret_cast<const char*>(expected.bits()), qsizetype(expected.byteCount())));

        e.btnCancel->click();
        EXPECT_EQ(shownPixels(), cutPixels());
        EXPECT_EQ(e.backgroundReplaced, 1) << "undo leaves the replaced picture for the preview";

        // The optimised photo is what is saved.
        e.btnOptimize->click();
        e.Button2->click();
    });
    EXPECT_EQ(editor().saved, 1);
    EXPECT_TRUE(near(QImage(m_photos + u"A01.jpg"_qs).pixelColor(3, 3), Qt::green));
}

TEST_F(Optimize, WithoutTheReplacementLibraryOnlyContrastIsApplied)
{
    // Removed before the editor opens. The background box can still be ticked, but the
    // optimisation then skips that step without a message.
    ASSERT_TRUE(QFile::remove(m_folder.filePath(u"libreplacebk.so")));
    open([this](TfrmModifyPic& e) {
        e.chbBK->setChecked(true);
        e.chbAutoContrast->setChecked(false);
        e.tbLightness->setValue(-3);
        e.btnOptimize->click();
        EXPECT_EQ(e.backgroundReplaced, 0);
        // The contrast result is kept in setconimg.bmp, and with no replaced background it is also
        // what the pane shows.
        EXPECT_EQ(shownPixels(), pixels(workFile(u"setconimg.bmp")));

        e.cbSetContrast->setChecked(false);
        e.btnOptimize->click();
        EXPECT_EQ(shownPixels(), cutPixels()) << "with both steps off the result is the cut photo";
    });
    EXPECT_TRUE(m_s.messages.shown().empty()) << m_s.messageTexts().toStdString();
    EXPECT_FALSE(QFile::exists(workFile(u"setconimg.bmp"))) << "deleted at close";
}

TEST_F(Optimize, TheTransparentCopyUsesTheControlsAsTheyStand)
{
    about().cbTransparent->setChecked(true);
    open([this](TfrmModifyPic& e) {
        e.chbBK->setChecked(true);
        e.rbDeepBg->setChecked(true);
        e.seBlur->setValue(0);
        // Blue is picked, but neither the optimise button nor the button that stores the settings
        // is pressed. A blue corner in the PNG therefore shows that saving read the controls
        // themselves.
        pickColourNext(QColor(0, 0, 255));
        e.btSelectColor->click();
        e.Button2->click();
    });
    const QImage png(m_photos + u"透明背景照片/A01.png"_qs);
    ASSERT_FALSE(png.isNull());
    EXPECT_TRUE(near(png.pixelColor(3, 3), Qt::blue, 8));
}

} // namespace
