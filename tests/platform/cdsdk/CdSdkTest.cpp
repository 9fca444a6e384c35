/*
 * Checks the camera SDK's C interface against its simulator, from start-up through opening,
 * release, viewfinder and settings to the library's exported names. The SDK and the simulator keep
 * state between calls, so the fixture resets it around each test. The usual order is to start,
 * list the sources, open one, enter release control and then use the camera handle; fixture
 * helpers take these steps where they are not the subject. Results come back through out
 * parameters, through callbacks with an integer context, or through a file stream the caller
 * supplies. Tests that need a particular camera write sim/powershot.ini before starting.
 */
#include "platform/cdsdk/cdsdk.h"

#include "tests/support/LibraryExports.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestData.h"

#include "platform/cdsdk/cdsdk_sim.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

using testsupport::ProgramFolder;

namespace {

// The defaults are values that CdSdk_StartSdk accepts; a test passes another size to be refused.
CdSdkVersionRecord versionRecord(uint16_t size = 40, uint16_t version = 7)
{
    CdSdkVersionRecord r{};
    r.size = size;
    r.version = version;
    return r;
}

// Only the low 16 bits decide: 0x10005 is a failure, while 0x10000 would pass.
bool ok(CdSdkStatus status)
{
    return (status & 0xFFFF) == 0;
}

// A simulated camera in a fresh program folder, started; the SDK is finished
// and the simulator reset after each test.
class CdSdk : public ::testing::Test
{
protected:
    void SetUp() override { CdSdkSim_Reset(); }
    void TearDown() override
    {
        // Tests that leave the camera open rely on this to end it. It also runs after a failed
        // ASSERT has cut a test short.
        CdSdk_FinishSdk();
        CdSdkSim_Reset();
    }

    void start()
    {
        const CdSdkVersionRecord v = versionRecord();
        ASSERT_EQ(CdSdk_StartSdk(&v, 0), CDSDK_OK);
    }

    // Lists the sources and returns the records read.
    std::vector<CdSdkSourceRecord> listSources()
    {
        // Asks for as many records as the count promises and leaves out one that fails to come, so
        // the caller notices it by the size. The listing is ended before returning; the records
        // must still open a source after that.
        std::vector<CdSdkSourceRecord> records;
        CdSdkHandle listing = 0;
        EXPECT_EQ(CdSdk_EnumSourceStart(1, &listing), CDSDK_OK);
        uint32_t count = 0;
        EXPECT_EQ(CdSdk_GetSourceCount(listing, &count), CDSDK_OK);
        for (uint32_t i = 0; i < count; ++i) {
            CdSdkSourceRecord r{};
            if (CdSdk_EnumSourceNext(listing, &r) == CDSDK_OK)
                records.push_back(r);
        }
        EXPECT_EQ(CdSdk_EnumSourceEnd(listing), CDSDK_OK);
        return records;
    }

