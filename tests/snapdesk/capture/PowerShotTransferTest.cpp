// The PowerShot road's own parts without a window: the file stream the camera
// library writes an item through, the transfer of a release's items into
// numbered files against the simulated camera, and the value texts.
#include "snapdesk/capture/PowerShotTransfer.h"

#include "snapdesk/capture/PowerShotTexts.h"
#include "snapdesk/capture/SdkFileStream.h"
#include "tests/support/ProgramFolder.h"

#include "platform/cdsdk/cdsdk.h"
#include "platform/cdsdk/cdsdk_sim.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

using namespace snapdesk::capture;
using testsupport::ProgramFolder;

namespace {

// Names table rows for every suite here whose row type has a `name` field. GoogleTest requires
// these names to be unique within a suite and made of letters and digits, which is why the rows
// are named like `ReadExisting`.
struct RowName
{
    template <typename Row> std::string operator()(const ::testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};

// A stream over one file of a fresh folder, freed at the end.
class FileStreamTest : public ::testing::Test
{
protected:
    // Binds the stream to the path without creating the file: the `ReadMissing` row still finds
    // nothing there afterwards. A failure here is fatal and skips the test body, but `TearDown`
    // still runs.
    void SetUp() override { ASSERT_TRUE(InitFileStream(stream, path())); }
    void TearDown() override { FreeFileStream(stream); }

    QString path() const { return folder.filePath(u"item.jpg"); }
    uint32_t open(uint16_t mode)
    {
        // 99 is none of the codes these tests expect, so a callback that forgets to report its
        // result fails the comparison instead of passing as 0.
        uint32_t error = 99;
        stream.open(stream.context, mode, &error);
        return error;
    }
    uint32_t close()
    {
        uint32_t error = 99;
        stream.close(stream.context, &error);
        return error;
    }

