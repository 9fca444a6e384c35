// Connecting and disconnecting each kind of camera from the main window, the
// camera chooser, the EOS camera's property messages and the webcam preview,
// against the camera libraries of the program folder and their simulated
// devices.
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

using snapdesk::AppForms;
using snapdesk::TaboutFrm;
using snapdesk::TmainFrm;
using testsupport::ProgramFolder;
using testsupport::SimulatedCameras;
using testsupport::TimeMover;

namespace {

constexpr uint32_t EosAv = 0x0405;
constexpr uint32_t EosSaveTo = 0x000B;

// Tests attach devices and write or remove files first, then call start(), then click: the window
// is built only in start(), so whatever it reads or loads while being built must be in place by
// then.
class CameraWindow : public ::testing::Test
{
protected:
    void SetUp() override { m_sims.detachAll(); }

    // Runs before the members are destroyed, while the window, the clock and the simulated devices
    // all still exist.
    void TearDown() override { testsupport::endCameraTest(m_app, m_ui.clock, m_sims); }

    void start()
    {
        // Built on the scripted services, so message boxes, dialogs and pauses of the window go to
        // m_ui instead of the screen and the real clock.
        m_app = std::make_unique<AppForms>(m_ui.services);
        main().show();
    }

    // Valid only after start(); before it m_app is null.
    TmainFrm& main() { return *m_app->forms().mainFrm; }
    TaboutFrm& about() { return *m_app->forms().aboutFrm; }

    // The same button connects and disconnects, so a second call undoes the first.
    void clickConnect()
    {
        // Connecting pauses on the test clock, which stands still by itself. The mover lives as
        // long as this call and moves the clock on, so that the click can return.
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
    // Declared last and so destroyed first: the window must not outlive the services, the devices
    // and the folder above it.
    std::unique_ptr<AppForms> m_app;
};

} // namespace

TEST_F(CameraWindow, NoCameraOfAnyKindIsSaidAndNothingConnects)
{
    start();
    clickConnect();
    EXPECT_EQ(messageTexts(), u"无可用相机!"_qs);
    EXPECT_EQ(m_ui.messages.shown().at(0).caption, u"提示框"_qs);
    EXPECT_EQ(main().btnStart->text(), u"连接相机"_qs);
    // Kind 0 proves little alone, since a connected webcam or PowerShot has it too; the button
    // text shows that nothing connected.
    EXPECT_EQ(main().cameraKind, 0);
    EXPECT_EQ(static_cast<int>(m_ui.dialogs.shown().size()), 0);
}

TEST_F(CameraWindow, AnEosCameraConnectsFirstWithTheStoredSettingsAndDisconnects)
{
    m_sims.eosPresent(1);
    // A USB camera and a webcam are attached as well, so kind 2 with no webcam running shows that
    // the EOS camera is preferred.
    m_sims.chipPresent(1);
    m_sims.attachWebcams({"Cam"});
    writeCameraSettings({u"[目标文件夹]/photos/"_qs,
                         u"[命名方式]自动命名"_qs,
                         u"[JPG品质]85%"_qs,
                         u"[旋转角度]90度"_qs,
                         u"[SaveTo]3"_qs});
    start();
    // The opposite of the stored [SaveTo]3, so that rbMp being checked after the connect shows the
    // stored line was applied.
    about().rbPc->setChecked(true);
    // While the camera settles the window keeps serving events; the button
    // takes no second click meanwhile. The time stands still until a queued
    // look at the button has run inside the pause.
    bool enabledWhileSettling = true;
    // Set on the user-interface thread and read by the mover thread, hence atomic.
    // enabledWhileSettling needs no such care, as it is written and read on the user-interface
    // thread only.
    std::atomic<bool> looked{false};
    // Queues itself again until the kind is 2, which tells that the connect has got as far as the
    // EOS camera. Being queued, it runs only when the connect serves events during its pause.
    std::function<void()> look = [&] {
        if (main().cameraKind != 2) {
            QMetaObject::invokeMethod(main().btnStart, look, Qt::QueuedConnection);
            return;
        }
        enabledWhileSettling = main().btnStart->isEnabled();
        looked.store(true);
    };
    QMetaObject::invokeMethod(main().btnStart, look, Qt::QueuedConnection);
    std::thread mover([this, &looked] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < giveUp) {
            // Both conditions are needed: something must be waiting on the clock, and the look
            // must have run. Moving the time earlier could end the pause before the button was
            // looked at. The 20 ms slices let the loop check its 30 second limit.
            if (m_ui.clock.waitForBlocked(1, std::chrono::milliseconds(20)) && looked.load()) {
                m_ui.clock.advanceToNextDeadline();
                return;
            }
        }
    });
    // Not clickConnect(), whose own mover would not wait for the look.
    main().btnStartClick();
    mover.join();

    // The flag starts out true, so this also fails if the look never got to the button.
    EXPECT_FALSE(enabledWhileSettling);
    EXPECT_TRUE(main().btnStart->isEnabled());
    EXPECT_EQ(main().cameraKind, 2);
    EXPECT_EQ(main().btnStart->text(), u"断开相机"_qs);
    EXPECT_EQ(m_sims.eosInitialized(), 1);
    EXPECT_TRUE(about().rbMp->isChecked());
    EXPECT_EQ(about().Edit1->text(), u"/photos/"_qs);
    // The percent sign of the stored "85%" is dropped on the way into the edit.
    EXPECT_EQ(about().edtJpgQuality->text(), u"85"_qs);
    EXPECT_TRUE(about().rbAuto->isChecked());
    EXPECT_EQ(main().lbNameStyle->text(), u"自动命名"_qs);
    EXPECT_NE(main().rotationText, u"90度"_qs) << "an EOS camera keeps the rotation";
    EXPECT_EQ(about().cbFlash->count(), 2);
    EXPECT_EQ(about().cbFlash->itemText(1), u"开"_qs);
    EXPECT_FALSE(main().tbZoom->isEnabled());
    EXPECT_EQ(m_sims.webcamRunning(), 0);
    EXPECT_TRUE(m_ui.messages.shown().empty()) << messageTexts().toStdString();

    clickConnect();
    EXPECT_EQ(main().btnStart->text(), u"连接相机"_qs);
    EXPECT_EQ(m_sims.eosInitialized(), 0);
    EXPECT_EQ(main().cameraKind, 2) << "kept after the disconnect";
}

