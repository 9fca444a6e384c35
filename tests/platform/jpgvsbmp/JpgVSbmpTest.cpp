/*
 * Drives the exported functions of the built library through plain C function pointers, as a
 * program that loads it would. Each test writes its pictures into a temporary folder, calls the
 * library on the paths and then inspects the files that come out. Results are checked through
 * header bytes, through Qt's own decoders or against the source picture, so that an error made
 * alike in both directions of the library still shows. The failing cases also check that an
 * existing target keeps its bytes and that the error text names the call or the file.
 */
#include "platform/jpgvsbmp/JpgVSbmp.h"

#include "ImagingTestSupport.h"
#include "tests/support/LibraryExports.h"
#include "tests/support/TestData.h"

#include "platform/jpgvsbmp/BmpFormat.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace imagingtest;
namespace bmp = platform::jpgvsbmp;

namespace {

using TwoPaths = int(const char*, const char*);
using PathsQuality = int(const char*, const char*, int);
using ErrorText = const char*();

// Looks up the entry points anew for each test and gives each its own folder, so files of one test
// cannot reach another.
class JpgVSbmpLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so no test calls through a
        // pointer that was not looked up.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_library.isLoaded());
        jpgToBmp = m_library.entry<TwoPaths>("JpgToBmp");
        bmpToJpg = m_library.entry<PathsQuality>("BmpToJpg");
        jpgToPng = m_library.entry<TwoPaths>("JpgToPng");
        mix2 = m_library.entry<TwoPaths>("Mix2");
        errorText = m_library.entry<ErrorText>("JpgVSbmp_GetErrorStr");
    }

    std::string path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)).toStdString(); }

    std::string saveBmp(const char* name, const bmp::Bmp24& image)
    {
        const std::string target = path(name);
        std::string error;
        // The ASSERT macros return without a value and so cannot stand in a function that returns
        // a string; a failed write is recorded and the test goes on.
        EXPECT_TRUE(bmp::writeBmp24(target.c_str(), image, error)) << error;
        return target;
    }

    static bmp::Bmp24 loadBmp(const std::string& file)
    {
        bmp::Bmp24 image;
        std::string error;
        EXPECT_TRUE(bmp::readBmp24(file.c_str(), image, error)) << error;
        return image;
    }

    // A smooth picture: JPEG keeps it within a few levels.
    static bmp::Bmp24 smoothPicture(int width, int height)
    {
        bmp::Bmp24 image = bmp::Bmp24::blank(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Multiplying before dividing keeps the ramp in integers: at x = 320 of 640 blue
                // is 40 + 48000 / 640 = 115, while x / width alone would be 0. Blue stays within
                // 40 to 189, green within 60 to 179 and red within 101 to 200, so the casts never
                // wrap.
                setPixel(image,
                         x,
                         y,
                         {static_cast<uint8_t>(40 + 150 * x / width),
                          static_cast<uint8_t>(60 + 120 * y / height),
                          static_cast<uint8_t>(200 - 100 * (x + y) / (width + height))});
            }
        }
        return image;
    }

    QTemporaryDir m_dir;
    testsupport::LoadedLibrary m_library{"libjpgvsbmp.so"};
    TwoPaths* jpgToBmp = nullptr;
    PathsQuality* bmpToJpg = nullptr;
    TwoPaths* jpgToPng = nullptr;
    TwoPaths* mix2 = nullptr;
    ErrorText* errorText = nullptr;
};

} // namespace

TEST_F(JpgVSbmpLibrary, ExportsExactlyItsHeader)
{
    // Comparing whole sets catches an extra export as well as a missing one.
    const std::set<std::string> expected{"BmpToJpg", "JpgToBmp", "JpgToPng", "JpgVSbmp_GetErrorStr", "Mix2"};
    EXPECT_EQ(testsupport::exportedFunctions("libjpgvsbmp.so"), expected);
}

