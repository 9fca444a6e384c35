/*
 * Recolours the plain backdrop of a portrait in two steps that share an alpha map of one byte per
 * pixel. backgroundAlpha() estimates the backdrop colour from the picture's border, floods inwards
 * from the top and side edges through similar pixels, and turns colour distance into a share from
 * 0 to 255; the map is then grown and blurred. replaceBackground() mixes the new colour in by that
 * share. Map and picture use the same stored row order, in which the last row is the top of the
 * picture.
 */
#include "BackgroundReplacer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform::replacebk {

namespace {

using Colour = std::array<double, 3>; // blue, green, red

// Straight-line distance between two colours; p must point at three bytes in the order blue,
// green, red.
double distance(const uint8_t* p, const Colour& c)
{
    const double b = p[0] - c[0];
    const double g = p[1] - c[1];
    const double r = p[2] - c[2];
    return std::sqrt(b * b + g * g + r * r);
}

// The background colour: the median of each channel over the top rows and
// the upper halves of the side columns, where an ID portrait shows only
// backdrop.
Colour borderColour(const jpgvsbmp::Bmp24& picture)
{
    std::array<std::vector<uint8_t>, 3> samples;
    const int w = picture.width;
    const int h = picture.height;
    // A 300 by 400 picture gives a band of 6 pixels; small pictures still get 1. Width and height
    // must be at least 1, or there would be no samples to take a median of.
    const int band = std::max(1, std::min(w, h) / 50);
    auto take = [&](int x, int y) {
        // y counts from the top of the picture, while stored rows run from the bottom up.
        const uint8_t* p = picture.row(h - 1 - y) + 3 * x;
        for (int c = 0; c < 3; ++c)
            samples[c].push_back(p[c]);
    };
    for (int y = 0; y < band; ++y) {
        for (int x = 0; x < w; ++x)
            take(x, y);
    }
    // Starting below the top band keeps the corners from being sampled twice.
    for (int y = band; y < h / 2; ++y) {
        for (int x = 0; x < band; ++x) {
            take(x, y);
            take(w - 1 - x, y);
        }
    }
    Colour out{};
    for (int c = 0; c < 3; ++c) {
        auto& v = samples[c];
        // Only the middle element has to be in place, so a full sort is not needed. A few stray
        // samples, such as hair touching the edge, hardly move a median, while they would shift a
        // mean.
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        out[c] = v[v.size() / 2];
    }
    return out;
}

uint8_t channel(uint32_t colour, int c)
{
    // 0x00BBGGRR: red in the low byte; stored order is blue, green, red.
    return static_cast<uint8_t>(colour >> (8 * (2 - c)));
}

// Box blur of an alpha map, radius r, in two passes.
void blur(std::vector<uint8_t>& alpha, int w, int h, int r)
{
    if (r <= 0)
        return;
    // The first pass averages along rows into tmp, the second along columns back into alpha;
    // writing in place would feed blurred values into the next sums. The window is cut at the
    // picture's edge and n counts what is left: with radius 1, the row 0, 0, 255 becomes 0, 85,
    // 127.
    std::vector<uint8_t> tmp(alpha.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            int n = 0;
            for (int k = std::max(0, x - r); k <= std::min(w - 1, x + r); ++k, ++n)
                sum += alpha[static_cast<size_t>(y) * w + k];
            tmp[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(sum / n);
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            int n = 0;
            for (int k = std::max(0, y - r); k <= std::min(h - 1, y + r); ++k, ++n)
                sum += tmp[static_cast<size_t>(k) * w + x];
            alpha[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(sum / n);
        }
    }
}

} // namespace

std::vector<uint8_t> backgroundAlpha(const jpgvsbmp::Bmp24& picture, const ReplaceSettings& settings)
{
    const int w = picture.width;
    const int h = picture.height;
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<uint8_t> alpha(n, 0);
    if (n == 0)
        return alpha;
    const Colour background = borderColour(picture);
    // Below near a pixel is all backdrop, from far on it is all person, and between them the share
    // falls evenly. Similarity 50 gives far 50 and near 30, so a distance of 40 has share 0.5 and
    // alpha 128.
    const double far = std::clamp(settings.similarity, 10, 80);
    const double near = far * 0.6;
    std::vector<double> dist(n);
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x)
            dist[static_cast<size_t>(row) * w + x] = distance(picture.row(row) + 3 * x, background);
    }
    // Only backdrop that touches the border is replaced: a white collar or the
    // whites of the eyes inside the person stay as they are.
    std::vector<uint8_t> reached(n, 0);
    std::vector<size_t> stack;
    for (int x = 0; x < w; ++x) {
        stack.push_back(static_cast<size_t>(h - 1) * w + x); // top row
    }
    // Both side columns start the fill, but the bottom row does not, so clothing cut off there is
    // no starting point of its own.
    for (int row = 0; row < h; ++row) {
        stack.push_back(static_cast<size_t>(row) * w);
        stack.push_back(static_cast<size_t>(row) * w + w - 1);
    }
    while (!stack.empty()) {
        const size_t at = stack.back();
        stack.pop_back();
        // A pixel can be pushed by several neighbours; this test expands it once, which also ends
        // the loop.
        if (reached[at] || dist[at] >= far)
            continue;
        reached[at] = 1;
        const int x = static_cast<int>(at % w);
        const int row = static_cast<int>(at / w);
        if (x > 0)
            stack.push_back(at - 1);
        if (x + 1 < w)
            stack.push_back(at + 1);
        if (row > 0)
            stack.push_back(at - w);
        if (row + 1 < h)
            stack.push_back(at + w);
    }
    for (size_t i = 0; i < n; ++i) {
        if (!reached[i])
            continue;
        // Pixels between backdrop and person (hair edges) are mixed by how
        // close they lie to the backdrop colour.
        const double share = dist[i] <= near ? 1.0 : (far - dist[i]) / (far - near);
        alpha[i] = static_cast<uint8_t>(std::lround(255 * std::clamp(share, 0.0, 1.0)));
    }
    // Edge shrink: the backdrop grows over the person's outline pixel by pixel.
    for (int pass = 0; pass < std::clamp(settings.edgeShrink, 0, 6); ++pass) {
        // Each pass reads the old map and writes a copy. In place, one backdrop pixel would run
        // along the whole row in a single pass instead of growing by one pixel.
        std::vector<uint8_t> grown = alpha;
        for (int row = 0; row < h; ++row) {
            for (int x = 0; x < w; ++x) {
                const size_t at = static_cast<size_t>(row) * w + x;
                uint8_t m = alpha[at];
                if (x > 0)
                    m = std::max(m, alpha[at - 1]);
                if (x + 1 < w)
                    m = std::max(m, alpha[at + 1]);
                if (row > 0)
                    m = std::max(m, alpha[at - w]);
                if (row + 1 < h)
                    m = std::max(m, alpha[at + w]);
                grown[at] = m;
            }
        }
        alpha.swap(grown);
    }
    // Blurring comes last, so that growing does not widen the soft edge again.
    blur(alpha, w, h, std::clamp(settings.featherRadius, 0, 10));
    return alpha;
}