TEST_F(CameraWindow, WithoutASaveToLineTheEosConnectLeavesTheChoiceAlone)
{
    m_sims.eosPresent(1);
    writeCameraSettings({u"[命名方式]按数据库"_qs});
    start();
    // Starts from the other choice, so that rbPc being checked below can only come from the
    // camera's report. That report arrives as a message, hence the wait.
    about().rbMp->setChecked(true);
    clickConnect();
    ASSERT_EQ(main().cameraKind, 2);
    EXPECT_EQ(about().edtJpgQuality->text(), u"60"_qs) << "no quality stored";
    // The camera keeps the bridge's own choice, the computer, and reports it.
    EXPECT_TRUE(eventually([&] { return about().rbPc->isChecked(); }));
    EXPECT_EQ(m_sims.eosGetProperty(EosSaveTo), 2u);
}

TEST_F(CameraWindow, WithoutTheEosLibraryTheUsbCameraConnects)
{
    m_sims.eosPresent(1);
    m_sims.chipPresent(1);
    m_sims.attachWebcams({"KD Camera"});
    // Has to happen before start(): the window has already tried to load the library by the time
    // start() returns, as the isLoaded() check shows before any connect.
    ASSERT_TRUE(QFile::remove(m_folder.filePath(u"libShutterLink.so")));
    writeCameraSettings({u"[旋转角度]90度"_qs, u"[JPG品质]abc"_qs});
    start();
    EXPECT_FALSE(main().shutterLinkApi.isLoaded());
    clickConnect();

    EXPECT_EQ(main().cameraKind, 1);
    EXPECT_EQ(main().btnStart->text(), u"断开相机"_qs);
    EXPECT_EQ(main().rotationText, u"90度"_qs);
    EXPECT_EQ(about().cbAngle->currentText(), u"90度"_qs);
    // "abc" holds no digit, so the edit ends empty; it does not fall back to the 60 used when no
    // quality is stored.
    EXPECT_EQ(about().edtJpgQuality->text(), QString()) << "letters only leave nothing";
    EXPECT_EQ(m_sims.webcamRunning(), 1);
    EXPECT_EQ(m_sims.webcamVisible(), 0) << "the library's own window is hidden";
    EXPECT_EQ(main().tbZoom->maximum(), 10);
    EXPECT_FALSE(main().tbZoom->isEnabled());
    EXPECT_TRUE(m_ui.messages.shown().empty()) << messageTexts().toStdString();

    clickConnect();
    EXPECT_EQ(main().btnStart->text(), u"连接相机"_qs);
    EXPECT_EQ(m_sims.webcamRunning(), 0);
}