    // Starts the SDK itself, so a test must not call start() as well. No event callback is
    // registered; a test that wants events opens the camera by hand. With no source, at(0) throws,
    // which ends the test as failed.
    CdSdkHandle openCamera()
    {
        start();
        const auto sources = listSources();
        EXPECT_EQ(sources.size(), 1u);
        CdSdkHandle camera = 0;
        EXPECT_EQ(CdSdk_OpenSource(&sources.at(0), &camera), CDSDK_OK);
        EXPECT_EQ(CdSdk_EnterReleaseControl(camera, nullptr, 0), CDSDK_OK);
        return camera;
    }

    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
};

// A file stream over stdio, as the capture worker gives the SDK one.
struct FileContext
{
    std::string path;
    // Null while the stream is closed, which lets a test see whether the SDK closed it.
    FILE* file = nullptr;
};

// The stream callbacks receive the context pointer stored in CdSdkFileStream and answer through
// *error, where 0 means success. Mode 2 creates or empties the file for writing; other modes open
// it for reading.
void streamOpen(void* c, uint16_t mode, uint32_t* error)
{
    auto* ctx = static_cast<FileContext*>(c);
    ctx->file = std::fopen(ctx->path.c_str(), mode == 2 ? "wb" : "rb");
    *error = ctx->file ? 0 : 163;
}
// A stream that is not open gives error 164 without reaching fclose. The pointer is cleared even
// when fclose fails, because the FILE may not be used again after it.
void streamClose(void* c, uint32_t* error)
{
    auto* ctx = static_cast<FileContext*>(c);
    *error = ctx->file && std::fclose(ctx->file) == 0 ? 0 : 164;
    ctx->file = nullptr;
}
// Read, seek and tell always report an error, so the picture test expects a transfer to manage
// with open, write and close.
void streamRead(void*, void*, uint32_t* count, uint32_t* error)
{
    *count = 0;
    *error = 167;
}
// *count brings in the number of bytes offered and takes back the number written; a short write
// shows there, not in *error.
void streamWrite(void* c, const void* buffer, uint32_t* count, uint32_t* error)
{
    auto* ctx = static_cast<FileContext*>(c);
    *count = static_cast<uint32_t>(std::fwrite(buffer, 1, *count, ctx->file));
    *error = 0;
}
// Accepts nothing and reports an error, while open and close still work, so a test can check that
// the stream is closed after a failure.
void streamFailingWrite(void*, const void*, uint32_t* count, uint32_t* error)
{
    *count = 0;
    *error = 168;
}
void streamSeek(void*, uint16_t, int32_t, uint32_t* error)
{
    *error = 165;
}
uint32_t streamTell(void*, uint32_t* error)
{
    *error = 166;
    return 0;
}

// The context is the address of the caller's vector, which has to outlive the transfer. Values are
// kept in the order they are reported.
uint32_t recordProgress(uint32_t percent, uint32_t, uintptr_t context)
{
    reinterpret_cast<std::vector<uint32_t>*>(context)->push_back(percent);
    return 0;
}

} // namespace

TEST_F(CdSdk, StartChecksTheVersionRecordAndNothingWorksBeforeIt)
{
    CdSdkHandle listing = 0;
    EXPECT_EQ(CdSdk_EnumSourceStart(1, &listing), CDSDK_ERR_NOT_STARTED);
    const CdSdkVersionRecord wrongSize = versionRecord(36);
    EXPECT_EQ(CdSdk_StartSdk(&wrongSize, 0), CDSDK_ERR_VERSION);
    EXPECT_EQ(CdSdk_StartSdk(nullptr, 0), CDSDK_ERR_VERSION);
    // A refused start must not block a later one with a good record.
    start();
    EXPECT_EQ(CdSdk_EnumSourceStart(1, &listing), CDSDK_OK);
}

TEST_F(CdSdk, StartFailureAndCameraCountComeFromTheProgramFolder)
{
    // The status in the file comes back from CdSdk_StartSdk unchanged, and the SDK must then count
    // as not started.
    m_folder.writeFile(u"sim/powershot.ini", "[camera]\r\nstartstatus=0x10005\r\n");
    const CdSdkVersionRecord v = versionRecord();
    EXPECT_EQ(CdSdk_StartSdk(&v, 0), 0x10005u);
    EXPECT_FALSE(CdSdkSim_IsStarted());

    // The reset separates the two halves, so the second start depends on the new file alone.
    CdSdkSim_Reset();
    m_folder.writeFile(u"sim/powershot.ini", "[camera]\r\nsources=2\r\nname=G9\r\n");
    start();
    const auto sources = listSources();
    ASSERT_EQ(sources.size(), 2u);
    // With two sources the configured name gets a number for each, counted from 1.
    EXPECT_STREQ(sources[0].name, "G9 #1");
    EXPECT_STREQ(sources[1].name, "G9 #2");
    EXPECT_NE(sources[1].usable, 0u);
}

