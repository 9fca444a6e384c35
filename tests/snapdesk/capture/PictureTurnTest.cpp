// Turning a captured picture in place by the capture angle.
#include "snapdesk/capture/CaptureWorker.h"
#include "tests/snapdesk/settings/DialogServices.h"

#include "platform/jpgvsbmp/BmpFormat.h"
#include "platform/jpgvsbmp/ImageCodec.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace bmp = platform::jpgvsbmp;
using snapdesk::CaptureOutcome;
using snapdesk::PictureTurn;

namespace {

// A 64 x 32 picture, red on its left half and blue on its right half, so
// that each turn puts the red half somewhere else.
bmp::Bmp24 halves()
{
    bmp::Bmp24 picture = bmp::Bmp24::blank(64, 32);
    for (int y = 0; y < 32; ++y) {
        uint8_t* row = picture.row(y);
        for (int x = 0; x < 64; ++x) {
            const bool red = x < 32;
            row[3 * x] = red ? 0 : 255;
            row[3 * x + 2] = red ? 255 : 0;
        }
    }
    return picture;
}

// Whether the pixel (x, y), counted from the top left, is mostly red.
bool isRed(const bmp::Bmp24& picture, int x, int y)
{
    const uint8_t* p = picture.row(picture.height - 1 - y) + 3 * x;
    return p[2] > 200 && p[0] < 60;
}

struct TurnRow
{
    std::string name;
    int angle;
    int width;
    int height;
    // Where the red half lies afterwards: a point inside it.
    int redX;
    int redY;
    bool touched;
    friend void PrintTo(const TurnRow& row, std::ostream* out) { *out << row.name; }
};

class PictureTurnTable : public ::testing::TestWithParam<TurnRow>
{
};

TEST_P(PictureTurnTable, TurnsTheFileInPlace)
{
    const TurnRow& row = GetParam();
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("PC_CAMERA_TEMP.jpg")).toUtf8();
    std::string error;
    ASSERT_TRUE(bmp::encodeJpeg(path.constData(), halves(), 75, 72, error)) << error;
    QFile file(QString::fromUtf8(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    EXPECT_EQ(snapdesk::turnPictureFile(QString::fromUtf8(path), snapdesk::turnForAngle(row.angle), false),
              CaptureOutcome::Done);

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll() != before, row.touched) << "only a turn re-encodes the picture";
    bmp::Bmp24 after;
    ASSERT_TRUE(bmp::decodeJpeg(path.constData(), after, error)) << error;
    EXPECT_EQ(after.width, row.width);
    EXPECT_EQ(after.height, row.height);
    EXPECT_TRUE(isRed(after, row.redX, row.redY));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Angles, PictureTurnTable, ::testing::Values(
    TurnRow{"None",          0, 64, 32,  8, 16, false},
    TurnRow{"Clockwise",    90, 32, 64, 16,  8, true},
    TurnRow{"HalfTurn",    180, 64, 32, 56, 16, true},
    TurnRow{"Anticlockwise", 270, 32, 64, 16, 56, true},
    TurnRow{"AnyOtherAngle", 45, 64, 32,  8, 16, false}),
    testsupport::RowName());
// clang-format on

TEST(PictureTurn, AWebcamSnapshotHeldAsABitmapEndsAsAJpegEvenUnturned)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("PC_CAMERA_TEMP.jpg")).toUtf8();
    std::string error;
    ASSERT_TRUE(bmp::writeBmp24(path.constData(), halves(), error)) << error;
    EXPECT_EQ(snapdesk::turnPictureFile(QString::fromUtf8(path), PictureTurn::None, true), CaptureOutcome::Done);
    QFile file(QString::fromUtf8(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(2) == QByteArray("\xFF\xD8", 2));
}

TEST(PictureTurn, ADamagedPictureIsReportedAndLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PC_CAMERA_TEMP.jpg"));
    std::string error;
    ASSERT_TRUE(bmp::encodeJpeg(path.toUtf8().constData(), halves(), 75, 72, error)) << error;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray cut = file.read(300);
    file.resize(0);
    file.write(cut);
    file.close();
    EXPECT_EQ(snapdesk::turnPictureFile(path, PictureTurn::Right, false), CaptureOutcome::BadPicture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), cut);
}

} // namespace