TEST_F(CameraWindow, WithoutTheUsbLibraryTheOneWebcamIsTakenWithoutAsking)
{
    m_sims.chipPresent(1);
    m_sims.attachWebcams({"USB Webcam"});
    // The USB camera is present, but without this library it cannot be reached, so the connect
    // goes on to the webcam.
    ASSERT_TRUE(QFile::remove(m_folder.filePath(u"liblenscap.so")));
    start();
    clickConnect();

    EXPECT_EQ(static_cast<int>(m_ui.dialogs.shown().size()), 0);
    EXPECT_EQ(main().cameraKind, 0);
    EXPECT_EQ(main().powerShotChosen, 0);
    EXPECT_EQ(m_sims.chosenWebcam(), u"USB Webcam"_qs);
    EXPECT_EQ(m_sims.webcamRunning(), 1);
    // The default depends on the camera: with no settings file a webcam gets 0度, while a PowerShot
    // gets 自动.
    EXPECT_EQ(main().rotationText, u"0度"_qs) << "no settings file";
    EXPECT_TRUE(about().rbAuto->isChecked());
    EXPECT_EQ(about().edtJpgQuality->text(), u"60"_qs);
    EXPECT_EQ(main().btnStart->text(), u"断开相机"_qs);
}

TEST_F(CameraWindow, TheOnePowerShotCameraOpensWithoutAskingAndCloses)
{
    CdSdkSim_SetPresent(1);
    CdSdkSim_SetSourceCount(1);
    start();
    clickConnect();

    EXPECT_EQ(static_cast<int>(m_ui.dialogs.shown().size()), 0);
    EXPECT_EQ(main().cameraKind, 0);
    EXPECT_EQ(main().powerShotChosen, 1);
    EXPECT_TRUE(CdSdkSim_IsOpen());
    EXPECT_TRUE(CdSdkSim_InReleaseControl());
    EXPECT_EQ(CdSdkSim_LockDepth(), 0) << "unlocked after connecting";
    EXPECT_NE(main().cdsdkCamera, 0u);
    EXPECT_EQ(main().btnStart->text(), u"断开相机"_qs);
    EXPECT_TRUE(main().tbZoom->isEnabled());
    EXPECT_EQ(snapdesk::viewfinderSupported, 1);
    // Counts the calls of ordinal 227, which depends on the save choice: one call with rbPc
    // checked, none when neither choice is checked.
    EXPECT_EQ(CdSdkSim_CallCount(227), 1u) << "rbPc is selected at start";

    clickConnect();
    EXPECT_FALSE(CdSdkSim_IsOpen());
    EXPECT_EQ(main().cdsdkCamera, 0u);
    EXPECT_EQ(main().btnStart->text(), u"连接相机"_qs);
    EXPECT_FALSE(main().tbZoom->isEnabled());
}

struct OrientationCase
{
    const char* name;
    uint16_t orientation;
    int viewAngle;
};

// GoogleTest finds this through the namespace of its argument, so it has to stay beside
// OrientationCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const OrientationCase& row, std::ostream* out)
{
    *out << row.name;
}

class PowerShotOrientation : public CameraWindow, public ::testing::WithParamInterface<OrientationCase>
{
};

// Without a settings file the angle is automatic, read from the camera.
TEST_P(PowerShotOrientation, GivesTheViewAngle)
{
    CdSdkSim_SetPresent(1);
    start();
    // No row expects 270, so even the rows that expect 0 show that the connect wrote the angle.
    main().viewAngle = 270;
    CdSdkSim_SetOrientation(GetParam().orientation);
    clickConnect();
    ASSERT_EQ(main().btnStart->text(), u"断开相机"_qs) << messageTexts().toStdString();
    EXPECT_EQ(main().rotationText, u"自动"_qs);
    EXPECT_EQ(about().cbAngle->currentText(), u"自动"_qs);
    EXPECT_EQ(main().viewAngle, GetParam().viewAngle);
}

