/*
 * Builds picture files whose headers claim more, or something else, than their bytes hold, and
 * checks that the codec refuses them with a fitting message and without taking the pixel memory.
 * Two helpers forge the input: one writes a BMP header field by field, the other encodes a real
 * small JPEG and patches the size in its frame header. The forged files go through the file
 * readers, the in-memory BMP parser, the region decoder and the size reader. Two further tests
 * cover a JPEG that really is too wide and a BMP whose pixels start later than usual.
 */
#include "ImagingTestSupport.h"
#include "tests/support/TestData.h"

#include "platform/jpgvsbmp/ImageCodec.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace imagingtest;
namespace bmp = platform::jpgvsbmp;

namespace {

// A BMP file of the given header fields followed by `pixelBytes` bytes.
QByteArray bmpFile(int width, int height, uint16_t bits, int pixelBytes, int32_t dataOffset = bmp::kHeaderSize)
{
    // Fields not set below stay zero. That includes the compression field at offset 30, where zero
    // means uncompressed pixels.
    QByteArray file(bmp::kHeaderSize, '\0');
    auto* h = reinterpret_cast<uint8_t*>(file.data());
    h[0] = 'B';
    h[1] = 'M';
    // The size field matches the bytes this helper produces, so a forged file lies through its
    // width, height, bit depth or data offset and not here.
    bmp::writeLe32(h + 2, bmp::kHeaderSize + pixelBytes);
    bmp::writeLe32(h + 10, dataOffset);
    bmp::writeLe32(h + 14, bmp::kInfoHeaderSize);
    bmp::writeLe32(h + 18, width);
    bmp::writeLe32(h + 22, height);
    bmp::writeLe16(h + 26, 1);
    bmp::writeLe16(h + 28, bits);
    file.append(QByteArray(pixelBytes, '\x55'));
    return file;
}

// A small JPEG whose frame header is rewritten to claim another size.
QByteArray jpegClaiming(const QString& dir, int width, int height)
{
    // The name is fixed, so a second call in the same folder overwrites the first file. That does
    // no harm, since the bytes are read back into memory before returning.
    const QString path = dir + QStringLiteral("/small.jpg");
    std::string error;
    EXPECT_TRUE(bmp::encodeJpeg(toUtf8(path).constData(), patternPicture(32, 32), 90, 72, error)) << error;
    QByteArray bytes = readFile(path);
    // FF C0 marks a baseline frame header. Behind the two marker bytes come a two-byte length and
    // one byte of precision, which puts the height at +5 and the width at +7.
    const qsizetype sof = bytes.indexOf(QByteArray("\xff\xc0", 2));
    EXPECT_GT(sof, 0);
    // JPEG stores these numbers high byte first, unlike BMP: 20000 is 0x4E20 and becomes 4E 20.
    // Two bytes hold at most 65535, so a larger claim would be cut off.
    bytes[sof + 5] = static_cast<char>(height >> 8);
    bytes[sof + 6] = static_cast<char>(height);
    bytes[sof + 7] = static_cast<char>(width >> 8);
    bytes[sof + 8] = static_cast<char>(width);
    return bytes;
}

} // namespace

