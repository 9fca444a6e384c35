/*
 * Checks the 24-bit and 8-bit bitmaps and the operations on them, mostly with small pictures whose
 * results can be worked out by hand. Helpers build the pictures in memory and read them through
 * PixelAt, which counts rows from the top although they are stored bottom-up and padded. Tests
 * that need files use the Bitmaps fixture and its temporary folder; damaged files come from the
 * test data. Since PixelAt clamps its coordinates, a right pixel alone doesn't prove a right size,
 * so many tests check the size as well.
 */
#include "snapdesk/imaging/C24BitMap.h"
#include "snapdesk/imaging/C256BitMap.h"
#include "snapdesk/imaging/ImageOps.h"
#include "tests/platform/jpgvsbmp/ImagingTestSupport.h"
#include "tests/support/TestData.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace snapdesk::imaging;
using namespace imagingtest;
namespace bmp = platform::jpgvsbmp;

namespace {

using Bgr = std::array<uint8_t, 3>;

// Returns the three bytes in stored order: blue, green, red. Coordinates outside the picture give
// the nearest edge pixel, so a wrong coordinate in a test does not fail by itself.
Bgr at(const C24BitMap& image, int x, int y)
{
    const uint8_t* p = image.PixelAt(x, y);
    return {p[0], p[1], p[2]};
}

// Writing is clamped too: a coordinate outside would overwrite an edge pixel. Callers have to stay
// within the size they created.
void put(C24BitMap& image, int x, int y, Bgr value)
{
    std::copy(value.begin(), value.end(), image.PixelAt(x, y));
}

// A picture whose pixel (x, y) is {x, y, 7}: every read names its source.
C24BitMap coordinatePicture(int width, int height)
{
    // The coordinates are cut to a byte, so values repeat after 256 columns or rows. Pictures
    // wider or higher than that name their source only modulo 256.
    C24BitMap image;
    image.Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            put(image, x, y, {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7});
    }
    return image;
}

// Rows of a picture as letters, for the turn tables.
std::vector<std::string> letters(const C24BitMap& image)
{
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x)
            row += static_cast<char>(at(image, x, y)[0]);
        rows.push_back(row);
    }
    return rows;
}

// Builds the picture that letters() reads back, with the letter in the first byte of each pixel.
// The width comes from the first row, so there must be at least one row and all must be equally
// long.
C24BitMap picture(const std::vector<std::string>& rows)
{
    C24BitMap image;
    image.Create(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            put(image, x, y, {static_cast<uint8_t>(rows[y][x]), 1, 2});
    }
    return image;
}

// A picture of one row with the given pixels.
C24BitMap rowPicture(std::initializer_list<Bgr> pixels)
{
    C24BitMap image;
    image.Create(static_cast<int>(pixels.size()), 1);
    int x = 0;
    for (const Bgr& p : pixels)
        put(image, x++, 0, p);
    return image;
}

C24BitMap uniform(int width, int height, Bgr value)
{
    C24BitMap image;
    image.Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            put(image, x, y, value);
    }
    return image;
}

QString fixture(const char* name)
{
    return testsupport::fixturePath(QStringLiteral("imaging/") + QLatin1String(name));
}

// GoogleTest creates a new fixture object for each test, so every test starts with an empty
// folder, which is removed when the object goes.
class Bitmaps : public ::testing::Test
{
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir m_dir;
};

} // namespace

// A row takes width times bytes per pixel, rounded up to a multiple of four. Width 5 needs 15
// bytes in colour and gets 16; width 333 needs 999 and gets 1000, or 336 in grey.
TEST(BitmapLayout, StridesPadRowsToFourBytes)
{
    // clang-format off
    const struct { int width; int stride24; int stride8; } cases[] = {
        {1, 4, 4}, {2, 8, 4}, {3, 12, 4}, {4, 12, 4}, {5, 16, 8}, {200, 600, 200}, {333, 1000, 336},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        C24BitMap colour;
        colour.Create(c.width, 3);
        EXPECT_EQ(colour.stride(), c.stride24);
        // The byte count includes the padding: width 1 with 3 rows takes 12 bytes, not 9.
        EXPECT_EQ(colour.byteCount(), static_cast<size_t>(c.stride24) * 3);
        C256BitMap grey;
        grey.Create(c.width, 3);
        EXPECT_EQ(grey.stride(), c.stride8);
    }
}

