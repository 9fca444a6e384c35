/*
 * Feeds damaged size files and damaged crop records to the tools dialog and checks that the page
 * stays usable and the numbers it leaves behind are usable too. Both suites write their damaged
 * file into the program folder before start(), work the page inside inToolsDialog, and judge the
 * outcome afterwards: the size suite by the settings the main window then holds, the record suite
 * by reading the saved file back from disk.
 */
#include "HeadCropFixture.h"

#include "common/settings/HeadExtractFile.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using common::settings::HeadCropSettings;
using common::settings::HeadExtractForm;
using common::settings::HeadExtractRecord;
using snapdesk::TaboutFrm;
using testsupport::HeadCropPage;
using testsupport::pickPreset;

namespace {

// The ceiling a huge size ends at: 1e300 does not fit an int32_t, and the row Huge expects exactly
// this value instead of a wrapped one.
constexpr int32_t MaxPixels = std::numeric_limits<int32_t>::max();

struct LyingSizeFile
{
    const char* name;
    const char* ini;
    // The expected pixels follow from centimetres: 2.5 / 2.54 * 300 = 295.3, so 295.
    int32_t width; // of 一寸照 at 300 dpi
    int32_t height;
};

class LyingSizeFiles : public HeadCropPage, public ::testing::WithParamInterface<LyingSizeFile>
{
};

// Sizes from a damaged picsizedef.ini end as pixel counts within range.
TEST_P(LyingSizeFiles, GivePixelCountsInRange)
{
    m_folder.writeFile(u"picsizedef.ini", GetParam().ini);
    start();
    inToolsDialog([](TaboutFrm& d) {
        pickPreset(d, u"一寸照"_qs);
        d.btnCM->click();
        d.btnInc->click();
        d.btnClose->click();
    });
    EXPECT_EQ(main().HeadCropSettings.photoWidth, GetParam().width);
    EXPECT_EQ(main().HeadCropSettings.photoHeight, GetParam().height);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(HeadCropPage, LyingSizeFiles, ::testing::Values(
    LyingSizeFile{"Huge",          "[one]\r\nwidth=1e300\r\nheight=9e99\r\n",   MaxPixels, MaxPixels},
    LyingSizeFile{"Negative",      "[one]\r\nwidth=-2.5\r\nheight=-1e300\r\n",  0,         0},
    LyingSizeFile{"NoNumbers",     "[one]\r\nwidth=wide\r\nheight=nan\r\n",     0,         0},
    LyingSizeFile{"CutShort",      "[one]\r\nwidth=2.5",                        295,       413},
    LyingSizeFile{"NotText",       "\xff\xfe\x00[one\x00]\r\nwid",              295,       413}),
    testsupport::RowName());
// clang-format on

struct LyingRecord
{
    const char* name;
    // Rows fill this by position: ZeroHeight zeroes the ninth value and ZeroResolution the tenth.
    // Reordering the fields of the struct would change what a row damages.
    HeadCropSettings crop;
    // Bytes of the file kept; 0 keeps the whole record.
    qsizetype cut;
};

class LyingRecords : public HeadCropPage, public ::testing::WithParamInterface<LyingRecord>
{
};

// A damaged headextract.cf still shows a working page: every unit, preset
// and preview, and the record the page then saves holds numbers only.
TEST_P(LyingRecords, ShowAWorkingPage)
{
    writeWhitePortrait();
    const HeadExtractRecord record{GetParam().crop, u"默认"_qs};
    // The record goes through the program's own encoder, so only its values or its length are
    // wrong, not its layout.
    auto bytes = common::settings::encodeHeadExtract(record, HeadExtractForm::Long);
    ASSERT_TRUE(bytes.ok());
    if (GetParam().cut > 0)
        bytes->truncate(GetParam().cut);
    m_folder.writeFile(u"headextract.cf", *bytes);

    start();
    inToolsDialog([](TaboutFrm& d) {
        for (QRadioButton* unit : {d.btnInc, d.btnCM, d.btnPix}) {
            unit->click();
            EXPECT_FALSE(d.edtPicWidth->text().isEmpty());
        }
        pickPreset(d, u"身份证"_qs);
        d.cbAutoPic->setChecked(true);
        d.btnSave->click();
        // A hidden dialog means the first save was accepted. This return leaves only the lambda;
        // the checks of the saved record still run.
        if (!d.isVisible())
            return;
        // The page's own texts of a record beyond numbers are refused: put
        // numbers in and save again.
        d.edtDHeight->setText(u"1.9"_qs);
        d.edtDWidth->setText(u"1.43"_qs);
        d.edtDOffset->setText(u"0.05"_qs);
        d.btnSave->click();
    });
    const auto saved = common::settings::readHeadExtract(m_folder.filePath(u"headextract.cf"));
    ASSERT_TRUE(saved.has_value());
    // isfinite fails for NaN and for both infinities. The 3e38 of HugeRatios is itself finite, but
    // multiplying it by a size such as 248 overflows a float.
    EXPECT_TRUE(std::isfinite(saved->crop.widthRatio));
    EXPECT_TRUE(std::isfinite(saved->crop.heightRatio));
    EXPECT_TRUE(std::isfinite(saved->crop.topRatio));
    // NegativeSizes starts from -248 and -330, so passing here means the page did not write them
    // back.
    EXPECT_GE(saved->crop.photoWidth, 0);
    EXPECT_GE(saved->crop.photoHeight, 0);
}

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// clang-format off
INSTANTIATE_TEST_SUITE_P(HeadCropPage, LyingRecords, ::testing::Values(
    LyingRecord{"ZeroResolution",   {1, 1, 0, 1.43f, 1.9f, 0.05f, 2, 248, 330, 0},          0},
    LyingRecord{"NegativeSizes",    {1, 1, 0, 1.43f, 1.9f, 0.05f, 2, -248, -330, -300},     0},
    LyingRecord{"ZeroHeight",       {1, 1, 0, 1.43f, 1.9f, 0.05f, 2, 248, 0, 300},          0},
    LyingRecord{"HugeRatios",       {1, 1, 0, 3e38f, 3e38f, -3e38f, 2, 248, 330, 300},      0},
    LyingRecord{"NotNumbers",       {1, 1, 0, NaN, Inf, -Inf, 2, 248, 330, 300},            0},
    LyingRecord{"ExtremeSizes",     {1, 1, 0, 1.43f, 1.9f, 0.05f, 2, MaxPixels, MaxPixels, 1}, 0},
    LyingRecord{"CutInTheRatios",   {1, 1, 0, 1.43f, 1.9f, 0.05f, 2, 248, 330, 300},        14},
    LyingRecord{"CutInTheSizes",    {1, 1, 0, 1.43f, 1.9f, 0.05f, 2, 248, 330, 300},        31}),
    testsupport::RowName());
// clang-format on

} // namespace
