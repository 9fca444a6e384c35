// The photo folder from the camera settings file, the tools dialog's box and
// the build's program folder to the shot: however the folder is written, a
// photo lands in it or the shot stops before the camera shoots. Also what
// the save command keeps of the file, and the zoom slider's gestures.
#include "CameraWindowFixture.h"

#include "common/settings/CameraSettingsFile.h"

#include <QDir>
#include <QDirIterator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace cameratest;
using common::settings::CameraSettings;

namespace {

// The release call of the PowerShot camera and its zoom position read.
constexpr uint32_t ReleaseCall = 225;
constexpr uint32_t ZoomPositionCall = 207;

class PhotoFolder : public CameraWindow
{
protected:
    // A camera settings file as the save command writes it, naming photos
    // automatically into `folder`; `without` leaves one line out.
    void writeSettings(const QString& folder, std::optional<int> without = std::nullopt)
    {
        CameraSettings settings;
        settings.targetFolder = folder;
        settings.namingMode = u"自动命名"_qs;
        settings.saveLocation = u"仅计算机"_qs;
        settings.keepOriginal = u"否"_qs;
        QStringList lines = common::settings::cameraSettingsLines(settings);
        if (without)
            lines.removeAt(*without);
        writeCameraSettings(lines);
    }

    // The EOS camera, delivering a plain white picture.
    void connectEos()
    {
        m_folder.makeFolder(u"sim/eos");
        QImage portrait(300, 400, QImage::Format_RGB32);
        portrait.fill(Qt::white);
        ASSERT_TRUE(portrait.save(m_folder.filePath(u"sim/eos/portrait.jpg"), "JPG", 90));
        m_sims.eosPresent(1);
        clickConnect();
        ASSERT_EQ(main().btnStart->text(), u"断开相机"_qs) << messageTexts().toStdString();
    }

    void connectPowerShot()
    {
        CdSdkSim_SetPresent(1);
        CdSdkSim_SetSourceCount(1);
        clickConnect();
        ASSERT_EQ(main().btnStart->text(), u"断开相机"_qs) << messageTexts().toStdString();
    }

    // Presses "拍摄像片" with the progress form left to run.
    void shoot()
    {
        m_ui.dialogs.next([](QDialog& progress) { return progress.exec(); });
        main().btnShotClick();
    }

    // The automatically named photos anywhere in the program folder.
    QStringList photosSaved() const
    {
        QStringList found;
        QDirIterator it(m_folder.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(u"XWpic_"_qs))
                found << QDir(m_folder.path()).relativeFilePath(path);
        }
        return found;
    }

    // A value of the camera settings file as the next connect reads it.
    QString savedValue(QStringView key) const
    {
        return common::settings::readCameraSettingFile(common::settings::cameraSettingsPath(), key);
    }

    QString lastMessage() const
    {
        const auto& shown = m_ui.messages.shown();
        return shown.empty() ? QString() : shown.back().text;
    }
};

// ---- where a folder written any way puts the photo

struct FolderCase
{
    std::string name;
    // The folder line's value; "%1" stands for the program folder.
    QString written;
    // Where the folder is, in the program folder.
    QString made;

    friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }
};

class FolderAsWritten : public PhotoFolder, public ::testing::WithParamInterface<FolderCase>
{
};

TEST_P(FolderAsWritten, ReceivesThePhotoOfAShot)
{
    const FolderCase& c = GetParam();
    m_folder.makeFolder(c.made);
    QString folder = c.written;
    if (folder.contains(u"%1"_qs))
        folder = folder.arg(QDir::toNativeSeparators(m_folder.path()).replace(u'/', u'\\'));
    writeSettings(folder);
    start();
    connectEos();
    shoot();

    EXPECT_EQ(photosSaved(), QStringList{c.made + u"/XWpic_00001.jpg"_qs}) << messageTexts().toStdString();
    EXPECT_EQ(about().Edit1->text(), m_folder.filePath(c.made) + u'/');
}

INSTANTIATE_TEST_SUITE_P(Settings,
                         FolderAsWritten,
                         ::testing::Values(FolderCase{"WindowsSeparators", u"%1\\photos\\"_qs, u"photos"_qs},
                                           FolderCase{"NoTrailingSeparator", u"%1\\photos"_qs, u"photos"_qs},
                                           FolderCase{"Relative", u" photos/day1 "_qs, u"photos/day1"_qs},
                                           FolderCase{"DriveC", u"C:\\照片\\"_qs, u"sysroot/照片"_qs}),
                         testsupport::RowName());

