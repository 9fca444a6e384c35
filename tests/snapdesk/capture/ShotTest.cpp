// The shot command end to end: the main window built as the program builds
// it, a simulated camera of each kind delivering a portrait, the capture
// progress form run for real, the head cropped by the engine and the photo
// fitted into its size window.
#include "snapdesk/capture/TfrmProgress.h"
#include "snapdesk/settings/TaboutFrm.h"
#include "snapdesk/shell/AppForms.h"
#include "snapdesk/shell/TmainFrm.h"
#include "tests/platform/headcrop/Portraits.h"
#include "tests/platform/jpgvsbmp/ImagingTestSupport.h"
#include "tests/snapdesk/SimulatedCameras.h"
#include "tests/snapdesk/settings/DialogServices.h"
#include "tests/support/ProgramFolder.h"

#include "platform/clock/VirtualClock.h"
#include "platform/dynlib/Library.h"
#include "platform/headcrop/HaarCascade.h"
#include "platform/headcrop/HeadFinder.h"
#include "platform/jpgvsbmp/ImageCodec.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

using snapdesk::AppForms;
using snapdesk::TaboutFrm;
using snapdesk::TfrmProgress;
using snapdesk::TmainFrm;
using testsupport::ProgramFolder;
using testsupport::SimulatedCameras;
using testsupport::TimeMover;
namespace bmp = platform::jpgvsbmp;

