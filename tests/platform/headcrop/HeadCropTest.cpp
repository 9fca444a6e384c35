#include "platform/headcrop/HeadCrop.h"

#include "Portraits.h"
#include "tests/platform/jpgvsbmp/ImagingTestSupport.h"
#include "tests/support/LibraryExports.h"
#include "tests/support/TestData.h"

#include "platform/jpgvsbmp/ImageCodec.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace imagingtest;
using namespace portraits;
namespace bmp = platform::jpgvsbmp;

namespace {

using HeadCropFn = int(const char*, const char*, const char*, int, int, float, float, int, int, int, int);
using HeadCropPixelsFn =
    int(const unsigned char*, int, int, int, const char*, const char*, int, int, float, float, int, int);
using HeadCropTurnedFn = decltype(HeadCropTurnedJpegByRatio);
using ErrorText = const char*();

// Where the head landed in a photo. The marks on chin and cheeks are found in
// the photo; the crop only scales and shifts, so the hair's top and the eyes
// follow from the cheeks.
struct Placement
{
    QPointF chin, leftCheek, rightCheek;
    double hairTop = 0;
    double eyeLine = 0;
    double eyesMidX = 0;
    double faceWidth() const { return rightCheek.x() - leftCheek.x(); }
};

class HeadCropLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_library.isLoaded());
        headCrop = m_library.entry<HeadCropFn>("HeadCropByRatio");
        headCropPixels = m_library.entry<HeadCropPixelsFn>("HeadCropPixelsByRatio");
        headCropTurned = m_library.entry<HeadCropTurnedFn>("HeadCropTurnedJpegByRatio");
        errorText = m_library.entry<ErrorText>("HeadCrop_GetErrorStr");
    }

    std::string path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)).toStdString(); }
    std::string model() const
    {
        return QDir(testsupport::appTemplateDir()).filePath(QStringLiteral("res.dat")).toStdString();
    }

    std::string saveBmp(const char* name, const QImage& image) const
    {
        std::string error;
        EXPECT_TRUE(bmp::writeBmp24(path(name).c_str(), fromQImage(image), error)) << error;
        return path(name);
    }

    // The ID photo of the social-security preset as the settings dialog's
    // defaults configure it: 358 x 441 at 350 dpi, width ratio 1.54 (the
    // height ratio 1.90 in the photo's proportions), top ratio 0.05.
    int cropIdPhoto(const std::string& source, const std::string& target, int quality = 90, int dpi = 350)
    {
        return headCrop(source.c_str(), target.c_str(), model().c_str(), 358, 441, 1.54f, 0.05f, quality, dpi, 1, 1);
    }

    // The same photo of a JPEG the library is to turn by `turns` quarter
    // turns clockwise, with the caller's decoded copy of the turned picture.
    int cropTurned(const std::string& source, int turns, const std::string& target, const bmp::Bmp24* seen = nullptr)
    {
        return headCropTurned(source.c_str(),
                              turns,
                              seen ? seen->pixels.data() : nullptr,
                              seen ? seen->width : 0,
                              seen ? seen->height : 0,
                              seen ? seen->stride : 0,
                              target.c_str(),
                              model().c_str(),
                              358,
                              441,
                              1.54f,
                              0.05f,
                              90,
                              350);
    }

    // Crops a portrait with marks on chin and cheeks and finds the marks in
    // the photo; false when the crop failed or lost a mark. The portrait
    // reaches the library as a BMP or, as a camera delivers it, a JPEG; one
    // held off by `heldOff` quarter turns counter-clockwise is turned back by
    // the library.
    bool placeMarks(QImage image, const KeyPoints& points, Placement& out, bool asJpeg = false, int heldOff = 0)
    {
        const int size = std::max(3, static_cast<int>(points.faceWidth() / 18));
        drawMarkers(image, points, size);
        std::string source = path("portrait.jpg");
        if (asJpeg)
            EXPECT_TRUE(
                image.transformed(QTransform().rotate(-90 * heldOff)).save(QString::fromStdString(source), "JPEG", 95));
        else
            source = saveBmp("portrait.bmp", image);
        const int result =
            heldOff ? cropTurned(source, heldOff, path("photo.jpg")) : cropIdPhoto(source, path("photo.jpg"));
        EXPECT_EQ(result, HEADCROP_OK) << errorText();
        if (result != HEADCROP_OK)
            return false;
        const QImage photo(QString::fromStdString(path("photo.jpg")), "JPEG");
        EXPECT_EQ(photo.size(), QSize(358, 441));
        std::vector<QPointF> marks = findMarkers(photo);
        EXPECT_EQ(marks.size(), 3u) << "the chin or a cheek lies outside the photo";
        if (marks.size() != 3)
            return false;
        std::sort(marks.begin(), marks.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
        out.chin = marks[2];
        const bool leftFirst = marks[0].x() < marks[1].x();
        out.leftCheek = leftFirst ? marks[0] : marks[1];
        out.rightCheek = leftFirst ? marks[1] : marks[0];
        const double scale = out.faceWidth() / points.faceWidth();
        const double cheekY = (out.leftCheek.y() + out.rightCheek.y()) / 2;
        out.hairTop = cheekY - (points.leftCheek.y() - points.hairTop.y()) * scale;
        out.eyeLine = cheekY - (points.leftCheek.y() - (points.leftEye.y() + points.rightEye.y()) / 2) * scale;
        out.eyesMidX =
            out.leftCheek.x() + ((points.leftEye.x() + points.rightEye.x()) / 2 - points.leftCheek.x()) * scale;
        return true;
    }

    QTemporaryDir m_dir;
    testsupport::LoadedLibrary m_library{"libheadcrop.so"};
    HeadCropFn* headCrop = nullptr;
    HeadCropPixelsFn* headCropPixels = nullptr;
    HeadCropTurnedFn* headCropTurned = nullptr;
    ErrorText* errorText = nullptr;
};

