/*
 * Does the pixel work on 24-bit and 8-bit pictures: scaling, cropping, greying, turning, and
 * stretching levels or contrast. Functions that take paths read a BMP, work in memory and write or
 * hand back the result, while the others go from a source bitmap to a target bitmap or change one
 * in place. Nothing is kept between calls. Two ways of addressing pixels meet here: PixelAt counts
 * rows from the top, storedRow counts them from the bottom, so code that mixes them has to flip
 * the row index.
 */
#include "ImageOps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace bmp = platform::jpgvsbmp;

namespace snapdesk::imaging {

namespace {

int truncate(double value)
{
    return static_cast<int>(value);
}

// Lets a unique_ptr own the C file handle, so each early return in ReadBmpRegion closes it.
struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

uint8_t clampToByte(double value)
{
    // Both range tests come before the cast, because converting a double outside the byte range to
    // uint8_t is undefined. 254.9 becomes 254, and 255.5 is caught by the second test.
    if (value < 0)
        return 0;
    if (value > 255)
        return 255;
    return static_cast<uint8_t>(value);
}

// Mixes four neighbours by weights that add up to 1. With fx = 0.25 and fy = 0.5 the left pair
// gets 0.375 each and the right pair 0.125 each. At the last column or row the x + 1 and y + 1
// neighbours rely on the clamping of PixelAt.
std::array<uint8_t, 3> BilinearSample(const C24BitMap& image, int x, int y, float fx, float fy)
{
    const uint8_t* p00 = image.PixelAt(x, y);
    const uint8_t* p01 = image.PixelAt(x, y + 1);
    const uint8_t* p10 = image.PixelAt(x + 1, y);
    const uint8_t* p11 = image.PixelAt(x + 1, y + 1);
    const double gx = fx;
    const double gy = fy;
    std::array<uint8_t, 3> out{};
    for (int c = 0; c < 3; ++c) {
        const double v =
            (1 - gx) * (1 - gy) * p00[c] + (1 - gx) * gy * p01[c] + gx * (1 - gy) * p10[c] + gx * gy * p11[c];
        out[c] = clampToByte(v);
    }
    return out;
}

void ResampleBilinear(const C24BitMap& source, C24BitMap& target, int width, int height)
{
    target.Create(width, height);
    // Leaving here also protects the steps below: an empty source would make lastX -1, and
    // std::clamp needs a lower bound that is not above the upper one.
    if (target.isEmpty() || source.isEmpty())
        return;
    // Source pixels per target pixel. Going from 200 columns to 50 gives 4.0, so the samples start
    // at columns 0, 4, 8 and so on up to 196.
    const float sx = static_cast<float>(source.width()) / static_cast<float>(width);
    const float sy = static_cast<float>(source.height()) / static_cast<float>(height);
    // BilinearSample at every target pixel, with the columns' offsets and
    // weights worked out once: the same arithmetic, so the same bytes.
    struct Column
    {
        // Offsets are in bytes from the start of a row, three per pixel, and not in pixels.
        size_t left;
        size_t right;
        double weight;
    };
    std::vector<Column> columns(static_cast<size_t>(width));
    const int lastX = source.width() - 1;
    for (int i = 0; i < width; ++i) {
        const float u = static_cast<float>(i) * sx;
        const int x = static_cast<int>(u);
        // Both neighbours are clamped, so at the last column left and right are the same pixel and
        // the inner loop needs no bounds test.
        columns[static_cast<size_t>(i)] = {3 * static_cast<size_t>(std::clamp(x, 0, lastX)),
                                           3 * static_cast<size_t>(std::clamp(x + 1, 0, lastX)),
                                           static_cast<double>(u - static_cast<float>(x))};
    }
    const int lastY = source.height() - 1;
    for (int j = 0; j < height; ++j) {
        const float v = static_cast<float>(j) * sy;
        const int y = static_cast<int>(v);
        const double gy = static_cast<double>(v - static_cast<float>(y));
        // Rows are stored bottom-up, so picture row y is stored row lastY - y. In a picture 100
        // rows high, row 10 is stored row 89 and the row below it is 88.
        const uint8_t* upper = source.storedRow(lastY - std::clamp(y, 0, lastY));
        const uint8_t* lower = source.storedRow(lastY - std::clamp(y + 1, 0, lastY));
        uint8_t* out = target.storedRow(height - 1 - j);
        for (const Column& column : columns) {
            const double gx = column.weight;
            const uint8_t* p00 = upper + column.left;
            const uint8_t* p01 = lower + column.left;
            const uint8_t* p10 = upper + column.right;
            const uint8_t* p11 = lower + column.right;
            // The terms stand in the same order as in BilinearSample. Reordering them can change
            // the rounding of a sum and so a truncated byte.
            for (int c = 0; c < 3; ++c) {
                *out++ = clampToByte((1 - gx) * (1 - gy) * p00[c] + (1 - gx) * gy * p01[c] + gx * (1 - gy) * p10[c] +
                                     gx * gy * p11[c]);
            }
        }
    }
}

bool ResampleBmpFile(const QString& sourcePath, const QString& targetPath, int width, int height)
{
    C24BitMap source;
    if (!source.LoadBmp(sourcePath))
        return false;
    C24BitMap target;
    ResampleBilinear(source, target, width, height);
    // An empty result counts as a failure and no file is written for it.
    return !target.isEmpty() && target.SaveBmp(targetPath);
}

bool ReadBmpSize(const QString& path, int& width, int& height)
{
    std::string error;
    return bmp::readBmpSize(path.toUtf8().constData(), width, height, error);
}

bool ReadBmpRegion(const QString& path, int x, int y, int w, int h, C24BitMap& target)
{
    const QByteArray name = path.toUtf8();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.constData(), "rb"));
    if (!file)
        return false;
    // The whole header has to be read before its fields are used; a shorter file is refused.
    uint8_t header[bmp::kHeaderSize];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header)
        return false;
    const int fileWidth = bmp::readLe32(header + bmp::kFileHeaderSize + 4);
    const int fileHeight = bmp::readLe32(header + bmp::kFileHeaderSize + 8);
    std::string error;
    if (!bmp::checkDimensions(fileWidth, fileHeight, error))
        return false;
    const long fileStride = bmp::stride24(fileWidth);
    // A header that claims more rows than the file holds would make every
    // read below fail silently into a picture of junk: refuse it up front.
    if (std::fseek(file.get(), 0, SEEK_END) != 0 || std::ftell(file.get()) < bmp::kHeaderSize + fileStride * fileHeight)
        return false;
    // Only a negative x shrinks the rectangle: x = -5 with w = 20 becomes x = 0 with w = 15. A
    // negative y keeps h, and the rows above the picture repeat its top row.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (w <= 0 || h <= 0)
        return false;
    // The row buffer is sized to the file's own stride, so no width is too large.
    std::vector<uint8_t> row(static_cast<size_t>(fileStride));
    // The pixels go into a local bitmap that is moved to the target only after the last row, so a
    // read that fails halfway leaves the target untouched.
    C24BitMap region;
    region.Create(w, h);
    for (int q = 0; q < h; ++q) {
        // Turns a row counted from the top into the file's bottom-up order, then holds it inside
        // the picture. With 100 rows, y = 10 reads file row 89, and y = -3 gives 102, which is
        // held at 99, the top row.
        const long fileRow = std::clamp<long>(long{fileHeight} - 1 - (long{y} + q), 0, fileHeight - 1);
        if (std::fseek(file.get(), bmp::kHeaderSize + fileStride * fileRow, SEEK_SET) != 0 ||
            std::fread(row.data(), 1, row.size(), file.get()) != row.size())
            return false;
        for (int c = 0; c < w; ++c) {
            // Only the right edge needs a limit, since x was raised to at least 0 above.
            const long column = std::min<long>(long{x} + c, fileWidth - 1);
            const uint8_t* src = row.data() + 3 * column;
            std::copy(src, src + 3, region.PixelAt(c, q));
        }
    }
    target = std::move(region);
    return true;
}