namespace {

constexpr int PhotoWidth = 358;
constexpr int PhotoHeight = 441;
constexpr float WidthRatio = 1.54f;

// The camera kinds as the shot's tests attach them.
enum class Camera
{
    Eos,
    Usb,
    Webcam,
    PowerShot,
};

class ShotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sims.detachAll();
        // No live view: the shot is what these tests watch.
        m_sims.eosFrameInterval(24 * 3600 * 1000);
        // Every camera sees the same portrait; the EOS camera and the webcam
        // read it from their folders, the USB camera's chip is handed it.
        portraits::PortraitSpec spec;
        spec.width = 1200;
        spec.height = 900;
        spec.faceShare = 0.3;
        m_portrait = portraits::makePortrait(portraits::samplePortrait(), spec);
        m_folder.makeFolder(u"sim/eos");
        m_folder.makeFolder(u"sim/webcam");
        for (const char16_t* path : {u"sim/eos/portrait.jpg", u"sim/webcam/portrait.jpg"})
            writePortrait(m_folder.filePath(QStringView(path)));
    }

    void TearDown() override { testsupport::endCameraTest(m_app, m_ui.clock, m_sims); }

    void writePortrait(const QString& path)
    {
        std::string error;
        ASSERT_TRUE(
            bmp::encodeJpeg(path.toUtf8().constData(), imagingtest::fromQImage(m_portrait.image), 90, 72, error))
            << error;
    }

    // The program's forms with head extraction by the head-crop library into
    // a 358 x 441 photo, automatic naming into the photo folder and a size
    // window of 5 to 60 KB.
    void start(std::unique_ptr<snapdesk::CStillCap> stillCapture = nullptr)
    {
        m_folder.makeFolder(u"xwPhoto");
        m_app = std::make_unique<AppForms>(m_ui.services, std::move(stillCapture));
        main().show();
        common::settings::HeadCropSettings crop = common::settings::HeadCropSettings::defaults();
        crop.autoExtract = 1;
        crop.widthRatio = WidthRatio;
        crop.photoWidth = PhotoWidth;
        crop.photoHeight = PhotoHeight;
        crop.photoDpi = 350;
        main().HeadCropSettings = crop;
        main().limitPhotoSize = 1;
        main().fromSizeKB = 5;
        main().toSizeKB = 60;
        about().rbAuto->setChecked(true);
        about().edtJpgQuality->setText(u"70"_qs);
    }

    void connect(Camera camera)
    {
        switch (camera) {
        case Camera::Eos:
            m_sims.eosPresent(1);
            break;
        case Camera::Usb: {
            // Its live view comes through the still-capture library.
            m_sims.chipPresent(1);
            m_sims.attachWebcams({"KD Camera"});
            const QByteArray jpeg = m_folder.readFile(m_usbPicture);
            m_sims.chipPicture(jpeg.constData(), static_cast<uint32_t>(jpeg.size()), nullptr);
            break;
        }
        case Camera::Webcam:
            // The one webcam connects without the chooser.
            m_sims.attachWebcams({"USB Webcam"});
            break;
        case Camera::PowerShot:
            // The one PowerShot camera connects without the chooser; its
            // items go to the image folder.
            CdSdkSim_SetPresent(1);
            CdSdkSim_SetSourceCount(1);
            CdSdkSim_ClearPictures();
            ASSERT_EQ(CdSdkSim_AddPicture(m_folder.filePath(u"sim/eos/portrait.jpg").toUtf8().constData()), 1);
            m_folder.makeFolder(u"photos");
            about().Edit1->setText(m_folder.filePath(u"photos") + u'/');
            break;
        }
        TimeMover mover(m_ui.clock);
        main().btnStartClick();
        ASSERT_EQ(main().btnStart->text(), u"断开相机"_qs) << messageTexts().toStdString();
    }

    // Presses the shot button; the progress form runs modally until it
    // closes itself (or `whileOpen` closes it).
    void shoot(std::function<void(TfrmProgress&)> whileOpen = {})
    {
        m_ui.dialogs.next([whileOpen](QDialog& dialog) {
            auto& form = static_cast<TfrmProgress&>(dialog);
            if (whileOpen)
                QTimer::singleShot(0, &form, [&form, whileOpen] { whileOpen(form); });
            return dialog.exec();
        });
        main().btnShotClick();
    }

    // Nothing of a failed shot reaches the photo display or the kept shot.
    void expectNoPhoto()
    {
        EXPECT_TRUE(main().Image1->pixmap().isNull());
        EXPECT_TRUE(main().shotFilePath.isEmpty());
        EXPECT_FALSE(m_folder.exists(u"_temp_shotoriginal_pic.jpg"));
    }

    // The portrait the camera delivers, cut after its first kilobytes.
    QByteArray truncatedPortraitBytes() const { return m_folder.readFile(u"sim/eos/portrait.jpg").left(4096); }

    // The photo at `path` is a JPEG of the configured size with the head
    // where the crop ratios put it.
    void expectFramedPhoto(const QString& path)
    {
        bmp::Bmp24 photo;
        std::string error;
        ASSERT_TRUE(bmp::decodeJpeg(path.toUtf8().constData(), photo, error)) << error;
        EXPECT_EQ(photo.width, PhotoWidth);
        EXPECT_EQ(photo.height, PhotoHeight);
        const auto cascade = platform::headcrop::loadCascade(m_folder.filePath(u"res.dat").toStdString(), error);
        ASSERT_TRUE(cascade) << error;
        platform::headcrop::HeadPlace head;
        ASSERT_TRUE(platform::headcrop::findHead(photo, *cascade, head)) << "no head in the photo";
        EXPECT_NEAR(head.faceWidth, PhotoWidth / WidthRatio, 0.15 * PhotoWidth / WidthRatio);
        EXPECT_NEAR(head.centreX, PhotoWidth / 2.0, 0.1 * PhotoWidth);
    }

    TmainFrm& main() { return *m_app->forms().mainFrm; }
    TaboutFrm& about() { return *m_app->forms().aboutFrm; }
    TfrmProgress& progress() { return *m_app->forms().frmProgress; }
    QString messageTexts() const { return m_ui.messageTexts(); }
    QString captureFile() const { return m_folder.filePath(u"PC_CAMERA_TEMP.jpg"); }
    // The first automatically named photo, where the naming road saves it.
    // The photo the automatic naming road saved n-th into the target folder.
    QString savedPhoto(int n = 1) { return about().Edit1->text() + u"XWpic_%1.jpg"_qs.arg(n, 5, 10, QChar(u'0')); }

    ProgramFolder m_folder;
    SimulatedCameras m_sims;
    testsupport::DialogServices m_ui;
    std::unique_ptr<AppForms> m_app;
    portraits::Portrait m_portrait;
    QString m_usbPicture = u"sim/eos/portrait.jpg"_qs;
};

void PrintTo(Camera camera, std::ostream* out)
{
    *out << static_cast<int>(camera);
}

struct CameraName
{
    std::string operator()(const ::testing::TestParamInfo<Camera>& row) const
    {
        static const char* const Names[] = {"Eos", "UsbStillCamera", "Webcam", "PowerShot"};
        return Names[static_cast<int>(row.param)];
    }
};

