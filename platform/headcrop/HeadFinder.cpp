#include "HeadFinder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>

namespace platform::headcrop {

namespace {

// Ratios between the detector's face box and the head, measured on
// portraits: the box is a little wider than the face from cheek to cheek,
// and the hair starts above the box by a share of its height that depends on
// the hair; the colour search below finds it within these limits.
constexpr double kFaceWidthPerBox = 0.95;
constexpr double kHairSearchHigh = 0.85; // box heights above the box top
constexpr double kHairSearchLow = 0.08;
constexpr double kHairDefault = 0.40;
// Colour distances (RGB levels): the least change that counts as an edge, how
// far hair must lie from skin to be told apart.
constexpr double kMinimumEdge = 12;
constexpr double kCheekWidthPerEdges = 1.064;
constexpr double kSkinHairDistance = 40;

using Colour = std::array<double, 3>;

double colourDistance(const Colour& a, const Colour& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The mean colour of the profile's entries from … to, cut to the profile.
Colour meanOf(const std::vector<Colour>& profile, int from, int to)
{
    const int last = static_cast<int>(profile.size()) - 1;
    from = std::clamp(from, 0, last);
    to = std::clamp(to, from, last);
    Colour out{};
    for (int i = from; i <= to; ++i) {
        for (int c = 0; c < 3; ++c)
            out[c] += profile[i][c];
    }
    for (int c = 0; c < 3; ++c)
        out[c] /= (to - from + 1);
    return out;
}

// How much the colour changes between the `reach` entries before i and the
// `reach` entries from i on.
double changeAt(const std::vector<Colour>& profile, int i, int reach)
{
    return colourDistance(meanOf(profile, i - reach, i - 1), meanOf(profile, i, i + reach - 1));
}

// The top of the hair, in reduced rows, looked for in the band over the
// middle of the face: the highest row where the colour changes sharply from
// something that is not hair above to hair below. On a plain backdrop the
// first sharp change from the top is that edge; on a busy one the backdrop
// has edges of its own, so a change counts only when the colour below it is
// the hair's (sampled just above the face) and the colour above is not.
double findHairTop(const ReducedPicture& reduced, const Box& face)
{
    const int width = reduced.grey.width;
    const int height = reduced.grey.height;
    const int bandLeft = std::max(0, face.x + face.width * 3 / 10);
    const int bandRight = std::min(width, face.x + face.width * 7 / 10);
    const double fallback = std::max(0.0, face.y - kHairDefault * face.height);
    const int highest = std::max(0, static_cast<int>(face.y - kHairSearchHigh * face.height));
    const int lowest = std::min(height - 1, static_cast<int>(face.y - kHairSearchLow * face.height));
    if (bandRight - bandLeft < 2 || lowest - highest < 4)
        return fallback;

    std::vector<Colour> rowMean(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        Colour sum{};
        for (int x = bandLeft; x < bandRight; ++x) {
            const uint8_t* p = reduced.rgb.data() + 3 * (static_cast<size_t>(y) * width + x);
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
        }
        for (int c = 0; c < 3; ++c)
            rowMean[y][c] = sum[c] / (bandRight - bandLeft);
    }
    auto meanOver = [&](double from, double to) {
        return meanOf(rowMean, static_cast<int>(from), static_cast<int>(to));
    };
    const int reach = std::max(2, face.height / 24);
    std::vector<double> step(static_cast<size_t>(height), 0);
    double strongest = 0;
    for (int y = std::max(highest, reach); y <= lowest; ++y) {
        step[y] = changeAt(rowMean, y, reach);
        strongest = std::max(strongest, step[y]);
    }
    if (strongest < kMinimumEdge)
        return fallback;

    // The hair's colour: the first sample above the face that is not skin,
    // with how far from it a pixel may lie and still be hair (highlights and
    // shadows): one and a half times the distance that four in five of the
    // sample's pixels keep.
    auto pixel = [&](int x, int y) {
        const uint8_t* p = reduced.rgb.data() + 3 * (static_cast<size_t>(y) * width + x);
        return Colour{double(p[0]), double(p[1]), double(p[2])};
    };
    const Colour skin = meanOver(face.y + 0.55 * face.height, face.y + 0.65 * face.height);
    std::optional<Colour> hair;
    double hairLimit = 0;
    for (const auto& [from, to] : {std::pair{0.30, 0.15}, {0.50, 0.35}}) {
        const int first = static_cast<int>(face.y - from * face.height);
        const int last = static_cast<int>(face.y - to * face.height);
        const Colour sample = meanOver(first, last);
        if (first < 0 || colourDistance(sample, skin) <= kSkinHairDistance)
            continue;
        std::vector<double> spread;
        for (int y = first; y <= last; ++y) {
            for (int x = bandLeft; x < bandRight; ++x)
                spread.push_back(colourDistance(pixel(x, y), sample));
        }
        const auto at = spread.begin() + static_cast<long>(spread.size() * 4 / 5);
        std::nth_element(spread.begin(), at, spread.end());
        hair = sample;
        hairLimit = std::clamp(1.5 * *at, 30.0, 90.0);
        break;
    }
    // The share of the band's pixels in rows from … to that are hair. A mean
    // colour would not do: the stripes of a busy backdrop can average to a
    // hair-like brown while no single pixel of theirs is.
    auto hairShare = [&](int from, int to) {
        int hits = 0;
        int count = 0;
        for (int y = std::max(0, from); y <= std::min(height - 1, to); ++y) {
            for (int x = bandLeft; x < bandRight; ++x, ++count)
                hits += colourDistance(pixel(x, y), *hair) < hairLimit;
        }
        return count ? static_cast<double>(hits) / count : 0.0;
    };

    // Rows that may be the edge; on a busy backdrop only those with hair
    // below and something else above. The first from the top with at least
    // half the strongest change among them is the edge.
    auto firstEdge = [&](bool hairBelow) {
        std::vector<int> rows;
        double strongestHere = 0;
        for (int y = highest; y <= lowest; ++y) {
            if (step[y] < kMinimumEdge)
                continue;
            // Just below the crown's top the band still shows backdrop on
            // both sides of the head: look a little further down.
            if (hairBelow) {
                const double below = hairShare(y + reach, y + 3 * reach - 1);
                if (below < 0.5 || below - hairShare(y - reach, y - 1) < 0.35)
                    continue;
            }
            rows.push_back(y);
            strongestHere = std::max(strongestHere, step[y]);
        }
        for (const int y : rows) {
            if (step[y] < 0.5 * strongestHere)
                continue;
            // The edge is spread over a few rows: take its strongest row.
            int best = y;
            for (int k = y; k <= std::min(lowest, y + reach); ++k) {
                if (step[k] > step[best])
                    best = k;
            }
            return best;
        }
        return -1;
    };
    if (hair) {
        if (const int y = firstEdge(true); y >= 0)
            return y;
    }
    if (const int y = firstEdge(false); y >= 0)
        return y;
    return fallback;
}

// The rows round the coarse hair's top that refineHairTop reads.
struct HairRows
{
    int first;
    int last;
};
HairRows hairRows(double coarseRow, double scale, int height)
{
    return {std::max(0, static_cast<int>((coarseRow - 2) * scale)),
            std::min(height - 1, static_cast<int>((coarseRow + 3) * scale))};
}

// The rows across the cheeks, below the eyes, that measureFaceWidth reads;
// its columns reach kCheekSearch face boxes either side of the middle.
struct FaceRows
{
    int top;
    int bottom;
};
FaceRows faceRows(const Box& face, int height)
{
    const int top = std::clamp(static_cast<int>(face.y + 0.50 * face.height), 0, height - 1);
    return {top, std::clamp(static_cast<int>(face.y + 0.62 * face.height), top, height - 1)};
}
constexpr double kCheekSearch = 0.7;
// A measured width further than this from the box's is not trusted.
constexpr double kNarrowestMeasure = 0.8;
constexpr double kWidestMeasure = 1.15;

// The reduced picture places the hair's edge to one reduced row, a few
// percent of the face: close enough to find it, not to place the photo's top
// margin. The edge is placed again at full size, among the rows round the
// coarse one, as the row where the band's colour changes most.
double refineHairTop(const PictureView& picture, const Box& face, double coarseRow, double scale)
{
    if (scale <= 1)
        return coarseRow;
    const int bandLeft = std::max(0, face.x + face.width * 3 / 10);
    const int bandRight = std::min(picture.width, face.x + face.width * 7 / 10);
    const auto [first, last] = hairRows(coarseRow, scale, picture.height);
    if (bandRight - bandLeft < 2 || last - first < 4)
        return coarseRow * scale;
    std::vector<Colour> rowMean(static_cast<size_t>(last - first + 1));
    for (int y = first; y <= last; ++y) {
        const uint8_t* line = picture.at(bandLeft, y);
        Colour sum{};
        for (int x = 0; x < bandRight - bandLeft; ++x) {
            for (int c = 0; c < 3; ++c)
                sum[c] += line[3 * x + 2 - c];
        }
        for (int c = 0; c < 3; ++c)
            rowMean[y - first][c] = sum[c] / (bandRight - bandLeft);
    }
    const int reach = std::max(1, static_cast<int>(scale / 2));
    std::vector<double> step(rowMean.size(), 0);
    int best = -1;
    for (int y = first + reach; y + reach - 1 <= last; ++y) {
        step[y - first] = changeAt(rowMean, y - first, reach);
        if (best < 0 || step[y - first] > step[best - first])
            best = y;
    }
    if (best < 0 || step[best - first] < kMinimumEdge)
        return coarseRow * scale;
    // A rounded crown fills the band over several rows; its top is where the
    // change sets in, above the row where it is strongest.
    int onset = best;
    while (onset - 1 >= first + reach && step[onset - 1 - first] >= 0.5 * step[best - first])
        --onset;
    return onset;
}

// The face's width from cheek to cheek, measured at full size: the detector's
// box follows the face only to some five percent, which decides whether a
// tall head keeps its chin in the photo. Across the cheeks, below the eyes,
// the strongest colour change on each side of the face is its edge (to hair
// or backdrop). A measurement that strays far from the box is not trusted.
std::optional<double> measureFaceWidth(const PictureView& picture, const Box& face)
{
    const double centre = face.x + face.width / 2.0;
    const int first = std::max(0, static_cast<int>(centre - kCheekSearch * face.width));
    const int last = std::min(picture.width - 1, static_cast<int>(centre + kCheekSearch * face.width));
    const auto [top, bottom] = faceRows(face, picture.height);
    if (last - first < 20)
        return std::nullopt;
    std::vector<Colour> columnMean(static_cast<size_t>(last - first + 1));
    const int rowStep = std::max(1, (bottom - top) / 10);
    int rows = 0;
    for (int y = top; y <= bottom; y += rowStep, ++rows) {
        const uint8_t* line = picture.at(first, y);
        for (int x = 0; x <= last - first; ++x) {
            for (int c = 0; c < 3; ++c)
                columnMean[x][c] += line[3 * x + 2 - c];
        }
    }
    for (Colour& mean : columnMean) {
        for (double& v : mean)
            v /= rows;
    }
    const int reach = std::max(1, face.width / 30);
    // Walking out from the cheek, the first marked change is the face's edge:
    // strands of hair or a collar further out may change the colour more.
    auto edge = [&](double from, double to) {
        const int step = to > from ? 1 : -1;
        const int a = std::clamp(static_cast<int>(from), first + reach, last - reach + 1);
        const int b = std::clamp(static_cast<int>(to), first + reach, last - reach + 1);
        std::vector<double> change;
        for (int x = a; x != b + step; x += step)
            change.push_back(changeAt(columnMean, x - first, reach));
        const double strongest = change.empty() ? 0 : *std::max_element(change.begin(), change.end());
        if (strongest < kMinimumEdge)
            return -1;
        const double wanted = std::max(kMinimumEdge, 0.5 * strongest);
        for (size_t i = 0; i < change.size(); ++i) {
            if (change[i] < wanted)
                continue;
            while (i + 1 < change.size() && change[i + 1] > change[i])
                ++i;
            return a + step * static_cast<int>(i);
        }
        return -1;
    };
    const int left = edge(centre - 0.3 * face.width, centre - 0.65 * face.width);
    const int right = edge(centre + 0.3 * face.width, centre + 0.65 * face.width);
    if (left < 0 || right < 0)
        return std::nullopt;
    // The strongest rise of the change lies inside the blur between skin and
    // hair; measured on portraits, the cheek-to-cheek width is 1.064 times
    // the distance between the two rises.
    const double width = (right - left) * kCheekWidthPerEdges;
    const double expected = kFaceWidthPerBox * face.width;
    if (width < kNarrowestMeasure * expected || width > kWidestMeasure * expected)
        return std::nullopt;
    return width;
}

} // namespace

ReducedPicture reducePicture(const SearchCopy& search, int maxSide)
{
    ReducedPicture out;
    const int longer = std::max(search.width, search.height);
    const int factor = std::max(1, (longer + maxSide - 1) / maxSide);
    const int width = std::max(1, search.width / factor);
    const int height = std::max(1, search.height / factor);
    out.scale = factor;
    out.grey.width = width;
    out.grey.height = height;
    out.grey.pixels.resize(static_cast<size_t>(width) * height);
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    if (search.scale > 1) {
        // A reduced copy's pixels are means of blocks of the picture already.
        // The colours are the means of the copy's pixels each block of the
        // picture covers, weighed by how much of each it covers, so that the
        // blocks are those of the picture itself: the hair's edge is looked
        // for in them. The detector reads the copy's pixel nearest each
        // block's middle: about as many of the picture's pixels lie behind
        // it as behind the every other pixel the picture's own blocks are
        // averaged from, and on that texture the detector's first stages
        // turn down as many windows at once (on smooth means twice as many
        // windows stay in the running).
        const double blocks = static_cast<double>(factor) / search.scale;
        const PictureView& copy = search.picture;
        struct Span
        {
            int nearest;
            int first;
            std::vector<double> weights;
        };
        auto spansOf = [blocks](int count, int copySide) {
            std::vector<Span> spans(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                const double from = i * blocks;
                const double to = (i + 1) * blocks;
                Span& span = spans[static_cast<size_t>(i)];
                span.nearest = std::min(copySide - 1, static_cast<int>((i + 0.5) * blocks));
                span.first = std::min(copySide - 1, static_cast<int>(from));
                for (int k = span.first; k < to && k < copySide; ++k)
                    span.weights.push_back((std::min<double>(k + 1, to) - std::max<double>(k, from)) / blocks);
            }
            return spans;
        };
        const std::vector<Span> columns = spansOf(width, copy.width);
        const std::vector<Span> rows = spansOf(height, copy.height);
        // Down the copy's columns first, then across.
        std::vector<float> mixed(3 * static_cast<size_t>(copy.width));
        for (int y = 0; y < height; ++y) {
            const Span& down = rows[static_cast<size_t>(y)];
            std::fill(mixed.begin(), mixed.end(), 0.0f);
            for (size_t j = 0; j < down.weights.size(); ++j) {
                const uint8_t* line = copy.at(0, down.first + static_cast<int>(j));
                const auto w = static_cast<float>(down.weights[j]);
                for (size_t k = 0; k < mixed.size(); ++k)
                    mixed[k] += w * line[k];
            }
            for (int x = 0; x < width; ++x) {
                const Span& across = columns[static_cast<size_t>(x)];
                float sum[3] = {0, 0, 0};
                for (size_t i = 0; i < across.weights.size(); ++i) {
                    const float* p = mixed.data() + 3 * (across.first + i);
                    const auto w = static_cast<float>(across.weights[i]);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * p[2 - c];
                }
                const size_t at = static_cast<size_t>(y) * width + x;
                for (int c = 0; c < 3; ++c)
                    out.rgb[3 * at + c] = static_cast<uint8_t>(std::clamp(sum[c], 0.0f, 255.0f));
                const uint8_t* p = copy.at(across.nearest, down.nearest);
                out.grey.pixels[at] = static_cast<uint8_t>((299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000);
            }
        }
        return out;
    }
    const PictureView& picture = search.picture;
    // Every other row and column of each block is enough for an average and
    // halves the reads of a camera-sized picture twice over.
    const int sample = factor >= 4 ? 2 : 1;
    std::vector<uint32_t> sums(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        int rows = 0;
        for (int dy = 0; dy < factor; dy += sample, ++rows) {
            const uint8_t* line = picture.at(0, y * factor + dy);
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = line + 3 * static_cast<size_t>(x) * factor;
                uint32_t* s = sums.data() + 3 * x;
                for (int dx = 0; dx < factor; dx += sample, p += 3 * sample) {
                    s[0] += p[2];
                    s[1] += p[1];
                    s[2] += p[0];
                }
            }
        }
        const uint32_t count = static_cast<uint32_t>(rows) * static_cast<uint32_t>((factor + sample - 1) / sample);
        for (int x = 0; x < width; ++x) {
            uint8_t* rgb = out.rgb.data() + 3 * (static_cast<size_t>(y) * width + x);
            for (int c = 0; c < 3; ++c)
                rgb[c] = static_cast<uint8_t>(sums[3 * x + c] / count);
            out.grey.pixels[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2]) / 1000);
        }
    }
    return out;
}

