// KD_CaptureAFrame of liblenscap.so: the picture's way from the simulated
// camera into the caller's file, the faults that must end in a clear failure,
// and calls into the library from the caller's message loop during a capture.
#include "LensCapFixture.h"

#include "platform/winmsg/MessageLoop.h"
#include "platform/winmsg/Target.h"
#include "platform/winmsg/qt/QtHostScope.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace lenscaptest;

namespace {

constexpr uint16_t FileTransfer = 0x9301;      // receive the named file
constexpr uint16_t FileOperation0x50 = 0xBA50; // the file operation after a good download
constexpr int SnapdeskCaptureWaitMs = 125000;  // how long the main program waits for a capture

// A picture with a JPEG header and a recognisable body.
QByteArray jpegBytes(int size = 4000)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    bytes[0] = static_cast<char>(0xFF);
    bytes[1] = static_cast<char>(0xD8);
    bytes[size - 2] = static_cast<char>(0xFF);
    bytes[size - 1] = static_cast<char>(0xD9);
    return bytes;
}

class CaptureTest : public LensCapFixture
{
protected:
    void SetUp() override
    {
        LensCapFixture::SetUp();
        path = folder.filePath(u"PC_CAMERA_TEMP.jpg");
        picture = jpegBytes();
        sim.setPicture(picture.constData(), static_cast<uint32_t>(picture.size()), "KDC_0001.JPG");
    }

    int capture() { return api.captureAFrame(nullptr, path.toUtf8().constData()); }

    // Index of the first packet with this value at or after `from`, or -1.
    static int packetIndex(const std::vector<ChipSimLogEntry>& log, uint16_t value, size_t from = 0)
    {
        for (size_t i = from; i < log.size(); ++i) {
            if (log[i].kind == CHIPSIM_LOG_PACKET && log[i].value == value)
                return static_cast<int>(i);
        }
        return -1;
    }

    QString path;
    QByteArray picture;
};

TEST_F(CaptureTest, TimerOfTheUserInterfaceThreadCapturesIntoTheFile)
{
    // As the main program does it: the capture progress form's timer on the
    // Qt user-interface thread deletes the capture file and captures into it.
    platform::winmsg::QtHostScope host;
    QEventLoop loop;
    int result = 99;
    QTimer::singleShot(0, &loop, [&] {
        QFile::remove(path);
        result = capture();
        loop.quit();
    });
    loop.exec();

    ASSERT_EQ(result, 0);
    EXPECT_EQ(folder.readFile(u"PC_CAMERA_TEMP.jpg"), picture);

    const auto log = sim.log();
    const int download = packetIndex(log, FileTransfer);
    ASSERT_GE(download, 0);
    EXPECT_GT(packetIndex(log, FileOperation0x50, static_cast<size_t>(download)), download);
    uint8_t currentPath[16];
    sim.currentPath(currentPath);
    EXPECT_EQ(std::memcmp(currentPath, "\\.CDMI1\\003K13 0", 16), 0);
    uint16_t lastMode = 0;
    for (const ChipSimLogEntry& packet : sim.packets()) {
        if ((packet.value >> 8) == 0x1F)
            lastMode = packet.value & 0xFF;
    }
    EXPECT_EQ(lastMode, 64); // the chip is left in mode 64
}

TEST_F(CaptureTest, UsesTheSaturationAndSharpnessDefaultsOfAMissingSettingsFile)
{
    ASSERT_EQ(api.loadCamSetting(), 1);
    sim.clearLog();
    ASSERT_EQ(capture(), 0);
    const auto saturation = firmwareCommands(0xA5, 10);
    ASSERT_EQ(saturation.size(), 1u);
    EXPECT_EQ(saturation[0].mailbox[2], 1);
    const auto log = sim.log();
    const int edge = packetIndex(log, 0x2502);
    ASSERT_GE(edge, 0);
    EXPECT_EQ(testsupport::dataWord(log[static_cast<size_t>(edge)], 0), 0xFFFF);
    EXPECT_LT(packetIndex(log, 0x2101), 0); // black level 0: no black noise
}

TEST_F(CaptureTest, DeliversThePicturesOfTheSimulatedCameraFolder)
{
    const QByteArray own = jpegBytes(1500);
    folder.writeFile(u"sim/pictures/portrait.JPG", own);
    sim.setPicture(nullptr, 0, nullptr);
    ASSERT_EQ(capture(), 0);
    EXPECT_EQ(folder.readFile(u"PC_CAMERA_TEMP.jpg"), own);
}

TEST_F(CaptureTest, MakesAPortraitWhenTheCameraFolderHasNone)
{
    sim.setPicture(nullptr, 0, nullptr);
    ASSERT_EQ(capture(), 0);
    const QByteArray bytes = folder.readFile(u"PC_CAMERA_TEMP.jpg");
    ASSERT_GT(bytes.size(), 1000);
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8"));
    EXPECT_TRUE(bytes.endsWith("\xFF\xD9"));
}

