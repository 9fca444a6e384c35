/*
 * Builds, converts and compares 24-bit pictures for the imaging tests. Callers count rows from the
 * top while a picture stores them from the bottom, so the pixel access and both QImage conversions
 * flip y on the way. Channels run blue, green, red except inside a QImage. Both difference
 * measures compare sizes before they share one walk over the channels, because that walk takes its
 * bounds from the first picture alone.
 */
#include "ImagingTestSupport.h"

#include "tests/support/TestData.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>

namespace bmp = platform::jpgvsbmp;

namespace imagingtest {

// The casts wrap modulo 256: at x = 40, y = 0 blue is 280 - 256 = 24. A step right moves blue by 7
// and a step down by 3, so neither can land on the same value.
bmp::Bmp24 patternPicture(int width, int height)
{
    bmp::Bmp24 image = bmp::Bmp24::blank(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            setPixel(image,
                     x,
                     y,
                     {static_cast<uint8_t>(x * 7 + y * 3),
                      static_cast<uint8_t>(x * 5 + y * 11 + 40),
                      static_cast<uint8_t>(x * 13 + y + 90)});
        }
    }
    return image;
}

std::array<uint8_t, 3> pixel(const bmp::Bmp24& image, int x, int y)
{
    // In a picture 10 rows high, y = 0 reads stored row 9. Both x and y must lie inside the
    // picture.
    const uint8_t* p = image.row(image.height - 1 - y) + 3 * x;
    return {p[0], p[1], p[2]};
}

void setPixel(bmp::Bmp24& image, int x, int y, std::array<uint8_t, 3> bgr)
{
    uint8_t* p = image.row(image.height - 1 - y) + 3 * x;
    p[0] = bgr[0];
    p[1] = bgr[1];
    p[2] = bgr[2];
}

bmp::Bmp24 fromQImage(const QImage& image)
{
    // Pixel by pixel rather than through QImage::convertToFormat, which works
    // on pooled threads the thread sanitizer cannot see into.
    bmp::Bmp24 out = bmp::Bmp24::blank(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* dst = out.row(image.height() - 1 - y);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            dst[3 * x] = static_cast<uint8_t>(qBlue(c));
            dst[3 * x + 1] = static_cast<uint8_t>(qGreen(c));
            dst[3 * x + 2] = static_cast<uint8_t>(qRed(c));
        }
    }
    return out;
}

QImage toQImage(const bmp::Bmp24& image)
{
    // RGB888 stores red first, so bytes 0 and 2 of each pixel change places below.
    QImage out(image.width, image.height, QImage::Format_RGB888);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* src = image.row(image.height - 1 - y);
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < image.width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray toUtf8(const QString& path)
{
    return path.toUtf8();
}

namespace {

// Calls f(difference) for every channel of every pixel of two pictures of one size.
template <typename F> void forEachDifference(const bmp::Bmp24& a, const bmp::Bmp24& b, F f)
{
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const auto p = pixel(a, x, y);
            const auto q = pixel(b, x, y);
            // The bytes become int before the subtraction, so 10 and 250 differ by 240 instead of
            // wrapping.
            for (int c = 0; c < 3; ++c)
                f(std::abs(p[c] - q[c]));
        }
    }
}

} // namespace

int maxDifference(const bmp::Bmp24& a, const bmp::Bmp24& b)
{
    // Channels differ by at most 255, so 256 fails any limit a test could sensibly set.
    if (a.width != b.width || a.height != b.height)
        return 256;
    int worst = 0;
    forEachDifference(a, b, [&](int d) { worst = std::max(worst, d); });
    return worst;
}

double meanDifference(const bmp::Bmp24& a, const bmp::Bmp24& b)
{
    if (a.width != b.width || a.height != b.height)
        return 256;
    double total = 0;
    forEachDifference(a, b, [&](int d) { total += d; });
    // Starting with 3.0 keeps the whole product in double, where a large picture cannot overflow
    // int.
    return total / (3.0 * a.width * a.height);
}

} // namespace imagingtest
