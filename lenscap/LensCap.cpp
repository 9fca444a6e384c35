// The exported camera functions of liblenscap.so.
#include "lenscap.h"

#include "CameraSettings.h"
#include "CaptureJob.h"
#include "ChannelSession.h"
#include "Mailbox.h"
#include "OperationGate.h"
#include "ZoomTable.h"
#include "sensorbus.h"

#include "platform/base/CBoundary.h"
#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"
#include "platform/winmsg/MessageLoop.h"

#include <thread>

namespace lenscap {
namespace {

constexpr uint16_t StartupSubCommand = 4;
constexpr uint16_t PresetSubCommand = 5;
constexpr uint16_t PresetFollowUp = 20;
constexpr uint16_t PresetFollowUpCode = 0xE7;
constexpr uint16_t MainFlashWithoutStartup = 1; // this main flash mode skips the start-up sub-command

using platform::guarded;

CameraSettings& settings()
{
    return CameraSettings::instance();
}

// The zoom with the gate already held.
int zoom(int pos)
{
    uint16_t result = 0;
    {
        ChannelSession channel;
        if (!channel.isOpen())
            return 0;
        // Unsigned arithmetic: any int gives its 16-bit chip value without overflow.
        const auto s = static_cast<uint16_t>((static_cast<uint32_t>(pos) * 22u + 2700u) & 0xFFFF);
        Mailbox mailbox;
        bool ok = false;
        result = mailbox.zoomTo(lensStepFor(s), &ok);
        if (!ok)
            return 0;
        mailbox.enterMode64();
    }
    // The cached position stays as loaded; only the next load picks this up.
    CameraSettings::writeKey("ZoomPos", pos);
    return result;
}

// Runs one operation on a worker of its own with the gate held, while the
// calling thread keeps serving its messages (a user-interface thread stays
// responsive through the camera's pauses). The worker leaves the gate, so
// that a call made from a handler meanwhile simply waits its turn.
template <typename Operation> int servingCaller(int failure, Operation operation)
{
    int result = failure;
    platform::sync::Event done(platform::clock::processClock(), platform::sync::Event::Mode::ManualReset);
    OperationGate::instance().enter();
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                result = operation();
            } catch (...) {
                result = failure;
            }
            OperationGate::instance().leave();
            done.set();
        });
    } catch (...) {
        OperationGate::instance().leave();
        return failure;
    }
    try {
        platform::winmsg::waitPumping(done);
    } catch (...) {
        // A handler of the caller threw while its messages were served: the
        // worker still owns the operation, so it is waited for first.
        worker.join();
        throw;
    }
    worker.join();
    return result;
}

// Stores each word, sends each one to the camera in its own channel session
// and writes each key; the result is the last write's.
int setWords(std::initializer_list<std::pair<SettingsWord, int>> words,
             std::initializer_list<std::pair<const char*, int>> keys)
{
    return servingCaller(0, [&] {
        for (const auto& [index, value] : words)
            settings().setWord(index, value);
        for (const auto& [index, value] : words) {
            ChannelSession channel;
            if (channel.isOpen())
                Mailbox().sendSettingsWord(index, settings().word(index));
        }
        bool written = false;
        for (const auto& [key, value] : keys)
            written = CameraSettings::writeKey(key, value);
        return written ? 1 : 0;
    });
}

int setOne(SettingsWord index, const char* key, int value)
{
    return setWords({{index, value}}, {{key, value}});
}

} // namespace
} // namespace lenscap

using namespace lenscap;