TEST_F(CaptureTest, RiffFileWithItsOwnExtensionPasses)
{
    const QByteArray riff = QByteArray("RIFF") + QByteArray(200, 'x');
    sim.setPicture(riff.constData(), static_cast<uint32_t>(riff.size()), "MOV_0001.AVI");
    ASSERT_EQ(capture(), 0);
    EXPECT_EQ(folder.readFile(u"PC_CAMERA_TEMP.jpg"), riff);
}

TEST_F(CaptureTest, StorageStatusZeroGetsOneFileOperationBeforeTheCapture)
{
    sim.setStorageWord(2, 0);
    ASSERT_EQ(capture(), 0);
    const auto log = sim.log();
    const int first = packetIndex(log, FileOperation0x50);
    ASSERT_GE(first, 0);
    EXPECT_LT(first, packetIndex(log, FileTransfer));
}

TEST_F(CaptureTest, PathThatCannotBeWrittenFailsBeforeTheDownload)
{
    path = folder.filePath(u"no such folder/PC_CAMERA_TEMP.jpg");
    EXPECT_EQ(capture(), -1);
    EXPECT_LT(packetIndex(sim.log(), FileTransfer), 0);
}

struct FaultCase
{
    const char* name;
    std::function<void(testsupport::ChipSimControl&)> script;
};

class CaptureFaultTest : public CaptureTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(CaptureFaultTest, EndsInAClearFailureWithinItsBoundAndKeepsTheCallersFile)
{
    folder.writeFile(u"PC_CAMERA_TEMP.jpg", "earlier picture");
    GetParam().script(sim);
    const uint64_t start = clock.elapsedMs();

    EXPECT_EQ(capture(), -1);

    EXPECT_LT(clock.elapsedMs() - start, static_cast<uint64_t>(SnapdeskCaptureWaitMs));
    EXPECT_EQ(folder.readFile(u"PC_CAMERA_TEMP.jpg"), QByteArray("earlier picture"));
    EXPECT_LT(packetIndex(sim.log(), FileOperation0x50), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults,
    CaptureFaultTest,
    ::testing::Values(
        FaultCase{"Absent", [](testsupport::ChipSimControl& s) { s.setPresent(0); }},
        FaultCase{"BusyForever", [](testsupport::ChipSimControl& s) { s.setFault(CHIPSIM_FAULT_BUSY_FOREVER); }},
        FaultCase{"BusyForLong", [](testsupport::ChipSimControl& s) { s.setBusyReads(1000); }}, // 150 s of polling
        FaultCase{"ShortTransfer", [](testsupport::ChipSimControl& s) { s.setFault(CHIPSIM_FAULT_SHORT_TRANSFER); }},
        FaultCase{"CorruptPicture", [](testsupport::ChipSimControl& s) { s.setFault(CHIPSIM_FAULT_CORRUPT_PICTURE); }},
        FaultCase{"UnpluggedMidCapture",
                  [](testsupport::ChipSimControl& s) { s.setFault(CHIPSIM_FAULT_UNPLUG_ON_CAPTURE); }},
        FaultCase{"TransferError", [](testsupport::ChipSimControl& s) { s.setFault(CHIPSIM_FAULT_TRANSFER_ERROR); }},
        FaultCase{"RiffDataUnderAJpegName",
                  [](testsupport::ChipSimControl& s) {
                      const QByteArray riff = QByteArray("RIFF") + QByteArray(200, 'x');
                      s.setPicture(riff.constData(), static_cast<uint32_t>(riff.size()), "KDC_0001.JPG");
                  }},
        FaultCase{"SizeBeyondAnyPicture",
                  [](testsupport::ChipSimControl& s) {
                      // A file attribute reply whose size says 4 GiB - 1.
                      const auto reply = testsupport::fileAttributeReply(0, "KDC_0001.JPG\0\0", 0x20, 0xFFFFFFFF, 0, 0);
                      s.scriptReply(0xB9, reply.data(), static_cast<uint32_t>(reply.size()));
                  }}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

// A "timer" of the calling thread: a helper thread that moves the virtual time
// whenever a thread of the library waits on it, and posts the caller a tick
// message each time, as a window timer would. With `HoldFirstTick` the time
// stands still until the caller has begun to handle the first tick, so that
// tick is sure to run while the library still waits where it first waited.
class VirtualTimer
{
public:
    enum class Start
    {
        FreeRunning,
        HoldFirstTick
    };

    VirtualTimer(platform::clock::VirtualClock& clock, HWND target, Start start = Start::FreeRunning)
        : m_thread([this, &clock, target, start] {
            bool first = true;
            while (!m_stop.load()) {
                if (clock.waitForBlocked(1, std::chrono::milliseconds(20))) {
                    WinMsg_PostMessage(target, TickMessage, 0, 0);
                    if (first && start == Start::HoldFirstTick) {
                        std::unique_lock lock(m_mutex);
                        m_changed.wait(lock, [this] { return m_firstTickTaken || m_stop.load(); });
                    }
                    first = false;
                    clock.advanceToNextDeadline();
                }
            }
        })
    {}
    ~VirtualTimer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop.store(true);
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // Called by the caller's handler as it begins to handle a tick.
    void tickTaken()
    {
        {
            std::lock_guard lock(m_mutex);
            m_firstTickTaken = true;
        }
        m_changed.notify_all();
    }

    static constexpr UINT TickMessage = WM_USER + 1;

private:
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_firstTickTaken = false;
    std::thread m_thread;
};

TEST_F(CaptureTest, CallsFromTheCallersTimerDuringACaptureWaitTheirTurn)
{
    clock.setSleepMode(platform::clock::VirtualClock::SleepMode::WaitForAdvance);
    int ticks = 0;
    int firstTickAt = -1; // the log's length when the first tick ran
    int zoomResult = -1;
    int zoomPosDuringCapture = -1;
    std::optional<VirtualTimer> timer;
    platform::winmsg::Target caller([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message != VirtualTimer::TickMessage)
            return 0;
        timer->tickTaken();
        ++ticks;
        if (ticks == 1) {
            firstTickAt = static_cast<int>(sim.log().size());
            zoomPosDuringCapture = api.getZoomPos(); // reads the cache only: never waits
        } else if (ticks == 3) {
            zoomResult = api.zoom(30); // waits until the capture has ended
        }
        return 0;
    });

    timer.emplace(clock, caller.handle(), VirtualTimer::Start::HoldFirstTick);
    const int result = capture();
    timer.reset();

    ASSERT_EQ(result, 0);
    EXPECT_EQ(folder.readFile(u"PC_CAMERA_TEMP.jpg"), picture);
    ASSERT_GE(ticks, 3);
    EXPECT_GE(zoomPosDuringCapture, 0);

    // The timer ran while the capture was still at work, and the zoom it
    // asked for went to the camera only after the capture's last command.
    const auto log = sim.log();
    const int download = packetIndex(log, FileTransfer);
    EXPECT_LT(firstTickAt, download);
    const int lastCaptureCommand = packetIndex(log, FileOperation0x50, static_cast<size_t>(download));
    ASSERT_GT(lastCaptureCommand, download);
    const int zoomStep = 2601 + (2742 - 2601) * (3360 - 3298) / (3436 - 3298); // position 30: s = 3360
    EXPECT_EQ(zoomResult, zoomStep);
    int zoomAt = -1;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].kind == CHIPSIM_LOG_MAILBOX && log[i].mailbox[1] == 1 && log[i].mailbox[2] == zoomStep)
            zoomAt = static_cast<int>(i);
    }
    EXPECT_GT(zoomAt, lastCaptureCommand);
}