// One shot from each kind of camera: the USB camera is held the other way
// round and its picture turned back by the rotation setting.
class ShotFromEachCamera : public ShotTest, public ::testing::WithParamInterface<Camera>
{
};

TEST_P(ShotFromEachCamera, EndsWithTheCroppedFittedPhotoShown)
{
    const Camera camera = GetParam();
    if (camera == Camera::Usb) {
        QImage turned = m_portrait.image.transformed(QTransform().rotate(-90));
        std::string error;
        m_usbPicture = u"sim/usb-turned.jpg"_qs;
        ASSERT_TRUE(bmp::encodeJpeg(m_folder.filePath(m_usbPicture).toUtf8().constData(),
                                    imagingtest::fromQImage(portraits::asRgb888(turned)),
                                    90,
                                    72,
                                    error))
            << error;
    }
    start();
    connect(camera);
    if (camera == Camera::Usb)
        main().rotationText = u"90度"_qs;
    shoot();

    EXPECT_TRUE(m_ui.messages.shown().empty()) << messageTexts().toStdString();
    const QString capture = camera == Camera::PowerShot ? m_folder.filePath(u"photos/FV000000.JPG") : captureFile();
    EXPECT_EQ(main().shotFilePath, capture);
    // The naming road has saved the photo and let the capture file go.
    EXPECT_FALSE(QFile::exists(capture));
    EXPECT_EQ(main().lbPicName->text(), u"XWpic_00001.jpg"_qs);
    expectFramedPhoto(savedPhoto());
    const double kb = static_cast<double>(QFileInfo(savedPhoto()).size()) / 1024;
    EXPECT_GE(kb, 5);
    EXPECT_LE(kb, 60);
    // The uncropped shot is kept, upright.
    bmp::Bmp24 original;
    std::string error;
    ASSERT_TRUE(
        bmp::decodeJpeg(m_folder.filePath(u"_temp_shotoriginal_pic.jpg").toUtf8().constData(), original, error));
    EXPECT_EQ(original.width, m_portrait.image.width());
    EXPECT_EQ(original.height, m_portrait.image.height());
    EXPECT_FALSE(main().Image1->pixmap().isNull());
    EXPECT_TRUE(main().Image1->isVisible());
    EXPECT_EQ(main().Image1->height(), main().Image1->width() * PhotoHeight / PhotoWidth);
    EXPECT_EQ(progress().pbProgress->value(), 100);
    if (camera == Camera::Usb) {
        EXPECT_EQ(m_sims.webcamRunning(), 1) << "the live view runs again";
    }
    if (camera == Camera::PowerShot) {
        EXPECT_EQ(CdSdkSim_ViewfinderRunning(), 1) << "the live view runs again";
        EXPECT_EQ(main().viewfinderOn.load(), 1);
        EXPECT_EQ(CdSdkSim_LockDepth(), 0) << "the camera is unlocked";
        EXPECT_EQ(CdSdkSim_CallCount(225), 1u) << "the shutter was released once";
    }
}

// The operator's "退出系统" after a shot: the main window's real close and
// destruction end every worker before what it uses goes, close the camera,
// and leave no temporary of the shot behind.
TEST_P(ShotFromEachCamera, ThenExitEndsEveryWorkerAndDeletesTheTemporaries)
{
    const Camera camera = GetParam();
    start();
    connect(camera);
    shoot();
    ASSERT_TRUE(m_ui.messages.shown().empty()) << messageTexts().toStdString();
    ASSERT_TRUE(m_folder.exists(u"_temp_shotoriginal_pic.jpg"));
    ASSERT_TRUE(m_folder.exists(u"_temp_headextract_pic.jpg"));

    main().ToolButton5->click();
    EXPECT_FALSE(main().isVisible());
    EXPECT_FALSE(m_folder.exists(u"_temp_shotoriginal_pic.jpg"));
    EXPECT_FALSE(m_folder.exists(u"_temp_headextract_pic.jpg"));
    EXPECT_EQ(main().btnStart->text(), u"连接相机"_qs);
    if (camera == Camera::PowerShot) {
        EXPECT_FALSE(CdSdkSim_IsOpen());
        EXPECT_EQ(CdSdkSim_LockDepth(), 0);
        EXPECT_EQ(main().cdsdkCamera, 0u);
    }
    if (camera == Camera::Eos) {
        EXPECT_EQ(m_sims.eosInitialized(), 0);
    }
    // The forms go as the program ends: the progress form's worker among
    // them, after the main window has let go of its cameras.
    m_app.reset();
}

