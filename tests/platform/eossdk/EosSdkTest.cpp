/*
 * Drives a simulated camera SDK through its C calls and checks what a client depends on: presence,
 * property events, picture transfer, scripted failures, disconnection and live view. One table
 * holds the camera calls, while SimApi supplies the controls that reset the simulator, plug in a
 * camera and inject errors. The fixture resets and initialises before a test, then terminates and
 * expects no live objects, so references obtained in a test must be released. Handlers append to a
 * shared Events record, which tests read straight after the triggering call without running an
 * event loop.
 */
#include "tests/platform/eossdk/SimApi.h"
#include "tests/support/ProgramFolder.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using testsupport::ProgramFolder;
using testsupport::SimApi;

namespace {

// The SDK's camera calls, bound from the library like the control functions.
struct SdkApi
{
    // Binding happens while the fixture is being constructed, ahead of SetUp, from the library
    // handle that SimApi holds.
    SdkApi()
    {
        void* l = SimApi::get().library;
        XW_ENTRY(l, EosInitialize);
        XW_ENTRY(l, EosTerminate);
        XW_ENTRY(l, EosGetCameraList);
        XW_ENTRY(l, EosGetChildCount);
        XW_ENTRY(l, EosGetChildAtIndex);
        XW_ENTRY(l, EosGetDeviceInfo);
        XW_ENTRY(l, EosRelease);
        XW_ENTRY(l, EosSetPropertyEventHandler);
        XW_ENTRY(l, EosSetObjectEventHandler);
        XW_ENTRY(l, EosSetCameraStateEventHandler);
        XW_ENTRY(l, EosOpenSession);
        XW_ENTRY(l, EosGetPropertySize);
        XW_ENTRY(l, EosGetPropertyData);
        XW_ENTRY(l, EosSetPropertyData);
        XW_ENTRY(l, EosSendCommand);
        XW_ENTRY(l, EosGetDirectoryItemInfo);
        XW_ENTRY(l, EosCreateFileStream);
        XW_ENTRY(l, EosSetProgressCallback);
        XW_ENTRY(l, EosDownload);
        XW_ENTRY(l, EosCreateMemoryStream);
        XW_ENTRY(l, EosCreateEvfImageRef);
        XW_ENTRY(l, EosDownloadEvfImage);
        XW_ENTRY(l, EosGetPointer);
        XW_ENTRY(l, EosGetLength);
    }
    // Each pointer takes its type from the SDK header, so the two cannot drift apart. The leading
    // :: is needed because the member has the same name as the function. decltype does not
    // evaluate its operand, so this creates no link-time need for the function.
    decltype(&::EosInitialize) EosInitialize;
    decltype(&::EosTerminate) EosTerminate;
    decltype(&::EosGetCameraList) EosGetCameraList;
    decltype(&::EosGetChildCount) EosGetChildCount;
    decltype(&::EosGetChildAtIndex) EosGetChildAtIndex;
    decltype(&::EosGetDeviceInfo) EosGetDeviceInfo;
    decltype(&::EosRelease) EosRelease;
    decltype(&::EosSetPropertyEventHandler) EosSetPropertyEventHandler;
    decltype(&::EosSetObjectEventHandler) EosSetObjectEventHandler;
    decltype(&::EosSetCameraStateEventHandler) EosSetCameraStateEventHandler;
    decltype(&::EosOpenSession) EosOpenSession;
    decltype(&::EosGetPropertySize) EosGetPropertySize;
    decltype(&::EosGetPropertyData) EosGetPropertyData;
    decltype(&::EosSetPropertyData) EosSetPropertyData;
    decltype(&::EosSendCommand) EosSendCommand;
    decltype(&::EosGetDirectoryItemInfo) EosGetDirectoryItemInfo;
    decltype(&::EosCreateFileStream) EosCreateFileStream;
    decltype(&::EosSetProgressCallback) EosSetProgressCallback;
    decltype(&::EosDownload) EosDownload;
    decltype(&::EosCreateMemoryStream) EosCreateMemoryStream;
    decltype(&::EosCreateEvfImageRef) EosCreateEvfImageRef;
    decltype(&::EosDownloadEvfImage) EosDownloadEvfImage;
    decltype(&::EosGetPointer) EosGetPointer;
    decltype(&::EosGetLength) EosGetLength;
};

// What the camera told its handlers.
struct Events
{
    std::vector<std::pair<uint32_t, uint32_t>> property; // event, id
    std::vector<uint32_t> object;
    std::vector<uint32_t> state;
    // Parallel to object: index i in both belongs to the same event. The references must be
    // released, which download() does.
    std::vector<EosRef> items;
    std::vector<uint32_t> progress;