INSTANTIATE_TEST_SUITE_P(Readings,
                         PowerShotOrientation,
                         ::testing::Values(OrientationCase{"Unknown", 0xFFFF, 0},
                                           OrientationCase{"Upright", 0, 0},
                                           OrientationCase{"QuarterTurn", 1, 90}),
                         testsupport::RowName());

TEST_F(CameraWindow, APowerShotFailureSaysSdkErrorAndClosesTheSource)
{
    CdSdkSim_SetPresent(1);
    start();
    // Armed only after start(), so it meets the connect. The status 0x1234 does not reach the
    // operator, who sees the same text as for other codes; the source must be closed again
    // although the connect broke off.
    CdSdkSim_FailCall(257, 0x1234);
    clickConnect();
    EXPECT_EQ(messageTexts(), u"sdk error"_qs);
    EXPECT_FALSE(CdSdkSim_IsOpen());
    EXPECT_EQ(main().cdsdkCamera, 0u);
    EXPECT_EQ(main().btnStart->text(), u"连接相机"_qs);
}

TEST_F(CameraWindow, WithAPowerShotAndAWebcamTheOperatorChooses)
{
    CdSdkSim_SetPresent(1);
    m_sims.attachWebcams({"USB Webcam"});
    start();

    QStringList listed;
    QString shownText;
    // QComboBox uses -1 for no selection, so -2 tells apart a handler that never ran.
    int selected = -2;
    // Works the chooser while it is shown and copies what it lists, so that the checks can wait
    // until the connect has returned.
    m_ui.dialogs.next([&](QDialog& dialog) {
        auto* combo = dialog.findChild<QComboBox*>(u"ComboBox1"_qs);
        for (int i = 0; i < combo->count(); ++i)
            listed << combo->itemText(i);
        shownText = combo->currentText();
        selected = combo->currentIndex();
        // Row 1 is the webcam, because the PowerShot is listed ahead of it.
        combo->setCurrentIndex(1);
        dialog.findChild<QPushButton*>(u"suiButton1"_qs)->click();
        return dialog.result();
    });
    clickConnect();

    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed.at(1), u"USB Webcam"_qs);
    EXPECT_EQ(shownText, listed.at(0)) << "the PowerShot name first";
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(main().powerShotChosen, 0);
    EXPECT_EQ(m_sims.webcamRunning(), 1);
    EXPECT_FALSE(CdSdkSim_IsOpen());

    // Disconnects, so that the next click connects and asks again.
    clickConnect();
    // Presses the button without touching the list: the preselected row 0, the PowerShot, is
    // taken.
    m_ui.dialogs.next([](QDialog& dialog) {
        dialog.findChild<QPushButton*>(u"suiButton1"_qs)->click();
        return dialog.result();
    });
    clickConnect();
    EXPECT_EQ(main().powerShotChosen, 1);
    EXPECT_TRUE(CdSdkSim_IsOpen());
}

TEST_F(CameraWindow, ClosingTheChooserChoosesNothing)
{
    CdSdkSim_SetPresent(1);
    // The second camera is what brings up the chooser; with a single one the connect takes it
    // without asking.
    m_sims.attachWebcams({"USB Webcam"});
    start();
    // Reports Rejected without pressing a button, which is what closing a QDialog gives.
    m_ui.dialogs.next([](QDialog&) { return int(QDialog::Rejected); });
    clickConnect();
    EXPECT_EQ(main().btnStart->text(), u"连接相机"_qs);
    EXPECT_FALSE(CdSdkSim_IsOpen());
    EXPECT_EQ(m_sims.webcamRunning(), 0);
}

struct LiveViewFailure
{
    const char* name;
    StillCapSimOp op;
    const char16_t* message;
};

void PrintTo(const LiveViewFailure& row, std::ostream* out)
{
    *out << row.name;
}

class WebcamLiveViewFailure : public CameraWindow, public ::testing::WithParamInterface<LiveViewFailure>
{
};