TEST_F(CdSdk, AbsentCameraListsNoSource)
{
    CdSdkSim_SetPresent(0);
    start();
    EXPECT_TRUE(listSources().empty());
    // CdSdk_OpenSource has to look for a camera itself: a record that claims to be usable is not
    // enough.
    CdSdkSourceRecord forged{};
    forged.usable = 1;
    CdSdkHandle camera = 0;
    EXPECT_EQ(CdSdk_OpenSource(&forged, &camera), CDSDK_ERR_NO_CAMERA);
}

TEST_F(CdSdk, ConnectReadsTheDeviceAndCloseEndsEverything)
{
    start();
    const auto sources = listSources();
    ASSERT_EQ(sources.size(), 1u);
    CdSdkHandle camera = 0;
    ASSERT_EQ(CdSdk_OpenSource(&sources[0], &camera), CDSDK_OK);
    EXPECT_EQ(CdSdk_LockUI(camera), CDSDK_OK);

    CdSdkHandle query = 0;
    ASSERT_EQ(CdSdk_DevicePropertyStart(camera, 0, &query), CDSDK_OK);
    uint32_t flags = 0;
    // The size is passed by pointer and states the room in the buffer, so it is set again before
    // the larger model name is read.
    uint32_t size = 4;
    EXPECT_EQ(CdSdk_GetDeviceProperty(camera, CDSDK_DEVICE_FLAGS, &size, &flags, 0), CDSDK_OK);
    // Bit value 4 goes with the viewfinder; the test of a camera without one finds it clear.
    EXPECT_EQ(flags & 4u, 4u);
    char model[32] = {};
    size = sizeof model;
    EXPECT_EQ(CdSdk_GetDeviceProperty(camera, CDSDK_DEVICE_MODEL_NAME, &size, model, 0), CDSDK_OK);
    EXPECT_STRNE(model, "");
    EXPECT_EQ(CdSdk_DevicePropertyEnd(query), CDSDK_OK);
    EXPECT_EQ(CdSdk_DevicePropertyEnd(query), CDSDK_ERR_BAD_HANDLE) << "a handle ends once";

    EXPECT_EQ(CdSdk_EnterReleaseControl(camera, nullptr, 0), CDSDK_OK);
    EXPECT_EQ(CdSdk_SelectReleaseDataKind(camera, 10), CDSDK_OK);
    EXPECT_NE(CdSdk_SelectReleaseDataKind(camera, 5), CDSDK_OK);
    EXPECT_EQ(CdSdk_UnlockUI(camera), CDSDK_OK);
    EXPECT_EQ(CdSdkSim_LockDepth(), 0);

    EXPECT_EQ(CdSdk_ExitReleaseControl(camera), CDSDK_OK);
    EXPECT_EQ(CdSdk_CloseSource(camera), CDSDK_OK);
    EXPECT_FALSE(CdSdkSim_IsOpen());
    EXPECT_EQ(CdSdk_LockUI(camera), CDSDK_ERR_BAD_HANDLE);
}

TEST_F(CdSdk, InjectedFaultsComeBackFromTheirCall)
{
    start();
    // Call number 216 stands for CdSdk_OpenSource here, so the listing after this line is
    // unaffected. The injected status 7 comes back as it is, and setting 0 removes the fault.
    CdSdkSim_FailCall(216, 7);
    const auto sources = listSources();
    CdSdkHandle camera = 0;
    EXPECT_EQ(CdSdk_OpenSource(&sources.at(0), &camera), 7u);
    CdSdkSim_FailCall(216, 0);
    EXPECT_EQ(CdSdk_OpenSource(&sources.at(0), &camera), CDSDK_OK);
    // The count takes in the call that failed: one failure and one success make 2.
    EXPECT_EQ(CdSdkSim_CallCount(216), 2u);
}

