#pragma once

#include "QtMessageTarget.h"

#include <QWidget>

namespace platform::winmsg {

// A widget whose picture other threads draw: its handle names a drawing
// surface as large as the widget (the "window" a camera library draws live
// view into), and the widget shows whatever was drawn there last. What no one
// has drawn shows the widget's own background. The surface takes the widget's
// size from its resize events, which Qt delivers to a hidden widget only when
// it is shown. User-interface thread only.
class SurfaceWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SurfaceWidget(QWidget* parent = nullptr);
    ~SurfaceWidget() override;

    HWND handle() const { return m_target.handle(); }

    // A copy of the surface as it is now (for tests and snapshots).
    QImage surfaceImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QtMessageTarget m_target;
};

} // namespace platform::winmsg
