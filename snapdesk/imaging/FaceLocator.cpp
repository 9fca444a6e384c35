/*
 * Finds the face and both eyes in a photo and turns the eye positions into a crop rectangle. The
 * grey picture is scaled to a fixed width, and a genetic search over centre x, centre y and size
 * scores squares by how closely their 28 × 28 patch resembles an average face. A strip across the
 * upper part of the best square is then searched for two dark spots, whose position and spacing
 * set the crop. RefineCropByEyes runs the whole chain. The search steps share the scaled picture,
 * the population, the score cache and the running fitness sums, so LocateFace fills the picture
 * first and RunFaceSearch resets the rest before breeding.
 */
#include "FaceLocator.h"

#include "C24BitMap.h"
#include "ImageOps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace snapdesk::imaging {

namespace {

constexpr int kPatchPixels = FaceLocator::kPatchSide * FaceLocator::kPatchSide;
// The sum of the template's 784 grey levels: a patch is scaled to it before
// the comparison, so overall brightness does not count.
constexpr int kTemplateSum = 121667;
// The smallest square at the top of the search range must fit in the frame.
constexpr int kMinFrameHeight = FaceLocator::kMinY - FaceLocator::kMinSize / 2 + FaceLocator::kMinSize;

// A 28 × 28 average face, row 0 at the top: dark eyes in rows 6 and 7, the
// mouth in row 23, the bottom corners masked with 155.
// clang-format off
constexpr std::array<uint8_t, kPatchPixels> kFaceTemplate = {
    103, 121, 128, 135, 146, 157, 166, 175, 182, 186, 186, 187, 188, 187, 187, 186, 187, 186, 185, 182, 176, 168, 159, 151, 144, 139, 132, 118,
    107, 109, 106, 109, 114, 118, 126, 139, 155, 169, 180, 185, 186, 186, 187, 187, 182, 177, 166, 148, 132, 122, 118, 118, 117, 116, 121, 122,
    106, 105, 106, 112, 112, 105, 102, 105, 117, 138, 159, 173, 180, 184, 184, 180, 172, 156, 135, 114, 106, 109, 115, 125, 130, 119, 115, 117,
    114, 119, 131, 144, 150, 147, 140, 129, 123, 131, 145, 162, 174, 181, 180, 174, 161, 145, 134, 130, 137, 145, 148, 154, 153, 143, 130, 126,
    128, 136, 148, 155, 160, 163, 162, 157, 152, 148, 146, 156, 170, 177, 178, 171, 160, 150, 150, 151, 153, 156, 156, 158, 155, 152, 140, 135,
    134, 137, 133, 125, 120, 110, 114, 132, 149, 155, 152, 156, 169, 178, 182, 175, 164, 156, 152, 136, 112,  97, 104, 115, 125, 134, 138, 137,
    137, 124, 104,  93,  86,  51,  44,  78, 122, 144, 155, 158, 169, 183, 188, 181, 166, 155, 135, 103,  55,  26,  43,  76,  85, 102, 126, 138,
    144, 128, 105, 105, 106,  60,  41,  84, 120, 141, 156, 159, 170, 188, 192, 182, 169, 155, 133, 109,  64,  32,  57, 102,  98, 102, 126, 141,
    157, 146, 133, 133, 135, 113, 103, 130, 146, 157, 165, 162, 170, 187, 192, 183, 173, 166, 148, 135, 118, 100, 116, 142, 140, 139, 147, 154,
    165, 164, 159, 158, 160, 157, 152, 160, 166, 174, 174, 164, 168, 185, 190, 182, 176, 178, 167, 154, 148, 146, 156, 163, 163, 164, 165, 163,
    171, 176, 178, 177, 176, 177, 176, 174, 182, 183, 176, 164, 167, 182, 188, 182, 178, 182, 181, 172, 164, 165, 169, 171, 175, 177, 174, 167,
    173, 181, 188, 192, 190, 188, 187, 189, 191, 185, 174, 164, 168, 182, 187, 182, 179, 182, 186, 187, 182, 178, 180, 183, 184, 183, 179, 171,
    173, 184, 193, 196, 197, 196, 195, 195, 192, 183, 171, 162, 168, 182, 186, 180, 178, 181, 186, 189, 189, 187, 185, 186, 187, 185, 181, 171,
    173, 184, 193, 197, 198, 199, 198, 196, 191, 177, 162, 156, 168, 184, 187, 180, 172, 174, 183, 190, 189, 189, 187, 186, 186, 184, 180, 171,
    171, 181, 192, 198, 200, 200, 199, 196, 185, 166, 152, 152, 170, 187, 190, 183, 169, 164, 171, 184, 189, 190, 190, 188, 188, 184, 178, 168,
    167, 178, 189, 195, 199, 200, 197, 191, 173, 154, 148, 155, 173, 188, 192, 185, 174, 164, 161, 171, 182, 187, 189, 189, 186, 182, 175, 164,
    162, 173, 182, 190, 194, 195, 192, 183, 162, 150, 147, 141, 155, 174, 179, 168, 158, 161, 159, 161, 173, 182, 185, 185, 183, 178, 170, 159,
    156, 167, 176, 184, 190, 191, 188, 179, 162, 143, 124, 109, 126, 146, 149, 136, 123, 137, 154, 166, 174, 178, 180, 181, 178, 174, 166, 155,
    150, 162, 171, 178, 184, 187, 185, 180, 169, 150, 129, 119, 130, 136, 139, 139, 129, 142, 163, 176, 178, 177, 177, 177, 174, 169, 161, 151,
    147, 158, 167, 173, 179, 182, 182, 180, 175, 168, 158, 155, 159, 157, 161, 169, 168, 170, 177, 181, 180, 177, 175, 174, 171, 166, 158, 150,
    146, 153, 161, 169, 175, 177, 177, 174, 171, 171, 169, 170, 175, 175, 176, 178, 181, 179, 178, 178, 177, 175, 174, 172, 168, 162, 156, 147,
    146, 151, 158, 165, 170, 172, 168, 162, 162, 164, 162, 159, 162, 165, 166, 166, 168, 171, 173, 170, 167, 167, 169, 169, 167, 161, 154, 145,
    142, 149, 156, 162, 166, 167, 157, 141, 136, 132, 126, 121, 123, 128, 129, 127, 127, 132, 137, 138, 141, 152, 163, 166, 164, 158, 151, 140,
    155, 145, 153, 158, 164, 165, 151, 129, 104,  91,  88,  91,  94,  97,  99,  98,  97,  94,  95, 102, 118, 143, 161, 164, 161, 156, 146, 155,
    155, 155, 148, 154, 160, 162, 155, 140, 115,  97,  94, 105, 114, 115, 116, 119, 118, 109, 109, 122, 137, 150, 160, 162, 157, 149, 155, 155,
    155, 155, 155, 147, 154, 158, 159, 154, 142, 120, 108, 115, 129, 136, 137, 137, 131, 127, 133, 149, 158, 159, 158, 156, 151, 155, 155, 155,
    155, 155, 155, 155, 144, 151, 155, 156, 154, 141, 126, 116, 114, 115, 117, 120, 127, 136, 148, 160, 162, 158, 155, 150, 155, 155, 155, 155,
    155, 155, 155, 155, 155, 144, 150, 153, 153, 151, 145, 135, 128, 121, 121, 127, 140, 152, 159, 161, 160, 159, 153, 155, 155, 155, 155, 155,
};
// clang-format on

C256BitMap InitFaceTemplate()
{
    C256BitMap image;
    image.Create(FaceLocator::kPatchSide, FaceLocator::kPatchSide);
    for (int row = 0; row < FaceLocator::kPatchSide; ++row) {
        for (int column = 0; column < FaceLocator::kPatchSide; ++column)
            *image.PixelAt(column, row) = kFaceTemplate[row * FaceLocator::kPatchSide + column];
    }
    return image;
}

// Both bounds are inclusive: decoded values are clamped to them, and the cache counts max − min +
// 1 steps.
struct Range
{
    int min;
    int max;
};

// The order x, y, size fixes which eight genes hold which value, for encoding and decoding alike.
constexpr std::array<Range, 3> kRanges{{{FaceLocator::kMinX, FaceLocator::kMaxX},
                                        {FaceLocator::kMinY, FaceLocator::kMaxY},
                                        {FaceLocator::kMinSize, FaceLocator::kMaxSize}}};

// Eyes where an average face has them in its square, for when the spots
// found lie too far inside it to be eyes.
void standardEyes(int fx, int fy, int size, QPoint& leftEye, QPoint& rightEye)
{
    // A square of size 100 centred on (200, 200) spans 150 to 250, which puts the eyes at (169,
    // 171) and (230, 171) after truncation.
    const int left = fx - size / 2;
    const int right = fx + size / 2;
    const int row = static_cast<int>(fy - size / 2 + 0.21 * size);
    leftEye = QPoint(static_cast<int>(left + 0.195 * size), row);
    rightEye = QPoint(static_cast<int>(right - 0.195 * size), row);
}

// The dark-spot map of the eye strip: how much darker a pixel is than the
// third darkest of sixteen pixels on a ring of about ten around it, so a
// spot smaller than the ring (a pupil) stands out and an edge (a brow's
// border, the hair line) does not.
void darkSpotMap(const C256BitMap& strip, C256BitMap& map)
{
    // clang-format off
    static constexpr std::array<QPoint, 16> kRing{{
        {-8, -8}, {8, -8}, {-8, 8}, {8, 8},
        {-10, 0}, {0, -10}, {10, 0}, {0, 10},
        {-9, -4}, {9, -4}, {-9, 4}, {9, 4},
        {-4, -9}, {4, -9}, {-4, 9}, {4, 9},
    }};
    // clang-format on
    map.Create(strip.width(), strip.height());
    // The third darkest is used so that one or two dark ring pixels cannot cancel a spot: with a
    // third darkest of 120, a pixel of 50 scores 70. Along a dark edge three or more ring pixels
    // are about as dark as the centre, so the difference falls to about 0. nth_element reorders
    // the ring, which is harmless because it is refilled for each pixel.
    std::array<int, 16> ring{};
    for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < strip.width(); ++x) {
            for (size_t n = 0; n < kRing.size(); ++n)
                ring[n] = *strip.PixelAt(x + kRing[n].x(), y + kRing[n].y());
            std::nth_element(ring.begin(), ring.begin() + 2, ring.end());
            *map.PixelAt(x, y) = static_cast<uint8_t>(std::max(ring[2] - *strip.PixelAt(x, y), 0));
        }
    }
}

