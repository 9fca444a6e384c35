/*
 * Loads libreplacebk.so at run time and calls its two C functions on a generated portrait that the
 * fixture saves as a 24-bit BMP. fillBK reads that photo and writes two pictures: the result with
 * the new backdrop, and a check picture with the backdrop in a side colour. It returns 0, or -1 on
 * failure with a message to fetch from the second function. The tests read the written files back
 * and compare single pixels with the source.
 */
#include "platform/replacebk/ReplaceBK.h"

#include "tests/platform/headcrop/Portraits.h"
#include "tests/platform/jpgvsbmp/ImagingTestSupport.h"
#include "tests/support/LibraryExports.h"
#include "tests/support/TestData.h"

#include "platform/jpgvsbmp/BmpFormat.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace imagingtest;
using namespace portraits;
namespace bmp = platform::jpgvsbmp;

namespace {

using FillBK = int(const char*, const char*, uint32_t, const char*, uint32_t, int, int, int, int, int);
using ErrorText = const char*();

constexpr uint32_t kBlue = 0x00FF0000;     // 0x00BBGGRR
// The number is 246 * 65536 + 207 * 256 + 109, so blue is the highest of the three bytes, as in
// kBlue.
constexpr uint32_t kSideColour = 16174957; // blue 246, green 207, red 109

class ReplaceBKLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the function pointers are
        // not called when the library did not load.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_library.isLoaded());
        fillBK = m_library.entry<FillBK>("fillBK");
        errorText = m_library.entry<ErrorText>("ReplaceBK_GetErrorStr");
        PortraitSpec spec;
        m_portrait = makePortrait(samplePortrait(), spec);
        std::string error;
        ASSERT_TRUE(bmp::writeBmp24(path("photo.bmp").c_str(), fromQImage(m_portrait.image), error)) << error;
    }

    std::string path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)).toStdString(); }

    bmp::Bmp24 load(const char* name) const
    {
        bmp::Bmp24 image;
        std::string error;
        EXPECT_TRUE(bmp::readBmp24(path(name).c_str(), image, error)) << error;
        return image;
    }

    int replace(int strength, int similarity = 50)
    {
        // The strings made by path() live until the call has returned, so the pointers into them
        // stay valid that long.
        return fillBK(path("photo.bmp").c_str(),
                      path("out.bmp").c_str(),
                      kBlue,
                      path("otherColor.bmp").c_str(),
                      kSideColour,
                      0,
                      similarity,
                      0,
                      strength,
                      1);
    }

    QTemporaryDir m_dir;
    testsupport::LoadedLibrary m_library{"libreplacebk.so"};
    FillBK* fillBK = nullptr;
    ErrorText* errorText = nullptr;
    Portrait m_portrait;
};

} // namespace

TEST_F(ReplaceBKLibrary, ExportsExactlyItsHeader)
{
    const std::set<std::string> expected{"ReplaceBK_GetErrorStr", "fillBK"};
    // The sets must match exactly, so an extra exported symbol fails as well as a missing one.
    EXPECT_EQ(testsupport::exportedFunctions("libreplacebk.so"), expected);
}

TEST_F(ReplaceBKLibrary, ReplacesTheBackdropAndKeepsThePerson)
{
    ASSERT_EQ(replace(1), 0) << errorText();
    const bmp::Bmp24 before = fromQImage(m_portrait.image);
    const bmp::Bmp24 after = load("out.bmp");
    ASSERT_EQ(after.width, before.width);
    // pixel() gives blue first, then green and red.
    const std::array<uint8_t, 3> blue{255, 0, 0};
    for (const auto& [x, y] : {std::pair{2, 2}, {637, 5}, {20, 400}, {630, 300}})
        EXPECT_EQ(pixel(after, x, y), blue) << x << ", " << y;

    // Face, eyes and the hair just below its top are the person's.
    const KeyPoints& p = m_portrait.points;
    // The outermost hair may be mixed with the backdrop, so the point moves down by 8 % of the
    // face width: 16 pixels for a face 200 wide.
    const double hairInside = p.hairTop.y() + 0.08 * p.faceWidth();
    for (const QPointF& at : {QPointF((p.leftEye.x() + p.rightEye.x()) / 2, p.leftEye.y() + 20),
                              p.leftEye,
                              QPointF(p.hairTop.x(), hairInside)}) {
        const int x = static_cast<int>(at.x());
        const int y = static_cast<int>(at.y());
        // The pixels must be equal, not just close: inside the person nothing may be blended.
        EXPECT_EQ(pixel(after, x, y), pixel(before, x, y)) << x << ", " << y;
    }
    // The check picture shows the backdrop in the side colour.
    const bmp::Bmp24 side = load("otherColor.bmp");
    EXPECT_EQ(pixel(side, 2, 2), (std::array<uint8_t, 3>{246, 207, 109}));
}

TEST_F(ReplaceBKLibrary, WeakReplacementLetsTheOldBackdropShow)
{
    ASSERT_EQ(replace(0), 0) << errorText();
    const auto old = pixel(fromQImage(m_portrait.image), 2, 2);
    const auto mixed = pixel(load("out.bmp"), 2, 2);
    EXPECT_GT(mixed[0], old[0]) << "moved towards blue";
    EXPECT_LT(mixed[0], 255) << "but not all the way";
    // Pure blue has no red, so any red left comes from the old backdrop.
    EXPECT_GT(mixed[2], 0);
    // Settings outside their ranges are clamped, not refused.
    EXPECT_EQ(replace(1, 5000), 0) << errorText();
}

TEST_F(ReplaceBKLibrary, DamagedInputFailsAndWritesNothing)
{
    for (const char* name : {"lying-height.bmp", "cut-pixels.bmp", "zero-size.bmp", "truncated.jpg"}) {
        SCOPED_TRACE(name);
        const std::string source =
            testsupport::fixturePath(QStringLiteral("imaging/") + QLatin1String(name)).toStdString();
        // A file from an earlier run stands at the output path, and its content must survive the
        // failed call.
        ASSERT_TRUE(writeFile(QString::fromStdString(path("out.bmp")), "earlier"));
        EXPECT_EQ(
            fillBK(
                source.c_str(), path("out.bmp").c_str(), kBlue, path("side.bmp").c_str(), kSideColour, 0, 50, 0, 1, 1),
            -1);
        // rfind with position 0 can only match at the start, so this tests the prefix of the
        // message.
        EXPECT_EQ(std::string(errorText()).rfind("fillBK: ", 0), 0u) << errorText();
        EXPECT_EQ(readFile(QString::fromStdString(path("out.bmp"))), QByteArray("earlier"));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path("side.bmp"))));
    }
    // Null paths must also come back as an ordinary failure.
    EXPECT_EQ(fillBK(nullptr, nullptr, 0, nullptr, 0, 0, 50, 0, 1, 1), -1);
}
