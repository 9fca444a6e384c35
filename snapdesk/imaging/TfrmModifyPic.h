#pragma once

#include "CropFrame.h"
#include "ReplaceBKBinding.h"
#include "snapdesk/core/TForm.h"

#include "common/settings/PhotoOptimizeFile.h"
#include "platform/base/Result.h"

#include <QImage>
#include <QPoint>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QColorDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QToolButton;

namespace snapdesk {

namespace imaging {
class JpgVSbmpBinding;
}

// The photo editor "修改框": the operator redoes the crop of a saved ID photo
// by hand on the uncropped shot it was cut from (turning it first when
// needed), improves contrast and background, and saves the result over the
// photo or as a copy elsewhere. The caller sets the handed-over members and
// calls showModalDialog(); `saved` tells whether the photo was saved. The
// left pane shows the shot with the crop frame, the right pane the result.
// Its pictures pass through BMP work files in the process's private work
// folder. Created once at start-up; user-interface thread only.
class TfrmModifyPic : public TForm
{
    Q_OBJECT

public:
    TfrmModifyPic(Services& services, Forms& forms);
    ~TfrmModifyPic() override;

    // FormShow, the modal run, FormClose. A photo or shot that cannot be
    // opened is reported and the dialog is not shown (Rejected).
    int showModalDialog();

    // Handlers.
    void FormCreate();
    void FormDestroy();
    bool FormShow();
    void FormClose();
    void btnLeftRol90Click();
    void btnRightRol90Click();
    void btnLeftRol180Click();
    void btnNotRolClick();
    void sSpinedtDegreeChange();
    void suitempButton1Click(); // 裁剪
    void suitempButton2Click(); // 存盘
    void suiButton3Click();     // 另存为
    void imgOriginalMouseDown(QPoint point);
    void imgOriginalMouseMove(QPoint point);
    void imgOriginalMouseUp(QPoint point);
    void cbRatioClick();
    void cbClipClick();
    void edtDHeightChange();
    void edtDOffsetChange();
    void btnOptimizeClick();
    void btnCancelClick();
    void cbSetContrastClick();
    void chbAutoContrastClick();
    void tbLightnessChange();
    void tbBrightnessChange();
    void chbBKClick();
    void btSelectColorClick();
    void suiButton1Click(); // 保存设置

    // Puts an optimisation record into the controls (and keeps it as
    // `optimizeSettings`), as each showing does with the settings file. The
    // main window hands in its record at start-up.
    void loadOptimizeSettings(const common::settings::PhotoOptimizeRecord& record);

    // The background replacement the controls ask for, as they stand.
    imaging::BackgroundSettings backgroundSettings() const;

    // Controls.
    QLabel* imgOriginal;
    QLabel* imgAfterHandle;
    QGroupBox* suiGroupBox3;
    QToolButton* btnLeftRol90;
    QToolButton* btnLeftRol180;
    QToolButton* btnRightRol90;
    QToolButton* btnNotRol;
    QSpinBox* sSpinedtDegree;
    QCheckBox* cbRatio;
    QCheckBox* cbClip;
    QGroupBox* gbHeadParam;
    QLineEdit* edtDHeight;
    QLineEdit* edtDOffset;
    QPushButton* btnCut;
    QLabel* Label3;
    QLineEdit* edtFileName;
    QPushButton* Button2;
    QPushButton* suiButton3;

    // The optimisation side channel "优化处理" and its controls.
    QPushButton* optimizeTab;
    QFrame* scOptimize;
    QCheckBox* cbSetContrast;
    QGroupBox* rgAutoContrast;
    QSlider* tbLightness;
    QSlider* tbBrightness;
    QCheckBox* chbAutoContrast;
    QCheckBox* chbBK;
    QGroupBox* rgBK;
    QRadioButton* rbDeepBg;
    QRadioButton* rbLightBg;
    QLabel* lbAverage;
    QSpinBox* seAverage;
    QLabel* lbBlur;
    QSpinBox* seBlur;
    QLabel* LblRadius;
    QSpinBox* seRadius;
    QPushButton* btSelectColor;
    QLineEdit* edtBKColor;
    QPushButton* btnOptimize;
    QPushButton* btnCancel;
    QPushButton* suiButton1;
    QColorDialog* colorDlg;

    // Handed over by the caller.
    QString photoName;    // in and out: the photo's file name, replaced on save
    QString photoPath;    // in and out: its full path, replaced on save
    QString fullShotPath; // in: the uncropped shot (JPEG)
    QString exeDir;       // in: the program folder, ending in "/"
    unsigned photoWidth = 248;
    unsigned photoHeight = 330;
    int jpegQuality = 100;
    common::settings::PhotoOptimizeRecord optimizeSettings = common::settings::photoOptimizeDefaults();
    int saved = 0; // out: 1 after "存盘" or "另存为"

    // Internal state, visible to tests.
    QString fullShotBmpPath;
    QString cutBmpPath;
    QImage displayBitmap;
    double displayScale = 1.0;
    int rotationAngle = 0;
    int backgroundReplaced = 0;
    int ready = 0;
    imaging::CropFrame frame;

    static constexpr int displayBoxWidth = 482;
    static constexpr int displayBoxHeight = 344;

private:
    void buildControls();
    void buildOptimizeControls();
    void connectHandlers();
    imaging::JpgVSbmpBinding& convert();
    QString workFile(QStringView name) const;
    void tell(const QString& text);
    void report(const QString& text, const platform::Error& error);
    platform::Status prepareWorkFiles();
    bool turnDisplay(int angle);
    void turnBy(int angle);
    void showOriginal(const QString& bmpPath, int width, int height);
    void showResult(const QString& bmpPath);
    void drawFrame(QPoint a, QPoint b);
    void drawStoredFrame();
    void applyCursor(imaging::CropFrame::Cursor cursor);
    imaging::CropFrame::Proportions proportions() const;
    void readClipSettings(int shownWidth, int shownHeight);
    bool guideEditChange(QLineEdit* edit, unsigned limit, int& member);
    platform::Status encodeShownPhoto(const QString& target);
    platform::Status contrastInto(const QString& source, const QString& target);
    void livePreview();
    void setSwatchColour(uint32_t colour);
    uint32_t swatchColour() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QString m_workDir;
    int m_shownWidth = 0;
    int m_shownHeight = 0;
};

} // namespace snapdesk
