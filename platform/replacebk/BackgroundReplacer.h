#pragma once

#include "platform/jpgvsbmp/BmpFormat.h"

#include <cstdint>
#include <vector>

namespace platform::replacebk {

struct ReplaceSettings
{
    uint32_t colour = 0xFFFFFF; // 0x00BBGGRR
    int edgeShrink = 0;         // 0..6
    int similarity = 50;        // 10..80
    int featherRadius = 0;      // 0..10
    bool strong = true;
};

// How much of each pixel is background, 0..255, rows as stored.
std::vector<uint8_t> backgroundAlpha(const jpgvsbmp::Bmp24& picture, const ReplaceSettings& settings);

// Mixes each pixel towards the new colour by its background share.
jpgvsbmp::Bmp24
replaceBackground(const jpgvsbmp::Bmp24& picture, const std::vector<uint8_t>& alpha, const ReplaceSettings& settings);

// The picture with its background painted in one colour (a check picture).
jpgvsbmp::Bmp24 paintBackground(const jpgvsbmp::Bmp24& picture, const std::vector<uint8_t>& alpha, uint32_t colour);

} // namespace platform::replacebk
