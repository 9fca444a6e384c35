/*
 * Tests the photo size and head crop page of the tools dialog against the record and preset name
 * held by the main window. Showing the dialog loads the page from them; the scripts then type,
 * pick and click, and the confirm or save button carries the page back. Saving also writes
 * headextract.cf, which a later start reads. Sizes are kept in whole pixels, while the page shows
 * them in the checked unit at the current resolution, so many expected numbers are conversions
 * between the two.
 */
#include "HeadCropFixture.h"
#include "tests/support/TestData.h"

#include "common/settings/HeadExtractFile.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

using common::settings::HeadCropSettings;
using platform::ui::MessageIcon;
using snapdesk::TaboutFrm;
using testsupport::ProgramFolder;

namespace {

using testsupport::checkUnit;
using testsupport::HeadCropPage;
using testsupport::leave;
using testsupport::pickPreset;
using testsupport::typeDpi;
using testsupport::typeOver;
using testsupport::Unit;

// What the page shows of a record, as texts.
struct PageTexts
{
    // The texts are compared literally, so ratios, inches and centimetres need their two decimals:
    // "1.90", not "1.9".
    const char16_t* preset;
    const char16_t* width;
    const char16_t* height;
    const char16_t* dpi;
    const char16_t* heightRatio;
    const char16_t* widthRatio;
    const char16_t* topRatio;
};

void expectPage(const TaboutFrm& d, const PageTexts& t)
{
    EXPECT_EQ(d.cbSize->currentText(), QString::fromUtf16(t.preset));
    EXPECT_EQ(d.edtPicWidth->text(), QString::fromUtf16(t.width));
    EXPECT_EQ(d.edtPicHeight->text(), QString::fromUtf16(t.height));
    EXPECT_EQ(d.cmbDPI->currentText(), QString::fromUtf16(t.dpi));
    EXPECT_EQ(d.edtDHeight->text(), QString::fromUtf16(t.heightRatio));
    EXPECT_EQ(d.edtDWidth->text(), QString::fromUtf16(t.widthRatio));
    EXPECT_EQ(d.edtDOffset->text(), QString::fromUtf16(t.topRatio));
}

bool isRed(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y) == QColor(Qt::red);
}

} // namespace

TEST_F(HeadCropPage, ShowingLoadsTheLentRecordAndTheInterlockFollowsAutoExtraction)
{
    start();
    main().HeadCropSettings = HeadCropSettings::defaults();
    main().cropPresetName = u"身份证"_qs;
    inToolsDialog([](TaboutFrm& d) {
        // Only the name comes from the preset. The size is the record's 248 x 330; picking this
        // preset at 300 dpi would give 259 x 377.
        expectPage(d, {u"身份证", u"248", u"330", u"300", u"1.90", u"1.43", u"0.05"});
        EXPECT_FALSE(d.edtPicWidth->isEnabled());
        EXPECT_TRUE(d.btnPix->isChecked());

        EXPECT_FALSE(d.cbAutoPic->isChecked());
        EXPECT_FALSE(d.gbHeadParam->isEnabled());
        EXPECT_FALSE(d.edtDHeight->isEnabled());
        d.cbAutoPic->click();
        EXPECT_TRUE(d.gbHeadParam->isEnabled());
        EXPECT_TRUE(d.Label32->isEnabled());
        EXPECT_TRUE(d.edtDHeight->isEnabled());
        EXPECT_TRUE(d.edtDOffset->isEnabled());
        // The width ratio is derived from the height ratio, so its box stays locked even with auto
        // extraction on.
        EXPECT_FALSE(d.edtDWidth->isEnabled());
        d.cbAutoPic->click();
        EXPECT_FALSE(d.edtDHeight->isEnabled());
    });

    // A preset name the page does not know is a size of the operator's own.
    main().cropPresetName = u"护照"_qs;
    inToolsDialog([](TaboutFrm& d) {
        EXPECT_EQ(d.cbSize->currentText(), u"自定义"_qs);
        EXPECT_TRUE(d.edtPicWidth->isEnabled());
        EXPECT_TRUE(d.edtPicHeight->isEnabled());
    });
}

