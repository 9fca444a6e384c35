/*
 * Paints a picture into, or blanks, the pixel buffer that WinMsg_DrawSurface hands to a callback.
 * drawPreview packs the picture and its rectangle in a FrameDraw, which drawOnSurface unpacks from
 * the untyped pointer.
 */
#include "PreviewDrawing.h"

#include "platform/winmsg/winmsg.h"

#include <QImage>
#include <QPainter>

#include <cstring>

namespace snapdesk {

namespace {

struct FrameDraw
{
    const snapdesk::imaging::C24BitMap* image;
    QRect destination;
};

// StretchDIBits of a bottom-up 24-bit picture onto the preview surface.
void drawOnSurface(void* user, uint8_t* bits, int32_t width, int32_t height, int32_t bytesPerLine)
{
    const auto& draw = *static_cast<const FrameDraw*>(user);
    if (bits == nullptr || width <= 0 || height <= 0 || draw.image->isEmpty())
        return;
    // Wraps the surface memory without copying it, so painting writes straight into it.
    QImage surface(bits, width, height, bytesPerLine, QImage::Format_ARGB32_Premultiplied);
    // The picture's rows start at the bottom. The vertical flip puts them top-down in a new image
    // and leaves the source untouched.
    const QImage picture =
        QImage(
            draw.image->bits(), draw.image->width(), draw.image->height(), draw.image->stride(), QImage::Format_BGR888)
            .mirrored(false, true);
    QPainter painter(&surface);
    painter.drawImage(draw.destination, picture);
}

} // namespace

void drawPreview(HWND surface, const snapdesk::imaging::C24BitMap& picture, const QRect& destination)
{
    // Lives on this stack frame, so the callback's pointer is good only during this call.
    FrameDraw draw{&picture, destination};
    WinMsg_DrawSurface(surface, &drawOnSurface, &draw);
}

void clearPreview(HWND surface)
{
    WinMsg_DrawSurface(
        surface,
        [](void*, uint8_t* bits, int32_t, int32_t height, int32_t bytesPerLine) {
            // The size is widened before multiplying; 480 rows of 2560 bytes clear 1,228,800
            // bytes, row padding included.
            if (bits != nullptr)
                std::memset(bits, 0, static_cast<size_t>(height) * static_cast<size_t>(bytesPerLine));
        },
        nullptr);
}

} // namespace snapdesk
