#pragma once

#include "common/settings/HeadCropSettings.h"
#include "platform/cdsdk/cdsdk.h"
#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"
#include "platform/winmsg/wintypes.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace snapdesk::imaging {
class CDigitalImg;
}

namespace snapdesk {

class CStillCap;
class LenscapApi;

// Messages of the capture progress form. The worker posts each with the
// identity of its shot in wParam, so the form tells a late report of an
// abandoned shot from its current one.
inline constexpr UINT WM_CAPTURE_CLOSE = 1025;    // lParam: CaptureOutcome
inline constexpr UINT WM_CAPTURE_PROGRESS = 1026; // lParam: percent
inline constexpr UINT WM_CAPTURE_STEP = 1027;     // lParam: CaptureStep
inline constexpr UINT WM_CAPTURE_ENDED = 1028;    // the worker's thread has ended
// The EOS camera library's download notice: sent with the percent and a
// non-zero lParam while downloading, posted with lParam 0 at the end (wParam
// 0: the file is written, else the library's failure code).
inline constexpr UINT WM_CAMERA_DOWNLOAD = 0x80E8;

// How long a shot waits for its camera.
inline constexpr platform::clock::Milliseconds UsbCameraWait{125000};
inline constexpr platform::clock::Milliseconds EosDownloadWait{125000};
inline constexpr platform::clock::Milliseconds WebcamWait{5000};

// The camera kinds of the main window.
inline constexpr int CameraPowerShotOrWebcam = 0;
inline constexpr int CameraUsbStill = 1;
inline constexpr int CameraEos = 2;

// The capture file every road but the PowerShot one writes, in the capture folder.
inline constexpr char16_t CaptureFileName[] = u"PC_CAMERA_TEMP.jpg";

enum class CaptureStep : int
{
    Rotating,
    ExtractingHead,
};

// How a shot's capture ended.
enum class CaptureOutcome : int
{
    Done = 0,
    Cancelled,        // the operator closed the form
    TimedOut,         // the camera did not answer in time
    CameraFailed,     // the camera refused the shot or went away
    LibraryMissing,   // the camera library or its entry is not there
    NoPicture,        // the capture file is missing or empty
    BadPicture,       // the picture cannot be decoded
    ConversionFailed, // turning or re-encoding the picture failed
    HeadCutFailed,    // the head detection could not start
    Unsupported,      // no road for this camera
};

// The capture parameters of one shot: the shot command sets the first five
// before the capture, the capture sets the angle and the file path.
struct CaptureParameters
{
    int captureCameraKind = 0;
    int capturePowerShot = 0;
    common::settings::HeadCropSettings captureHeadCrop{};
    int captureJpegQuality = 100;
    QString headCutOutputPath;
    int captureAngle = 0;
    QString captureFilePath;
};

// What the roads reach of the main window: the camera libraries and the
// capture event that the webcam's still callback sets.
struct CaptureDevices
{
    LenscapApi* lenscap = nullptr;
    CStillCap* stillCap = nullptr;
    platform::sync::Event* captureEvent = nullptr;
};

// The turn of a picture by a capture angle: 90, 180 or 270 degrees clockwise,
// nothing for any other angle.
enum class PictureTurn
{
    None = 0, // the values count quarter turns clockwise
    Right = 1,
    HalfTurn = 2,
    Left = 3,
};
PictureTurn turnForAngle(int angle);

// Turns the JPEG picture at `path` in place: by moving its blocks where it
// can (which may cut an edge of less than 16 pixels), else by turning its
// pixels and re-encoding them at quality 100. `ensureJpeg`: the file may hold
// a BMP picture (a webcam snapshot); it ends as a JPEG even without a turn.
// Returns Done, BadPicture or ConversionFailed.
CaptureOutcome turnPictureFile(const QString& path, PictureTurn turn, bool ensureJpeg);

// The worker of the capture progress form: fetches one shot's picture from
// its camera on a thread of its own, turns it, and has the head detection
// engine crop it, reporting to the form by posted messages. Every wait on a
// camera is bounded. Owned by the form; started and cancelled on the
// user-interface thread. One shot at a time: a new one starts only after the
// previous thread has ended (WM_CAPTURE_ENDED) and was joined.
class CaptureWorker
{
public:
    struct Shot
    {
        quint64 id = 0;
        CaptureParameters parameters; // captureFilePath already set
        HWND form = nullptr;          // receives the reports
        // The PowerShot camera's released items: its source, their number
        // and the folder (with its trailing "/") their files go to.
        CdSdkHandle sdkSource = 0;
        unsigned itemCount = 0;
        QString captureFolder;
    };

    CaptureWorker(platform::clock::Clock& clock, imaging::CDigitalImg& engine);
    ~CaptureWorker();
    CaptureWorker(const CaptureWorker&) = delete;
    CaptureWorker& operator=(const CaptureWorker&) = delete;

    // Starts the shot's road; false when the previous thread has not been
    // joined yet or no thread could start.
    bool start(const Shot& shot, const CaptureDevices& devices);
    // True between start() and join().
    bool isBusy() const { return m_thread.joinable(); }
    // Ends the shot under way, if any, and waits for its thread: before the
    // capture event or the camera libraries go away.
    void shutDown();
    // Joins the thread once it has reported WM_CAPTURE_ENDED (or at once
    // when none runs).
    void join();

    // The operator abandoned the shot: its reports no longer matter and its
    // waits on webcams and the USB camera end early. An EOS download still
    // under way is waited for, so that it cannot be taken for the next shot's.
    void cancel();

    // The EOS camera library's end of the download: 0 the file is written,
    // else its failure code. Any thread.
    void downloadEnded(WPARAM code);

    // After a PowerShot shot's WM_CAPTURE_CLOSE: the picture its items left
    // (empty for the other roads or a failed transfer), and the status of
    // the last released-data call.
    QString capturedPicture() const;
    CdSdkStatus sdkResult() const;

private:
    void run(Shot shot, CaptureDevices devices);
    CaptureOutcome fetchPicture(Shot& shot, const CaptureDevices& devices, int& percent);
    CaptureOutcome fetchFromPowerShot(Shot& shot);
    static uint32_t onTransferProgress(uint32_t percent, uint32_t status, uintptr_t context);
    CaptureOutcome fetchFromUsbCamera(const Shot& shot, const CaptureDevices& devices);
    CaptureOutcome fetchFromWebcam(const Shot& shot, const CaptureDevices& devices);
    CaptureOutcome fetchFromEos(const Shot& shot);
    CaptureOutcome cropHead(const Shot& shot);
    void post(const Shot& shot, UINT message, LPARAM value) const;
    bool cancelled() const { return m_cancelled.load(); }

    imaging::CDigitalImg& m_engine;
    std::thread m_thread;
    std::thread m_deviceThread;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_shuttingDown{false};
    // The EOS download's end, handed over by the form.
    platform::sync::Event m_downloadEnded;
    std::mutex m_downloadMutex;
    WPARAM m_downloadCode = 0;
    // The USB camera library's capture has returned (or the shot was given up).
    platform::sync::Event m_deviceDone;
    std::atomic<platform::sync::Event*> m_captureEvent{nullptr};
    // The PowerShot items' sequence number, shared by every shot of the run,
    // and the item files of the shot under way (worker thread only).
    int m_transferSequence = 0;
    QStringList m_shotItemFiles;
    mutable std::mutex m_resultMutex;
    QString m_capturedPicture;
    CdSdkStatus m_sdkResult = 0;
};

} // namespace snapdesk
