#pragma once

#include "C24BitMap.h"
#include "C256BitMap.h"

#include <QString>

#include <array>
#include <cstdint>

// Pixel operations on the bitmap classes. Integer results of floating-point
// expressions truncate toward zero; single-precision ratios are widened to
// double before they multiply, so results match to the pixel wherever the
// pictures are made.
namespace snapdesk::imaging {

// 0 below 0, 255 above 255, else truncated toward zero.
uint8_t clampToByte(double value);

// The bilinear value at (x + fx, y + fy), blue, green, red; fx, fy in [0, 1).
std::array<uint8_t, 3> BilinearSample(const C24BitMap& image, int x, int y, float fx, float fy);

// Target becomes width × height, sampled from the whole source (grid from the
// top-left pixel, no half-pixel offset).
void ResampleBilinear(const C24BitMap& source, C24BitMap& target, int width, int height);

// LoadBmp, ResampleBilinear, SaveBmp; false when a step fails.
bool ResampleBmpFile(const QString& sourcePath, const QString& targetPath, int width, int height);

// The rectangle of a BMP file, read row by row without loading the picture.
// Rows and columns outside the picture repeat its edge. x < 0 narrows the
// rectangle by -x and starts it at 0. False (target untouched) on a file that
// cannot be read or does not hold what its header says.
bool ReadBmpRegion(const QString& path, int x, int y, int w, int h, C24BitMap& target);

// The width and height of a BMP file's info header.
bool ReadBmpSize(const QString& path, int& width, int& height);

// target(i, j) = source(x + i, y + j), through the clamping accessor.
void CropRect(const C24BitMap& source, C24BitMap& target, int x, int y, int w, int h);

// Grey = trunc(0.3 × first byte + 0.59 × second + 0.11 × third): the weights
// follow the stored byte order, so blue weighs most.
void ToGrey(const C24BitMap& source, C256BitMap& target);

// Bilinear resampling of a rectangle of an 8-bit image; the rectangle is cut
// to the source and its origin must lie inside it (else the target is empty).
void ResampleRegion8(const C256BitMap& source, int x, int y, int w, int h, C256BitMap& target, int width, int height);

// Level stretch between the levels where 1/300 of the pixels lie below and
// above; a picture whose two levels meet is saved unchanged.
bool AutoLevels(const QString& sourcePath, const QString& targetPath, int darken, int margin);

// The size a picture of width × height is shown at inside a box: as wide as
// the box when it is at least as wide in proportion, else as high.
struct FittedSize
{
    int width = 0;
    int height = 0;
};
FittedSize FitIntoBox(int width, int height, int boxWidth, int boxHeight);

// Turns a picture by a quarter turn counter-clockwise (-90), clockwise (90), a
// half turn (180), not at all (0), or by any other angle with RotateByAngle.
void TurnPicture(const C24BitMap& source, C24BitMap& target, int angle);

// Per-channel contrast stretch in place; a uniform channel only moves by the
// offset.
void StretchContrast(C24BitMap& image, int spread, int offset);

} // namespace snapdesk::imaging
