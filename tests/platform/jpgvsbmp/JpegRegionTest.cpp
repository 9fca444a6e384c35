// Decoding only a part of a JPEG: the head-crop library reads a camera's
// picture this way, so the part's pixels must be those of the whole decode,
// whatever the sampling, and a damaged file must fail rather than give grey.
#include "ImagingTestSupport.h"

#include "platform/jpgvsbmp/ImageCodec.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace imagingtest;
namespace bmp = platform::jpgvsbmp;

namespace {

// The pattern picture as a JPEG the way Qt writes it: grey or colour,
// baseline or progressive.
QByteArray qtJpeg(const bmp::Bmp24& picture, bool grey, bool progressive)
{
    QImage image = toQImage(picture);
    if (grey)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

QByteArray ourJpeg(const bmp::Bmp24& picture, const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("ours.jpg"));
    std::string error;
    EXPECT_TRUE(bmp::encodeJpeg(toUtf8(path).constData(), picture, 92, 72, error)) << error;
    return readFile(path);
}

const uint8_t* bytesOf(const QByteArray& file)
{
    return reinterpret_cast<const uint8_t*>(file.constData());
}

} // namespace

// Parts at the corners, inside, along the edges and reaching past the
// picture, of pictures in 4:2:0 colour (our encoder), grey and progressive
// colour (Qt's), as stored and turned each way: within the part asked for
// (cut to the picture) every pixel is the whole (turned) decode's, and
// `held` places the part where it lies.
TEST(JpegRegion, APartHoldsThePixelsOfTheWholeDecode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const bmp::Bmp24 picture = patternPicture(403, 311);
    // clang-format off
    const struct { const char* name; QByteArray file; } files[] = {
        {"4:2:0 colour",       ourJpeg(picture, dir)},
        {"grey",               qtJpeg(picture, true, false)},
        {"progressive colour", qtJpeg(picture, false, true)},
    };
    const bmp::PixelRect parts[] = {
        {0, 0, 403, 311}, {0, 0, 17, 9}, {151, 97, 61, 83}, {200, 250, 203, 61},
        {390, 0, 13, 311}, {-40, -25, 120, 90}, {300, 280, 500, 500}, {57, 133, 1, 1},
    };
    // clang-format on
    for (const auto& f : files) {
        for (const int turns : {0, 1, 2, 3}) {
            SCOPED_TRACE(f.name);
            SCOPED_TRACE(turns);
            bmp::Bmp24 whole;
            std::string error;
            ASSERT_TRUE(bmp::decodeJpegTurnedMemory(bytesOf(f.file), f.file.size(), whole, turns, error)) << error;
            for (const bmp::PixelRect& wanted : parts) {
                SCOPED_TRACE(testing::Message()
                             << wanted.left << "," << wanted.top << " " << wanted.width << "x" << wanted.height);
                const int left = std::max(0, wanted.left);
                const int top = std::max(0, wanted.top);
                const int right = std::min(whole.width, wanted.left + wanted.width);
                const int bottom = std::min(whole.height, wanted.top + wanted.height);
                bmp::Bmp24 part;
                bmp::PixelRect held;
                // A part beyond the side of a picture turned a quarter lies outside it.
                if (left >= right || top >= bottom) {
                    EXPECT_FALSE(
                        bmp::decodeJpegRegion(bytesOf(f.file), f.file.size(), wanted, part, held, error, turns));
                    continue;
                }
                ASSERT_TRUE(bmp::decodeJpegRegion(bytesOf(f.file), f.file.size(), wanted, part, held, error, turns))
                    << error;
                ASSERT_EQ(part.width, held.width);
                ASSERT_EQ(part.height, held.height);
                ASSERT_LE(held.left, left);
                ASSERT_LE(held.top, top);
                ASSERT_GE(held.left + held.width, right);
                ASSERT_GE(held.top + held.height, bottom);
                ASSERT_LE(held.left + held.width, whole.width);
                ASSERT_LE(held.top + held.height, whole.height);
                int differing = 0;
                for (int y = top; y < bottom; ++y) {
                    for (int x = left; x < right; ++x)
                        differing += pixel(part, x - held.left, y - held.top) != pixel(whole, x, y);
                }
                EXPECT_EQ(differing, 0);
            }
        }
    }
}

// A part outside the picture, a file cut short before the part's rows or
// that is no JPEG fail with a reason and leave `out` as it was. A file that
// breaks off below the part still gives the part: those rows are not read.
TEST(JpegRegion, DamagedFilesAndPartsOutsideThePictureFail)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const bmp::Bmp24 picture = patternPicture(320, 480);
    const QByteArray whole = ourJpeg(picture, dir);
    // clang-format off
    const struct { const char* name; QByteArray file; bmp::PixelRect wanted; } cases[] = {
        {"part left of the picture",   whole,                                {-50, 0, 50, 40}},
        {"part below the picture",     whole,                                {0, 480, 320, 10}},
        {"empty part",                 whole,                                {10, 10, 0, 5}},
        {"cut short above the part",   whole.left(whole.size() / 4),         {0, 400, 320, 60}},
        {"only the header",            whole.left(whole.indexOf("\xff\xda")), {0, 0, 10, 10}},
        {"not a JPEG",                 QByteArray("BM and nothing more"),   {0, 0, 10, 10}},
        {"empty",                      QByteArray(),                         {0, 0, 10, 10}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bmp::Bmp24 out = patternPicture(3, 3);
        bmp::PixelRect held{1, 2, 3, 4};
        std::string error;
        EXPECT_FALSE(bmp::decodeJpegRegion(bytesOf(c.file), c.file.size(), c.wanted, out, held, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(out.width, 3);
        EXPECT_EQ(held.left, 1);
    }

    bmp::Bmp24 full;
    std::string error;
    ASSERT_TRUE(bmp::decodeJpegMemory(bytesOf(whole), whole.size(), full, error)) << error;
    const QByteArray cut = whole.left(whole.size() * 3 / 4);
    bmp::Bmp24 part;
    bmp::PixelRect held;
    ASSERT_TRUE(bmp::decodeJpegRegion(bytesOf(cut), cut.size(), {40, 20, 100, 60}, part, held, error)) << error;
    EXPECT_EQ(pixel(part, 40 - held.left, 20 - held.top), pixel(full, 40, 20));
    EXPECT_EQ(pixel(part, 139 - held.left, 79 - held.top), pixel(full, 139, 79));
}
