/*
 * Checks the genetic face search from its parts up: the repeatable random source, the packing of a
 * candidate square into genes, the fitness of a 28 by 28 patch against the face template, and then
 * the searches for face, eyes and crop that rest on them. Small helpers turn a function of column
 * and row into a grey picture, and drawn faces with known positions serve as the truth to compare
 * with. Exact numbers pin the parts that must repeat, while the searches get tolerances that suit
 * the size of the picture.
 */
#include "snapdesk/imaging/FaceLocator.h"

#include "DrawnFace.h"
#include "snapdesk/imaging/C24BitMap.h"
#include "snapdesk/imaging/ImageOps.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace snapdesk::imaging;
using namespace imagingtest;

namespace {

C256BitMap greyOf(const C24BitMap& picture)
{
    C256BitMap grey;
    ToGrey(picture, grey);
    return grey;
}

// Calls value once for each pixel, column first and row second, and clamps the result to a byte,
// so a formula may use fractions or overshoot.
C256BitMap greyPicture(int width, int height, const std::function<double(int column, int row)>& value)
{
    C256BitMap picture;
    picture.Create(width, height);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c)
            *picture.PixelAt(c, r) = clampToByte(value(c, r));
    }
    return picture;
}

C256BitMap patchOf(const std::function<double(int column, int row)>& value)
{
    return greyPicture(FaceLocator::kPatchSide, FaceLocator::kPatchSide, value);
}

// Faces drawn where the search frame looks for them (the middle of a first
// crop), in pictures of several sizes and lights.
struct DrawnCase
{
    const char* name;
    int width;
    int height;
    QPoint centre;
    int side;
    double light;

    // The returned DrawnFace tells where the square and the eyes really were drawn; the tests
    // compare against it rather than against the fields of the case.
    DrawnFace draw(C24BitMap& picture) const { return drawFace(picture, width, height, centre, side, light); }
};

// clang-format off
const DrawnCase kDrawnCases[] = {
    {"in the middle",     180, 225, {90, 112},  68,  0.0},
    {"large picture",     540, 680, {270, 330}, 200, 0.0},
    {"small picture",     90,  120, {45, 56},   34,  0.0},
    {"to the left",       180, 225, {80, 118},  60,  0.0},
    {"small face",        180, 225, {92, 112},  52,  0.0},
    {"lit from the side", 180, 225, {90, 112},  68,  0.3},
};
// clang-format on

int templateAt(int column, int row)
{
    return *FaceLocator::faceTemplate().PixelAt(column, row);
}

// CorrectLighting works in place, so the patch is taken by value and is changed before it is
// scored.
double correctedFitness(C256BitMap patch)
{
    FaceLocator::CorrectLighting(patch);
    return FaceLocator::patchFitness(patch);
}

} // namespace

TEST(FaceLocatorRandom, RepeatsFromItsFixedSeed)
{
    LocatorRandom random;
    // Pins the seed and the formula together. A change to either would send the search through
    // other candidates and could move its results.
    EXPECT_EQ(random.next(), 178);
    EXPECT_EQ(random.next(), 5225);
    EXPECT_EQ(random.next(), 7010);

    LocatorRandom first;
    LocatorRandom second;
    for (int i = 0; i < 1000; ++i) {
        // Both sources are drawn in step, whole numbers and reals in turn, so a difference in how
        // far one call advances the sequence shows up in the next. Both ends of each range may be
        // returned.
        const int a = first.RandomInt(1, 23);
        ASSERT_EQ(a, second.RandomInt(1, 23));
        ASSERT_GE(a, 1);
        ASSERT_LE(a, 23);
        const double r = first.RandomReal(0, 2.5);
        ASSERT_EQ(r, second.RandomReal(0, 2.5));
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 2.5);
    }
}

TEST(FaceLocatorGenes, EncodeAndDecode)
{
    // clang-format off
    const struct { FaceSquare in; FaceSquare out; int index; } cases[] = {
        {{35, 50, 23}, {35, 50, 23}, 0},
        {{55, 70, 45}, {55, 70, 45}, 10142},
        {{38, 52, 30}, {37, 51, 29}, ((37 - 35) * 21 + (51 - 50)) * 23 + (29 - 23)}, // a unit lost on the way
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << ", " << c.in.y << ", " << c.in.size);
        // Packing may round down: 38, 52, 30 comes back as 37, 51, 29, while the ends of the
        // ranges survive exactly.
        const FaceSquare out = FaceLocator::DecodeGenes(FaceLocator::EncodeGenes(c.in.x, c.in.y, c.in.size));
        EXPECT_EQ(out, c.out);
        // The index counts size fastest, then y, then x, over 21 by 21 by 23 squares. The top
        // square gives (20 * 21 + 20) * 23 + 22 = 10142, the last of 10143 places, and the rounded
        // one gives (2 * 21 + 1) * 23 + 6 = 995.
        EXPECT_EQ(FaceLocator::cacheIndex(out), c.index);
    }
    // With every gene set the square must land on the upper ends of the ranges and not beyond
    // them, or its cache index would run past the last place.
    individual allOnes;
    allOnes.genes.fill(1);
    EXPECT_EQ(FaceLocator::DecodeGenes(allOnes), (FaceSquare{55, 70, 45}));
}