// The thresholded map of one eye search: 255 above 0.8 of the half's
// largest value, 200 above 0.6, else 0, per half of the strip.
class EyeMap
{
public:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 90;
    static constexpr int kReach = 20;

    // Expects a bitmap of kWidth × kHeight. Column sums are gathered in the same pass, so findEye
    // can pick its column without going over the map again.
    explicit EyeMap(const C256BitMap& enlarged)
        : m_values(static_cast<size_t>(kWidth) * kHeight, 0)
        , m_columnSums(kWidth, 0)
    {
        // Each half is measured against its own maximum, so a strong spot on one side cannot push
        // the other eye below the threshold. With a maximum of 100, 85 becomes 255, 70 becomes 200
        // and 60 becomes 0. In a half that is all 0 nothing exceeds the threshold, and it stays 0.
        for (const int first : {0, kWidth / 2}) {
            int largest = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = first; x < first + kWidth / 2; ++x)
                    largest = std::max<int>(largest, *enlarged.PixelAt(x, y));
            }
            for (int y = 0; y < kHeight; ++y) {
                for (int x = first; x < first + kWidth / 2; ++x) {
                    const int v = *enlarged.PixelAt(x, y);
                    const int level = v > 0.8 * largest ? 255 : v > 0.6 * largest ? 200 : 0;
                    m_values[static_cast<size_t>(y) * kWidth + x] = level;
                    m_columnSums[x] += level;
                }
            }
        }
    }

    // Points outside the map weigh nothing.
    int at(int x, int y) const
    {
        // findEye relies on this near the top and bottom, where its window of 19 pixels each way
        // leaves the map.
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            return 0;
        return m_values[static_cast<size_t>(y) * kWidth + x];
    }

    // The eye in columns first … last: the column with the largest sum, the
    // row with the most weight within reach of it, then the weight's centre.
    QPoint findEye(int first, int last) const
    {
        // Here last is inclusive, hence the + 1 for the end iterator. Equal sums go to the
        // leftmost column.
        const int column = static_cast<int>(
            std::max_element(m_columnSums.begin() + first, m_columnSums.begin() + last + 1) - m_columnSums.begin());
        int row = 0;
        // Starting below 0 lets row 0 win even when every sum is 0; later rows must be strictly
        // better, so ties go to the topmost.
        long best = -1;
        for (int y = 0; y < kHeight; ++y) {
            long sum = 0;
            for (int dx = 0; dx < kReach; ++dx)
                sum += at(column + dx, y) + at(column - dx, y);
            if (sum > best) {
                best = sum;
                row = y;
            }
        }
        // Weighted mean of the positions around (column, row), with u the total weight, v the x
        // sum and w the y sum. Weights 255 at x = 100 and 200 at x = 104 give 46300 / 455,
        // truncated to 101. The four mirrored points coincide when dx or dy is 0, so the centre
        // lines count more than once.
        double u = 0;
        double v = 0;
        double w = 0;
        for (int dx = 0; dx < kReach; ++dx) {
            for (int dy = 0; dy < kReach; ++dy) {
                for (const QPoint p : {QPoint(column - dx, row - dy),
                                       QPoint(column - dx, row + dy),
                                       QPoint(column + dx, row - dy),
                                       QPoint(column + dx, row + dy)}) {
                    const int value = at(p.x(), p.y());
                    u += value;
                    v += static_cast<double>(value) * p.x();
                    w += static_cast<double>(value) * p.y();
                }
            }
        }
        // No weight nearby means a blank map, and dividing would fail; the starting column and row
        // stand in for the centre.
        if (u == 0)
            return {column, row};
        return {static_cast<int>(v / u), static_cast<int>(w / u)};
    }

