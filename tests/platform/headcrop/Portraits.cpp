#include "Portraits.h"

#include "tests/support/TestData.h"

#include <algorithm>
#include <cmath>

namespace portraits {

namespace {

// The part of the sample that is the person's head and shoulders.
constexpr int kPatchLeft = 110;
constexpr int kPatchTop = 0;
constexpr int kPatchWidth = 230;
constexpr int kPatchHeight = 290;

// How much of the sample pixel (x, y) belongs to the head: an ellipse round
// hair and face with a soft rim, joined to the collar and shoulders below. The
// rim stays inside the sample, so no edge of the sample shows above the hair.
double headShare(double x, double y)
{
    const double dx = (x - 227) / 98;
    const double dy = (y - 100) / 90;
    const double r = std::sqrt(dx * dx + dy * dy);
    double share = std::clamp((1.08 - r) / 0.08, 0.0, 1.0);
    if (y > 175)
        share = std::max(share, std::clamp((y - 175) / 10, 0.0, 1.0));
    return share;
}

// Whether sample pixel (x, y) lies in the face, where light colours are
// teeth, eyes and highlights, not backdrop.
bool inFace(double x, double y)
{
    const double dx = (x - 226) / 48;
    const double dy = (y - 125) / 62;
    return dx * dx + dy * dy <= 1;
}

// Whether sample pixel (x, y) is hair: the crown above the fringe's lower
// edge, and the sides beside the face down to the jaw.
bool isHair(double x, double y)
{
    const double dx = (x - 227) / 76;
    const double dy = (y - 95) / 82;
    if (dx * dx + dy * dy > 1 || y > 175)
        return false;
    return y < 80 || x < 182 || x > 270;
}

QRgb busyBackdrop(int x, int y, int period)
{
    // Diagonal stripes in strong colours with a check pattern over them,
    // as a shelf or a poster behind the sitter would give.
    static const QRgb stripes[] = {
        qRgb(200, 40, 40), qRgb(240, 230, 210), qRgb(40, 60, 160), qRgb(230, 200, 60), qRgb(60, 40, 30)};
    const int band = ((x + y) / period) % 5;
    QRgb c = stripes[band];
    if (((x / (3 * period)) + (y / (2 * period))) % 3 == 0)
        c = qRgb(qRed(c) / 2 + 40, qGreen(c) / 2 + 40, qBlue(c) / 2 + 60);
    return c;
}

// The patch of the sample, scaled bilinearly to the size (the sample must be RGB888).
QImage scaledPatch(const QImage& sample, const QRect& patch, const QSize& size)
{
    QImage out(size, QImage::Format_RGB888);
    const double sx = static_cast<double>(patch.width()) / size.width();
    const double sy = static_cast<double>(patch.height()) / size.height();
    for (int j = 0; j < size.height(); ++j) {
        const double v = std::clamp(patch.y() + (j + 0.5) * sy - 0.5, 0.0, sample.height() - 1.0);
        const int y0 = static_cast<int>(v);
        const int y1 = std::min(y0 + 1, sample.height() - 1);
        const double fy = v - y0;
        const uchar* upper = sample.constScanLine(y0);
        const uchar* lower = sample.constScanLine(y1);
        uchar* dst = out.scanLine(j);
        for (int i = 0; i < size.width(); ++i) {
            const double u = std::clamp(patch.x() + (i + 0.5) * sx - 0.5, 0.0, sample.width() - 1.0);
            const int x0 = static_cast<int>(u);
            const int x1 = std::min(x0 + 1, sample.width() - 1);
            const double fx = u - x0;
            for (int c = 0; c < 3; ++c) {
                const double top = upper[3 * x0 + c] * (1 - fx) + upper[3 * x1 + c] * fx;
                const double bottom = lower[3 * x0 + c] * (1 - fx) + lower[3 * x1 + c] * fx;
                dst[3 * i + c] = static_cast<uchar>(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    }
    return out;
}

} // namespace

QImage asRgb888(const QImage& source)
{
    // Pixel by pixel: Qt converts large pictures on pooled threads, which the
    // thread sanitizer cannot see into.
    if (source.format() == QImage::Format_RGB888)
        return source;
    QImage out(source.size(), QImage::Format_RGB888);
    for (int y = 0; y < source.height(); ++y) {
        uchar* line = out.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            const QRgb c = source.pixel(x, y);
            line[3 * x] = static_cast<uchar>(qRed(c));
            line[3 * x + 1] = static_cast<uchar>(qGreen(c));
            line[3 * x + 2] = static_cast<uchar>(qBlue(c));
        }
    }
    return out;
}

QImage samplePortrait()
{
    return asRgb888(testsupport::fixtureImage(QStringLiteral("portraits/astronaut.png")));
}

KeyPoints samplePoints()
{
    // Marked on the 512 x 512 sample by eye: hair top, chin (the jaw's lowest
    // point, above the neck), the face's edge at the cheeks, the eye centres.
    return KeyPoints{QPointF(228, 15),
                     QPointF(225, 179),
                     QPointF(180, 120),
                     QPointF(272, 120),
                     QPointF(199, 101),
                     QPointF(245, 102)};
}

Portrait makePortrait(const QImage& sample, const PortraitSpec& spec)
{
    const KeyPoints marked = samplePoints();
    const double scale = spec.faceShare * spec.height / marked.faceWidth();
    const double faceCentre = (marked.leftCheek.x() + marked.rightCheek.x()) / 2;
    // Where the sample's origin lands in the new picture.
    const double originX = spec.centreX * spec.width - faceCentre * scale;
    const double originY = spec.hairTopY * spec.height - marked.hairTop.y() * scale;

    // A plain backdrop takes the colour of the sample's own backdrop above the
    // head, as a studio wall would continue.
    const QRgb plain = sample.pixel(228, 4);
    QImage image(spec.width, spec.height, QImage::Format_RGB888);
    const int period = std::max(4, spec.height / 40);
    for (int y = 0; y < spec.height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < spec.width; ++x) {
            const QRgb c = spec.backdrop == Backdrop::Plain ? plain : busyBackdrop(x, y, period);
            line[3 * x] = static_cast<uchar>(qRed(c));
            line[3 * x + 1] = static_cast<uchar>(qGreen(c));
            line[3 * x + 2] = static_cast<uchar>(qBlue(c));
        }
    }

    const QRect patch(kPatchLeft, kPatchTop, kPatchWidth, kPatchHeight);
    const QRectF placed(
        originX + patch.x() * scale, originY + patch.y() * scale, patch.width() * scale, patch.height() * scale);
    const QImage head = scaledPatch(sample, patch, placed.size().toSize());
    const int left = static_cast<int>(std::lround(placed.x()));
    const int top = static_cast<int>(std::lround(placed.y()));
    for (int j = 0; j < head.height(); ++j) {
        const int y = top + j;
        if (y < 0 || y >= spec.height)
            continue;
        const uchar* src = head.constScanLine(j);
        uchar* dst = image.scanLine(y);
        for (int i = 0; i < head.width(); ++i) {
            const int x = left + i;
            if (x < 0 || x >= spec.width)
                continue;
            const double sx = patch.x() + (i + 0.5) / scale;
            const double sy = patch.y() + (j + 0.5) / scale;
            const uchar* colour = src + 3 * i;
            const int brightness = (colour[0] + colour[1] + colour[2]) / 3;
            const int saturation =
                std::max({colour[0], colour[1], colour[2]}) - std::min({colour[0], colour[1], colour[2]});
            const bool backdrop = brightness > 170 && saturation < 35;
            double share = headShare(sx, sy);
            // The sample's own light backdrop is keyed out round the head, so
            // that the busy picture meets the hair itself.
            if (spec.backdrop == Backdrop::BusyAtTheHair && !inFace(sx, sy))
                share *= 1 - std::clamp((brightness - 160) / 15.0, 0.0, 1.0) *
                                 std::clamp((40 - saturation) / 10.0, 0.0, 1.0);
            const double dye = spec.darkHair && isHair(sx, sy) && !backdrop ? 0.25 : 1.0;
            for (int c = 0; c < 3; ++c)
                dst[3 * x + c] =
                    static_cast<uchar>(std::lround(src[3 * i + c] * dye * share + dst[3 * x + c] * (1 - share)));
        }
    }

    if (spec.lightLeft != 1.0 || spec.lightRight != 1.0) {
        for (int y = 0; y < spec.height; ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < spec.width; ++x) {
                const double light = spec.lightLeft + (spec.lightRight - spec.lightLeft) * x / spec.width;
                for (int c = 0; c < 3; ++c)
                    line[3 * x + c] = static_cast<uchar>(std::min(255.0, line[3 * x + c] * light));
            }
        }
    }