// A header's claims are checked against the bytes there before any pixel
// memory is taken, and a BMP that is not the one 24-bit layout is refused
// rather than read as a garbled picture.
TEST(LyingPictures, ClaimsAreCheckedBeforeAnythingIsAllocated)
{
    // The first case would need rows of 98304 bytes times 21000, about 1969 MiB, from a file of 54
    // bytes. A true 4 x 2 picture needs two rows of 12 bytes, 24 in all. Offset 20 puts those
    // inside the 54 header bytes, and offset 70 makes them end at 94 in a file of 78. The 32-bit
    // and 8-bit files carry as many pixel bytes as their depth needs, so the depth alone is what
    // is wrong with them.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // clang-format off
    const struct { const char* name; QByteArray file; const char* reason; } cases[] = {
        {"54 bytes claiming 32768 x 21000", bmpFile(32768, 21000, 24, 0),     "shorter than its header says"},
        {"32-bit pixels",                   bmpFile(4, 2, 32, 32),            "24 bits"},
        {"8-bit pixels",                    bmpFile(4, 2, 8, 1024 + 8),       "24 bits"},
        {"pixels before the headers",       bmpFile(4, 2, 24, 24, 20),        "pixel data"},
        {"pixels past the end",             bmpFile(4, 2, 24, 24, 70),        "shorter than its header says"},
        {"2 KB JPEG claiming 20000 x 20000", jpegClaiming(dir.path(), 20000, 20000), "more than its"},
    };
    // clang-format on
    const long before = testsupport::peakMemoryMiB();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("picture"));
        ASSERT_TRUE(writeFile(path, c.file));
        bmp::Bmp24 image;
        std::string error;
        EXPECT_FALSE(bmp::readPicture(toUtf8(path).constData(), image, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A refused file must leave the picture without a size, so a caller that misses the result
        // does not find dimensions with no pixels behind them.
        EXPECT_EQ(image.width, 0);
        // The BMP cases run again through the in-memory parser, which must give the same reason.
        // The message is cleared first, or the text left from the file reader could satisfy the
        // check.
        if (c.file.startsWith("BM")) {
            error.clear();
            EXPECT_FALSE(bmp::parseBmp24(reinterpret_cast<const uint8_t*>(c.file.constData()),
                                         static_cast<size_t>(c.file.size()),
                                         image,
                                         error));
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
    // The forged files are built before the first reading and do not count. The bound of 64 MiB
    // lies far below what the claims would take: 20000 x 20000 pixels of three bytes are about
    // 1144 MiB.
    EXPECT_LT(testsupport::peakMemoryMiB() - before, 64) << "pixel memory was taken for a picture the file cannot hold";
}

// The decode of a part, and reading the size alone, refuse what the whole
// decode refuses: a 2 KB file claiming 20000 x 20000 pixels, and a side no
// picture has.
TEST(LyingPictures, APartOfALyingJpegIsRefusedAsTheWholeIs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // clang-format off
    const struct { const char* name; QByteArray file; const char* reason; bool sizeRefused; } cases[] = {
        {"2 KB claiming 20000 x 20000", jpegClaiming(dir.path(), 20000, 20000),        "more than its",          false},
        {"a side past the largest",     jpegClaiming(dir.path(), bmp::kMaxSide + 1, 8), "JPEG picture too large", true},
    };
    // clang-format on
    const long before = testsupport::peakMemoryMiB();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.file.constData());
        bmp::Bmp24 part;
        bmp::PixelRect held;
        std::string error;
        // The asked part is much smaller than the claimed picture, yet the call must still fail:
        // the claim of the whole picture is judged, not the size of the part.
        EXPECT_FALSE(bmp::decodeJpegRegion(bytes, c.file.size(), {0, 0, 4000, 4000}, part, held, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(part.width, 0);
        int width = 0;
        int height = 0;
        error.clear();
        // The size alone can be read from the 20000 x 20000 file, because its sides are within the
        // limit and no pixels are asked for. A side of kMaxSide + 1 is refused here too, and the
        // width then stays at 0.
        EXPECT_EQ(bmp::readJpegSize(bytes, c.file.size(), width, height, error), !c.sizeRefused);
        EXPECT_EQ(width, c.sizeRefused ? 0 : 20000);
    }
    EXPECT_LT(testsupport::peakMemoryMiB() - before, 64) << "pixel memory was taken for a picture the file cannot hold";
}

TEST(LyingPictures, AnOversizedJpegIsNamedAsAJpeg)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("wide.jpg"));
    std::string error;
    // This file is honest: the encoder accepts a picture 8 pixels wider than the decoder's limit,
    // so the refusal comes from the side length and not from missing data.
    ASSERT_TRUE(bmp::encodeJpeg(toUtf8(path).constData(), bmp::Bmp24::blank(bmp::kMaxSide + 8, 8), 90, 72, error))
        << error;
    bmp::Bmp24 image;
    EXPECT_FALSE(bmp::decodeJpeg(toUtf8(path).constData(), image, error));
    EXPECT_NE(error.find("JPEG picture too large"), std::string::npos) << error;
    // The decoded result is a Bmp24, but the message must speak of the format the user's file has.
    EXPECT_EQ(error.find("BMP"), std::string::npos) << error;
}

TEST(LyingPictures, A24BitBmpWithALargerHeaderStillReads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const bmp::Bmp24 picture = patternPicture(5, 3);
    // The pixels 16 bytes further on, as writers with a longer info header place them.
    QByteArray file = bmpFile(5, 3, 24, 0, bmp::kHeaderSize + 16);
    // The data offset in the header is 54 + 16 = 70, so a reader that assumed pixels at 54 would
    // take these 16 zero bytes for the start of the first row.
    file.append(QByteArray(16, '\0'));
    // The pixels are appended just as the picture holds them, so this relies on Bmp24 keeping its
    // rows as the file does, padded to four bytes: 5 pixels are 15 bytes, stored as 16, and three
    // rows make 48.
    file.append(reinterpret_cast<const char*>(picture.pixels.data()), static_cast<qsizetype>(picture.pixels.size()));
    const QString path = dir.filePath(QStringLiteral("long-header.bmp"));
    ASSERT_TRUE(writeFile(path, file));
    bmp::Bmp24 image;
    std::string error;
    ASSERT_TRUE(bmp::readBmp24(toUtf8(path).constData(), image, error)) << error;
    EXPECT_EQ(maxDifference(image, picture), 0);
    // Written back, it is the one layout: pixels right behind 54 header bytes.
    const QString copy = dir.filePath(QStringLiteral("copy.bmp"));
    ASSERT_TRUE(bmp::writeBmp24(toUtf8(copy).constData(), image, error)) << error;
    const QByteArray written = readFile(copy);
    bmp::Bmp24 again;
    ASSERT_TRUE(bmp::parseBmp24(
        reinterpret_cast<const uint8_t*>(written.constData()), static_cast<size_t>(written.size()), again, error))
        << error;
    EXPECT_EQ(maxDifference(again, picture), 0);
}