// The target is resized before the source is read, so the two must be different bitmaps.
void CropRect(const C24BitMap& source, C24BitMap& target, int x, int y, int w, int h)
{
    target.Create(w, h);
    for (int j = 0; j < target.height(); ++j) {
        for (int i = 0; i < target.width(); ++i) {
            const uint8_t* src = source.PixelAt(x + i, y + j);
            std::copy(src, src + 3, target.PixelAt(i, j));
        }
    }
}

// Copies by stored row on both sides, so the orientation stays the same without a flip. The
// weights add up to 1, so no clamp is needed: bytes 200, 100, 50 give 60 + 59 + 5.5 = 124.5,
// stored as 124.
void ToGrey(const C24BitMap& source, C256BitMap& target)
{
    target.Create(source.width(), source.height());
    for (int row = 0; row < source.height(); ++row) {
        const uint8_t* src = source.storedRow(row);
        uint8_t* dst = target.storedRow(row);
        for (int x = 0; x < source.width(); ++x)
            dst[x] = static_cast<uint8_t>(0.3 * src[3 * x] + 0.59 * src[3 * x + 1] + 0.11 * src[3 * x + 2]);
    }
}

void ResampleRegion8(const C256BitMap& source, int x, int y, int w, int h, C256BitMap& target, int width, int height)
{
    if (x < 0 || y < 0 || x >= source.width() || y >= source.height() || width <= 0 || height <= 0) {
        target.Create(0, 0);
        return;
    }
    // The scale below uses the cut size, so what remains of the rectangle fills the whole target.
    // With x = 80 and w = 30 in a source 100 wide, 20 columns are spread over the target width.
    w = std::min(w, source.width() - x);
    h = std::min(h, source.height() - y);
    target.Create(width, height);
    const float sx = static_cast<float>(w) / static_cast<float>(width);
    const float sy = static_cast<float>(h) / static_cast<float>(height);
    const int lastColumn = source.width() - 1;
    const int lastRow = source.height() - 1;
    for (int i = 0; i < height; ++i) {
        const float v = static_cast<float>(i) * sy;
        const int r = y + static_cast<int>(v);
        const double fy = v - static_cast<float>(static_cast<int>(v));
        for (int j = 0; j < width; ++j) {
            const float u = static_cast<float>(j) * sx;
            const int c = x + static_cast<int>(u);
            const double fx = u - static_cast<float>(static_cast<int>(u));
            // A neighbour beyond the last column or row is the pixel itself.
            const int c1 = c < lastColumn ? c + 1 : c;
            const int r1 = r < lastRow ? r + 1 : r;
            const double value = (1 - fx) * (1 - fy) * *source.PixelAt(c, r) + fx * (1 - fy) * *source.PixelAt(c1, r) +
                                 (1 - fx) * fy * *source.PixelAt(c, r1) + fx * fy * *source.PixelAt(c1, r1);
            *target.PixelAt(j, i) = clampToByte(value);
        }
    }
}