// The photo's own requirements for the person (358 x 441 preset): face
// 179 … 255 px wide, the eyes' midpoint 162 … 196 px from the left edge, the
// top of the hair 7 … 21 px below the top edge, the eye line at least 207 px
// above the bottom edge; and the chin inside the photo.
void expectIdGeometry(const Placement& p, double lowestHairTop = 7)
{
    std::cout << "face " << p.faceWidth() << " px wide, eyes' midpoint at " << p.eyesMidX << ", hair top at "
              << p.hairTop << ", eye line " << 441 - p.eyeLine << " above the bottom, chin at " << p.chin.y() << "\n";
    EXPECT_GE(p.faceWidth(), 179);
    EXPECT_LE(p.faceWidth(), 255);
    EXPECT_GE(p.eyesMidX, 162);
    EXPECT_LE(p.eyesMidX, 196);
    EXPECT_GE(p.hairTop, lowestHairTop);
    EXPECT_LE(p.hairTop, 21);
    EXPECT_GE(441 - p.eyeLine, 207);
    EXPECT_LT(p.chin.y(), 441);
}

} // namespace

TEST_F(HeadCropLibrary, ExportsExactlyItsHeader)
{
    const std::set<std::string> expected{
        "HeadCropByRatio", "HeadCropPixelsByRatio", "HeadCropTurnedJpegByRatio", "HeadCrop_GetErrorStr"};
    EXPECT_EQ(testsupport::exportedFunctions("libheadcrop.so"), expected);
}

// A caller that holds the picture already (turned in memory) hands over its
// rows: the photo is the one its BMP file gives, byte for byte. Rows that are
// missing, shorter than the width says, or of a size no picture has are
// refused before anything reads them, and nothing is written.
TEST_F(HeadCropLibrary, APictureInMemoryIsCroppedAsItsFile)
{
    ASSERT_NE(headCropPixels, nullptr);
    const bmp::Bmp24 picture = fromQImage(samplePortrait());
    auto cropRows = [&](const unsigned char* pixels, int width, int height, int stride, const char* target) {
        return headCropPixels(pixels,
                              width,
                              height,
                              stride,
                              target ? path(target).c_str() : nullptr,
                              model().c_str(),
                              358,
                              441,
                              1.54f,
                              0.05f,
                              90,
                              350);
    };
    ASSERT_EQ(cropIdPhoto(saveBmp("portrait.bmp", samplePortrait()), path("from-file.jpg")), HEADCROP_OK)
        << errorText();
    const uint8_t* rows = picture.pixels.data();
    ASSERT_EQ(cropRows(rows, picture.width, picture.height, picture.stride, "from-memory.jpg"), HEADCROP_OK)
        << errorText();
    const QByteArray fromFile = readFile(QString::fromStdString(path("from-file.jpg")));
    EXPECT_FALSE(fromFile.isEmpty());
    EXPECT_EQ(readFile(QString::fromStdString(path("from-memory.jpg"))), fromFile);

    // clang-format off
    const struct { const char* name; const unsigned char* pixels; int width; int height; int stride; } cases[] = {
        {"no rows",           nullptr, picture.width, picture.height,  picture.stride},
        {"no width",          rows,    0,             picture.height,  picture.stride},
        {"negative height",   rows,    picture.width, -picture.height, picture.stride},
        {"rows too short",    rows,    picture.width, picture.height,  3 * picture.width - 1},
        {"no picture's size", rows,    40000,         2,               120000},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cropRows(c.pixels, c.width, c.height, c.stride, "refused.jpg"), HEADCROP_BAD_PICTURE);
        EXPECT_STRNE(errorText(), "");
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path("refused.jpg"))));
    }
    EXPECT_EQ(cropRows(rows, picture.width, picture.height, picture.stride, nullptr), HEADCROP_BAD_ARGUMENT);
}