// Whichever step fails, the outcome has to be the same: the step's own message, a button that
// offers to connect again and no graph left running.
TEST_P(WebcamLiveViewFailure, IsSaidAndLeavesTheCameraUnconnected)
{
    m_sims.attachWebcams({"USB Webcam"});
    writeCameraSettings({u"[旋转角度]180度"_qs, u"[JPG品质]85"_qs});
    start();
    // Set after start() and before the click, so that the failure falls into the connect.
    m_sims.webcamFail(GetParam().op, 1);
    clickConnect();
    EXPECT_EQ(messageTexts(), QString::fromUtf16(GetParam().message));
    EXPECT_EQ(main().btnStart->text(), u"连接相机"_qs);
    EXPECT_EQ(m_sims.webcamRunning(), 0) << "the graphs were cleared";
    EXPECT_EQ(main().cameraKind, 0);
    EXPECT_EQ(main().rotationText, u"180度"_qs) << "taken before the live view";
    EXPECT_NE(about().edtJpgQuality->text(), u"85"_qs) << "the other settings wait for a working live view";
}

INSTANTIATE_TEST_SUITE_P(
    Steps,
    WebcamLiveViewFailure,
    ::testing::Values(LiveViewFailure{"Build", STILLCAP_SIM_INIT_GRAPH, u"初始化摄像头失败，请尝试重新插入摄像头!!"},
                      LiveViewFailure{"Run", STILLCAP_SIM_RUN, u"无法正确连接此摄像头"},
                      LiveViewFailure{"Hide", STILLCAP_SIM_SET_VISIBLE, u"无法隐藏显示窗口"}),
    testsupport::RowName());

// The webcam sees a picture whose top half is red and bottom half blue; each
// frame is drawn turned by the rotation setting into its place on the preview.
struct FrameCase
{
    const char* name;
    const char16_t* angle;
    QSize frame;
    // The place on the 336 x 448 preview, in proportion and centred. An upright 320 x 240 frame
    // becomes 336 wide and 336 * 240 / 320 = 252 high, starting at (448 - 252) / 2 = 98. Turned a
    // quarter, 640 x 480 becomes 480 x 640, and 336 * 640 / 480 = 448 fills the whole height.
    QRect drawn;
    // A point inside the red half after turning. Red starts at the top, so 90度 brings it to the
    // right (x = 320), 270度 to the left (x = 16) and 180度 to the bottom (y = 330).
    QPoint redAt;
    QPoint blueAt;
};

void PrintTo(const FrameCase& row, std::ostream* out)
{
    *out << row.name;
}

class WebcamFrames : public CameraWindow, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P(WebcamFrames, AreDrawnTurnedIntoTheirPlace)
{
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The painter is a temporary and ends with this statement, so the picture is finished before
    // it is saved.
    QPainter(&picture).fillRect(0, 0, 400, 150, Qt::red);
    m_folder.makeFolder(u"sim/webcam");
    ASSERT_TRUE(picture.save(m_folder.filePath(u"sim/webcam/test.jpg"), "JPG", 95));
    m_sims.webcamReset();
    m_sims.attachWebcams({"USB Webcam"});
    m_sims.webcamInterval(0);
    m_sims.webcamFrameSize(GetParam().frame.width(), GetParam().frame.height());
    writeCameraSettings({u"[旋转角度]"_qs + QString::fromUtf16(GetParam().angle)});
    start();
    clickConnect();
    ASSERT_EQ(main().btnStart->text(), u"断开相机"_qs) << messageTexts().toStdString();

