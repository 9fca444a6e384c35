#pragma once

#include "platform/jpgvsbmp/BmpFormat.h"

#include <array>
#include <cstdint>
#include <vector>

namespace snapdesk::imaging {

// An 8-bit grey working image (rows bottom-up, padded to four bytes). Never
// written to a file; its headers and grey palette are kept for completeness
// of the layout only. One thread at a time.
class C256BitMap
{
public:
    C256BitMap() = default;

    // Always a new buffer of stride × height bytes (content not cleared).
    void Create(int width, int height);
    void CopyFrom(const C256BitMap& source);
    // The byte of pixel (x, y), coordinates clamped to the picture; an empty
    // image yields a scratch byte.
    uint8_t* PixelAt(int x, int y);
    const uint8_t* PixelAt(int x, int y) const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_stride; }
    bool isEmpty() const { return m_width <= 0 || m_height <= 0; }
    uint8_t* storedRow(int storedRow) { return m_pixels.data() + static_cast<size_t>(storedRow) * m_stride; }
    const uint8_t* storedRow(int storedRow) const
    {
        return m_pixels.data() + static_cast<size_t>(storedRow) * m_stride;
    }
    const std::array<uint8_t, 1024>& palette() const { return m_palette; }

private:
    platform::jpgvsbmp::FileHeader m_fileHeader{};
    platform::jpgvsbmp::InfoHeader m_infoHeader{};
    std::array<uint8_t, 1024> m_palette{};
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    std::vector<uint8_t> m_pixels;
    mutable uint8_t m_scratch = 0;
};

} // namespace snapdesk::imaging
