// The PowerShot camera's viewfinder, zoom, orientation events and property
// lists.
#include "PreviewDrawing.h"
#include "TmainFrm.h"
#include "snapdesk/imaging/ImageOps.h"
#include "snapdesk/settings/TaboutFrm.h"

#include "platform/sync/Event.h"
#include "platform/ui/MessageService.h"
#include "platform/winmsg/qt/SurfaceWidget.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <cstring>

namespace snapdesk {

// Drives a camera through the CdSdk calls: live preview, zoom, and selection lists of the values
// it offers. Frames enter through OnViewfinderFrame, which crops and turns them under previewLock
// and then signals frameReady, so that ViewfinderThread draws the result. zoomRatio joins zoom and
// preview: tbZoomMouseUp sets it under the same lock, and the frame callback crops by it once it
// reaches 1. The property lists come in pairs, texts for the dialog and raw codes beside them,
// kept row for row alike so that ApplyPropertySelection can turn a chosen row into a camera code.
// After a setting is changed, RefreshCameraProperties reads the lists anew.
double zoomRatio = 0;

// The calls of one setting that has its own current-value and enumeration
// calls.
struct EnumeratedSetting
{
    capture::PowerShotSetting setting;
    CdSdkStatus (*current)(CdSdkHandle, uint16_t*);
    CdSdkStatus (*begin)(CdSdkHandle, CdSdkHandle*);
    // Takes the listing handle that begin handed out, not the camera; fillEnumerated stops at the
    // first status other than 0.
    CdSdkStatus (*next)(CdSdkHandle, uint16_t*);
    CdSdkStatus (*end)(CdSdkHandle);
};

namespace {

using capture::PowerShotSetting;
using platform::ui::MessageIcon;

constexpr uint32_t FrameKind = 1;
constexpr uint32_t OrientationEvent = 31;
constexpr uint32_t ZoomRatioProperty = 0x0300;
constexpr uint32_t IsoProperty = 0x0800000C;
constexpr uint32_t PhotoEffectProperty = 0x08000B00;
constexpr int FrameWidth = 320;
constexpr int FrameHeight = 240;

// Only the low 16 bits count as an error code: 0x00010000 passes as success, 0x00010007 as a
// failure. The enumeration loops test the whole status against 0 instead.
bool failed(CdSdkStatus status)
{
    return (status & 0xFFFF) != 0;
}

// Adapts the flash call, which hands out two values, to the one-code signature EnumeratedSetting
// needs; the second value is dropped.
CdSdkStatus currentFlashMode(CdSdkHandle camera, uint16_t* code)
{
    uint16_t second = 0;
    return CdSdk_GetFlashMode(camera, code, &second);
}

// clang-format off
constexpr EnumeratedSetting ExposureCompCalls{PowerShotSetting::ExposureComp, CdSdk_GetExposureComp,
    CdSdk_EnumExposureCompStart, CdSdk_EnumExposureCompNext, CdSdk_EnumExposureCompEnd};
constexpr EnumeratedSetting FlashCalls{PowerShotSetting::Flash, currentFlashMode,
    CdSdk_EnumFlashModeStart, CdSdk_EnumFlashModeNext, CdSdk_EnumFlashModeEnd};
constexpr EnumeratedSetting WhiteBalanceCalls{PowerShotSetting::WhiteBalance, CdSdk_GetWhiteBalance,
    CdSdk_EnumWhiteBalanceStart, CdSdk_EnumWhiteBalanceNext, CdSdk_EnumWhiteBalanceEnd};
constexpr EnumeratedSetting MacroCalls{PowerShotSetting::Macro, CdSdk_GetMacro,
    CdSdk_EnumMacroStart, CdSdk_EnumMacroNext, CdSdk_EnumMacroEnd};
constexpr EnumeratedSetting ExposureModeCalls{PowerShotSetting::ExposureMode, CdSdk_GetExposureMode,
    CdSdk_EnumExposureModeStart, CdSdk_EnumExposureModeNext, CdSdk_EnumExposureModeEnd};
constexpr EnumeratedSetting ApertureCalls{PowerShotSetting::Aperture, CdSdk_GetAperture,
    CdSdk_EnumApertureStart, CdSdk_EnumApertureNext, CdSdk_EnumApertureEnd};
constexpr EnumeratedSetting ShutterSpeedCalls{PowerShotSetting::ShutterSpeed, CdSdk_GetShutterSpeed,
    CdSdk_EnumShutterSpeedStart, CdSdk_EnumShutterSpeedNext, CdSdk_EnumShutterSpeedEnd};
// clang-format on

// Appends one allowed value to the dialog list and its code to the code
// list, selecting both when it is the camera's current value.
void appendValue(PowerShotSetting setting, QComboBox* dialog, QComboBox* codes, uint16_t code, uint16_t current)
{
    // Both lists grow by one row in the same call, so a row index means the same value in each.
    // ApplyPropertySelection depends on this.
    dialog->addItem(capture::powerShotValueText(setting, code));
    codes->addItem(QString::number(code));
    if (code == current) {
        dialog->setCurrentIndex(dialog->count() - 1);
        codes->setCurrentIndex(codes->count() - 1);
    }
}

} // namespace

// Viewfinder.

void TmainFrm::suiButton2Click()
{
    if (viewfinderSupported == 0)
        return;
    // A failed lock is only reported; the switch is attempted all the same.
    if (failed(CdSdk_LockUI(cdsdkCamera)))
        m_services.messages.inform(QString(), u"LockError"_qs, MessageIcon::None, this);
    // On false, StartViewfinder or StopViewfinder has already unlocked the camera's controls, so
    // the unlock below is skipped. On true, the unlock is left to this method, which tries it a
    // second time if the first fails.
    const bool goOn = viewfinderOn == 0 ? StartViewfinder() : StopViewfinder();
    if (!goOn)
        return;
    if (failed(CdSdk_UnlockUI(cdsdkCamera)))
        CdSdk_UnlockUI(cdsdkCamera);
}

bool TmainFrm::StartViewfinder()
{
    // Created at the first start and kept for later ones. Auto-reset lets each signal wake the
    // drawing thread once.
    if (!frameReady)
        frameReady = std::make_unique<platform::sync::Event>(m_services.clock, platform::sync::Event::Mode::AutoReset);
    // Set before the thread starts, because the thread ends as soon as it wakes and finds 0 here.
    // The reset drops a signal left from an earlier run. The earlier thread must have been joined
    // by now: assigning over a joinable std::thread terminates the program.
    viewfinderOn = 1;
    frameReady->reset();
    m_viewfinderThread = std::thread([this] { ViewfinderThread(); });

    const CdSdkStatus status =
        CdSdk_StartViewfinder(cdsdkCamera, 1, &TmainFrm::OnViewfinderFrame, reinterpret_cast<uintptr_t>(this));
    const uint32_t code = status & 0xFFFF;
    if (code == 7 || code == 97) {
        // The camera refused: no drawing thread is left waiting for frames
        // that will not come, and the next switch tries a start again.
        EndViewfinderThread();
        CdSdk_UnlockUI(cdsdkCamera);
        return false;
    }
    return true;
}

bool TmainFrm::StopViewfinder()
{
    // When the camera does not stop, the flag and the drawing thread stay as they are, so the next
    // click tries to stop again.
    if (failed(CdSdk_StopViewfinder(cdsdkCamera))) {
        CdSdk_UnlockUI(cdsdkCamera);
        return false;
    }
    EndViewfinderThread();
    return true;
}

void TmainFrm::EndViewfinderThread()
{
    // The flag must be cleared before the event is set: the woken thread checks it straight away,
    // and would otherwise draw once more and go back to waiting while the join below blocks.
    viewfinderOn = 0;
    if (frameReady)
        frameReady->set();
    // The drawing thread takes no lock the caller holds and waits on nothing
    // but the event, so it always ends.
    if (m_viewfinderThread.joinable())
        m_viewfinderThread.join();
}

void TmainFrm::ViewfinderThread()
{
    for (;;) {
        // Frames that arrive faster than they are drawn merge into one signal, so the thread draws
        // the newest picture and not a backlog.
        frameReady->wait();
        if (viewfinderOn == 0)
            return;
        // Keeps the frame callback from rewriting viewfinderImage while it is being drawn.
        std::lock_guard lock(*previewLock);
        const int angle = viewAngle;
        // The preview area is 336 by 448. A level picture keeps 4:3 as 336 by 252 and is centred
        // by the top margin (448 - 252) / 2 = 98; a picture turned by 90 or 270 fills the area.
        const QRect destination = angle == 0 || angle == 180 ? QRect(0, 98, 336, 252) : QRect(0, 0, 336, 448);
        drawPreview(previewDC, viewfinderImage, destination);
    }
}

// Called by the SDK for each frame; context is the window pointer given to CdSdk_StartViewfinder.
// Other kinds of data and null frames are ignored, and a frame that cannot be loaded returns
// before the signal, so no redraw follows it.
uint32_t TmainFrm::OnViewfinderFrame(const void* frame, uint32_t size, uint32_t kind, uintptr_t context)
{
    auto* main = reinterpret_cast<TmainFrm*>(context);
    if (kind != FrameKind || main == nullptr || frame == nullptr)
        return 0;
    {
        std::lock_guard lock(*main->previewLock);
        if (!viewfinderFrame.LoadFromDib(static_cast<const uint8_t*>(frame), size))
            return 0;
        snapdesk::imaging::C24BitMap cropped;
        const snapdesk::imaging::C24BitMap* picture = &viewfinderFrame;
        // Below 1 there is nothing to crop: 0 is the starting value and -1 is what SetZoom leaves
        // within the optical range. At ratio 2.0 the cut is 160 by 120 from (80, 60), the middle
        // of a 320 by 240 frame.
        if (zoomRatio >= 1.0) {
            const int w = static_cast<int>(FrameWidth / zoomRatio);
            const int h = static_cast<int>(FrameHeight / zoomRatio);
            int x = FrameWidth / 2 - w / 2;
            int y = FrameHeight / 2 - h / 2;
            // A frame of another size keeps the rectangle inside it.
            x = std::clamp(x, 0, std::max(0, viewfinderFrame.width() - 1));
            y = std::clamp(y, 0, std::max(0, viewfinderFrame.height() - 1));
            // Width and height are cut down to what remains right of x and below y. With a frame
            // 100 wide and ratio 2.0, x is 80 and the width becomes min(160, 20) = 20.
            snapdesk::imaging::CropRect(viewfinderFrame,
                                        cropped,
                                        x,
                                        y,
                                        std::min(w, viewfinderFrame.width() - x),
                                        std::min(h, viewfinderFrame.height() - y));
            picture = &cropped;
        }
        switch (main->viewAngle.load()) {
        case 90:
            picture->Rotate90(viewfinderImage);
            break;
        case 180:
            picture->Rotate180(viewfinderImage);
            break;
        case 270:
            picture->Rotate270(viewfinderImage);
            break;
        default:
            viewfinderImage.CopyFrom(*picture);
            break;
        }
    }
    // Signalled after the lock's scope has closed, so the woken thread does not run straight into
    // a lock still held here.
    if (main->frameReady)
        main->frameReady->set();
    return 0;
}

uint32_t TmainFrm::OnCameraEvent(uint32_t event, const void* data, uint32_t dataSize, uintptr_t context)
{
    auto* main = reinterpret_cast<TmainFrm*>(context);
    if (event != OrientationEvent || main == nullptr)
        return 0;
    // A fixed angle of 0 or more overrides whatever the camera reports; a negative one lets the
    // camera decide.
    if (const int fixed = main->m_fixedViewAngle.load(); fixed >= 0) {
        main->viewAngle = fixed;
    } else if (data != nullptr && dataSize >= 6) {
        uint16_t orientation = 0;
        // The orientation is two bytes at offset 4, hence the minimum of 6 bytes above. Copying
        // avoids an unaligned read. Values 0 to 3 become 0, 90, 180 and 270 degrees; a larger
        // value keeps the previous angle.
        std::memcpy(&orientation, static_cast<const uint8_t*>(data) + 4, sizeof orientation);
        if (orientation <= 3)
            main->viewAngle = orientation * 90;
    }
    main->invalidatePreview();
    return 0;
}

void TmainFrm::invalidatePreview()
{
    clearPreview(previewDC);
}

// Zoom.

void TmainFrm::LoadZoomRange()
{
    uint32_t largest = 0;
    uint32_t optical = 0;
    CdSdk_GetZoomBounds(cdsdkCamera, &largest, &optical);
    zoomMax = largest;
    // Setting the maximum and the value here would otherwise emit the slider's change signals as
    // if the user had moved it.
    const QSignalBlocker quiet(tbZoom);
    tbZoom->setMaximum(static_cast<int>(zoomMax));
    uint32_t position = 0;
    CdSdk_GetZoomPosition(cdsdkCamera, &position);
    // The slider runs opposite to the camera's position: with zoomMax 10 and position 3 it stands
    // at 7, and tbZoomMouseUp turns that back into 10 - 7 = 3.
    tbZoom->setValue(static_cast<int>(zoomMax - position));
}

// Moves the zoom and works out how far the preview must be cropped. Up to the optical limit the
// ratio is -1, meaning no crop. Beyond it, the ratio property is read at the optical limit and
// again at the target, and their quotient is the crop: readings of 100 and then 50 give 2.0.
CdSdkStatus TmainFrm::SetZoom(uint32_t position, double& ratio)
{
    uint32_t largest = 0;
    uint32_t optical = 0;
    CdSdk_GetZoomBounds(cdsdkCamera, &largest, &optical);
    ratio = -1.0;
    if (position <= optical)
        return CdSdk_SetZoomPosition(cdsdkCamera, position);

    // This stop at the optical limit supplies the reference reading, so it must come before the
    // move to the target.
    CdSdk_SetZoomPosition(cdsdkCamera, optical);
    uint16_t first = 0;
    uint32_t size = sizeof first;
    CdSdk_GetPropertyData(cdsdkCamera, ZoomRatioProperty, &size, &first);
    CdSdk_SetZoomPosition(cdsdkCamera, position);
    uint16_t second = 0;
    size = sizeof second;
    const CdSdkStatus status = CdSdk_GetPropertyData(cdsdkCamera, ZoomRatioProperty, &size, &second);
    // A second reading of 0 leaves the ratio at -1, which avoids a division by zero and turns
    // cropping off.
    if (second != 0)
        ratio = static_cast<double>(first) / static_cast<double>(second);
    return status;
}

void TmainFrm::tbZoomMouseUp()
{
    if (cameraKind == 1) {
        lenscapApi.KD_Zoom(tbZoom->value() * 10);
        return;
    }
    {
        // SetZoom passes through -1 on its way to the final ratio; the lock keeps the frame
        // callback from seeing that. It is released before the lists are read again.
        std::lock_guard lock(*previewLock);
        SetZoom(zoomMax - static_cast<uint32_t>(tbZoom->value()), zoomRatio);
    }
    RefreshCameraProperties();
}

// Property lists.

void TmainFrm::RefreshCameraProperties()
{
    FillExposureCompList();
    FillFlashModeList();
    FillIsoList();
    FillPhotoEffectList();
    LoadZoomRange();
    FillWhiteBalanceList();
    FillMacroList();
    FillExposureModeList();
    FillApertureList();
    FillShutterSpeedList();
}

void TmainFrm::FillExposureCompList()
{
    fillEnumerated(ExposureCompCalls, m_forms.aboutFrm->cbExposure, cbExposure2, nullptr);
}

void TmainFrm::FillFlashModeList()
{
    fillEnumerated(FlashCalls, m_forms.aboutFrm->cbFlash, cbFlash2, nullptr);
}

void TmainFrm::FillWhiteBalanceList()
{
    fillEnumerated(WhiteBalanceCalls, m_forms.aboutFrm->cbWb, cbWb2, nullptr);
}

void TmainFrm::FillMacroList()
{
    fillEnumerated(MacroCalls, m_forms.aboutFrm->cbWj, cbWj2, nullptr);
}

void TmainFrm::FillExposureModeList()
{
    fillEnumerated(ExposureModeCalls, m_forms.aboutFrm->cbExmode, cbExmode2, nullptr);
}

void TmainFrm::FillApertureList()
{
    // Passing a label makes fillEnumerated enable or disable this list and its label; lists given
    // nullptr stay enabled as they were.
    fillEnumerated(ApertureCalls, m_forms.aboutFrm->cbAv, cbAv2, m_forms.aboutFrm->Label26);
}

void TmainFrm::FillShutterSpeedList()
{
    fillEnumerated(ShutterSpeedCalls, m_forms.aboutFrm->cbTv, cbTv2, m_forms.aboutFrm->Label37);
}

void TmainFrm::FillIsoList()
{
    fillFromProperty(PowerShotSetting::Iso, IsoProperty, m_forms.aboutFrm->cbISO, cbISO2);
}

void TmainFrm::FillPhotoEffectList()
{
    fillFromProperty(PowerShotSetting::PhotoEffect, PhotoEffectProperty, m_forms.aboutFrm->cbPhoto, cbPhoto2);
}

void TmainFrm::fillEnumerated(const EnumeratedSetting& calls, QComboBox* dialog, QComboBox* codes, QLabel* label)
{
    // Clearing, adding and selecting would each emit index changes; the blockers last until
    // return, on the early exits too.
    const QSignalBlocker quietDialog(dialog);
    const QSignalBlocker quietCodes(codes);
    dialog->clear();
    codes->clear();
    // The aperture and shutter lists (those with a label) show whether the
    // camera offers them now.
    auto available = [&](bool on) {
        if (!label)
            return;
        if (!on)
            dialog->setCurrentIndex(-1);
        dialog->setEnabled(on);
        label->setEnabled(on);
    };

    uint16_t current = 0;
    if (failed(calls.current(cdsdkCamera, &current))) {
        available(false);
        return;
    }
    CdSdkHandle listing = 0;
    // A failed start may still have handed out a handle, so a non-zero one is closed before
    // leaving.
    if (failed(calls.begin(cdsdkCamera, &listing))) {
        if (listing != 0)
            calls.end(listing);
        available(false);
        return;
    }
    available(true);
    uint16_t code = 0;
    while (calls.next(listing, &code) == 0)
        appendValue(calls.setting, dialog, codes, code, current);
    // If closing the listing fails, a labelled list keeps its rows but loses its selection and is
    // disabled.
    if (failed(calls.end(listing)))
        available(false);
}

// Fills a list pair for a setting reached by property code. The lists are cleared first, so they
// stay empty if the property is not among those the camera enumerates, or if a read fails.
void TmainFrm::fillFromProperty(PowerShotSetting setting, uint32_t property, QComboBox* dialog, QComboBox* codes)
{
    const QSignalBlocker quietDialog(dialog);
    const QSignalBlocker quietCodes(codes);
    dialog->clear();
    codes->clear();

    CdSdkHandle properties = 0;
    if (failed(CdSdk_EnumPropertyStart(cdsdkCamera, &properties)))
        return;
    CdSdkPropertyRecord record{};
    bool found = false;
    while (CdSdk_EnumPropertyNext(properties, &record) == 0) {
        if (record.code == property) {
            found = true;
            break;
        }
    }
    // From here on every exit must close the property enumeration, which stays open while the
    // values are listed.
    auto endProperties = [&] { CdSdk_EnumPropertyEnd(properties); };
    if (!found) {
        endProperties();
        return;
    }
    uint16_t current = 0;
    uint32_t size = sizeof current;
    if (failed(CdSdk_GetPropertyData(cdsdkCamera, property, &size, &current))) {
        endProperties();
        return;
    }
    CdSdkHandle values = 0;
    uint32_t valueSize = 0;
    if (failed(CdSdk_EnumPropertyValueStart(cdsdkCamera, property, &values, &valueSize))) {
        endProperties();
        return;
    }
    // The buffer holds two bytes, so values of another size are not read and the lists stay empty.
    if (valueSize == sizeof(uint16_t)) {
        uint16_t code = 0;
        while (CdSdk_EnumPropertyValueNext(values, sizeof code, &code) == 0)
            appendValue(setting, dialog, codes, code, current);
    }
    CdSdk_EnumPropertyValueEnd(values);
    endProperties();
}

void TmainFrm::ApplyPropertySelection(PowerShotSetting setting, int index)
{
    QComboBox* codes = codeList(setting);
    if (index < 0 || index >= codes->count())
        return;
    {
        const QSignalBlocker quiet(codes);
        // Moves the code list to the row chosen in the dialog, without signals, so that its text
        // is the code to send.
        codes->setCurrentIndex(index);
    }
    // The rows hold decimal text written by appendValue, so a row reading "100" sends the code
    // 100.
    const auto code = static_cast<uint16_t>(codes->currentText().toUInt());
    CdSdkStatus status = 0;
    switch (setting) {
    case PowerShotSetting::ExposureComp:
        status = CdSdk_SetExposureComp(cdsdkCamera, code);
        break;
    case PowerShotSetting::Flash:
        status = CdSdk_SetFlashMode(cdsdkCamera, code, 255);
        break;
    case PowerShotSetting::Iso:
        status = CdSdk_SetPropertyData(cdsdkCamera, IsoProperty, sizeof code, &code);
        break;
    case PowerShotSetting::PhotoEffect:
        status = CdSdk_SetPropertyData(cdsdkCamera, PhotoEffectProperty, sizeof code, &code);
        break;
    case PowerShotSetting::WhiteBalance:
        status = CdSdk_SetWhiteBalance(cdsdkCamera, code);
        break;
    case PowerShotSetting::Macro:
        status = CdSdk_SetMacro(cdsdkCamera, code);
        break;
    case PowerShotSetting::ExposureMode:
        status = CdSdk_SetExposureMode(cdsdkCamera, code);
        break;
    case PowerShotSetting::Aperture:
        status = CdSdk_SetAperture(cdsdkCamera, code);
        break;
    case PowerShotSetting::ShutterSpeed:
        status = CdSdk_SetShutterSpeed(cdsdkCamera, code);
        break;
    }
    // The settings with their own calls are read again even after a refusal, which brings the
    // lists back to the camera's actual value. The two set by property code are read again only on
    // status 0.
    const bool byProperty = setting == PowerShotSetting::Iso || setting == PowerShotSetting::PhotoEffect;
    if (!byProperty || status == 0)
        RefreshCameraProperties();
}

QComboBox* TmainFrm::codeList(PowerShotSetting setting) const
{
    switch (setting) {
    case PowerShotSetting::ExposureComp:
        return cbExposure2;
    case PowerShotSetting::Flash:
        return cbFlash2;
    case PowerShotSetting::Iso:
        return cbISO2;
    case PowerShotSetting::PhotoEffect:
        return cbPhoto2;
    case PowerShotSetting::WhiteBalance:
        return cbWb2;
    case PowerShotSetting::Macro:
        return cbWj2;
    case PowerShotSetting::ExposureMode:
        return cbExmode2;
    case PowerShotSetting::Aperture:
        return cbAv2;
    case PowerShotSetting::ShutterSpeed:
        return cbTv2;
    }
    return cbExposure2;
}

} // namespace snapdesk