std::optional<FaceSearch> searchFace(const SearchCopy& search, const HaarCascade& cascade, Look look)
{
    // A portrait's face is large: the near look is at a small copy for faces
    // of at least an eighth of the shorter side, which also leaves out small
    // false hits in a busy background. A finer copy looks for faces down to
    // a twentieth (a sitter further away).
    const int divisor = look == Look::Near ? 8 : 20;
    const ReducedPicture reduced = reducePicture(search, searchSide(look));
    const int minFace = std::max(cascade.windowWidth(), std::min(reduced.grey.width, reduced.grey.height) / divisor);
    const std::vector<Box> faces = cascade.detect(reduced.grey, minFace, 2);
    if (faces.empty())
        return std::nullopt;
    // The sitter is the largest face; well-supported faces win among similar sizes.
    const Box face = *std::max_element(faces.begin(), faces.end(), [](const Box& a, const Box& b) {
        return a.width * std::sqrt(static_cast<double>(a.neighbours)) <
               b.width * std::sqrt(static_cast<double>(b.neighbours));
    });
    const double s = reduced.scale;
    FaceSearch found;
    found.found = face;
    found.face = Box{static_cast<int>(face.x * s),
                     static_cast<int>(face.y * s),
                     static_cast<int>(face.width * s),
                     static_cast<int>(face.height * s),
                     face.neighbours};
    found.coarseHair = findHairTop(reduced, face);
    found.scale = s;
    return found;
}

