/*
 * Turns model events on the worker into window messages for the caller. The target and the
 * pending-shot flag are shared with the caller's thread, so each access takes the mutex, and no
 * message is sent or posted while it is held.
 */
#include "CCameraControl.h"

#include "platform/winmsg/winmsg.h"

namespace shutterlink {

// The order of this list is the property index, 0 for aeMode up to 9 for saveTo; it differs from
// the order of the members.
CCameraControl::CCameraControl(platform::clock::Clock& clock)
    : evfPictureBox(clock)
    , m_properties{&aeMode, &av, &tv, &imageQuality, &exposureComp, &iso, &wb, &pictureStyle, &evfAFMode, &saveTo}
{}

void CCameraControl::setDownloadTarget(HWND window, UINT message)
{
    std::lock_guard lock(m_mutex);
    m_download = Target{window, message};
}

void CCameraControl::shotRequested()
{
    std::lock_guard lock(m_mutex);
    m_shotPending = true;
}

void CCameraControl::reportShotFailed(uint32_t code)
{
    postEnd(code);
}

CCameraControl::Target CCameraControl::target() const
{
    std::lock_guard lock(m_mutex);
    return m_download;
}

void CCameraControl::postEnd(uint32_t code)
{
    Target t;
    {
        std::lock_guard lock(m_mutex);
        t = m_download;
        // Cleared with the end report, so a later ShutDown does not post a second end for the same
        // shot.
        m_shotPending = false;
    }
    if (t.window)
        WinMsg_PostMessage(t.window, t.message, code, 0);
}

void CCameraControl::update(Observable&, const ModelEvent& event)
{
    if (event.name == events::ProgressReport) {
        const auto& report = *static_cast<const ProgressReport*>(event.argument);
        // Progress is sent, not posted: the handler must finish before the cancel flag's address
        // goes out of use.
        const Target t = target();
        // The cancel flag's address is never null, so progress is never
        // mistaken for the end.
        if (t.window)
            WinMsg_SendMessage(t.window, t.message, report.percent, reinterpret_cast<LPARAM>(report.cancel));
    } else if (event.name == events::DownloadComplete) {
        postEnd(0);
    } else if (event.name == events::TransferFailed) {
        postEnd(*static_cast<const uint32_t*>(event.argument));
    } else if (event.name == events::ShutDown) {
        // The camera is gone: a shot still owed will never arrive.
        bool pending;
        {
            // Scoped because postEnd() locks the same non-recursive mutex.
            std::lock_guard lock(m_mutex);
            pending = m_shotPending;
        }
        if (pending)
            postEnd(EOS_ERR_NOT_CONNECTED);
    }
}

} // namespace shutterlink