INSTANTIATE_TEST_SUITE_P(Cameras,
                         ShotFromEachCamera,
                         ::testing::Values(Camera::Eos, Camera::Usb, Camera::Webcam, Camera::PowerShot),
                         CameraName());

// A release that leaves a raw picture and its JPEG: both are transferred and
// kept, the JPEG becomes the photo; the next shot of the run takes the next
// numbers, and an earlier run's picture of the same name is kept.
TEST_F(ShotTest, APowerShotReleaseOfSeveralItemsKeepsEveryItemFile)
{
    start();
    CdSdkSim_SetItemsPerShot(2);
    connect(Camera::PowerShot);
    m_folder.writeFile(u"photos/FV000000.CRW", "an earlier run's raw picture");
    shoot();
    ASSERT_TRUE(m_ui.messages.shown().empty()) << messageTexts().toStdString();
    EXPECT_EQ(main().shotFilePath, m_folder.filePath(u"photos/FP000002.JPG"));
    expectFramedPhoto(savedPhoto());
    EXPECT_EQ(m_folder.readFile(u"photos/FV000000.CRW"), "an earlier run's raw picture");
    EXPECT_EQ(m_folder.readFile(u"photos/FV000001.CRW"), "simulated raw picture") << "this shot's raw picture stays";
    EXPECT_EQ(CdSdkSim_CallCount(191), 4u);

    shoot();
    EXPECT_EQ(main().shotFilePath, m_folder.filePath(u"photos/FP000004.JPG"));
    expectFramedPhoto(savedPhoto(2));
    EXPECT_EQ(CdSdkSim_ViewfinderRunning(), 1);
}

// A transfer the camera breaks off: the operator is told, no item file stays,
// the camera is unlocked and its live view stays stopped.
TEST_F(ShotTest, APowerShotTransferBrokenOffMidStreamKeepsNoPhoto)
{
    start();
    connect(Camera::PowerShot);
    CdSdkSim_FailTransferAfter(2048);
    shoot();
    EXPECT_EQ(messageTexts(), u"相机拍摄或传送照片失败，请检查相机连接!!"_qs);
    expectNoPhoto();
    EXPECT_TRUE(QDir(m_folder.filePath(u"photos")).isEmpty());
    EXPECT_EQ(CdSdkSim_LockDepth(), 0);
    EXPECT_EQ(CdSdkSim_ViewfinderRunning(), 0);
    EXPECT_EQ(main().viewfinderOn.load(), 0);
}

// A PowerShot shot whose transfer fails leaves nothing of its release on the
// camera: the next person's shot is their own picture, not the failed one's.
struct FailedReleaseRow
{
    std::string name;
    uint32_t itemsPerShot;
    uint32_t breakAfter;
    friend void PrintTo(const FailedReleaseRow& row, std::ostream* out) { *out << row.name; }
};

class PowerShotAfterAFailedTransfer : public ShotTest, public ::testing::WithParamInterface<FailedReleaseRow>
{
};

