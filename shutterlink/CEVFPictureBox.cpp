/*
 * Keeps the live-view loop going and draws its frames. A property change that turns on output to
 * the computer requests the first frame; each frame that arrives is offered to the notice window,
 * and then the next one is requested. The window's handler calls drawFrame() while the worker
 * waits in the send, which keeps the frame's stream alive. The loop stops when a download ends
 * without raising a frame event.
 */
#include "CEVFPictureBox.h"

#include "CameraModel.h"

#include "platform/winmsg/winmsg.h"

#include <QImage>

#include <algorithm>
#include <cstring>

namespace shutterlink {

namespace {

// A frame larger than the live-view stream can hold is not a frame.
constexpr uint64_t MaxFrameBytes = 2 * 1024 * 1024;

// Points at the scaled picture without owning it, so the picture must outlive the draw call.
struct Blit
{
    const QImage* image;
    CEVFPictureBox::Placement at;
};

// Copies the scaled picture into the surface, clipped to it: the surface may
// have been resized since its size was read.
void blit(void* user, uint8_t* bits, int32_t width, int32_t height, int32_t bytesPerLine)
{
    const auto& b = *static_cast<const Blit*>(user);
    const int x0 = std::max(0, b.at.left);
    // If the surface shrank from 800 to 700 pixels after an 800-wide picture was placed at 0, x1
    // is 700 and each row copies 700 pixels.
    const int x1 = std::min(width, b.at.left + b.image->width());
    if (x1 <= x0)
        return;
    for (int y = 0; y < b.image->height(); ++y) {
        const int sy = b.at.top + y;
        if (sy < 0 || sy >= height)
            continue;
        const auto* from = reinterpret_cast<const uint32_t*>(b.image->constScanLine(y)) + (x0 - b.at.left);
        auto* to = reinterpret_cast<uint32_t*>(bits + static_cast<ptrdiff_t>(sy) * bytesPerLine) + x0;
        // Four bytes a pixel, which holds because drawFrame() converts the picture to ARGB32.
        std::memcpy(to, from, static_cast<size_t>(x1 - x0) * 4);
    }
}

} // namespace

CEVFPictureBox::CEVFPictureBox(platform::clock::Clock& clock)
    : m_clock(clock)
{}

void CEVFPictureBox::setWindows(HWND notice, UINT message, HWND view)
{
    m_notice = notice;
    m_message = message;
    m_view = view;
}

CEVFPictureBox::Placement CEVFPictureBox::letterbox(int imageWidth, int imageHeight, int windowWidth, int windowHeight)
{
    Placement p;
    if (imageWidth <= 0 || imageHeight <= 0 || windowWidth <= 0 || windowHeight <= 0)
        return p;
    const double image = static_cast<double>(imageWidth) / imageHeight;
    const double window = static_cast<double>(windowWidth) / windowHeight;
    // A 960x640 picture in an 800x600 window has ratio 1.5 against 1.33, so it takes the full
    // width: height 533, top 33. A 600x600 picture takes the full height: width 600, left 100.
    if (image < window) {
        p.height = windowHeight;
        p.width = static_cast<int>(image * windowHeight);
        p.left = (windowWidth - p.width) / 2;
    } else {
        p.width = windowWidth;
        p.height = static_cast<int>(static_cast<double>(imageHeight) / imageWidth * windowWidth);
        p.top = (windowHeight - p.height) / 2;
    }
    return p;
}

void CEVFPictureBox::update(Observable& source, const ModelEvent& event)
{
    if (event.name == events::PropertyChanged) {
        if (*static_cast<const uint32_t*>(event.argument) != property::EvfOutputDevice)
            return;
        const bool toComputer =
            (static_cast<CameraModel&>(source).evfOutputDevice() & property::EvfOutputToComputer) != 0;
        // The flag makes repeated reports of the same output state start one loop, not several
        // side by side.
        if (!m_active && toComputer) {
            m_active = true;
            fireActionEvent("downloadEVF", nullptr);
        }
        if (m_active && !toComputer)
            m_active = false;
    } else if (event.name == events::EvfDataChanged) {
        onFrame(*static_cast<const EvfDataSet*>(event.argument));
    }
}

void CEVFPictureBox::onFrame(const EvfDataSet& frame)
{
    EvfDataSet copy = frame;
    const uint32_t now = m_clock.tickCount();
    // Unsigned difference: the rule holds across the tick counter's wrap.
    if (!m_noticeSent || now - m_lastNotice > MinNoticeIntervalMs) {
        // Must be a send: the message carries the address of a local, and the stream is released
        // once the observers return.
        WinMsg_SendMessage(m_notice.load(), m_message.load(), reinterpret_cast<WPARAM>(&copy), 0);
        m_lastNotice = now;
        m_noticeSent = true;
    }
    uint32_t focusInfo = property::FocusInfo;
    fireActionEvent("get_Property", &focusInfo);
    fireActionEvent("downloadEVF", nullptr);
}

void CEVFPictureBox::drawFrame(const EvfDataSet* frame) const
{
    if (!frame)
        return;
    const EvfDataSet copy = *frame;
    auto* stream = reinterpret_cast<EosRef>(static_cast<uintptr_t>(copy.stream));
    const void* bytes = nullptr;
    uint64_t length = 0;
    if (EosGetPointer(stream, &bytes) != EOS_OK || !bytes)
        return;
    if (EosGetLength(stream, &length) != EOS_OK || length == 0 || length > MaxFrameBytes)
        return;
    QImage image;
    if (!image.loadFromData(static_cast<const uchar*>(bytes), static_cast<int>(length), "JPG"))
        return;
    const HWND view = m_view.load();
    int32_t width = 0;
    int32_t height = 0;
    if (!WinMsg_GetSurfaceSize(view, &width, &height))
        return;
    const Placement at = letterbox(image.width(), image.height(), width, height);
    // Truncation can bring a side to 0: a 1000x1 picture in a 100x100 window gets height 0.
    if (at.width <= 0 || at.height <= 0)
        return;
    // The aspect ratio is ignored here because letterbox() has already worked it into the size.
    const QImage scaled = image.scaled(at.width, at.height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    Blit b{&scaled, at};
    WinMsg_DrawSurface(view, &blit, &b);
}

} // namespace shutterlink
