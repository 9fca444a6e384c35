/*
 * Shows a retained drawing surface as a Qt widget. A draw on another thread posts a changed
 * message to the widget's target, whose handler schedules a repaint, and the paint then reads the
 * surface while it is locked. Each resize event passes the new size on to the surface.
 */
#include "SurfaceWidget.h"

#include <QImage>
#include <QPainter>
#include <QResizeEvent>

namespace platform::winmsg {

namespace {

// Posted to the widget's own target after each draw; never seen outside.
constexpr UINT surfaceChanged = WM_USER + 0x7F00;

// The image borrows the pixels instead of copying them, so it must not outlive the read callback
// that received them.
QImage wrap(const uint8_t* bits, int32_t width, int32_t height, int32_t bytesPerLine)
{
    return QImage(bits, width, height, bytesPerLine, QImage::Format_ARGB32_Premultiplied);
}

} // namespace

SurfaceWidget::SurfaceWidget(QWidget* parent)
    : QWidget(parent)
    , m_target(
          [this](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
              if (message == surfaceChanged)
                  update();
              return 0;
          },
          this)
{
    WinMsg_SetSurface(handle(), width(), height(), surfaceChanged);
}

SurfaceWidget::~SurfaceWidget() = default;

QImage SurfaceWidget::surfaceImage() const
{
    QImage copy;
    // The copy is made inside the callback, while the surface is still locked; if nothing can be
    // read, the returned image stays null.
    WinMsg_ReadSurface(
        handle(),
        [](void* user, const uint8_t* bits, int32_t width, int32_t height, int32_t bytesPerLine) {
            *static_cast<QImage*>(user) = wrap(bits, width, height, bytesPerLine).copy();
        },
        &copy);
    return copy;
}

void SurfaceWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    WinMsg_ReadSurface(
        handle(),
        [](void* user, const uint8_t* bits, int32_t width, int32_t height, int32_t bytesPerLine) {
            static_cast<QPainter*>(user)->drawImage(0, 0, wrap(bits, width, height, bytesPerLine));
        },
        &painter);
}

void SurfaceWidget::resizeEvent(QResizeEvent* event)
{
    WinMsg_SetSurface(handle(), event->size().width(), event->size().height(), surfaceChanged);
    QWidget::resizeEvent(event);
}

} // namespace platform::winmsg
