// Turning camera pictures without a second picture-sized pass: the block turn
// of a JPEG file, and the decode that turns on the way. Both must give what
// the plain way gives, also on pictures that span many of their bands.
#include "platform/jpgvsbmp/JpegTurn.h"

#include "ImagingTestSupport.h"

#include "platform/jpgvsbmp/BmpFormat.h"
#include "platform/jpgvsbmp/ImageCodec.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace imagingtest;
namespace bmp = platform::jpgvsbmp;

namespace {

// The picture turned pixel by pixel, `turns` quarter turns clockwise: the
// plain way that both faster ways must match.
bmp::Bmp24 turnedByPixels(const bmp::Bmp24& source, int turns)
{
    const int w = source.width;
    const int h = source.height;
    bmp::Bmp24 out = turns == 2 ? bmp::Bmp24::blank(w, h) : bmp::Bmp24::blank(h, w);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto p = pixel(source, x, y);
            if (turns == 1)
                setPixel(out, h - 1 - y, x, p);
            else if (turns == 2)
                setPixel(out, w - 1 - x, h - 1 - y, p);
            else
                setPixel(out, y, w - 1 - x, p);
        }
    }
    return out;
}

class JpegTurn : public ::testing::Test
{
protected:
    std::string path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)).toStdString(); }

    // A textured picture saved as a JPEG, and its decoded pixels.
    std::string savePattern(const char* name, int width, int height, bmp::Bmp24& decoded)
    {
        std::string error;
        const std::string file = path(name);
        EXPECT_TRUE(bmp::encodeJpeg(file.c_str(), patternPicture(width, height), 92, 72, error)) << error;
        EXPECT_TRUE(bmp::decodeJpeg(file.c_str(), decoded, error)) << error;
        return file;
    }

    QTemporaryDir m_dir;
};

} // namespace

