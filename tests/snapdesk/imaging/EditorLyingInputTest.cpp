/*
 * Opens the editor on damaged files and checks that it either works with usable values or refuses
 * with a message. The first group feeds broken optimizepic.cf records, lets the dialog load and
 * save them, and reads the result back. The second damages the photo, the shot, the conversion
 * library or the frame settings. Those tests compare the photo's bytes before and after, so that a
 * refusal cannot leave a changed file behind.
 */
#include "EditorFixture.h"

#include "common/settings/PhotoOptimizeFile.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <limits>

using editortest::Editor;
using snapdesk::TfrmModifyPic;
namespace settings = common::settings;

namespace {

struct LyingOptimize
{
    const char* name;
    QByteArray bytes;
};

class LyingOptimizeFiles : public Editor, public ::testing::WithParamInterface<LyingOptimize>
{
};

QByteArray words(std::initializer_list<int32_t> values)
{
    QByteArray bytes;
    for (const int32_t v : values) {
        // Lowest byte first, whatever the machine's own order: -10 becomes F6 FF FF FF. The cast
        // to unsigned comes before the shift so that negative values are split by their bit
        // pattern.
        for (int i = 0; i < 4; ++i)
            bytes.append(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    }
    return bytes;
}

// A damaged optimizepic.cf opens the editor with every control in its range,
// and saving the settings writes a whole, sound record.
TEST_P(LyingOptimizeFiles, GiveControlsInRangeAndASoundRecord)
{
    writeQuarterShot(640, 480);
    writePhoto();
    m_folder.writeFile(u"optimizepic.cf", GetParam().bytes);
    open([](TfrmModifyPic& e) {
        EXPECT_GE(e.tbLightness->value(), -10);
        EXPECT_LE(e.tbLightness->value(), 10);
        EXPECT_GE(e.tbBrightness->value(), 0);
        EXPECT_LE(e.tbBrightness->value(), 20);
        EXPECT_GE(e.seAverage->value(), 10);
        EXPECT_LE(e.seAverage->value(), 80);
        EXPECT_LE(e.seBlur->value(), 6);
        EXPECT_LE(e.seRadius->value(), 10);
        // Exactly one of the two background buttons may be on; a damaged word must leave neither
        // both nor none checked.
        EXPECT_NE(e.rbDeepBg->isChecked(), e.rbLightBg->isChecked());
        e.btnOptimize->click();
        // Moved after the optimise click, so the record has to hold this value and not the one
        // from the damaged file. Step 3 of the slider is stored as 15.
        e.tbBrightness->setValue(3);
        e.suiButton1->click();
    });
    // The record is 13 words of 4 bytes. Short and overlong files alike must be replaced by one of
    // exactly this size.
    EXPECT_EQ(m_folder.readFile(u"optimizepic.cf").size(), 52);
    settings::PhotoOptimizeRecord saved{};
    ASSERT_TRUE(settings::readPhotoOptimize(m_folder.filePath(u"optimizepic.cf"), saved));
    EXPECT_GE(saved[settings::OptSimilarity], 10);
    EXPECT_LE(saved[settings::OptSimilarity], 80);
    EXPECT_EQ(saved[settings::OptBrightness], 15);
    EXPECT_LE(std::abs(saved[settings::OptLightness]), 100);
}

constexpr int32_t Max = std::numeric_limits<int32_t>::max();
constexpr int32_t Min = std::numeric_limits<int32_t>::min();

// Cuts fall on and off word borders: 19 bytes are four whole words and three bytes of the fifth,
// and 51 bytes lack only the last one. The two-byte row gives its length because its zero byte
// would otherwise end the text.
const LyingOptimize lyingOptimizeFiles[] = {
    {"empty", QByteArray()},
    {"cut_in_the_first_word", QByteArray("\x01\x00", 2)},
    {"cut_in_the_middle", words({1, 0, 8, 70, 1}).left(19)},
    {"one_byte_short", words({1, 0, 8, 50, 1, 4, 0xFF8080, 1, 1, -10, 20, 0, 0}).left(51)},
    {"all_largest", words({Max, Max, Max, Max, Max, Max, Max, Max, Max, Max, Max, Max, Max})},
    {"all_smallest", words({Min, Min, Min, Min, Min, Min, Min, Min, Min, Min, Min, Min, Min})},
    {"overlong", words({0, 0, 8, 50, 1, 4, -1, 1, 0, -10, 20, 7, 3}) + QByteArray(1000, '\x7f')},
};

INSTANTIATE_TEST_SUITE_P(Editor, LyingOptimizeFiles, ::testing::ValuesIn(lyingOptimizeFiles), [](const auto& row) {
    return std::string(row.param.name);
});

class BrokenInputs : public Editor
{
protected:
    QString photo() const { return m_photos + u"A01.jpg"_qs; }
};

// A photo or shot that cannot be opened is reported; the editor is not shown
// and nothing on disk changes.
TEST_F(BrokenInputs, AMissingOrDamagedPhotoIsReported)
{
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"missing photo", [this] { QFile::remove(photo()); }},
        {"photo no JPEG", [this] { imagingtest::writeFile(photo(), "not a picture"); }},
        {"photo cut short",
         [this] {
             const QByteArray jpeg = imagingtest::readFile(photo());
             imagingtest::writeFile(photo(), jpeg.left(jpeg.size() / 3));
         }},
        {"empty photo", [this] { imagingtest::writeFile(photo(), QByteArray()); }},
        {"missing shot", [this] { QFile::remove(shotPath()); }},
        {"shot cut short",
         [this] {
             const QByteArray jpeg = imagingtest::readFile(shotPath());
             imagingtest::writeFile(shotPath(), jpeg.left(200));
         }},
        {"no conversion library",
         [this] {
             // Deleting the file is not enough, since the main form may still hold the loaded
             // library; unbinding makes it look for the file again.
             QFile::remove(m_folder.filePath(u"libjpgvsbmp.so"));
             main().jpgVSbmp.unbind();
         }},
    };
    for (const auto& [why, arrange] : cases) {
        SCOPED_TRACE(why);
        if (!m_folder.exists(u"libjpgvsbmp.so"))
            m_folder.copyFromBuild(u"libjpgvsbmp.so");
        // Both pictures are written anew for each row before arrange() runs, so a row has only its
        // own damage and none from the row before.
        writeQuarterShot(640, 480);
        writePhoto();
        arrange();
        const bool existed = QFile::exists(photo());
        // Taken after arrange(), because the damaged bytes are what the editor must leave alone.
        const QByteArray before = existed ? imagingtest::readFile(photo()) : QByteArray();
        m_s.messages.clear();
        // The list of shown dialogs is not cleared between rows, so the test compares its length.
        const std::size_t shownBefore = m_s.dialogs.shown().size();

        // The fields are set here instead of through open(), which would also queue an answer for
        // a dialog that must not appear.
        snapdesk::TfrmModifyPic& e = editor();
        e.photoName = u"A01.jpg"_qs;
        e.photoPath = photo();
        e.fullShotPath = shotPath();
        e.exeDir = m_folder.path() + u"/"_qs;
        EXPECT_EQ(e.showModalDialog(), QDialog::Rejected);

        EXPECT_EQ(m_s.dialogs.shown().size(), shownBefore) << "not shown";
        ASSERT_EQ(m_s.messages.shown().size(), 1u);
        // The message names the photo's path in every row, also when the shot or the library is
        // what failed.
        EXPECT_EQ(m_s.messages.last().text, u"无法打开照片%1!"_qs.arg(photo()));
        EXPECT_EQ(m_s.messages.last().caption, u"提示信息"_qs);
        EXPECT_EQ(e.saved, 0);
        EXPECT_EQ(QFile::exists(photo()), existed);
        if (existed) {
            EXPECT_EQ(imagingtest::readFile(photo()), before);
        }
        EXPECT_FALSE(QFile::exists(workFile(u"mod_showpic.bmp")));
        // Listing the whole folder also catches a temporary or backup file left beside the photo.
        EXPECT_EQ(QDir(m_photos).entryList(QDir::Files), existed ? QStringList{u"A01.jpg"_qs} : QStringList{});
    }
}

