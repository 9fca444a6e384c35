#pragma once

// The main window over the camera libraries of the program folder and their
// simulated devices: a fresh program folder, every simulated camera detached
// until a test attaches it, and scripted message boxes and dialogs.
#include "snapdesk/capture/TForm2.h"
#include "snapdesk/settings/TaboutFrm.h"
#include "snapdesk/shell/AppForms.h"
#include "snapdesk/shell/TmainFrm.h"
#include "tests/snapdesk/SimulatedCameras.h"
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

using testsupport::SimulatedCameras;
using testsupport::TimeMover;

class CameraWindow : public ::testing::Test
{
protected:
    void SetUp() override { m_sims.detachAll(); }

    void TearDown() override { testsupport::endCameraTest(m_app, m_ui.clock, m_sims); }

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
