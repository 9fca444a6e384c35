#pragma once

#include <QByteArray>
#include <QColor>

namespace testsupport {

// The bytes of a JPEG picture of one colour, for photos a test puts in place.
QByteArray solidJpeg(int width, int height, QColor colour = Qt::gray);

} // namespace testsupport
