#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The one BMP variant that pictures pass between the programs' steps and the
// image libraries in: 24 bits per pixel, uncompressed, rows bottom-up, each
// pixel blue, green, red, rows padded to four bytes, pixel data right behind
// the 54 header bytes. Shared by the bitmap classes and our image libraries so
// that both read and write exactly the same layout.
namespace platform::jpgvsbmp {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kHeaderSize = kFileHeaderSize + kInfoHeaderSize;
// 2834 pixels per metre is 72 dpi, what the templates of both headers carry.
constexpr int32_t kDefaultPixelsPerMetre = 2834;
// A side longer than this is taken for a lying header rather than a picture:
// no camera of the desk comes near it, and it keeps stride × height far from
// overflowing.
constexpr int kMaxSide = 32768;
constexpr int64_t kMaxPixelBytes = int64_t{1} << 31;

using FileHeader = std::array<uint8_t, kFileHeaderSize>;
using InfoHeader = std::array<uint8_t, kInfoHeaderSize>;

constexpr int stride24(int width)
{
    return (3 * width + 3) / 4 * 4;
}

constexpr int stride8(int width)
{
    return (width + 3) / 4 * 4;
}

// Little-endian field access inside a header.
int32_t readLe32(const uint8_t* bytes);
void writeLe32(uint8_t* bytes, int32_t value);
void writeLe16(uint8_t* bytes, uint16_t value);

// The header templates filled in for a picture of the given size.
void fillHeaders24(FileHeader& file, InfoHeader& info, int width, int height);
void fillHeaders8(FileHeader& file, InfoHeader& info, int width, int height);

// A 24-bit picture in the BMP's own memory layout.
struct Bmp24
{
    FileHeader fileHeader{};
    InfoHeader infoHeader{};
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> pixels;

    // A picture of the given size with template headers and zeroed pixels.
    static Bmp24 blank(int width, int height);
    uint8_t* row(int storedRow) { return pixels.data() + static_cast<size_t>(storedRow) * stride; }
    const uint8_t* row(int storedRow) const { return pixels.data() + static_cast<size_t>(storedRow) * stride; }
};

// Checks the width and height of an info header: positive (bottom-up rows),
// no side above kMaxSide.
bool checkDimensions(int width, int height, std::string& error);

// The same check for a picture of any kind; the reason names the kind
// ("JPEG picture too large: ...").
bool checkPictureSize(int64_t width, int64_t height, const char* kind, std::string& error);

// Reads the width and height from the info header of a BMP file.
bool readBmpSize(const char* path, int& width, int& height, std::string& error);

// Reads a whole BMP file. Fails, leaving `out` untouched, on a missing file, a
// header that does not describe a picture, a picture that is not 24 bits per
// pixel uncompressed, or a file shorter than its header says; the header's
// claims are checked against the file's size before pixel memory is taken.
bool readBmp24(const char* path, Bmp24& out, std::string& error);

// Reads a BMP file that is already in memory (a whole file: headers at 0).
bool parseBmp24(const uint8_t* data, size_t size, Bmp24& out, std::string& error);

// Writes the headers and pixel rows. The file is written beside the target
// and renamed over it, so a failed write never leaves half a picture.
bool writeBmp24(const char* path, const Bmp24& image, std::string& error);

// A piece of a file to write.
struct Chunk
{
    const void* data;
    size_t size;
};

// Writes the chunks, in order, to a temporary file in the target's folder and
// renames it into place.
bool writeFileAtomically(const char* path, std::initializer_list<Chunk> chunks, std::string& error);
bool writeFileAtomically(const char* path, const void* data, size_t size, std::string& error);

// Reads a whole file into memory; fails on files larger than maxBytes.
bool readWholeFile(const char* path, std::vector<uint8_t>& out, size_t maxBytes, std::string& error);

} // namespace platform::jpgvsbmp
