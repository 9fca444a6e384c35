#pragma once

#include "C256BitMap.h"
#include "LocatorRandom.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace snapdesk::imaging {

// One candidate of the face search: three 8-bit numbers, least significant
// bit first (genes 0–7 the face centre x, 8–15 the centre y, 16–23 the side
// of the face square), in a frame 90 pixels wide; higher fitness is better.
struct individual
{
    std::array<uint8_t, 24> genes{};
    double fitness = 0;
};

// A face square decoded from genes: centre and side.
struct FaceSquare
{
    int x = 0;
    int y = 0;
    int size = 0;

    bool operator==(const FaceSquare&) const = default;
};

// Finds the face and the eyes in the first, skin-colour crop of a portrait,
// so that the head detection engine can crop once more around the eyes. The
// face is found by a genetic search that scores squares against a 28 × 28
// face template; the eyes are dark spots in a strip across the upper face.
// The locator owns its working state (population, fitness cache, work
// images and random source): one search at a time, on the thread of the
// engine that owns it. Its random source continues from search to search.
class FaceLocator
{
public:
    // The search frame: the picture reduced to this width.
    static constexpr int kFrameWidth = 90;
    static constexpr int kPatchSide = 28;
    static constexpr int kPopulationSize = 720;
    static constexpr int kGenerations = 40;
    // Inclusive ranges of the centre and the side in the search frame.
    static constexpr int kMinX = 35, kMaxX = 55;
    static constexpr int kMinY = 50, kMaxY = 70;
    static constexpr int kMinSize = 23, kMaxSize = 45;
    static constexpr int kCacheSize = (kMaxX - kMinX + 1) * (kMaxY - kMinY + 1) * (kMaxSize - kMinSize + 1);
    // The fitness of a square that matches the template exactly.
    static constexpr double kBestFitness = 784000.0;
    // Grey level of the template's masked corners and of a corrected patch's mean.
    static constexpr int kMaskLevel = 155;

    FaceLocator() = default;

    // Centre and side of the face square in pixels of the picture. False when
    // the picture is too small for the search frame to hold a face square
    // (its 90-pixel-wide copy under 62 rows); the outputs are then untouched.
    bool LocateFace(const C256BitMap& grey, int& x, int& y, int& size);
    // The two eyes of the face (centre fx, fy, side size); "left" is the eye on
    // the picture's left. False (outputs untouched) when the strip across the
    // eyes does not start inside the picture.
    static bool LocateEyes(const C256BitMap& grey, int fx, int fy, int size, QPoint& leftEye, QPoint& rightEye);
    // Reads the 24-bit BMP, locates face and eyes and places the crop by the
    // eye ratios (width, part above the eye line, part below it, each in eye
    // distances), in that picture's pixels. False when the picture cannot be
    // read or holds no face square; the rectangle may be empty when the
    // ratios are not positive.
    bool RefineCropByEyes(const QString& bmpPath, QRect& crop, const std::array<float, 3>& eyeRatios);

    // The crop placed by the eyes e1 (left) and e2 (right) found in the face
    // square (fx, fy, size): eyes too far inside the square are replaced by
    // the standard positions first.
    static QRect
    placeEyeCrop(QPoint leftEye, QPoint rightEye, int fx, int fy, int size, const std::array<float, 3>& eyeRatios);

    static individual EncodeGenes(int x, int y, int size);
    static FaceSquare DecodeGenes(const individual& candidate);
    // Position of a decoded square in the fitness cache.
    static int cacheIndex(const FaceSquare& square);
    // The 720 candidates the search starts from, a grid over the ranges.
    static std::vector<individual> startPopulation();
    static const C256BitMap& faceTemplate();
    // Removes the light's plane from a 28 × 28 patch, centres it on 155 and
    // masks the two bottom corners as the template is masked.
    static void CorrectLighting(C256BitMap& patch);
    // Score of a 28 × 28 patch after lighting correction against the template.
    static double patchFitness(const C256BitMap& correctedPatch);

private:
    void RunFaceSearch();
    void NextGeneration();
    int SelectParent();
    void CrossOver(const individual& a, const individual& b, individual& first, individual& second);
    void Mutate(individual& child);
    double FaceFitness(const individual& candidate);

    std::vector<individual> m_population;
    std::vector<double> m_cumulative;
    int m_parents = 0;
    std::vector<double> m_cache;
    C256BitMap m_facePicture;
    C256BitMap m_patch;
    LocatorRandom m_random;
};

} // namespace snapdesk::imaging
