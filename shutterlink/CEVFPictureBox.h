#pragma once

#include "Action.h"
#include "Observer.h"
#include "ShutterLink.h"

#include "platform/clock/Clock.h"

#include <atomic>
#include <cstdint>

namespace shutterlink {

// The live-view end of the bridge. On the worker it starts the frame loop when
// the camera's live view goes to the computer, hands each frame to the
// caller's window by a sent message (only when more than 33 ms have passed
// since the last one it handed over) and asks for the next frame after every
// one. On the caller's thread, inside that message's handler, drawFrame()
// decodes the frame and draws it letterboxed into the view's surface.
// Member of the control object.
class CEVFPictureBox final : public ActionSource, public Observer
{
public:
    static constexpr uint32_t MinNoticeIntervalMs = 33;

    explicit CEVFPictureBox(platform::clock::Clock& clock);

    // Caller's thread, before live view is started.
    void setWindows(HWND notice, UINT message, HWND view);
    // Caller's thread, while the frame's message is being handled.
    void drawFrame(const EvfDataSet* frame) const;
    // Worker.
    void update(Observable& source, const ModelEvent& event) override;

    // Where a w x h picture goes in a W x H window: the whole picture, as large
    // as fits, centred on the side that has room to spare.
    struct Placement
    {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
    };
    static Placement letterbox(int imageWidth, int imageHeight, int windowWidth, int windowHeight);

private:
    void onFrame(const EvfDataSet& frame);

    platform::clock::Clock& m_clock;
    // Worker only.
    bool m_active = false;
    bool m_noticeSent = false;
    uint32_t m_lastNotice = 0;
    // Written by the caller's thread, read by the worker.
    std::atomic<HWND> m_notice{nullptr};
    std::atomic<UINT> m_message{0};
    std::atomic<HWND> m_view{nullptr};
};

} // namespace shutterlink