// A file that lacks the folder's line moves every later line up: the naming
// mode is no folder, and the program's own photo folder, which the build
// makes, takes the photo.
TEST_F(PhotoFolder, AFileWithoutTheFolderLineKeepsTheProgramsOwnFolder)
{
    ASSERT_TRUE(QFileInfo(m_folder.filePath(u"xwPhoto")).isDir()) << "the build makes the factory folder";
    writeSettings(u"ignored"_qs, common::settings::LineTargetFolder);
    start();
    EXPECT_TRUE(about().rbAuto->isChecked()) << "the naming mode is read from its own line";
    connectEos();
    shoot();
    EXPECT_EQ(photosSaved(), QStringList{u"xwPhoto/XWpic_00001.jpg"_qs}) << messageTexts().toStdString();
}

// A folder typed into the tools dialog takes the same form when the dialog
// closes.
TEST_F(PhotoFolder, ATypedFolderReceivesThePhoto)
{
    m_folder.makeFolder(u"typed");
    writeSettings(m_folder.filePath(u"xwPhoto") + u'/');
    start();
    connectEos();
    m_ui.dialogs.next([this](QDialog& dialog) {
        about().Edit1->setText(QDir::toNativeSeparators(m_folder.filePath(u"typed")).replace(u'/', u'\\'));
        return dialog.result();
    });
    main().ToolButton4Click();
    EXPECT_EQ(about().Edit1->text(), m_folder.filePath(u"typed") + u'/');
    shoot();
    EXPECT_EQ(photosSaved(), QStringList{u"typed/XWpic_00001.jpg"_qs}) << messageTexts().toStdString();
}

// ---- folders that cannot take a photo stop the shot before the camera shoots

