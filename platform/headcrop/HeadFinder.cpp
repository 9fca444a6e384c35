#include "HeadFinder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace platform::headcrop {

namespace {

// Ratios between the detector's face box and the head, measured on
// portraits: the box is a little wider than the face from cheek to cheek,
// and the hair starts above the box by a share of its height that depends on
// the hair; the colour search below finds it within these limits.
constexpr double kFaceWidthPerBox = 0.92;
constexpr double kHairSearchHigh = 0.85; // box heights above the box top
constexpr double kHairSearchLow = 0.08;
constexpr double kHairDefault = 0.40;
constexpr int kDetectionSide = 320;

double colourDistance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The top of the hair, in reduced rows: the highest row in the search range
// where the band over the face changes colour sharply (background above,
// hair below).
double findHairTop(const ReducedPicture& reduced, const Box& face)
{
    const int width = reduced.grey.width;
    const int height = reduced.grey.height;
    const int bandLeft = std::max(0, face.x + face.width * 3 / 10);
    const int bandRight = std::min(width, face.x + face.width * 7 / 10);
    const double fallback = face.y - kHairDefault * face.height;
    if (bandRight - bandLeft < 2)
        return fallback;
    const int highest = std::max(0, static_cast<int>(face.y - kHairSearchHigh * face.height));
    const int lowest = std::min(height - 1, static_cast<int>(face.y - kHairSearchLow * face.height));
    if (lowest - highest < 4)
        return std::max(0.0, fallback);

    std::vector<std::array<double, 3>> rowMean(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        double sum[3] = {0, 0, 0};
        for (int x = bandLeft; x < bandRight; ++x) {
            const uint8_t* p = reduced.rgb.data() + 3 * (static_cast<size_t>(y) * width + x);
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
        }
        for (int c = 0; c < 3; ++c)
            rowMean[y][c] = sum[c] / (bandRight - bandLeft);
    }
    const int reach = std::max(2, face.height / 24);
    auto meanOver = [&](int from, int to, double* out) {
        from = std::clamp(from, 0, height - 1);
        to = std::clamp(to, 0, height - 1);
        out[0] = out[1] = out[2] = 0;
        for (int y = from; y <= to; ++y) {
            for (int c = 0; c < 3; ++c)
                out[c] += rowMean[y][c];
        }
        for (int c = 0; c < 3; ++c)
            out[c] /= (to - from + 1);
    };
    std::vector<double> step(static_cast<size_t>(height), 0);
    double strongest = 0;
    for (int y = highest; y <= lowest; ++y) {
        double above[3];
        double below[3];
        meanOver(y - reach, y - 1, above);
        meanOver(y, y + reach - 1, below);
        step[y] = y - reach < 0 ? 0 : colourDistance(above, below);
        strongest = std::max(strongest, step[y]);
    }
    if (strongest < 12)
        return std::max(0.0, fallback);
    const double wanted = std::max(12.0, 0.5 * strongest);
    for (int y = highest; y <= lowest; ++y) {
        if (step[y] >= wanted) {
            // The edge is spread over a few rows: take its strongest row.
            int best = y;
            for (int k = y; k <= std::min(lowest, y + reach); ++k) {
                if (step[k] > step[best])
                    best = k;
            }
            return best;
        }
    }
    return std::max(0.0, fallback);
}

} // namespace

ReducedPicture reducePicture(const jpgvsbmp::Bmp24& picture, int maxSide)
{
    ReducedPicture out;
    const int longer = std::max(picture.width, picture.height);
    const int factor = std::max(1, (longer + maxSide - 1) / maxSide);
    const int width = std::max(1, picture.width / factor);
    const int height = std::max(1, picture.height / factor);
    out.scale = factor;
    out.grey.width = width;
    out.grey.height = height;
    out.grey.pixels.resize(static_cast<size_t>(width) * height);
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    // Every other row and column of each block is enough for an average and
    // halves the reads of a camera-sized picture twice over.
    const int sample = factor >= 4 ? 2 : 1;
    std::vector<uint32_t> sums(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        int rows = 0;
        for (int dy = 0; dy < factor; dy += sample, ++rows) {
            const uint8_t* line = picture.row(picture.height - 1 - (y * factor + dy));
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

bool findHead(const jpgvsbmp::Bmp24& picture, const HaarCascade& cascade, HeadPlace& place)
{
    const ReducedPicture reduced = reducePicture(picture, kDetectionSide);
    const int minSide = std::min(reduced.grey.width, reduced.grey.height);
    // A portrait's face is large: nothing under an eighth of the shorter side
    // is worth scanning for, and small false hits in a busy background are
    // left out at once.
    const int minFace = std::max(cascade.windowWidth(), minSide / 8);
    std::vector<Box> faces = cascade.detect(reduced.grey, minFace, 2);
    if (faces.empty())
        return false;
    // The sitter is the largest face; well-supported faces win among similar sizes.
    const auto best = std::max_element(faces.begin(), faces.end(), [](const Box& a, const Box& b) {
        return a.width * std::sqrt(static_cast<double>(a.neighbours)) <
               b.width * std::sqrt(static_cast<double>(b.neighbours));
    });
    const Box face = *best;
    const double s = reduced.scale;
    place.face = Box{static_cast<int>(face.x * s),
                     static_cast<int>(face.y * s),
                     static_cast<int>(face.width * s),
                     static_cast<int>(face.height * s),
                     face.neighbours};
    place.centreX = (face.x + face.width / 2.0) * s;
    place.faceWidth = face.width * kFaceWidthPerBox * s;
    place.hairTop = findHairTop(reduced, face) * s;
    return true;
}

jpgvsbmp::Bmp24 cutAndScale(const jpgvsbmp::Bmp24& picture, double x, double y, double w, double h, int width,
                            int height)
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
    for (int j = 0; j < height; ++j) {
        const int y0 = static_cast<int>(std::floor(y + j * sy));
        const int y1 = std::max(y0 + 1, static_cast<int>(std::floor(y + (j + 1) * sy)));
        uint8_t* dst = out.row(height - 1 - j);
        for (int i = 0; i < width; ++i) {
            uint32_t sum[3] = {0, 0, 0};
            uint32_t count = 0;
            for (int yy = y0; yy < y1; ++yy) {
                const uint8_t* line = picture.row(lastY - std::clamp(yy, 0, lastY));
                for (int xx = x0[i]; xx < x1[i]; ++xx) {
                    const uint8_t* p = line + 3 * std::clamp(xx, 0, lastX);
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    ++count;
                }
            }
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