    // `path()` is built from this folder, so it must exist before `SetUp` hands the path to the
    // stream.
    ProgramFolder folder{ProgramFolder::Contents::Empty};
    CdSdkFileStream stream{};
};

// One open call and the state it must leave on disk. `existing` puts a file holding "old" there
// first, so truncating, keeping and refusing can be told apart by the bytes.
struct OpenCase
{
    const char* name;
    uint16_t mode;
    bool existing;
    uint32_t error;
    QByteArray after; // the file's bytes afterwards; "-" for no file
};

// GoogleTest picks this up by overload when it prints a parameter; without it a failing row would
// show as a dump of raw bytes.
void PrintTo(const OpenCase& row, std::ostream* out)
{
    *out << row.name;
}

// Takes the parameter through `WithParamInterface` because `FileStreamTest` already derives from
// `::testing::Test`; `TestWithParam` would bring in that base a second time.
class StreamOpenModes : public FileStreamTest, public ::testing::WithParamInterface<OpenCase>
{
};

TEST_P(StreamOpenModes, ChooseAccessAndCreation)
{
    // The file is written after `SetUp` has bound the stream, so what counts is the state of the
    // disk at the open, not at the binding.
    if (GetParam().existing)
        folder.writeFile(u"item.jpg", "old");
    EXPECT_EQ(open(GetParam().mode), GetParam().error);
    // A refused open leaves nothing to close, so the close is checked for accepted modes alone.
    if (GetParam().error == 0) {
        EXPECT_EQ(close(), 0u);
    }
    if (GetParam().after == "-")
        EXPECT_FALSE(QFile::exists(path()));
    else
        EXPECT_EQ(folder.readFile(u"item.jpg"), GetParam().after);
}

// Mode 1 reads and needs the file; 2 and 3 empty an existing one; 4 keeps what is there or creates
// an empty file. Other modes are refused before the disk is touched: `Mode0` leaves "old" as it
// was and `Mode5` creates nothing.
INSTANTIATE_TEST_SUITE_P(Modes,
                         StreamOpenModes,
                         ::testing::Values(OpenCase{"ReadExisting", 1, true, 0, "old"},
                                           OpenCase{"ReadMissing", 1, false, StreamOpenFailed, "-"},
                                           OpenCase{"WriteTruncates", 2, true, 0, ""},
                                           OpenCase{"ReadWriteTruncates", 3, true, 0, ""},
                                           OpenCase{"OpenAlwaysKeeps", 4, true, 0, "old"},
                                           OpenCase{"OpenAlwaysCreates", 4, false, 0, ""},
                                           OpenCase{"Mode0", 0, true, StreamBadMode, "old"},
                                           OpenCase{"Mode5", 5, false, StreamBadMode, "-"},
                                           OpenCase{"Mode8", 8, false, StreamBadMode, "-"}),
                         RowName());

// A stream serves a single open in its life: closing does not make it ready again, so a second
// file needs a newly initialised stream.
TEST_F(FileStreamTest, OpensOnceOnly)
{
    ASSERT_EQ(open(2), 0u);
    EXPECT_EQ(open(2), static_cast<uint32_t>(StreamAlreadyOpen)) << "without a close";
    ASSERT_EQ(close(), 0u);
    EXPECT_EQ(open(2), static_cast<uint32_t>(StreamAlreadyOpen)) << "after a close";
}

TEST_F(FileStreamTest, WritesSeeksTellsAndReads)
{
    // Mode 3 is needed because the same open stream is both written and read back.
    ASSERT_EQ(open(3), 0u);
    uint32_t error = 99;
    // The count goes both ways: the bytes asked for on the way in, the bytes actually moved on the
    // way out. It therefore has to be set again before each read.
    uint32_t count = 5;
    stream.write(stream.context, "abcde", &count, &error);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(count, 5u);

    // The second argument is the origin, the third the offset. Origins 0 and 4 lie just outside
    // the accepted range and must be refused without moving the position.
    stream.seek(stream.context, 0, 0, &error);
    EXPECT_EQ(error, static_cast<uint32_t>(StreamBadMode)) << "origin 0";
    stream.seek(stream.context, 4, 0, &error);
    EXPECT_EQ(error, static_cast<uint32_t>(StreamBadMode)) << "origin 4";
    // The position is 5 after the write. An offset of 1 from the start gives 1, where a seek
    // relative to the current position would give 6.
    stream.seek(stream.context, 1, 1, &error);
    EXPECT_EQ(stream.tell(stream.context, &error), 1u) << "origin 4 moved nothing; origin 1 from the start";
    char buffer[8] = {};
    // Eight bytes are asked for, but from position 1 of 5 just four remain. The short read is no
    // error; the count comes back as 4.
    count = 8;
    stream.read(stream.context, buffer, &count, &error);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(QByteArray(buffer, static_cast<int>(count)), "bcde");

    // Origin 3 with offset 0 lands on the end, which is how the size of the file can be learned
    // through `tell`.
    stream.seek(stream.context, 3, 0, &error);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(stream.tell(stream.context, &error), 5u) << "the end is the size";
    count = 8;
    stream.read(stream.context, buffer, &count, &error);
    EXPECT_EQ(error, 0u) << "reading at the end succeeds";
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(close(), 0u);
}

// Every callback given no context reports its own code and touches no file.
TEST(FileStreamCallbacks, WithoutAContextReportTheirOwnCodes)
{
    // The codes run from 163 to 168 and each callback has its own, so a value left over from the
    // preceding call cannot pass for the next one's.
    uint32_t error = 0;
    uint32_t count = 4;
    char buffer[4] = {};
    StreamOpen(nullptr, 2, &error);
    EXPECT_EQ(error, 163u);
    StreamClose(nullptr, &error);
    EXPECT_EQ(error, 164u);
    StreamSeek(nullptr, 1, 0, &error);
    EXPECT_EQ(error, 165u);
    EXPECT_EQ(StreamTell(nullptr, &error), 0u);
    EXPECT_EQ(error, 166u);
    StreamRead(nullptr, buffer, &count, &error);
    EXPECT_EQ(error, 167u);
    StreamWrite(nullptr, buffer, &count, &error);
    EXPECT_EQ(error, 168u);
}

TEST(FolderBuffer, HoldsAtMost259BytesAndItsZero)
{
    char buffer[FolderBufferSize];
    // Filling the buffer first proves that the terminating zero is written by the copy and was not
    // there by chance.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_TRUE(CopyTextToBuffer(buffer, QString()));
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_TRUE(CopyTextToBuffer(buffer, QString(259, u'a')));
    EXPECT_EQ(std::strlen(buffer), 259u);
    // A text that is too long is refused whole, not shortened: the buffer, still holding the 259
    // letters from before, is emptied. A shortened folder would name a different place.
    EXPECT_FALSE(CopyTextToBuffer(buffer, QString(260, u'a')));
    EXPECT_EQ(buffer[0], '\0');
    // A character of three bytes that would end past the limit does not fit.
    EXPECT_FALSE(CopyTextToBuffer(buffer, QString(257, u'a') + u"照"_qs));

    CdSdkFileStream stream{};
    // A refused initialisation leaves context and callbacks null, so a caller can tell the stream
    // is unusable and has nothing to free.
    EXPECT_FALSE(InitFileStream(stream, QString(300, u'a'))) << "a path beyond the buffer";
    EXPECT_EQ(stream.context, nullptr);
    EXPECT_EQ(stream.open, nullptr);
}

// The simulated camera, opened and in release control.
class ReleaseTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The simulator's state is shared by the whole process, so settings left by an earlier
        // test are cleared before the camera is switched on.
        CdSdkSim_Reset();
        CdSdkSim_SetPresent(1);
        CdSdkVersionRecord version{};
        version.size = sizeof version;
        version.version = 7;
        ASSERT_EQ(CdSdk_StartSdk(&version, 0), 0u);
        // The source record is copied out of the listing, so the listing can be ended before the
        // camera is opened from that record.
        CdSdkHandle listing = 0;
        ASSERT_EQ(CdSdk_EnumSourceStart(1, &listing), 0u);
        CdSdkSourceRecord source{};
        ASSERT_EQ(CdSdk_EnumSourceNext(listing, &source), 0u);
        CdSdk_EnumSourceEnd(listing);
        ASSERT_EQ(CdSdk_OpenSource(&source, &camera), 0u);
        // The tests release the shutter through this handle, so the camera is put into release
        // control once here.
        ASSERT_EQ(CdSdk_EnterReleaseControl(camera, nullptr, 0), 0u);
    }
    void TearDown() override
    {
        // Finishing the library comes before the reset, which then drops the test's own settings
        // such as items per shot and injected failures.
        CdSdk_FinishSdk();
        CdSdkSim_Reset();
    }