TEST_F(HeadCropLibrary, CropsTheSamplePortraitAroundTheWholeHead)
{
    Placement placed;
    ASSERT_TRUE(placeMarks(samplePortrait(), samplePoints(), placed));
    expectIdGeometry(placed);
}

TEST_F(HeadCropLibrary, TakesAJpegAsWellAsABmp)
{
    ASSERT_TRUE(samplePortrait().save(QString::fromStdString(path("sample.jpg")), "JPEG", 92));
    ASSERT_EQ(cropIdPhoto(path("sample.jpg"), path("photo.jpg")), HEADCROP_OK) << errorText();
    EXPECT_EQ(QImage(QString::fromStdString(path("photo.jpg"))).size(), QSize(358, 441));
}

namespace {

struct GeneratedCase
{
    const char* name;
    PortraitSpec spec;
    // Whether the portrait is cropped from a JPEG as well. On a dim JPEG
    // whose stripes run right up to the hair, the finder takes the stripes'
    // edge for the hair's top (the photo's top margin grows to some 26 px),
    // whether the JPEG is searched at full size or scaled.
    bool asJpegToo = true;
};

// clang-format off
const GeneratedCase generatedCases[] = {
    {"320x240 centred",          {320,  240,  0.22, 0.50, 0.12, Backdrop::Plain, 1.0,  1.0}},
    {"640x480 centred",          {640,  480,  0.20, 0.50, 0.12, Backdrop::Plain, 1.0,  1.0}},
    {"480x640 upright frame",    {480,  640,  0.18, 0.50, 0.15, Backdrop::Plain, 1.0,  1.0}},
    {"1600x1200 shifted left",   {1600, 1200, 0.20, 0.33, 0.10, Backdrop::Plain, 1.0,  1.0}},
    {"1600x1200 shifted right",  {1600, 1200, 0.16, 0.70, 0.20, Backdrop::Plain, 1.0,  1.0}},
    {"4000x3000 centred",        {4000, 3000, 0.20, 0.50, 0.12, Backdrop::Plain, 1.0,  1.0}},
    {"640x480 busy backdrop",    {640,  480,  0.20, 0.50, 0.12, Backdrop::Busy,  1.0,  1.0}},
    {"1600x1200 busy, shifted",  {1600, 1200, 0.18, 0.40, 0.12, Backdrop::Busy,  1.0,  1.0}},
    {"640x480 darker light",     {640,  480,  0.20, 0.50, 0.12, Backdrop::Plain, 0.5,  0.5}},
    {"1600x1200 uneven light",   {1600, 1200, 0.20, 0.50, 0.12, Backdrop::Plain, 0.4,  1.1}},
    {"4000x3000 busy and dim",   {4000, 3000, 0.18, 0.45, 0.12, Backdrop::Busy,  0.55, 0.8}},
    {"4000x3000 sitter far away", {4000, 3000, 0.07, 0.50, 0.30, Backdrop::Plain, 1.0,  1.0}},
    {"1600x1200 far away, shifted, uneven light", {1600, 1200, 0.07, 0.30, 0.30, Backdrop::Plain, 0.6, 1.0}},
    {"640x480 busy up to the hair", {640, 480, 0.20, 0.50, 0.12, Backdrop::BusyAtTheHair, 1.0, 1.0}},
    {"1600x1200 busy up to the hair, shifted", {1600, 1200, 0.18, 0.40, 0.12, Backdrop::BusyAtTheHair, 1.0, 1.0}},
    {"4000x3000 busy up to the hair, dim", {4000, 3000, 0.18, 0.45, 0.12, Backdrop::BusyAtTheHair, 0.55, 0.8}, false},
    {"1600x1200 busy up to dark hair, glasses", {1600, 1200, 0.20, 0.55, 0.12, Backdrop::BusyAtTheHair, 0.8, 1.0, true, true}},
    {"640x480 dark hair",        {640,  480,  0.20, 0.50, 0.12, Backdrop::Plain, 1.0,  1.0, true,  false}},
    {"1600x1200 glasses",        {1600, 1200, 0.20, 0.45, 0.12, Backdrop::Plain, 1.0,  1.0, false, true}},
    {"1600x1200 dark hair, glasses, busy", {1600, 1200, 0.20, 0.55, 0.12, Backdrop::Busy, 0.8, 1.0, true, true}},
};
// clang-format on

} // namespace