TEST_F(JpgVSbmpLibrary, JpegRoundTripKeepsSizeLayoutAndColours)
{
    // Odd widths exercise the row padding: 3 × width is not a multiple of 4.
    for (const auto& [width, height] : {std::pair{1, 1}, {2, 3}, {3, 2}, {5, 7}, {333, 101}, {640, 480}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const bmp::Bmp24 source = smoothPicture(width, height);
        const std::string bmpPath = saveBmp("source.bmp", source);
        const std::string jpegPath = path("photo.jpg");
        const std::string back = path("back.bmp");
        // Quality 100 keeps the coding loss small, so what remains to be measured is mainly layout
        // and colour order.
        ASSERT_EQ(bmpToJpg(bmpPath.c_str(), jpegPath.c_str(), 100), 0) << errorText();
        ASSERT_EQ(jpgToBmp(jpegPath.c_str(), back.c_str()), 0) << errorText();

        const QByteArray file = readFile(QString::fromStdString(back));
        const int stride = bmp::stride24(width);
        // The 54 bytes are the 14-byte file header and the 40-byte info header. For 5 x 7 a row of
        // 15 bytes is padded to 16, which makes 54 + 16 * 7 = 166 bytes.
        ASSERT_EQ(file.size(), 54 + stride * height);
        const auto* bytes = reinterpret_cast<const uint8_t*>(file.constData());
        EXPECT_EQ(file.left(2), QByteArray("BM"));
        // The BMP fields are read at their fixed offsets: file size, start of the pixels, width,
        // height, bits per pixel and compression, where 0 means uncompressed.
        EXPECT_EQ(bmp::readLe32(bytes + 2), 54 + stride * height);
        EXPECT_EQ(bmp::readLe32(bytes + 10), 54);
        EXPECT_EQ(bmp::readLe32(bytes + 18), width);
        EXPECT_EQ(bmp::readLe32(bytes + 22), height); // positive: rows bottom-up
        EXPECT_EQ(bytes[28], 24);
        EXPECT_EQ(bmp::readLe32(bytes + 30), 0);
        // Colour subsampling blurs neighbouring pixels together, which a
        // picture of two or three pixels cannot survive; on larger ones,
        // swapped channels or rows would differ by a hundred levels.
        if (std::min(width, height) >= 5) {
            EXPECT_LE(meanDifference(loadBmp(back), source), 8);
        }
    }
}

TEST_F(JpgVSbmpLibrary, RowsStayInOrderThroughJpeg)
{
    // Top half black, bottom half white: a flipped decode shows at once.
    bmp::Bmp24 image = bmp::Bmp24::blank(32, 32);
    for (int y = 16; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            setPixel(image, x, y, {255, 255, 255});
    }
    const std::string source = saveBmp("halves.bmp", image);
    ASSERT_EQ(bmpToJpg(source.c_str(), path("halves.jpg").c_str(), 95), 0);
    // Qt decodes the file here, because a flip in both the library's encoder and its decoder would
    // cancel out.
    const QImage decoded(QString::fromStdString(path("halves.jpg")));
    ASSERT_FALSE(decoded.isNull());
    // Rows 2 and 29 lie well away from the border between the halves at row 16, and the limits
    // leave room for coding loss.
    EXPECT_LT(qGray(decoded.pixel(5, 2)), 30);
    EXPECT_GT(qGray(decoded.pixel(5, 29)), 225);
}

TEST_F(JpgVSbmpLibrary, EncodesInPlaceAndClampsQuality)
{
    const bmp::Bmp24 picture = patternPicture(120, 90);
    // The JPEG replaces the BMP under the same name, so the source has to be saved again before
    // every call.
    auto encodeAt = [&](int quality) {
        const std::string file = saveBmp("inplace.bmp", picture);
        EXPECT_EQ(bmpToJpg(file.c_str(), file.c_str(), quality), 0) << errorText();
        return readFile(QString::fromStdString(file));
    };
    const QByteArray atZero = encodeAt(0);
    // A JPEG starts with these three bytes, while an untouched source would still start with BM.
    ASSERT_TRUE(atZero.startsWith("\xFF\xD8\xFF")) << "the file did not become a JPEG";
    // Equal bytes show the clamping: 0 is encoded like 1, and 250 like 100.
    EXPECT_EQ(atZero, encodeAt(1));
    EXPECT_EQ(encodeAt(100), encodeAt(250));
    // Without this check, an encoder that ignored the quality altogether would pass the two
    // comparisons above.
    EXPECT_LT(encodeAt(10).size(), encodeAt(90).size());
    // The format is given because the name still ends in .bmp.
    QImage decoded(QString::fromStdString(path("inplace.bmp")), "JPEG");
    EXPECT_EQ(decoded.size(), QSize(120, 90));
}

TEST_F(JpgVSbmpLibrary, PngHoldsThePictureExactly)
{
    const bmp::Bmp24 picture = patternPicture(37, 23);
    const std::string source = saveBmp("source.bmp", picture);
    // The source is a BMP despite the function's name. With no JPEG involved there is no coding
    // loss, so the comparison below can demand a difference of 0.
    ASSERT_EQ(jpgToPng(source.c_str(), path("copy.png").c_str()), 0) << errorText();
    const QImage png(QString::fromStdString(path("copy.png")), "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(maxDifference(fromQImage(png), picture), 0);
}

TEST_F(JpgVSbmpLibrary, GreyJpegBecomesColourBmp)
{
    QImage grey(50, 30, QImage::Format_Grayscale8);
    grey.fill(128);
    ASSERT_TRUE(grey.save(QString::fromStdString(path("grey.jpg")), "JPEG", 95));
    ASSERT_EQ(jpgToBmp(path("grey.jpg").c_str(), path("grey.bmp").c_str()), 0) << errorText();
    const bmp::Bmp24 image = loadBmp(path("grey.bmp"));
    EXPECT_EQ(image.width, 50);
    // Index 2 is red; the tolerance of 2 allows for JPEG rounding.
    EXPECT_NEAR(pixel(image, 10, 10)[2], 128, 2);
}

TEST_F(JpgVSbmpLibrary, Mix2ChecksThePictureAndCopiesIt)
{
    const std::string source = saveBmp("shot.bmp", patternPicture(20, 10));
    ASSERT_EQ(bmpToJpg(source.c_str(), path("shot.jpg").c_str(), 90), 0);
    const QByteArray before = readFile(QString::fromStdString(path("shot.jpg")));

    // Source and target are the same file here, which must come through with its bytes unchanged.
    EXPECT_EQ(mix2(path("shot.jpg").c_str(), path("shot.jpg").c_str()), 0);
    EXPECT_EQ(readFile(QString::fromStdString(path("shot.jpg"))), before);
    EXPECT_EQ(mix2(path("shot.jpg").c_str(), path("other.jpg").c_str()), 0);
    // Equal bytes show a plain copy; decoding and encoding again would be expected to change them.
    EXPECT_EQ(readFile(QString::fromStdString(path("other.jpg"))), before);

    const std::string damaged = testsupport::fixturePath(QStringLiteral("imaging/truncated.jpg")).toStdString();
    EXPECT_NE(mix2(damaged.c_str(), path("other.jpg").c_str()), 0);
    // The good copy made above must survive the failed call.
    EXPECT_EQ(readFile(QString::fromStdString(path("other.jpg"))), before);
}

namespace {

// One row of the tables below; the name only labels a failure in the test output.
struct BadInput
{
    const char* name;
    const char* fixture; // under tests/fixtures/imaging, or nullptr for a missing file
};

// clang-format off
const BadInput badJpegs[] = {
    {"truncated",        "truncated.jpg"},
    {"header only",      "header-only.jpg"},
    {"not a picture",    "not-a-picture.jpg"},
    {"a BMP under .jpg", "cut-pixels.bmp"},
    {"missing",          nullptr},
};
const BadInput badBmps[] = {
    {"lying height",     "lying-height.bmp"},
    {"cut pixels",       "cut-pixels.bmp"},
    {"zero size",        "zero-size.bmp"},
    {"negative width",   "negative-width.bmp"},
    {"header cut",       "header-cut.bmp"},
    {"missing",          nullptr},
};
// clang-format on

std::string fixture(const BadInput& input)
{
    // The folder is missing as well, so opening the path fails.
    if (!input.fixture)
        return "/nonexistent/folder/missing.file";
    return testsupport::fixturePath(QStringLiteral("imaging/") + QLatin1String(input.fixture)).toStdString();
}

} // namespace

TEST_F(JpgVSbmpLibrary, DamagedInputFailsAndLeavesTheTarget)
{
    const QByteArray earlier("earlier result");
    const QString target = QString::fromStdString(path("target"));
    for (const BadInput& input : badJpegs) {
        SCOPED_TRACE(input.name);
        // Restored for every input, so a target overwritten in one case cannot affect the next.
        ASSERT_TRUE(writeFile(target, earlier));
        EXPECT_EQ(jpgToBmp(fixture(input).c_str(), target.toUtf8().constData()), -1);
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // text begins with the function's name.
        EXPECT_EQ(std::string(errorText()).rfind("JpgToBmp: ", 0), 0u) << errorText();
        EXPECT_EQ(readFile(target), earlier);
    }
    for (const BadInput& input : badBmps) {
        SCOPED_TRACE(input.name);
        ASSERT_TRUE(writeFile(target, earlier));
        EXPECT_EQ(bmpToJpg(fixture(input).c_str(), target.toUtf8().constData(), 90), -1);
        // Both functions that take a BMP get the same bad input, and the single read below covers
        // both calls.
        EXPECT_EQ(jpgToPng(fixture(input).c_str(), target.toUtf8().constData()), -1);
        EXPECT_EQ(readFile(target), earlier);
    }
}

TEST_F(JpgVSbmpLibrary, StrayBytesBetweenMarkersStillDecode)
{
    const std::string source = testsupport::fixturePath(QStringLiteral("imaging/stray-bytes.jpg")).toStdString();
    // Unlike the damaged files above, this one has to decode, and the width shows that a real
    // picture came out.
    ASSERT_EQ(jpgToBmp(source.c_str(), path("stray.bmp").c_str()), 0) << errorText();
    EXPECT_EQ(loadBmp(path("stray.bmp")).width, 64);
}

TEST_F(JpgVSbmpLibrary, TargetInAMissingFolderFails)
{
    const std::string source = saveBmp("source.bmp", patternPicture(8, 8));
    EXPECT_EQ(bmpToJpg(source.c_str(), path("no/such/folder/photo.jpg").c_str(), 90), -1);
    // The source is good, so the message has to name the target that could not be written.
    EXPECT_NE(std::string(errorText()).find("photo.jpg"), std::string::npos) << errorText();
    // A null and an empty source path must both come back as an ordinary error code; the existing
    // BMP only serves as the target here.
    EXPECT_EQ(jpgToBmp(nullptr, source.c_str()), -1);
    EXPECT_EQ(bmpToJpg("", source.c_str(), 90), -1);
}