// alpha must hold width times height entries, as backgroundAlpha() returns for the same picture.
// In weak mode full backdrop moves 70 percent of the way: an old value of 100 and a new one of 200
// give 170.
jpgvsbmp::Bmp24
replaceBackground(const jpgvsbmp::Bmp24& picture, const std::vector<uint8_t>& alpha, const ReplaceSettings& settings)
{
    jpgvsbmp::Bmp24 out = picture;
    const double strength = settings.strong ? 1.0 : 0.7;
    for (int row = 0; row < picture.height; ++row) {
        uint8_t* line = out.row(row);
        for (int x = 0; x < picture.width; ++x) {
            const double a = strength * alpha[static_cast<size_t>(row) * picture.width + x] / 255.0;
            for (int c = 0; c < 3; ++c) {
                const double v = line[3 * x + c] * (1 - a) + channel(settings.colour, c) * a;
                line[3 * x + c] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
            }
        }
    }
    return out;
}

jpgvsbmp::Bmp24 paintBackground(const jpgvsbmp::Bmp24& picture, const std::vector<uint8_t>& alpha, uint32_t colour)
{
    // The default settings have strong set, so full backdrop takes exactly the given colour.
    ReplaceSettings settings;
    settings.colour = colour;
    return replaceBackground(picture, alpha, settings);
}

} // namespace platform::replacebk
