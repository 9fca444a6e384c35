// The PowerShot camera in the main window (live view, orientation, zoom and
// property lists) and the camera page of the tools dialog for every kind of
// camera, against the camera libraries of the program folder and their
// simulated devices.
#include "CameraWindowFixture.h"

#include "common/settings/CameraSettingsFile.h"
#include "platform/profile/Profile.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <mutex>

using namespace cameratest;
using snapdesk::capture::PowerShotSetting;

namespace {

// The property number the EOS checks hand to eosGetProperty to read the ISO value back.
constexpr uint32_t EosIso = 0x0402;

// Fixture for tests that drive the main window and the tools dialog with a simulated PowerShot
// attached. It offers the connect sequence, pixel probes on the preview surface, and a way to act
// out an operator's choice in a combo box.
class PowerShotWindow : public CameraWindow
{
protected:
    // A camera that sees a picture whose top half is red and bottom half blue.
    void attachPowerShot()
    {
        // The camera and its picture have to be in place before start() and the connect, because
        // the frames of the live view are taken from this picture.
        CdSdkSim_SetPresent(1);
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        // The painter is a temporary, so it is destroyed at the end of this statement and the
        // painting is finished before the image is saved.
        QPainter(&picture).fillRect(0, 0, 320, 120, Qt::red);
        const QString path = m_folder.filePath(u"seen.jpg");
        // JPEG is lossy even at quality 95, which is why the colour probes below compare with wide
        // limits and not with pure red and blue.
        ASSERT_TRUE(picture.save(path, "JPG", 95));
        ASSERT_EQ(CdSdkSim_AddPicture(path.toUtf8().constData()), 1);
    }

    // Brings a test to the connected state, with the live view on. gtest's ASSERT leaves only the
    // function it stands in, so a failed connect is reported here while the calling test still
    // runs on.
    void connectPowerShot()
    {
        attachPowerShot();
        start();
        clickConnect();
        // The button's caption turns from connect to disconnect once a camera is open. On failure
        // the texts of the message boxes shown so far tell why.
        ASSERT_EQ(main().btnStart->text(), u"断开相机"_qs) << messageTexts().toStdString();
    }

    // fromRgba keeps the alpha value. The plain QColor constructor for a QRgb would make the
    // colour opaque, and isBlank could then not tell an undrawn spot from a drawn one.
    QColor previewAt(QPoint p) { return QColor::fromRgba(main().Panel4->surfaceImage().pixel(p)); }
    // Both colour probes ask for a pixel that was really drawn (alpha not 0), one strong channel
    // above 200 and the opposite channel below 60. Red and blue therefore exclude each other, and
    // a blank spot is neither.
    bool isRed(QPoint p)
    {
        const QColor c = previewAt(p);
        return c.alpha() != 0 && c.red() > 200 && c.blue() < 60;
    }
    bool isBlue(QPoint p)
    {
        const QColor c = previewAt(p);
        return c.alpha() != 0 && c.blue() > 200 && c.red() < 60;
    }
    bool isBlank(QPoint p) { return previewAt(p).alpha() == 0; }

    // Entry texts in list order, so that a test can compare a whole box, its order and any surplus
    // entries included, in one expectation.
    QStringList items(const QComboBox* box) const
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }

    // The operator picks entry `index` of a box of the tools dialog.
    static void pick(QComboBox* box, int index)
    {
        // Setting the index in code does not raise activated, which Qt keeps for choices by the
        // user. The signal is therefore emitted by hand afterwards, when the box already shows the
        // new entry that a handler would read.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};

// A 24-bit BMP frame of 320 x 240 whose pixel (x, y) has red x / 2 and green y.
QByteArray gradientFrame()
{
    // A three-byte pixel format makes Qt write a 24-bit BMP. Halving x keeps red within a byte
    // (319 / 2 = 159), at the price that two neighbouring columns share one red value.
    QImage image(320, 240, QImage::Format_RGB888);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            image.setPixel(x, y, qRgb(x / 2, y, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

} // namespace

TEST_F(PowerShotWindow, LiveViewRunsFromTheConnectToTheDisconnect)
{
    connectPowerShot();
    // Three views of the same state: the window's own flag, the simulated camera's viewfinder, and
    // the lock, whose depth of 0 shows that the start gave back what it took.
    EXPECT_EQ(main().viewfinderOn.load(), 1);
    EXPECT_EQ(CdSdkSim_ViewfinderRunning(), 1);
    EXPECT_EQ(CdSdkSim_LockDepth(), 0);
    // Frames are drawn some time after the connect, hence the waiting. The upright frame covers
    // rows 98 to 349, so row 110 lies in its red top half and row 330 in its blue bottom half. The
    // wait must come before the blank check, which an empty surface would pass for the wrong
    // reason.
    ASSERT_TRUE(eventually([&] { return isRed({168, 110}) && isBlue({168, 330}); }));
    EXPECT_TRUE(isBlank({168, 20})) << "upright frames keep to 0, 98, 336, 252";
    EXPECT_EQ(main().btnStart->icon().pixmap(20).toImage(), main().imgWork->pixmap().toImage());

    clickConnect();
    EXPECT_EQ(main().btnStart->text(), u"连接相机"_qs);
    EXPECT_EQ(main().viewfinderOn.load(), 0);
    EXPECT_EQ(CdSdkSim_ViewfinderRunning(), 0);
    EXPECT_FALSE(CdSdkSim_IsOpen());
    // Row 200 lies inside the band that held the frame, so a blank pixel here means the surface
    // was cleared and not just left undrawn at that spot.
    EXPECT_TRUE(isBlank({168, 200})) << "the last frame went with the camera";
    EXPECT_EQ(main().btnStart->icon().pixmap(20).toImage(), main().imgUnlink->pixmap().toImage());
    EXPECT_EQ(about().cbExposure->count(), 0) << "the camera's lists went with it";
    EXPECT_EQ(about().cbAf->currentIndex(), -1);
    EXPECT_EQ(about().cbAf->count(), 2) << "the autofocus box keeps its entries";
}

// Closing the program ends the viewfinder and its drawing thread before the
// camera closes.
TEST_F(PowerShotWindow, ClosingTheProgramEndsTheViewfinderFirst)
{
    // The window is closed while the live view runs and without a click on disconnect, so
    // FormClose has to do the whole shutdown itself.
    connectPowerShot();
    main().FormClose();
    EXPECT_EQ(main().viewfinderOn.load(), 0);
    EXPECT_EQ(CdSdkSim_ViewfinderRunning(), 0);
    EXPECT_FALSE(CdSdkSim_IsOpen());
    EXPECT_EQ(main().btnStart->text(), u"连接相机"_qs);
}

// The shot command switches the viewfinder off before the release and on
// after it; the switch takes the lock and gives it back either way.
TEST_F(PowerShotWindow, TheSwitchStopsAndRestartsTheViewfinderAroundAShot)
{
    // The same click handler stops or starts depending on the current state, so the steps below
    // build on each other. The flag runs through on, off, on, on (stop refused), off (lock
    // refused), off (start refused), on, off.
    connectPowerShot();
    main().suiButton2Click();
    EXPECT_EQ(main().viewfinderOn.load(), 0);
    EXPECT_EQ(CdSdkSim_ViewfinderRunning(), 0);
    EXPECT_EQ(CdSdkSim_LockDepth(), 0);

    main().suiButton2Click();
    EXPECT_EQ(main().viewfinderOn.load(), 1);
    EXPECT_EQ(CdSdkSim_ViewfinderRunning(), 1);
    EXPECT_EQ(CdSdkSim_LockDepth(), 0);

    // A stop the camera refuses leaves the viewfinder counted as running.
    CdSdkSim_FailCall(256, 0x0021);
    // The flag must follow the camera and not the wish: were it cleared here, the next click would
    // try to start a viewfinder that still runs. The lock is given back on this failing path too.
    main().suiButton2Click();
    EXPECT_EQ(main().viewfinderOn.load(), 1);
    EXPECT_EQ(CdSdkSim_LockDepth(), 0);
    CdSdkSim_FailCall(256, 0);

    // A refused lock is said, and the switch goes on.
    CdSdkSim_FailCall(211, 0x0021);
    main().suiButton2Click();
    EXPECT_EQ(messageTexts(), u"LockError"_qs);
    EXPECT_EQ(main().viewfinderOn.load(), 0);
    CdSdkSim_FailCall(211, 0);

    // A start the camera refuses leaves no drawing thread waiting: the next
    // switch tries a start again.
    CdSdkSim_FailCall(255, 97);
    // The viewfinder is off at this point, so this click is a start. After the refusal the flag
    // stays 0, which makes the click after the next one a start as well.
    main().suiButton2Click();
    EXPECT_EQ(main().viewfinderOn.load(), 0);
    EXPECT_EQ(CdSdkSim_LockDepth(), 0);
    CdSdkSim_FailCall(255, 0);
    main().suiButton2Click();
    EXPECT_EQ(main().viewfinderOn.load(), 1);
    // Switches off again so that the last part begins from a stopped viewfinder, where a wrongly
    // made start would show as a flag of 1.
    main().suiButton2Click();

    // Without the capability the switch takes no lock and calls nothing.
    snapdesk::viewfinderSupported = 0;
    // The count of lock calls before the click is the yardstick: an unchanged count proves that
    // the click returned before it reached the camera.
    const uint32_t locks = CdSdkSim_CallCount(211);
    main().suiButton2Click();
    // The capability is a global of the program, so it is put back before anything else can run
    // without it.
    snapdesk::viewfinderSupported = 1;
    EXPECT_EQ(CdSdkSim_CallCount(211), locks);
    EXPECT_EQ(main().viewfinderOn.load(), 0);
}

// One row of the rotation test: what the operator picked, what the camera reports, the angle the
// window must arrive at, and one point each where the red and the blue half must then appear.
struct TurnCase
{
    const char* name;
    const char16_t* rotation; // picked in the tools dialog; "自动" follows the camera
    uint16_t orientation;     // reported by the camera
    int viewAngle;
    // Both points are pixels of the preview surface, not of the camera's picture.
    QPoint redAt;
    QPoint blueAt;
};

// gtest finds this by argument-dependent lookup and prints the row's name in failure messages;
// without it a row would appear as raw bytes.
void PrintTo(const TurnCase& row, std::ostream* out)
{
    *out << row.name;
}

class PowerShotTurns : public PowerShotWindow, public ::testing::WithParamInterface<TurnCase>
{
};

TEST_P(PowerShotTurns, TurnTheLiveView)
{
    connectPowerShot();
    // findText compares with the entry texts of the box and gives -1 for a text it lacks, which
    // would clear the choice; the strings in the rows must therefore match the entries exactly.
    pick(about().cbAngle, about().cbAngle->findText(QString::fromUtf16(GetParam().rotation)));
    // The report comes after the pick, so the rule chosen in the dialog decides how it is read:
    // orientation 1 gives 90 degrees under the automatic entry, but leaves a fixed 270 as it is.
    CdSdkSim_SetOrientation(GetParam().orientation);
    // The angle is read at once, so it has to be set by the time the orientation call returns. The
    // picture follows with a later frame and needs the wait.
    EXPECT_EQ(main().viewAngle.load(), GetParam().viewAngle);
    EXPECT_TRUE(eventually([&] { return isRed(GetParam().redAt) && isBlue(GetParam().blueAt); }));
}

// A turn back from a tall picture leaves no part of it above or below the
// upright one.
TEST_F(PowerShotWindow, ATurnBackLeavesNoPartOfTheTallPicture)
{
    connectPowerShot();
    pick(about().cbAngle, about().cbAngle->findText(u"90度"_qs));
    // The quarter turn must really have been drawn before turning back. Point (16, 20) is covered
    // by the tall picture only; in the upright position it lies above the band that starts at row
    // 98.
    ASSERT_TRUE(eventually([&] { return isRed({320, 224}) && isBlue({16, 20}); }));
    pick(about().cbAngle, about().cbAngle->findText(u"0度"_qs));
    EXPECT_TRUE(eventually([&] { return isRed({168, 110}) && isBlank({16, 20}) && isBlank({16, 440}); }));
}

// A half turn swaps the two upright points. A quarter turn clockwise brings the red top to the
// right edge (x 320) and blue to the left (x 16), and 270 degrees does the reverse. Orientation 5
// maps to no angle, so the 0 from before stays.
INSTANTIATE_TEST_SUITE_P(
    Orientations,
    PowerShotTurns,
    ::testing::Values(TurnCase{"AutomaticHalfTurn", u"自动", 2, 180, {168, 330}, {168, 110}},
                      TurnCase{"AutomaticQuarterTurn", u"自动", 1, 90, {320, 224}, {16, 224}},
                      TurnCase{"AutomaticUnknownValueKeepsTheAngle", u"自动", 5, 0, {168, 110}, {168, 330}},
                      TurnCase{"FixedAngleWhateverTheCameraSays", u"270度", 1, 270, {16, 224}, {320, 224}}),
    testsupport::RowName());

// One row of the crop test: zoom ratio, angle and kind of the data go in; the size of the
// resulting picture and the frame pixel at its top left come out.
struct CropCase
{
    const char* name;
    double ratio;
    int angle;
    // Kind 1 is taken as a frame; data of kind 2 must leave the picture alone.
    uint32_t kind;
    QSize picture;
    QPoint origin; // the frame pixel that lands at the picture's top left
};

void PrintTo(const CropCase& row, std::ostream* out)
{
    *out << row.name;
}

class ViewfinderCrop : public PowerShotWindow, public ::testing::WithParamInterface<CropCase>
{
};

TEST_P(ViewfinderCrop, CutsTheDigitalZoomAndTurnsTheFrame)
{
    // No camera is connected, so no live frames compete with the one handed to the callback below.
    start();
    // A picture of one pixel is the marker for untouched: the row whose data is not a frame
    // expects to find exactly this size again.
    snapdesk::viewfinderImage.Create(1, 1);
    snapdesk::zoomRatio = GetParam().ratio;
    main().viewAngle = GetParam().angle;
    const QByteArray frame = gradientFrame();
    // The callback is static and gets its window through the last argument, as a number holding
    // the address. It must return 0 for the ignored kind too.
    EXPECT_EQ(TmainFrm::OnViewfinderFrame(frame.constData(),
                                          static_cast<uint32_t>(frame.size()),
                                          GetParam().kind,
                                          reinterpret_cast<uintptr_t>(&main())),
              0u);
    // The ratio is a global and is reset before the first ASSERT, which would leave the test early
    // on failure and carry the zoom into the next one.
    snapdesk::zoomRatio = 0;
    const snapdesk::imaging::C24BitMap& picture = snapdesk::viewfinderImage;
    ASSERT_EQ(QSize(picture.width(), picture.height()), GetParam().picture);
    // Only upright frames are compared by pixel: after a turn another corner of the cut lands at
    // the top left, and the ignored data gives no pixel to compare.
    if (GetParam().angle == 0 && GetParam().kind == 1) {
        const uint8_t* topLeft = picture.PixelAt(0, 0); // blue, green, red
        EXPECT_EQ(topLeft[2], GetParam().origin.x() / 2);
        EXPECT_EQ(topLeft[1], GetParam().origin.y());
    }
}

// The cut is the frame divided by the ratio and centred. At 1.5 that is 320 / 1.5 = 213 by 160,
// with the left edge near (320 - 213) / 2, expected at 54, and the top at 40. Ratios of 1, 0 and
// -1 keep the whole frame. At 90 degrees the 160 x 120 cut becomes 120 x 160.
INSTANTIATE_TEST_SUITE_P(Ratios,
                         ViewfinderCrop,
                         ::testing::Values(CropCase{"Double", 2.0, 0, 1, {160, 120}, {80, 60}},
                                           CropCase{"OneAndAHalf", 1.5, 0, 1, {213, 160}, {54, 40}},
                                           CropCase{"One", 1.0, 0, 1, {320, 240}, {0, 0}},
                                           CropCase{"None", 0, 0, 1, {320, 240}, {0, 0}},
                                           CropCase{"Optical", -1.0, 0, 1, {320, 240}, {0, 0}},
                                           CropCase{"DoubleTurned", 2.0, 90, 1, {120, 160}, {}},
                                           CropCase{"NotAFrame", 2.0, 0, 2, {1, 1}, {}}),
                         testsupport::RowName());

// The slider's top is the camera's widest position; beyond the optical range
// the live view is cut by the ratio of the two zoom readings.
TEST_F(PowerShotWindow, ZoomGoesToBothEnds)
{
    connectPowerShot();
    QSlider& slider = *main().tbZoom;
    EXPECT_EQ(slider.maximum(), 12);
    EXPECT_EQ(slider.value(), 12) << "the camera starts wide";

    // Moving the slider alone is only half of the gesture; the release of the mouse is what sends
    // the position. The slider runs against the camera: position = 12 - value, so 0 asks for
    // position 12.
    slider.setValue(0);
    main().tbZoomMouseUp();
    EXPECT_EQ(CdSdkSim_ZoomPosition(), 12u);
    EXPECT_DOUBLE_EQ(snapdesk::zoomRatio, 2.0);
    EXPECT_EQ(slider.value(), 0) << "the slider shows the camera's position again";
    EXPECT_TRUE(eventually([this] {
        // Frames are written on another thread, so the shared picture is read under the same lock.
        // At ratio 2 the 320 pixels of the frame shrink to 160.
        std::lock_guard lock(*main().previewLock);
        return snapdesk::viewfinderImage.width() == 160;
    })) << "the next frames are cut to the middle half";

    slider.setValue(slider.maximum());
    main().tbZoomMouseUp();
    EXPECT_EQ(CdSdkSim_ZoomPosition(), 0u);
    // A ratio of -1 stands for a position the lens reaches by itself, for which the frame is not
    // cut.
    EXPECT_DOUBLE_EQ(snapdesk::zoomRatio, -1.0);

    // 12 - 9 = 3, a position between the ends, which shows that the reversal holds there too and
    // not only at the two limits.
    slider.setValue(9);
    main().tbZoomMouseUp();
    EXPECT_EQ(CdSdkSim_ZoomPosition(), 3u) << "inside the optical range";
    EXPECT_DOUBLE_EQ(snapdesk::zoomRatio, -1.0);
}

TEST_F(PowerShotWindow, PropertyListsPairEachTextWithItsCode)
{
    // The lists are read at the connect, so the simulated camera gets its codes and current value
    // first. Code 24 stands for 0 and the entries keep the camera's order: 16 reads + 1 and 32
    // reads - 1.
    const uint16_t exposures[] = {16, 24, 32};
    CdSdkSim_SetSetting(CDSDK_SIM_EXPOSURE_COMP, 24, exposures, 3);
    const uint16_t isos[] = {0, 72, 65535};
    CdSdkSim_SetSetting(CDSDK_SIM_ISO, 72, isos, 3);
    connectPowerShot();

    EXPECT_EQ(items(about().cbExposure), (QStringList{u"+ 1"_qs, u"0"_qs, u"- 1"_qs}));
    EXPECT_EQ(about().cbExposure->currentText(), u"0"_qs);
    // The boxes of the main window whose names end in 2 hold the bare codes as decimal text, at
    // the same positions as the readable texts in the dialog. A choice is turned into a code
    // through this shared position.
    EXPECT_EQ(items(main().cbExposure2), (QStringList{u"16"_qs, u"24"_qs, u"32"_qs}));
    EXPECT_EQ(main().cbExposure2->currentText(), u"24"_qs);
    EXPECT_EQ(items(about().cbISO), (QStringList{u"自动"_qs, u"100"_qs, u"(无效)"_qs}));
    EXPECT_EQ(items(main().cbISO2), (QStringList{u"0"_qs, u"72"_qs, u"65535"_qs}));
    EXPECT_EQ(about().cbISO->currentText(), u"100"_qs);
    EXPECT_EQ(about().cbWb->currentText(), u"自动"_qs);
    EXPECT_EQ(about().cbTv->currentText(), u"1/30\""_qs);
    EXPECT_TRUE(about().cbAv->isEnabled());

    // Refreshed twice, every code list still pairs with its dialog list.
    main().RefreshCameraProperties();
    // Both boxes of a pair must be emptied on a refresh. If only one were, its entries would pile
    // up and the position would no longer lead to the right code.
    main().RefreshCameraProperties();
    const std::pair<QComboBox*, QComboBox*> pairs[] = {{about().cbExposure, main().cbExposure2},
                                                       {about().cbFlash, main().cbFlash2},
                                                       {about().cbISO, main().cbISO2},
                                                       {about().cbPhoto, main().cbPhoto2},
                                                       {about().cbWb, main().cbWb2},
                                                       {about().cbWj, main().cbWj2},
                                                       {about().cbExmode, main().cbExmode2},
                                                       {about().cbAv, main().cbAv2},
                                                       {about().cbTv, main().cbTv2}};
    for (const auto& [dialog, codes] : pairs) {
        EXPECT_GT(dialog->count(), 0) << dialog->objectName().toStdString();
        EXPECT_EQ(dialog->count(), codes->count()) << dialog->objectName().toStdString();
        EXPECT_EQ(dialog->currentIndex(), codes->currentIndex()) << dialog->objectName().toStdString();
    }
}

TEST_F(PowerShotWindow, AnUnknownCodeKeepsItsPlaceAndTheEntryAfterItSendsItsOwn)
{
    // Code 50 has no text of its own and sits in the middle on purpose: had it been dropped from
    // the dialog's list alone, 255 would move up to position 1 and its choice would send 50.
    const uint16_t exposures[] = {48, 50, 255};
    CdSdkSim_SetSetting(CDSDK_SIM_EXPOSURE_COMP, 48, exposures, 3);
    connectPowerShot();
    EXPECT_EQ(items(about().cbExposure), (QStringList{u"- 3"_qs, u"(Error)"_qs, u"(NA)"_qs}));
    EXPECT_EQ(main().cbExposure2->itemText(1), u"50"_qs);
    pick(about().cbExposure, 2);
    EXPECT_EQ(CdSdkSim_Setting(CDSDK_SIM_EXPOSURE_COMP), 255);
    EXPECT_EQ(about().cbExposure->currentText(), u"(NA)"_qs) << "refreshed from the camera";
}

TEST_F(PowerShotWindow, ApertureAndShutterListsGreyOutWhileTheCameraOffersNone)
{
    connectPowerShot();
    // Only the aperture list is refused, so its box and label go grey while the shutter box beside
    // it has to stay usable.
    CdSdkSim_FailCall(49, 0x0021);
    main().RefreshCameraProperties();
    EXPECT_EQ(about().cbAv->count(), 0);
    EXPECT_EQ(about().cbAv->currentText(), QString());
    EXPECT_FALSE(about().cbAv->isEnabled());
    EXPECT_FALSE(about().Label26->isEnabled());
    EXPECT_TRUE(about().cbTv->isEnabled());

    CdSdkSim_FailCall(49, 0);
    main().RefreshCameraProperties();
    EXPECT_GT(about().cbAv->count(), 0);
    EXPECT_TRUE(about().cbAv->isEnabled());
    EXPECT_TRUE(about().Label26->isEnabled());
}

// A refused ISO is not followed by a refresh; a refused white balance is,
// and the dialog then shows the value that stays set.
TEST_F(PowerShotWindow, RefusedSettingsRefreshAsTheirKindSays)
{
    connectPowerShot();
    // The number of calls 147 serves as the count of refreshes: it must stay equal after the
    // refused ISO and rise by exactly one after the refused white balance.
    const uint32_t refreshes = CdSdkSim_CallCount(147);
    CdSdkSim_FailCall(246, 0x0021);
    pick(about().cbISO, 2);
    EXPECT_EQ(CdSdkSim_CallCount(147), refreshes);
    CdSdkSim_FailCall(246, 0);

    CdSdkSim_FailCall(250, 0x0021);
    // The box already shows the picked entry when the camera refuses it. Only the refresh brings
    // the text back to the value still in force.
    pick(about().cbWb, 3);
    EXPECT_EQ(CdSdkSim_CallCount(147), refreshes + 1);
    EXPECT_EQ(about().cbWb->currentText(), u"自动"_qs);
}

// One row ties together a change handler of the dialog, the box it reads and the camera setting it
// must reach. Handler and box are member pointers, because the dialog exists only once a test
// runs.
struct PowerShotBox
{
    const char* name;
    void (TaboutFrm::*handler)();
    QComboBox* TaboutFrm::*box;
    CdSdkSimSetting setting;
};

void PrintTo(const PowerShotBox& row, std::ostream* out)
{
    *out << row.name;
}

class PowerShotBoxes : public PowerShotWindow, public ::testing::WithParamInterface<PowerShotBox>
{
};

TEST_P(PowerShotBoxes, SendTheChosenCodeAndShowIt)
{
    connectPowerShot();
    QComboBox* box = about().*GetParam().box;
    // Position 2 is chosen below, so the list needs at least three entries.
    ASSERT_GT(box->count(), 2);
    box->setCurrentIndex(2);
    (about().*GetParam().handler)();
    // The matching code box is found by name: the dialog box's object name with a 2 appended, for
    // example cbISO and cbISO2.
    QComboBox* codes = main().findChild<QComboBox*>(box->objectName() + u'2');
    ASSERT_NE(codes, nullptr);
    EXPECT_EQ(QString::number(CdSdkSim_Setting(GetParam().setting)), codes->itemText(2));
    EXPECT_EQ(box->currentIndex(), 2) << "the refreshed list shows the camera's new value";
}

INSTANTIATE_TEST_SUITE_P(
    Boxes,
    PowerShotBoxes,
    ::testing::Values(
        PowerShotBox{"Iso", &TaboutFrm::cbISOChange, &TaboutFrm::cbISO, CDSDK_SIM_ISO},
        PowerShotBox{"PhotoEffect", &TaboutFrm::cbPhotoChange, &TaboutFrm::cbPhoto, CDSDK_SIM_PHOTO_EFFECT},
        PowerShotBox{"Exposure", &TaboutFrm::cbExposureChange, &TaboutFrm::cbExposure, CDSDK_SIM_EXPOSURE_COMP},
        PowerShotBox{"WhiteBalance", &TaboutFrm::cbWbChange, &TaboutFrm::cbWb, CDSDK_SIM_WHITE_BALANCE},
        PowerShotBox{"ExposureMode", &TaboutFrm::cbExmodeChange, &TaboutFrm::cbExmode, CDSDK_SIM_EXPOSURE_MODE},
        PowerShotBox{"Aperture", &TaboutFrm::cbAvChange, &TaboutFrm::cbAv, CDSDK_SIM_APERTURE},
        PowerShotBox{"Shutter", &TaboutFrm::cbTvChange, &TaboutFrm::cbTv, CDSDK_SIM_SHUTTER_SPEED},
        PowerShotBox{"Flash", &TaboutFrm::cbFlashChange, &TaboutFrm::cbFlash, CDSDK_SIM_FLASH}),
    testsupport::RowName());

TEST_F(PowerShotWindow, MacroFormatAndAutofocusBoxesReachTheCamera)
{
    // The codes 1, 3, 4 have a gap, so position and code differ: position 1 must send 3 and not 1.
    const uint16_t macros[] = {1, 3, 4};
    CdSdkSim_SetSetting(CDSDK_SIM_MACRO, 1, macros, 3);
    connectPowerShot();

    pick(about().cbWj, 1);
    EXPECT_EQ(CdSdkSim_Setting(CDSDK_SIM_MACRO), 3);
    EXPECT_EQ(about().cbWj->currentText(), u"开"_qs);

    // The image formats: size text, "&", quality text; the codes beside.
    EXPECT_EQ(about().cbQS->itemText(0), u"大&精细"_qs);
    EXPECT_EQ(about().cbQS->currentIndex(), 0) << "the camera's format";
    ASSERT_EQ(about().cbQS->itemText(2), u"中&精细"_qs);
    // A format takes two codes, quality in cbImage2 and size in cbSize2, both at the position of
    // the combined text in cbQS. Position 2 therefore sends quality 3 with size 1.
    EXPECT_EQ(about().cbImage2->itemText(2), u"3"_qs);
    EXPECT_EQ(about().cbSize2->itemText(2), u"1"_qs);
    pick(about().cbQS, 2);
    uint16_t quality = 0;
    uint16_t size = 0;
    CdSdkSim_ImageFormat(&quality, &size);
    EXPECT_EQ(quality, 3);
    EXPECT_EQ(size, 1);
    CdSdkSim_FailCall(239, 0x0021);
    pick(about().cbQS, 1);
    EXPECT_EQ(messageTexts(), u"set q&s error"_qs);
    // Messages pile up in the recorder, so they are cleared to let the last check see only its
    // own.
    m_ui.messages.clear();

    // In this box the first entry locks the autofocus and the second releases it.
    pick(about().cbAf, 0);
    EXPECT_EQ(CdSdkSim_AutoFocusLocked(), 1);
    pick(about().cbAf, 1);
    EXPECT_EQ(CdSdkSim_AutoFocusLocked(), 0);
    CdSdkSim_FailCall(26, 0x0021);
    pick(about().cbAf, 0);
    EXPECT_EQ(messageTexts(), u"error"_qs);
}

// The stored settings reach the camera and the dialog at connect.
TEST_F(PowerShotWindow, TheSettingsFileIsAppliedAtConnect)
{
    // The values are the camera's codes as text, not the texts of the dialog; the zoom likewise is
    // the camera's position and not the reversed slider value. Rotation, autofocus, save location
    // and naming are stored as the words shown.
    common::settings::CameraSettings stored;
    stored.iso = u"80"_qs;
    stored.photoEffect = u"2"_qs;
    stored.exposureComp = u"16"_qs;
    stored.whiteBalance = u"2"_qs;
    stored.flash = u"1"_qs;
    stored.autoFocus = u"自动对焦锁定"_qs;
    stored.quality = u"2"_qs;
    stored.size = u"1"_qs;
    stored.zoom = u"3"_qs;
    stored.macro = u"3"_qs;
    stored.rotation = u"180度"_qs;
    stored.saveLocation = u"先内存卡"_qs;
    // A folder that does not exist, to bring out the fallback to the program's own photo folder.
    stored.targetFolder = u"/no/such/folder/"_qs;
    stored.namingMode = u"手工命名"_qs;
    stored.exposureMode = u"2"_qs;
    stored.jpgQuality = u"85%"_qs;
    stored.av = u"45"_qs;
    stored.tv = u"104"_qs;
    // The file is read during the connect and so has to be written before it. It is GBK text, as
    // the program expects for its Chinese words.
    m_folder.writeGbkLines(u"dispPic/xwcam.ini", common::settings::cameraSettingsLines(stored));
    connectPowerShot();

    EXPECT_EQ(CdSdkSim_Setting(CDSDK_SIM_ISO), 80);
    EXPECT_EQ(CdSdkSim_Setting(CDSDK_SIM_PHOTO_EFFECT), 2);
    EXPECT_EQ(CdSdkSim_Setting(CDSDK_SIM_EXPOSURE_COMP), 16);
    EXPECT_EQ(CdSdkSim_Setting(CDSDK_SIM_WHITE_BALANCE), 2);
    EXPECT_EQ(CdSdkSim_Setting(CDSDK_SIM_FLASH), 1);
    EXPECT_EQ(CdSdkSim_Setting(CDSDK_SIM_MACRO), 3);
    EXPECT_EQ(CdSdkSim_Setting(CDSDK_SIM_EXPOSURE_MODE), 2);
    EXPECT_EQ(CdSdkSim_Setting(CDSDK_SIM_APERTURE), 45);
    EXPECT_EQ(CdSdkSim_Setting(CDSDK_SIM_SHUTTER_SPEED), 104);
    EXPECT_EQ(CdSdkSim_AutoFocusLocked(), 1);
    EXPECT_EQ(about().cbAf->currentIndex(), 0);
    uint16_t quality = 0;
    uint16_t size = 0;
    CdSdkSim_ImageFormat(&quality, &size);
    EXPECT_EQ(quality, 2);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(about().cbQS->currentText(), u"中&一般"_qs);
    EXPECT_EQ(CdSdkSim_ZoomPosition(), 3u);
    EXPECT_EQ(main().rotationText, u"180度"_qs);
    EXPECT_EQ(main().viewAngle.load(), 0) << "a fixed angle takes effect with the camera's next turn";
    EXPECT_EQ(about().cbAngle->currentText(), u"180度"_qs);
    EXPECT_TRUE(about().rbMp->isChecked());
    EXPECT_EQ(about().Edit1->text(), main().exeDir + u"xwPhoto/"_qs) << "the stored folder is gone";
    EXPECT_TRUE(about().rbHandName->isChecked());
    EXPECT_EQ(about().edtJpgQuality->text(), u"85"_qs);
    EXPECT_EQ(about().cbWb->currentText(), u"阴天"_qs) << "the lists show what the camera now has";
    // The memo keeps the lines as they were read, the missing folder included; the fallback
    // changes only the dialog.
    EXPECT_EQ(main().inimemo->toPlainText().split(u'\n'), common::settings::cameraSettingsLines(stored));
}

// A camera kind as the window numbers them: 2 for EOS, 1 for the USB still camera.
struct ConnectedKind
{
    const char* name;
    int kind;
};

void PrintTo(const ConnectedKind& row, std::ostream* out)
{
    *out << row.name;
}

class WithoutACamera : public PowerShotWindow, public ::testing::WithParamInterface<ConnectedKind>
{
};

// The EOS and USB camera boxes refuse while no camera is connected.
TEST_P(WithoutACamera, EveryBoxAsksForTheCamera)
{
    start();
    // The kind is set by hand without a connect. The handlers branch on it, so each row runs the
    // refusal of its own kind of camera.
    main().cameraKind = GetParam().kind;
    const std::vector<void (TaboutFrm::*)()> handlers = {&TaboutFrm::cbQS1Change,
                                                         &TaboutFrm::cbISOChange,
                                                         &TaboutFrm::cbPhotoChange,
                                                         &TaboutFrm::cbExposureChange,
                                                         &TaboutFrm::cbWbChange,
                                                         &TaboutFrm::cbExmodeChange,
                                                         &TaboutFrm::cbAvChange,
                                                         &TaboutFrm::cbTvChange,
                                                         &TaboutFrm::cbFlashChange,
                                                         &TaboutFrm::cbEvfAfChange,
                                                         &TaboutFrm::cbEvfAFModeChange,
                                                         &TaboutFrm::cbWjChange};
    for (auto handler : handlers)
        (about().*handler)();
    // One message per handler: a smaller number means that a box stayed silent, a larger one that
    // a box complained twice.
    ASSERT_EQ(m_ui.messages.shown().size(), handlers.size()) << messageTexts().toStdString();
    for (const auto& shown : m_ui.messages.shown()) {
        EXPECT_EQ(shown.text, u"请先连接相机!!"_qs);
        EXPECT_EQ(shown.caption, u"提示框"_qs);
    }
    EXPECT_EQ(m_sims.webcamRunning(), 0) << "nothing was restarted";

    // The buttons for the defaults and for formatting use a slightly different wording, so they
    // are checked apart from the boxes.
    m_ui.messages.clear();
    about().suiButton4Click();
    about().suiButton11Click();
    EXPECT_EQ(messageTexts(), u"请连接相机!! | 请连接相机!!"_qs);
}

INSTANTIATE_TEST_SUITE_P(Kinds,
                         WithoutACamera,
                         ::testing::Values(ConnectedKind{"Eos", 2}, ConnectedKind{"UsbStillCamera", 1}),
                         testsupport::RowName());

TEST_F(PowerShotWindow, DefaultsComeFromTheFactoryFileForAPowerShotCamera)
{
    QStringList lines = common::settings::cameraSettingsLines({});
    // A settings line is a key in brackets followed by its value. The helper keeps everything up
    // to and including the bracket and replaces the rest, so [旋转角度] with the value 90度 becomes
    // [旋转角度]90度.
    auto set = [&lines](int line, const QString& value) {
        lines[line] = lines[line].left(lines[line].indexOf(u']') + 1) + value;
    };
    set(common::settings::LineIso, u"88"_qs);
    set(common::settings::LineWhiteBalance, u"4"_qs);
    set(common::settings::LineAutoFocus, u"自动对焦解除锁定"_qs);
    set(common::settings::LineZoom, u"9"_qs);
    set(common::settings::LineTargetFolder, u"/tmp/"_qs);
    set(common::settings::LineJpgQuality, u"75%"_qs);
    m_folder.writeGbkLines(u"dispPic/xwdefaultcam.ini", lines);
    connectPowerShot();
    // These two are set to the opposite of what the defaults ask for: the tick must disappear,
    // while the box stays at the lock entry although the camera itself is released.
    about().cbAutoMove->setChecked(true);
    about().cbAf->setCurrentIndex(0);
    about().suiButton4Click();

    EXPECT_EQ(CdSdkSim_Setting(CDSDK_SIM_ISO), 88);
    EXPECT_EQ(CdSdkSim_Setting(CDSDK_SIM_WHITE_BALANCE), 4);
    EXPECT_EQ(CdSdkSim_AutoFocusLocked(), 0);
    EXPECT_EQ(about().cbAf->currentIndex(), 0) << "the defaults leave the box";
    EXPECT_EQ(CdSdkSim_ZoomPosition(), 9u);
    EXPECT_EQ(about().Edit1->text(), main().exeDir + u"xwPhoto/"_qs) << "always the program's own folder";
    EXPECT_EQ(about().edtJpgQuality->text(), u"75%"_qs) << "taken whole";
    EXPECT_FALSE(about().cbAutoMove->isChecked());
    EXPECT_EQ(about().edtDelayTime->text(), u"3"_qs);
    EXPECT_EQ(main().lblState->text(), u"打开默认设置成功"_qs);
    EXPECT_EQ(about().cbWb->currentText(), u"荧光灯"_qs);
}

TEST_F(PowerShotWindow, DefaultsOfAnEosCameraComeFromTheFactoryKeys)
{
    m_sims.eosPresent(1);
    // The file holds a single key, so the checks below see the one value taken from it and, for
    // all others, what applies when a key is missing: automatic naming, quality 80 and a delay of
    // 3.
    m_folder.writeGbkLines(u"dispPic/xwdefaultcam.ini", {u"[旋转角度]90度"_qs});
    start();
    clickConnect();
    ASSERT_EQ(main().cameraKind, 2);
    // Another choice is made first, so that the automatic naming seen afterwards must come from
    // the defaults.
    about().rbDb->setChecked(true);
    about().suiButton4Click();
    EXPECT_EQ(main().rotationText, u"90度"_qs);
    EXPECT_EQ(about().cbAngle->currentText(), u"90度"_qs);
    EXPECT_TRUE(about().rbAuto->isChecked()) << "the file names no naming";
    EXPECT_EQ(about().edtJpgQuality->text(), u"80"_qs);
    EXPECT_EQ(about().edtDelayTime->text(), u"3"_qs);
    EXPECT_FALSE(about().rgDBAuto->isEnabled());
    EXPECT_EQ(about().Edit1->text(), main().exeDir + u"sysroot/Program Files/Pictaro/xwphoto/"_qs);
    EXPECT_EQ(main().lblState->text(), u"打开默认设置成功"_qs);
}

TEST_F(PowerShotWindow, FormattingTheCardAsksFirst)
{
    connectPowerShot();
    // The answer is laid in before the click, since the question is asked and answered inside the
    // click handler.
    m_ui.messages.answerNext(platform::ui::Answer::Cancel);
    about().suiButton11Click();
    // After Cancel the format call must not be made even once; the card would lose its pictures.
    EXPECT_EQ(CdSdkSim_CallCount(127), 0u);
    ASSERT_EQ(m_ui.messages.shown().size(), 1u);
    EXPECT_EQ(m_ui.messages.last().text, u"格式化将清空所有数据，是否继续？"_qs);
    EXPECT_EQ(m_ui.messages.last().buttonTexts, (QStringList{u"确定"_qs, u"取消"_qs}));

    m_ui.messages.answerNext(platform::ui::Answer::Ok);
    about().suiButton11Click();
    EXPECT_GE(CdSdkSim_CallCount(127), 1u);
    EXPECT_EQ(CdSdkSim_PicturesOnCard(), 0u);
    EXPECT_EQ(m_ui.messages.last().text, u"格式化完毕!!"_qs);
}

// Right after a connect the bridge reports each value before its list: the
// boxes still show the camera's values once the lists are in.
TEST_F(PowerShotWindow, EosBoxesShowTheCamerasValuesAfterConnect)
{
    m_sims.eosPresent(1);
    start();
    clickConnect();
    ASSERT_EQ(main().cameraKind, 2);
    // Every box is waited for, because values and lists arrive from the bridge in their own time.
    // A filled list with index -1 would mean that a value which came before its list was lost.
    QComboBox* boxes[] = {
        about().cbExmode, about().cbAv, about().cbTv, about().cbExposure, about().cbISO, about().cbWb, about().cbPhoto};
    for (QComboBox* box : boxes) {
        EXPECT_TRUE(eventually([box] { return box->count() > 0 && box->currentIndex() >= 0; }))
            << box->objectName().toStdString() << " shows " << box->currentText().toStdString();
    }

    // A pick sends the value its map holds at that position.
    pick(about().cbISO, 2);
    // propertyMaps[5] holds the values behind the ISO entries by position, as the code boxes do
    // for the PowerShot. The value is read back with waiting, since it travels through the bridge.
    EXPECT_TRUE(eventually([&] { return m_sims.eosGetProperty(EosIso) == main().propertyMaps[5].at(2); }));
}

// The USB still camera: its pauses leave the window serving events, its
// fixed lists show its values, each box reaches it and restarts the live view.
TEST_F(PowerShotWindow, UsbStillCameraBoxesAndZoom)
{
    // This camera shows itself as two devices, its control chip and a webcam for the live view;
    // both must be there before the connect.
    m_sims.chipPresent(1);
    m_sims.attachWebcams({"KD Camera"});
    start();
    bool servedDuringConnect = false;
    bool buttonTookNoClick = false;
    // A queued call runs only when the event loop turns. It is posted before the click, so it can
    // run during the connect only if the connect serves events; otherwise both flags stay false.
    // Seeing the old caption with a disabled button places it in the middle of the set-up.
    QMetaObject::invokeMethod(
        main().btnStart,
        [&] {
            servedDuringConnect = main().btnStart->text() == u"连接相机"_qs;
            buttonTookNoClick = !main().btnStart->isEnabled();
        },
        Qt::QueuedConnection);
    clickConnect();
    ASSERT_EQ(main().btnStart->text(), u"断开相机"_qs) << messageTexts().toStdString();
    EXPECT_TRUE(servedDuringConnect) << "the window served its events while the camera was set up";
    EXPECT_TRUE(buttonTookNoClick);

    snapdesk::LenscapApi& usb = main().lenscapApi;
    EXPECT_EQ(items(about().cbQS).size(), 4);
    // For this camera the position in a box is itself the value of the device, so the checks
    // compare indexes with its readings directly.
    EXPECT_EQ(about().cbQS->currentIndex(), usb.KD_GetResolution());
    EXPECT_EQ(items(about().cbExposure).at(6), u"  0.0"_qs);
    EXPECT_EQ(items(about().cbAf), (QStringList{u"普通模式"_qs, u"宏模式"_qs}));

    pick(about().cbExposure, 12);
    EXPECT_EQ(usb.KD_GetExp(), 12);
    // Exposure mode 1 opens the aperture and shutter boxes to the operator and mode 0 closes them
    // again, so the mode is picked before the two values.
    pick(about().cbExmode, 1);
    EXPECT_TRUE(about().cbAv->isEnabled());
    EXPECT_TRUE(about().Label37->isEnabled());
    pick(about().cbAv, 1);
    pick(about().cbTv, 4);
    // The readings start at -1, which none of the expected values equals, so a call that fills in
    // nothing cannot pass.
    int mode = -1;
    int aperture = -1;
    int shutter = -1;
    usb.KD_GetAE(&mode, &aperture, &shutter);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(aperture, 1);
    EXPECT_EQ(shutter, 4);
    pick(about().cbExmode, 0);
    EXPECT_FALSE(about().cbAv->isEnabled());
    pick(about().cbISO, 2);
    EXPECT_EQ(usb.KD_GetISO(), 2);
    pick(about().cbWb, 4);
    EXPECT_EQ(usb.KD_GetWB(), 4);
    pick(about().cbQS, 3);
    EXPECT_EQ(usb.KD_GetResolution(), 3);
    pick(about().cbAf, 1);
    EXPECT_EQ(usb.KD_GetFocusMode(), 1);
    pick(about().cbFlash, 3);
    int mainFlash = -1;
    int secondFlash = -1;
    usb.KD_GetFlashMode(&mainFlash, &secondFlash);
    EXPECT_EQ(mainFlash, 3);
    // The boxes restart the live view, so exactly one running webcam must be left at the end,
    // neither none nor a second one.
    EXPECT_EQ(m_sims.webcamRunning(), 1) << "the live view runs again";
    EXPECT_TRUE(m_ui.messages.shown().empty()) << messageTexts().toStdString();

    main().tbZoom->setEnabled(true);
    main().tbZoom->setValue(7);
    main().tbZoomMouseUp();
    // The zoom is stored as ten times the slider value, 7 becoming 70. The fallback of -1 would
    // show that the key was not written.
    EXPECT_EQ(platform::profile::getInt(m_folder.filePath(u"DI3310D.ini"), u"Init Value", u"ZoomPos", -1), 70);
}