// A frame far outside the picture, from damaged settings, is not cut.
TEST_F(BrokenInputs, AFrameFarOutsideThePictureIsRefused)
{
    writeQuarterShot(640, 480);
    writePhoto();
    m_folder.writeFile(u"xwClip.ini", "[cliprgn]\nLeftTopPTX=-2147483648\nLeftTopPTY=-99999\nRightBottomPTX=10\n");
    const QByteArray before = imagingtest::readFile(photo());
    open([](TfrmModifyPic& e) {
        e.btnCut->click();
        // The second try sets the corners directly: both have x = 20, so the frame is 180 high but
        // has no width.
        e.frame.frameP1 = {20, 20};
        e.frame.frameP2 = {20, 200};
        e.btnCut->click();
    });
    // Exactly two messages, one for each click on the cut button; loading the damaged settings
    // must not add one of its own.
    ASSERT_EQ(m_s.messages.shown().size(), 2u) << m_s.messageTexts().toStdString();
    EXPECT_EQ(m_s.messages.shown()[0].text, u"裁剪失败!"_qs);
    EXPECT_EQ(m_s.messages.shown()[1].text, u"裁剪失败!"_qs) << "a frame without width";
    EXPECT_EQ(imagingtest::readFile(photo()), before);
}

} // namespace