TEST_F(CdSdk, ReleasedPictureIsWrittenThroughTheCallersStream)
{
    const QImage image = testsupport::fixtureImage(u"portraits/astronaut.png"_qs);
    const QString jpeg = m_folder.filePath(u"given.jpg");
    ASSERT_TRUE(image.scaled(400, 300).save(jpeg, "JPG"));
    ASSERT_EQ(CdSdkSim_AddPicture(jpeg.toUtf8().constData()), 1);

    const CdSdkHandle camera = openCamera();
    uint32_t count = 0;
    ASSERT_EQ(CdSdk_Release(camera, 0, 0, 0, 1, &count), CDSDK_OK);
    ASSERT_EQ(count, 1u);

    CdSdkReleaseItemInfo info{};
    // Without a storage medium the call only describes the next item and leaves it in place. The
    // later call with a medium transfers it and uses it up, so the third call has to fail.
    ASSERT_EQ(CdSdk_GetReleasedData(camera, nullptr, 0, 0, &info, nullptr), CDSDK_OK);
    EXPECT_EQ(info.kind, 32u);
    EXPECT_EQ(info.format, 1u);

    FileContext ctx{m_folder.filePath(u"FV000000.JPG").toStdString()};
    // The medium points to the stream and the stream to its context, so all three must live until
    // the transfer returns.
    CdSdkFileStream stream{&ctx, streamOpen, streamClose, streamRead, streamWrite, streamSeek, streamTell};
    const CdSdkStorageMedium medium{CDSDK_MEDIUM_FILE_STREAM, &stream};
    std::vector<uint32_t> progress;
    ASSERT_EQ(CdSdk_GetReleasedData(camera, recordProgress, reinterpret_cast<uintptr_t>(&progress), 3, &info, &medium),
              CDSDK_OK);
    // The comparison is byte for byte, so the picture must be passed on as it is and not encoded
    // again.
    EXPECT_EQ(m_folder.readFile(u"FV000000.JPG"), m_folder.readFile(u"given.jpg"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100u);

    EXPECT_NE(CdSdk_GetReleasedData(camera, nullptr, 0, 0, &info, nullptr), CDSDK_OK) << "the item is used up";
}

TEST_F(CdSdk, TwoItemsComeRawFirstAndAFailingStreamFailsTheTransfer)
{
    // With two items per shot, the first has kind 32 and a format other than 1, and the second has
    // kind 80 and format 1. A shot with one item gives kind 32 and format 1.
    CdSdkSim_SetItemsPerShot(2);
    const CdSdkHandle camera = openCamera();
    uint32_t count = 0;
    ASSERT_EQ(CdSdk_Release(camera, 0, 0, 0, 1, &count), CDSDK_OK);
    ASSERT_EQ(count, 2u);

    CdSdkReleaseItemInfo info{};
    ASSERT_EQ(CdSdk_GetReleasedData(camera, nullptr, 0, 0, &info, nullptr), CDSDK_OK);
    EXPECT_EQ(info.kind, 32u);
    EXPECT_NE(info.format, 1u);

    FileContext ctx{m_folder.filePath(u"raw.CRW").toStdString()};
    CdSdkFileStream failing{&ctx, streamOpen, streamClose, streamRead, streamFailingWrite, streamSeek, streamTell};
    const CdSdkStorageMedium medium{CDSDK_MEDIUM_FILE_STREAM, &failing};
    // Only a failure is required; which status reports it is left open.
    EXPECT_FALSE(ok(CdSdk_GetReleasedData(camera, nullptr, 0, 3, &info, &medium)));
    EXPECT_EQ(ctx.file, nullptr) << "the stream is closed after a failed write";

    // The next item is already the one of kind 80: a failed transfer uses up its item just as a
    // successful one does.
    ASSERT_EQ(CdSdk_GetReleasedData(camera, nullptr, 0, 0, &info, nullptr), CDSDK_OK);
    EXPECT_EQ(info.kind, 80u);
    EXPECT_EQ(info.format, 1u);
}

TEST_F(CdSdk, ReleaseNeedsReleaseControl)
{
    // Opened by hand, because openCamera would enter release control, the very step this test
    // leaves out.
    start();
    const auto sources = listSources();
    CdSdkHandle camera = 0;
    ASSERT_EQ(CdSdk_OpenSource(&sources.at(0), &camera), CDSDK_OK);
    uint32_t count = 0;
    EXPECT_NE(CdSdk_Release(camera, 0, 0, 0, 1, &count), CDSDK_OK);
    EXPECT_EQ(count, 0u);
}

namespace {

// Shared by the test and the frame callback. The mutex guards the counter and the first frame, and
// the condition variable wakes the waiting test.
struct FrameLog
{
    std::mutex mutex;
    std::condition_variable arrived;
    int frames = 0;
    QByteArray first;
};

// Only frames of kind 1 are counted. The increment yields the old count, so the copy is made for
// the first frame alone.
uint32_t onFrame(const void* frame, uint32_t size, uint32_t kind, uintptr_t context)
{
    auto* log = reinterpret_cast<FrameLog*>(context);
    std::lock_guard lock(log->mutex);
    if (kind == 1 && log->frames++ == 0)
        log->first = QByteArray(static_cast<const char*>(frame), size);
    log->arrived.notify_all();
    return 0;
}

} // namespace

TEST_F(CdSdk, ViewfinderDeliversBmpFramesUntilStopped)
{
    const CdSdkHandle camera = openCamera();
    FrameLog log;
    ASSERT_EQ(CdSdk_StartViewfinder(camera, 1, onFrame, reinterpret_cast<uintptr_t>(&log)), CDSDK_OK);
    // The refused start must not deliver a frame: its context is 0, which onFrame would
    // dereference.
    EXPECT_EQ(CdSdk_StartViewfinder(camera, 1, onFrame, 0), CDSDK_ERR_BUSY);
    {
        // Waiting for two frames shows that the stream goes on after the first. The predicate also
        // covers frames that came before the wait. The block releases the mutex before the stop,
        // since a callback still running needs it to finish.
        std::unique_lock lock(log.mutex);
        ASSERT_TRUE(log.arrived.wait_for(lock, std::chrono::seconds(10), [&] { return log.frames >= 2; }));
    }
    ASSERT_EQ(CdSdk_StopViewfinder(camera), CDSDK_OK);
    // Read once the stop has returned and compared again after the frame has been decoded, so a
    // late frame would make the counts differ.
    const int framesAtStop = [&] {
        std::lock_guard lock(log.mutex);
        return log.frames;
    }();
    EXPECT_FALSE(CdSdkSim_ViewfinderRunning());

    QImage frame;
    ASSERT_TRUE(frame.loadFromData(log.first, "BMP"));
    EXPECT_EQ(frame.size(), QSize(320, 240));
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.frames, framesAtStop) << "no frame after the stop returned";
    EXPECT_EQ(CdSdk_StopViewfinder(camera), CDSDK_ERR_BUSY);
}

