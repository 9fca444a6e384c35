#include "TfrmProgress.h"

#include "ShutterLinkApi.h"
#include "snapdesk/imaging/CDigitalImg.h"

#include "platform/paths/Paths.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogRunner.h"
#include "platform/ui/MessageService.h"
#include "platform/winmsg/qt/QtMessageTarget.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTimer>

#include <iterator>

namespace snapdesk {

namespace {

using platform::ui::named;

constexpr auto SavingCaption = u"正在保存...";
constexpr int AnimationStep = 10;

// Shots are told apart across the program's run.
quint64 nextShotId()
{
    static quint64 last = 0;
    return ++last;
}

} // namespace

TfrmProgress::TfrmProgress(Services& services, Forms& forms)
    : TForm(services, forms, u"frmProgress"_qs, QString::fromUtf16(SavingCaption))
{
    setFixedSize(320, 64);
    pbProgress = named<QProgressBar>(this, "pbProgress", {12, 18, 296, 26});
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(true);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_qs);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfrmProgress::Timer1Timer);

    m_messageTarget = new platform::winmsg::QtMessageTarget(
        [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) { return Dispatch(message, wParam, lParam); }, this);

    const QString programDir = platform::paths::exeDir();
    m_headCutEngine =
        std::make_unique<imaging::CDigitalImg>(programDir, platform::paths::workDir().valueOr(QDir::tempPath()));
    m_worker = std::make_unique<CaptureWorker>(services.clock, *m_headCutEngine);
}

TfrmProgress::~TfrmProgress()
{
    // The worker goes before the engine it drives.
    m_worker.reset();
}

HWND TfrmProgress::Handle() const
{
    return m_messageTarget->handle();
}

void TfrmProgress::endCapture()
{
    m_open = false;
    m_startPending = false;
    m_cancelling = false;
    m_worker->shutDown();
}

void TfrmProgress::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    if (!m_open)
        FormShow();
}

void TfrmProgress::FormShow()
{
    sdkResult = 0;
    setWindowTitle(QString::fromUtf16(SavingCaption));
    SetProgress(0);
    m_shotId = nextShotId();
    m_open = true;
    m_finished = false;
    m_reported = false;
    m_cancelling = false;
    m_outcome = CaptureOutcome::Cancelled;
    capture.captureFilePath = captureFolder + QString::fromUtf16(CaptureFileName);
    // A new shot starts only once the previous one's worker has ended.
    m_startPending = m_worker->isBusy();
    if (!m_startPending)
        startRoad();
}

void TfrmProgress::startRoad()
{
    if (capture.captureCameraKind == CameraUsbStill)
        Timer1->start();

    CaptureWorker::Shot shot;
    shot.id = m_shotId;
    shot.form = Handle();
    shot.parameters = capture;
    shot.sdkSource = sdkSource;
    shot.itemCount = itemCount;
    shot.captureFolder = captureFolder;

    auto fail = [this](CaptureOutcome outcome) {
        WinMsg_PostMessage(Handle(), WM_CAPTURE_CLOSE, static_cast<WPARAM>(m_shotId), static_cast<LPARAM>(outcome));
    };
    if (capture.captureCameraKind == CameraEos) {
        if (shutterLink == nullptr || !shutterLink->isBound("ShutterLink_TakPicture"))
            return fail(CaptureOutcome::LibraryMissing);
        // The download replaces the file; none of an earlier shot may pass for it.
        QFile::remove(capture.captureFilePath);
    }
    if (!m_worker->start(shot, devices))
        return fail(CaptureOutcome::HeadCutFailed);
    if (capture.captureCameraKind == CameraEos)
        shutterLink->TakPicture(Handle(), WM_CAMERA_DOWNLOAD, capture.captureFilePath.toUtf8().constData());
}

void TfrmProgress::Timer1Timer()
{
    // Moves the bar while the USB camera captures; the real steps follow.
    const int next = pbProgress->value() + AnimationStep;
    SetProgress(next > 100 ? 0 : next);
}

void TfrmProgress::SetProgress(int percent)
{
    pbProgress->setValue(percent);
}

void TfrmProgress::showStep(CaptureStep step)
{
    switch (step) {
    case CaptureStep::Rotating:
        setWindowTitle(u"正在旋转照片..."_qs);
        break;
    case CaptureStep::ExtractingHead:
        setWindowTitle(u"正在提取头部..."_qs);
        break;
    }
}