private:
    std::vector<int> m_values;
    std::vector<long> m_columnSums;
};

} // namespace

const C256BitMap& FaceLocator::faceTemplate()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const C256BitMap image = InitFaceTemplate();
    return image;
}

// Scales each value to a byte over its range and stores the bits lowest first: x in genes 0 to 7,
// y in 8 to 15, size in 16 to 23. The values must lie within their ranges to fit a byte.
individual FaceLocator::EncodeGenes(int x, int y, int size)
{
    individual candidate;
    const std::array<int, 3> values{x, y, size};
    for (size_t n = 0; n < values.size(); ++n) {
        const auto [min, max] = kRanges[n];
        const int byte = static_cast<int>(static_cast<double>(values[n] - min) / (max - min) * 255);
        for (int bit = 0; bit < 8; ++bit)
            candidate.genes[n * 8 + bit] = static_cast<uint8_t>((byte >> bit) & 1);
    }
    return candidate;
}

FaceSquare FaceLocator::DecodeGenes(const individual& candidate)
{
    std::array<int, 3> values{};
    for (size_t n = 0; n < values.size(); ++n) {
        const auto [min, max] = kRanges[n];
        int byte = 0;
        for (int bit = 0; bit < 8; ++bit)
            byte |= (candidate.genes[n * 8 + bit] & 1) << bit;
        // Both conversions truncate, so a value can come back one lower than it was encoded: 7
        // steps into a range 20 wide gives byte 89, which decodes to 6. The clamp holds the result
        // within the range that cacheIndex needs.
        values[n] = std::clamp(static_cast<int>(byte * (1.0 / 255) * (max - min) + min), min, max);
    }
    return {values[0], values[1], values[2]};
}