TEST_F(CdSdk, CameraWithoutViewfinderRefusesToStartOne)
{
    // Set before the camera is opened, so both the device flags and the start of the viewfinder
    // have to reflect it.
    CdSdkSim_SetViewfinderCapable(0);
    const CdSdkHandle camera = openCamera();
    uint32_t flags = 0;
    uint32_t size = 4;
    ASSERT_EQ(CdSdk_GetDeviceProperty(camera, CDSDK_DEVICE_FLAGS, &size, &flags, 0), CDSDK_OK);
    EXPECT_EQ(flags & 4u, 0u);
    EXPECT_NE(CdSdk_StartViewfinder(camera, 1, onFrame, 0), CDSDK_OK);
}

TEST_F(CdSdk, SettingListsHoldTheCurrentValueAndRefuseOthers)
{
    const CdSdkHandle camera = openCamera();
    uint16_t current = 0;
    ASSERT_EQ(CdSdk_GetExposureComp(camera, &current), CDSDK_OK);
    CdSdkHandle listing = 0;
    ASSERT_EQ(CdSdk_EnumExposureCompStart(camera, &listing), CDSDK_OK);
    std::set<uint16_t> allowed;
    uint16_t code = 0;
    // The listing has no count; the first status other than CDSDK_OK ends it.
    while (CdSdk_EnumExposureCompNext(listing, &code) == CDSDK_OK)
        allowed.insert(code);
    EXPECT_EQ(CdSdk_EnumExposureCompEnd(listing), CDSDK_OK);
    EXPECT_TRUE(allowed.count(current));

    EXPECT_EQ(CdSdk_SetExposureComp(camera, 16), CDSDK_OK);
    EXPECT_NE(CdSdk_SetExposureComp(camera, 50), CDSDK_OK);
    // The refused value 50 must leave the accepted 16 in force.
    ASSERT_EQ(CdSdk_GetExposureComp(camera, &current), CDSDK_OK);
    EXPECT_EQ(current, 16);

    // ISO goes through the property listing and the value listing.
    CdSdkHandle props = 0;
    ASSERT_EQ(CdSdk_EnumPropertyStart(camera, &props), CDSDK_OK);
    CdSdkPropertyRecord record{};
    bool foundIso = false;
    while (CdSdk_EnumPropertyNext(props, &record) == CDSDK_OK)
        foundIso = foundIso || record.code == CDSDK_PROP_ISO;
    EXPECT_EQ(CdSdk_EnumPropertyEnd(props), CDSDK_OK);
    EXPECT_TRUE(foundIso);
    CdSdkHandle values = 0;
    uint32_t valueSize = 0;
    // Besides the listing handle, the call gives the size of one value in bytes; 2 matches the
    // uint16_t that the next call fills.
    ASSERT_EQ(CdSdk_EnumPropertyValueStart(camera, CDSDK_PROP_ISO, &values, &valueSize), CDSDK_OK);
    EXPECT_EQ(valueSize, 2u);
    uint16_t iso = 0;
    ASSERT_EQ(CdSdk_EnumPropertyValueNext(values, 2, &iso), CDSDK_OK);
    EXPECT_EQ(CdSdk_EnumPropertyValueEnd(values), CDSDK_OK);
    ASSERT_EQ(CdSdk_SetPropertyData(camera, CDSDK_PROP_ISO, 2, &iso), CDSDK_OK);
    // Starts at a value unlike the expected one, so a read that reports success without writing
    // anything is likely to show.
    uint16_t readBack = 0xFFFF;
    uint32_t size = 2;
    ASSERT_EQ(CdSdk_GetPropertyData(camera, CDSDK_PROP_ISO, &size, &readBack), CDSDK_OK);
    EXPECT_EQ(readBack, iso);
}