TEST(FaceLocatorGenes, StartPopulationIsAGridOverTheRanges)
{
    const std::vector<individual> population = FaceLocator::startPopulation();
    ASSERT_EQ(population.size(), 720u);
    std::set<int> xs;
    for (const individual& candidate : population)
        xs.insert(FaceLocator::DecodeGenes(candidate).x);
    // The set drops repeats, so 720 candidates come down to six values of x, spread from the lower
    // end of the range to 51.
    EXPECT_EQ(xs, (std::set<int>{35, 37, 41, 44, 48, 51}));
    EXPECT_EQ(FaceLocator::DecodeGenes(population.front()), (FaceSquare{35, 50, 23}));
}

TEST(FaceLocatorFitness, TemplateSum)
{
    long sum = 0;
    for (int r = 0; r < 28; ++r) {
        for (int c = 0; c < 28; ++c)
            sum += templateAt(c, r);
    }
    // One number guards the whole table, but it would not notice two entries changing places, so
    // two single pixels are checked as well. Spread over 784 pixels the sum gives a mean of about
    // 155, the level the lighting correction brings a plain slope to.
    EXPECT_EQ(sum, 121667);
    EXPECT_EQ(templateAt(21, 6), 26) << "an eye";
    EXPECT_EQ(templateAt(27, 27), 155) << "a masked corner";
}

TEST(FaceLocatorFitness, LightingCorrectionRemovesAPlane)
{
    // A pure slope running from 40 in the first corner to 188.5 in the last. Nothing is left once
    // the plane is taken out, so the whole patch must come out level, give or take one for
    // rounding.
    C256BitMap plane = patchOf([](int c, int r) { return 40 + 3.5 * r + 2 * c; });
    FaceLocator::CorrectLighting(plane);
    for (int r = 0; r < 28; ++r) {
        for (int c = 0; c < 28; ++c)
            ASSERT_NEAR(*plane.PixelAt(c, r), 155, 1) << c << ", " << r;
    }
    // Values pushed past the byte's range are clipped, not wrapped.
    C256BitMap spike = patchOf([](int c, int r) { return c == 3 && r == 3 ? 255 : 0; });
    // A lone 255 on black stands far above a plane fitted to the patch, so measured from the level
    // of 155 it would leave the byte's range.
    FaceLocator::CorrectLighting(spike);
    EXPECT_EQ(*spike.PixelAt(3, 3), 255);
    EXPECT_EQ(*spike.PixelAt(27, 27), 155) << "masked";
}

TEST(FaceLocatorFitness, TheTemplateScoresHighestUnderAnyLight)
{
    const C256BitMap& model = FaceLocator::faceTemplate();
    // An exact match would divide by zero; it gets the highest score.
    EXPECT_EQ(FaceLocator::patchFitness(model), FaceLocator::kBestFitness);

    const double clean = correctedFitness(patchOf([](int c, int r) { return templateAt(c, r); }));
    // Contrast is cut to 60 percent and the light rises by 3 a column, which adds 81 at the right
    // edge.
    const double sideLit = correctedFitness(patchOf([](int c, int r) { return templateAt(c, r) * 0.6 + 3 * c; }));
    // A patch without structure is the baseline: a real match must score more than twice as much.
    const double flat = correctedFitness(patchOf([](int, int) { return 150; }));
    const double upsideDown = correctedFitness(patchOf([](int c, int r) { return templateAt(c, 27 - r); }));
    // The face moved up by five rows; std::min repeats the last row so that the read stays inside
    // the template.
    const double shifted = correctedFitness(patchOf([](int c, int r) { return templateAt(c, std::min(r + 5, 27)); }));
    EXPECT_GT(clean, 2 * flat);
    EXPECT_GT(sideLit, 2 * flat) << "the light's plane is removed before the comparison";
    EXPECT_GT(clean, upsideDown);
    EXPECT_GT(clean, shifted);
    EXPECT_GT(sideLit, upsideDown);
}