TEST_F(CaptureTest, AHandlerThatThrowsDuringACaptureEndsItAsAFailure)
{
    clock.setSleepMode(platform::clock::VirtualClock::SleepMode::WaitForAdvance);
    platform::winmsg::Target caller([](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == VirtualTimer::TickMessage)
            throw std::runtime_error("handler failed");
        return 0;
    });
    int result = 99;
    {
        VirtualTimer timer(clock, caller.handle());
        result = capture();
    }
    // The worker was waited for, so nothing of the capture outlives the call.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(api.checkCam(), 1);
}

} // namespace

namespace {

// The slow calls besides the capture: each pauses on the camera, and the
// caller's messages keep flowing meanwhile.
struct SlowCall
{
    const char* name;
    std::function<int(LensCapApi&)> call;
};

void PrintTo(const SlowCall& row, std::ostream* out)
{
    *out << row.name;
}

class SlowCallTest : public LensCapFixture, public ::testing::WithParamInterface<SlowCall>
{
};

TEST_P(SlowCallTest, KeepsServingTheCallersMessagesWhileTheCameraPauses)
{
    clock.setSleepMode(platform::clock::VirtualClock::SleepMode::WaitForAdvance);
    int ticksDuringCall = 0;
    bool inCall = false;
    std::optional<VirtualTimer> timer;
    platform::winmsg::Target caller([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message != VirtualTimer::TickMessage)
            return 0;
        timer->tickTaken();
        if (inCall)
            ++ticksDuringCall;
        return 0;
    });
    timer.emplace(clock, caller.handle(), VirtualTimer::Start::HoldFirstTick);
    inCall = true;
    const int result = GetParam().call(api);
    inCall = false;
    timer.reset();

    EXPECT_NE(result, 0) << "the camera took the call";
    EXPECT_GE(ticksDuringCall, 1) << "the caller's thread served its messages during the call";
}

INSTANTIATE_TEST_SUITE_P(Calls,
                         SlowCallTest,
                         ::testing::Values(SlowCall{"LoadSettings", [](LensCapApi& a) { return a.loadCamSetting(); }},
                                           SlowCall{"ApplySettings", [](LensCapApi& a) { return a.applyCamSetting(); }},
                                           SlowCall{"Zoom", [](LensCapApi& a) { return a.zoom(30); }},
                                           SlowCall{"SetIso", [](LensCapApi& a) { return a.setIso(2); }},
                                           SlowCall{"SetExposure", [](LensCapApi& a) { return a.setExp(3, 1, 4, 1); }}),
                         [](const ::testing::TestParamInfo<SlowCall>& param) { return std::string(param.param.name); });

} // namespace
