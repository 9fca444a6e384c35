#pragma once

#include <cstdint>
#include <type_traits>

namespace common::settings {

// The head-crop parameters: the first 40 bytes of headextract.cf, kept by
// snapdesk's main window, lent to the tools dialog and copied into every
// head-crop job. Ten 4-byte little-endian words, as the file holds them.
struct HeadCropSettings
{
    int32_t autoExtract = 0;   // non-zero: crop the head after every shot
    int32_t reserved = 0;      // written as 1, read by nobody
    int32_t largeResample = 0; // crop method 2: scale down to 300 (0) or 1000 (non-zero) pixels wide
    float widthRatio = 0;      // crop width in face widths
    float heightRatio = 0;     // crop height in face widths
    float topRatio = 0;        // top edge offset in face widths
    int32_t cropMethod = 0;    // 0 own detection with a second crop, 1 own detection, 2 the head-crop library
    int32_t photoWidth = 0;    // finished photo, pixels
    int32_t photoHeight = 0;
    int32_t photoDpi = 0; // print resolution

    // The values used when headextract.cf is missing.
    static constexpr HeadCropSettings defaults() { return {0, 1, 0, 1.43f, 1.9f, 0.05f, 2, 248, 330, 300}; }

    friend bool operator==(const HeadCropSettings&, const HeadCropSettings&) = default;
};

static_assert(sizeof(HeadCropSettings) == 40);
static_assert(std::is_standard_layout_v<HeadCropSettings>);
static_assert(std::is_trivially_copyable_v<HeadCropSettings>);

} // namespace common::settings