// Numbers the squares with size running fastest, then y, then x, so each square within the ranges
// has its own slot. A value outside them would hit another square's slot or miss the table.
int FaceLocator::cacheIndex(const FaceSquare& square)
{
    constexpr int ys = kMaxY - kMinY + 1;
    constexpr int sizes = kMaxSize - kMinSize + 1;
    return ((square.x - kMinX) * ys + (square.y - kMinY)) * sizes + (square.size - kMinSize);
}

// An even grid of 6 × 12 × 10 = 720 squares with no random part, so each search starts from the
// same candidates. The steps are 3.5 in x, 1.75 in y and 2.3 in size, truncated: the first x
// offsets are 0, 3, 7 and 10.
std::vector<individual> FaceLocator::startPopulation()
{
    std::vector<individual> population;
    population.reserve(kPopulationSize);
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 12; ++j) {
            for (int k = 0; k < 10; ++k) {
                population.push_back(EncodeGenes(static_cast<int>(21.0 / 6 * i + kMinX),
                                                 static_cast<int>(21.0 / 12 * j + kMinY),
                                                 static_cast<int>(23.0 / 10 * k + kMinSize)));
            }
        }
    }
    return population;
}

void FaceLocator::CorrectLighting(C256BitMap& patch)
{
    // Least-squares plane a × row + b × column + e over the full 28 × 28
    // grid. Rows and columns are uncorrelated on a full grid, so each slope
    // is the covariance with its own coordinate alone.
    constexpr int n = kPatchSide;
    // Measured from the centre 13.5, the coordinates sum to 0, which is what lets the two slopes
    // be computed separately. The spread is 1827 along one axis, times 28 lines = 51156.
    constexpr double centre = (n - 1) / 2.0;
    double spread = 0;
    for (int k = 0; k < n; ++k)
        spread += (k - centre) * (k - centre);
    spread *= n;
    double sum = 0;
    double byRow = 0;
    double byColumn = 0;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const int v = *patch.PixelAt(c, r);
            sum += v;
            byRow += (r - centre) * v;
            byColumn += (c - centre) * v;
        }
    }
    const double a = byRow / spread;
    const double b = byColumn / spread;
    // Moves the plane's origin from the patch centre to pixel (0, 0), because the loop below
    // evaluates it with uncentred r and c.
    const double e = sum / (n * n) - a * centre - b * centre;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // What remains is the deviation from the plane, shifted to kMaskLevel: a pixel lying
            // on the plane becomes exactly that level, and one 30 darker ends 30 below it.
            uint8_t* p = patch.PixelAt(c, r);
            *p = clampToByte(*p - (a * r + b * c + e) + kMaskLevel);
        }
    }
    // The bottom corners show background or collar, not face.
    for (int k = 1; k <= 5; ++k) {
        // Masks a triangle in each corner, from 1 pixel in row 23 to 5 pixels in row 27, the same
        // shape as in the template. It comes after the levelling, which would otherwise shift the
        // masked pixels off the constant.
        const int row = n - 6 + k;
        for (int c = 0; c < k; ++c) {
            *patch.PixelAt(c, row) = kMaskLevel;
            *patch.PixelAt(n - 1 - c, row) = kMaskLevel;
        }
    }
}

