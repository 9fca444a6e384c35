#pragma once

#include "snapdesk/imaging/C24BitMap.h"
#include "snapdesk/imaging/FaceLocator.h"
#include "snapdesk/imaging/ImageOps.h"

#include <QPoint>
#include <QRect>

#include <array>
#include <cstring>

// Generated portraits for the face and eye locator and the engine's eye crop:
// a light backdrop, dark hair and a skin-coloured oval face shaded by the
// face template, so the face has the template's brows, eyes and mouth at
// known places.
namespace imagingtest {

struct DrawnFace
{
    QPoint squareCentre; // centre of the template square
    int side = 0;        // its side
    QPoint leftEye;
    QPoint rightEye;
    QRect face; // the oval's bounds
    int hairTop = 0;
};

// `light` brightens the picture from 1 - light at the left edge to 1 + light
// at the right, as a lamp on one side does.
inline DrawnFace
drawFace(snapdesk::imaging::C24BitMap& image, int width, int height, QPoint centre, int side, double light = 0)
{
    using snapdesk::imaging::FaceLocator;
    DrawnFace drawn;
    const int a = side * 5 / 8; // the oval's half width
    const int b = side * 5 / 6; // its half height
    const QRect square(centre.x() - side / 2, centre.y() + side / 10 - side / 2, side, side);
    drawn.squareCentre = square.center();
    drawn.side = side;
    drawn.face = QRect(centre.x() - a, centre.y() - b, 2 * a + 1, 2 * b + 1);
    drawn.hairTop = centre.y() - side / 3 - b;
    const snapdesk::imaging::C256BitMap& model = FaceLocator::faceTemplate();
    image.Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double fx = double(x - centre.x()) / a;
            const double fy = double(y - centre.y()) / b;
            const double hx = double(x - centre.x()) / (a * 1.15);
            const double hy = double(y - centre.y() + side / 3) / b;
            std::array<double, 3> bgr{150, 150, 150};
            if (fx * fx + fy * fy <= 1) {
                double shade = 1.0;
                if (square.contains(x, y)) {
                    const int side28 = FaceLocator::kPatchSide;
                    shade = *model.PixelAt((x - square.x()) * side28 / side, (y - square.y()) * side28 / side) / 185.0;
                }
                bgr = {140 * shade, 170 * shade, 220 * shade};
            } else if (hx * hx + hy * hy <= 1) {
                bgr = {20, 20, 25};
            }
            const double lamp = 1 + light * (2.0 * x / width - 1);
            uint8_t* p = image.PixelAt(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = snapdesk::imaging::clampToByte(bgr[c] * lamp);
        }
    }
    // The template's pupils: columns 5–6 and 20–22 of rows 6–7.
    const int eyeRow = square.y() + 7 * side / 28;
    drawn.leftEye = QPoint(square.x() + 6 * side / 28, eyeRow);
    drawn.rightEye = QPoint(square.x() + 43 * side / 56, eyeRow);
    return drawn;
}

// Where `part` was cut from `picture`, byte for byte; an empty rectangle
// when it was not.
inline QRect findIn(const snapdesk::imaging::C24BitMap& picture, const snapdesk::imaging::C24BitMap& part)
{
    const int w = part.width();
    const int h = part.height();
    if (part.isEmpty() || w > picture.width() || h > picture.height())
        return {};
    auto rowMatches = [&](int x, int y, int row) {
        return std::memcmp(picture.PixelAt(x, y + row), part.PixelAt(0, row), 3 * static_cast<size_t>(w)) == 0;
    };
    for (int y = 0; y + h <= picture.height(); ++y) {
        for (int x = 0; x + w <= picture.width(); ++x) {
            if (!rowMatches(x, y, h / 2))
                continue;
            bool all = true;
            for (int row = 0; row < h && all; ++row)
                all = rowMatches(x, y, row);
            if (all)
                return QRect(x, y, w, h);
        }
    }
    return {};
}

} // namespace imagingtest
