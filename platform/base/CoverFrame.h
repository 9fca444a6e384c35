#pragma once

#include <QImage>

namespace platform {

// A frame of exactly width x height cut from a picture of any proportions, as
// a camera's sensor window would show it: scaled to cover the frame, with
// the overflow cut evenly from both sides, so that a face keeps its
// proportions. Header-only; the caller links Qt Gui.
inline QImage coverFrame(const QImage& picture, int width, int height, Qt::TransformationMode mode)
{
    if (picture.isNull() || width <= 0 || height <= 0)
        return {};
    const QImage covering = picture.scaled(width, height, Qt::KeepAspectRatioByExpanding, mode);
    return covering.copy((covering.width() - width) / 2, (covering.height() - height) / 2, width, height);
}

} // namespace platform