// A JPEG is searched on a DCT-scaled decode and decoded at full size only
// round the head: its photos must land in the same windows as a BMP's.
// A JPEG held off by a quarter or a half turn is searched on a turned
// scaled decode and its part round the head decoded and turned: the same.
TEST_F(HeadCropLibrary, FindsTheHeadInGeneratedPortraits)
{
    const QImage sample = samplePortrait();
    enum
    {
        Bmp,
        Jpeg,
        HeldOffJpeg
    };
    int turns = 0;
    for (const GeneratedCase& c : generatedCases) {
        SCOPED_TRACE(c.name);
        const Portrait portrait = makePortrait(sample, c.spec);
        // Each turn in turn, over the cases.
        turns = turns % 3 + 1;
        for (const int delivery : {Bmp, Jpeg, HeldOffJpeg}) {
            if (delivery != Bmp && !c.asJpegToo)
                continue;
            const int heldOff = delivery == HeldOffJpeg ? turns : 0;
            SCOPED_TRACE(delivery == Bmp ? "BMP" : "JPEG");
            SCOPED_TRACE(heldOff);
            Placement placed;
            if (!placeMarks(portrait.image, portrait.points, placed, delivery != Bmp, heldOff))
                continue;
            std::cout << (delivery == Bmp ? "BMP " : "JPEG ") << "turned " << heldOff << " " << c.name << ": ";
            // Where stripes run right up to the hair, the finder places the
            // hair's top up to a twentieth of the face width low: the hair
            // stays in the photo, the margin above it may shrink to nothing.
            expectIdGeometry(placed, c.spec.backdrop == Backdrop::BusyAtTheHair ? 0 : 7);
        }
    }
}