extern "C" {

int WINAPI KD_CheckCam(void)
{
    return guarded(0, [] {
        GateScope gate;
        return ChannelSession().isOpen() ? 1 : 0;
    });
}

int WINAPI KD_LoadCamSetting(void)
{
    return guarded(0, [] {
        return servingCaller(0, [] {
            ChannelSession channel;
            if (!channel.isOpen())
                return 0;
            settings().load();
            Mailbox mailbox;
            if (!mailbox.setClock(platform::clock::processClock().currentDateTime()))
                return 0;
            if (settings().word(MainFlashMode) != MainFlashWithoutStartup && !mailbox.command(StartupSubCommand))
                return 0;
            if (!mailbox.command(PresetSubCommand, {0}))
                return 0;
            if (!mailbox.command(PresetFollowUp, {}, PresetFollowUpCode))
                return 0;
            return 1;
        });
    });
}

int WINAPI KD_ApplyCamSetting(void)
{
    return guarded(0, [] {
        return servingCaller(0, [] {
            {
                ChannelSession channel;
                if (!channel.isOpen())
                    return 0;
                Mailbox mailbox;
                if (!mailbox.sendSettingsBlock(settings().block()))
                    return 0;
                if (settings().word(MainFlashMode) != MainFlashWithoutStartup && !mailbox.command(StartupSubCommand))
                    return 0;
            }
            return zoom(settings().extras().zoomPos);
        });
    });
}

int WINAPI KD_Zoom(int pos)
{
    return guarded(0, [pos] { return servingCaller(0, [pos] { return zoom(pos); }); });
}

int WINAPI KD_CaptureAFrame(HWND, const char* path)
{
    return guarded(-1, [path] {
        if (path == nullptr || *path == '\0')
            return -1;
        CaptureJob job(path);
        return servingCaller(-1, [&job] { return job.run(); });
    });
}

int WINAPI KD_SetImageResolution(int value)
{
    return guarded(0, [=] { return setOne(Resolution, "res", value); });
}

int WINAPI KD_SetImageCompression(int value)
{
    return guarded(0, [=] { return setOne(Compression, "comp", value); });
}

int WINAPI KD_SetFocusMode(int value)
{
    return guarded(0, [=] { return setOne(FocusMode, "focusmode", value); });
}

int WINAPI KD_SetISO(int value)
{
    return guarded(0, [=] { return setOne(Iso, "iso", value); });
}

int WINAPI KD_SetWB(int value)
{
    return guarded(0, [=] { return setOne(WhiteBalance, "wb", value); });
}

int WINAPI KD_SetFlashMode(int mainMode, int secondMode)
{
    return guarded(0, [=] {
        return setWords({{MainFlashMode, mainMode}, {SecondFlashMode, secondMode}},
                        {{"mflashmode", mainMode}, {"iflashmode", secondMode}});
    });
}

int WINAPI KD_SetExp(int exposure, int mode, int shutter, int aperture)
{
    return guarded(0, [=] {
        // Shutter and aperture reach the cache only in mode 1, and the camera
        // only with the next whole-block write; the file gets all four.
        if (mode == 1) {
            settings().setWord(Aperture, aperture);
            settings().setWord(Shutter, shutter);
        }
        return setWords({{Exposure, exposure}, {AeMode, mode}},
                        {{"exp", exposure}, {"ae", mode}, {"shutter", shutter}, {"aperture", aperture}});
    });
}

int WINAPI KD_GetZoomPos(void)
{
    return guarded(0, [] { return settings().extras().zoomPos; });
}

int WINAPI KD_GetResolution(void)
{
    return guarded(0, [] { return static_cast<int>(settings().word(Resolution)); });
}

int WINAPI KD_GetCompression(void)
{
    return guarded(0, [] { return static_cast<int>(settings().word(Compression)); });
}

void WINAPI KD_GetFlashMode(int* mainMode, int* secondMode)
{
    guarded(0, [=] {
        if (mainMode)
            *mainMode = settings().word(MainFlashMode);
        if (secondMode)
            *secondMode = settings().word(SecondFlashMode);
        return 0;
    });
}

int WINAPI KD_GetFocusMode(void)
{
    return guarded(0, [] { return static_cast<int>(settings().word(FocusMode)); });
}

int WINAPI KD_GetISO(void)
{
    return guarded(0, [] { return static_cast<int>(settings().word(Iso)); });
}

int WINAPI KD_GetWB(void)
{
    return guarded(0, [] { return static_cast<int>(settings().word(WhiteBalance)); });
}

int WINAPI KD_GetExp(void)
{
    return guarded(0, [] { return static_cast<int>(settings().word(Exposure)); });
}

void WINAPI KD_GetAE(int* mode, int* aperture, int* shutter)
{
    guarded(0, [=] {
        if (mode)
            *mode = settings().word(AeMode);
        if (aperture)
            *aperture = settings().word(Aperture);
        if (shutter)
            *shutter = settings().word(Shutter);
        return 0;
    });
}

} // extern "C"