TEST_F(Bitmaps, SavedFileHasTheTemplateHeaders)
{
    C24BitMap image;
    image.Create(200, 270);
    ASSERT_TRUE(image.SaveBmp(path("new.bmp")));
    const QByteArray file = readFile(path("new.bmp"));
    // 54 bytes of headers and 270 rows of 600 bytes make 162054.
    ASSERT_EQ(file.size(), 162054);
    const auto* b = reinterpret_cast<const uint8_t*>(file.constData());
    // The table covers the 32-bit fields: file size, start of the pixels, header size, width,
    // height and resolution, where 2834 dots per metre are about 72 dpi. The image size at offset
    // 34 stays 0, which the format allows for uncompressed pictures.
    EXPECT_EQ(file.left(2), QByteArray("BM"));
    // clang-format off
    const struct { int offset; int value; } fields[] = {
        {2, 162054}, {6, 0}, {10, 54}, {14, 40}, {18, 200}, {22, 270}, {30, 0}, {34, 0}, {38, 2834}, {42, 2834},
        {46, 0}, {50, 0},
    };
    // clang-format on
    for (const auto& f : fields)
        EXPECT_EQ(bmp::readLe32(b + f.offset), f.value) << "at offset " << f.offset;
    // Planes and bits per pixel are 16-bit fields next to each other, so a 32-bit read would mix
    // them.
    EXPECT_EQ(b[26] | b[27] << 8, 1);
    EXPECT_EQ(b[28] | b[29] << 8, 24);
}

TEST_F(Bitmaps, LoadedHeadersAreWrittenBackUnchanged)
{
    // A file from another program: 96 dpi and an image size filled in.
    bmp::Bmp24 foreign = patternPicture(7, 5);
    // Offsets here count from the info header, 14 bytes into the file. The size of 105 leaves out
    // the row padding, with which it would be 120, so a value recomputed on saving would show up
    // in the comparison below.
    bmp::writeLe32(foreign.infoHeader.data() + 20, 7 * 5 * 3);
    bmp::writeLe32(foreign.infoHeader.data() + 24, 3780);
    bmp::writeLe32(foreign.infoHeader.data() + 28, 3780);
    std::string error;
    ASSERT_TRUE(bmp::writeBmp24(path("foreign.bmp").toUtf8().constData(), foreign, error));

    C24BitMap image;
    ASSERT_TRUE(image.LoadBmp(path("foreign.bmp")));
    EXPECT_EQ(at(image, 6, 4), pixel(foreign, 6, 4));
    ASSERT_TRUE(image.SaveBmp(path("again.bmp")));
    EXPECT_EQ(readFile(path("again.bmp")), readFile(path("foreign.bmp")));

    C24BitMap copy;
    // Loading keeps the headers of the file, but CopyFrom takes over only the picture: the
    // resolution returns to 2834 while the pixels stay equal.
    copy.CopyFrom(image);
    EXPECT_EQ(bmp::readLe32(copy.infoHeader().data() + 24), 2834) << "a copy carries the template headers";
    EXPECT_EQ(at(copy, 3, 2), at(image, 3, 2));
}

TEST_F(Bitmaps, DamagedFilesLeaveThePictureAsItWas)
{
    for (const char* name : {"lying-height.bmp",
                             "cut-pixels.bmp",
                             "zero-size.bmp",
                             "negative-width.bmp",
                             "header-cut.bmp",
                             "missing.bmp"}) {
        SCOPED_TRACE(name);
        // The picture is filled before each load, so that a load which changes size or pixels
        // before it has checked the whole file is caught.
        C24BitMap image = coordinatePicture(3, 2);
        EXPECT_FALSE(image.LoadBmp(fixture(name)));
        EXPECT_EQ(image.width(), 3);
        EXPECT_EQ(at(image, 2, 1), (Bgr{2, 1, 7}));
    }
    C24BitMap image;
    EXPECT_FALSE(image.SaveBmp(path("no/such/folder/out.bmp")));
}

