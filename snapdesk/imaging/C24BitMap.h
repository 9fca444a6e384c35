#pragma once

#include "platform/jpgvsbmp/BmpFormat.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

namespace snapdesk::imaging {

// A 24-bit colour picture in the memory layout of its BMP file: rows
// bottom-up, blue, green, red per pixel, rows padded to four bytes. Pictures
// pass between the desk's steps as such files. No locks: one thread at a time.
class C24BitMap
{
public:
    C24BitMap() = default;

    // Template headers for the size; the buffer is reallocated only when its
    // size changes, and its content is not cleared.
    void Create(int width, int height);
    // Create with the source's size, then all its pixel bytes (template headers).
    void CopyFrom(const C24BitMap& source);
    // A picture that cannot be read leaves this one unchanged and returns false.
    bool LoadBmp(const QString& path);
    // Writes the headers this picture carries (the loaded ones, or the template).
    bool SaveBmp(const QString& path) const;
    // A whole BMP file held in memory (file header at 0, info header at 14).
    bool LoadFromDib(const uint8_t* block, size_t size);

    // The blue byte of pixel (x, y), green and red following; coordinates are
    // clamped to the picture. An empty picture yields a scratch pixel, so reads
    // and writes never leave the buffer.
    uint8_t* PixelAt(int x, int y);
    const uint8_t* PixelAt(int x, int y) const;

    // Quarter turn clockwise, quarter turn counter-clockwise, half turn.
    void Rotate90(C24BitMap& target) const;
    void Rotate270(C24BitMap& target) const;
    void Rotate180(C24BitMap& target) const;
    // A turn by a free angle in degrees about the top-left pixel, clockwise on
    // screen for a positive angle; `dst` keeps this picture's size, so what
    // leaves the canvas is lost and uncovered corners repeat the nearest edge.
    void RotateByAngle(C24BitMap& dst, float angle) const;

    int width() const { return m_image.width; }
    int height() const { return m_image.height; }
    int stride() const { return m_image.stride; }
    bool isEmpty() const { return m_image.width <= 0 || m_image.height <= 0; }
    uint8_t* bits() { return m_image.pixels.data(); }
    const uint8_t* bits() const { return m_image.pixels.data(); }
    size_t byteCount() const { return m_image.pixels.size(); }
    const platform::jpgvsbmp::FileHeader& fileHeader() const { return m_image.fileHeader; }
    const platform::jpgvsbmp::InfoHeader& infoHeader() const { return m_image.infoHeader; }
    // Row `storedRow` counted from the bottom, as stored.
    uint8_t* storedRow(int storedRow) { return m_image.row(storedRow); }
    const uint8_t* storedRow(int storedRow) const { return m_image.row(storedRow); }

    platform::jpgvsbmp::Bmp24& image() { return m_image; }
    const platform::jpgvsbmp::Bmp24& image() const { return m_image; }

private:
    platform::jpgvsbmp::Bmp24 m_image;
    mutable std::array<uint8_t, 3> m_scratch{};
};

} // namespace snapdesk::imaging