    // Fires one shot and gives the number of items waiting on the camera. The count starts at 0,
    // so a release that reports nothing reads as no items.
    uint32_t release()
    {
        uint32_t count = 0;
        CdSdk_Release(camera, 0, 0, 0, 1, &count);
        return count;
    }
    ReleasedTransfer transfer(uint32_t count)
    {
        // `sequence` is advanced by the transfer, so successive calls in one test continue the
        // numbering.
        return transferReleasedItems(camera, count, target(), sequence, &progress, reinterpret_cast<uintptr_t>(this));
    }
    // The trailing slash matters: the item's file name is appended directly to this text.
    QString target() const { return folder.path() + u'/'; }
    // Matches two letters followed by a number starting with 0, such as `FV000000.JPG`.
    // `QDir::Files` leaves out subfolders, and sorting by name makes the list independent of the
    // transfer order.
    QStringList itemFiles() const { return QDir(folder.path()).entryList({u"??0*.*"_qs}, QDir::Files, QDir::Name); }

    // Static because the library calls a plain function; the fixture travels as the integer
    // context and is cast back. A non-zero return tells the library to stop the transfer.
    static uint32_t progress(uint32_t percent, uint32_t, uintptr_t context)
    {
        auto& test = *reinterpret_cast<ReleaseTransfer*>(context);
        test.lastPercent = percent;
        return test.refuse ? 1 : 0;
    }

    ProgramFolder folder{ProgramFolder::Contents::Empty};
    CdSdkHandle camera = 0;
    int sequence = 0;
    uint32_t lastPercent = 0;
    bool refuse = false; // the progress callback ends the transfer (the operator's cancel)
};

// FF D8 is the marker every JPEG file begins with.
bool isJpeg(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xD8");
}

} // namespace