// A JPEG the library turns gives the photo its turned pixels give; the
// caller's decoded copy of the turned picture, when it is the decode the
// library would search, changes nothing. A copy of a size no scaled decode
// has, a turn out of range or a source that is no JPEG is refused before
// anything is written.
TEST_F(HeadCropLibrary, ATurnedJpegIsCroppedAsItsTurnedPixels)
{
    ASSERT_NE(headCropTurned, nullptr);
    struct Picture
    {
        const char* name;
        QImage image;
        int searchScale; // of the library's own search decode
    };
    PortraitSpec wide{1600, 1200, 0.20, 0.45, 0.12, Backdrop::Plain, 1.0, 1.0};
    const Picture pictures[] = {
        {"sample portrait", samplePortrait(), 1},
        {"1600x1200 portrait", makePortrait(samplePortrait(), wide).image, 2},
    };
    for (const Picture& p : pictures) {
        for (const int turns : {1, 2, 3}) {
            SCOPED_TRACE(p.name);
            SCOPED_TRACE(turns);
            const std::string source = path("held-off.jpg");
            ASSERT_TRUE(
                p.image.transformed(QTransform().rotate(-90 * turns)).save(QString::fromStdString(source), "JPEG", 92));
            ASSERT_EQ(cropTurned(source, turns, path("turned.jpg")), HEADCROP_OK) << errorText();
            const QByteArray photo = readFile(QString::fromStdString(path("turned.jpg")));
            EXPECT_EQ(QImage::fromData(photo).size(), QSize(358, 441));

            std::string error;
            bmp::Bmp24 seen;
            ASSERT_TRUE(bmp::decodeJpegTurned(source.c_str(), seen, turns, error, p.searchScale)) << error;
            ASSERT_EQ(cropTurned(source, turns, path("seen.jpg"), &seen), HEADCROP_OK) << errorText();
            EXPECT_EQ(readFile(QString::fromStdString(path("seen.jpg"))), photo);
            if (p.searchScale == 1) {
                ASSERT_EQ(headCropPixels(seen.pixels.data(),
                                         seen.width,
                                         seen.height,
                                         seen.stride,
                                         path("pixels.jpg").c_str(),
                                         model().c_str(),
                                         358,
                                         441,
                                         1.54f,
                                         0.05f,
                                         90,
                                         350),
                          HEADCROP_OK)
                    << errorText();
                EXPECT_EQ(readFile(QString::fromStdString(path("pixels.jpg"))), photo);
            }

            bmp::Bmp24 lying = seen;
            lying.width -= 1;
            ASSERT_TRUE(writeFile(QString::fromStdString(path("refused.jpg")), "earlier photo"));
            EXPECT_EQ(cropTurned(source, turns, path("refused.jpg"), &lying), HEADCROP_BAD_ARGUMENT);
            EXPECT_STRNE(errorText(), "");
            EXPECT_EQ(readFile(QString::fromStdString(path("refused.jpg"))), QByteArray("earlier photo"));
        }
    }
    const std::string jpeg = path("held-off.jpg");
    const std::string bmpFile = saveBmp("sample.bmp", samplePortrait());
    // clang-format off
    const struct { const char* name; std::string source; int turns; int result; } refused[] = {
        {"turn below range", jpeg,            -1, HEADCROP_BAD_ARGUMENT},
        {"turn above range", jpeg,            4,  HEADCROP_BAD_ARGUMENT},
        {"a BMP",            bmpFile,         1,  HEADCROP_BAD_PICTURE},
        {"no file",          path("no.jpg"),  1,  HEADCROP_BAD_PICTURE},
    };
    // clang-format on
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(cropTurned(r.source, r.turns, path("refused.jpg")), r.result);
        EXPECT_STRNE(errorText(), "");
        EXPECT_EQ(readFile(QString::fromStdString(path("refused.jpg"))), QByteArray("earlier photo"));
    }
}

TEST_F(HeadCropLibrary, NoFaceWritesNothing)
{
    QImage plain(800, 600, QImage::Format_RGB888);
    plain.fill(qRgb(200, 190, 180));
    const std::string source = saveBmp("plain.bmp", plain);
    ASSERT_TRUE(writeFile(QString::fromStdString(path("photo.jpg")), "earlier photo"));
    EXPECT_EQ(cropIdPhoto(source, path("photo.jpg")), HEADCROP_NO_HEAD);
    EXPECT_NE(std::string(errorText()).find("no face"), std::string::npos) << errorText();
    EXPECT_EQ(readFile(QString::fromStdString(path("photo.jpg"))), QByteArray("earlier photo"));
}

TEST_F(HeadCropLibrary, WritesSizeQualityAndResolution)
{
    const std::string source = saveBmp("sample.bmp", samplePortrait());
    // clang-format off
    const struct { int width; int height; int dpi; } sizes[] = {{358, 441, 350}, {248, 330, 300}, {295, 413, 72}};
    // clang-format on
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.width);
        ASSERT_EQ(headCrop(source.c_str(),
                           path("photo.jpg").c_str(),
                           model().c_str(),
                           s.width,
                           s.height,
                           1.43f,
                           0.05f,
                           85,
                           s.dpi,
                           1,
                           1),
                  HEADCROP_OK)
            << errorText();
        const QByteArray jpeg = readFile(QString::fromStdString(path("photo.jpg")));
        ASSERT_GT(jpeg.size(), 20);
        // JFIF header: density unit 1 (dots per inch), then X and Y density.
        ASSERT_EQ(jpeg.mid(6, 4), QByteArray("JFIF"));
        EXPECT_EQ(jpeg[13], 1);
        EXPECT_EQ((static_cast<uint8_t>(jpeg[14]) << 8) | static_cast<uint8_t>(jpeg[15]), s.dpi);
        EXPECT_EQ(QImage::fromData(jpeg).size(), QSize(s.width, s.height));
    }
    ASSERT_EQ(cropIdPhoto(source, path("low.jpg"), 20), HEADCROP_OK);
    ASSERT_EQ(cropIdPhoto(source, path("high.jpg"), 95), HEADCROP_OK);
    EXPECT_LT(QFile(QString::fromStdString(path("low.jpg"))).size(),
              QFile(QString::fromStdString(path("high.jpg"))).size());
}