// 41 x 37 block groups (16 x 16 pixels): the turned picture is written in
// bands of block rows, so a turn crosses many bands and ends in a part band.
// The turn moves coefficients only: turning back gives the very same pixels.
TEST_F(JpegTurn, BlockTurnsAcrossBandsLoseNothing)
{
    bmp::Bmp24 original;
    const std::string file = savePattern("blocks.jpg", 41 * 16, 37 * 16, original);
    // clang-format off
    const struct { const char* name; std::vector<int> turns; } cases[] = {
        {"four quarter turns clockwise", {1, 1, 1, 1}},
        {"clockwise, then counter-clockwise", {1, 3}},
        {"two half turns", {2, 2}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        ASSERT_TRUE(bmp::encodeJpeg(file.c_str(), patternPicture(41 * 16, 37 * 16), 92, 72, error)) << error;
        for (const int turn : c.turns)
            ASSERT_TRUE(bmp::turnJpegFile(file.c_str(), turn, error)) << error;
        bmp::Bmp24 back;
        ASSERT_TRUE(bmp::decodeJpeg(file.c_str(), back, error)) << error;
        EXPECT_EQ(maxDifference(back, original), 0);
    }
}

// Each block turn against the pixel turn of the decoded picture, on a
// picture of many bands: a block from the wrong place would differ by far
// more than the rounding of the inverse transform.
TEST_F(JpegTurn, BlockTurnsAcrossBandsMatchThePixelTurn)
{
    bmp::Bmp24 original;
    const std::string source = savePattern("source.jpg", 41 * 16, 37 * 16, original);
    for (const int turns : {1, 2, 3}) {
        SCOPED_TRACE(turns);
        std::string error;
        const std::string file = path("turned.jpg");
        ASSERT_TRUE(bmp::encodeJpeg(file.c_str(), patternPicture(41 * 16, 37 * 16), 92, 72, error)) << error;
        ASSERT_TRUE(bmp::turnJpegFile(file.c_str(), turns, error)) << error;
        bmp::Bmp24 turned;
        ASSERT_TRUE(bmp::decodeJpeg(file.c_str(), turned, error)) << error;
        EXPECT_LT(meanDifference(turned, turnedByPixels(original, turns)), 2.0);
    }
}

// A grey picture's blocks come one row at a time (no block groups), 41 x 37
// blocks: its turns cross many bands too, and turning back loses nothing.
TEST_F(JpegTurn, AGreyPictureTurnsAsItsPixels)
{
    const QString grey = QString::fromStdString(path("grey.jpg"));
    ASSERT_TRUE(
        toQImage(patternPicture(41 * 8, 37 * 8)).convertToFormat(QImage::Format_Grayscale8).save(grey, "JPEG", 92));
    const QByteArray saved = readFile(grey);
    bmp::Bmp24 original;
    std::string error;
    ASSERT_TRUE(bmp::decodeJpeg(toUtf8(grey).constData(), original, error)) << error;
    for (const int turns : {1, 2, 3}) {
        SCOPED_TRACE(turns);
        ASSERT_TRUE(writeFile(grey, saved));
        ASSERT_TRUE(bmp::turnJpegFile(toUtf8(grey).constData(), turns, error)) << error;
        bmp::Bmp24 turned;
        ASSERT_TRUE(bmp::decodeJpeg(toUtf8(grey).constData(), turned, error)) << error;
        EXPECT_LT(meanDifference(turned, turnedByPixels(original, turns)), 2.0);
        ASSERT_TRUE(bmp::turnJpegFile(toUtf8(grey).constData(), 4 - turns, error)) << error;
        ASSERT_TRUE(bmp::decodeJpeg(toUtf8(grey).constData(), turned, error)) << error;
        EXPECT_EQ(maxDifference(turned, original), 0);
    }
}

// The decode that turns on the way gives exactly the decoded picture turned,
// whole or DCT-scaled, with odd sizes (rows padded to four bytes) and more
// rows than one band, and reuses a buffer that held another picture without
// leaving its bytes in the padding.
TEST_F(JpegTurn, TurnedDecodeEqualsDecodeThenTurn)
{
    bmp::Bmp24 original;
    const std::string file = savePattern("odd.jpg", 203, 117, original);
    bmp::Bmp24 turned = patternPicture(150, 400);
    std::fill(turned.pixels.begin(), turned.pixels.end(), uint8_t{0xA5});
    for (const int scale : {1, 2, 8}) {
        bmp::Bmp24 decoded;
        std::string error;
        ASSERT_TRUE(bmp::decodeJpeg(file.c_str(), decoded, error, scale)) << error;
        for (const int turns : {0, 1, 2, 3, 5, -1}) {
            SCOPED_TRACE(testing::Message() << "scale 1/" << scale << ", turns " << turns);
            ASSERT_TRUE(bmp::decodeJpegTurned(file.c_str(), turned, turns, error, scale)) << error;
            const bmp::Bmp24 expected = turns % 4 == 0 ? decoded : turnedByPixels(decoded, (turns % 4 + 4) % 4);
            ASSERT_EQ(turned.width, expected.width);
            ASSERT_EQ(turned.height, expected.height);
            EXPECT_EQ(turned.pixels, expected.pixels);
            EXPECT_EQ(turned.infoHeader, expected.infoHeader);
        }
    }
}

TEST_F(JpegTurn, TurnedDecodeOfADamagedFileFailsAndLeavesNoPicture)
{
    bmp::Bmp24 original;
    const std::string file = savePattern("cut.jpg", 64, 48, original);
    const QByteArray whole = readFile(QString::fromStdString(file));
    const std::string cut = path("cut-short.jpg");
    ASSERT_TRUE(writeFile(QString::fromStdString(cut), whole.left(whole.size() / 2)));
    const std::string junk = path("junk.jpg");
    ASSERT_TRUE(writeFile(QString::fromStdString(junk), QByteArray("BM not a JPEG at all")));
    for (const std::string& bad : {cut, junk, path("missing.jpg")}) {
        SCOPED_TRACE(bad);
        bmp::Bmp24 out = original;
        std::string error;
        EXPECT_FALSE(bmp::decodeJpegTurned(bad.c_str(), out, 2, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(out.width, 0);
        EXPECT_TRUE(out.pixels.empty());
    }
}