HeadPlace placeHead(const PictureView& picture, const FaceSearch& found)
{
    const Box& face = found.face;
    HeadPlace place;
    place.face = face;
    place.centreX = (found.found.x + found.found.width / 2.0) * found.scale;
    place.faceWidth = measureFaceWidth(picture, face).value_or(found.found.width * kFaceWidthPerBox * found.scale);
    place.hairTop = refineHairTop(picture, face, found.coarseHair, found.scale);
    return place;
}

Placement placementOf(const FaceSearch& found, int width, int height)
{
    const Box& face = found.face;
    Placement out;
    const FaceRows rows = faceRows(face, height);
    const HairRows hair = hairRows(found.coarseHair, found.scale, height);
    const int first = std::max(0, static_cast<int>(face.x + face.width / 2.0 - kCheekSearch * face.width));
    const int last = std::min(width - 1, static_cast<int>(face.x + face.width / 2.0 + kCheekSearch * face.width));
    const int top = std::min(rows.top, hair.first);
    const int bottom = std::max(rows.bottom, hair.last);
    out.area = jpgvsbmp::PixelRect{first, top, std::max(0, last - first + 1), std::max(0, bottom - top + 1)};
    const double box = found.found.width * kFaceWidthPerBox * found.scale;
    out.narrowestFace = std::min(box, kNarrowestMeasure * box);
    out.widestFace = std::max(box, kWidestMeasure * box);
    out.highestHair = found.scale > 1 ? std::min<double>(hair.first, found.coarseHair * found.scale) : found.coarseHair;
    out.lowestHair = found.scale > 1 ? std::max<double>(hair.last, found.coarseHair * found.scale) : found.coarseHair;
    return out;
}