bool AutoLevels(const QString& sourcePath, const QString& targetPath, int darken, int margin)
{
    C24BitMap picture;
    if (!picture.LoadBmp(sourcePath))
        return false;
    C256BitMap grey;
    ToGrey(picture, grey);
    std::array<long, 256> histogram{};
    for (int row = 0; row < grey.height(); ++row) {
        const uint8_t* line = grey.storedRow(row);
        for (int x = 0; x < grey.width(); ++x)
            ++histogram[line[x]];
    }
    // The share of pixels ignored at each end, so a few stray dark or bright pixels don't set the
    // levels. A 300 × 200 picture gives 200.
    const long threshold = long{picture.width()} * picture.height() / 300;
    int low = 0;
    // Stops at the first level where the running count exceeds the threshold. The bound of 255
    // keeps the index inside the histogram if none does.
    for (long total = 0; low < 255; ++low) {
        total += histogram[low];
        if (total > threshold)
            break;
    }
    int high = 255;
    for (long total = 0; high > 0; --high) {
        total += histogram[high];
        if (total > threshold)
            break;
    }
    // Equal levels would divide by zero below, so such a picture skips the stretch and is saved as
    // it was read.
    if (high > low) {
        for (int row = 0; row < picture.height(); ++row) {
            uint8_t* line = picture.storedRow(row);
            for (int i = 0; i < 3 * picture.width(); ++i) {
                // Maps low to margin - darken and high to 255 - margin - darken, multiplying
                // before the integer division to keep precision. With low 20, high 220, margin 10
                // and darken 5, byte 120 gives 100 * 235 / 200 = 117, then 122. The levels come
                // from the grey copy and serve all three channels alike, and values beyond them
                // are clamped.
                const int v = (line[i] - low) * (255 - 2 * margin) / (high - low) + margin - darken;
                line[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    return picture.SaveBmp(targetPath);
}

// A 600 × 400 picture in a 300 × 300 box compares 180000 with 120000, so the width decides and the
// result is 300 × 200. The 64-bit products can't overflow for int inputs, and a picture without a
// positive size gives 0 × 0.
FittedSize FitIntoBox(int width, int height, int boxWidth, int boxHeight)
{
    if (width <= 0 || height <= 0)
        return {};
    // Compared as products, so no ratio is rounded.
    if (int64_t{width} * boxHeight >= int64_t{boxWidth} * height)
        return {boxWidth, static_cast<int>(int64_t{boxWidth} * height / width)};
    return {static_cast<int>(int64_t{boxHeight} * width / height), boxHeight};
}

void TurnPicture(const C24BitMap& source, C24BitMap& target, int angle)
{
    switch (angle) {
    case -90:
        source.Rotate270(target);
        break;
    case 90:
        source.Rotate90(target);
        break;
    case 180:
        source.Rotate180(target);
        break;
    case 0:
        target.CopyFrom(source);
        break;
    default:
        source.RotateByAngle(target, static_cast<float>(angle));
        break;
    }
}

// Works backwards: for each target pixel it computes the source point that lands there, so the
// target has no holes. The turn is about the top-left pixel, clockwise for positive angles, and
// the target keeps the source's size, so parts turned out of that frame are lost.
void C24BitMap::RotateByAngle(C24BitMap& dst, float angle) const
{
    const float r = angle * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(r);
    const float s = std::sin(r);
    const int w = width();
    const int h = height();
    dst.Create(w, h);
    if (r == 0.0f) {
        dst.CopyFrom(*this);
        return;
    }
    // Points left of or above the picture are held at its edge, so they take
    // the nearest edge pixel as those beyond the other edges do.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float u = std::max(0.0f, static_cast<float>(x) * c + static_cast<float>(y) * s);
            const float v = std::max(0.0f, static_cast<float>(y) * c - static_cast<float>(x) * s);
            // With u and v held at 0 or more, the cast rounds down and the fractions stay in [0,
            // 1), as BilinearSample requires.
            const int iu = static_cast<int>(u);
            const int iv = static_cast<int>(v);
            const auto px = BilinearSample(*this, iu, iv, u - static_cast<float>(iu), v - static_cast<float>(iv));
            std::copy(px.begin(), px.end(), dst.PixelAt(x, y));
        }
    }
}

// Widens each channel's range by spread at both ends around its own centre, then shifts it by
// offset. With minimum 50, maximum 150, spread 25 and offset 0, the factor is 1.5 and the centre
// 100, so 50 becomes 25 and 150 becomes 175.
void StretchContrast(C24BitMap& image, int spread, int offset)
{
    // Start values outside the byte range, so the first pixel replaces both. In an empty picture
    // they stay, the span is negative and the factor falls back to 1.
    std::array<int, 3> minimum{999, 999, 999};
    std::array<int, 3> maximum{-1, -1, -1};
    for (int row = 0; row < image.height(); ++row) {
        const uint8_t* line = image.storedRow(row);
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                minimum[c] = std::min<int>(minimum[c], line[3 * x + c]);
                maximum[c] = std::max<int>(maximum[c], line[3 * x + c]);
            }
        }
    }
    std::array<double, 3> factor{};
    std::array<int, 3> centre{};
    for (int c = 0; c < 3; ++c) {
        const int span = maximum[c] - minimum[c];
        factor[c] =
            span > 0 ? static_cast<double>(static_cast<float>(span + 2 * spread) / static_cast<float>(span)) : 1.0;
        centre[c] = (minimum[c] + maximum[c]) / 2;
    }
    for (int row = 0; row < image.height(); ++row) {
        uint8_t* line = image.storedRow(row);
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                const double v = (line[3 * x + c] - centre[c]) * factor[c] + centre[c] + offset;
                // Truncated as an int and clamped before the narrowing, so a result such as 300 is
                // stored as 255 and does not wrap round to 44.
                line[3 * x + c] = static_cast<uint8_t>(std::clamp(truncate(v), 0, 255));
            }
        }
    }
}

} // namespace snapdesk::imaging
