#pragma once

#include "snapdesk/core/Forms.h"
#include "snapdesk/core/Services.h"

#include "common/settings/HeadCropSettings.h"
#include "common/settings/SizePresets.h"
#include "platform/base/Result.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace common::settings {
struct HeadExtractRecord;
struct TransferSettings;
} // namespace common::settings

namespace snapdesk {

// The system-tools dialog "系统工具": target folder, naming, transfer,
// switches, camera parameters and head crop. Created once at start-up and
// shown modally from the main window; its controls are the running program's
// copy of these settings, and its save command carries them to the settings
// files. User-interface thread only.
class TaboutFrm : public QDialog
{
    Q_OBJECT

public:
    TaboutFrm(Services& services, Forms& forms);
    ~TaboutFrm() override;

    // Shows the dialog modally: its showing and closing work around the run.
    int showModalDialog();

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormClose();
    void suiButton1Click();
    void suiButton4Click();
    void suiButton5Click();
    void suiButton6Click();
    void suiButton11Click();
    void rbDbClick();
    void rbAutoClick();
    void rbHandNameClick();
    void suiRadioGroup3Click();
    void cbOpenCssClick();
    void cbSynIDCardClick();
    void cbAutoInDBClick();
    void cbAngleChange();
    void cbQS1Change();
    void cbISOChange();
    void cbPhotoChange();
    void cbExposureChange();
    void cbWbChange();
    void cbExmodeChange();
    void cbAvChange();
    void cbTvChange();
    void cbFlashChange();
    void cbEvfAfChange();
    void cbEvfAFModeChange();
    void cbWjChange();

    // Page 4: head crop.
    void cbAutoPicClick();
    void cbSizeChange();
    void btnIncClick();
    void btnCMClick();
    void btnPixClick();
    void cmbDPIChange();
    void cmbDPIExit();
    void edtPicWidthExit();
    void edtPicHeightExit();
    void edtDHeightChange();
    void btnCloseClick();
    void btnSaveClick();
    void btnDefaultClick();

    // The connected camera's boxes (TaboutFrmCamera.cpp). ShowLenscapSettings
    // fills them with the USB still camera's lists and current values;
    // LoadImageFormatList lists the PowerShot camera's image formats;
    // LoadCameraSettings applies the camera settings file to the PowerShot
    // camera and the dialog and refreshes the lists; ClearCameraControls
    // empties the boxes when the camera goes.
    void ShowLenscapSettings();
    void LoadImageFormatList();
    void LoadCameraSettings();
    void ClearCameraControls();

    // The value of the key in the camera settings file, or with a non-zero
    // flag in the factory file; empty when the file or the key is missing.
    QString ReadCameraSetting(const QString& key, int defaults) const;

    // Start-up brings the settings files into the controls through these
    // (setting a check box runs its click handler, as a click would).
    void applyStartSwitches(const common::settings::HeadExtractRecord& record);
    void applyMissingSwitches();
    void applyTransferSettings(const common::settings::TransferSettings& settings);
    void selectNamingMode(const QString& mode);
    // Puts a photo folder read from a settings file into `Edit1` in the
    // programs' one form (platform::paths::normalizeFolder); an empty text
    // leaves the folder the box holds.
    void setTargetFolder(const QString& folder);
    // Brings the folder typed into `Edit1` into that form.
    void normalizeTypedFolder();

    QTabWidget* PageControl1;

    // Page 1: file preferences.
    QGroupBox* saveToGroup;
    QRadioButton* rbPc;
    QRadioButton* rbMp;
    QPushButton* suiButton11;
    QPushButton* suiButton5;
    QLineEdit* Edit1;
    QGroupBox* namingGroup;
    QRadioButton* rbAuto;
    QRadioButton* rbHandName;
    QRadioButton* rbDb;
    QGroupBox* rgDBAuto;
    QCheckBox* cbMultiPic;
    QCheckBox* cbAutoMove;
    QLineEdit* edtDelayTime;
    QGroupBox* suiRadioGroup3;
    QLineEdit* suiEdit1;
    QLineEdit* suiEdit2;
    QLineEdit* suiEdit3;
    QComboBox* cbQS;
    QComboBox* cbImage2;
    QComboBox* cbSize2;
    QLineEdit* edtJpgQuality;
    QCheckBox* cbOpenCss;
    QLineEdit* sEdtIP;
    QLineEdit* sEdtPort;
    QCheckBox* isSaveOriginPic;