// Expects a patch that has been through CorrectLighting, since the template has the same masked
// corners. The score is kBestFitness divided by the weighted difference, so a higher score means a
// closer match.
double FaceLocator::patchFitness(const C256BitMap& correctedPatch)
{
    const C256BitMap& model = faceTemplate();
    long sum = 0;
    for (int r = 0; r < kPatchSide; ++r) {
        for (int c = 0; c < kPatchSide; ++c)
            sum += *correctedPatch.PixelAt(c, r);
    }
    // An exact match (D = 0) or a black patch would divide by zero; both
    // score as high as a square can (the masked corners keep S above 0).
    if (sum == 0)
        return kBestFitness;
    const double f = static_cast<double>(kTemplateSum) / sum;
    // Each difference weighs by how dark the template is there: eyes, brows
    // and mouth decide.
    long d = 0;
    for (int i = 0; i < kPatchSide; ++i) {
        for (int j = 0; j < kPatchSide; ++j) {
            // Where the template is 41 a difference of 10 adds 2140, but where it is 200 only 550.
            // The sum is cut to a whole number at every pixel, so fractions do not build up.
            const int t = *model.PixelAt(i, j);
            const int p = *correctedPatch.PixelAt(i, j);
            d = static_cast<long>((255 - t) * std::abs(t - p * f) + d);
        }
    }
    return d == 0 ? kBestFitness : kBestFitness / d;
}

