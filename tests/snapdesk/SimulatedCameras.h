#pragma once

#include "snapdesk/shell/AppForms.h"
#include "snapdesk/shell/TmainFrm.h"

#include "platform/cdsdk/cdsdk.h"
#include "platform/cdsdk/cdsdk_sim.h"
#include "platform/clock/VirtualClock.h"
#include "platform/dynlib/Library.h"
#include "platform/eossdk/EosSdk.h"
#include "platform/stillcap/stillcap.h"

#include <QPushButton>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// The simulated cameras of the program folder's camera libraries, as the
// main window's tests attach, script and detach them.
namespace testsupport {

// The simulators keep their devices in heap objects of their libraries, which
// the program never unloads; the tests keep them loaded to the end as well,
// so that no device is cut off from its library.
inline std::vector<platform::dynlib::Library>& simulatorLibraries()
{
    static std::vector<platform::dynlib::Library>& libraries = *new std::vector<platform::dynlib::Library>;
    if (libraries.empty()) {
        for (const char16_t* name : {u"libeossdk.so", u"libchipsim.so", u"libstillcap.so"}) {
            auto loaded = platform::dynlib::Library::loadFromProgramDir(QStringView(name));
            EXPECT_TRUE(loaded.ok()) << QString::fromUtf16(name).toStdString();
            if (!loaded.ok())
                break;
            libraries.push_back(std::move(*loaded));
        }
    }
    return libraries;
}

// The control functions of the simulated EOS camera, USB camera chip and
// webcam, taken from the libraries the program loads.
struct SimulatedCameras
{
    SimulatedCameras()
    {
        std::vector<platform::dynlib::Library>& libraries = simulatorLibraries();
        if (libraries.size() != 3)
            return;
        QStringList missing = libraries[0].resolve({{"EosSim_Reset", &eosReset},
                                                    {"EosSim_SetPresent", &eosPresent},
                                                    {"EosSim_Initialized", &eosInitialized},
                                                    {"EosSim_SetPropertyDesc", &eosSetDesc},
                                                    {"EosSim_SetProperty", &eosSetProperty},
                                                    {"EosSim_GetProperty", &eosGetProperty},
                                                    {"EosSim_FailCall", &eosFail},
                                                    {"EosSim_Disconnect", &eosDisconnect},
                                                    {"EosSim_SetFrameInterval", &eosFrameInterval}});
        missing += libraries[1].resolve({{"ChipSim_Reset", &chipReset},
                                         {"ChipSim_SetPresent", &chipPresent},
                                         {"ChipSim_SetFault", &chipFault},
                                         {"ChipSim_SetPicture", &chipPicture}});
        missing += libraries[2].resolve({{"StillCapSim_Reset", &webcamReset},
                                         {"StillCapSim_SetDevices", &webcamDevices},
                                         {"StillCapSim_FailCall", &webcamFail},
                                         {"StillCapSim_SetFrameInterval", &webcamInterval},
                                         {"StillCapSim_SetFrameSize", &webcamFrameSize},
                                         {"StillCapSim_PushFrames", &webcamPush},
                                         {"StillCapSim_WaitDelivered", &webcamWait},
                                         {"StillCapSim_Running", &webcamRunning},
                                         {"StillCapSim_Visible", &webcamVisible},
                                         {"StillCapSim_Chosen", &webcamChosen}});
        EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();
    }

    // Nothing attached: each test attaches what it needs.
    void detachAll()
    {
        eosReset();
        eosPresent(0);
        chipReset();
        chipPresent(0);
        webcamReset();
        webcamDevices(nullptr, 0);
        webcamInterval(0);
        CdSdkSim_Reset();
        CdSdkSim_SetPresent(0);
    }

    void attachWebcams(std::initializer_list<const char*> names)
    {
        std::vector<const char*> list(names);
        webcamDevices(list.data(), static_cast<int>(list.size()));
    }

    QString chosenWebcam()
    {
        char name[STILLCAP_NAME_SIZE] = {};
        webcamChosen(name, sizeof name);
        return QString::fromUtf8(name);
    }

    void (*eosReset)() = nullptr;
    void (*eosPresent)(int) = nullptr;
    int (*eosInitialized)() = nullptr;
    void (*eosSetDesc)(uint32_t, const int32_t*, int) = nullptr;
    void (*eosSetProperty)(uint32_t, uint32_t) = nullptr;
    uint32_t (*eosGetProperty)(uint32_t) = nullptr;
    decltype(&::EosSim_FailCall) eosFail = nullptr;
    void (*eosDisconnect)() = nullptr;
    void (*eosFrameInterval)(uint32_t) = nullptr;
    void (*chipReset)() = nullptr;
    void (*chipPresent)(int) = nullptr;
    void (*chipFault)(int) = nullptr;
    int (*chipPicture)(const void*, uint32_t, const char*) = nullptr;
    decltype(&::StillCapSim_Reset) webcamReset = nullptr;
    decltype(&::StillCapSim_SetDevices) webcamDevices = nullptr;
    decltype(&::StillCapSim_FailCall) webcamFail = nullptr;
    decltype(&::StillCapSim_SetFrameInterval) webcamInterval = nullptr;
    decltype(&::StillCapSim_SetFrameSize) webcamFrameSize = nullptr;
    decltype(&::StillCapSim_PushFrames) webcamPush = nullptr;
    decltype(&::StillCapSim_WaitDelivered) webcamWait = nullptr;
    decltype(&::StillCapSim_Running) webcamRunning = nullptr;
    decltype(&::StillCapSim_Visible) webcamVisible = nullptr;
    decltype(&::StillCapSim_Chosen) webcamChosen = nullptr;
};

// Moves the virtual time on whenever the user-interface thread pauses on it
// (the EOS camera's settling pauses), so a connect runs through.
class TimeMover
{
public:
    explicit TimeMover(platform::clock::VirtualClock& clock)
        : m_thread([this, &clock] {
            while (!m_stop.load()) {
                if (clock.waitForBlocked(1, std::chrono::milliseconds(20)))
                    clock.advanceToNextDeadline();
            }
        })
    {}
    ~TimeMover()
    {
        m_stop.store(true);
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The end of a camera test: a connected camera is disconnected as the
// operator would, the forms go, and the devices are detached again.
inline void
endCameraTest(std::unique_ptr<snapdesk::AppForms>& app, platform::clock::VirtualClock& clock, SimulatedCameras& sims)
{
    if (app && app->forms().mainFrm->btnStart->text() == QStringLiteral("断开相机")) {
        TimeMover mover(clock);
        app->forms().mainFrm->btnStartClick();
    }
    app.reset();
    CdSdk_FinishSdk();
    sims.detachAll();
}

} // namespace testsupport