TEST(BitmapLayout, LoadFromDibChecksTheBlock)
{
    const bmp::Bmp24 source = patternPicture(5, 3);
    // The block is laid out like a whole BMP file: file header, info header, then pixels.
    std::vector<uint8_t> block(source.fileHeader.begin(), source.fileHeader.end());
    block.insert(block.end(), source.infoHeader.begin(), source.infoHeader.end());
    block.insert(block.end(), source.pixels.begin(), source.pixels.end());
    C24BitMap image;
    ASSERT_TRUE(image.LoadFromDib(block.data(), block.size()));
    EXPECT_EQ(at(image, 4, 2), pixel(source, 4, 2));
    EXPECT_FALSE(image.LoadFromDib(block.data(), block.size() - 1)) << "one pixel byte short";
    // 20 bytes end inside the info header, 6 bytes after the file header, so no size can be read
    // from them.
    EXPECT_FALSE(image.LoadFromDib(block.data(), 20));
    EXPECT_FALSE(image.LoadFromDib(nullptr, 0));
}

TEST(BitmapLayout, PixelAccessIsClampedToThePicture)
{
    const C24BitMap image = coordinatePicture(6, 4);
    EXPECT_EQ(at(image, -5, 3), (Bgr{0, 3, 7}));
    EXPECT_EQ(at(image, 16, 14), (Bgr{5, 3, 7}));
    EXPECT_EQ(at(image, 2, -1), (Bgr{2, 0, 7}));
    // Bottom-up storage: the first stored row is the picture's last.
    EXPECT_EQ(image.bits()[1], 3);

    // A picture without pixels has no edge to clamp to, yet PixelAt must still return memory that
    // can be written. The write must not turn it into a picture either.
    C24BitMap empty;
    *empty.PixelAt(3, 3) = 9; // lands in a scratch pixel, not outside a buffer
    EXPECT_TRUE(empty.isEmpty());
    C256BitMap grey;
    grey.Create(3, 2);
    *grey.PixelAt(10, 10) = 200;
    // The write at (10, 10) was clamped to the last pixel of the 3 × 2 picture, which is (2, 1).
    EXPECT_EQ(*grey.PixelAt(2, 1), 200);
    // A palette entry has four bytes. Entry 77 starts at byte 308 and holds 77 in its colour
    // bytes, so an index is its own grey level.
    EXPECT_EQ(grey.palette()[4 * 77], 77);
    EXPECT_EQ(grey.palette()[4 * 77 + 2], 77);
}

TEST(BitmapTurns, QuarterAndHalfTurns)
{
    // The source is 3 wide and 2 high, so quarter turns give 3 rows of 2. Clockwise, the left
    // column read from the bottom up becomes the first row: "da".
    const C24BitMap source = picture({"abc", "def"});
    using Turn = void (C24BitMap::*)(C24BitMap&) const;
    // clang-format off
    const struct { const char* name; Turn turn; std::vector<std::string> rows; } cases[] = {
        {"clockwise",         &C24BitMap::Rotate90,  {"da", "eb", "fc"}},
        {"counter-clockwise", &C24BitMap::Rotate270, {"cf", "be", "ad"}},
        {"half",              &C24BitMap::Rotate180, {"fed", "cba"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        C24BitMap target;
        (source.*c.turn)(target);
        EXPECT_EQ(letters(target), c.rows);
    }
}

TEST(BitmapTurns, TurnsKeepEveryPixelOnOddSizes)
{
    // Odd widths give padded rows on one side of the turn and not the other.
    for (const auto& [w, h] : {std::pair{5, 3}, {1, 7}, {333, 2}, {2, 333}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        // The two quarter turns cancel each other, and so do the two half turns. A pixel lost or
        // shifted by the row padding would break one of these round trips.
        const C24BitMap source = coordinatePicture(w, h);
        C24BitMap quarter;
        source.Rotate90(quarter);
        C24BitMap back;
        quarter.Rotate270(back);
        C24BitMap half;
        source.Rotate180(half);
        C24BitMap full;
        half.Rotate180(full);
        // Clamped reads would hide a picture that came out too small, so the width is checked
        // before the pixels.
        ASSERT_EQ(back.width(), w);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(at(back, x, y), at(source, x, y));
                ASSERT_EQ(at(full, x, y), at(source, x, y));
                // Pins the direction, which the round trip alone would not: clockwise, (x, y) goes
                // to (h - 1 - y, x). In the 5 × 3 picture the top-left pixel lands at (2, 0).
                ASSERT_EQ(at(quarter, h - 1 - y, x), at(source, x, y));
            }
        }
    }
}

TEST(BitmapTurns, FreeAngleTurnsAboutTheTopLeftPixel)
{
    const C24BitMap source = coordinatePicture(9, 6);
    C24BitMap turned;
    source.RotateByAngle(turned, 0.0f);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(at(turned, x, y), at(source, x, y));
    }

    // A quarter turn counter-clockwise keeps the size and lays the left
    // column along the top row; what leaves the canvas is lost and the
    // uncovered part repeats the nearest edge.
    source.RotateByAngle(turned, -90.0f);
    ASSERT_EQ(turned.width(), 9);
    ASSERT_EQ(turned.height(), 6);
    // The left column has only 6 pixels, so it fills just the first 6 of the 9 columns.
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(at(turned, x, 0), at(source, 0, x)) << x;
    // Column 8 would need source row 8. The last row is 5, so its pixel is repeated.
    EXPECT_EQ(at(turned, 8, 0), at(source, 0, 5));
}

