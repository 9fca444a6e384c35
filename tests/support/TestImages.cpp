/*
 * Encodes a single-colour picture as JPEG through an in-memory buffer, so the bytes never pass
 * through a file.
 */
#include "TestImages.h"

#include <QBuffer>
#include <QImage>

namespace testsupport {

QByteArray solidJpeg(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

} // namespace testsupport