    // The context is the address given at registration, so the Events object must stay in place
    // while handlers are registered. Assigning events = {} empties it without moving it.
    static EosError onProperty(uint32_t event, uint32_t id, uint32_t, void* context)
    {
        static_cast<Events*>(context)->property.emplace_back(event, id);
        return EOS_OK;
    }
    static EosError onObject(uint32_t event, EosRef ref, void* context)
    {
        static_cast<Events*>(context)->object.push_back(event);
        static_cast<Events*>(context)->items.push_back(ref);
        return EOS_OK;
    }
    static EosError onState(uint32_t event, uint32_t, void* context)
    {
        static_cast<Events*>(context)->state.push_back(event);
        return EOS_OK;
    }
    static EosError onProgress(uint32_t percent, void* context, int32_t*)
    {
        static_cast<Events*>(context)->progress.push_back(percent);
        return EOS_OK;
    }
    // Both halves must match in one entry: a CHANGED event for 0x0402 does not count as
    // DESC_CHANGED for 0x0402.
    bool announced(uint32_t event, uint32_t id) const
    {
        for (const auto& e : property) {
            if (e == std::make_pair(event, id))
                return true;
        }
        return false;
    }
};

class EosSdkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(sim.library, nullptr);
        // The simulator is shared between tests, so state left by an earlier one is cleared before
        // the SDK starts.
        sim.EosSim_Reset();
        ASSERT_EQ(sdk.EosInitialize(), EOS_OK);
    }
    void TearDown() override
    {
        // Null when the test never opened a camera.
        if (camera)
            sdk.EosRelease(camera);
        sdk.EosTerminate();
        // Counted last, after the camera is released and the SDK terminated, so a reference a test
        // forgot shows up here.
        EXPECT_EQ(sim.EosSim_LiveObjects(), 0);
    }

    // Opens the first camera with every handler registered.
    void openCamera()
    {
        EosRef list = nullptr;
        ASSERT_EQ(sdk.EosGetCameraList(&list), EOS_OK);
        uint32_t count = 0;
        ASSERT_EQ(sdk.EosGetChildCount(list, &count), EOS_OK);
        ASSERT_EQ(count, 1u);
        // Overwrites camera, so a test that opens twice must release the old reference first.
        ASSERT_EQ(sdk.EosGetChildAtIndex(list, 0, &camera), EOS_OK);
        sdk.EosRelease(list);
        // Handlers go in before the session opens, because opening it can already announce
        // properties.
        sdk.EosSetPropertyEventHandler(camera, EOS_PROPERTY_EVENT_ALL, &Events::onProperty, &events);
        sdk.EosSetObjectEventHandler(camera, EOS_OBJECT_EVENT_ALL, &Events::onObject, &events);
        sdk.EosSetCameraStateEventHandler(camera, EOS_STATE_EVENT_ALL, &Events::onState, &events);
        ASSERT_EQ(sdk.EosOpenSession(camera), EOS_OK);
    }

    // Hands back the SDK's result unchecked, so tests can expect a failure as well as success.
    uint32_t setWord(uint32_t id, uint32_t value)
    {
        return sdk.EosSetPropertyData(camera, id, 0, sizeof value, &value);
    }

    // Downloads an announced item into a file; returns the result.
    EosError download(EosRef item, const QString& path)
    {
        EosDirectoryItemInfo info = {};
        EXPECT_EQ(sdk.EosGetDirectoryItemInfo(item, &info), EOS_OK);
        EosRef stream = nullptr;
        // The encoded path is a temporary that lives until the end of this statement, long enough
        // for the call.
        EXPECT_EQ(sdk.EosCreateFileStream(QFile::encodeName(path).constData(), 1, 2, &stream), EOS_OK);
        sdk.EosSetProgressCallback(stream, &Events::onProgress, EOS_PROGRESS_PERIODICALLY, &events);
        // The result is kept rather than asserted, so the stream and the item are released after a
        // failed transfer too. The caller must not use the item again.
        const EosError r = sdk.EosDownload(item, info.size, stream);
        sdk.EosRelease(stream);
        sdk.EosRelease(item);
        return r;
    }

    SimApi& sim = SimApi::get();
    SdkApi sdk;
    ProgramFolder folder{ProgramFolder::Contents::Empty};
    EosRef camera = nullptr;
    Events events;
};