// Scores a square once per search and remembers it, since many gene patterns decode to the same
// square. RunFaceSearch must have sized the cache, and m_facePicture must hold the scaled picture.
double FaceLocator::FaceFitness(const individual& candidate)
{
    const FaceSquare square = DecodeGenes(candidate);
    double& cached = m_cache[cacheIndex(square)];
    // -1 marks a square not yet scored; real scores are never negative, and a square outside the
    // frame stores 0.
    if (cached != -1)
        return cached;
    // The square's x and y are its centre, so half the size is taken off to get the top left
    // corner.
    ResampleRegion8(m_facePicture,
                    square.x - square.size / 2,
                    square.y - square.size / 2,
                    square.size,
                    square.size,
                    m_patch,
                    kPatchSide,
                    kPatchSide);
    if (m_patch.isEmpty()) {
        // A square that starts outside the frame holds no face.
        cached = 0;
        return cached;
    }
    CorrectLighting(m_patch);
    cached = patchFitness(m_patch);
    return cached;
}

// Draws a parent with a chance in proportion to its fitness, using the running sums. Fitnesses 5,
// 3 and 2 give sums 5, 8 and 10, and a draw of 6 picks index 1. The last of the m_parents entries
// is never returned, because the first child overwrites its slot; its share goes to the one
// before. When all scores are 0, that one is picked too.
int FaceLocator::SelectParent()
{
    const double x = m_random.RandomReal(0, m_cumulative[m_parents - 1]);
    for (int i = 0; i <= m_parents - 2; ++i) {
        if (m_cumulative[i] > x)
            return i;
    }
    return m_parents - 2;
}

// Swaps the gene tails of two parents. A cut at 8 gives the first child a's x with b's y and size.
// A cut inside a byte mixes low bits of one parent with high bits of the other, so the child can
// get a value neither parent had.
void FaceLocator::CrossOver(const individual& a, const individual& b, individual& first, individual& second)
{
    const int point = m_random.RandomInt(1, 23);
    for (int g = 0; g < 24; ++g) {
        first.genes[g] = g < point ? a.genes[g] : b.genes[g];
        second.genes[g] = g < point ? b.genes[g] : a.genes[g];
    }
}

// Flips each gene with a chance of 0.01, about one flip per four children. The effect depends on
// the bit: the lowest moves the byte by 1, the highest by 128, about half the range.
void FaceLocator::Mutate(individual& child)
{
    for (uint8_t& gene : child.genes) {
        if (m_random.RandomChance(0.01))
            gene ^= 1;
    }
}