TEST_F(CdSdk, DigitalZoomReadingsGiveTheZoomFactor)
{
    const CdSdkHandle camera = openCamera();
    uint32_t maxPosition = 0;
    uint32_t optical = 0;
    ASSERT_EQ(CdSdk_GetZoomBounds(camera, &maxPosition, &optical), CDSDK_OK);
    ASSERT_GT(maxPosition, optical);
    auto reading = [&](uint32_t position) {
        EXPECT_EQ(CdSdk_SetZoomPosition(camera, position), CDSDK_OK);
        uint16_t value = 0;
        uint32_t size = 2;
        EXPECT_EQ(CdSdk_GetPropertyData(camera, CDSDK_PROP_ZOOM_RATIO_BASE, &size, &value), CDSDK_OK);
        return value;
    };
    // The reading falls as the zoom grows, so the factor is the reading at the optical end divided
    // by the one further in: 400 and 200, for instance, would give 2.0. The cast keeps the
    // division from dropping a fraction.
    const double ratio = double(reading(optical)) / reading(2 * optical);
    EXPECT_DOUBLE_EQ(ratio, 2.0);
    EXPECT_NE(CdSdk_SetZoomPosition(camera, maxPosition + 1), CDSDK_OK);
    uint32_t position = 0;
    ASSERT_EQ(CdSdk_GetZoomPosition(camera, &position), CDSDK_OK);
    EXPECT_EQ(position, 2 * optical);
}