    m_sims.webcamPush(1);
    // The first number counts frames and the second still pictures; the still picture test waits
    // with 0 and 1 instead.
    ASSERT_EQ(m_sims.webcamWait(1, 0, 30000), 1);
    const QImage surface = main().Panel4->surfaceImage();
    // The points and places in the rows are pixels of a surface of exactly this size, so other
    // sizes stop the test here.
    ASSERT_EQ(surface.size(), QSize(336, 448));
    auto colourAt = [&surface](QPoint p) { return QColor(surface.pixel(p)); };
    // Bounds instead of exact colours, since the picture went through JPEG and was scaled.
    EXPECT_GT(colourAt(GetParam().redAt).red(), 200);
    EXPECT_LT(colourAt(GetParam().redAt).blue(), 60);
    EXPECT_GT(colourAt(GetParam().blueAt).blue(), 200);
    EXPECT_LT(colourAt(GetParam().blueAt).red(), 60);
    const QRect drawn = GetParam().drawn;
    // A frame that starts at row 0 has nothing above it to look at. For a top of 98 the row looked
    // at is 96.
    if (drawn.top() > 0) {
        EXPECT_EQ(qAlpha(surface.pixel(168, drawn.top() - 2)), 0) << "nothing drawn above the frame";
    }
    // QRect::right() is already the last column inside, so this point lies one pixel in from the
    // corner: (334, 348) for a place of 336 x 252 at row 98.
    EXPECT_NE(qAlpha(surface.pixel(drawn.right() - 1, drawn.bottom() - 1)), 0) << "the frame fills its place";
}

// The automatic row expects the same place as the upright one: a webcam set to 自动 is drawn without
// a turn.
INSTANTIATE_TEST_SUITE_P(
    Angles,
    WebcamFrames,
    ::testing::Values(FrameCase{"Upright320", u"0度", {320, 240}, {0, 98, 336, 252}, {168, 110}, {168, 330}},
                      FrameCase{"Automatic640", u"自动", {640, 480}, {0, 98, 336, 252}, {168, 110}, {168, 330}},
                      FrameCase{"Right640", u"90度", {640, 480}, {0, 0, 336, 448}, {320, 224}, {16, 224}},
                      FrameCase{"Left640", u"270度", {640, 480}, {0, 0, 336, 448}, {16, 224}, {320, 224}},
                      FrameCase{"HalfTurn640", u"180度", {640, 480}, {0, 98, 336, 252}, {168, 330}, {168, 110}}),
    testsupport::RowName());

TEST_F(CameraWindow, TheWebcamsStillPictureSetsTheCaptureEvent)
{
    m_sims.attachWebcams({"USB Webcam"});
    start();
    clickConnect();
    ASSERT_EQ(main().btnStart->text(), u"断开相机"_qs);
    const QString path = m_folder.filePath(u"PC_CAMERA_TEMP.jpg");
    // Goes straight to the library, past the window's own shooting code, so the event being set is
    // the window's answer to the finished picture.
    ASSERT_EQ(main().stillCap->Snap(path.toUtf8().constData(), 0), 1);
    ASSERT_EQ(m_sims.webcamWait(0, 1, 30000), 1);
    EXPECT_TRUE(main().captureEvent->isSet());
    EXPECT_TRUE(m_folder.exists(u"PC_CAMERA_TEMP.jpg"));
}

// The EOS camera's allowed values fill the tools dialog's lists and the value
// maps; the current value shows in its combo.
TEST_F(CameraWindow, EosPropertyMessagesFillTheListsAndTheirMaps)
{
    m_sims.eosPresent(1);
    start();
    clickConnect();
    ASSERT_EQ(main().cameraKind, 2);

    // Out of order, and with one value that has no text, to show that the list is sorted and that
    // such a value takes no row: three values give two rows.
    const int32_t apertures[] = {0x18, 0x10, 0x7FFF}; // 0x7FFF has no text
    m_sims.eosSetDesc(EosAv, apertures, 3);
    ASSERT_TRUE(eventually([&] { return about().cbAv->count() == 2; }));
    EXPECT_EQ(about().cbAv->itemText(0), u"1.4"_qs) << "in ascending value order";
    EXPECT_EQ(about().cbAv->itemText(1), u"2"_qs);
    // The map leads from the row in the combo to the camera's value. Its rows have to match the
    // combo's after sorting and dropping, or choosing a text would send another value. The
    // parentheses keep the commas of the braces from splitting the macro's arguments.
    EXPECT_EQ((main().propertyMaps[1]), (std::map<int, uint32_t>{{0, 0x10}, {1, 0x18}}));
    EXPECT_TRUE(about().cbAv->isEnabled());
    EXPECT_TRUE(about().Label26->isEnabled());

    // Set by value, shown by text: 0x18 is row 1, which reads 2.
    m_sims.eosSetProperty(EosAv, 0x18);
    ASSERT_TRUE(eventually([&] { return about().cbAv->currentText() == u"2"_qs; }));

    // An empty list disables the combo and its label and keeps the old items.
    m_sims.eosSetDesc(EosAv, nullptr, 0);
    ASSERT_TRUE(eventually([&] { return !about().cbAv->isEnabled(); }));
    EXPECT_FALSE(about().Label26->isEnabled());
    // Two rows remain while the map is empty, so a row number stands for a camera value only while
    // the combo is enabled.
    EXPECT_EQ(about().cbAv->count(), 2);
    EXPECT_TRUE(main().propertyMaps[1].empty());
    EXPECT_EQ(about().cbAv->currentText(), u"2"_qs) << "the text shown before stays";
}