// Keeps the fitter part of the population and replaces the rest with children. Expects every
// candidate to be scored already, and scores the children itself before returning.
void FaceLocator::NextGeneration()
{
    // Stable, so that equal scores keep their order on every platform and a
    // search repeats exactly.
    std::stable_sort(m_population.begin(), m_population.end(), [](const individual& a, const individual& b) {
        return a.fitness > b.fitness;
    });
    const int size = static_cast<int>(m_population.size());
    // An odd count makes the child pairs (r − 1, r) end exactly at the last slot of an even
    // population. With 720 candidates, 432 becomes 433: slots 0 to 431 survive, and the pairs run
    // from 432 and 433 to 718 and 719. An even start would leave slot 719 without a new child.
    m_parents = size * 3 / 5;
    if (m_parents % 2 == 0)
        ++m_parents;
    double running = 0;
    for (int i = 0; i < m_parents; ++i) {
        running += m_population[i].fitness;
        m_cumulative[i] = running;
    }
    for (int r = m_parents; r < size; r += 2) {
        const individual a = m_population[SelectParent()];
        const individual b = m_population[SelectParent()];
        CrossOver(a, b, m_population[r - 1], m_population[r]);
        for (const int child : {r - 1, r}) {
            Mutate(m_population[child]);
            m_population[child].fitness = FaceFitness(m_population[child]);
        }
    }
}

void FaceLocator::RunFaceSearch()
{
    // Scores belong to the picture they were taken from, so the cache is emptied for each search.
    m_cache.assign(kCacheSize, -1.0);
    m_population = startPopulation();
    for (individual& candidate : m_population)
        candidate.fitness = FaceFitness(candidate);
    // Sized for the whole population, because NextGeneration writes the sums by index.
    m_cumulative.assign(m_population.size(), 0.0);
    for (int g = 0; g < kGenerations; ++g)
        NextGeneration();
}

// Returns the centre and size of the face square in pixels of the given picture. On false the
// three outputs are left as they were.
bool FaceLocator::LocateFace(const C256BitMap& grey, int& x, int& y, int& size)
{
    if (grey.isEmpty())
        return false;
    // The search ranges are in pixels of a frame kFrameWidth wide, so every picture is brought to
    // that width with its proportions kept.
    const float scale = static_cast<float>(kFrameWidth) / static_cast<float>(grey.width());
    const int frameHeight = static_cast<int>(static_cast<float>(grey.height()) * scale);
    if (frameHeight < kMinFrameHeight)
        return false;
    ResampleRegion8(grey, 0, 0, grey.width(), grey.height(), m_facePicture, kFrameWidth, frameHeight);
    RunFaceSearch();
    // NextGeneration sorts before it breeds and never overwrites slot 0, so the front holds the
    // best candidate of the last sort.
    const FaceSquare best = DecodeGenes(m_population.front());
    // Back to the pixels of the input: with a scale of 0.5, an x of 40 in the frame becomes 80.
    x = static_cast<int>(static_cast<float>(best.x) / scale);
    y = static_cast<int>(static_cast<float>(best.y) / scale);
    size = static_cast<int>(static_cast<float>(best.size) / scale);
    return true;
}

// Looks for one dark spot in each half of a strip across the upper part of the face square;
// leftEye is the one on the left of the picture. On false both eyes are left untouched, and
// RefineCropByEyes puts in standard ones.
bool FaceLocator::LocateEyes(const C256BitMap& grey, int fx, int fy, int size, QPoint& leftEye, QPoint& rightEye)
{
    // The strip reaches a tenth of the size beyond the square on both sides and starts 0.13 of the
    // size below its top. A face of size 100 at (200, 200) gives a strip of 120 × 30 at (140,
    // 163).
    const int stripX = static_cast<int>(fx - size / 2 - 0.1 * size);
    const int stripY = static_cast<int>(fy - 0.5 * size + 0.13 * size);
    const int stripWidth = static_cast<int>(1.2 * size);
    const int stripHeight = static_cast<int>(0.3 * size);
    if (stripX < 0 || stripY < 0 || stripX >= grey.width() || stripY >= grey.height() || stripWidth <= 0 ||
        stripHeight <= 0)
        return false;
    C256BitMap strip;
    // The fixed 120 × 30 strip makes the ring of darkSpotMap cover the same share of any face. The
    // spots are then enlarged three times to the EyeMap size.
    ResampleRegion8(grey, stripX, stripY, stripWidth, stripHeight, strip, 120, 30);
    C256BitMap spots;
    darkSpotMap(strip, spots);
    C256BitMap enlarged;
    ResampleRegion8(spots, 0, 0, spots.width(), spots.height(), enlarged, EyeMap::kWidth, EyeMap::kHeight);
    const EyeMap map(enlarged);
    // Undoes the strip's offset and scaling, so the factors 0.6, 0.37, 1.2 and 0.3 must change
    // together with the strip above. For size 100 at (200, 200), map point (60, 45) becomes (160,
    // 178).
    auto toPicture = [&](QPoint eye) {
        return QPoint(static_cast<int>(fx - 0.6 * size + eye.x() * size * 1.2 / EyeMap::kWidth),
                      static_cast<int>(fy - 0.37 * size + eye.y() * size * 0.3 / EyeMap::kHeight));
    };
    // Skipping 20 columns at the outer ends keeps the 19-pixel reach of findEye inside the map's
    // width. The halves meet at column 180, as they do in the thresholding.
    leftEye = toPicture(map.findEye(20, EyeMap::kWidth / 2 - 1));
    rightEye = toPicture(map.findEye(EyeMap::kWidth / 2, EyeMap::kWidth - 21));
    return true;
}

