#include "C24BitMap.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace bmp = platform::jpgvsbmp;

namespace snapdesk::imaging {

void C24BitMap::Create(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    bmp::fillHeaders24(m_image.fileHeader, m_image.infoHeader, width, height);
    m_image.width = width;
    m_image.height = height;
    m_image.stride = bmp::stride24(width);
    const size_t bytes = static_cast<size_t>(m_image.stride) * height;
    if (m_image.pixels.size() != bytes)
        m_image.pixels.resize(bytes);
}

void C24BitMap::CopyFrom(const C24BitMap& source)
{
    Create(source.width(), source.height());
    std::copy(source.m_image.pixels.begin(), source.m_image.pixels.end(), m_image.pixels.begin());
}

bool C24BitMap::LoadBmp(const QString& path)
{
    std::string error;
    return bmp::readBmp24(path.toUtf8().constData(), m_image, error);
}

bool C24BitMap::SaveBmp(const QString& path) const
{
    std::string error;
    return bmp::writeBmp24(path.toUtf8().constData(), m_image, error);
}

bool C24BitMap::LoadFromDib(const uint8_t* block, size_t size)
{
    if (!block || size < static_cast<size_t>(bmp::kHeaderSize))
        return false;
    const int dataOffset = bmp::readLe32(block + 10);
    const int width = bmp::readLe32(block + bmp::kFileHeaderSize + 4);
    const int height = bmp::readLe32(block + bmp::kFileHeaderSize + 8);
    std::string error;
    if (!bmp::checkDimensions(width, height, error) || dataOffset < bmp::kHeaderSize)
        return false;
    const size_t bytes = static_cast<size_t>(bmp::stride24(width)) * height;
    if (static_cast<size_t>(dataOffset) > size || size - static_cast<size_t>(dataOffset) < bytes)
        return false;
    Create(width, height);
    // Signature, file size and data offset come from the block; the reserved
    // words stay 0. The info header is taken whole.
    std::memcpy(m_image.fileHeader.data(), block, 6);
    std::memset(m_image.fileHeader.data() + 6, 0, 4);
    std::memcpy(m_image.fileHeader.data() + 10, block + 10, 4);
    std::memcpy(m_image.infoHeader.data(), block + bmp::kFileHeaderSize, bmp::kInfoHeaderSize);
    std::memcpy(m_image.pixels.data(), block + dataOffset, bytes);
    return true;
}

uint8_t* C24BitMap::PixelAt(int x, int y)
{
    if (isEmpty())
        return m_scratch.data();
    x = std::clamp(x, 0, m_image.width - 1);
    y = std::clamp(y, 0, m_image.height - 1);
    return m_image.row(m_image.height - 1 - y) + 3 * x;
}

const uint8_t* C24BitMap::PixelAt(int x, int y) const
{
    return const_cast<C24BitMap*>(this)->PixelAt(x, y);
}

namespace {

// Quarter turns in tiles of 64 × 64 pixels: a turn reads rows and writes
// columns, and on a camera picture (twelve million pixels) tiles keep both
// sides in the cache. `start(x, y)` is where source pixel (x, y), counted
// from the top, lands; the next pixel of its row lands `step` bytes further.
template <typename Start> void turnQuarter(const bmp::Bmp24& source, Start start, std::ptrdiff_t step)
{
    constexpr int kTile = 64;
    const int w = source.width;
    const int h = source.height;
    for (int ty = 0; ty < h; ty += kTile) {
        for (int tx = 0; tx < w; tx += kTile) {
            const int tileWidth = std::min(kTile, w - tx);
            for (int y = ty; y < std::min(ty + kTile, h); ++y) {
                const uint8_t* src = source.row(h - 1 - y) + 3 * tx;
                uint8_t* dst = start(tx, y);
                for (int i = 0; i < tileWidth; ++i, src += 3, dst += step) {
                    dst[0] = src[0];
                    dst[1] = src[1];
                    dst[2] = src[2];
                }
            }
        }
    }
}

} // namespace

void C24BitMap::Rotate90(C24BitMap& target) const
{
    const int h = height();
    target.Create(h, width());
    bmp::Bmp24& out = target.m_image;
    // target(h - 1 - y, x) = source(x, y): along a source row the target
    // goes up one stored row per pixel.
    turnQuarter(
        m_image, [&](int x, int y) { return out.row(out.height - 1 - x) + 3 * (h - 1 - y); }, -out.stride);
}

void C24BitMap::Rotate270(C24BitMap& target) const
{
    target.Create(height(), width());
    bmp::Bmp24& out = target.m_image;
    // target(y, w - 1 - x) = source(x, y): stored row x of the target.
    turnQuarter(
        m_image, [&](int x, int y) { return out.row(x) + 3 * y; }, out.stride);
}

void C24BitMap::Rotate180(C24BitMap& target) const
{
    const int w = width();
    const int h = height();
    target.Create(w, h);
    // Whole pixels move, so that the copy goes three bytes at a time.
    struct Pixel
    {
        uint8_t bgr[3];
    };
    static_assert(sizeof(Pixel) == 3);
    for (int row = 0; row < h; ++row) {
        const auto* src = reinterpret_cast<const Pixel*>(m_image.row(row));
        std::reverse_copy(src, src + w, reinterpret_cast<Pixel*>(target.m_image.row(h - 1 - row)));
    }
}

} // namespace snapdesk::imaging