// Encodes a single-colour picture in memory; the buffer writes straight into the returned array.
QByteArray jpegOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(20, 140, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

} // namespace

TEST_F(EosSdkTest, CameraIsPresentWhenTheProgramFolderSaysSo)
{
    EosRef list = nullptr;
    // Starts at a value other than the expected one, so a call that leaves it untouched cannot
    // pass.
    uint32_t count = 7;
    ASSERT_EQ(sdk.EosGetCameraList(&list), EOS_OK);
    EXPECT_EQ(sdk.EosGetChildCount(list, &count), EOS_OK);
    EXPECT_EQ(count, 0u);
    sdk.EosRelease(list);

    folder.writeFile(u"sim/eos/camera.ini", "subtype=0\nproduct=Body X\n");
    // The folder is filled first and the simulator reset afterwards, which is when the camera
    // described there appears; no SetPresent call is needed.
    sim.EosSim_Reset();
    openCamera();
    EosDeviceInfo info = {};
    ASSERT_EQ(sdk.EosGetDeviceInfo(camera, &info), EOS_OK);
    EXPECT_EQ(info.deviceSubType, 0u);
    EXPECT_STREQ(info.description, "Body X");
}

TEST_F(EosSdkTest, NewerBodyAnnouncesItsPropertiesAndOlderBodyWaitsToBeAsked)
{
    sim.EosSim_SetPresent(1);
    openCamera();
    EXPECT_TRUE(events.announced(EOS_PROPERTY_EVENT_CHANGED, 0x0400));
    EXPECT_TRUE(events.announced(EOS_PROPERTY_EVENT_DESC_CHANGED, 0x0402));
    // Without this release, the second openCamera() would overwrite the only copy of the reference
    // and the count in TearDown would not reach zero.
    sdk.EosRelease(camera);
    camera = nullptr;

    // Drops what the first body announced, so the empty check speaks for the second one alone.
    events = {};
    sim.EosSim_SetDeviceSubType(0);
    openCamera();
    EXPECT_TRUE(events.property.empty());
}

TEST_F(EosSdkTest, EveryWriteIsConfirmedByItsOwnEvent)
{
    sim.EosSim_SetPresent(1);
    openCamera();
    // Opening the session has already recorded events; clearing them makes the count of one belong
    // to the write below.
    events = {};
    ASSERT_EQ(setWord(0x0402, 0x58), EOS_OK);
    EXPECT_EQ(sim.EosSim_GetProperty(0x0402), 0x58u);
    ASSERT_EQ(events.property.size(), 1u);
    EXPECT_EQ(events.property[0], std::make_pair(EOS_PROPERTY_EVENT_CHANGED, 0x0402u));
}

TEST_F(EosSdkTest, ShotToTheComputerIsOfferedForTransferAndDownloadsThePicture)
{
    const QByteArray picture = jpegOf(640, 480);
    folder.writeFile(u"sim/pictures/portrait.JPG", picture);
    sim.EosSim_Reset();
    sim.EosSim_SetPresent(1);
    openCamera();

    ASSERT_EQ(sdk.EosSendCommand(camera, EOS_COMMAND_TAKE_PICTURE, 0), EOS_OK);
    EXPECT_TRUE(events.object.empty()) << "the card keeps the picture";

    // This write is the only difference between the two shots: before it the picture stays on the
    // card, after it the picture is offered for transfer.
    ASSERT_EQ(setWord(0x000B, 2), EOS_OK);
    ASSERT_EQ(sdk.EosSendCommand(camera, EOS_COMMAND_TAKE_PICTURE, 0), EOS_OK);
    // One request after two shots, so the first was not merely announced late.
    ASSERT_EQ(events.object, std::vector<uint32_t>{EOS_OBJECT_EVENT_TRANSFER_REQUEST});
    const QString path = folder.filePath(u"shot.jpg");
    EXPECT_EQ(download(events.items[0], path), EOS_OK);
    // Compared byte for byte, so the picture must arrive without being encoded again.
    EXPECT_EQ(folder.readFile(u"shot.jpg"), picture);
    EXPECT_EQ(events.progress.back(), 100u);
}

