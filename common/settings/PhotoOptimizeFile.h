#pragma once

#include "platform/base/Result.h"

#include <QString>

#include <array>
#include <cstdint>

// optimizepic.cf: the photo editor's optimisation settings, thirteen 32-bit
// little-endian words and nothing else. Words 1, 2 and 4 are reserved: kept
// as read and written back unchanged.
namespace common::settings {

using PhotoOptimizeRecord = std::array<int32_t, 13>;

// The words by meaning.
enum PhotoOptimizeWord : std::size_t
{
    OptReplaceBackground = 0, // background replacement on (1) or off (0)
    OptSimilarity = 3,        // background similarity, 10..80
    OptEdgeShrink = 5,        // 0..6
    OptReplaceColour = 6,     // 0x00BBGGRR
    OptContrastOn = 7,
    OptAutoContrast = 8,
    OptLightness = 9,   // 10 × the lightness slider, -100..100
    OptBrightness = 10, // 5 × the brightness slider, 0..100
    OptStrongReplace = 11,
    OptFeatherRadius = 12, // 0..10
};

inline constexpr qsizetype PhotoOptimizeFileSize = 52;

// What the main window holds when the file is missing.
constexpr PhotoOptimizeRecord photoOptimizeDefaults()
{
    return {0, 0, 8, 50, 1, 4, 0xFF8080, 1, 1, -10, 20, 0, 0};
}

// Reads the file's words into `record`. A file shorter than the record
// leaves the words it does not reach as they were; false when the file cannot
// be opened (the record is untouched).
bool readPhotoOptimize(const QString& path, PhotoOptimizeRecord& record);

// Replaces the file with the 52 bytes of the record.
platform::Status writePhotoOptimize(const QString& path, const PhotoOptimizeRecord& record);

} // namespace common::settings