TEST_P(PowerShotAfterAFailedTransfer, TheNextShotIsItsOwnPicture)
{
    const FailedReleaseRow& row = GetParam();
    start();
    CdSdkSim_SetItemsPerShot(row.itemsPerShot);
    connect(Camera::PowerShot);
    // The second person's picture: the first one made smaller.
    std::string error;
    const QImage second = m_portrait.image.scaled(800, 600);
    ASSERT_TRUE(bmp::encodeJpeg(m_folder.filePath(u"sim/second.jpg").toUtf8().constData(),
                                imagingtest::fromQImage(portraits::asRgb888(second)),
                                90,
                                72,
                                error))
        << error;
    ASSERT_EQ(CdSdkSim_AddPicture(m_folder.filePath(u"sim/second.jpg").toUtf8().constData()), 1);
    CdSdkSim_FailTransferAfter(row.breakAfter);
    shoot();
    ASSERT_EQ(messageTexts(), u"相机拍摄或传送照片失败，请检查相机连接!!"_qs);
    expectNoPhoto();

    m_ui.messages.clear();
    CdSdkSim_FailTransferAfter(0);
    shoot();
    ASSERT_TRUE(m_ui.messages.shown().empty()) << messageTexts().toStdString();
    bmp::Bmp24 original;
    ASSERT_TRUE(
        bmp::decodeJpeg(m_folder.filePath(u"_temp_shotoriginal_pic.jpg").toUtf8().constData(), original, error));
    EXPECT_EQ(original.width, 800) << "the second person's own picture";
    EXPECT_EQ(original.height, 600);
    EXPECT_EQ(CdSdkSim_LockDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows,
                         PowerShotAfterAFailedTransfer,
                         // A folder too long for the transfer never reaches the
                         // release: the shot refuses it first (PhotoFolderTest),
                         // and the transfer's own refusal is PowerShotTransferTest's.
                         ::testing::Values(FailedReleaseRow{"RawPictureBrokenOffBeforeItsJpeg", 2, 10},
                                           FailedReleaseRow{"JpegBrokenOff", 1, 10}),
                         testsupport::RowName());

// A webcam binding whose snapshot is taken but never announced.
class SilentSnapshots : public snapdesk::CStillCap
{
public:
    int Snap(const char*, int) override { return 1; }
};

// Each way a capture fails, per camera: the operator is told, and no photo
// is shown or kept.
class ShotFailures;

struct FailureRow
{
    std::string name;
    Camera camera;
    std::function<void(ShotFailures&)> arrange; // after the connect, or before with `early`
    QString message;
    bool silentWebcam = false;
    bool partialUsbLibrary = false;
    bool timeMoves = false; // the camera never answers: the wait runs out
    bool early = false;
    friend void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }
};

class ShotFailures : public ShotTest, public ::testing::WithParamInterface<FailureRow>
{
public:
    SimulatedCameras& sims() { return m_sims; }
    ProgramFolder& folder() { return m_folder; }
    QByteArray truncatedPicture() const { return truncatedPortraitBytes(); }
};

TEST_P(ShotFailures, TellTheOperatorAndKeepNoPhoto)
{
    const FailureRow& row = GetParam();
    if (row.partialUsbLibrary) {
        QFile::remove(m_folder.filePath(u"liblenscap.so"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(XW_PARTIAL_CAMERA_LIBRARY), m_folder.filePath(u"liblenscap.so")));
    }
    if (row.arrange && row.early)
        row.arrange(*this);
    start(row.silentWebcam ? std::make_unique<SilentSnapshots>() : nullptr);
    connect(row.camera);
    if (row.arrange && !row.early)
        row.arrange(*this);
    {
        std::optional<TimeMover> mover;
        if (row.timeMoves)
            mover.emplace(m_ui.clock);
        shoot();
    }

    EXPECT_EQ(messageTexts(), row.message);
    expectNoPhoto();
    EXPECT_LT(progress().pbProgress->value(), 100);
}

const EosError EosInternal = 0x00000002u;

INSTANTIATE_TEST_SUITE_P(
    Rows,
    ShotFailures,
    ::testing::Values(
        FailureRow{"EosCameraGone",
                   Camera::Eos,
                   [](ShotFailures& test) { test.sims().eosDisconnect(); },
                   u"相机拍摄或传送照片失败，请检查相机连接!!"_qs},
        FailureRow{"EosDownloadFails",
                   Camera::Eos,
                   [](ShotFailures& test) { test.sims().eosFail(EOS_SIM_OP_DOWNLOAD, EosInternal, 1); },
                   u"相机拍摄或传送照片失败，请检查相机连接!!"_qs},
        FailureRow{
            "EosTruncatedPicture",
            Camera::Eos,
            [](ShotFailures& test) { test.folder().writeFile(u"sim/eos/portrait.jpg", test.truncatedPicture()); },
            u"相机送回的照片已损坏，无法读取!!"_qs,
            false,
            false,
            false,
            true},
        FailureRow{"UsbCameraUnplugged",
                   Camera::Usb,
                   [](ShotFailures& test) { test.sims().chipFault(4); },
                   u"相机没有送回照片，本次拍摄已取消!!"_qs},
        FailureRow{"UsbLibraryWithoutCapture", Camera::Usb, {}, u"找不到相机的程序库，无法拍摄!!"_qs, false, true},
        FailureRow{"WebcamRefusesTheSnapshot",
                   Camera::Webcam,
                   [](ShotFailures& test) { test.sims().webcamFail(STILLCAP_SIM_SNAP, 1); },
                   u"相机拍摄或传送照片失败，请检查相机连接!!"_qs},
        FailureRow{"WebcamNeverAnnouncesTheSnapshot",
                   Camera::Webcam,
                   {},
                   u"相机在规定时间内没有送回照片，本次拍摄已取消!!"_qs,
                   true,
                   false,
                   true}),
    testsupport::RowName());

