#pragma once

#include "platform/jpgvsbmp/BmpFormat.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Helpers shared by the tests of the imaging core and of our image libraries.
namespace imagingtest {

// A picture whose every pixel differs from its neighbours, so that a wrong
// row, column or byte order shows.
platform::jpgvsbmp::Bmp24 patternPicture(int width, int height);
// Blue, green, red of pixel (x, y), y from the top.
std::array<uint8_t, 3> pixel(const platform::jpgvsbmp::Bmp24& image, int x, int y);
void setPixel(platform::jpgvsbmp::Bmp24& image, int x, int y, std::array<uint8_t, 3> bgr);

platform::jpgvsbmp::Bmp24 fromQImage(const QImage& image);
QImage toQImage(const platform::jpgvsbmp::Bmp24& image);

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
QByteArray toUtf8(const QString& path);

// Largest difference of any channel between two pictures of the same size
// (256 when the sizes differ).
int maxDifference(const platform::jpgvsbmp::Bmp24& a, const platform::jpgvsbmp::Bmp24& b);
// Mean difference over all channels of all pixels (256 when the sizes differ).
double meanDifference(const platform::jpgvsbmp::Bmp24& a, const platform::jpgvsbmp::Bmp24& b);

} // namespace imagingtest