bool findHead(const PictureView& picture, const HaarCascade& cascade, HeadPlace& place)
{
    // The far look only when the near one finds no face.
    const SearchCopy whole{picture, 1, picture.width, picture.height};
    std::optional<FaceSearch> found = searchFace(whole, cascade, Look::Near);
    if (!found)
        found = searchFace(whole, cascade, Look::Far);
    if (!found)
        return false;
    place = placeHead(picture, *found);
    return true;
}

jpgvsbmp::Bmp24 cutAndScale(const PictureView& picture, double x, double y, double w, double h, int width, int height)
{
    jpgvsbmp::Bmp24 out = jpgvsbmp::Bmp24::blank(width, height);
    const double sx = w / width;
    const double sy = h / height;
    // Each target pixel averages the source pixels its footprint covers
    // (at least one, so enlarging repeats pixels); outside the picture the
    // edge repeats.
    const int lastX = picture.width - 1;
    const int lastY = picture.height - 1;
    std::vector<int> x0(width), x1(width);
    for (int i = 0; i < width; ++i) {
        x0[i] = static_cast<int>(std::floor(x + i * sx));
        x1[i] = std::max(x0[i] + 1, static_cast<int>(std::floor(x + (i + 1) * sx)));
    }
    // The footprints' rows are summed per source column first, so that each
    // source pixel is read once per target row rather than once per target
    // pixel; the sums, and so the photo, are the same.
    const int first = std::clamp(x0.front(), 0, lastX);
    const int last = std::clamp(x1.back() - 1, 0, lastX);
    const int columns = last - first + 1;
    std::vector<uint32_t> columnSums(3 * static_cast<size_t>(columns));
    for (int j = 0; j < height; ++j) {
        const int y0 = static_cast<int>(std::floor(y + j * sy));
        const int y1 = std::max(y0 + 1, static_cast<int>(std::floor(y + (j + 1) * sy)));
        std::fill(columnSums.begin(), columnSums.end(), 0);
        for (int yy = y0; yy < y1; ++yy) {
            const uint8_t* line = picture.at(first, std::clamp(yy, 0, lastY));
            for (int k = 0; k < 3 * columns; ++k)
                columnSums[k] += line[k];
        }
        const auto rows = static_cast<uint32_t>(y1 - y0);
        uint8_t* dst = out.row(height - 1 - j);
        for (int i = 0; i < width; ++i) {
            uint32_t sum[3] = {0, 0, 0};
            for (int xx = x0[i]; xx < x1[i]; ++xx) {
                const uint32_t* s = columnSums.data() + 3 * static_cast<size_t>(std::clamp(xx, 0, lastX) - first);
                sum[0] += s[0];
                sum[1] += s[1];
                sum[2] += s[2];
            }
            const uint32_t count = rows * static_cast<uint32_t>(x1[i] - x0[i]);
            for (int c = 0; c < 3; ++c)
                dst[3 * i + c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return out;
}

std::shared_ptr<const HaarCascade> loadCascade(const std::string& path, std::string& error)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const HaarCascade>> cache;
    std::lock_guard lock(mutex);
    if (const auto it = cache.find(path); it != cache.end())
        return it->second;
    std::vector<uint8_t> bytes;
    if (!jpgvsbmp::readWholeFile(path.c_str(), bytes, size_t{64} << 20, error))
        return nullptr;
    auto cascade = std::make_shared<HaarCascade>();
    if (!cascade->load(std::string(bytes.begin(), bytes.end()), error))
        return nullptr;
    cache.emplace(path, cascade);
    return cascade;
}

} // namespace platform::headcrop