TEST(BitmapTurns, FittingIntoTheDisplayBox)
{
    struct Case
    {
        int width, height, shownWidth, shownHeight;
    };
    // The tighter side sets the scale and the other is truncated: 640 × 480 is limited by the
    // height, and 640 × 344 / 480 = 458.67 becomes 458. A very narrow picture can thus reach width
    // 0, so callers have to expect an empty side even for a picture that has pixels.
    const Case cases[] = {{640, 480, 458, 344},
                          {3000, 2000, 482, 321},
                          {2000, 3000, 229, 344},
                          {482, 344, 482, 344},
                          {1, 1000, 0, 344},
                          {0, 10, 0, 0}};
    for (const Case& c : cases) {
        const FittedSize shown = FitIntoBox(c.width, c.height, 482, 344);
        EXPECT_EQ(shown.width, c.shownWidth) << c.width << "x" << c.height;
        EXPECT_EQ(shown.height, c.shownHeight) << c.width << "x" << c.height;
    }
}

TEST(BitmapResampling, HalvingTakesEveryOtherPixel)
{
    // With a step of 2 each sample falls exactly on a source pixel. Nothing is averaged, and the
    // odd rows and columns simply drop out.
    const C24BitMap source = coordinatePicture(4, 4);
    C24BitMap target;
    ResampleBilinear(source, target, 2, 2);
    EXPECT_EQ(at(target, 0, 0), (Bgr{0, 0, 7}));
    EXPECT_EQ(at(target, 1, 0), (Bgr{2, 0, 7}));
    EXPECT_EQ(at(target, 0, 1), (Bgr{0, 2, 7}));
    EXPECT_EQ(at(target, 1, 1), (Bgr{2, 2, 7}));
}

TEST(BitmapResampling, FractionsMixNeighboursAndTruncate)
{
    const C24BitMap source = rowPicture({{0, 0, 0}, {10, 101, 255}, {20, 0, 0}});
    // sx = 1.5: target 1 samples x = 1.5, half of pixel 1 and half of pixel 2.
    C24BitMap target;
    ResampleBilinear(source, target, 2, 1);
    // The halves are 15, 50.5 and 127.5. Rounding instead of truncating would give 51 and 128.
    EXPECT_EQ(at(target, 1, 0), (Bgr{15, 50, 127}));
    // Beyond the right edge the clamped read repeats the last column.
    EXPECT_EQ(BilinearSample(source, 2, 0, 0.5f, 0.5f), (Bgr{20, 0, 0}));
    // Enlarging: the grid starts at the top-left pixel, without a half-pixel offset.
    ResampleBilinear(source, target, 6, 2);
    EXPECT_EQ(at(target, 0, 0), (Bgr{0, 0, 0}));
    // The step is now 0.5. Target 1 lies at x = 0.5, between the first two pixels, while target 5
    // lies at 2.5 and has only the last column to mix with. The second row lies at y = 0.5 and
    // repeats the single source row.
    EXPECT_EQ(at(target, 1, 0), (Bgr{5, 50, 127}));
    EXPECT_EQ(at(target, 5, 1), (Bgr{20, 0, 0}));
}