TEST_F(ReleaseTransfer, OneItemBecomesTheNumberedPicture)
{
    const ReleasedTransfer result = transfer(release());
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.picture, target() + u"FV000000.JPG"_qs);
    EXPECT_TRUE(isJpeg(folder.readFile(u"FV000000.JPG")));
    EXPECT_EQ(lastPercent, 100u);
    EXPECT_EQ(sequence, 1);

    // The next shot of the run takes the next number.
    const ReleasedTransfer next = transfer(release());
    ASSERT_TRUE(next.ok);
    EXPECT_EQ(next.picture, target() + u"FV000001.JPG"_qs);
}

// A raw picture and its JPEG: both are transferred and kept, the JPEG is the
// picture.
TEST_F(ReleaseTransfer, SeveralItemsAreAllTransferredAndOneJpegKept)
{
    CdSdkSim_SetItemsPerShot(2);
    const uint32_t count = release();
    ASSERT_EQ(count, 2u);
    const ReleasedTransfer result = transfer(count);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.picture, target() + u"FP000001.JPG"_qs);
    // The folder listing is sorted by name, so FP precedes FV; `result.files` below keeps the
    // order of transfer, raw picture first. Each item uses up a number, hence 0 and 1.
    EXPECT_EQ(itemFiles(), (QStringList{u"FP000001.JPG"_qs, u"FV000000.CRW"_qs}));
    EXPECT_EQ(result.files, (QStringList{target() + u"FV000000.CRW"_qs, target() + u"FP000001.JPG"_qs}));
    EXPECT_EQ(folder.readFile(u"FV000000.CRW"), "simulated raw picture");
    EXPECT_TRUE(isJpeg(folder.readFile(u"FP000001.JPG")));
    EXPECT_EQ(CdSdkSim_CallCount(191), 4u) << "information and transfer for each item";
    EXPECT_EQ(sequence, 2);
}

// Numbering starts from 0 again in a new run, so a taken name must be skipped: 0 is occupied and
// the shot gets 1.
TEST_F(ReleaseTransfer, AnEarlierRunsPicturesAreNeverOverwritten)
{
    folder.writeFile(u"FV000000.JPG", "earlier photo");
    const ReleasedTransfer result = transfer(release());
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.picture, target() + u"FV000001.JPG"_qs);
    EXPECT_EQ(folder.readFile(u"FV000000.JPG"), "earlier photo");
}

TEST_F(ReleaseTransfer, ATransferBrokenOffMidStreamLeavesNoItemFile)
{
    CdSdkSim_SetItemsPerShot(2);
    const uint32_t count = release();
    // The raw item's text is 21 bytes long, so stopping after 10 falls inside the first item, with
    // a partly written file to clean up.
    CdSdkSim_FailTransferAfter(10);
    const ReleasedTransfer result = transfer(count);
    EXPECT_FALSE(result.ok);
    // The low 16 bits hold the library's error code; it must survive into the result so the caller
    // can tell why the transfer ended.
    EXPECT_NE(result.sdkResult & 0xFFFF, 0u);
    EXPECT_TRUE(result.picture.isEmpty());
    EXPECT_TRUE(itemFiles().isEmpty()) << itemFiles().join(u' ').toStdString();
}

// A shot whose transfer fails takes its release's items off the camera all
// the same: the next release counts its own items alone and the next shot
// gets its own picture, never the failed shot's.
struct LeftoverCase
{
    const char* name;
    uint32_t itemsPerShot;
    bool brokenOff;  // the camera breaks the first transfer off mid-stream
    bool cancelled;  // the operator's cancel refuses the first transfer's progress
    bool longFolder; // the folder does not fit the folder buffer
    friend void PrintTo(const LeftoverCase& row, std::ostream* out) { *out << row.name; }
};

class FailedTransferLeftovers : public ReleaseTransfer, public ::testing::WithParamInterface<LeftoverCase>
{
};