TEST_F(ShotTest, AnEosCameraThatNeverAnswersEndsTheShotAfterItsWait)
{
    // The library was never opened: it takes the shot request and says nothing.
    start();
    main().cameraKind = 2;
    main().btnStart->setText(u"断开相机"_qs);
    {
        TimeMover mover(m_ui.clock);
        shoot();
    }
    EXPECT_EQ(messageTexts(), u"相机在规定时间内没有送回照片，本次拍摄已取消!!"_qs);
    expectNoPhoto();
}

TEST_F(ShotTest, AShotClosedByTheOperatorIsDroppedAndTheNextOneTakesItsOwnPicture)
{
    start();
    connect(Camera::Eos);
    shoot([](TfrmProgress& form) { form.close(); });
    EXPECT_TRUE(m_ui.messages.shown().empty()) << "the operator's own cancel needs no words";
    expectNoPhoto();

    // The first shot's download still arrives; the second shot waits for it
    // and goes on with its own.
    shoot();
    EXPECT_TRUE(m_ui.messages.shown().empty()) << messageTexts().toStdString();
    expectFramedPhoto(savedPhoto());
    EXPECT_EQ(progress().pbProgress->value(), 100);
}

// The operator closes the progress form while the camera's picture is on its
// way: the shot is cancelled, and the form ends only once its worker has
// reported, so the camera is given back (and the next shot starts) after the
// worker has let go of it; a cancelled PowerShot shot leaves nothing behind.
class ShotClosedByTheOperator : public ShotFromEachCamera
{
};

TEST_P(ShotClosedByTheOperator, EndsOnceItsWorkerHasAndTheNextShotIsItsOwn)
{
    const Camera camera = GetParam();
    start(camera == Camera::Webcam ? std::make_unique<SilentSnapshots>() : nullptr);
    connect(camera);
    shoot([](TfrmProgress& form) { QTest::keyClick(&form, Qt::Key_Escape); });
    EXPECT_TRUE(m_ui.messages.shown().empty()) << messageTexts().toStdString();
    expectNoPhoto();
    if (camera == Camera::PowerShot) {
        // When the form has ended, the worker is done with the camera: its
        // item was taken and its file deleted.
        EXPECT_EQ(CdSdkSim_CallCount(191), 2u);
        EXPECT_EQ(CdSdkSim_LockDepth(), 0);
        EXPECT_TRUE(QDir(m_folder.filePath(u"photos")).isEmpty());
        // The next shot's release holds its own item alone.
        ASSERT_EQ(CdSdkSim_AddPicture(m_folder.filePath(u"sim/eos/portrait.jpg").toUtf8().constData()), 1);
        shoot();
        EXPECT_TRUE(m_ui.messages.shown().empty()) << messageTexts().toStdString();
        EXPECT_EQ(main().lbPicName->text(), u"XWpic_00001.jpg"_qs);
        EXPECT_EQ(CdSdkSim_CallCount(191), 2u + 2u) << "one item for each release";
    }
}

INSTANTIATE_TEST_SUITE_P(Cameras,
                         ShotClosedByTheOperator,
                         ::testing::Values(Camera::Webcam, Camera::PowerShot),
                         CameraName());