// After a disconnect the library answers no reads: the texts go, except the
// white balance's, and the save-to choice falls back to the computer.
TEST_F(CameraWindow, PropertyMessagesWithoutACameraEmptyTheTextsButWhiteBalance)
{
    start();
    for (QComboBox* combo : {about().cbISO, about().cbWb}) {
        combo->addItems({u"100"_qs, u"自动"_qs});
        // Row 1 is current in both combos, so an emptied text can be told from one left alone.
        combo->setCurrentIndex(1);
    }
    // Checked beforehand, so that the fall back to rbPc is visible.
    about().rbMp->setChecked(true);
    // Sent directly, with no camera behind it. A property's current value and its list come under
    // two numbers 100 apart: 5 and 105 both concern cbISO, 9 and 109 the save-to choice.
    main().Dispatch(snapdesk::WM_CAMERA_PROPERTY, 5, 0);
    main().Dispatch(snapdesk::WM_CAMERA_PROPERTY, 6, 0);
    EXPECT_EQ(about().cbISO->currentText(), QString());
    EXPECT_EQ(about().cbWb->currentText(), u"自动"_qs);

    main().Dispatch(snapdesk::WM_CAMERA_PROPERTY, 109, 0);
    EXPECT_TRUE(about().rbMp->isChecked()) << "the save-to list changes nothing";
    main().Dispatch(snapdesk::WM_CAMERA_PROPERTY, 9, 0);
    EXPECT_TRUE(about().rbPc->isChecked());

    main().Dispatch(snapdesk::WM_CAMERA_PROPERTY, 105, 0);
    EXPECT_FALSE(about().cbISO->isEnabled());
    // The text went because nothing is selected any more; the two items themselves stay in the
    // list.
    EXPECT_EQ(about().cbISO->count(), 2);
}

// A frame is read only as far as its own headers reach; one whose headers lie
// is skipped and the preview keeps what it showed.
TEST_F(CameraWindow, FramesWithLyingHeadersAreSkipped)
{
    m_sims.attachWebcams({"USB Webcam"});
    start();
    // InitWebcam is called here without a connect, so the rotation a connect would take from the
    // settings is set by hand.
    main().rotationText = u"0度"_qs;
    ASSERT_TRUE(main().InitWebcam()) << "the preview the frames go to; the webcam itself sends none";
    // Builds a 24-bit style BMP in memory: 54 bytes of headers, then pixel bytes of 0xFF. The file
    // size at offset 2 is true in every frame; the lie is in the pixel offset (10), width (18),
    // height (22) or bits (28), or in too few pixel bytes. A 320 x 240 frame needs 960 * 240 =
    // 230400 of them, far more than the 1000 given.
    auto frame = [](int32_t width, int32_t height, uint16_t bits, int32_t offset, size_t pixelBytes) {
        std::vector<uint8_t> bytes(54 + pixelBytes, 0xFF);
        auto put32 = [&bytes](size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); };
        bytes[0] = 'B';
        bytes[1] = 'M';
        put32(2, static_cast<int32_t>(bytes.size()));
        put32(10, offset);
        put32(14, 40);
        put32(18, width);
        put32(22, height);
        std::memcpy(&bytes[28], &bits, 2);
        return bytes;
    };
    // Each is exactly as long as its file size says, so a read past its end
    // is caught under the address sanitizer.
    const std::vector<uint8_t> lying[] = {
        frame(320, 240, 24, 54, 0),      // cut after the headers
        frame(320, 240, 24, 54, 1000),   // cut inside the rows
        frame(40000, 2, 24, 54, 16),     // side out of range
        frame(320, -240, 24, 54, 0),     // top-down rows
        frame(2, 2, 8, 54, 16),          // not 24-bit
        frame(2, 2, 24, 0x7FFFFF00, 16), // data far beyond the frame
        frame(2, 2, 24, 10, 16),         // data inside the headers
    };
    // Only a pointer and 0 are passed, so the file size inside the headers is the one true length
    // the callback gets.
    for (const auto& bytes : lying)
        TmainFrm::OnWebcamFrame(bytes.data(), 0);
    // The point (168, 200) lies within rows 98 to 349, where an upright 4:3 frame would go, so a
    // frame drawn by mistake would show here.
    const QImage surface = main().Panel4->surfaceImage();
    EXPECT_EQ(qAlpha(surface.pixel(168, 200)), 0) << "nothing was drawn";

    // Rows are padded to four bytes: 2 pixels take 6 bytes, padded to 8, and two rows make the 16
    // given. It shows that the frames before were skipped for their headers and not because the
    // preview was dead.
    std::vector<uint8_t> good = frame(2, 2, 24, 54, 16);
    TmainFrm::OnWebcamFrame(good.data(), 0);
    EXPECT_NE(qAlpha(main().Panel4->surfaceImage().pixel(168, 200)), 0) << "a sound frame is drawn";
}