// Width ratio = height ratio * photo width / photo height, shown with two decimals. The default
// photo of 248 x 330 gives 1.9 * 248 / 330 = 1.43.
TEST_F(HeadCropPage, TheWidthRatioFollowsTheHeightInThePhotosProportions)
{
    start();
    main().HeadCropSettings = HeadCropSettings::defaults();
    inToolsDialog([](TaboutFrm& d) {
        d.cbAutoPic->click();
        typeOver(d.edtDHeight, u"2"_qs);
        // 2 * 248 / 330 = 1.503.
        EXPECT_EQ(d.edtDWidth->text(), u"1.50"_qs);
        // Half typed: the width waits.
        typeOver(d.edtDHeight, u"-"_qs);
        EXPECT_EQ(d.edtDWidth->text(), u"1.50"_qs);

        pickPreset(d, u"自定义"_qs);
        typeOver(d.edtPicWidth, u"300"_qs);
        // A typed size counts once its box is left, so this has to come before the ratio is typed.
        leave(d.edtPicWidth);
        typeOver(d.edtDHeight, u"1.9"_qs);
        // The photo is now 300 x 330: 1.9 * 300 / 330 = 1.727.
        EXPECT_EQ(d.edtDWidth->text(), u"1.73"_qs);
    });

    auto record = HeadCropSettings::defaults();
    // A photo without height has no proportions; the ratio shows as zero instead of being divided
    // by 0.
    record.photoHeight = 0;
    main().HeadCropSettings = record;
    inToolsDialog([](TaboutFrm& d) { EXPECT_EQ(d.edtDWidth->text(), u"0.00"_qs); });
}

// One preset at one resolution: the pixels expected in the record and the texts expected on the
// page.
struct PresetCase
{
    const char* name;
    const char16_t* preset;
    const char16_t* dpi;
    Unit unit;
    int32_t width;
    int32_t height;
    const char16_t* widthText;
    const char16_t* heightText;
};

class Presets : public HeadCropPage, public ::testing::WithParamInterface<PresetCase>
{
};