TEST_P(FailedTransferLeftovers, NeverReachTheNextShot)
{
    const LeftoverCase& row = GetParam();
    CdSdkSim_SetItemsPerShot(row.itemsPerShot);
    // Two shots' pictures told apart by their bytes (the camera does not
    // look into them), each longer than the point where a transfer breaks off.
    const QByteArray pictures[2] = {"\xFF\xD8" + QByteArray(4096, 'A'), "\xFF\xD8" + QByteArray(4096, 'B')};
    for (int i = 0; i < 2; ++i) {
        // The source pictures live in a subfolder, which keeps them out of `itemFiles()`.
        const QString name = QStringLiteral("pictures/picture%1.jpg").arg(i);
        folder.writeFile(name, pictures[i]);
        ASSERT_EQ(CdSdkSim_AddPicture(folder.filePath(name).toUtf8().constData()), 1);
    }

    const uint32_t first = release();
    ASSERT_EQ(first, row.itemsPerShot);
    if (row.brokenOff)
        CdSdkSim_FailTransferAfter(10);
    refuse = row.cancelled;
    // 300 letters exceed the 259-byte limit on their own, however short the temporary folder's
    // path is.
    const QString folderText = row.longFolder ? target() + QString(300, u'x') + u'/' : target();
    const ReleasedTransfer failedShot =
        transferReleasedItems(camera, first, folderText, sequence, &progress, reinterpret_cast<uintptr_t>(this));
    EXPECT_FALSE(failedShot.ok);
    EXPECT_TRUE(failedShot.files.isEmpty());
    EXPECT_TRUE(itemFiles().isEmpty()) << itemFiles().join(u' ').toStdString();

    // Zero switches the injected break off, so the second shot's result depends solely on what the
    // first left on the camera.
    CdSdkSim_FailTransferAfter(0);
    refuse = false;
    const uint32_t second = release();
    // With two items per shot this must be 2; leftovers from the failed shot would raise it.
    EXPECT_EQ(second, row.itemsPerShot) << "the failed shot's items are gone from the camera";
    const ReleasedTransfer nextShot = transfer(second);
    ASSERT_TRUE(nextShot.ok);
    // Strips the folder from the full path, since `readFile` takes a name relative to it. The
    // bytes must be the B picture; the A picture would be the failed shot's.
    EXPECT_EQ(folder.readFile(QStringView(nextShot.picture).mid(target().size())), pictures[1]);
}

INSTANTIATE_TEST_SUITE_P(Failures,
                         FailedTransferLeftovers,
                         ::testing::Values(LeftoverCase{"OneItemBrokenOff", 1, true, false, false},
                                           LeftoverCase{"RawAndJpegBrokenOff", 2, true, false, false},
                                           LeftoverCase{"RawAndJpegCancelled", 2, false, true, false},
                                           LeftoverCase{"OneItemFolderBeyondTheBuffer", 1, false, false, true},
                                           LeftoverCase{"RawAndJpegFolderBeyondTheBuffer", 2, false, false, true}),
                         RowName());

struct FailedTransferCase
{
    const char* name;
    uint32_t failingOrdinal; // 0: none
    // When false, the transfer is given a count of 0, which must end as a failure and not as a
    // success with no files.
    bool releaseFirst;
    bool longFolder;
};

void PrintTo(const FailedTransferCase& row, std::ostream* out)
{
    *out << row.name;
}

class FailedTransfer : public ReleaseTransfer, public ::testing::WithParamInterface<FailedTransferCase>
{
};

TEST_P(FailedTransfer, EndsWithoutAPicture)
{
    const uint32_t count = GetParam().releaseFirst ? release() : 0;
    // Makes the numbered library call return an error. 191 is the call used for both an item's
    // information and its transfer, so the first request is already refused.
    if (GetParam().failingOrdinal != 0)
        CdSdkSim_FailCall(GetParam().failingOrdinal, 0x0021);
    const QString folderText = GetParam().longFolder ? target() + QString(260, u'x') + u'/' : target();
    // Without a progress callback nothing can cancel the transfer, so the failure comes from the
    // row's own step.
    const ReleasedTransfer result =
        transferReleasedItems(camera, count, folderText, sequence, nullptr, reinterpret_cast<uintptr_t>(this));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.picture.isEmpty());
    EXPECT_TRUE(itemFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Steps,
                         FailedTransfer,
                         ::testing::Values(FailedTransferCase{"NoItemReleased", 0, false, false},
                                           FailedTransferCase{"InformationRefused", 191, true, false},
                                           FailedTransferCase{"FolderBeyondTheBuffer", 0, true, true}),
                         RowName());

