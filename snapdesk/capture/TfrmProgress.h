#pragma once

#include "CaptureWorker.h"
#include "snapdesk/core/TForm.h"

#include "platform/cdsdk/cdsdk.h"
#include "platform/winmsg/wintypes.h"

#include <memory>

class QProgressBar;
class QTimer;

namespace platform::winmsg {
class QtMessageTarget;
}
namespace snapdesk::imaging {
class CDigitalImg;
}

namespace snapdesk {

class ShutterLinkApi;

// The capture progress form: shown modally for each shot, it fetches the
// picture from the connected camera through its worker (the EOS camera
// through the library's download), shows the steps in its caption and bar,
// and closes itself when the picture is final or the capture failed; the
// operator may close it at any time, which abandons the shot (the form then
// ends once the shot's worker has reported the end of its work). Created once at
// start-up; user-interface thread only.
class TfrmProgress : public TForm
{
    Q_OBJECT

public:
    // Modal results.
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    TfrmProgress(Services& services, Forms& forms);
    ~TfrmProgress() override;

    // Handlers.
    void FormShow();
    void FormClose();
    void Timer1Timer();
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    void OnDownloadMessage(WPARAM wParam, LPARAM lParam);
    void SetProgress(int percent);

    // The window handle the worker and the EOS camera library report to.
    HWND Handle() const;

    // Ends a capture still under way and waits for its worker: before the
    // main window lets go of its cameras and capture event.
    void endCapture();

    // Waits for the last shot's worker, which has reported its end already:
    // before a shot gives the camera its next release.
    void waitForWorker() { m_worker->join(); }

    // Shows the form modally for the shot the parameters describe; after a
    // failure the operator is told why. Returns the modal result.
    int runModal();

    // The text that tells the operator why the last capture failed; empty
    // after a success or when the operator closed the form.
    QString failureText() const;

    QProgressBar* pbProgress;
    QTimer* Timer1;

    // The capture parameters: the shot command sets them before RunCapture
    // and reads the picture's path from them afterwards.
    CaptureParameters capture;
    // The cameras the roads reach; set by the shot command.
    CaptureDevices devices;
    ShutterLinkApi* shutterLink = nullptr;

    // Given to RunCapture.
    QString captureFolder;
    CdSdkHandle sdkSource = 0;
    int sdkResult = 0;
    unsigned itemCount = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void startRoad();
    void finish();
    void showStep(CaptureStep step);
    bool isCurrent(WPARAM shot) const { return shot == m_shotId && m_open; }

    std::unique_ptr<imaging::CDigitalImg> m_headCutEngine;
    std::unique_ptr<CaptureWorker> m_worker;
    platform::winmsg::QtMessageTarget* m_messageTarget = nullptr;
    quint64 m_shotId = 0;
    // The shot's form is open; its road waits for the previous worker to end.
    bool m_open = false;
    bool m_startPending = false;
    // The worker has reported the shot's end (WM_CAPTURE_CLOSE).
    bool m_reported = false;
    // The operator closed the form; it ends when the worker has reported.
    bool m_cancelling = false;
    bool m_finished = false;
    CaptureOutcome m_outcome = CaptureOutcome::Cancelled;
};

// Shows the form modally for one shot and returns true exactly when it closed
// with the picture final. The shot command passes the main window's PowerShot
// source, the number of released items and the capture folder (with its
// trailing "/"), and the rotation angle.
bool RunCapture(TfrmProgress& form, CdSdkHandle source, unsigned count, const QString& folder, int angle);

} // namespace snapdesk