LRESULT TfrmProgress::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CAPTURE_PROGRESS:
        if (isCurrent(wParam)) {
            Timer1->stop();
            SetProgress(static_cast<int>(lParam));
        }
        return 0;
    case WM_CAPTURE_STEP:
        if (isCurrent(wParam))
            showStep(static_cast<CaptureStep>(lParam));
        return 0;
    case WM_CAPTURE_CLOSE:
        // A shot the operator is cancelling ends once its worker has reported
        // the end of its work; the library's own capture, which the worker
        // still waits for, holds up the next shot only.
        if (isCurrent(wParam) && m_cancelling) {
            finish();
            return 0;
        }
        if (isCurrent(wParam)) {
            m_reported = true;
            m_outcome = static_cast<CaptureOutcome>(lParam);
            m_finished = m_outcome == CaptureOutcome::Done;
            // A PowerShot shot's picture is the item file it kept.
            sdkResult = static_cast<int>(m_worker->sdkResult());
            if (const QString picture = m_worker->capturedPicture(); m_finished && !picture.isEmpty())
                capture.captureFilePath = picture;
            if (m_finished)
                SetProgress(100);
            close();
        }
        return 0;
    case WM_CAPTURE_ENDED:
        m_worker->join();
        if (m_startPending && m_open) {
            m_startPending = false;
            startRoad();
        }
        return 0;
    case WM_CAMERA_DOWNLOAD:
        OnDownloadMessage(wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

void TfrmProgress::OnDownloadMessage(WPARAM wParam, LPARAM lParam)
{
    // One download at a time: a new EOS shot asks for its picture only after
    // the previous shot's worker has ended, so an end always belongs to the
    // worker waiting now. Progress counts only for the shot on show.
    if (lParam != 0) {
        if (m_open && !m_startPending && m_worker->isBusy())
            SetProgress(static_cast<int>(wParam));
        return;
    }
    m_worker->downloadEnded(wParam);
}

void TfrmProgress::closeEvent(QCloseEvent* event)
{
    FormClose();
    // A shot being cancelled keeps its form until its worker has reported.
    if (m_open)
        event->ignore();
    else
        event->accept();
}

void TfrmProgress::reject()
{
    FormClose();
}

void TfrmProgress::FormClose()
{
    if (!m_open)
        return;
    Timer1->stop();
    // A shot whose worker still runs is cancelled, and the form ends once
    // the worker has reported: the camera is given back only after the
    // worker has let go of it, and the next shot starts after its thread has
    // ended. A shot that has not started yet, or whose worker has reported
    // its end, ends at once.
    if (!m_reported && !m_startPending && m_worker->isBusy()) {
        if (!m_cancelling) {
            m_cancelling = true;
            m_worker->cancel();
        }
        return;
    }
    finish();
}

void TfrmProgress::finish()
{
    m_open = false;
    m_startPending = false;
    m_cancelling = false;
    Timer1->stop();
    done(m_finished ? mrOk : mrCancel);
}

QString TfrmProgress::failureText() const
{
    // By outcome, in the order of CaptureOutcome; success and the operator's
    // own cancel need no words.
    static constexpr const char16_t* Texts[] = {
        nullptr,
        nullptr,
        u"相机在规定时间内没有送回照片，本次拍摄已取消!!",
        u"相机拍摄或传送照片失败，请检查相机连接!!",
        u"找不到相机的程序库，无法拍摄!!",
        u"相机没有送回照片，本次拍摄已取消!!",
        u"相机送回的照片已损坏，无法读取!!",
        u"照片处理失败，本次拍摄已取消!!",
        u"头部提取无法启动，本次拍摄已取消!!",
        u"无法从此相机取得照片!!",
    };
    static_assert(std::size(Texts) == static_cast<size_t>(CaptureOutcome::Unsupported) + 1);
    const auto index = static_cast<size_t>(m_outcome);
    return index < std::size(Texts) && Texts[index] ? QString::fromUtf16(Texts[index]) : QString();
}

int TfrmProgress::runModal()
{
    m_outcome = CaptureOutcome::Cancelled;
    const int result = m_services.dialogs.showModal(*this);
    if (result != mrOk) {
        if (const QString text = failureText(); !text.isEmpty())
            m_services.messages.inform(mainMessageCaption(), text, platform::ui::MessageIcon::Warning, nullptr);
    }
    return result;
}

bool RunCapture(TfrmProgress& form, CdSdkHandle source, unsigned count, const QString& folder, int angle)
{
    form.sdkSource = source;
    form.itemCount = count;
    form.captureFolder = folder;
    form.capture.captureAngle = angle;
    return form.runModal() == TfrmProgress::mrOk;
}

} // namespace snapdesk