// The ratios are in units of the eye distance: crop width, height above the eye line and height
// below it. The crop is centred between the eyes and not clipped to the picture, so it can start
// at negative coordinates.
QRect FaceLocator::placeEyeCrop(
    QPoint leftEye, QPoint rightEye, int fx, int fy, int size, const std::array<float, 3>& eyeRatios)
{
    // The size is a divisor below; a face without extent gives an empty rectangle.
    if (size <= 0)
        return {};
    const int left = fx - size / 2;
    const int right = fx + size / 2;
    // One eye too far in replaces both, so the pair stays symmetric. For a square from 150 to 250,
    // a left eye at x = 184 lies 0.34 of the size in and triggers this. Eyes that pass are about a
    // third of the size apart or more, so the crop cannot collapse.
    if (static_cast<double>(leftEye.x() - left) / size > 0.335 ||
        static_cast<double>(right - rightEye.x()) / size > 0.335)
        standardEyes(fx, fy, size, leftEye, rightEye);
    const double k0 = eyeRatios[0];
    const double k1 = eyeRatios[1];
    const double k2 = eyeRatios[2];
    const int m = (leftEye.y() + rightEye.y()) / 2;
    const int d = rightEye.x() - leftEye.x();
    const int w = static_cast<int>(d * k0);
    const int h = static_cast<int>((k1 + k2) * d);
    // Eyes at (170, 171) and (230, 171) with ratios 3, 2 and 2.5 give d = 60 and a crop of 180 ×
    // 270 at (110, 51).
    return QRect(static_cast<int>((rightEye.x() + leftEye.x() - d * k0) * 0.5),
                 static_cast<int>(m - d * k1),
                 std::max(w, 0),
                 std::max(h, 0));
}

// Changes crop only on success, so after a false return the caller still has its old rectangle.
// The new one is in pixels of the loaded bitmap.
bool FaceLocator::RefineCropByEyes(const QString& bmpPath, QRect& crop, const std::array<float, 3>& eyeRatios)
{
    C24BitMap picture;
    if (!picture.LoadBmp(bmpPath))
        return false;
    C256BitMap grey;
    ToGrey(picture, grey);
    int fx = 0;
    int fy = 0;
    int size = 0;
    if (!LocateFace(grey, fx, fy, size))
        return false;
    QPoint leftEye;
    QPoint rightEye;
    // Missing eyes do not fail the call: the face square alone is enough to place average ones.
    if (!LocateEyes(grey, fx, fy, size, leftEye, rightEye))
        standardEyes(fx, fy, size, leftEye, rightEye);
    crop = placeEyeCrop(leftEye, rightEye, fx, fy, size, eyeRatios);
    return true;
}

} // namespace snapdesk::imaging