TEST(FaceLocatorSearch, FindsDrawnFacesAndTheirEyes)
{
    for (const DrawnCase& c : kDrawnCases) {
        SCOPED_TRACE(c.name);
        C24BitMap picture;
        const DrawnFace drawn = c.draw(picture);
        // A fresh locator starts from the seed, so the outcome of one case doesn't depend on the
        // cases run before it.
        FaceLocator locator;
        int x = 0;
        int y = 0;
        int size = 0;
        ASSERT_TRUE(locator.LocateFace(greyOf(picture), x, y, size));
        // One unit of the 90-pixel search frame, and the genes' rounding.
        const double unit = c.width / 90.0;
        // For a picture 540 wide a unit is 6 pixels, which allows 18 for the centre and 24 for the
        // size; at 90 wide the limits are 3 and 4.
        EXPECT_NEAR(x, drawn.squareCentre.x(), 3 * unit);
        EXPECT_NEAR(y, drawn.squareCentre.y(), 3 * unit);
        EXPECT_NEAR(size, drawn.side, 4 * unit);

        // The eyes, looked for in the drawn face square.
        QPoint left;
        QPoint right;
        // Starts from the drawn square and not from the one just found, so an error of the face
        // search can't hide or cause one here.
        ASSERT_TRUE(FaceLocator::LocateEyes(
            greyOf(picture), drawn.squareCentre.x(), drawn.squareCentre.y(), drawn.side, left, right));
        const double tolerance = c.side / 20.0;
        EXPECT_NEAR(left.x(), drawn.leftEye.x(), tolerance);
        EXPECT_NEAR(left.y(), drawn.leftEye.y(), tolerance);
        EXPECT_NEAR(right.x(), drawn.rightEye.x(), tolerance);
        EXPECT_NEAR(right.y(), drawn.rightEye.y(), tolerance);
    }
}

