#pragma once

// The main window over the camera libraries of the program folder and their
// simulated devices: a fresh program folder, every simulated camera detached
// until a test attaches it, and scripted message boxes and dialogs.
#include "snapdesk/capture/TForm2.h"
#include "snapdesk/settings/TaboutFrm.h"
#include "snapdesk/shell/AppForms.h"
#include "snapdesk/shell/TmainFrm.h"
#include "tests/snapdesk/settings/DialogServices.h"
#include "tests/support/ProgramFolder.h"

#include "platform/cdsdk/cdsdk.h"
#include "platform/cdsdk/cdsdk_sim.h"
#include "platform/dynlib/Library.h"
#include "platform/stillcap/stillcap.h"
#include "platform/sync/Event.h"
#include "platform/winmsg/qt/SurfaceWidget.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace cameratest {

using snapdesk::AppForms;
using snapdesk::TaboutFrm;
using snapdesk::TmainFrm;
using testsupport::ProgramFolder;

constexpr uint32_t EosAv = 0x0405;
constexpr uint32_t EosSaveTo = 0x000B;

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
                                                    {"EosSim_GetProperty", &eosGetProperty}});
        missing += libraries[1].resolve({{"ChipSim_Reset", &chipReset}, {"ChipSim_SetPresent", &chipPresent}});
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
    void (*chipReset)() = nullptr;
    void (*chipPresent)(int) = nullptr;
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

class CameraWindow : public ::testing::Test
{
protected:
    void SetUp() override { m_sims.detachAll(); }

    void TearDown() override
    {
        if (m_app && main().btnStart->text() == u"断开相机"_qs) {
            TimeMover mover(m_ui.clock);
            main().btnStartClick();
        }
        m_app.reset();
        CdSdk_FinishSdk();
        m_sims.detachAll();
    }

    void start()
    {
        m_app = std::make_unique<AppForms>(m_ui.services);
        main().show();
    }

    TmainFrm& main() { return *m_app->forms().mainFrm; }
    TaboutFrm& about() { return *m_app->forms().aboutFrm; }

    void clickConnect()
    {
        TimeMover mover(m_ui.clock);
        main().btnStartClick();
    }

    // A camera settings file holding these "[key]value" lines.
    void writeCameraSettings(const QStringList& lines) { m_folder.writeGbkLines(u"dispPic/xwcam.ini", lines); }

    QString messageTexts() const { return m_ui.messageTexts(); }

    // Pumps the user-interface thread until the condition holds; the limit
    // only guards against a hang.
    template <typename P> bool eventually(P condition) { return QTest::qWaitFor(condition, 30000); }

    ProgramFolder m_folder;
    SimulatedCameras m_sims;
    testsupport::DialogServices m_ui;
    std::unique_ptr<AppForms> m_app;
};

} // namespace cameratest