struct RefusedCase
{
    std::string name;
    bool powerShot;
    // Makes the folder unusable; returns the folder the box names.
    std::function<QString(testsupport::ProgramFolder&)> spoil;
    QString said;

    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedFolder : public PhotoFolder, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(RefusedFolder, StopsTheShotBeforeTheCameraShoots)
{
    const RefusedCase& c = GetParam();
    start();
    if (c.powerShot)
        connectPowerShot();
    else
        connectEos();
    about().rbAuto->setChecked(true);
    const QString folder = c.spoil(m_folder);
    about().Edit1->setText(folder);
    const uint32_t releases = CdSdkSim_CallCount(ReleaseCall);

    main().btnShotClick();

    EXPECT_TRUE(m_ui.dialogs.shown().empty()) << "no capture ran";
    EXPECT_TRUE(lastMessage().contains(folder)) << lastMessage().toStdString() << " / " << folder.toStdString();
    EXPECT_TRUE(lastMessage().contains(c.said)) << lastMessage().toStdString();
    EXPECT_TRUE(lastMessage().contains(u"本次拍摄已取消"_qs)) << lastMessage().toStdString();
    EXPECT_EQ(m_ui.messages.shown().size(), 1u) << messageTexts().toStdString();
    EXPECT_TRUE(photosSaved().isEmpty());
    EXPECT_FALSE(m_folder.exists(u"PC_CAMERA_TEMP.jpg"));
    if (c.powerShot) {
        EXPECT_EQ(CdSdkSim_CallCount(ReleaseCall), releases) << "the camera did not shoot";
        EXPECT_EQ(CdSdkSim_ViewfinderRunning(), 1) << "the live view runs on";
        EXPECT_EQ(CdSdkSim_LockDepth(), 0);
    }
}

// A folder that goes while the camera shoots: the photo is not reported
// saved, nothing lands elsewhere, and the shot stays for another try.
TEST_F(PhotoFolder, AFolderThatGoesDuringTheShotKeepsTheShot)
{
    const QString photos = m_folder.makeFolder(u"photos");
    writeSettings(photos + u'/');
    start();
    connectEos();
    m_ui.dialogs.next([&photos](QDialog& progress) {
        EXPECT_TRUE(QDir(photos).removeRecursively());
        return progress.exec();
    });
    main().btnShotClick();

    EXPECT_TRUE(photosSaved().isEmpty());
    EXPECT_TRUE(lastMessage().contains(u"保存失败"_qs)) << messageTexts().toStdString();
    EXPECT_TRUE(QFileInfo(main().shotFilePath).isFile()) << "the shot is kept";
    EXPECT_TRUE(main().lbPicName->text().isEmpty());
}

// A folder name of `bytes` UTF-8 bytes in the program folder, made of Chinese
// characters (three bytes each) and letters, with its trailing "/".
QString folderOfBytes(testsupport::ProgramFolder& folder, qsizetype bytes)
{
    QString path = folder.path() + u'/';
    while (path.toUtf8().size() + 4 <= bytes) {
        // Names of at most 60 characters, well within a file system's limit.
        QString name;
        while (name.size() < 60 && path.toUtf8().size() + (name + u"照/"_qs).toUtf8().size() <= bytes)
            name += u"照"_qs;
        if (name.isEmpty())
            break;
        path += name + u'/';
    }
    while (path.toUtf8().size() < bytes)
        path.insert(path.size() - 1, u'x');
    return path;
}

// The longest folder a PowerShot item file fits in: 259 bytes less the item's
// name ("FV000000.CRW").
constexpr qsizetype PowerShotFolderBytes = 259 - 12;

INSTANTIATE_TEST_SUITE_P(
    Folders,
    RefusedFolder,
    ::testing::Values(
        RefusedCase{"Missing", false, [](auto& f) { return f.filePath(u"gone") + u'/'; }, u"不存在"_qs},
        RefusedCase{"AFile",
                    false,
                    [](auto& f) {
                        f.writeFile(u"plain", "not a folder");
                        return f.filePath(u"plain") + u'/';
                    },
                    u"不存在"_qs},
        RefusedCase{"MissingForPowerShot", true, [](auto& f) { return f.filePath(u"gone") + u'/'; }, u"不存在"_qs},
        RefusedCase{"TooLongForPowerShot",
                    true,
                    [](auto& f) {
                        const QString folder = folderOfBytes(f, PowerShotFolderBytes + 1);
                        f.makeFolder(QDir(f.path()).relativeFilePath(folder));
                        return folder;
                    },
                    u"太长"_qs}),
    testsupport::RowName());

// A folder exactly as long as a PowerShot item file allows takes the shot;
// its length counts bytes, not characters.
TEST_F(PhotoFolder, APowerShotFolderAtTheLengthLimitTakesTheShot)
{
    const QString folder = folderOfBytes(m_folder, PowerShotFolderBytes);
    ASSERT_EQ(folder.toUtf8().size(), PowerShotFolderBytes);
    ASSERT_LT(folder.size(), 200) << "far fewer characters than bytes";
    m_folder.makeFolder(QDir(m_folder.path()).relativeFilePath(folder));
    start();
    connectPowerShot();
    about().Edit1->setText(folder);
    about().rbAuto->setChecked(true);
    shoot();
    EXPECT_EQ(QFileInfo(main().shotFilePath).absolutePath() + u'/', folder) << messageTexts().toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + u"XWpic_00001.jpg"_qs)) << messageTexts().toStdString();
}

// ---- the save command keeps what the connected camera does not show

TEST_F(PhotoFolder, SavingWithAnEosCameraKeepsTheRotationAndThePowerShotValues)
{
    CameraSettings held;
    held.iso = u"17"_qs;
    held.photoEffect = u"2"_qs;
    held.zoom = u"3"_qs;
    held.quality = u"3"_qs;
    held.size = u"1"_qs;
    held.av = u"40"_qs;
    held.tv = u"96"_qs;
    held.rotation = u"90度"_qs;
    held.targetFolder = m_folder.filePath(u"xwPhoto") + u'/';
    held.namingMode = u"自动命名"_qs;
    writeCameraSettings(common::settings::cameraSettingsLines(held));
    start();
    connectEos();
    ASSERT_EQ(about().cbAngle->currentIndex(), -1) << "the EOS camera shows no rotation";

    about().suiButton1Click();
    EXPECT_EQ(savedValue(u"旋转角度"), u"90度"_qs);
    EXPECT_EQ(savedValue(u"ISO"), u"17"_qs);
    EXPECT_EQ(savedValue(u"照片效果"), u"2"_qs);
    EXPECT_EQ(savedValue(u"焦距"), u"3"_qs);
    EXPECT_EQ(savedValue(u"质量"), u"3"_qs);
    EXPECT_EQ(savedValue(u"大小"), u"1"_qs);
    EXPECT_EQ(savedValue(u"Av"), u"40"_qs);
    EXPECT_EQ(savedValue(u"Tv"), u"96"_qs);
    EXPECT_EQ(savedValue(u"SaveTo"), u"2"_qs) << "the EOS camera's own line";

    // A rotation the operator chose is what the camera shows.
    about().cbAngle->setCurrentIndex(about().cbAngle->findText(u"180度"_qs));
    about().suiButton1Click();
    EXPECT_EQ(savedValue(u"旋转角度"), u"180度"_qs);
    EXPECT_EQ(savedValue(u"ISO"), u"17"_qs);
}