TEST(FaceLocatorSearch, TooShortAPictureHoldsNoFace)
{
    // 90 pixels wide the picture must be at least 62 rows high for the
    // smallest square at the top of the range.
    // clang-format off
    const struct { int width, height; bool found; } cases[] = {
        {180, 124, true}, {180, 122, false}, {600, 200, false}, {0, 0, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // Nothing is drawn into the picture. A true result therefore says that a square fits, not
        // that a face is there. 180 by 124 scales to 90 by 62, which holds the topmost y of 50
        // plus half the smallest size of 23; 180 by 122 gives 61 rows and is refused.
        C256BitMap grey;
        grey.Create(c.width, c.height);
        FaceLocator locator;
        int x = -1;
        int y = -1;
        int size = -1;
        EXPECT_EQ(locator.LocateFace(grey, x, y, size), c.found);
        if (!c.found) {
            EXPECT_EQ(x, -1) << "outputs untouched";
        }
    }
}

TEST(FaceLocatorSearch, RepeatsWithinAndAcrossLocators)
{
    C24BitMap picture;
    drawFace(picture, 180, 225, {86, 110}, 64, 0.1);
    const C256BitMap grey = greyOf(picture);
    FaceLocator first;
    FaceLocator second;
    std::array<int, 3> a{};
    std::array<int, 3> b{};
    ASSERT_TRUE(first.LocateFace(grey, a[0], a[1], a[2]));
    ASSERT_TRUE(second.LocateFace(grey, b[0], b[1], b[2]));
    EXPECT_EQ(a, b) << "two locators draw the same values";
    // The random source runs on between searches, so the same locator may
    // settle elsewhere, but it finds the same face.
    ASSERT_TRUE(first.LocateFace(grey, b[0], b[1], b[2]));
    // Six pixels are three units of the search frame at this width, the same margin as for the
    // drawn cases. Here a still holds the first result and b the repeated one.
    EXPECT_NEAR(a[0], b[0], 6);
    EXPECT_NEAR(a[1], b[1], 6);
}

TEST(FaceLocatorEyes, PlainOrMisplacedStrip)
{
    const C256BitMap grey = greyPicture(200, 200, [](int, int) { return 120; });
    // No dark spot: the first columns of each half (20 and 180 of 360) and
    // row 0 of the strip, mapped back onto the face.
    QPoint left;
    QPoint right;
    ASSERT_TRUE(FaceLocator::LocateEyes(grey, 100, 100, 80, left, right));
    // The points fit a strip 96 pixels wide that starts at column 52: 52 + 20 * 96 / 360 gives 57,
    // and 52 + 180 * 96 / 360 gives 100. Its first row is 30 above the face centre.
    EXPECT_EQ(left, QPoint(57, 70));
    EXPECT_EQ(right, QPoint(100, 70));
    // A strip that would start left of or below the picture is not read.
    QPoint untouched(-1, -1);
    left = right = untouched;
    EXPECT_FALSE(FaceLocator::LocateEyes(grey, 30, 100, 80, left, right));
    // With the same offset of 30 the strip would start at row 220 of a picture 200 rows high.
    EXPECT_FALSE(FaceLocator::LocateEyes(grey, 100, 250, 80, left, right));
    EXPECT_FALSE(FaceLocator::LocateEyes(grey, 100, 100, 0, left, right));
    EXPECT_EQ(left, untouched);
    EXPECT_EQ(right, untouched);
}

TEST(FaceLocatorCrop, PlacedByTheEyes)
{
    // clang-format off
    const struct { const char* name; QPoint left, right; int fx, fy, size; std::array<float, 3> k; QRect expected; } cases[] = {
        {"eyes that pass",         {30, 50},  {70, 50},  50,  50,  80, {2, 1, 1.5f},  QRect(10, 10, 80, 100)},
        {"left eye too far in",    {140, 90}, {124, 90}, 100, 100, 80, {2, 1, 1.5f},  QRect(50, 27, 98, 122)},
        {"right eye too far in",   {75, 76},  {80, 76},  100, 100, 80, {2, 1, 1.5f},  QRect(50, 27, 98, 122)},
        {"uneven eyes",            {30, 47},  {70, 54},  50,  50,  80, {2, 1, 1.5f},  QRect(10, 10, 80, 100)},
        {"no ratios",              {30, 50},  {70, 50},  50,  50,  80, {0, 0, 0},     QRect(50, 50, 0, 0)},
        {"negative ratios",        {30, 50},  {70, 50},  50,  50,  80, {-2, 1, -3},   QRect(90, 10, 0, 0)},
        {"no face",                {30, 50},  {70, 50},  50,  50,  0,  {2, 1, 1.5f},  QRect()},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ratios scale the eye distance into width, height above the eyes and height below
        // them. Eyes 40 apart around (50, 50) give 80 wide, 40 up and 60 down, hence (10, 10, 80,
        // 100). Both cases with an eye too far in end in one crop, as if the eyes were 49 apart
        // around (99, 76), so it follows from the face square they share. Negative ratios still
        // shift the corner, but width and height stop at 0.
        EXPECT_EQ(FaceLocator::placeEyeCrop(c.left, c.right, c.fx, c.fy, c.size, c.k), c.expected);
    }
}

TEST(FaceLocatorCrop, RefineCropByEyes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("first.bmp"));
    C24BitMap picture;
    const DrawnFace drawn = drawFace(picture, 180, 225, {90, 112}, 68);
    ASSERT_TRUE(picture.SaveBmp(path));
    FaceLocator locator;
    QRect crop;
    ASSERT_TRUE(locator.RefineCropByEyes(path, crop, {2, 1, 1.5f}));
    // The expected crop follows from the drawn eyes alone: twice their distance wide, 1 + 1.5
    // times high, with the top one distance above them.
    const int d = drawn.rightEye.x() - drawn.leftEye.x();
    const QPoint eyesMiddle = (drawn.leftEye + drawn.rightEye) / 2;
    EXPECT_NEAR(crop.center().x(), eyesMiddle.x(), 3);
    EXPECT_NEAR(crop.width(), 2 * d, 6);
    EXPECT_NEAR(crop.height(), 2.5 * d, 8);
    EXPECT_NEAR(crop.top(), eyesMiddle.y() - d, 4);

    // A recognisable rectangle that both failing calls below must leave as it is.
    crop = QRect(1, 2, 3, 4);
    EXPECT_FALSE(locator.RefineCropByEyes(dir.filePath(QStringLiteral("missing.bmp")), crop, {2, 1, 1.5f}));
    C24BitMap strip;
    // Scaled to 90 columns this strip has 30 rows, too few for the smallest square. It replaces
    // the portrait under the same path.
    strip.Create(300, 100);
    ASSERT_TRUE(strip.SaveBmp(path));
    EXPECT_FALSE(locator.RefineCropByEyes(path, crop, {2, 1, 1.5f})) << "no face square fits";
    EXPECT_EQ(crop, QRect(1, 2, 3, 4));
}