TEST_F(CdSdk, ImageFormatsListTheCurrentOne)
{
    const CdSdkHandle camera = openCamera();
    uint16_t quality = 0;
    uint16_t size = 0;
    ASSERT_EQ(CdSdk_GetImageFormat(camera, &quality, &size), CDSDK_OK);
    CdSdkHandle listing = 0;
    ASSERT_EQ(CdSdk_EnumImageFormatStart(camera, &listing), CDSDK_OK);
    uint16_t q = 0;
    uint16_t s = 0;
    bool current = false;
    // Quality and size have to match in the same entry; finding each in a different one is not
    // enough.
    while (CdSdk_EnumImageFormatNext(listing, &q, &s) == CDSDK_OK)
        current = current || (q == quality && s == size);
    EXPECT_EQ(CdSdk_EnumImageFormatEnd(listing), CDSDK_OK);
    EXPECT_TRUE(current);
    EXPECT_EQ(CdSdk_SetImageFormat(camera, 2, 1), CDSDK_OK);
    EXPECT_NE(CdSdk_SetImageFormat(camera, 9, 9), CDSDK_OK);
    EXPECT_EQ(CdSdk_SetAutoFocusLock(camera, 1), CDSDK_OK);
}

namespace {

// The orientation is the two bytes at offset 4, so at least 6 bytes are needed; shorter data is
// recorded as 0xFFFF. memcpy avoids reading a uint16_t from an address that may not be aligned for
// it.
uint32_t onEvent(uint32_t event, const void* data, uint32_t size, uintptr_t context)
{
    auto* seen = reinterpret_cast<std::vector<std::pair<uint32_t, uint16_t>>*>(context);
    uint16_t orientation = 0xFFFF;
    if (size >= 6)
        std::memcpy(&orientation, static_cast<const char*>(data) + 4, 2);
    seen->emplace_back(event, orientation);
    return 0;
}

} // namespace

TEST_F(CdSdk, TurningTheCameraReportsEvent31WithTheOrientation)
{
    // Opened by hand, because openCamera enters release control without an event callback.
    start();
    const auto sources = listSources();
    CdSdkHandle camera = 0;
    ASSERT_EQ(CdSdk_OpenSource(&sources.at(0), &camera), CDSDK_OK);
    std::vector<std::pair<uint32_t, uint16_t>> seen;
    ASSERT_EQ(CdSdk_EnterReleaseControl(camera, onEvent, reinterpret_cast<uintptr_t>(&seen)), CDSDK_OK);
    CdSdkSim_SetOrientation(2);
    // Checked without waiting, so the event has to be delivered before CdSdkSim_SetOrientation
    // returns.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(31u, uint16_t{2}));

    uint16_t value = 0;
    uint32_t size = 2;
    ASSERT_EQ(CdSdk_GetPropertyData(camera, CDSDK_PROP_ORIENTATION, &size, &value), CDSDK_OK);
    EXPECT_EQ(value, 2);

    ASSERT_EQ(CdSdk_ExitReleaseControl(camera), CDSDK_OK);
    CdSdkSim_SetOrientation(1);
    EXPECT_EQ(seen.size(), 1u) << "no events outside release control";
}

