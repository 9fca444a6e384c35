// The main window's camera connection, the EOS camera's property and
// live-view messages, and the webcam preview.
#include "PreviewDrawing.h"
#include "TmainFrm.h"
#include "snapdesk/capture/PowerShotTransfer.h"
#include "snapdesk/capture/SdkFileStream.h"
#include "snapdesk/capture/TForm2.h"
#include "snapdesk/imaging/ImageOps.h"
#include "snapdesk/settings/TaboutFrm.h"

#include "common/settings/CameraSettingsFile.h"
#include "platform/jpgvsbmp/BmpFormat.h"
#include "platform/paths/Paths.h"
#include "platform/sync/Event.h"
#include "platform/ui/MessageService.h"
#include "platform/winmsg/MessageLoop.h"
#include "platform/winmsg/qt/SurfaceWidget.h"
#include "platform/winmsg/winmsg.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace snapdesk {

snapdesk::imaging::C24BitMap viewfinderFrame;
snapdesk::imaging::C24BitMap viewfinderImage;
int viewfinderSupported = 0;

namespace {

using platform::ui::MessageIcon;

constexpr auto NotConnected = u"连接相机";
constexpr auto Connected = u"断开相机";
constexpr std::chrono::milliseconds EosSettleTime{1000};

// What the still-capture callbacks reach, set before a graph runs: they are
// called on the library's thread and touch nothing else of the main window.
// The angle is a code the user-interface thread stores whole, so a frame
// never reads a rotation text that is being replaced.
enum class FrameAngle : int
{
    Upright, // "0度" or "自动"
    Left,    // "270度"
    HalfTurn,
    Right, // "90度"
    None,
};
std::atomic<HWND> webcamPreview{nullptr};
std::atomic<platform::sync::Event*> webcamCaptureEvent{nullptr};
std::atomic<FrameAngle> webcamAngle{FrameAngle::Upright};

FrameAngle angleOf(const QString& text)
{
    if (text == u"0度" || text == u"自动")
        return FrameAngle::Upright;
    if (text == u"270度")
        return FrameAngle::Left;
    if (text == u"180度")
        return FrameAngle::HalfTurn;
    if (text == u"90度")
        return FrameAngle::Right;
    return FrameAngle::None;
}

// Shows a text in a combo of the tools dialog: the edit text of an editable
// combo, else the item of that text (none when it has no such item).
void showComboText(QComboBox* combo, const QString& text)
{
    const QSignalBlocker quiet(combo);
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentIndex(combo->findText(text));
}

// The length of a BMP file in memory as its headers describe it: the data
// offset and the 24-bit rows of its size; 0 when they make no sense or the
// file size they give is shorter. The callback gives no length, so the
// headers are all there is to go by.
size_t describedFrameSize(const uint8_t* image)
{
    namespace bmp = platform::jpgvsbmp;
    const uint32_t fileSize = static_cast<uint32_t>(bmp::readLe32(image + 2));
    const int32_t offset = bmp::readLe32(image + 10);
    const int32_t width = bmp::readLe32(image + bmp::kFileHeaderSize + 4);
    const int32_t height = bmp::readLe32(image + bmp::kFileHeaderSize + 8);
    const int bitCount = image[bmp::kFileHeaderSize + 14] | (image[bmp::kFileHeaderSize + 15] << 8);
    std::string error;
    if (image[0] != 'B' || image[1] != 'M' || bitCount != 24 || offset < bmp::kHeaderSize || offset > 1024 ||
        !bmp::checkDimensions(width, height, error))
        return 0;
    const size_t described =
        static_cast<size_t>(offset) + static_cast<size_t>(bmp::stride24(width)) * static_cast<size_t>(height);
    return described <= fileSize ? described : 0;
}

// Follows the operator's gestures on the zoom slider. A gesture of a held
// mouse button or key (a drag, a click on the handle or in the groove, a key
// held down) ends when the button or key is let go or the slider loses the
// focus; a wheel step acts on its own. Each gesture that moved the handle
// ends in one call, made once the slider holds its new position.
class ZoomGestures : public QObject
{
public:
    ZoomGestures(QSlider* slider, std::function<void()> ended)
        : QObject(slider)
        , m_ended(std::move(ended))
    {
        slider->installEventFilter(this);
        connect(slider, &QAbstractSlider::actionTriggered, this, [this](int action) {
            if (action == QAbstractSlider::SliderNoAction)
                return;
            if (m_held)
                m_moved = true;
            else
                endSoon();
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
            m_held = true;
            break;
        case QEvent::KeyRelease:
            if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
                letGo();
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::FocusOut:
            letGo();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void letGo()
    {
        if (m_held && m_moved)
            endSoon();
        m_held = false;
        m_moved = false;
    }

    void endSoon() { QMetaObject::invokeMethod(this, m_ended, Qt::QueuedConnection); }

    std::function<void()> m_ended;
    bool m_held = false;
    bool m_moved = false;
};

} // namespace

void TmainFrm::wireZoomSlider()
{
    new ZoomGestures(tbZoom, [this] {
        // A gesture that ends after a disconnect moves no camera.
        if (tbZoom->isEnabled())
            tbZoomMouseUp();
    });
}

void TmainFrm::btnStartClick()
{
    const QString caption = btnStart->text();
    if (caption == NotConnected)
        connectCamera();
    else if (caption == Connected)
        disconnectCamera();
}

void TmainFrm::connectCamera()
{
    // An EOS camera first, then the USB still camera, then the chooser.
    if (shutterLinkApi.isBound("ShutterLink_Init") && shutterLinkApi.Init(Handle(), WM_CAMERA_PROPERTY) == 0) {
        cameraKind = 2;
        // The camera's session opens on the library's worker; live view
        // starts once it has settled.
        settleEosCamera();
        shutterLinkApi.StartEVF(Handle(), WM_CAMERA_LIVEVIEW, Panel4->handle());
        applyCameraSettingsFile(true);
        applyNamingMode();
        showConnected(true);
        TaboutFrm& about = *m_forms.aboutFrm;
        const QSignalBlocker quiet(about.cbFlash);
        about.cbFlash->clear();
        about.cbFlash->addItems({u"关闭"_qs, u"开"_qs});
        return;
    }

    if (lenscapApi.isBound("KD_CheckCam") && lenscapApi.KD_CheckCam() != 0) {
        cameraKind = 1;
        // The camera's pauses keep serving messages, so the button must not
        // take a second click in the middle of this one.
        btnStart->setEnabled(false);
        lenscapApi.KD_LoadCamSetting();
        lenscapApi.KD_ApplyCamSetting();
        m_forms.aboutFrm->ShowLenscapSettings();
        btnStart->setEnabled(true);
        startLiveView(true);
        return;
    }

    CdSdkSourceRecord source{};
    int chosen = 0;
    int powerShot = 0;
    {
        // Made for this attempt only, and always freed: a chooser left behind
        // by a failed attempt would serve no later one.
        TForm2 chooser(m_services, m_forms, *stillCap);
        chooser.ChooseCamera(source);
        chosen = chooser.cameraChosen;
        powerShot = chooser.pickedPowerShot;
    }
    if (chosen == 0)
        return;
    powerShotChosen = powerShot;
    cameraKind = 0;
    if (powerShotChosen) {
        connectPowerShot(source);
        return;
    }

    startLiveView(false);
}

void TmainFrm::startLiveView(bool usbCamera)
{
    readRotationSetting();
    if (!InitWebcam())
        return;
    selectAngle();
    applyCameraSettingsFile(false);
    applyNamingMode();
    showConnected(usbCamera);
}

void TmainFrm::readRotationSetting()
{
    const QString angle = QFileInfo(common::settings::cameraSettingsPath()).isFile()
                              ? m_forms.aboutFrm->ReadCameraSetting(u"旋转角度"_qs, 0)
                              : QString();
    rotationText = angle.isEmpty() ? u"0度"_qs : angle;
    rotationTextChanged();
}

void TmainFrm::settleEosCamera()
{
    // The pause keeps serving messages, so the button must not take a second
    // click that would connect or disconnect in the middle of this one.
    btnStart->setEnabled(false);
    platform::winmsg::pumpFor(m_services.clock, EosSettleTime);
    btnStart->setEnabled(true);
}

void TmainFrm::applyCameraSettingsFile(bool eos)
{
    TaboutFrm& about = *m_forms.aboutFrm;
    if (!QFileInfo(common::settings::cameraSettingsPath()).isFile()) {
        about.rbAuto->setChecked(true);
        about.edtJpgQuality->setText(u"60"_qs);
        return;
    }
    auto setting = [&about](const char16_t* key) { return about.ReadCameraSetting(QString::fromUtf16(key), 0); };

    about.setTargetFolder(setting(u"目标文件夹"));
    if (eos) {
        const int saveTo = setting(u"SaveTo").toInt();
        if (saveTo == 2 || saveTo == 3) {
            shutterLinkApi.SetSaveTo(saveTo);
            (saveTo == 2 ? about.rbPc : about.rbMp)->setChecked(true);
        }
    }
    about.selectNamingMode(setting(u"命名方式"));
    const QString quality = setting(u"JPG品质");
    about.edtJpgQuality->setText(quality.isEmpty() ? u"60"_qs : common::settings::leadingDigits(quality));
}

bool TmainFrm::photoFolderReady()
{
    TaboutFrm& about = *m_forms.aboutFrm;
    about.normalizeTypedFolder();
    const QString folder = about.Edit1->text();
    QString fault;
    if (const platform::Status writable = platform::paths::checkWritableFolder(folder); !writable) {
        fault = writable.error().message;
    } else if (cameraKind == 0 && powerShotChosen != 0) {
        // The camera's item files are named in the folder within a fixed
        // buffer of bytes; a longer folder would cut them.
        constexpr uint32_t RawPicture = 32;
        const qsizetype room = static_cast<qsizetype>(capture::FolderBufferSize) - 1 -
                               capture::releasedItemFileName(QString(), RawPicture, 0, 0).toUtf8().size();
        if (folder.toUtf8().size() > room)
            fault = u"文件夹\"%1\"的路径太长(相机只能接受%2字节以内的路径)"_qs.arg(folder).arg(room);
    }
    if (fault.isEmpty())
        return true;
    showRosterMessage(u"图像保存"_qs + fault + u"，本次拍摄已取消，请在\"系统工具\"中重新选择图像保存路径!!"_qs);
    return false;
}

void TmainFrm::rotationTextChanged()
{
    webcamAngle.store(angleOf(rotationText));
    const QString fixed[] = {u"0度"_qs, u"90度"_qs, u"180度"_qs, u"270度"_qs};
    const auto* it = std::find(std::begin(fixed), std::end(fixed), rotationText);
    m_fixedViewAngle.store(it == std::end(fixed) ? -1 : static_cast<int>(it - std::begin(fixed)) * 90);
}

void TmainFrm::selectAngle()
{
    QComboBox* angle = m_forms.aboutFrm->cbAngle;
    const QSignalBlocker quiet(angle);
    if (const int i = angle->findText(rotationText); i >= 0)
        angle->setCurrentIndex(i);
}

void TmainFrm::buildCameraGlyphs()
{
    // A camera body with its lens: lit while a camera is connected, grey and
    // struck through while none is.
    auto glyph = [](bool connected) {
        QPixmap pixmap(20, 20);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor body = connected ? QColor(30, 140, 60) : QColor(130, 130, 130);
        painter.setPen(QPen(body.darker(140), 1));
        painter.setBrush(body);
        painter.drawRoundedRect(QRectF(1.5, 5.5, 17, 12), 2, 2);
        painter.drawRect(QRectF(6.5, 3.5, 6, 3));
        painter.setBrush(connected ? QColor(200, 255, 210) : QColor(220, 220, 220));
        painter.drawEllipse(QPointF(10, 11.5), 3.5, 3.5);
        if (!connected) {
            painter.setPen(QPen(QColor(200, 30, 30), 2.2));
            painter.drawLine(QPointF(2, 18), QPointF(18, 2));
        }
        return pixmap;
    };
    imgWork = new QLabel(this);
    imgWork->setObjectName(u"imgWork"_qs);
    imgWork->setPixmap(glyph(true));
    imgWork->hide();
    imgUnlink = new QLabel(this);
    imgUnlink->setObjectName(u"imgUnlink"_qs);
    imgUnlink->setPixmap(glyph(false));
    imgUnlink->hide();
    btnStart->setIcon(QIcon(imgUnlink->pixmap()));
}

void TmainFrm::showConnected(bool withZoom)
{
    btnStart->setText(QString::fromUtf16(Connected));
    btnStart->setIcon(QIcon(imgWork->pixmap()));
    if (!withZoom)
        return;
    // The track bar shows the USB camera's zoom but takes no input here.
    tbZoom->setEnabled(true);
    tbZoom->setMaximum(10);
    tbZoom->setSingleStep(1);
    if (lenscapApi.isBound("KD_GetZoomPos"))
        tbZoom->setValue(lenscapApi.KD_GetZoomPos() / 10);
    tbZoom->setEnabled(false);
}

void TmainFrm::showDisconnected()
{
    btnStart->setText(QString::fromUtf16(NotConnected));
    btnStart->setIcon(QIcon(imgUnlink->pixmap()));
    // The last frame goes from the preview.
    clearPreview(Panel4->handle());
    Panel4->update();
    Panel4->repaint();
}

void TmainFrm::connectPowerShot(const CdSdkSourceRecord& source)
{
    if (source.usable == 0)
        return;
    auto failed = [this](CdSdkStatus status) {
        if ((status & 0xFFFF) == 0)
            return false;
        cameraSdkFailed(status);
        return true;
    };

    if (failed(CdSdk_OpenSource(&source, &cdsdkCamera)) || failed(CdSdk_LockUI(cdsdkCamera)))
        return;
    CdSdkHandle query = 0;
    if (failed(CdSdk_DevicePropertyStart(cdsdkCamera, 0, &query)))
        return;
    uint32_t size = sizeof cdsdkDeviceFlags;
    CdSdkStatus status = CdSdk_GetDeviceProperty(cdsdkCamera, 8, &size, &cdsdkDeviceFlags, 0);
    if ((status & 0xFFFF) == 0) {
        char model[32] = {};
        size = sizeof model;
        status = CdSdk_GetDeviceProperty(cdsdkCamera, 2, &size, model, 0);
    }
    if ((status & 0xFFFF) != 0) {
        CdSdk_DevicePropertyEnd(query);
        cameraSdkFailed(status);
        return;
    }
    CdSdk_DevicePropertyEnd(query);
    rotationTextChanged();
    if (failed(CdSdk_EnterReleaseControl(cdsdkCamera, &TmainFrm::OnCameraEvent, reinterpret_cast<uintptr_t>(this))))
        return;

    TaboutFrm& about = *m_forms.aboutFrm;
    if (QFileInfo(common::settings::cameraSettingsPath()).isFile()) {
        about.LoadCameraSettings();
    } else {
        RefreshCameraProperties();
        rotationText = u"自动"_qs;
        rotationTextChanged();
        selectAngle();
        about.LoadImageFormatList();
    }
    applyNamingMode();

    if (rotationText == u"自动") {
        uint16_t orientation = 0;
        CdSdk_SetPropertyData(cdsdkCamera, 0x1000, sizeof orientation, &orientation);
        uint32_t orientationSize = sizeof orientation;
        CdSdk_GetPropertyData(cdsdkCamera, 0xF00, &orientationSize, &orientation);
        viewAngle = orientation == 0xFFFF ? 0 : orientation * 90;
    }
    if (cdsdkDeviceFlags & 4)
        viewfinderSupported = 1;

    if (about.rbPc->isChecked() || about.rbMp->isChecked()) {
        status = CdSdk_SelectReleaseDataKind(cdsdkCamera, about.rbPc->isChecked() ? 2 : 10);
        if ((status & 0xFFFF) != 0) {
            m_services.messages.inform(QString(), u"SelectReleaseError"_qs, MessageIcon::None, this);
            CdSdk_ExitReleaseControl(cdsdkCamera);
            cameraSdkFailed(status);
            return;
        }
    }
    status = CdSdk_UnlockUI(cdsdkCamera);
    if ((status & 0xFFFF) != 0) {
        CdSdk_ExitReleaseControl(cdsdkCamera);
        cameraSdkFailed(status);
        return;
    }
    tbZoom->setEnabled(true);
    showConnected(false);
    suiButton2Click();
}

void TmainFrm::cameraSdkFailed(CdSdkStatus status)
{
    // 7 is the one failure the SDK's user already saw.
    if (status != 7)
        m_services.messages.inform(QString(), u"sdk error"_qs, MessageIcon::None, this);
    if (cdsdkCamera != 0) {
        CdSdk_UnlockUI(cdsdkCamera);
        CdSdk_CloseSource(cdsdkCamera);
        cdsdkCamera = 0;
    }
}

void TmainFrm::disconnectCamera()
{
    if (cameraKind == 2) {
        shutterLinkApi.StopEVF();
        settleEosCamera();
        shutterLinkApi.Release();
        showDisconnected();
        return;
    }
    if (cameraKind == 1 || (cameraKind == 0 && powerShotChosen == 0)) {
        stillCap->ClearGraphs();
        showDisconnected();
        return;
    }

    // A failing call is told, and the camera ends disconnected all the same.
    const CdSdkStatus failure = closePowerShot();
    if (failure != 0 && failure != 7)
        m_services.messages.inform(QString(), u"sdk error"_qs, MessageIcon::None, this);
    if (m_forms.aboutFrm->cbAf->count() > 0)
        m_forms.aboutFrm->cbAf->setCurrentIndex(0);
    tbZoom->setEnabled(false);
    showDisconnected();
    m_forms.aboutFrm->ClearCameraControls();
}

CdSdkStatus TmainFrm::closePowerShot()
{
    CdSdkStatus failure = 0;
    auto step = [&failure](CdSdkStatus status) {
        if (failure == 0 && (status & 0xFFFF) != 0)
            failure = status;
    };
    if (viewfinderOn) {
        step(CdSdk_StopViewfinder(cdsdkCamera));
        EndViewfinderThread();
        Panel4->update();
        Panel4->repaint();
    }
    if (cdsdkCamera != 0) {
        step(CdSdk_ExitReleaseControl(cdsdkCamera));
        // A camera that refused to let go may still be locked.
        if (failure != 0)
            CdSdk_UnlockUI(cdsdkCamera);
        step(CdSdk_CloseSource(cdsdkCamera));
        cdsdkCamera = 0;
    }
    return failure;
}

void TmainFrm::closeCameras()
{
    stillCap->ClearGraphs();
    closePowerShot();
    // The EOS camera library runs a worker thread of its own: it is released
    // here, so that no thread of it outlives the program's objects.
    if (btnStart->text() == Connected && cameraKind == 2) {
        shutterLinkApi.StopEVF();
        shutterLinkApi.Release();
    }
    btnStart->setText(QString::fromUtf16(NotConnected));
}

bool TmainFrm::InitWebcam()
{
    webcamPreview.store(previewDC);
    webcamCaptureEvent.store(captureEvent.get());
    rotationTextChanged();

    GraphSetup setup{};
    setup.mode = 5;
    setup.window = Panel4->handle();
    setup.area[0] = 0;
    setup.area[1] = 0;
    setup.area[2] = 1;
    setup.area[3] = 1;
    setup.onSnapshot = &TmainFrm::OnWebcamSnapshot;
    setup.onFrame = &TmainFrm::OnWebcamFrame;

    auto fail = [this](const QString& text) {
        stillCap->ClearGraphs();
        showRosterMessage(text);
        return false;
    };
    if (stillCap->InitGraph(&setup) == 0)
        return fail(u"初始化摄像头失败，请尝试重新插入摄像头!!"_qs);
    stillCap->SetMaxCaptrueSize();
    if (stillCap->Run() == 0)
        return fail(u"无法正确连接此摄像头"_qs);
    if (stillCap->SetVisible(0) == 0)
        return fail(u"无法隐藏显示窗口"_qs);
    return true;
}

void TmainFrm::OnWebcamSnapshot(int)
{
    if (platform::sync::Event* event = webcamCaptureEvent.load())
        event->set();
}

void TmainFrm::OnWebcamFrame(const uint8_t* image, int)
{
    // The frame comes with no length: it ends where its headers say its
    // pixel rows end, and a frame whose headers make no sense is skipped.
    if (image == nullptr || !viewfinderFrame.LoadFromDib(image, describedFrameSize(image)))
        return;

    const snapdesk::imaging::C24BitMap* picture = &viewfinderFrame;
    QRect destination(0, 98, 336, 252);
    switch (webcamAngle.load()) {
    case FrameAngle::Upright:
        break;
    case FrameAngle::Left:
        viewfinderFrame.Rotate270(viewfinderImage);
        picture = &viewfinderImage;
        destination = QRect(0, 0, 336, 448);
        break;
    case FrameAngle::HalfTurn:
        viewfinderFrame.Rotate180(viewfinderImage);
        picture = &viewfinderImage;
        break;
    case FrameAngle::Right:
        viewfinderFrame.Rotate90(viewfinderImage);
        picture = &viewfinderImage;
        destination = QRect(0, 0, 336, 448);
        break;
    case FrameAngle::None:
        return;
    }

    snapdesk::imaging::C24BitMap reduced;
    if (picture->width() > 360 || picture->height() > 240) {
        snapdesk::imaging::ResampleBilinear(*picture, reduced, 240, picture->height() * 240 / picture->width());
        picture = &reduced;
    }
    drawPreview(webcamPreview.load(), *picture, destination);
}

void TmainFrm::OnShutterLinkEvfEvent(WPARAM wParam, LPARAM lParam)
{
    shutterLinkApi.DrawEVF(reinterpret_cast<const EvfDataSet*>(wParam), static_cast<int>(lParam));
}

void TmainFrm::OnShutterLinkPropertyEvent(WPARAM wParam, LPARAM)
{
    TaboutFrm& about = *m_forms.aboutFrm;
    const std::array<QComboBox*, 9> combos = {about.cbExmode,
                                              about.cbAv,
                                              about.cbTv,
                                              about.cbQS,
                                              about.cbExposure,
                                              about.cbISO,
                                              about.cbWb,
                                              about.cbPhoto,
                                              about.cbEvfAFMode};
    constexpr int SaveTo = 9;
    constexpr int WhiteBalance = 6;
    constexpr WPARAM ListChanged = 100;
    // A text that fills its buffer is taken as its first 255 bytes.
    auto textOf = [](const char* buffer, size_t size) {
        return QString::fromUtf8(buffer, static_cast<qsizetype>(strnlen(buffer, size - 1)));
    };

    if (wParam < combos.size()) {
        const int index = static_cast<int>(wParam);
        char text[256] = {};
        int value = 0;
        if (shutterLinkApi.GetProperty(index, &value, text, sizeof text) != 0)
            m_eosValueTexts[wParam] = textOf(text, sizeof text);
        else if (index != WhiteBalance)
            m_eosValueTexts[wParam] = QString();
        else
            return;
        showComboText(combos[wParam], *m_eosValueTexts[wParam]);
        return;
    }
    if (wParam == SaveTo) {
        char text[256] = {};
        int value = 0;
        const bool read = shutterLinkApi.GetSaveTo(&value, text, sizeof text) != 0;
        (read && value != 2 ? about.rbMp : about.rbPc)->setChecked(true);
        return;
    }
    if (wParam < ListChanged || wParam >= ListChanged + combos.size())
        return;

    const size_t index = wParam - ListChanged;
    QComboBox* combo = combos[index];
    QLabel* label = index == 1 ? about.Label26 : index == 2 ? about.Label37 : nullptr;
    // A value the camera reported before its list (as it does right after a
    // connect) could not be shown yet: it is shown now.
    const QString shown = m_eosValueTexts[index].value_or(combo->currentText());
    std::vector<PropertyDescEntry> entries(128);
    int count = 0;
    shutterLinkApi.GetPropertyDesc(static_cast<int>(index), 128, entries.data(), &count);
    count = std::clamp(count, 0, 128);

    std::map<int, uint32_t>& map = propertyMaps[index];
    map.clear();
    const QSignalBlocker quiet(combo);
    combo->setEnabled(count > 0);
    if (label)
        label->setEnabled(count > 0);
    if (count > 0) {
        combo->clear();
        for (int k = 0; k < count; ++k) {
            const PropertyDescEntry& entry = entries[static_cast<size_t>(k)];
            combo->addItem(textOf(entry.text, sizeof entry.text));
            map[combo->count() - 1] = static_cast<uint32_t>(entry.value);
        }
    }
    showComboText(combo, shown);
}

} // namespace snapdesk
