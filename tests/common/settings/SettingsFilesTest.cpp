/*
 * Pins down the bytes the settings writers produce and what the readers make of whole, cut,
 * overlong or false data. Where fixture files exist, output is compared with them byte for byte
 * and they are also read back, so a mistake shared by a writer and its reader can't cancel out.
 * Tests on SettingsFiles each get a fresh, empty program folder, and cameraSettingsPath() leads
 * into it. The lookup and line tests work on fixtures or on texts in memory and need no folder.
 */
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestData.h"

#include "common/settings/CameraSettingsFile.h"
#include "common/settings/HeadExtractFile.h"
#include "common/settings/PhotoOptimizeFile.h"
#include "common/settings/SizePresets.h"
#include "common/settings/TransferSettings.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace common::settings;
using testsupport::ProgramFolder;

namespace {

// If the file can't be opened, the failure is recorded and an empty array comes back.
QByteArray fixture(const QString& name)
{
    QFile f(testsupport::fixturePath(u"settings/"_qs + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// The record held by the headextract fixtures: a width ratio whose float
// holds a 0x0A byte and a delay of 26 seconds, a 0x1A byte.
HeadExtractRecord fixtureRecord()
{
    HeadExtractRecord r;
    // As a float, 1.43 is stored as the bytes 3D 0A B7 3F, which is where the 0x0A comes from.
    r.crop = HeadCropSettings{1, 1, 0, 1.43f, 1.9f, 0.05f, 2, 295, 413, 300};
    r.presetName = u"一寸照"_qs;
    r.autoMove = 1;
    r.delaySeconds = 26;
    r.multiPhoto = 1;
    r.simpleMode = 1;
    r.loadAllData = 0;
    r.transparentBackground = 1;
    r.idCardReading = 0;
    r.autoIntoDb = 1;
    return r;
}

class SettingsFiles : public ::testing::Test
{
protected:
    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
};

} // namespace

TEST_F(SettingsFiles, HeadExtractLongAndShortFormsAreExactInBytes)
{
    const QString path = m_folder.filePath(u"headextract.cf");
    ASSERT_TRUE(writeHeadExtract(path, fixtureRecord(), HeadExtractForm::Long).ok());
    EXPECT_EQ(m_folder.readFile(u"headextract.cf"), fixture(u"headextract_long.cf"_qs));
    // Written over the longer file of the step before, so the exact comparison also shows that no
    // tail of it is left.
    ASSERT_TRUE(writeHeadExtract(path, fixtureRecord(), HeadExtractForm::Short).ok());
    EXPECT_EQ(m_folder.readFile(u"headextract.cf"), fixture(u"headextract_short.cf"_qs));
}

// In text mode a 0x0A byte is written as 0D 0A, and 0x1A can be taken for the end of the file. The
// fixture record holds both bytes and must still come back complete.
TEST_F(SettingsFiles, HeadExtractReadsBackThroughTextModeAndTheEndOfFileByte)
{
    m_folder.writeFile(u"headextract.cf", fixture(u"headextract_long.cf"_qs));
    const auto longForm = readHeadExtract(m_folder.filePath(u"headextract.cf"));
    ASSERT_TRUE(longForm);
    EXPECT_EQ(*longForm, fixtureRecord());

    m_folder.writeFile(u"headextract.cf", fixture(u"headextract_short.cf"_qs));
    const auto shortForm = readHeadExtract(m_folder.filePath(u"headextract.cf"));
    ASSERT_TRUE(shortForm);
    // The short form stops before the last five fields, so they come back with their defaults.
    // loadAllData shows it best: the fixture has 0, the default is 1.
    HeadExtractRecord expected = fixtureRecord();
    expected.simpleMode = 0;
    expected.loadAllData = 1;
    expected.transparentBackground = 0;
    expected.idCardReading = 0;
    expected.autoIntoDb = 0;
    EXPECT_EQ(*shortForm, expected);

    EXPECT_FALSE(readHeadExtract(m_folder.filePath(u"missing.cf")));
}

TEST_F(SettingsFiles, HeadExtractPresetNameIsCutToNineBytesOnACharacterBoundary)
{
    HeadExtractRecord r;
    // Nine bytes would hold four characters and half of the fifth; the half is dropped, so eight
    // bytes remain.
    r.presetName = u"一二三四五"_qs; // ten bytes of GBK
    const auto data = encodeHeadExtract(r, HeadExtractForm::Long);
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(decodeHeadExtract(*data).presetName, u"一二三四"_qs);

    r.presetName = u"\U0001F600"_qs;
    EXPECT_FALSE(encodeHeadExtract(r, HeadExtractForm::Long).ok()) << "GBK cannot hold it";
}

// Cut and lying records: every field the data reaches is read, the rest keep
// their defaults, and nothing reads past the end.
TEST_F(SettingsFiles, HeadExtractCutAtEveryLengthReadsWhatIsThere)
{
    const auto full = encodeHeadExtract(fixtureRecord(), HeadExtractForm::Long);
    ASSERT_TRUE(full.ok());
    // Runs from no data at all up to and including the complete record.
    for (qsizetype n = 0; n <= full->size(); ++n) {
        const HeadExtractRecord r = decodeHeadExtract(QByteArrayView(*full).first(n));
        if (n >= 40) {
            EXPECT_EQ(r.crop, fixtureRecord().crop) << n;
        }
        // The crop settings take ten 4-byte values, 40 bytes, followed by a 4-byte length and the
        // name, 6 bytes in GBK. The name therefore ends at 50, and until all of it is there it
        // stays empty.
        const bool nameRead = n >= 40 + 4 + 6;
        EXPECT_EQ(r.presetName, nameRead ? u"一寸照"_qs : QString()) << n;
        // autoMove takes bytes 50 to 53 and the delay 54 to 57, so it needs 58 bytes; at 57 it is
        // still the default of 2. Counting on in fours, loadAllData ends at 70 and autoIntoDb at
        // 82.
        EXPECT_EQ(r.delaySeconds, n >= 58 ? 26 : 2) << n;
        EXPECT_EQ(r.loadAllData, n >= 70 ? 0 : 1) << n;
        EXPECT_EQ(r.autoIntoDb, n >= 82 ? 1 : 0) << n;
    }
}

TEST_F(SettingsFiles, HeadExtractLyingNameLengthEndsTheRecord)
{
    // Negative lengths, one beyond the 12 bytes that follow, and one that would overflow an int if
    // added to an offset. The smallest int is written as a subtraction because 2147483648 is no
    // int literal.
    for (const int32_t length : {-1, -2147483647 - 1, 1000, 2147483647}) {
        QByteArray data(40, '\0');
        data.append(reinterpret_cast<const char*>(&length), 4);
        // Were the reader to go on after the false length, "efgh" would land in the delay; the
        // default of 2 shows that it stopped.
        data.append("abcdefgh\x05\0\0\0", 12);
        const HeadExtractRecord r = decodeHeadExtract(data);
        EXPECT_TRUE(r.presetName.isEmpty()) << length;
        EXPECT_EQ(r.delaySeconds, 2) << length;
        EXPECT_EQ(r.loadAllData, 1) << length;
    }
}

TEST_F(SettingsFiles, UnwritableFilesAreReportedAndTheOldOnesStay)
{
    // A folder standing where the file should go makes the write fail without any need for file
    // permissions.
    m_folder.makeFolder(u"headextract.cf");
    EXPECT_FALSE(writeHeadExtract(m_folder.filePath(u"headextract.cf"), fixtureRecord(), HeadExtractForm::Long).ok());

    m_folder.makeFolder(u"xwip.ini");
    EXPECT_FALSE(writeTransferSettings(m_folder.filePath(u"xwip.ini"), {true, u"1.2.3.4"_qs, u"9080"_qs}).ok());

    m_folder.writeFile(u"dispPic/xwcam.ini", fixture(u"xwcam_eos.ini"_qs));
    // The folder "nowhere" doesn't exist, and the writer reports that instead of creating it.
    EXPECT_FALSE(writeCameraSettingsLines(m_folder.filePath(u"nowhere/xwcam.ini"), {u"[ISO]"_qs}).ok());
    EXPECT_EQ(m_folder.readFile(u"dispPic/xwcam.ini"), fixture(u"xwcam_eos.ini"_qs));
}

TEST_F(SettingsFiles, CameraSettingsLinesAreExactInBytes)
{
    CameraSettings powerShot;
    powerShot.iso = u"72"_qs;
    powerShot.photoEffect = u"0"_qs;
    powerShot.exposureComp = u"24"_qs;
    powerShot.whiteBalance = u"0"_qs;
    powerShot.flash = u"0"_qs;
    powerShot.autoFocus = u"自动对焦锁定"_qs;
    powerShot.imageQualitySize = u"大&精细"_qs;
    powerShot.quality = u"3"_qs;
    powerShot.size = u"0"_qs;
    powerShot.zoom = u"4"_qs;
    powerShot.macro = u"1"_qs;
    powerShot.rotation = u"90度"_qs;
    powerShot.saveLocation = u"仅计算机"_qs;
    // The "]" inside the path is there on purpose: the value must run to the end of the line and
    // not be split at a bracket.
    powerShot.targetFolder = u"/srv/photos/2024]new/"_qs;
    powerShot.namingMode = u"按数据库"_qs;
    powerShot.exposureMode = u"1"_qs;
    powerShot.jpgQuality = u"85"_qs;
    powerShot.av = u"40"_qs;
    powerShot.tv = u"96"_qs;
    powerShot.keepOriginal = u"是"_qs;
    const QString path = cameraSettingsPath();
    EXPECT_EQ(path, m_folder.filePath(u"dispPic/xwcam.ini"));
    // The writer doesn't create the folder, so it has to be there first.
    m_folder.makeFolder(u"dispPic");
    const QStringList lines = cameraSettingsLines(powerShot);
    // Twenty fields are set above and saveTo is left alone, yet 21 lines come out.
    EXPECT_EQ(lines.size(), 21);
    ASSERT_TRUE(writeCameraSettingsLines(path, lines).ok());
    EXPECT_EQ(m_folder.readFile(u"dispPic/xwcam.ini"), fixture(u"xwcam_powershot.ini"_qs));

    // Only the values set here differ from a default CameraSettings; the others are left as they
    // are, and the lookup cases below read ISO from this fixture as empty.
    CameraSettings eos;
    eos.autoFocus = u"自动对焦解除锁定"_qs;
    eos.zoom = u"0"_qs;
    eos.rotation = u"自动"_qs;
    eos.saveLocation = u"先内存卡"_qs;
    eos.targetFolder = u"/srv/photos/"_qs;
    eos.namingMode = u"自动命名"_qs;
    eos.jpgQuality = u"70"_qs;
    eos.keepOriginal = u"否"_qs;
    eos.saveTo = 3;
    ASSERT_TRUE(writeCameraSettingsLines(path, cameraSettingsLines(eos)).ok());
    EXPECT_EQ(m_folder.readFile(u"dispPic/xwcam.ini"), fixture(u"xwcam_eos.ini"_qs));
}

// An empty value stands for a key without a value, a key that isn't there and a file that isn't
// there alike, since the comparison can't tell them apart.
struct SettingCase
{
    const char* file;
    const char16_t* key;
    const char16_t* value;
};

class CameraSettingLookup : public ::testing::TestWithParam<SettingCase>
{
};

TEST_P(CameraSettingLookup, FindsTheFirstLineWithTheKey)
{
    const SettingCase& c = GetParam();
    const QString path = testsupport::fixturePath(u"settings/"_qs + QString::fromLatin1(c.file));
    EXPECT_EQ(readCameraSettingFile(path, QString::fromUtf16(c.key)), QString::fromUtf16(c.value));
}

// "jpg品质" differs from the stored key only in case and finds nothing, so keys are case-sensitive.
// The tests are named by index because gtest doesn't accept Chinese characters in names.
INSTANTIATE_TEST_SUITE_P(Cases,
                         CameraSettingLookup,
                         ::testing::Values(SettingCase{"xwcam_powershot.ini", u"JPG品质", u"85"},
                                           SettingCase{"xwcam_powershot.ini", u"SaveTo", u""},
                                           SettingCase{"xwcam_powershot.ini", u"目标文件夹", u"/srv/photos/2024]new/"},
                                           SettingCase{"xwcam_powershot.ini", u"jpg品质", u""},
                                           SettingCase{"xwcam_eos.ini", u"SaveTo", u"3"},
                                           SettingCase{"xwcam_eos.ini", u"ISO", u""},
                                           SettingCase{"missing.ini", u"ISO", u""}),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

TEST(CameraSettingText, KeysAreMatchedOnCharactersNotBytes)
{
    // "臁" is 0xEB 0x5D in GBK: a byte walk would see a "]" inside the key.
    EXPECT_EQ(findCameraSetting(u"[臁]x\r\n[a]1[b]2\n[a]3"_qs, u"臁"), u"x"_qs);
    // A key is found in the middle of a line too, and its value runs to the end of that line. For
    // "a" the value therefore includes the later bracket: "1[b]2".
    EXPECT_EQ(findCameraSetting(u"[a]1[b]2\n"_qs, u"b"), u"2"_qs);
    EXPECT_EQ(findCameraSetting(u"[a]1[b]2\n"_qs, u"a"), u"1[b]2"_qs);
    // An empty key needs the exact text "[]"; the "]" that opens the first line is no match.
    EXPECT_EQ(findCameraSetting(u"]a]1\n[]2\n"_qs, u""), u"2"_qs);
    // Without its closing "]" a key doesn't count.
    EXPECT_EQ(findCameraSetting(u"[a"_qs, u"a"), QString());

    // Cuts after the last "]", so of the folder only "new/" is left, where findCameraSetting would
    // return the whole path. A text without a bracket comes back unchanged.
    EXPECT_EQ(TextAfterBracket(u"[目标文件夹]/srv/photos/2024]new/"), u"new/"_qs);
    EXPECT_EQ(TextAfterBracket(u"no bracket"), u"no bracket"_qs);
}

// Lines are taken at their number while they carry their key there; a file
// that lacks a line is read by key, and a missing key reads as nothing.
TEST(CameraSettingLines, EachValueComesFromTheLineOfItsKey)
{
    CameraSettings written;
    written.iso = u"17"_qs;
    written.rotation = u"90度"_qs;
    written.targetFolder = u"/srv/photos/2024]new/"_qs;
    written.namingMode = u"手工命名"_qs;
    written.keepOriginal = u"是"_qs;
    written.saveTo = 3;
    const QStringList whole = cameraSettingsLines(written);

    EXPECT_EQ(cameraSettingAt(whole, LineTargetFolder), u"/srv/photos/2024]new/"_qs) << "the folder keeps its \"]\"";
    const CameraSettings read = cameraSettingsFrom(whole);
    EXPECT_EQ(read.iso, u"17"_qs);
    EXPECT_EQ(read.rotation, u"90度"_qs);
    EXPECT_EQ(read.namingMode, u"手工命名"_qs);
    EXPECT_EQ(read.keepOriginal, u"是"_qs);
    EXPECT_EQ(read.saveTo, 3);

    // Without the folder line each later line moves up by one, and the naming mode now stands at
    // the folder's number. Checking the key there keeps it from being read as a folder, and the
    // moved lines are still found by their keys.
    QStringList lacking = whole;
    lacking.removeAt(LineTargetFolder);
    EXPECT_EQ(cameraSettingAt(lacking, LineTargetFolder), std::nullopt) << "no naming mode taken for a folder";
    EXPECT_EQ(cameraSettingAt(lacking, LineNamingMode), u"手工命名"_qs);
    EXPECT_EQ(cameraSettingAt(lacking, LineKeepOriginal), u"是"_qs);
    // A line that isn't found, nullopt above, becomes an empty string in the settings.
    EXPECT_EQ(cameraSettingsFrom(lacking).targetFolder, QString());
    EXPECT_EQ(cameraSettingAt({}, LineIso), std::nullopt);

    CameraSettings eos;
    eos.rotation = u"0度"_qs;
    // eos has no iso and no folder of its own. The iso is filled in from read, but the folder
    // stays empty and the rotation keeps its own value, though read has both.
    keepPowerShotValues(eos, read);
    EXPECT_EQ(eos.iso, u"17"_qs);
    EXPECT_EQ(eos.rotation, u"0度"_qs) << "only the PowerShot values are taken";
    EXPECT_EQ(eos.targetFolder, QString());
}

TEST_F(SettingsFiles, TransferSettingsRoundTripAndKeepOtherLines)
{
    const QString path = m_folder.filePath(u"xwip.ini");
    // A file that doesn't exist yet reads as the defaults, not as an error.
    EXPECT_EQ(readTransferSettings(path), TransferSettings{});
    m_folder.writeFile(u"xwip.ini", "; kept\r\n[other]\r\nx=1\r\n");
    const TransferSettings s{true, u"192.168.1.20"_qs, u"9080"_qs};
    ASSERT_TRUE(writeTransferSettings(path, s).ok());
    EXPECT_EQ(readTransferSettings(path), s);
    // The lines of other sections, comment included, must stay at the start of the file byte for
    // byte; the writer touches only its own.
    EXPECT_TRUE(m_folder.readFile(u"xwip.ini").startsWith("; kept\r\n[other]\r\nx=1\r\n"));

    // Blanks around the address and the quotes enclosing it are not part of the value.
    m_folder.writeFile(u"xwip.ini", "[HandNaming]\r\nOPEN=yes\r\nip=  \"10.0.0.1\"  \r\n");
    const TransferSettings read = readTransferSettings(path);
    EXPECT_FALSE(read.open) << "only \"1\" switches the transfer on";
    EXPECT_EQ(read.ip, u"10.0.0.1"_qs);
}

TEST_F(SettingsFiles, SizePresetsTakeDefaultsAndCNumberRules)
{
    EXPECT_EQ(ReadSizePresets(m_folder.filePath(u"picsizedef.ini")), DefaultSizePresets);
    // The values are read as C does, taking the number at the start and ignoring the rest: "3cm"
    // gives 3. The result holds width and height in turn, so [one] fills entries 0 and 1, [two] 2
    // and 3, and [idcard] 4 and 5. Nothing limits the range, so -1 comes through as it is.
    m_folder.writeFile(u"picsizedef.ini",
                       "[one]\r\nwidth=3cm\r\nheight=\r\n"
                       "[two]\r\nwidth=abc\r\nheight= 4.5e0\r\n"
                       "[idcard]\r\nwidth=2.123456789\r\nheight=-1\r\n");
    const SizePresets p = ReadSizePresets(m_folder.filePath(u"picsizedef.ini"));
    EXPECT_DOUBLE_EQ(p[0], 3.0);
    EXPECT_DOUBLE_EQ(p[1], 3.5) << "empty takes the default";
    EXPECT_DOUBLE_EQ(p[2], 0.0) << "no number gives 0";
    EXPECT_DOUBLE_EQ(p[3], 4.5);
    // Of "2.123456789" the first nine characters, point included, are "2.1234567".
    EXPECT_DOUBLE_EQ(p[4], 2.1234567) << "nine characters are read";
    EXPECT_DOUBLE_EQ(p[5], -1.0);
}

TEST_F(SettingsFiles, PhotoOptimizeIsThirteenLittleEndianWords)
{
    const PhotoOptimizeRecord record{1, -2, 8, 50, 0x01020304, 4, 0xFF8080, 1, 0, -30, 35, 1, 10};
    const QString path = m_folder.filePath(u"optimizepic.cf");
    ASSERT_TRUE(writePhotoOptimize(path, record).ok());
    const QByteArray bytes = m_folder.readFile(u"optimizepic.cf");
    // Thirteen words of four bytes each, so word i starts at byte 4 * i: 16 is word 4, 24 is word
    // 6 and 36 is word 9.
    ASSERT_EQ(bytes.size(), 52);
    EXPECT_EQ(bytes.mid(16, 4), QByteArray("\x04\x03\x02\x01", 4));
    EXPECT_EQ(bytes.mid(36, 4), QByteArray("\xe2\xff\xff\xff", 4)) << "-30";
    EXPECT_EQ(bytes.mid(24, 4), QByteArray("\x80\x80\xff\x00", 4));

    // Starts out as zeros, so the match below can only come from the file.
    PhotoOptimizeRecord read{};
    ASSERT_TRUE(readPhotoOptimize(path, read));
    EXPECT_EQ(read, record);
}

// A file cut short leaves the words it does not reach (a cut word included)
// as they were; bytes past the record are not read; a missing file changes
// nothing.
TEST_F(SettingsFiles, PhotoOptimizeCutOrOverlongReadsWhatIsThere)
{
    const PhotoOptimizeRecord written{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const QString path = m_folder.filePath(u"optimizepic.cf");
    ASSERT_TRUE(writePhotoOptimize(path, written).ok());
    const QByteArray full = m_folder.readFile(u"optimizepic.cf");
    for (qsizetype n = 0; n <= full.size(); ++n) {
        m_folder.writeFile(u"optimizepic.cf", full.first(n));
        // The reader fills in the record it is given, so each length needs one fresh from the
        // defaults; otherwise words from a pass before would look as if they had been read.
        PhotoOptimizeRecord read = photoOptimizeDefaults();
        // Even an empty file counts as read; at the end of this test only the missing file gives
        // false.
        ASSERT_TRUE(readPhotoOptimize(path, read));
        for (std::size_t i = 0; i < read.size(); ++i) {
            // Word i is taken only when its last byte is there: with n = 6, word 0 is read, while
            // word 1, which ends at byte 8, keeps its default.
            const bool reached = static_cast<qsizetype>(4 * i + 4) <= n;
            EXPECT_EQ(read[i], reached ? written[i] : photoOptimizeDefaults()[i]) << n << " word " << i;
        }
    }
    m_folder.writeFile(u"optimizepic.cf", full + QByteArray(100, '\xff'));
    PhotoOptimizeRecord read{};
    ASSERT_TRUE(readPhotoOptimize(path, read));
    EXPECT_EQ(read, written);

    QFile::remove(path);
    // Set back to the defaults, so the last check shows that the failed read changed nothing.
    read = photoOptimizeDefaults();
    EXPECT_FALSE(readPhotoOptimize(path, read));
    EXPECT_EQ(read, photoOptimizeDefaults());
}
