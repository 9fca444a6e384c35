// Turning a captured picture in place by the capture angle.
#include "snapdesk/capture/CaptureWorker.h"
#include "snapdesk/imaging/C24BitMap.h"
#include "tests/snapdesk/settings/DialogServices.h"

#include "platform/jpgvsbmp/BmpFormat.h"
#include "platform/jpgvsbmp/ImageCodec.h"
#include "platform/jpgvsbmp/JpegTurn.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace bmp = platform::jpgvsbmp;
using snapdesk::CaptureOutcome;
using snapdesk::PictureTurn;

namespace {

// A picture red on its left half and blue on its right half, so that each
// turn puts the red half somewhere else.
bmp::Bmp24 halves(int width = 64, int height = 32)
{
    bmp::Bmp24 picture = bmp::Bmp24::blank(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = picture.row(y);
        for (int x = 0; x < width; ++x) {
            const bool red = x < width / 2;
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
    int sourceWidth;
    int sourceHeight;
    int width;
    int height;
    // Where the red and the blue half lie afterwards: a point inside each.
    int redX;
    int redY;
    int blueX;
    int blueY;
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
    ASSERT_TRUE(bmp::encodeJpeg(path.constData(), halves(row.sourceWidth, row.sourceHeight), 75, 72, error)) << error;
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
    EXPECT_FALSE(isRed(after, row.blueX, row.blueY));
}

// The 72 x 40 picture's block groups (16 x 16 pixels) leave a border of 8
// pixels on its right and bottom: where a turn would move it to the top or
// left, it is cut off.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Angles, PictureTurnTable, ::testing::Values(
    TurnRow{"None",                0, 64, 32, 64, 32,  8, 16, 56, 16, false},
    TurnRow{"Clockwise",          90, 64, 32, 32, 64, 16,  8, 16, 56, true},
    TurnRow{"HalfTurn",          180, 64, 32, 64, 32, 56, 16,  8, 16, true},
    TurnRow{"Anticlockwise",     270, 64, 32, 32, 64, 16, 56, 16,  8, true},
    TurnRow{"AnyOtherAngle",      45, 64, 32, 64, 32,  8, 16, 56, 16, false},
    TurnRow{"ClockwiseCut",       90, 72, 40, 32, 72, 16, 10, 16, 60, true},
    TurnRow{"HalfTurnCut",       180, 72, 40, 64, 32, 56, 16,  8, 16, true},
    TurnRow{"AnticlockwiseCut",  270, 72, 40, 40, 64, 20, 56, 20,  8, true}),
    testsupport::RowName());
// clang-format on

// Moving blocks and changing coefficient signs gives the picture that
// turning its pixels gives: on a textured picture every coefficient counts.
TEST(PictureTurn, ABlockTurnMatchesThePixelTurn)
{
    bmp::Bmp24 texture = bmp::Bmp24::blank(96, 64);
    for (int y = 0; y < texture.height; ++y) {
        uint8_t* row = texture.row(y);
        for (int x = 0; x < texture.width; ++x) {
            row[3 * x] = static_cast<uint8_t>((x * 37 + y * 11) % 256);
            row[3 * x + 1] = static_cast<uint8_t>((x * x + 3 * y) % 256);
            row[3 * x + 2] = static_cast<uint8_t>(((x / 5) % 2) * 200 + (y % 7) * 8);
        }
    }
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("PC_CAMERA_TEMP.jpg")).toUtf8();
    for (const PictureTurn turn : {PictureTurn::Right, PictureTurn::HalfTurn, PictureTurn::Left}) {
        SCOPED_TRACE(static_cast<int>(turn));
        std::string error;
        ASSERT_TRUE(bmp::encodeJpeg(path.constData(), texture, 95, 72, error)) << error;
        snapdesk::imaging::C24BitMap source;
        ASSERT_TRUE(bmp::decodeJpeg(path.constData(), source.image(), error)) << error;
        snapdesk::imaging::C24BitMap expected;
        if (turn == PictureTurn::Right)
            source.Rotate90(expected);
        else if (turn == PictureTurn::HalfTurn)
            source.Rotate180(expected);
        else
            source.Rotate270(expected);

        ASSERT_EQ(snapdesk::turnPictureFile(QString::fromUtf8(path), turn, false), CaptureOutcome::Done);
        bmp::Bmp24 turned;
        ASSERT_TRUE(bmp::decodeJpeg(path.constData(), turned, error)) << error;
        ASSERT_EQ(turned.width, expected.width());
        ASSERT_EQ(turned.height, expected.height());
        double difference = 0;
        for (int y = 0; y < turned.height; ++y) {
            for (int i = 0; i < 3 * turned.width; ++i)
                difference += std::abs(turned.row(y)[i] - expected.image().row(y)[i]);
        }
        EXPECT_LT(difference / (3.0 * turned.width * turned.height), 3.0);
    }
}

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

// The block turn reads a camera's file: a cut or lying one is refused and
// left as it was, before anything is allocated for what it claims.
TEST(PictureTurn, ABlockTurnRefusesCutAndLyingFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PC_CAMERA_TEMP.jpg"));
    std::string error;
    ASSERT_TRUE(bmp::encodeJpeg(path.toUtf8().constData(), halves(), 90, 72, error)) << error;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // The frame header: its height and width follow FF C0, length and precision.
    const qsizetype frame = whole.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    QByteArray huge = whole;
    huge[frame + 5] = '\x7F';
    huge[frame + 6] = '\xFF';
    huge[frame + 7] = '\x7F';
    huge[frame + 8] = '\xFF';

    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"header only", whole.left(frame + 4)},
        {"cut in the data", whole.left(whole.size() * 2 / 3)},
        {"not a JPEG", QByteArray("BM plainly not a picture")},
        {"claims 32767 x 32767", huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        std::string reason;
        EXPECT_FALSE(bmp::turnJpegFile(path.toUtf8().constData(), 1, reason));
        EXPECT_FALSE(reason.empty());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.bytes) << "the file is left as it was";
        file.close();
    }
}

} // namespace