TEST_F(EosSdkTest, ScriptedFailuresAnswerTheirCodeThenTheCameraRecovers)
{
    sim.EosSim_SetPresent(1);
    openCamera();
    // The last argument is how many calls fail: with 2, the first two writes answer busy and the
    // third succeeds. The call count of 3 shows that failed attempts are counted too.
    sim.EosSim_FailCall(EOS_SIM_OP_SET_PROPERTY_DATA, EOS_ERR_DEVICE_BUSY, 2);
    EXPECT_EQ(setWord(0x0402, 0x50), EOS_ERR_DEVICE_BUSY);
    EXPECT_EQ(setWord(0x0402, 0x50), EOS_ERR_DEVICE_BUSY);
    EXPECT_EQ(setWord(0x0402, 0x50), EOS_OK);
    EXPECT_EQ(sim.EosSim_CallCount(EOS_SIM_OP_SET_PROPERTY_DATA), 3);

    // The counter is checked before this point because this is a further write.
    setWord(0x000B, 2);
    sdk.EosSendCommand(camera, EOS_COMMAND_TAKE_PICTURE, 0);
    ASSERT_EQ(events.items.size(), 1u);
    sim.EosSim_FailCall(EOS_SIM_OP_DOWNLOAD, EOS_ERR_FILE_WRITE, 1);
    EXPECT_EQ(download(events.items[0], folder.filePath(u"half.jpg")), EOS_ERR_FILE_WRITE);
    // A failed download leaves a partly written file behind, so the file's existence does not
    // prove success.
    EXPECT_GT(folder.readFile(u"half.jpg").size(), 0);
}

TEST_F(EosSdkTest, UnpluggedCameraAnnouncesShutDownAndAnswersNothingMore)
{
    sim.EosSim_SetPresent(1);
    openCamera();
    sim.EosSim_Disconnect();
    // The shutdown event arrives during the disconnect call itself, exactly once.
    EXPECT_EQ(events.state, std::vector<uint32_t>{EOS_STATE_EVENT_SHUTDOWN});
    // The camera reference still exists and can be released, but writes through it are refused.
    EXPECT_EQ(setWord(0x0402, 0x50), EOS_ERR_NOT_CONNECTED);
    EosRef list = nullptr;
    // Starts at one, so the zero below must have been written by the call.
    uint32_t count = 1;
    sdk.EosGetCameraList(&list);
    sdk.EosGetChildCount(list, &count);
    sdk.EosRelease(list);
    EXPECT_EQ(count, 0u);
}

TEST_F(EosSdkTest, LiveViewFramesComeOnlyWhileTheOutputGoesToTheComputer)
{
    sim.EosSim_SetPresent(1);
    sim.EosSim_SetFrameInterval(0);
    sim.EosSim_SetPictureSize(800, 600);
    openCamera();
    EosRef stream = nullptr;
    EosRef image = nullptr;
    ASSERT_EQ(sdk.EosCreateMemoryStream(2 * 1024 * 1024, &stream), EOS_OK);
    ASSERT_EQ(sdk.EosCreateEvfImageRef(stream, &image), EOS_OK);
    // The camera has a session, but its output has not been sent to the computer yet, so no frame
    // is ready.
    EXPECT_EQ(sdk.EosDownloadEvfImage(camera, image), EOS_ERR_OBJECT_NOTREADY);

    setWord(0x0500, 2);
    ASSERT_EQ(sdk.EosDownloadEvfImage(camera, image), EOS_OK);
    // The pointer refers to memory held by the stream, so the frame is decoded before the stream
    // is released.
    const void* bytes = nullptr;
    uint64_t length = 0;
    ASSERT_EQ(sdk.EosGetPointer(stream, &bytes), EOS_OK);
    ASSERT_EQ(sdk.EosGetLength(stream, &length), EOS_OK);
    QImage frame;
    ASSERT_TRUE(frame.loadFromData(static_cast<const uchar*>(bytes), static_cast<int>(length), "JPG"));
    EXPECT_EQ(frame.size(), QSize(800, 600));

    int32_t coordinates[2] = {};
    uint32_t type = 0;
    uint32_t size = 0;
    ASSERT_EQ(sdk.EosGetPropertySize(image, 0x0540, 0, &type, &size), EOS_OK);
    // One byte less than the reported size is refused outright; the full eight-byte array on the
    // next call is accepted.
    EXPECT_EQ(sdk.EosGetPropertyData(image, 0x0540, 0, size - 1, coordinates), EOS_ERR_INVALID_LENGTH);
    ASSERT_EQ(sdk.EosGetPropertyData(image, 0x0540, 0, sizeof coordinates, coordinates), EOS_OK);
    // The first value follows the 800 by 600 picture size set at the start, matching the decoded
    // frame's width.
    EXPECT_EQ(coordinates[0], 800);
    // The image was created on top of the stream, so it goes first.
    sdk.EosRelease(image);
    sdk.EosRelease(stream);
}