    auto move = [&](QPointF p) { return QPointF(originX + p.x() * scale, originY + p.y() * scale); };
    if (spec.glasses) {
        // Rims 0.3 face widths wide round each eye, joined over the nose;
        // painted by hand, as QPainter would convert the picture on pooled
        // threads.
        const double fw = marked.faceWidth() * scale;
        const int thickness = std::max(1, static_cast<int>(0.03 * fw));
        auto paint = [&](QRectF area) {
            const QRect r = area.toRect().intersected(image.rect());
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x)
                    image.setPixel(x, y, qRgb(25, 25, 30));
            }
        };
        for (const QPointF& eye : {marked.leftEye, marked.rightEye}) {
            const QRectF rim(move(eye) - QPointF(0.15 * fw, 0.09 * fw), QSizeF(0.3 * fw, 0.18 * fw));
            paint(QRectF(rim.topLeft(), QSizeF(rim.width(), thickness)));
            paint(QRectF(rim.bottomLeft() - QPointF(0, thickness), QSizeF(rim.width(), thickness)));
            paint(QRectF(rim.topLeft(), QSizeF(thickness, rim.height())));
            paint(QRectF(rim.topRight() - QPointF(thickness, 0), QSizeF(thickness, rim.height())));
        }
        const QPointF bridge = move(marked.leftEye) + QPointF(0.15 * fw, -thickness / 2.0);
        paint(QRectF(bridge, QSizeF(move(marked.rightEye).x() - 0.15 * fw - bridge.x(), thickness)));
    }
    Portrait out;
    out.image = image;
    out.points = KeyPoints{move(marked.hairTop),
                           move(marked.chin),
                           move(marked.leftCheek),
                           move(marked.rightCheek),
                           move(marked.leftEye),
                           move(marked.rightEye)};
    return out;
}

