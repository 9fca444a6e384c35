#include "CaptureWorker.h"

#include "CStillCap.h"
#include "LenscapApi.h"
#include "PowerShotTransfer.h"
#include "snapdesk/imaging/C24BitMap.h"
#include "snapdesk/imaging/CDigitalImg.h"

#include "platform/jpgvsbmp/ImageCodec.h"
#include "platform/jpgvsbmp/JpegTurn.h"
#include "platform/winmsg/winmsg.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

namespace snapdesk {

namespace {

namespace codec = platform::jpgvsbmp;

// Where each road's bar stands once the picture is in.
constexpr int UsbPictureIn = 90;
constexpr int WebcamPictureIn = 50;
constexpr int Finished = 100;

// The re-encoding quality of a turned picture, whatever the photo's quality.
constexpr int TurnQuality = 100;

bool isNonEmptyFile(const QString& path)
{
    const QFileInfo file(path);
    return file.isFile() && file.size() > 0;
}

bool startsAsBmp(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "BM";
}

void warn(const QString& path, const std::string& error)
{
    qWarning("snapdesk: capture %s: %s", qUtf8Printable(path), error.c_str());
}

} // namespace

PictureTurn turnForAngle(int angle)
{
    switch (angle) {
    case 90:
        return PictureTurn::Right;
    case 180:
        return PictureTurn::HalfTurn;
    case 270:
        return PictureTurn::Left;
    default:
        return PictureTurn::None;
    }
}

CaptureOutcome turnPictureFile(const QString& path, PictureTurn turn, bool ensureJpeg)
{
    const bool bitmap = ensureJpeg && startsAsBmp(path);
    if (turn == PictureTurn::None && !bitmap)
        return CaptureOutcome::Done;
    const QByteArray file = path.toUtf8();
    std::string error;
    // A JPEG turns without losing anything, which also spares decoding and
    // re-encoding a camera-sized picture; the pixels are turned only where
    // its blocks cannot be.
    if (!bitmap && codec::turnJpegFile(file.constData(), static_cast<int>(turn), error))
        return CaptureOutcome::Done;
    imaging::C24BitMap picture;
    if (!codec::readPicture(file.constData(), picture.image(), error)) {
        warn(path, error);
        return CaptureOutcome::BadPicture;
    }
    imaging::C24BitMap turned;
    const imaging::C24BitMap* result = &turned;
    switch (turn) {
    case PictureTurn::Right:
        picture.Rotate90(turned);
        break;
    case PictureTurn::HalfTurn:
        picture.Rotate180(turned);
        break;
    case PictureTurn::Left:
        picture.Rotate270(turned);
        break;
    case PictureTurn::None:
        result = &picture;
        break;
    }
    if (!codec::encodeJpeg(file.constData(), result->image(), TurnQuality, codec::dpiOf(picture.image()), error)) {
        warn(path, error);
        return CaptureOutcome::ConversionFailed;
    }
    return CaptureOutcome::Done;
}

CaptureWorker::CaptureWorker(platform::clock::Clock& clock, imaging::CDigitalImg& engine)
    : m_engine(engine)
    , m_downloadEnded(clock, platform::sync::Event::Mode::AutoReset)
    , m_deviceDone(clock, platform::sync::Event::Mode::ManualReset)
{}

CaptureWorker::~CaptureWorker()
{
    shutDown();
}

void CaptureWorker::shutDown()
{
    // Nothing is waited for but the threads themselves.
    m_shuttingDown = true;
    cancel();
    m_downloadEnded.set();
    join();
    m_shuttingDown = false;
}

bool CaptureWorker::start(const Shot& shot, const CaptureDevices& devices)
{
    if (m_thread.joinable())
        return false;
    {
        std::lock_guard lock(m_resultMutex);
        m_capturedPicture.clear();
        m_sdkResult = 0;
    }
    m_cancelled = false;
    m_downloadEnded.reset();
    m_captureEvent = devices.captureEvent;
    try {
        m_thread = std::thread([this, shot, devices] { run(shot, devices); });
    } catch (const std::system_error& failure) {
        qWarning("snapdesk: the capture worker did not start: %s", failure.what());
        return false;
    }
    return true;
}

void CaptureWorker::join()
{
    if (m_thread.joinable())
        m_thread.join();
    // The main window's capture event was lent for the shot alone: a later
    // cancel must not reach it, as it may be gone by then.
    m_captureEvent = nullptr;
}

void CaptureWorker::cancel()
{
    m_cancelled = true;
    m_engine.requestStop();
    m_deviceDone.set();
    if (platform::sync::Event* event = m_captureEvent.load())
        event->set();
}

void CaptureWorker::downloadEnded(WPARAM code)
{
    {
        std::lock_guard lock(m_downloadMutex);
        m_downloadCode = code;
    }
    m_downloadEnded.set();
}

void CaptureWorker::post(const Shot& shot, UINT message, LPARAM value) const
{
    WinMsg_PostMessage(shot.form, message, static_cast<WPARAM>(shot.id), value);
}

void CaptureWorker::run(Shot shot, CaptureDevices devices)
{
    int percent = 0;
    CaptureOutcome outcome = fetchPicture(shot, devices, percent);
    if (outcome == CaptureOutcome::Done && !cancelled()) {
        post(shot, WM_CAPTURE_PROGRESS, percent);
        post(shot, WM_CAPTURE_STEP, static_cast<LPARAM>(CaptureStep::Rotating));
        const bool webcam =
            shot.parameters.captureCameraKind == CameraPowerShotOrWebcam && shot.parameters.capturePowerShot == 0;
        outcome = turnPictureFile(shot.parameters.captureFilePath, turnForAngle(shot.parameters.captureAngle), webcam);
    }
    if (outcome == CaptureOutcome::Done && !cancelled()) {
        post(shot, WM_CAPTURE_STEP, static_cast<LPARAM>(CaptureStep::ExtractingHead));
        outcome = cropHead(shot);
    }
    if (cancelled())
        outcome = CaptureOutcome::Cancelled;
    // A PowerShot shot the operator gave up leaves none of its items behind.
    if (outcome == CaptureOutcome::Cancelled) {
        for (const QString& file : std::exchange(m_shotItemFiles, {}))
            QFile::remove(file);
    }
    m_shotItemFiles.clear();
    if (outcome == CaptureOutcome::Done)
        post(shot, WM_CAPTURE_PROGRESS, Finished);
    post(shot, WM_CAPTURE_CLOSE, static_cast<LPARAM>(outcome));

    // The shot is over for the operator; the thread ends only when the
    // camera library's own capture has returned.
    if (m_deviceThread.joinable())
        m_deviceThread.join();
    post(shot, WM_CAPTURE_ENDED, 0);
}

CaptureOutcome CaptureWorker::fetchPicture(Shot& shot, const CaptureDevices& devices, int& percent)
{
    switch (shot.parameters.captureCameraKind) {
    case CameraEos:
        percent = 0;
        return fetchFromEos(shot);
    case CameraUsbStill:
        percent = UsbPictureIn;
        return fetchFromUsbCamera(shot, devices);
    case CameraPowerShotOrWebcam:
        if (shot.parameters.capturePowerShot != 0) {
            percent = UsbPictureIn;
            return fetchFromPowerShot(shot);
        }
        percent = WebcamPictureIn;
        return fetchFromWebcam(shot, devices);
    default:
        return CaptureOutcome::Unsupported;
    }
}

namespace {

// What the SDK's progress callback reaches: the shot's form and whether the
// shot was given up.
struct TransferContext
{
    HWND form;
    quint64 shot;
    const std::atomic<bool>* cancelled;
};

} // namespace

uint32_t CaptureWorker::onTransferProgress(uint32_t percent, uint32_t, uintptr_t context)
{
    const auto& transfer = *reinterpret_cast<const TransferContext*>(context);
    WinMsg_PostMessage(transfer.form,
                       WM_CAPTURE_PROGRESS,
                       static_cast<WPARAM>(transfer.shot),
                       static_cast<LPARAM>(std::min<uint32_t>(percent, 100)));
    // A shot the operator gave up ends its transfer.
    return transfer.cancelled->load() ? 1 : 0;
}

CaptureOutcome CaptureWorker::fetchFromPowerShot(Shot& shot)
{
    // Every item the release left is transferred, each into its own numbered
    // file that is kept; one JPEG picture becomes the shot.
    const TransferContext context{shot.form, shot.id, &m_cancelled};
    const capture::ReleasedTransfer transfer = capture::transferReleasedItems(shot.sdkSource,
                                                                              shot.itemCount,
                                                                              shot.captureFolder,
                                                                              m_transferSequence,
                                                                              &CaptureWorker::onTransferProgress,
                                                                              reinterpret_cast<uintptr_t>(&context));
    {
        std::lock_guard lock(m_resultMutex);
        m_sdkResult = transfer.sdkResult;
        if (transfer.ok)
            m_capturedPicture = transfer.picture;
    }
    m_shotItemFiles = transfer.files;
    if (cancelled())
        return CaptureOutcome::Cancelled;
    if (!transfer.ok)
        return shot.itemCount == 0 ? CaptureOutcome::NoPicture : CaptureOutcome::CameraFailed;
    shot.parameters.captureFilePath = transfer.picture;
    return CaptureOutcome::Done;
}

QString CaptureWorker::capturedPicture() const
{
    std::lock_guard lock(m_resultMutex);
    return m_capturedPicture;
}

CdSdkStatus CaptureWorker::sdkResult() const
{
    std::lock_guard lock(m_resultMutex);
    return m_sdkResult;
}

CaptureOutcome CaptureWorker::fetchFromEos(const Shot& shot)
{
    // The download runs on the library's worker; its end comes through the
    // form. It is waited for even when the operator gave up on the shot.
    if (m_downloadEnded.wait(EosDownloadWait) == platform::sync::WaitResult::TimedOut)
        return CaptureOutcome::TimedOut;
    if (m_shuttingDown.load())
        return CaptureOutcome::Cancelled;
    WPARAM code = 0;
    {
        std::lock_guard lock(m_downloadMutex);
        code = m_downloadCode;
    }
    if (code != 0)
        return CaptureOutcome::CameraFailed;
    return isNonEmptyFile(shot.parameters.captureFilePath) ? CaptureOutcome::Done : CaptureOutcome::NoPicture;
}

CaptureOutcome CaptureWorker::fetchFromUsbCamera(const Shot& shot, const CaptureDevices& devices)
{
    const QString& path = shot.parameters.captureFilePath;
    QFile::remove(path);
    if (devices.lenscap == nullptr || !devices.lenscap->isBound("KD_CaptureAFrame"))
        return CaptureOutcome::LibraryMissing;
    // The library's capture serves the messages of the thread it runs on
    // until its own thread ends; it runs on a thread of this shot, so that
    // this one can bound the wait.
    LenscapApi& lenscap = *devices.lenscap;
    const QByteArray file = path.toUtf8();
    const HWND owner = shot.form;
    m_deviceDone.reset();
    // A cancel that came before the reset is not lost with the event.
    if (cancelled())
        return CaptureOutcome::Cancelled;
    try {
        m_deviceThread = std::thread([this, &lenscap, file, owner] {
            lenscap.KD_CaptureAFrame(owner, file.constData());
            m_deviceDone.set();
        });
    } catch (const std::system_error&) {
        return CaptureOutcome::CameraFailed;
    }
    if (m_deviceDone.wait(UsbCameraWait) == platform::sync::WaitResult::TimedOut)
        return CaptureOutcome::TimedOut;
    if (cancelled())
        return CaptureOutcome::Cancelled;
    // The library does not say whether its capture worked: the file does.
    return isNonEmptyFile(path) ? CaptureOutcome::Done : CaptureOutcome::NoPicture;
}

CaptureOutcome CaptureWorker::fetchFromWebcam(const Shot& shot, const CaptureDevices& devices)
{
    const QString& path = shot.parameters.captureFilePath;
    QFile::remove(path);
    if (devices.stillCap == nullptr || devices.captureEvent == nullptr)
        return CaptureOutcome::LibraryMissing;
    devices.captureEvent->reset();
    if (cancelled())
        return CaptureOutcome::Cancelled;
    if (devices.stillCap->Snap(path.toUtf8().constData(), 0) == 0)
        return devices.stillCap->isLoaded() ? CaptureOutcome::CameraFailed : CaptureOutcome::LibraryMissing;
    if (devices.captureEvent->wait(WebcamWait) == platform::sync::WaitResult::TimedOut)
        return CaptureOutcome::TimedOut;
    if (cancelled())
        return CaptureOutcome::Cancelled;
    return isNonEmptyFile(path) ? CaptureOutcome::Done : CaptureOutcome::NoPicture;
}

CaptureOutcome CaptureWorker::cropHead(const Shot& shot)
{
    const CaptureParameters& p = shot.parameters;
    const QString& input = p.captureFilePath;
    if (p.captureHeadCrop.autoExtract == 0) {
        // The whole picture is the photo; it must be one.
        return m_engine.Mix2(input, input) ? CaptureOutcome::Done : CaptureOutcome::BadPicture;
    }

    imaging::HeadCutJob job;
    job.singleFile = 1;
    job.inputPath = input;
    job.fileKinds = imaging::kHeadCutJpeg;
    job.outputKind = 2;
    job.rotation = 3; // the picture is already turned
    job.detectMethod = p.captureHeadCrop.cropMethod;
    job.resampleChoice = p.captureHeadCrop.largeResample;
    job.widthRatio = p.captureHeadCrop.widthRatio;
    job.heightRatio = p.captureHeadCrop.heightRatio;
    job.topRatio = p.captureHeadCrop.topRatio;
    job.jpegQuality = p.captureJpegQuality;
    job.photoWidth = p.captureHeadCrop.photoWidth;
    job.photoHeight = p.captureHeadCrop.photoHeight;
    job.photoDpi = p.captureHeadCrop.photoDpi;
    job.finalFlag = 1;
    job.operationId = shot.id;

    // Only the engine's thread touches these while it runs; they are read
    // after the run has been waited for.
    int cropped = 0;
    bool done = false;
    const QString output = p.headCutOutputPath;
    const bool accepted = m_engine.SetJob(job, [&cropped, &done, output](imaging::HeadCutProgress& progress) {
        if (progress.state == 0 && progress.job != nullptr)
            progress.job->outputPath = output;
        else if (progress.state == 1) {
            cropped = progress.cropped;
            done = true;
        }
        return 1;
    });
    if (!accepted || m_engine.Start() == 0)
        return CaptureOutcome::HeadCutFailed;
    m_engine.waitForRun();
    if (cancelled())
        return CaptureOutcome::Cancelled;
    if (!done)
        return CaptureOutcome::HeadCutFailed;
    if (cropped != 0 && isNonEmptyFile(output))
        return CaptureOutcome::Done;

    // No head found: the whole picture stands in for the crop, and it must
    // be a picture.
    if (!m_engine.Mix2(input, input))
        return CaptureOutcome::BadPicture;
    QFile::remove(output);
    return QFile::copy(input, output) ? CaptureOutcome::Done : CaptureOutcome::ConversionFailed;
}

} // namespace snapdesk