TEST_F(CdSdk, FormattingTheCardWalksItsOneVolume)
{
    const CdSdkHandle camera = openCamera();
    CdSdkHandle listing = 0;
    ASSERT_EQ(CdSdk_EnumVolumeStart(camera, &listing), CDSDK_OK);
    uint32_t count = 0;
    ASSERT_EQ(CdSdk_GetVolumeCount(listing, &count), CDSDK_OK);
    EXPECT_EQ(count, 1u);
    CdSdkHandle volume = 0;
    int formatted = 0;
    // Each volume is formatted as it is listed. The comparison adds 1 for a success and 0 for a
    // failure, so one volume must end at 1.
    while (CdSdk_EnumVolumeNext(listing, &volume) == CDSDK_OK)
        formatted += CdSdk_FormatVolume(volume) == CDSDK_OK;
    EXPECT_EQ(formatted, 1);
    EXPECT_EQ(CdSdk_EnumVolumeEnd(listing), CDSDK_OK);
}

// The set-up file is outside input: numbers out of range, text where numbers
// belong, a cut line and bytes that are no text must all give a usable camera.
struct ConfigCase
{
    const char* what;
    QByteArray content;
    uint32_t sources;
    // When false, an empty list is expected whatever number stands in sources.
    bool present;
};

class CdSdkConfig : public CdSdk, public ::testing::WithParamInterface<ConfigCase>
{
};

TEST_P(CdSdkConfig, LyingOrCutFilesGiveASaneCamera)
{
    const ConfigCase& c = GetParam();
    m_folder.writeFile(u"sim/powershot.ini", c.content);
    start();
    EXPECT_EQ(listSources().size(), c.present ? c.sources : 0u) << c.what;
}

// Numbers are held within limits: 99999999999 sources give 4, and -3 gives 0. Text in place of the
// present number leaves no camera, while content that cannot be used falls back to one source. The
// binary case states its length, because its first byte is zero and would otherwise end it. Tests
// are named by index, since the descriptions contain spaces, which test names may not.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    CdSdkConfig,
    ::testing::Values(ConfigCase{"too many sources", "[camera]\r\nsources=99999999999\r\n", 4, true},
                      ConfigCase{"negative sources", "[camera]\r\nsources=-3\r\n", 0, true},
                      ConfigCase{"text for a number", "[camera]\r\npresent=yes\r\n", 1, false},
                      ConfigCase{"cut in a key", "[camera]\r\nsour", 1, true},
                      ConfigCase{"cut in the section", "[cam", 1, true},
                      ConfigCase{"binary garbage", QByteArray("\x00\xff[\x1a]\r\n=\xfe\x81", 11), 1, true},
                      ConfigCase{"long name", "[camera]\r\nname=" + QByteArray(5000, 'x') + "\r\n", 1, true},
                      ConfigCase{"missing picture folder", "[camera]\r\npictures=../../nowhere\r\n", 1, true}),
    [](const auto& param) { return "case" + std::to_string(param.index); });

TEST(CdSdkExports, TheLibraryExportsExactlyTheHeadersFunctions)
{
    auto namesIn = [](const QString& path, const QRegularExpression& pattern) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        std::set<QString> names;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = pattern.globalMatch(text); it.hasNext();)
            names.insert(it.next().captured(1));
        return names;
    };
    // Captures the name directly before the opening parenthesis of a CDSDK_API declaration. The
    // part before it may span line breaks, so wrapped declarations match too. The underscore is
    // required, so a return type such as CdSdkStatus is not taken for a function.
    const QRegularExpression declared(u"CDSDK_API [^\\(]*\\b(CdSdk(?:Sim)?_\\w+)\\("_qs);
    std::set<QString> expected = namesIn(testsupport::sourceDir() + u"/platform/cdsdk/cdsdk.h"_qs, declared);
    const std::set<QString> sim = namesIn(testsupport::sourceDir() + u"/platform/cdsdk/cdsdk_sim.h"_qs, declared);
    expected.insert(sim.begin(), sim.end());

    std::set<std::string> inHeaders;
    for (const QString& name : expected)
        inHeaders.insert(name.toStdString());
    // Comparing whole sets catches both a declared function that is not exported and an exported
    // one that neither header declares.
    EXPECT_EQ(testsupport::exportedFunctions("libcdsdk.so"), inHeaders);
}