void drawMarkers(QImage& image, const KeyPoints& points, int size)
{
    for (const QPointF& p : {points.chin, points.leftCheek, points.rightCheek}) {
        const int x0 = static_cast<int>(p.x()) - size / 2;
        const int y0 = static_cast<int>(p.y()) - size / 2;
        for (int y = std::max(0, y0); y < std::min(image.height(), y0 + size); ++y) {
            for (int x = std::max(0, x0); x < std::min(image.width(), x0 + size); ++x)
                image.setPixel(x, y, qRgb(0, 255, 0));
        }
    }
}

std::vector<QPointF> findMarkers(const QImage& source, int minPixels)
{
    const QImage image = asRgb888(source);
    const int w = image.width();
    const int h = image.height();
    std::vector<uint8_t> green(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < w; ++x)
            green[static_cast<size_t>(y) * w + x] = line[3 * x + 1] > 170 && line[3 * x] < 120 && line[3 * x + 2] < 120;
    }
    struct Blob
    {
        double x = 0, y = 0;
        int count = 0;
    };
    std::vector<Blob> blobs;
    std::vector<size_t> stack;
    for (size_t start = 0; start < green.size(); ++start) {
        if (!green[start])
            continue;
        Blob blob;
        stack.push_back(start);
        green[start] = 0;
        while (!stack.empty()) {
            const size_t at = stack.back();
            stack.pop_back();
            const int x = static_cast<int>(at % w);
            const int y = static_cast<int>(at / w);
            blob.x += x;
            blob.y += y;
            ++blob.count;
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx >= 0 && nx < w && ny >= 0 && ny < h && green[static_cast<size_t>(ny) * w + nx]) {
                    green[static_cast<size_t>(ny) * w + nx] = 0;
                    stack.push_back(static_cast<size_t>(ny) * w + nx);
                }
            }
        }
        if (blob.count >= minPixels)
            blobs.push_back(blob);
    }
    std::sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.count > b.count; });
    std::vector<QPointF> centres;
    for (const Blob& b : blobs)
        centres.emplace_back(b.x / b.count, b.y / b.count);
    return centres;
}

} // namespace portraits