// Kind 16 gives TH, 32 gives FV and 80 gives FP; another kind falls back to IT and DAT. Format 0
// turns kind 32 into CRW but leaves kind 80 a JPG. Numbers are padded to six digits, so 7 becomes
// 000007.
TEST(ReleasedItemNames, FollowKindAndFormat)
{
    EXPECT_EQ(releasedItemFileName(u"/f/"_qs, 16, 1, 7), u"/f/TH000007.JPG"_qs);
    EXPECT_EQ(releasedItemFileName(u"/f/"_qs, 32, 1, 0), u"/f/FV000000.JPG"_qs);
    EXPECT_EQ(releasedItemFileName(u"/f/"_qs, 32, 0, 12), u"/f/FV000012.CRW"_qs);
    EXPECT_EQ(releasedItemFileName(u"/f/"_qs, 80, 0, 999999), u"/f/FP999999.JPG"_qs);
    EXPECT_EQ(releasedItemFileName(u"/f/"_qs, 48, 1, 3), u"/f/IT000003.DAT"_qs) << "a kind the camera names not";
}

// Has no `name` field, so its suite is instantiated without `RowName` and GoogleTest numbers the
// rows itself.
struct TextCase
{
    PowerShotSetting setting;
    uint16_t code;
    const char16_t* text;
};

// Prints setting and code as numbers, which identifies a failing row that has no name.
void PrintTo(const TextCase& row, std::ostream* out)
{
    *out << static_cast<int>(row.setting) << '/' << row.code;
}

class PowerShotTexts : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(PowerShotTexts, NameEachCodeOrTheSettingsError)
{
    // The texts are compared exactly, and there is no common error text: code 65535 reads "(无效)"
    // for `Iso`, "无效" for `ExposureMode` and "(Unknown)" for `PhotoEffect`. Flash codes 3 and 6
    // differ by a single space.
    EXPECT_EQ(powerShotValueText(GetParam().setting, GetParam().code), QString::fromUtf16(GetParam().text));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Codes, PowerShotTexts, ::testing::Values(
    TextCase{PowerShotSetting::ExposureComp, 24, u"0"},
    TextCase{PowerShotSetting::ExposureComp, 35, u"- 1 1/3"},
    TextCase{PowerShotSetting::ExposureComp, 50, u"(Error)"},
    TextCase{PowerShotSetting::Flash, 3, u"开(红眼)"},
    TextCase{PowerShotSetting::Flash, 6, u"开 (红眼)"},
    TextCase{PowerShotSetting::Flash, 7, u"(错误)"},
    TextCase{PowerShotSetting::Iso, 65535, u"(无效)"},
    TextCase{PowerShotSetting::Iso, 120, u"6400"},
    TextCase{PowerShotSetting::PhotoEffect, 65535, u"(Unknown)"},
    TextCase{PowerShotSetting::WhiteBalance, 32768, u"White Point position"},
    TextCase{PowerShotSetting::Macro, 255, u"NA"},
    TextCase{PowerShotSetting::ExposureMode, 65535, u"无效"},
    TextCase{PowerShotSetting::ExposureMode, 100, u"(错误)"},
    TextCase{PowerShotSetting::Aperture, 13, u"1.2(1/3)"},
    TextCase{PowerShotSetting::Aperture, 32767, u"No Lens"},
    TextCase{PowerShotSetting::ShutterSpeed, 43, u"3\"2"},
    TextCase{PowerShotSetting::ShutterSpeed, 52, u"1.5\""},
    TextCase{PowerShotSetting::ShutterSpeed, 168, u"1/16000\""},
    TextCase{PowerShotSetting::ShutterSpeed, 4, u"BULB"},
    TextCase{PowerShotSetting::ShutterSpeed, 5, u"(Error)"}));
// clang-format on

TEST(ImageFormatTexts, KnowTheirCodes)
{
    EXPECT_EQ(imageSizeText(1) + u'&' + imageQualityText(3), u"中&精细"_qs);
    EXPECT_EQ(imageQualityText(9), u"未知"_qs);
    // Known sizes are not one continuous range: 9 is rejected while 0xFFFF, the largest 16-bit
    // value, is accepted.
    EXPECT_FALSE(knownImageSize(9));
    EXPECT_TRUE(knownImageSize(0xFFFF));
}
