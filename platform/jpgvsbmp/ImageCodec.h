#pragma once

#include "BmpFormat.h"

#include <string>

// JPEG and PNG coding over libjpeg-turbo and libpng, into and out of the BMP
// memory layout. Every reader checks what it is given: a truncated or lying
// file is a failure with a reason, never a crash or a picture of junk.
namespace platform::jpgvsbmp {

// JPEG files larger than this are refused before they are read.
constexpr size_t kMaxJpegBytes = size_t{256} << 20;
// A JPEG whose decoded 24-bit picture would be more than this many times its
// file is taken for a lying header: even a picture of one flat colour costs
// a few bits per 8 x 8 block, and a photograph far more.
constexpr uint64_t kMaxJpegExpansion = 1000;

// Decodes a JPEG file. scaleDenom 1, 2, 4 or 8 lets the decoder shrink the
// picture by that factor on the way (cheap: the DCT does it).
bool decodeJpeg(const char* path, Bmp24& out, std::string& error, int scaleDenom = 1);
bool decodeJpegMemory(const uint8_t* data, size_t size, Bmp24& out, std::string& error, int scaleDenom = 1);

// Any number of quarter turns clockwise as 0 to 3 of them.
constexpr int quarterTurns(int turns)
{
    return ((turns % 4) + 4) % 4;
}

// A rectangle of a picture in pixels, rows counted from the top.
struct PixelRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Decodes only the part of a JPEG in memory that `wanted` covers (cut to the
// picture): the rows above it are passed over without being made pixels, and
// the rows below it are not read at all. `out` holds at least that part and
// `held` says where it lies in the picture (the decoder works in whole
// blocks, so a few more rows and columns come with it); within `wanted` the
// pixels are those a decode of the whole picture gives. Rows below the part
// are not checked: a file that breaks off there still decodes. With `turns`
// (quarter turns clockwise, 0 to 3), `wanted`, `out` and `held` are of the
// picture so turned, as decodeJpegTurned makes it.
bool decodeJpegRegion(const uint8_t* data,
                      size_t size,
                      const PixelRect& wanted,
                      Bmp24& out,
                      PixelRect& held,
                      std::string& error,
                      int turns = 0);

// The rectangle `rect` of a width x height picture becomes in that picture
// turned by `turns` quarter turns clockwise (0 to 3). Turning a picture's
// rectangle back is turning it 4 - turns times in the turned picture.
PixelRect turnRect(const PixelRect& rect, int turns, int width, int height);

// Decodes a JPEG file turned on the way by a quarter turn clockwise (1), a
// half turn (2) or a quarter turn counter-clockwise (3): the pixels that
// decoding and then turning give, without a second picture-sized pass. The
// buffer of `out` is reused when it is large enough (a capture program keeps
// one for its camera's pictures); on failure `out` is left empty. scaleDenom
// as for decodeJpeg.
bool decodeJpegTurned(const char* path, Bmp24& out, int quarterTurnsClockwise, std::string& error, int scaleDenom = 1);
bool decodeJpegTurnedMemory(
    const uint8_t* data, size_t size, Bmp24& out, int quarterTurnsClockwise, std::string& error, int scaleDenom = 1);

// Encodes at the given quality (clamped to 1..100) with the resolution in the
// JFIF header; writes beside the target and renames into place.
bool encodeJpeg(const char* path, const Bmp24& image, int quality, int dpi, std::string& error);

// Writes an 8-bit RGB PNG.
bool encodePng(const char* path, const Bmp24& image, std::string& error);

// Whether a file starts as a JPEG does (false for one that cannot be read).
bool startsAsJpeg(const char* path);

// The size a JPEG in memory says its picture has, refused as decoding would
// refuse it.
bool readJpegSize(const uint8_t* data, size_t size, int& width, int& height, std::string& error);

// Reads a BMP or a JPEG file, told apart by their first bytes.
bool readPicture(const char* path, Bmp24& out, std::string& error);

// The horizontal resolution of a BMP header in dots per inch (72 when unset).
int dpiOf(const Bmp24& image);

} // namespace platform::jpgvsbmp