// Every target pixel is the bilinear sample at its place, whether the
// picture shrinks, grows or keeps a side, with odd sizes (padded rows).
TEST(BitmapResampling, EveryPixelIsTheBilinearSampleAtItsPlace)
{
    C24BitMap source;
    source.image() = imagingtest::patternPicture(203, 117);
    // clang-format off
    const struct { int width; int height; } sizes[] = {{61, 35}, {300, 40}, {203, 117}, {17, 250}, {1, 1}};
    // clang-format on
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        C24BitMap target;
        ResampleBilinear(source, target, size.width, size.height);
        ASSERT_EQ(target.width(), size.width);
        ASSERT_EQ(target.height(), size.height);
        // The place is worked out as index times step in float. Because samples are truncated,
        // adding up the step instead could drift enough to change a value by one.
        const float sx = 203.0f / static_cast<float>(size.width);
        const float sy = 117.0f / static_cast<float>(size.height);
        // Differences are counted, so a fault gives one message and not up to 23751 of them for
        // the largest picture but one size.
        int differing = 0;
        for (int j = 0; j < size.height; ++j) {
            for (int i = 0; i < size.width; ++i) {
                const float u = static_cast<float>(i) * sx;
                const float v = static_cast<float>(j) * sy;
                const int x = static_cast<int>(u);
                const int y = static_cast<int>(v);
                differing += at(target, i, j) !=
                             BilinearSample(source, x, y, u - static_cast<float>(x), v - static_cast<float>(y));
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(Bitmaps, ResampleBmpFileWritesTheResult)
{
    ASSERT_TRUE(coordinatePicture(40, 30).SaveBmp(path("big.bmp")));
    ASSERT_TRUE(ResampleBmpFile(path("big.bmp"), path("small.bmp"), 20, 15));
    C24BitMap small;
    ASSERT_TRUE(small.LoadBmp(path("small.bmp")));
    EXPECT_EQ(small.width(), 20);
    // The step is 2 both ways, so the last pixel (19, 14) comes from (38, 28).
    EXPECT_EQ(at(small, 19, 14), (Bgr{38, 28, 7}));
    EXPECT_FALSE(ResampleBmpFile(path("missing.bmp"), path("out.bmp"), 20, 15));
    // A source that can't be read must not leave an empty target file behind.
    EXPECT_FALSE(QFile::exists(path("out.bmp")));
}

TEST_F(Bitmaps, ReadBmpRegionReadsRowsFromTheFile)
{
    ASSERT_TRUE(coordinatePicture(100, 100).SaveBmp(path("square.bmp")));
    C24BitMap region;
    // What hangs over on the left is cut off, not filled: 50 columns from -10 leave 40, and the
    // first of them is column 0 of the file.
    ASSERT_TRUE(ReadBmpRegion(path("square.bmp"), -10, 0, 50, 20, region));
    ASSERT_EQ(region.width(), 40);
    ASSERT_EQ(region.height(), 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(at(region, x, y), (Bgr{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7}));
    }
    // Rows below the picture repeat its bottom row; columns past it its last.
    ASSERT_TRUE(ReadBmpRegion(path("square.bmp"), 90, 95, 20, 10, region));
    // Region row 4 is file row 99, the last real one. The next check asks for column 109 and row
    // 104, and both are held at 99.
    EXPECT_EQ(at(region, 0, 4), (Bgr{90, 99, 7}));
    EXPECT_EQ(at(region, 19, 9), (Bgr{99, 99, 7}));

    int width = 0;
    int height = 0;
    ASSERT_TRUE(ReadBmpSize(path("square.bmp"), width, height));
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 100);
}

TEST_F(Bitmaps, ReadBmpRegionServesWideFilesAndRefusesLyingOnes)
{
    // Rows of 7000 pixels are 21000 bytes: wider than a fixed row buffer.
    ASSERT_TRUE(coordinatePicture(7000, 3).SaveBmp(path("wide.bmp")));
    C24BitMap region;
    ASSERT_TRUE(ReadBmpRegion(path("wide.bmp"), 6990, 1, 5, 1, region));
    // The fifth column of the region is file column 6994, which is stored as 82 after the cut to a
    // byte.
    EXPECT_EQ(at(region, 4, 0)[0], static_cast<uint8_t>(6994));

    // The small picture serves as a marker: its width of 2 shows that a refused read left the
    // target alone.
    region = coordinatePicture(2, 2);
    for (const char* name : {"lying-height.bmp", "cut-pixels.bmp", "zero-size.bmp", "header-cut.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ReadBmpRegion(fixture(name), 0, 0, 8, 8, region));
        EXPECT_EQ(region.width(), 2);
    }
    EXPECT_FALSE(ReadBmpRegion(path("wide.bmp"), 0, 0, 0, 5, region)) << "no area";
}

TEST(BitmapCrop, CropCopiesThroughTheClampingAccessor)
{
    const C24BitMap source = coordinatePicture(10, 8);
    C24BitMap crop;
    // The rectangle reaches over the right and bottom edges but keeps its full size of 5 × 4. Its
    // last pixel would be (11, 9) and is read from (9, 7).
    CropRect(source, crop, 7, 6, 5, 4);
    ASSERT_EQ(crop.width(), 5);
    EXPECT_EQ(at(crop, 0, 0), (Bgr{7, 6, 7}));
    EXPECT_EQ(at(crop, 4, 3), (Bgr{9, 7, 7}));
    // A rectangle without area empties the target, even though it still holds the previous crop.
    CropRect(source, crop, 0, 0, 0, 4);
    EXPECT_TRUE(crop.isEmpty());
}

TEST(BitmapGrey, WeightsFollowTheStoredByteOrder)
{
    // The weights go by the position of the byte in memory, about 0.30, 0.59 and 0.11 for first,
    // second and third. One full channel per pixel shows each weight alone, truncated: 76, 150 and
    // 28.
    const C24BitMap colours = rowPicture({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
    C256BitMap grey;
    ToGrey(colours, grey);
    EXPECT_EQ(*grey.PixelAt(0, 0), 76);
    EXPECT_EQ(*grey.PixelAt(1, 0), 150);
    EXPECT_EQ(*grey.PixelAt(2, 0), 28);
}

TEST(BitmapGrey, RegionResamplingStaysInsideTheSource)
{
    C256BitMap source;
    // Columns differ by 10 and odd rows add 100, so a result shows both the column and the row it
    // was taken from.
    source.Create(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            *source.PixelAt(x, y) = static_cast<uint8_t>(10 * x + 100 * (y & 1));
    }
    C256BitMap target;
    // The region is cut to the source: (2, 0, 10, 4) becomes 2 × 4.
    ResampleRegion8(source, 2, 0, 10, 4, target, 4, 4);
    // Two columns are stretched over four, a step of 0.5, while the rows keep a step of 1. Target
    // column 3 lies at 3.5, where only column 3 can be read.
    ASSERT_EQ(target.width(), 4);
    EXPECT_EQ(*target.PixelAt(0, 0), 20);
    EXPECT_EQ(*target.PixelAt(1, 0), 25); // half-way between columns 2 and 3
    EXPECT_EQ(*target.PixelAt(3, 0), 30); // the last column has no right neighbour
    EXPECT_EQ(*target.PixelAt(0, 1), 120);
    // Column 4 is just past the last one, so nothing of the region is left and the earlier result
    // is cleared.
    ResampleRegion8(source, 4, 0, 2, 2, target, 4, 4);
    EXPECT_TRUE(target.isEmpty()) << "origin outside the source";
}

TEST_F(Bitmaps, AutoLevelsStretchesBetweenTheCutLevels)
{
    // 300 pixels: 1/300 of them is one pixel at each end. The levels 30, 50,
    // 120, 200 and 240 are their own grey values, so levels and channels agree.
    C24BitMap source = uniform(30, 10, {120, 120, 120});
    // The single pixels of 30 and 240 use up the cut at their ends. The next levels, 50 and 200,
    // therefore become the limits of the stretch.
    put(source, 0, 0, {50, 50, 50});
    put(source, 1, 0, {50, 50, 50});
    put(source, 2, 0, {200, 200, 200});
    put(source, 3, 0, {200, 200, 200});
    put(source, 4, 0, {30, 30, 30});
    put(source, 5, 0, {240, 240, 240});
    ASSERT_TRUE(source.SaveBmp(path("levels.bmp")));

    // low = 50, high = 200: v becomes (v - 50) × (255 - 2m) / 150 + m - darken.
    // clang-format off
    const struct { int darken; int margin; int low; int high; int below; int above; int middle; } cases[] = {
        {0,  0,  0,  255, 0, 255, 119},
        {0,  20, 20, 235, 0, 255, 120},
        {10, 0,  0,  245, 0, 255, 109},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "darken " << c.darken << " margin " << c.margin);
        ASSERT_TRUE(AutoLevels(path("levels.bmp"), path("out.bmp"), c.darken, c.margin));
        C24BitMap out;
        ASSERT_TRUE(out.LoadBmp(path("out.bmp")));
        EXPECT_EQ(at(out, 0, 0)[0], c.low);
        EXPECT_EQ(at(out, 2, 0)[1], c.high);
        // Levels beyond the limits go straight to 0 and 255. Margin and darkening do not apply to
        // them, unlike to the limits themselves, which a margin of 20 puts at 20 and 235.
        EXPECT_EQ(at(out, 4, 0)[2], c.below);
        EXPECT_EQ(at(out, 5, 0)[2], c.above);
        // The level 120 lies 70 above the low limit: 70 × 255 / 150 gives 119, and with a margin
        // of 20, 70 × 215 / 150 + 20 gives 120. Both are truncated.
        EXPECT_EQ(at(out, 9, 9)[0], c.middle);
    }
    EXPECT_FALSE(AutoLevels(path("missing.bmp"), path("never.bmp"), 0, 0));
    EXPECT_FALSE(QFile::exists(path("never.bmp")));
}

TEST_F(Bitmaps, AutoLevelsLeavesAFlatPictureAlone)
{
    // With one level in the picture both limits fall together and the stretch would divide by
    // zero. The call still succeeds and writes the picture unchanged.
    const C24BitMap flat = uniform(20, 20, {90, 90, 90});
    ASSERT_TRUE(flat.SaveBmp(path("flat.bmp")));
    ASSERT_TRUE(AutoLevels(path("flat.bmp"), path("out.bmp"), 0, 0));
    C24BitMap out;
    ASSERT_TRUE(out.LoadBmp(path("out.bmp")));
    EXPECT_EQ(at(out, 7, 7), (Bgr{90, 90, 90}));
}

TEST(BitmapContrast, StretchContrastAroundTheChannelCentre)
{
    C24BitMap image = rowPicture({{50, 10, 0}, {100, 20, 0}, {150, 30, 0}});

    C24BitMap varied;
    varied.CopyFrom(image);
    // Gives red a small span too, so that no channel is uniform and zero arguments must leave a
    // stretched channel as it is.
    put(varied, 0, 0, {50, 10, 1});
    C24BitMap unchanged;
    unchanged.CopyFrom(varied);
    StretchContrast(unchanged, 0, 0);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(at(unchanged, x, 0), at(varied, x, 0));

    // Blue spans 50 … 150: factor 1.5 around 100. Green 10 … 30: factor 3.5
    // around 20. Red is uniform: only the offset moves it.
    StretchContrast(image, 25, 0);
    // The first argument widens the span at both ends: (100 + 2 × 25) / 100 = 1.5 for blue and (20
    // + 50) / 20 = 3.5 for green. Green 10 would become -15 and is held at 0.
    EXPECT_EQ(at(image, 0, 0), (Bgr{25, 0, 0}));
    EXPECT_EQ(at(image, 1, 0), (Bgr{100, 20, 0}));
    EXPECT_EQ(at(image, 2, 0), (Bgr{175, 55, 0}));
    // This works on the picture already stretched above: blue 175 plus 100 is held at 255, and the
    // uniform red rises from 0 to 100.
    StretchContrast(image, 0, 100);
    EXPECT_EQ(at(image, 2, 0)[0], 255);
    EXPECT_EQ(at(image, 1, 0)[2], 100);
}
