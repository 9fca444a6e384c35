#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace snapdesk::imaging {

// File kinds of a head-cut job (bit values of `fileKinds`).
constexpr uint8_t kHeadCutBmp = 2;
constexpr uint8_t kHeadCutJpeg = 4;

// Work order for the head detection engine, filled by the capture worker and
// copied by CDigitalImg::SetJob. The engine's copy is lent to the callback,
// which may rewrite `outputPath` while a file starts.
struct HeadCutJob
{
    int singleFile = 0;
    QString inputPath; // a file, or a folder ending with "/"
    uint8_t fileKinds = 0;
    uint8_t outputKind = 0; // 4: methods 0 and 1 leave a JPEG of quality 100
    uint8_t rotation = 0;   // 0 counter-clockwise, 1 half turn, 2 clockwise, else none
    QString outputPath;
    int stopRequested = 0;
    int detectMethod = 0;
    int resampleChoice = 0;
    double widthRatio = 0;
    double heightRatio = 0;
    double topRatio = 0;
    // Method 0's second crop, in eye distances: width, above and below the
    // eye line. All 0 (as the capture worker leaves them): taken from the
    // three head-width ratios.
    std::array<float, 3> eyeRatios{};
    int jpegQuality = 0;
    int photoWidth = 0;
    int photoHeight = 0;
    int photoDpi = 0;
    int finalFlag = 0;
    // Which operation started the job, so the starter can tell a late report
    // of a cancelled shot from its current one.
    quint64 operationId = 0;
};

// One report of a run. States: 0 a file starts, 2 the engine works on it,
// 1 the file is done. The record is reused for the next report.
struct HeadCutProgress
{
    int state = 0;
    uint8_t fileKind = 0;
    QString path;
    int fileCount = 0;
    int fileIndex = 0;
    HeadCutJob* job = nullptr;
    int cropped = 0;
};

// Called on the engine's thread for every report; the result is ignored.
using HeadCutCallback = std::function<int(HeadCutProgress&)>;

} // namespace snapdesk::imaging