// Presets in centimetres become pixels by cm / 2.54 * dpi, with the fraction cut: 2.5 cm at 300
// dpi is 295.28, so 295, and 5 cm is 590.55, so 590. The 默认 preset is fixed in pixels and stays
// 248 x 330 at 100 dpi too. The centimetre texts show the preset's own size: 2.20 for the identity
// card, where the cut 259 pixels would give 2.19.
TEST_P(Presets, GiveThePhotoSizeInPixelsAndShowItInTheUnit)
{
    const PresetCase& c = GetParam();
    start();
    inToolsDialog([&c](TaboutFrm& d) {
        typeDpi(d, QString::fromUtf16(c.dpi));
        checkUnit(d, c.unit);
        pickPreset(d, QString::fromUtf16(c.preset));
        EXPECT_EQ(d.edtPicWidth->text(), QString::fromUtf16(c.widthText));
        EXPECT_EQ(d.edtPicHeight->text(), QString::fromUtf16(c.heightText));
        // A preset fixes the size; the boxes open for 自定义 only.
        EXPECT_FALSE(d.edtPicWidth->isEnabled());
        d.btnClose->click();
    });
    // The record is read after the dialog was confirmed, which is when the page's values reach the
    // main window.
    const HeadCropSettings& r = main().HeadCropSettings;
    EXPECT_EQ(r.photoWidth, c.width);
    EXPECT_EQ(r.photoHeight, c.height);
    EXPECT_EQ(r.photoDpi, QString::fromUtf16(c.dpi).toInt());
    EXPECT_EQ(main().cropPresetName, QString::fromUtf16(c.preset));
    EXPECT_TRUE(m_s.messages.shown().empty()) << m_s.messageTexts().toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(HeadCropPage, Presets, ::testing::Values(
    PresetCase{"OneInch300",        u"一寸照", u"300", Unit::Pixels,      295, 413, u"295",  u"413"},
    PresetCase{"OneInch350",        u"一寸照", u"350", Unit::Pixels,      344, 482, u"344",  u"482"},
    PresetCase{"TwoInch300",        u"二寸照", u"300", Unit::Pixels,      413, 590, u"413",  u"590"},
    PresetCase{"IdCardCentimetres", u"身份证", u"300", Unit::Centimetres, 259, 377, u"2.20", u"3.20"},
    PresetCase{"OneInchInches",     u"一寸照", u"300", Unit::Inches,      295, 413, u"0.98", u"1.38"},
    PresetCase{"DefaultCentimetres",u"默认",   u"300", Unit::Centimetres, 248, 330, u"2.10", u"2.79"},
    PresetCase{"DefaultInches",     u"默认",   u"100", Unit::Inches,      248, 330, u"2.48", u"3.30"}),
    testsupport::RowName());
// clang-format on

TEST_F(HeadCropPage, PresetsComeFromTheSizeFile)
{
    // Section [one] belongs to 一寸照, and its sizes are in centimetres. The file is written before
    // start() so that the program finds it.
    m_folder.writeFile(u"picsizedef.ini", "[one]\r\nwidth=3\r\nheight=4.0\r\n");
    start();
    inToolsDialog([](TaboutFrm& d) {
        typeDpi(d, u"100"_qs);
        pickPreset(d, u"一寸照"_qs);
        d.btnClose->click();
    });
    // 118.11 and 157.48 pixels, cut.
    EXPECT_EQ(main().HeadCropSettings.photoWidth, 118);
    EXPECT_EQ(main().HeadCropSettings.photoHeight, 157);
}

// A text typed as the photo width and the pixel width that must come of it.
struct TypedSize
{
    const char* name;
    Unit unit;
    const char16_t* typed;
    int32_t width; // 248, the size shown, when the text is refused
};

class TypedSizes : public HeadCropPage, public ::testing::WithParamInterface<TypedSize>
{
};

// At 300 dpi, 2 inches are 600 pixels and 5 cm are 590.55, cut to 590. Pixels must be whole, so
// 12.5 is refused, as are text, zero, negative and huge values. A refused text leaves the size as
// it was.
TEST_P(TypedSizes, AreTakenInTheCheckedUnitWhenTheBoxIsLeft)
{
    const TypedSize& c = GetParam();
    start();
    main().HeadCropSettings = HeadCropSettings::defaults(); // 248 x 330 at 300 dpi
    inToolsDialog([&c](TaboutFrm& d) {
        // Unlocks the size boxes; the photo keeps its 248 x 330.
        pickPreset(d, u"自定义"_qs);
        ASSERT_TRUE(d.edtPicWidth->isEnabled());
        checkUnit(d, c.unit);
        typeOver(d.edtPicWidth, QString::fromUtf16(c.typed));
        leave(d.edtPicWidth);
        d.btnClose->click();
    });
    EXPECT_EQ(main().HeadCropSettings.photoWidth, c.width);
    EXPECT_EQ(main().HeadCropSettings.photoHeight, 330);
    // A bad size is dropped silently, unlike a bad resolution, which is told.
    EXPECT_TRUE(m_s.messages.shown().empty()) << m_s.messageTexts().toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(HeadCropPage, TypedSizes, ::testing::Values(
    TypedSize{"Inches",             Unit::Inches,      u"2",    600},
    TypedSize{"Centimetres",        Unit::Centimetres, u"5",    590},
    TypedSize{"Pixels",             Unit::Pixels,      u"640",  640},
    TypedSize{"FractionOfAPixel",   Unit::Pixels,      u"12.5", 248},
    TypedSize{"Text",               Unit::Inches,      u"abc",  248},
    TypedSize{"Zero",               Unit::Pixels,      u"0",    248},
    TypedSize{"Negative",           Unit::Centimetres, u"-3",   248},
    TypedSize{"Huge",               Unit::Inches,      u"1e30", 248}),
    testsupport::RowName());
// clang-format on

class RefusedResolutions : public HeadCropPage, public ::testing::WithParamInterface<const char16_t*>
{
};

// A refused resolution must not reach the conversions: the page goes on with the last good one.
TEST_P(RefusedResolutions, AreToldAndTheResolutionStays)
{
    start();
    main().HeadCropSettings = HeadCropSettings::defaults(); // 300 dpi
    const QString typed = QString::fromUtf16(GetParam());
    inToolsDialog([&typed](TaboutFrm& d) {
        typeDpi(d, typed);
        leave(d.cmbDPI->lineEdit());
        d.btnInc->click();
        EXPECT_EQ(d.edtPicWidth->text(), u"0.83"_qs); // 248 px at 300 dpi
        // Puts a valid text back so that the dialog can be confirmed.
        d.cmbDPI->setEditText(u"300"_qs);
        d.btnClose->click();
    });
    EXPECT_EQ(main().HeadCropSettings.photoDpi, 300);
    ASSERT_FALSE(m_s.messages.shown().empty());
    // The number of boxes is left open, since more than one step may complain; each has to be this
    // one.
    for (const auto& m : m_s.messages.shown()) {
        EXPECT_EQ(m.caption, u"信息"_qs);
        EXPECT_EQ(m.text, u"打印质量只能是大于0的整数"_qs);
        EXPECT_EQ(m.icon, MessageIcon::Critical);
        EXPECT_EQ(m.buttonTexts, QStringList{u"确定"_qs});
    }
}

INSTANTIATE_TEST_SUITE_P(HeadCropPage, RefusedResolutions, ::testing::Values(u"0", u"-5", u"dpi"));

// A new resolution changes the size in inches but not the pixels, so the record keeps its 248.
TEST_F(HeadCropPage, AResolutionPickedOrTypedRedisplaysTheSize)
{
    start();
    main().HeadCropSettings = HeadCropSettings::defaults();
    inToolsDialog([](TaboutFrm& d) {
        d.btnInc->click();
        const int index = d.cmbDPI->findText(u"200"_qs);
        d.cmbDPI->setCurrentIndex(index);
        emit d.cmbDPI->activated(index);
        // 248 pixels / 200 dpi = 1.24 inches.
        EXPECT_EQ(d.edtPicWidth->text(), u"1.24"_qs);
        typeDpi(d, u"124"_qs);
        // 248 / 124 = 2.00, already shown before the box is left.
        EXPECT_EQ(d.edtPicWidth->text(), u"2.00"_qs);
        leave(d.cmbDPI->lineEdit());
        d.btnClose->click();
    });
    EXPECT_TRUE(m_s.messages.shown().empty()) << m_s.messageTexts().toStdString();
    EXPECT_EQ(main().HeadCropSettings.photoDpi, 124);
    EXPECT_EQ(main().HeadCropSettings.photoWidth, 248);
}

// Ratios typed on the page and the corners of the red frame they must give, in pixels of the
// portrait.
struct FrameCase
{
    const char* name;
    const char16_t* height; // the width ratio follows it on a square photo
    const char16_t* offset;
    QPoint topLeft;
    QPoint bottomRight;
};

class CropFrames : public HeadCropPage, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P(CropFrames, AreDrawnOnTheModelPortraitWhenSaved)
{
    const FrameCase& c = GetParam();
    // Has to be in place before the dialog loads its picture.
    writeWhitePortrait();
    start();
    QImage drawn;
    inToolsDialog([&](TaboutFrm& d) {
        ASSERT_FALSE(d.imgPic->pixmap().isNull());
        pickPreset(d, u"自定义"_qs);
        // With the width of 248 this makes the photo square, so the width ratio equals the height
        // ratio.
        typeOver(d.edtPicHeight, u"248"_qs);
        leave(d.edtPicHeight);
        d.cbAutoPic->click();
        typeOver(d.edtDHeight, QString::fromUtf16(c.height));
        typeOver(d.edtDOffset, QString::fromUtf16(c.offset));
        d.btnSave->click();
        drawn = d.imgPic->pixmap().toImage();
    });
    ASSERT_FALSE(drawn.isNull());
    // Each side is probed at its middle, away from the corners where two sides meet.
    const int midX = (c.topLeft.x() + c.bottomRight.x()) / 2;
    const int midY = (c.topLeft.y() + c.bottomRight.y()) / 2;
    EXPECT_TRUE(isRed(drawn, c.topLeft.x(), midY));
    EXPECT_TRUE(isRed(drawn, c.bottomRight.x() - 1, midY));
    EXPECT_TRUE(isRed(drawn, midX, c.topLeft.y()));
    EXPECT_TRUE(isRed(drawn, midX, c.bottomRight.y() - 1));
    // Three pixels wide, no fill.
    EXPECT_FALSE(isRed(drawn, c.topLeft.x() - 3, midY));
    // For a right side at 165, pixel 164 is red and 167 is not.
    EXPECT_FALSE(isRed(drawn, c.bottomRight.x() + 2, midY));
    EXPECT_FALSE(isRed(drawn, midX, midY));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(HeadCropPage, CropFrames, ::testing::Values(
    FrameCase{"FaceSquare", u"1",   u"0",    {36, 69}, {165, 198}},
    FrameCase{"HalfLower",  u"0.5", u"0.25", {68, 134}, {133, 198}}),
    testsupport::RowName());
// clang-format on

TEST_F(HeadCropPage, SavedPageComesBackAfterARestart)
{
    m_folder.makeFolder(u"dispPic");
    start();
    inToolsDialog([](TaboutFrm& d) {
        d.cbAutoPic->click();
        typeDpi(d, u"350"_qs);
        pickPreset(d, u"二寸照"_qs);
        typeOver(d.edtDHeight, u"1.8"_qs);
        typeOver(d.edtDOffset, u"0.1"_qs);
        d.cbAutoMove->setChecked(true);
        d.edtDelayTime->setText(u"4"_qs);
        d.btnSave->click();
    });
    // Without a camera the save command warns after writing the record.
    EXPECT_EQ(m_s.messages.last().text, u"请先连接相机!!"_qs);

    const auto record = common::settings::readHeadExtract(m_folder.filePath(u"headextract.cf"));
    ASSERT_TRUE(record.has_value());
    // 3.5 x 5 cm at 350 dpi are 482.28 x 688.98 pixels, cut to 482 x 688, and the width ratio is
    // 1.8 * 482 / 688 = 1.26. The ratios are stored as shown, rounded to two decimals, which is
    // why the exact comparison with 1.26f holds.
    const HeadCropSettings expected{1, 1, 0, 1.26f, 1.8f, 0.1f, 2, 482, 688, 350};
    EXPECT_EQ(record->crop, expected);
    EXPECT_EQ(record->presetName, u"二寸照"_qs);
    EXPECT_EQ(record->autoMove, 1);
    EXPECT_EQ(record->delaySeconds, 4);
    EXPECT_EQ(main().HeadCropSettings, expected);

    // The old forms go first, so what the new ones show can only come from the program folder.
    m_app.reset();
    start();
    EXPECT_EQ(main().HeadCropSettings, expected);
    EXPECT_EQ(main().cropPresetName, u"二寸照"_qs);
    inToolsDialog([](TaboutFrm& d) {
        expectPage(d, {u"二寸照", u"482", u"688", u"350", u"1.80", u"1.26", u"0.10"});
        EXPECT_TRUE(d.cbAutoPic->isChecked());
        EXPECT_TRUE(d.edtDHeight->isEnabled());
        EXPECT_TRUE(d.cbAutoMove->isChecked());
    });
}

// The picture is only for display: with none there is no frame to draw, and the record is written
// all the same.
TEST_F(HeadCropPage, WithoutTheModelPortraitThePageStillSaves)
{
    start();
    inToolsDialog([](TaboutFrm& d) {
        EXPECT_TRUE(d.imgPic->pixmap().isNull());
        d.cbAutoPic->click();
        d.btnSave->click();
        EXPECT_TRUE(d.imgPic->pixmap().isNull());
    });
    const auto record = common::settings::readHeadExtract(m_folder.filePath(u"headextract.cf"));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->crop.autoExtract, 1);
}

TEST_F(HeadCropPage, ConfirmKeepsTheTopOffsetAndABadRatioStopsIt)
{
    start();
    main().HeadCropSettings = HeadCropSettings::defaults();
    main().cropPresetName = u"默认"_qs;
    const int closed = inToolsDialog([](TaboutFrm& d) {
        d.cbAutoPic->click();
        typeOver(d.edtDHeight, u"2"_qs);
        typeOver(d.edtDOffset, u"0.3"_qs);
        d.btnClose->click();
    });
    EXPECT_EQ(closed, QDialog::Accepted);
    const HeadCropSettings confirmed = main().HeadCropSettings;
    EXPECT_EQ(confirmed.heightRatio, 2.0f);
    // The record takes the rounded text 1.50, not 1.503.
    EXPECT_EQ(confirmed.widthRatio, 1.5f);
    // Confirming leaves the typed 0.3 behind; the offset reaches the record through the save
    // button.
    EXPECT_EQ(confirmed.topRatio, 0.05f);
    EXPECT_EQ(confirmed.autoExtract, 1);
    // Confirming changes the main window's record only; the file is written by saving.
    EXPECT_FALSE(m_folder.exists(u"headextract.cf"));

    // A ratio that is no number: told, the dialog stays, the record is whole.
    const int result = inToolsDialog([](TaboutFrm& d) {
        // A valid change made ahead of the bad ratio, to show that nothing is carried over in
        // part.
        pickPreset(d, u"一寸照"_qs);
        typeOver(d.edtDHeight, u"abc"_qs);
        d.btnClose->click();
        EXPECT_TRUE(d.isVisible());
        d.btnSave->click();
        EXPECT_TRUE(d.isVisible());
    });
    // The script leaves the dialog open, which resultOf() reports as Rejected.
    EXPECT_NE(result, QDialog::Accepted);
    EXPECT_EQ(main().HeadCropSettings, confirmed);
    EXPECT_EQ(main().cropPresetName, u"默认"_qs);
    EXPECT_FALSE(m_folder.exists(u"headextract.cf"));
    // One box for the confirm button and one for the save button; the first visit showed none.
    ASSERT_EQ(m_s.messages.shown().size(), 2u);
    EXPECT_EQ(m_s.messages.last().caption, u"信息"_qs);
    EXPECT_TRUE(m_s.messages.last().text.contains(u"abc"_qs));
}

TEST_F(HeadCropPage, DefaultsSetTheSocialSecurityCardPhoto)
{
    start();
    main().cropPresetName = u"一寸照"_qs;
    inToolsDialog([](TaboutFrm& d) {
        d.btnInc->click();
        d.btnDefault->click();
        // The button sets more than the preset of the same name, which is 248 x 330: here it is
        // 358 x 441 at 350 dpi, with pixels checked and auto extraction on. The width ratio is 1.9
        // * 358 / 441 = 1.54.
        expectPage(d, {u"默认", u"358", u"441", u"350", u"1.90", u"1.54", u"0.05"});
        EXPECT_TRUE(d.cbAutoPic->isChecked());
        EXPECT_TRUE(d.edtDHeight->isEnabled());
        EXPECT_TRUE(d.btnPix->isChecked());
        d.btnSave->click();
    });
    const HeadCropSettings expected{1, 1, 0, 1.54f, 1.9f, 0.05f, 2, 358, 441, 350};
    EXPECT_EQ(main().HeadCropSettings, expected);
    EXPECT_EQ(main().cropPresetName, u"默认"_qs);
}

TEST_F(HeadCropPage, TheProgramFolderShipsTheModelPortrait)
{
    const QImage portrait(testsupport::appTemplateDir() + u"/dispPic/eye.bmp"_qs);
    ASSERT_FALSE(portrait.isNull());
    // The face square and the default frame around it fit in the picture.
    EXPECT_GT(portrait.width(), 194);
    // The default frame is 1.9 * 129 = 245.1 pixels high and moved down by 0.05 * 129 = 6.45, so
    // it ends at 133.5 + 122.55 + 6.45 = 262.5. A smaller picture would cut off its lower side.
    EXPECT_GT(portrait.height(), 263);
}