    // Page 2: camera boxes and switches.
    QComboBox* cbISO;
    QComboBox* cbPhoto;
    QComboBox* cbExposure;
    QComboBox* cbWb;
    QComboBox* cbAngle;
    QComboBox* cbExmode;
    QLabel* Label26;
    QComboBox* cbAv;
    QLabel* Label37;
    QComboBox* cbTv;
    QCheckBox* cbSimpleMode;
    QCheckBox* cbOpenDBData;
    QCheckBox* cbTransparent;
    QCheckBox* cbSynIDCard;
    QCheckBox* cbAutoInDB;

    // Page 3: flash and focus.
    QComboBox* cbFlash;
    QComboBox* cbAf;
    QComboBox* cbWj;
    QComboBox* cbEvfAFMode;

    // Page 4: head crop.
    QCheckBox* cbAutoPic;
    QGroupBox* gbHeadParam;
    QLabel* Label32;
    QLabel* Label27;
    QLabel* Label35;
    QLabel* Label36;
    QLineEdit* edtDHeight;
    QLineEdit* edtDWidth;
    QLineEdit* edtDOffset;
    QComboBox* cbSize;
    QLineEdit* edtPicWidth;
    QLineEdit* edtPicHeight;
    QRadioButton* btnInc;
    QRadioButton* btnCM;
    QRadioButton* btnPix;
    QComboBox* cmbDPI;
    QLabel* imgPic;
    QPushButton* btnClose;
    QPushButton* btnDefault;
    QPushButton* btnSave;

    // The save, defaults and close buttons of pages 1 to 3.
    QPushButton* suiButton1;
    QPushButton* suiButton2;
    QPushButton* suiButton8;
    QPushButton* suiButton4;
    QPushButton* suiButton3;
    QPushButton* suiButton9;
    QPushButton* suiButton6;
    QPushButton* suiButton7;
    QPushButton* suiButton10;
    QPushButton* aboutClose; // page 5

    QString exeDir;
    common::settings::HeadCropSettings headCropSettings{};
    QString autoNamePrefix;
    QString autoNameNumber;
    // The photo size in pixels and its print resolution while page 4 is
    // edited; they go into headCropSettings through its 确定 and 保存设置.
    int32_t editWidth = 0;
    int32_t editHeight = 0;
    int32_t editDpi = 0;
    common::settings::SizePresets presetSizes{};

private:
    // The camera boxes, for the choice every box handler sends.
    enum class CameraBox
    {
        QualitySize,
        Iso,
        PhotoEffect,
        ExposureComp,
        WhiteBalance,
        ExposureMode,
        Aperture,
        ShutterSpeed,
        Flash,
        AutoFocus,
        EvfAutoFocusMode,
        Macro,
    };
    bool cameraConnected() const;
    QComboBox* cameraBox(CameraBox box) const;
    void sendCameraChoice(CameraBox box);
    void sendEosChoice(CameraBox box);
    void sendLenscapChoice(CameraBox box);
    void sendPowerShotChoice(CameraBox box);
    void showManualExposure(bool manual);
    void plainMessage(const QString& text);
    void selectAngle(const QString& text);
    // Applies the camera settings file, or its factory copy, line by line to
    // the PowerShot camera and the dialog; false after telling the operator
    // when it cannot be read.
    bool applyPowerShotSettingsFile(bool defaults);

    void buildControls();
    void connectHandlers();
    void warn(const QString& text);
    // False, after telling the operator, when a settings file was not written.
    bool reportWrite(const QString& path, const platform::Status& written);
    // The delay of the auto move, or nothing after telling the operator.
    std::optional<int> typedDelay();
    // The head-crop record with the preset name and the shooting switches
    // the short form carries.
    common::settings::HeadExtractRecord headExtractRecord(int delay) const;

    // Page 4.
    void buildHeadCropPage(QWidget* page);
    void connectHeadCropHandlers();
    void showHeadCropPage();
    void showPhotoSize();
    void showWidthRatio();
    std::optional<int32_t> typedPixels(const QLineEdit* box) const;
    void refuseDpi();
    bool takePageIntoRecord(bool withTopOffset);
    void loadModelPortrait();
    void drawCropFrame();
    QImage m_portrait;

    Services& m_services;
    Forms& m_forms;
};

} // namespace snapdesk