// ---- every zoom gesture of the operator moves the camera once

class ZoomGesture : public PhotoFolder
{
protected:
    QSlider& slider() { return *main().tbZoom; }

    QPoint handleCentre()
    {
        QStyleOptionSlider option;
        option.initFrom(&slider());
        option.orientation = slider().orientation();
        option.minimum = slider().minimum();
        option.maximum = slider().maximum();
        option.sliderPosition = slider().sliderPosition();
        option.sliderValue = slider().value();
        option.singleStep = slider().singleStep();
        option.pageStep = slider().pageStep();
        option.upsideDown = !slider().invertedAppearance();
        return slider()
            .style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider())
            .center();
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held)
    {
        QMouseEvent event(type,
                          QPointF(at),
                          QPointF(slider().mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          held,
                          Qt::NoModifier);
        QApplication::sendEvent(&slider(), &event);
    }

    // After each gesture the camera stands where the slider says, and the
    // camera was moved (its position read back) exactly once.
    void expectOneZoom(uint32_t readsBefore, int valueBefore)
    {
        QCoreApplication::processEvents();
        EXPECT_NE(slider().value(), valueBefore) << "the gesture moved the slider";
        EXPECT_EQ(CdSdkSim_ZoomPosition(), static_cast<uint32_t>(slider().maximum() - slider().value()));
        EXPECT_EQ(CdSdkSim_CallCount(ZoomPositionCall), readsBefore + 1);
    }
};

TEST_F(ZoomGesture, DragClickWheelAndKeysEachZoomTheCameraOnce)
{
    start();
    connectPowerShot();
    ASSERT_TRUE(slider().isEnabled());
    slider().setFocus();
    // Each gesture starts from the middle, so that it can go either way.
    auto fromTheMiddle = [this] {
        slider().setValue(slider().maximum() / 2);
        return std::pair{CdSdkSim_CallCount(ZoomPositionCall), slider().value()};
    };

    {
        SCOPED_TRACE("a drag over many pixels");
        const auto [reads, value] = fromTheMiddle();
        const QPoint from = handleCentre();
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        ASSERT_TRUE(slider().isSliderDown()) << "the press takes the handle";
        for (int step = 1; step <= 20; ++step)
            mouse(QEvent::MouseMove, from + QPoint(0, step * 10), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(CdSdkSim_CallCount(ZoomPositionCall), reads) << "nothing while the handle moves";
        mouse(QEvent::MouseButtonRelease, from + QPoint(0, 200), Qt::NoButton);
        expectOneZoom(reads, value);
    }
    {
        SCOPED_TRACE("a click in the groove");
        const auto [reads, value] = fromTheMiddle();
        const QPoint groove(handleCentre().x(), 4);
        mouse(QEvent::MouseButtonPress, groove, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, groove, Qt::NoButton);
        expectOneZoom(reads, value);
    }
    {
        SCOPED_TRACE("a wheel step");
        const auto [reads, value] = fromTheMiddle();
        const QPoint at = handleCentre();
        QWheelEvent wheel(QPointF(at),
                          QPointF(slider().mapToGlobal(at)),
                          QPoint(),
                          QPoint(0, 120),
                          Qt::NoButton,
                          Qt::NoModifier,
                          Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(&slider(), &wheel);
        expectOneZoom(reads, value);
    }
    {
        SCOPED_TRACE("a key held down");
        const auto [reads, value] = fromTheMiddle();
        QTest::sendKeyEvent(QTest::KeyAction::Press, &slider(), Qt::Key_Up, QString(), Qt::NoModifier);
        for (int repeat = 0; repeat < 3; ++repeat) {
            QKeyEvent again(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(&slider(), &again);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(CdSdkSim_CallCount(ZoomPositionCall), reads) << "nothing while the key is held";
        EXPECT_EQ(slider().value(), value + 4);
        QTest::sendKeyEvent(QTest::KeyAction::Release, &slider(), Qt::Key_Up, QString(), Qt::NoModifier);
        expectOneZoom(reads, value);
    }
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        const auto [reads, value] = fromTheMiddle();
        QTest::keyClick(&slider(), key);
        expectOneZoom(reads, value);
    }
}

} // namespace
