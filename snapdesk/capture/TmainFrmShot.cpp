// The main window's shot command: the checks before a shot, the camera's
// preparation, the capture through the progress form, the display of the
// cropped photo, its size fitting and the naming road.
#include "snapdesk/capture/TfrmProgress.h"
#include "snapdesk/settings/TaboutFrm.h"
#include "snapdesk/shell/TmainFrm.h"

#include "platform/textfile/TextFile.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

namespace snapdesk {

namespace {

// The shot's angle for the rotation setting: the three turns, else none.
int angleFromRotationText(const QString& text)
{
    if (text == u"90度")
        return 90;
    if (text == u"180度")
        return 180;
    if (text == u"270度")
        return 270;
    return 0;
}

// Copies a file over another; the target is replaced only by a whole copy.
platform::Status copyReplacing(const QString& from, const QString& to)
{
    const auto bytes = platform::textfile::readBytes(from);
    if (!bytes)
        return bytes.error();
    return platform::textfile::replaceFile(to, *bytes);
}

} // namespace

bool TmainFrm::shotPreconditionsHold()
{
    if (btnStart->text() == u"连接相机") {
        showRosterMessage(u"请连接相机!!"_qs);
        return false;
    }
    if (m_forms.aboutFrm->rbDb->isChecked()) {
        if (!roster.rosterOpen()) {
            showRosterMessage(u"请连接数据源!!"_qs);
            return false;
        }
        if (ComboBox5->currentText().trimmed().isEmpty() || ComboBox6->currentText().trimmed().isEmpty()) {
            showRosterMessage(u"请选择命名字段和姓名字段!!"_qs);
            return false;
        }
    }
    // Before the camera shoots: a photo goes nowhere but its folder.
    return photoFolderReady();
}

void TmainFrm::btnShotClick()
{
    if (shotCount != 0)
        LblCSSinfo->hide();
    ++shotCount;
    if (!shotPreconditionsHold())
        return;
    // The shot belongs to the person shown now, also when a move was pending.
    cancelPendingMove();
    // No card may move the current record while the shot runs.
    const IdPollPause pause = pauseIdPoll();

    TaboutFrm& about = *m_forms.aboutFrm;
    TfrmProgress& progress = *m_forms.frmProgress;
    progress.capture.captureCameraKind = cameraKind;
    progress.capture.headCutOutputPath = exeDir + QString::fromUtf16(HeadExtractTemp);
    progress.capture.captureHeadCrop = HeadCropSettings;
    progress.capture.capturePowerShot = powerShotChosen;
    progress.capture.captureJpegQuality = jpegQualitySetting();
    progress.devices = {&lenscapApi, stillCap.get(), captureEvent.get()};
    progress.shutterLink = &shutterLinkApi;
    // A crop that fails must not leave an earlier shot's crop to be taken.
    QFile::remove(progress.capture.headCutOutputPath);

    const bool powerShot = cameraKind == CameraPowerShotOrWebcam && powerShotChosen != 0;
    if (powerShot) {
        // The camera's next release waits for the last shot's worker.
        progress.waitForWorker();
        CdSdk_LockUI(cdsdkCamera);
        if (viewfinderOn)
            suiButton2Click();
        uint32_t count = 0;
        CdSdk_Release(cdsdkCamera, 0, 0, 0, 1, &count);
        // The folder's length in bytes was checked before the release.
        if (!RunCapture(progress, cdsdkCamera, count, about.Edit1->text(), viewAngle)) {
            CdSdk_UnlockUI(cdsdkCamera);
            return;
        }
    } else {
        if (cameraKind == CameraUsbStill)
            stillCap->ClearGraphs();
        const bool captured = RunCapture(progress, cdsdkCamera, 0, exeDir, angleFromRotationText(rotationText));
        if (cameraKind == CameraUsbStill)
            InitWebcam();
        if (!captured)
            return;
    }

    shotFilePath = progress.capture.captureFilePath;
    const QString original = exeDir + QString::fromUtf16(ShotOriginalTemp);
    QFile::remove(original);
    platform::Status kept = copyReplacing(shotFilePath, original);
    if (kept && HeadCropSettings.autoExtract != 0)
        kept = copyReplacing(progress.capture.headCutOutputPath, shotFilePath);
    if (!kept) {
        if (powerShot)
            CdSdk_UnlockUI(cdsdkCamera);
        qWarning("snapdesk: shot: %s", qUtf8Printable(kept.error().message));
        showRosterMessage(u"照片保存失败，本次拍摄已取消!!"_qs);
        return;
    }

    const bool shown = displayShot();
    if (powerShot)
        CdSdk_UnlockUI(cdsdkCamera);
    if (!shown) {
        QFile::remove(shotFilePath);
        showRosterMessage(u"照片无法读取，本次拍摄已取消!!"_qs);
        return;
    }

    if (!FitJpegSize(fromSizeKB, toSizeKB)) {
        const QString ending =
            cameraKind == CameraEos ? u"K之间,请手工调整jpg品质！"_qs : u"K之间，请手工调整jpg品质！"_qs;
        ShowConfirmDialog(u"系统提示"_qs,
                          u"照片不能自动控制在"_qs + QString::number(fromSizeKB) + u"K到"_qs +
                              QString::number(toSizeKB) + ending);
        Image1->clear();
        QFile::remove(shotFilePath);
        return;
    }
    if (powerShot)
        suiButton2Click();

    if (about.rbDb->isChecked()) {
        suiButton3Click();
    } else if (about.rbAuto->isChecked()) {
        suiButton4Click();
    } else if (about.rbHandName->isChecked() && !ManualNamingRoad()) {
        return;
    }
    auto clearSearch = [this] {
        suiEdit1->clear();
        suiEdit1->setFocus();
    };
    if (powerShot)
        clearSearch();
    ShotClosingSteps();
    if (!powerShot)
        clearSearch();
}

bool TmainFrm::displayShot()
{
    // The photo keeps the display's width and top; its height follows the
    // photo's proportions.
    Image1->hide();
    QPixmap picture;
    if (!picture.load(shotFilePath, "JPEG") || picture.width() <= 0)
        return false;
    Image1->setPixmap(picture);
    Image1->resize(Image1->width(), Image1->width() * picture.height() / picture.width());
    Image1->show();
    return true;
}

platform::Status TmainFrm::KeepOriginal(const QString& folder, const QString& name)
{
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        return platform::makeError(QStringLiteral("cannot create the folder %1").arg(folder));
    return copyReplacing(exeDir + QString::fromUtf16(ShotOriginalTemp), QDir(folder).filePath(name));
}

} // namespace snapdesk