TEST_F(CameraWindow, AnAbsentEosCameraIsPassedOverSilentlyForTheUsbCamera)
{
    // Here the EOS library is in place and only the camera is absent, so the connect has to try
    // it, leave it uninitialized and go on without a message.
    m_sims.chipPresent(1);
    m_sims.attachWebcams({"KD Camera"});
    start();
    clickConnect();
    EXPECT_EQ(main().cameraKind, 1);
    EXPECT_EQ(main().btnStart->text(), u"断开相机"_qs);
    EXPECT_EQ(m_sims.eosInitialized(), 0);
    EXPECT_TRUE(m_ui.messages.shown().empty()) << messageTexts().toStdString();
}

// Whichever PowerShot name the operator picks, the source listed last is the
// one opened.
TEST_F(CameraWindow, WithTwoPowerShotCamerasTheOneListedLastIsOpened)
{
    CdSdkSim_SetPresent(1);
    CdSdkSim_SetSourceCount(2);
    start();
    // A chooser of the test's own over the running window's still-picture library, so that its
    // counts and its choice can be read directly.
    snapdesk::TForm2 chooser(m_ui.services, m_app->forms(), *main().stillCap);
    ASSERT_EQ(chooser.ComboBox1->count(), 2);
    EXPECT_EQ(chooser.cameraCount, 2);
    EXPECT_EQ(chooser.sourceCount, 2);

    // Starts zeroed, so a port of 1 must have been filled in by the choice.
    CdSdkSourceRecord source{};
    m_ui.dialogs.next([&chooser](QDialog&) {
        // Picks the first row on purpose; port 1 and the name of row 1 below show that the pick
        // does not decide which source is used.
        chooser.ComboBox1->setCurrentIndex(0);
        chooser.suiButton1->click();
        return chooser.result();
    });
    chooser.ChooseCamera(source);
    EXPECT_EQ(chooser.cameraChosen, 1);
    EXPECT_EQ(chooser.pickedPowerShot, 1);
    EXPECT_EQ(source.port, 1u) << "the second source";
    EXPECT_EQ(QString::fromUtf8(source.name), chooser.ComboBox1->itemText(1));
}

TEST_F(CameraWindow, APowerShotConnectWithNoSaveChoiceSelectsNoDataKind)
{
    CdSdkSim_SetPresent(1);
    start();
    for (QRadioButton* choice : {about().rbPc, about().rbMp}) {
        // An auto-exclusive radio button that is checked ignores setChecked(false), so without
        // this line one of the two would stay selected.
        choice->setAutoExclusive(false);
        choice->setChecked(false);
    }
    clickConnect();
    EXPECT_EQ(main().btnStart->text(), u"断开相机"_qs);
    EXPECT_EQ(CdSdkSim_CallCount(227), 0u);
}
