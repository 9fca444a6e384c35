// The camera boxes of the system-tools dialog: each choice sent to the
// connected camera, the USB still camera's fixed lists, the PowerShot image
// formats and stored settings, the defaults command and the card format.
#include "TaboutFrm.h"
#include "snapdesk/capture/PowerShotTexts.h"
#include "snapdesk/shell/TmainFrm.h"

#include "common/settings/CameraSettingsFile.h"
#include "platform/cdsdk/cdsdk.h"
#include "platform/paths/Paths.h"
#include "platform/textfile/TextFile.h"
#include "platform/ui/MessageService.h"
#include "platform/winmsg/qt/SurfaceWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <mutex>

namespace snapdesk {

namespace {

using capture::PowerShotSetting;
using platform::ui::MessageIcon;

// ISO and the photo effect are written through the general CdSdk_SetPropertyData call with these
// two identifiers; the other camera values of the settings file have CdSdk calls of their own.
constexpr uint32_t IsoProperty = 0x0800000C;
constexpr uint32_t PhotoEffectProperty = 0x08000B00;
// These texts are data as well as captions: sendPowerShotChoice compares them with the current
// entry of cbAf, and applyPowerShotSettingsFile compares them with the auto focus line of the
// settings file. A changed wording stops both from recognising the lock state.
constexpr auto AutoFocusLock = u"自动对焦锁定";
constexpr auto AutoFocusUnlock = u"自动对焦解除锁定";

// Fills a box with fixed entries and selects one of them, without running its
// handler.
void fillBox(QComboBox* box, const QStringList& entries, int selected)
{
    // The signals stay blocked until the function returns. Otherwise clearing and selecting would
    // run the change handler and send the value just read from the camera straight back to it.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(entries);
    // A value outside the list selects nothing instead of a wrong entry: with four entries, 3
    // selects the last one, while 4 or -1 leaves the box without a choice.
    box->setCurrentIndex(selected >= 0 && selected < box->count() ? selected : -1);
}

// A settings line's value as an unsigned number, when it is one.
std::optional<uint32_t> numberOf(const QString& value)
{
    // Only a whole decimal number counts. " 12 " gives 12, but an empty text, "-1" or "12a" gives
    // nothing, so the caller skips that setting rather than sending a 0.
    bool ok = false;
    const uint number = value.trimmed().toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

} // namespace

// The caption of the main window's start button is the connection state used here. Code that
// changes that caption, or translates it, also changes which commands of this dialog go through.
bool TaboutFrm::cameraConnected() const
{
    return m_forms.mainFrm->btnStart->text() == u"断开相机";
}

// Picks the route by camera kind. Kinds 1 and 2 must be connected first; other kinds pass without
// that test here. Kind 2 sends all but the macro box to sendEosChoice, and kind 1 all but photo
// effect and macro to sendLenscapChoice. What is left over goes to sendPowerShotChoice, whatever
// the kind.
void TaboutFrm::sendCameraChoice(CameraBox box)
{
    TmainFrm& main = *m_forms.mainFrm;
    const int kind = main.cameraKind;
    if ((kind == 1 || kind == 2) && !cameraConnected()) {
        warn(u"请先连接相机!!"_qs);
        return;
    }
    if (kind == 2 && box != CameraBox::Macro)
        sendEosChoice(box);
    else if (kind == 1 && box != CameraBox::PhotoEffect && box != CameraBox::Macro)
        sendLenscapChoice(box);
    else
        sendPowerShotChoice(box);
}

QComboBox* TaboutFrm::cameraBox(CameraBox box) const
{
    switch (box) {
    case CameraBox::QualitySize:
        return cbQS;
    case CameraBox::Iso:
        return cbISO;
    case CameraBox::PhotoEffect:
        return cbPhoto;
    case CameraBox::ExposureComp:
        return cbExposure;
    case CameraBox::WhiteBalance:
        return cbWb;
    case CameraBox::ExposureMode:
        return cbExmode;
    case CameraBox::Aperture:
        return cbAv;
    case CameraBox::ShutterSpeed:
        return cbTv;
    case CameraBox::Flash:
        return cbFlash;
    case CameraBox::AutoFocus:
        return cbAf;
    case CameraBox::EvfAutoFocusMode:
        return cbEvfAFMode;
    case CameraBox::Macro:
        return cbWj;
    }
    // Each enumerator returns above, so this line is reached only by a value outside the
    // enumeration. A new enumerator needs its own case, or it would silently read cbQS.
    return cbQS;
}

void TaboutFrm::sendEosChoice(CameraBox box)
{
    TmainFrm& main = *m_forms.mainFrm;
    ShutterLinkApi& eos = main.shutterLinkApi;
    const int i = cameraBox(box)->currentIndex();
    // Turns the box's row into the camera's code through one of the main window's property maps.
    // The number given to mapped picks the map and must match the setting sent: 0 is the exposure
    // mode, 3 the image quality, 5 ISO. A row without an entry gives 0, and that 0 is what gets
    // sent.
    auto mapped = [&main, i](size_t map) {
        const auto it = main.propertyMaps[map].find(i);
        return it == main.propertyMaps[map].end() ? 0 : static_cast<int>(it->second);
    };
    switch (box) {
    case CameraBox::QualitySize:
        eos.SetImageQuality(mapped(3));
        break;
    case CameraBox::Iso:
        eos.SetISO(mapped(5));
        break;
    case CameraBox::PhotoEffect:
        eos.SetPictureStyle(mapped(7));
        break;
    case CameraBox::ExposureComp:
        eos.SetExposureComp(mapped(4));
        break;
    case CameraBox::WhiteBalance:
        eos.SetWB(mapped(6));
        break;
    case CameraBox::ExposureMode:
        eos.SetAEMode(mapped(0));
        break;
    case CameraBox::Aperture:
        eos.SetAv(mapped(1));
        break;
    case CameraBox::ShutterSpeed:
        eos.SetTv(mapped(2));
        break;
    // Flash and auto focus use the row itself, not a map, and in opposite senses: row 0 turns the
    // flash off, but row 0 turns the live view focus on.
    case CameraBox::Flash:
        eos.FlashOn(i != 0 ? 1 : 0);
        break;
    case CameraBox::AutoFocus:
        eos.EvfAFOn(i == 0 ? 1 : 0);
        break;
    case CameraBox::EvfAutoFocusMode:
        eos.SetEvfAFMode(mapped(8));
        break;
    // sendCameraChoice never routes the macro box here; the case only completes the switch.
    case CameraBox::Macro:
        break;
    }
}

void TaboutFrm::sendLenscapChoice(CameraBox box)
{
    // This test stands before ClearGraphs so that a box with nothing to send does not interrupt
    // the live view.
    if (box == CameraBox::EvfAutoFocusMode)
        return;
    TmainFrm& main = *m_forms.mainFrm;
    LenscapApi& usb = main.lenscapApi;
    const int i = cameraBox(box)->currentIndex();
    // The live view stops while the camera takes the setting.
    main.stillCap->ClearGraphs();
    int mode = 0;
    int aperture = 0;
    int shutter = 0;
    // KD_SetExp takes exposure, mode, shutter and aperture together, so the values the operator
    // did not touch are read from the camera first. Mind the order: KD_GetAE fills aperture before
    // shutter, while KD_SetExp wants shutter before aperture. With exposure 6, mode 1 and shutter
    // 9, choosing aperture row 0 sends KD_SetExp(6, 1, 9, 0).
    auto readExposure = [&] {
        usb.KD_GetAE(&mode, &aperture, &shutter);
        return usb.KD_GetExp();
    };
    switch (box) {
    case CameraBox::QualitySize:
        usb.KD_SetImageResolution(i);
        break;
    case CameraBox::Iso:
        usb.KD_SetISO(i);
        break;
    case CameraBox::ExposureComp:
        // The new exposure is the row itself, so only the other three values are read and the
        // current exposure is not asked for.
        usb.KD_GetAE(&mode, &aperture, &shutter);
        usb.KD_SetExp(i, mode, shutter, aperture);
        break;
    case CameraBox::WhiteBalance:
        usb.KD_SetWB(i);
        break;
    case CameraBox::ExposureMode: {
        const int exposure = readExposure();
        usb.KD_SetExp(exposure, i, shutter, aperture);
        // Row 1 is the manual mode in the list ShowLenscapSettings fills, and only then can
        // aperture and shutter be chosen.
        showManualExposure(i == 1);
        break;
    }
    case CameraBox::Aperture: {
        const int exposure = readExposure();
        usb.KD_SetExp(exposure, mode, shutter, i);
        break;
    }
    case CameraBox::ShutterSpeed: {
        const int exposure = readExposure();
        usb.KD_SetExp(exposure, mode, i, aperture);
        break;
    }
    case CameraBox::Flash: {
        int mainMode = 0;
        int secondMode = 0;
        // The camera takes both flash modes in one call. The second has no box in this dialog, so
        // it is read and handed back unchanged.
        usb.KD_GetFlashMode(&mainMode, &secondMode);
        usb.KD_SetFlashMode(i, secondMode);
        break;
    }
    case CameraBox::AutoFocus:
        usb.KD_SetFocusMode(i);
        break;
    case CameraBox::PhotoEffect:
    case CameraBox::Macro:
    case CameraBox::EvfAutoFocusMode:
        break;
    }
    // Starts the live view again after ClearGraphs. The cases above must therefore leave by break;
    // a return in one of them would leave the picture stopped.
    main.InitWebcam();
}

void TaboutFrm::sendPowerShotChoice(CameraBox box)
{
    TmainFrm& main = *m_forms.mainFrm;
    const int i = cameraBox(box)->currentIndex();
    switch (box) {
    case CameraBox::QualitySize: {
        // cbQS shows the format as text while cbImage2 and cbSize2 hold its two codes in the same
        // row. All three must have the row, which also rejects -1 from an empty box. Choosing row
        // 2 sends the quality code of row 2 with the size code of row 2.
        if (i < 0 || i >= cbImage2->count() || i >= cbSize2->count())
            return;
        cbImage2->setCurrentIndex(i);
        cbSize2->setCurrentIndex(i);
        const auto quality = static_cast<uint16_t>(cbImage2->currentText().toUInt());
        const auto size = static_cast<uint16_t>(cbSize2->currentText().toUInt());
        if (CdSdk_SetImageFormat(main.cdsdkCamera, quality, size) != 0)
            plainMessage(u"set q&s error"_qs);
        return;
    }
    case CameraBox::AutoFocus: {
        // The box may still hold the USB still camera's entries, which name
        // no lock state: nothing is sent for them.
        const QString text = cbAf->currentText();
        if (text != AutoFocusLock && text != AutoFocusUnlock)
            return;
        if (CdSdk_SetAutoFocusLock(main.cdsdkCamera, text == AutoFocusLock ? 1 : 0) != 0)
            plainMessage(u"error"_qs);
        return;
    }
    case CameraBox::EvfAutoFocusMode:
        return;
    case CameraBox::Iso:
        // From here on the row number is handed to the main window together with the setting it
        // belongs to, not the text shown in the box.
        main.ApplyPropertySelection(PowerShotSetting::Iso, i);
        return;
    case CameraBox::PhotoEffect:
        main.ApplyPropertySelection(PowerShotSetting::PhotoEffect, i);
        return;
    case CameraBox::ExposureComp:
        main.ApplyPropertySelection(PowerShotSetting::ExposureComp, i);
        return;
    case CameraBox::WhiteBalance:
        main.ApplyPropertySelection(PowerShotSetting::WhiteBalance, i);
        return;
    case CameraBox::ExposureMode:
        main.ApplyPropertySelection(PowerShotSetting::ExposureMode, i);
        return;
    case CameraBox::Aperture:
        main.ApplyPropertySelection(PowerShotSetting::Aperture, i);
        return;
    case CameraBox::ShutterSpeed:
        main.ApplyPropertySelection(PowerShotSetting::ShutterSpeed, i);
        return;
    case CameraBox::Flash:
        main.ApplyPropertySelection(PowerShotSetting::Flash, i);
        return;
    case CameraBox::Macro:
        main.ApplyPropertySelection(PowerShotSetting::Macro, i);
        return;
    }
}

void TaboutFrm::plainMessage(const QString& text)
{
    m_services.messages.inform(QString(), text, MessageIcon::None, this);
}

void TaboutFrm::showManualExposure(bool manual)
{
    // The two labels follow their boxes, so aperture and shutter look unavailable as a whole
    // outside manual mode.
    for (QWidget* w : std::initializer_list<QWidget*>{cbAv, cbTv, Label26, Label37})
        w->setEnabled(manual);
}

// This handler and those below only name their setting. The value is read later from the current
// row of the box that cameraBox returns, so a handler must run after the box has changed.
void TaboutFrm::cbQS1Change()
{
    sendCameraChoice(CameraBox::QualitySize);
}

void TaboutFrm::cbISOChange()
{
    sendCameraChoice(CameraBox::Iso);
}

void TaboutFrm::cbPhotoChange()
{
    sendCameraChoice(CameraBox::PhotoEffect);
}

void TaboutFrm::cbExposureChange()
{
    sendCameraChoice(CameraBox::ExposureComp);
}

void TaboutFrm::cbWbChange()
{
    sendCameraChoice(CameraBox::WhiteBalance);
}

void TaboutFrm::cbExmodeChange()
{
    sendCameraChoice(CameraBox::ExposureMode);
}

void TaboutFrm::cbAvChange()
{
    sendCameraChoice(CameraBox::Aperture);
}

void TaboutFrm::cbTvChange()
{
    sendCameraChoice(CameraBox::ShutterSpeed);
}

void TaboutFrm::cbFlashChange()
{
    sendCameraChoice(CameraBox::Flash);
}

// Serves cbAf, the focus box. The similarly named cbEvfAFModeChange serves cbEvfAFMode, and the
// two settings take different camera calls.
void TaboutFrm::cbEvfAfChange()
{
    sendCameraChoice(CameraBox::AutoFocus);
}

void TaboutFrm::cbEvfAFModeChange()
{
    sendCameraChoice(CameraBox::EvfAutoFocusMode);
}

void TaboutFrm::cbWjChange()
{
    sendCameraChoice(CameraBox::Macro);
}

// Reads the camera's present values and shows them as rows of fixed lists. The row number is the
// camera's own code in both directions: a KD_GetISO result of 2 selects ISO 200, and choosing ISO
// 400 later sends KD_SetISO(3). Entries must therefore not be sorted, removed or inserted in the
// middle.
void TaboutFrm::ShowLenscapSettings()
{
    TmainFrm& main = *m_forms.mainFrm;
    if (main.cameraKind != 1)
        return;
    LenscapApi& usb = main.lenscapApi;
    fillBox(cbQS, {u"2048 X 1536"_qs, u"1600 X 1200"_qs, u"1024X 768"_qs, u"640 X 480"_qs}, usb.KD_GetResolution());
    // Besides filling boxes, the method also writes this one setting to the camera, each time it
    // runs for kind 1.
    usb.KD_SetImageCompression(0);
    fillBox(cbISO, {u"自动"_qs, u"ISO 100"_qs, u"ISO 200"_qs, u"ISO 400"_qs}, usb.KD_GetISO());
    fillBox(cbWb,
            {u"自动"_qs, u"日光"_qs, u"多云"_qs, u"钨丝灯"_qs, u"荧光灯"_qs, u"黑白"_qs, u"外部闪光灯"_qs, u"手工"_qs},
            usb.KD_GetWB());
    // The list runs from the brightest correction down, so no correction is row 6 and not row 0;
    // row 7 is - 0.3.
    fillBox(cbExposure,
            {u"+ 2.0"_qs,
             u"+ 1.7"_qs,
             u"+ 1.3"_qs,
             u"+ 1.0"_qs,
             u"+ 0.7"_qs,
             u"+ 0.3"_qs,
             u"  0.0"_qs,
             u"- 0.3"_qs,
             u"- 0.7"_qs,
             u"- 1.0"_qs,
             u"- 1.3"_qs,
             u"- 1.7"_qs,
             u"- 2.0"_qs},
            usb.KD_GetExp());
    int mode = 0;
    int aperture = 0;
    int shutter = 0;
    // One call supplies the three boxes that follow, with aperture before shutter. The mode also
    // decides whether the aperture and shutter boxes can be used.
    usb.KD_GetAE(&mode, &aperture, &shutter);
    fillBox(cbExmode, {u"自动"_qs, u"手工"_qs}, mode);
    showManualExposure(mode == 1);
    fillBox(cbAv, {u"大"_qs, u"小"_qs}, aperture);
    // The codes run from long to short times: row 0 is 8 s, row 3 is 1 s and row 9 is 1/60 s.
    fillBox(cbTv,
            {u"8 s"_qs,
             u"4 s"_qs,
             u"2 s"_qs,
             u"1 s"_qs,
             u"1/2 s"_qs,
             u"1/4 s"_qs,
             u"1/8 s"_qs,
             u"1/15 s"_qs,
             u"1/30 s"_qs,
             u"1/60 s"_qs,
             u"1/125 s"_qs,
             u"1/250 s"_qs,
             u"1/500 s"_qs,
             u"1/1000 s"_qs,
             u"1/2000 s"_qs},
            shutter);
    int mainFlash = 0;
    int secondFlash = 0;
    usb.KD_GetFlashMode(&mainFlash, &secondFlash);
    fillBox(cbFlash, {u"自动"_qs, u"关"_qs, u"开"_qs, u"去红眼"_qs}, mainFlash);
    // This replaces the entries of cbAf with focus modes. That is why the PowerShot route checks
    // the text of that box before it sends a lock state.
    fillBox(cbAf, {u"普通模式"_qs, u"宏模式"_qs}, usb.KD_GetFocusMode());
}

void TaboutFrm::LoadImageFormatList()
{
    const CdSdkHandle camera = m_forms.mainFrm->cdsdkCamera;
    // All three boxes stay silent until the method returns, so neither emptying them nor selecting
    // the current format sends a format to the camera.
    const QSignalBlocker quietBox(cbQS);
    const QSignalBlocker quietQuality(cbImage2);
    const QSignalBlocker quietSize(cbSize2);
    // The boxes are emptied before the camera is asked. If it does not answer, they stay empty and
    // show no formats of an earlier camera.
    cbQS->clear();
    cbImage2->clear();
    cbSize2->clear();

    uint16_t currentQuality = 0;
    uint16_t currentSize = 0;
    CdSdkHandle listing = 0;
    if (CdSdk_GetImageFormat(camera, &currentQuality, &currentSize) != 0 ||
        CdSdk_EnumImageFormatStart(camera, &listing) != 0) {
        plainMessage(u"error"_qs);
        return;
    }
    uint16_t quality = 0;
    uint16_t size = 0;
    while (CdSdk_EnumImageFormatNext(listing, &quality, &size) == 0) {
        // A code without a known text is stored as 0xFFFF, that is 65535, but the format still
        // gets its row. Skipping it in one list would shift the rows against each other, and
        // sendPowerShotChoice would then send the wrong pair.
        const uint16_t qualityCode = capture::knownImageQuality(quality) ? quality : 0xFFFF;
        const uint16_t sizeCode = capture::knownImageSize(size) ? size : 0xFFFF;
        cbImage2->addItem(QString::number(qualityCode));
        cbSize2->addItem(QString::number(sizeCode));
        cbQS->addItem(capture::imageSizeText(sizeCode) + u'&' + capture::imageQualityText(qualityCode));
        // The comparison uses the camera's raw codes, not the replaced ones. Two unknown formats
        // look alike in the lists, yet only the one in use is selected.
        if (quality == currentQuality && size == currentSize) {
            cbQS->setCurrentIndex(cbQS->count() - 1);
            cbImage2->setCurrentIndex(cbImage2->count() - 1);
            cbSize2->setCurrentIndex(cbSize2->count() - 1);
        }
    }
    if (CdSdk_EnumImageFormatEnd(listing) != 0)
        plainMessage(u"set image & size  error"_qs);
}

void TaboutFrm::LoadCameraSettings()
{
    // The lists are refreshed only after the file has been applied, so they show what the camera
    // holds afterwards. Without a readable file the boxes stay as they were.
    if (!applyPowerShotSettingsFile(false))
        return;
    m_forms.mainFrm->RefreshCameraProperties();
    LoadImageFormatList();
}

// Each setting is optional: a missing line, or one that does not hold a usable value, is skipped
// and leaves the camera and the dialog as they are. True means the file was read; the results of
// the single camera calls do not change it.
bool TaboutFrm::applyPowerShotSettingsFile(bool defaults)
{
    TmainFrm& main = *m_forms.mainFrm;
    const auto read = common::settings::readCameraSettingsLines(common::settings::cameraSettingsPath(defaults));
    if (!read) {
        m_services.messages.show(
            {u"File Error"_qs, u"读取INI文件失败!"_qs, MessageIcon::None, platform::ui::MessageButtons::OkCancel},
            this);
        return false;
    }
    const QStringList& lines = *read;
    main.inimemo->setPlainText(lines.join(u'\n'));
    auto value = [&lines](common::settings::CameraSettingsLine line) {
        return common::settings::cameraSettingAt(lines, line);
    };
    auto number = [&value](common::settings::CameraSettingsLine line) -> std::optional<uint32_t> {
        const auto text = value(line);
        return text ? numberOf(*text) : std::nullopt;
    };
    // The camera calls below take 16-bit codes, so a number is cut to its low 16 bits; only the
    // zoom position keeps the full 32.
    auto code = [&number](common::settings::CameraSettingsLine line) -> std::optional<uint16_t> {
        const auto n = number(line);
        return n ? std::optional<uint16_t>(static_cast<uint16_t>(*n)) : std::nullopt;
    };
    const CdSdkHandle camera = main.cdsdkCamera;
    using namespace common::settings;

    // The size sent with the value is sizeof *c, 2 bytes here. A change of the type returned by
    // code would also change what the camera receives.
    if (auto c = code(LineIso))
        CdSdk_SetPropertyData(camera, IsoProperty, sizeof *c, &*c);
    if (auto c = code(LinePhotoEffect))
        CdSdk_SetPropertyData(camera, PhotoEffectProperty, sizeof *c, &*c);
    if (auto c = code(LineExposureComp))
        CdSdk_SetExposureComp(camera, *c);
    if (auto c = code(LineWhiteBalance))
        CdSdk_SetWhiteBalance(camera, *c);
    if (auto c = code(LineFlash))
        CdSdk_SetFlashMode(camera, *c, 255);
    if (auto text = value(LineAutoFocus); text && (*text == AutoFocusLock || *text == AutoFocusUnlock)) {
        const bool lock = *text == AutoFocusLock;
        CdSdk_SetAutoFocusLock(camera, lock ? 1 : 0);
        // With the stored settings the box follows the camera, row 0 for locked and row 1 for
        // unlocked, with its handler kept quiet so the lock is not sent twice. The factory
        // settings change the lock without touching the box.
        if (!defaults) {
            const QSignalBlocker quiet(cbAf);
            cbAf->setCurrentIndex(lock ? 0 : 1);
        }
    }
    // Quality and size make up one format and go out in one call, so if either line is missing
    // neither is sent.
    if (auto quality = code(LineQuality), size = code(LineSize); quality && size)
        CdSdk_SetImageFormat(camera, *quality, *size);
    if (auto position = number(LineZoom)) {
        if (defaults) {
            CdSdk_SetZoomPosition(camera, *position);
        } else {
            // The stored zoom goes through the main window while the preview lock is held. The
            // lock ends with this block, before the remaining camera calls.
            std::lock_guard lock(*main.previewLock);
            main.SetZoom(*position, zoomRatio);
        }
    }
    if (auto c = code(LineMacro))
        CdSdk_SetMacro(camera, *c);
    if (auto text = value(LineRotation)) {
        // The text must be stored before rotationTextChanged is called. selectAngle then only
        // brings the box into line and does not run its handler.
        main.rotationText = *text;
        main.rotationTextChanged();
        selectAngle(*text);
    }
    if (auto text = value(LineSaveLocation)) {
        // Any other text leaves the present choice of save location alone.
        if (*text == u"仅计算机")
            rbPc->setChecked(true);
        else if (*text == u"先内存卡")
            rbMp->setChecked(true);
    }
    if (auto text = value(LineTargetFolder)) {
        const QString folder = platform::paths::normalizeFolder(*text);
        const QString own = main.exeDir + u"xwPhoto/"_qs;
        // The folder from the file is taken only with the stored settings, and only when it is not
        // empty and exists. Otherwise the program's own folder is used: with exeDir "D:/app/" that
        // is "D:/app/xwPhoto/", so exeDir has to end with a slash. If the line is absent, the
        // folder in the box stays.
        Edit1->setText(!defaults && !folder.isEmpty() && QDir(folder).exists() ? folder : own);
    }
    if (auto text = value(LineNamingMode))
        selectNamingMode(*text);
    // The exposure mode goes out before aperture and shutter speed, so those two are set under the
    // mode the file asks for.
    if (auto c = code(LineExposureMode))
        CdSdk_SetExposureMode(camera, *c);
    if (auto text = value(LineJpgQuality))
        edtJpgQuality->setText(defaults ? *text : common::settings::leadingDigits(*text));
    if (auto c = code(LineAv))
        CdSdk_SetAperture(camera, *c);
    if (auto c = code(LineTv))
        CdSdk_SetShutterSpeed(camera, *c);
    return true;
}

// Shows an angle without applying it; callers set rotationText themselves. A text that is not in
// the list leaves the selection unchanged.
void TaboutFrm::selectAngle(const QString& text)
{
    const QSignalBlocker quiet(cbAngle);
    if (const int i = cbAngle->findText(text); i >= 0)
        cbAngle->setCurrentIndex(i);
}

void TaboutFrm::ClearCameraControls()
{
    for (QComboBox* box : {cbQS, cbISO, cbPhoto, cbExposure, cbWb, cbFlash, cbWj, cbExmode, cbAv, cbTv}) {
        const QSignalBlocker quiet(box);
        box->clear();
        if (box->isEditable())
            box->clearEditText();
    }
    // These two boxes lose only their selection and keep their entries; the boxes above are
    // emptied because their lists are filled again for the next camera.
    for (QComboBox* box : {cbAf, cbAngle}) {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(-1);
    }
}

// Brings back the factory settings in one of two ways. A PowerShot camera gets the whole factory
// file, after which its lists are read again. For other cameras only the dialog and the rotation
// are reset, and no setting is sent to the camera from here.
void TaboutFrm::suiButton4Click()
{
    TmainFrm& main = *m_forms.mainFrm;
    if (!cameraConnected()) {
        warn(u"请连接相机!!"_qs);
        return;
    }
    // A PowerShot camera is connected only while the chooser's last pick was
    // one and no other kind has connected since.
    if (main.cameraKind == 0 && main.powerShotChosen != 0) {
        if (!applyPowerShotSettingsFile(true))
            return;
        cbAutoMove->setChecked(false);
        cbMultiPic->setChecked(false);
        edtDelayTime->setText(u"3"_qs);
        // This comes after the file has been applied, because the naming line can change rbDb, and
        // the database group must follow the final choice.
        rgDBAuto->setEnabled(rbDb->isChecked());
        main.RefreshCameraProperties();
        LoadImageFormatList();
        main.lblState->setText(u"打开默认设置成功"_qs);
        return;
    }

    // The non-zero flag selects the factory file. If it has no angle, the picture goes back to 0度.
    const QString angle = ReadCameraSetting(u"旋转角度"_qs, 1);
    main.rotationText = angle.isEmpty() ? u"0度"_qs : angle;
    main.rotationTextChanged();
    selectAngle(main.rotationText);
    main.invalidatePreview();
    // The factory folder on the drive root of the program's own system.
    Edit1->setText(platform::paths::normalizeFolder(u"C:\\Program Files\\Pictaro\\xwphoto\\"));
    // Only the two texts tested here select their mode; automatic naming is the fallback for
    // anything else, including a missing file or key.
    const QString naming = ReadCameraSetting(u"命名方式"_qs, 1);
    if (naming == u"按数据库")
        rbDb->setChecked(true);
    else if (naming == u"手工命名")
        rbHandName->setChecked(true);
    else
        rbAuto->setChecked(true);
    edtJpgQuality->setText(u"80"_qs);
    main.lblState->setText(u"打开默认设置成功"_qs);
    cbAutoMove->setChecked(false);
    edtDelayTime->setText(u"3"_qs);
    // As on the PowerShot route, the group is switched only after the naming mode is settled.
    rgDBAuto->setEnabled(rbDb->isChecked());
}

void TaboutFrm::suiButton11Click()
{
    if (!cameraConnected()) {
        warn(u"请连接相机!!"_qs);
        return;
    }
    // Formatting cannot be undone, so only an explicit 确定 goes on; any other answer ends the
    // command before the camera is touched.
    const platform::ui::Answer answer = m_services.messages.show({mainMessageCaption(),
                                                                  u"格式化将清空所有数据，是否继续？"_qs,
                                                                  MessageIcon::Warning,
                                                                  platform::ui::MessageButtons::OkCancel,
                                                                  {u"确定"_qs, u"取消"_qs}},
                                                                 this);
    if (answer != platform::ui::Answer::Ok)
        return;
    const CdSdkHandle camera = m_forms.mainFrm->cdsdkCamera;
    CdSdkHandle listing = 0;
    if (CdSdk_EnumVolumeStart(camera, &listing) == 0) {
        uint32_t count = 0;
        CdSdk_GetVolumeCount(listing, &count);
        CdSdkHandle volume = 0;
        // Formats each volume the listing yields, not just the first, so a camera with two cards
        // loses the contents of both.
        while (CdSdk_EnumVolumeNext(listing, &volume) == 0)
            CdSdk_FormatVolume(volume);
        // Closes the listing inside the block, since there is one to close only when
        // EnumVolumeStart succeeded.
        CdSdk_EnumVolumeEnd(listing);
    }
    warn(u"格式化完毕!!"_qs);
}

} // namespace snapdesk