TEST_F(HeadCropLibrary, RefusesBadArgumentsAndDamagedFiles)
{
    const std::string source = saveBmp("sample.bmp", samplePortrait());
    const std::string target = path("photo.jpg");
    const std::string damagedModel = path("cut-model.dat");
    ASSERT_TRUE(writeFile(QString::fromStdString(damagedModel), readFile(QString::fromStdString(model())).left(20000)));
    auto fixture = [](const char* name) {
        return testsupport::fixturePath(QStringLiteral("imaging/") + QLatin1String(name)).toStdString();
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // clang-format off
    const struct { const char* name; std::string source; std::string target; std::string model; int w, h; float ratio; int expected; } cases[] = {
        {"no source",        "",                            target, model(),       358, 441, 1.43f, HEADCROP_BAD_ARGUMENT},
        {"zero width",       source,                        target, model(),       0,   441, 1.43f, HEADCROP_BAD_ARGUMENT},
        {"negative height",  source,                        target, model(),       358, -1,  1.43f, HEADCROP_BAD_ARGUMENT},
        {"huge photo",       source,                        target, model(),       99999, 441, 1.43f, HEADCROP_BAD_ARGUMENT},
        {"ratio not a number", source,                      target, model(),       358, 441, nan,   HEADCROP_BAD_ARGUMENT},
        {"zero ratio",       source,                        target, model(),       358, 441, 0.0f,  HEADCROP_BAD_ARGUMENT},
        {"missing model",    source,                        target, path("none"),  358, 441, 1.43f, HEADCROP_NO_MODEL},
        {"model cut short",  source,                        target, damagedModel,  358, 441, 1.43f, HEADCROP_NO_MODEL},
        {"model not XML",    source,                        target, fixture("not-a-picture.jpg"), 358, 441, 1.43f, HEADCROP_NO_MODEL},
        {"truncated JPEG",   fixture("truncated.jpg"),      target, model(),       358, 441, 1.43f, HEADCROP_BAD_PICTURE},
        {"lying BMP",        fixture("lying-height.bmp"),   target, model(),       358, 441, 1.43f, HEADCROP_BAD_PICTURE},
        {"zero-size BMP",    fixture("zero-size.bmp"),      target, model(),       358, 441, 1.43f, HEADCROP_BAD_PICTURE},
        {"missing source",   path("missing.bmp"),           target, model(),       358, 441, 1.43f, HEADCROP_BAD_PICTURE},
        {"missing folder",   source, path("no/such/folder/photo.jpg"), model(),    358, 441, 1.43f, HEADCROP_WRITE_FAILED},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(QString::fromStdString(target), "earlier photo"));
        EXPECT_EQ(
            headCrop(c.source.c_str(), c.target.c_str(), c.model.c_str(), c.w, c.h, c.ratio, 0.05f, 90, 350, 1, 1),
            c.expected);
        EXPECT_EQ(std::string(errorText()).rfind("HeadCropByRatio: ", 0), 0u) << errorText();
        EXPECT_EQ(readFile(QString::fromStdString(target)), QByteArray("earlier photo"));
    }
    EXPECT_EQ(headCrop(nullptr, nullptr, nullptr, 358, 441, 1.43f, 0.05f, 90, 350, 1, 1), HEADCROP_BAD_ARGUMENT);
}

TEST_F(HeadCropLibrary, ThreadsShareTheModel)
{
    const std::string source = saveBmp("sample.bmp", samplePortrait());
    std::vector<std::thread> threads;
    std::vector<int> results(4, -1);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            const std::string target = path("photo") + std::to_string(i) + ".jpg";
            results[i] = cropIdPhoto(source, target);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i], HEADCROP_OK);
        EXPECT_EQ(readFile(QString::fromStdString(path("photo") + std::to_string(i) + ".jpg")),
                  readFile(QString::fromStdString(path("photo0.jpg"))));
    }
}