// Moves the virtual time on in small steps while threads wait on it, so the
// USB camera library's pauses and busy polls pass in their order and no
// longer wait (the shot's own wait for the camera) is jumped to its end: a
// step is taken only while the same threads have stayed waiting for a moment,
// not while the library is at work between its pauses.
class TimeStepper
{
public:
    explicit TimeStepper(platform::clock::VirtualClock& clock)
        : m_thread([this, &clock] {
            while (!m_stop.load()) {
                if (!clock.waitForBlocked(1, std::chrono::milliseconds(20)))
                    continue;
                const int waiting = clock.blockedCount();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (clock.blockedCount() == waiting)
                    clock.advance(platform::clock::Milliseconds(50));
            }
        })
    {}
    ~TimeStepper()
    {
        m_stop.store(true);
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The USB camera's chip answers each command after `busyReads` polls of its
// busy word (150 ms each; the library gives a command 20 s).
struct SlowUsbRow
{
    std::string name;
    int busyReads;
    QString laterShotMessage; // empty: each later shot ends with its photo
    friend void PrintTo(const SlowUsbRow& row, std::ostream* out) { *out << row.name; }
};

// A slow USB camera's shot that the operator closes with Escape while the
// library is still capturing: every later shot either ends with its photo or
// tells the operator why not, never ending silently. The library runs on the
// shot's virtual time (its tests' build, which takes a clock).
class SlowUsbShotClosedWithEscape : public ShotTest, public ::testing::WithParamInterface<SlowUsbRow>
{
protected:
    void SetUp() override
    {
        ShotTest::SetUp();
        QFile::remove(m_folder.filePath(u"liblenscap.so"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(XW_LENSCAP_TESTING_LIBRARY), m_folder.filePath(u"liblenscap.so")));
        auto library = platform::dynlib::Library::loadFromProgramDir(u"liblenscap.so");
        ASSERT_TRUE(library.ok());
        m_lenscap = std::move(*library);
        m_setProcessTime = reinterpret_cast<void (*)(void*, void*)>(m_lenscap.symbol("LensCapTest_SetProcessTime"));
        ASSERT_NE(m_setProcessTime, nullptr);
        // Each base pointer as its own type: the library casts them back.
        m_setProcessTime(static_cast<platform::clock::Clock*>(&m_ui.clock),
                         static_cast<platform::clock::Sleeper*>(&m_ui.clock));
    }

    void TearDown() override
    {
        ShotTest::TearDown();
        if (m_setProcessTime != nullptr)
            m_setProcessTime(nullptr, nullptr);
    }

    // The chip's busy schedule, read at the library's next channel open.
    void setBusyReads(int reads)
    {
        m_folder.writeFile(u"sim/usbcam.ini", "present=1\r\nbusyReads=" + QByteArray::number(reads) + "\r\n");
    }

    platform::dynlib::Library m_lenscap;
    void (*m_setProcessTime)(void*, void*) = nullptr;
};

TEST_P(SlowUsbShotClosedWithEscape, EveryLaterShotEndsWithItsPhotoOrItsReason)
{
    const SlowUsbRow& row = GetParam();
    start();
    connect(Camera::Usb);
    setBusyReads(row.busyReads);
    m_ui.clock.setSleepMode(platform::clock::VirtualClock::SleepMode::WaitForAdvance);
    TimeStepper stepper(m_ui.clock);

    // Escape once the library has been at the capture for a few seconds.
    const uint64_t shotStart = m_ui.clock.elapsedMs();
    bool escaped = false;
    shoot([this, shotStart, &escaped](TfrmProgress& form) {
        auto* poll = new QTimer(&form);
        QObject::connect(poll, &QTimer::timeout, &form, [this, shotStart, &escaped, &form, poll] {
            if (m_ui.clock.elapsedMs() - shotStart < 3000)
                return;
            poll->stop();
            escaped = true;
            QTest::keyClick(&form, Qt::Key_Escape);
        });
        poll->start(1);
    });
    ASSERT_TRUE(escaped);
    EXPECT_TRUE(m_ui.messages.shown().empty())
        << "the operator's own cancel needs no words: " << messageTexts().toStdString();
    expectNoPhoto();

    for (int shot = 1; shot <= 2; ++shot) {
        SCOPED_TRACE(shot);
        const size_t formsBefore = m_ui.dialogs.shown().size();
        m_ui.messages.clear();
        shoot();
        ASSERT_EQ(m_ui.dialogs.shown().size(), formsBefore + 1) << "the progress form ran";
        if (row.laterShotMessage.isEmpty()) {
            EXPECT_TRUE(m_ui.messages.shown().empty()) << messageTexts().toStdString();
            EXPECT_EQ(main().lbPicName->text(), u"XWpic_%1.jpg"_qs.arg(shot, 5, 10, QChar(u'0')));
            expectFramedPhoto(savedPhoto(shot));
        } else {
            EXPECT_EQ(messageTexts(), row.laterShotMessage);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows,
                         SlowUsbShotClosedWithEscape,
                         ::testing::Values(
                             // 15 s a command: slow, but each capture runs through.
                             SlowUsbRow{"SlowChip", 100, {}},
                             // 60 s a command: the library gives up on each after 20 s.
                             SlowUsbRow{
                                 "ChipBusyBeyondTheLibrarysLimit", 400, u"相机没有送回照片，本次拍摄已取消!!"_qs}),
                         testsupport::RowName());

// A photo whose size cannot be fitted is discarded with the fitting's
// message; the EOS camera's text carries an ASCII comma, the others' a
// full-width one.
class ShotNotFitted : public ShotFromEachCamera
{
};

TEST_P(ShotNotFitted, IsDiscardedWithTheFittingsMessage)
{
    const Camera camera = GetParam();
    start();
    connect(camera);
    main().fromSizeKB = 500;
    main().toSizeKB = 600;
    m_ui.messages.answerNext(platform::ui::Answer::Ok);
    shoot();

    const QString comma = camera == Camera::Eos ? u","_qs : u"，"_qs;
    EXPECT_EQ(messageTexts(), u"照片不能自动控制在500K到600K之间"_qs + comma + u"请手工调整jpg品质！"_qs);
    EXPECT_EQ(m_ui.messages.shown().front().caption, u"系统提示"_qs);
    EXPECT_TRUE(main().Image1->pixmap().isNull());
    EXPECT_FALSE(QFile::exists(captureFile()));
}

INSTANTIATE_TEST_SUITE_P(Cameras, ShotNotFitted, ::testing::Values(Camera::Eos, Camera::Webcam), CameraName());

// No identity card may move the current record while a shot runs: the
// reader's poll is held for the whole shot and runs again after it.
TEST_F(ShotTest, TheCardReadersPollWaitsForTheShot)
{
    start();
    connect(Camera::Eos);
    ASSERT_TRUE(main().probeIdReader()) << "the program folder's simulated reader";
    ASSERT_TRUE(main().TmrID->isActive());
    bool pollingDuringShot = true;
    shoot([&](TfrmProgress&) { pollingDuringShot = main().TmrID->isActive(); });

    EXPECT_FALSE(pollingDuringShot);
    EXPECT_TRUE(main().TmrID->isActive());
    EXPECT_TRUE(m_ui.messages.shown().empty()) << messageTexts().toStdString();
}

// Each check before a shot, with its message; nothing is captured.
struct PreconditionRow
{
    std::string name;
    bool connected;
    bool byRoster;
    QString message;
    bool rosterOpen = false; // the demo roster, no naming or name column chosen
    friend void PrintTo(const PreconditionRow& row, std::ostream* out) { *out << row.name; }
};

class ShotPreconditions : public ShotTest, public ::testing::WithParamInterface<PreconditionRow>
{
};

TEST_P(ShotPreconditions, StopTheShotWithTheirMessage)
{
    const PreconditionRow& row = GetParam();
    start();
    if (row.connected)
        connect(Camera::Eos);
    if (row.byRoster)
        about().rbDb->setChecked(true);
    if (row.rosterOpen) {
        m_ui.files.answerNext(platform::ui::FilePrompt::Kind::OpenFile, m_folder.filePath(u"sourcedata/roster.dbf"));
        main().ToolButton1->click();
        ASSERT_TRUE(m_ui.messages.shown().empty()) << messageTexts().toStdString();
        main().ComboBox5->setEditText(QString());
        main().ComboBox6->setEditText(u"xm"_qs);
    }
    main().btnShotClick();

    EXPECT_EQ(messageTexts(), row.message);
    ASSERT_FALSE(m_ui.messages.shown().empty());
    EXPECT_EQ(m_ui.messages.shown().front().caption, u"提示框"_qs);
    EXPECT_TRUE(m_ui.dialogs.shown().empty() || m_ui.dialogs.shown().back().objectName != u"frmProgress"_qs);
    EXPECT_FALSE(QFile::exists(captureFile()));
}

INSTANTIATE_TEST_SUITE_P(Rows,
                         ShotPreconditions,
                         ::testing::Values(PreconditionRow{"NoCamera", false, false, u"请连接相机!!"_qs},
                                           PreconditionRow{"NoCameraNamingByRoster", false, true, u"请连接相机!!"_qs},
                                           PreconditionRow{"NoRoster", true, true, u"请连接数据源!!"_qs},
                                           PreconditionRow{
                                               "NoNamingColumn", true, true, u"请选择命名字段和姓名字段!!"_qs, true}),
                         testsupport::RowName());

} // namespace
