#pragma once

#include "LensCapClockHook.h"
#include "lenscap/lenscap.h"
#include "tests/sensorbus/ChipSimControl.h"
#include "tests/support/ProgramFolder.h"

#include "platform/clock/VirtualClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

namespace lenscaptest {

// The camera bridge's exports, bound by name as the main program binds them,
// from the tests' build of the library, which also exports its clock hook.
struct LensCapApi
{
    testsupport::LoadedLibrary library{QCoreApplication::applicationDirPath() + u"/liblenscap_testing.so"_qs};
    decltype(&KD_CheckCam) checkCam = library.entry<int()>("KD_CheckCam");
    decltype(&KD_LoadCamSetting) loadCamSetting = library.entry<int()>("KD_LoadCamSetting");
    decltype(&KD_ApplyCamSetting) applyCamSetting = library.entry<int()>("KD_ApplyCamSetting");
    decltype(&KD_Zoom) zoom = library.entry<int(int)>("KD_Zoom");
    decltype(&KD_CaptureAFrame) captureAFrame = library.entry<int(HWND, const char*)>("KD_CaptureAFrame");
    decltype(&KD_SetImageResolution) setImageResolution = library.entry<int(int)>("KD_SetImageResolution");
    decltype(&KD_SetFlashMode) setFlashMode = library.entry<int(int, int)>("KD_SetFlashMode");
    decltype(&KD_SetISO) setIso = library.entry<int(int)>("KD_SetISO");
    decltype(&KD_SetExp) setExp = library.entry<int(int, int, int, int)>("KD_SetExp");
    decltype(&KD_GetZoomPos) getZoomPos = library.entry<int()>("KD_GetZoomPos");
    decltype(&KD_GetResolution) getResolution = library.entry<int()>("KD_GetResolution");
    decltype(&KD_GetCompression) getCompression = library.entry<int()>("KD_GetCompression");
    decltype(&KD_GetFlashMode) getFlashMode = library.entry<void(int*, int*)>("KD_GetFlashMode");
    decltype(&KD_GetFocusMode) getFocusMode = library.entry<int()>("KD_GetFocusMode");
    decltype(&KD_GetISO) getIso = library.entry<int()>("KD_GetISO");
    decltype(&KD_GetWB) getWb = library.entry<int()>("KD_GetWB");
    decltype(&KD_GetExp) getExp = library.entry<int()>("KD_GetExp");
    decltype(&KD_GetAE) getAe = library.entry<void(int*, int*, int*)>("KD_GetAE");
    decltype(&LensCapTest_SetProcessTime) setProcessTime =
        library.entry<void(void*, void*)>("LensCapTest_SetProcessTime");
};

// A fresh program folder, a present simulated camera and the library on
// virtual time (its 100 ms and 50 ms pauses cost nothing).
class LensCapFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim.resetPresent();
        // Each base pointer as its own type: the library casts them back.
        api.setProcessTime(static_cast<platform::clock::Clock*>(&clock),
                           static_cast<platform::clock::Sleeper*>(&clock));
    }
    void TearDown() override { api.setProcessTime(nullptr, nullptr); }

    // Writes DI3310D.ini with these lines under [Init Value].
    void writeSettings(const QStringList& lines) const;
    // A key of DI3310D.ini, or `fallback` when it is missing.
    int settingsKey(const char* key, int fallback = -1) const;

    // The firmware commands that the camera received (command 0xA5 and others).
    std::vector<ChipSimLogEntry> firmwareCommands(uint16_t command, uint16_t subCommand) const;

    testsupport::ProgramFolder folder{testsupport::ProgramFolder::Contents::Empty};
    testsupport::ChipSimControl sim;
    platform::clock::VirtualClock clock;
    LensCapApi api;
};

} // namespace lenscaptest
