/*
 * Allocates and copies 8-bit grey images and maps top-down pixel coordinates to their bottom-up
 * rows.
 */
#include "C256BitMap.h"

#include <algorithm>

namespace bmp = platform::jpgvsbmp;

namespace snapdesk::imaging {

void C256BitMap::Create(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    bmp::fillHeaders8(m_fileHeader, m_infoHeader, width, height);
    m_width = width;
    m_height = height;
    m_stride = bmp::stride8(width);
    // A fresh buffer invalidates pointers obtained earlier from PixelAt or storedRow.
    m_pixels = std::vector<uint8_t>(static_cast<size_t>(m_stride) * height);
    for (int i = 0; i < 256; ++i) {
        m_palette[4 * i] = m_palette[4 * i + 1] = m_palette[4 * i + 2] = static_cast<uint8_t>(i);
        m_palette[4 * i + 3] = 0;
    }
}

void C256BitMap::CopyFrom(const C256BitMap& source)
{
    Create(source.m_width, source.m_height);
    m_pixels = source.m_pixels;
}

uint8_t* C256BitMap::PixelAt(int x, int y)
{
    // Must precede the clamps, whose upper bound would be below 0 for an empty image.
    if (isEmpty())
        return &m_scratch;
    x = std::clamp(x, 0, m_width - 1);
    y = std::clamp(y, 0, m_height - 1);
    // With height 10, y = 0 is stored row 9.
    return storedRow(m_height - 1 - y) + x;
}

const uint8_t* C256BitMap::PixelAt(int x, int y) const
{
    return const_cast<C256BitMap*>(this)->PixelAt(x, y);
}

} // namespace snapdesk::imaging
