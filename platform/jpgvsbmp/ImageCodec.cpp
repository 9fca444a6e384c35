#include "ImageCodec.h"

#include "JpegError.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <memory>
#include <png.h>
#include <vector>

namespace platform::jpgvsbmp {

namespace {

bool isJpeg(const uint8_t* data, size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool isBmp(const uint8_t* data, size_t size)
{
    return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

// Rows decoded at a time for a turned decode: their pixels are still in the
// cache when they are spread over the turned picture's rows.
constexpr int kTurnBandRows = 32;

// Sizes `image` for a picture of width x height, keeping its buffer when it
// is large enough already (its bytes are overwritten, not cleared).
void shapeFor(Bmp24& image, int width, int height)
{
    fillHeaders24(image.fileHeader, image.infoHeader, width, height);
    image.width = width;
    image.height = height;
    image.stride = stride24(width);
    image.pixels.resize(static_cast<size_t>(image.stride) * height);
    // The bytes that pad a row to four are always zero.
    if (const int pad = image.stride - 3 * width; pad > 0) {
        for (int y = 0; y < height; ++y)
            std::memset(image.row(y) + 3 * width, 0, static_cast<size_t>(pad));
    }
}

// Copies `count` pixels of four bytes (blue, green, red, unused), each
// `step` bytes after the one before, to `count` 3-byte pixels from `dst` on.
// Each pixel is stored with one 4-byte write whose last byte the next
// pixel's write covers; the last is stored in three bytes.
inline void packPixels(uint8_t* dst, const uint8_t* src, ptrdiff_t step, int count)
{
    for (int k = 0; k + 1 < count; ++k, src += step, dst += 3)
        std::memcpy(dst, src, 4);
    if (count > 0)
        std::memcpy(dst, src, 3);
}

// Spreads `count` decoded rows (4-byte pixels) from the top-down source row
// `first` of a width x height picture over `turned`, the picture turned by
// `turns` quarter turns clockwise: the pixel (x, y) lands at
// (height - 1 - y, x) for one turn, (width - 1 - x, height - 1 - y) for two,
// (y, width - 1 - x) for three, in top-down coordinates of the turned picture.
void spreadTurned(const uint8_t* band, int first, int count, int width, int height, int turns, Bmp24& turned)
{
    const ptrdiff_t bandStride = static_cast<ptrdiff_t>(width) * 4;
    if (turns == 2) {
        // Top-down row height - 1 - y is stored row y, its pixels reversed.
        for (int k = 0; k < count; ++k)
            packPixels(turned.row(first + k), band + k * bandStride + 4 * static_cast<ptrdiff_t>(width - 1), -4, width);
        return;
    }
    // A quarter turn: source column x is the turned picture's top-down row x
    // (clockwise) or width - 1 - x, stored as width - 1 - x or x, and source
    // row y its column height - 1 - y or y. The band is written one turned
    // row at a time, so that each turned row is reached once per band.
    const bool clockwise = turns == 1;
    const size_t start = 3 * static_cast<size_t>(clockwise ? height - first - count : first);
    for (int x = 0; x < width; ++x) {
        const uint8_t* column = band + 4 * static_cast<ptrdiff_t>(x);
        uint8_t* dst = turned.row(clockwise ? width - 1 - x : x) + start;
        if (clockwise)
            packPixels(dst, column + (count - 1) * bandStride, -bandStride, count);
        else
            packPixels(dst, column, bandStride, count);
    }
}

// Reads the header and starts the decoder on BGR pixels (of four bytes, the
// last unused, when `padded`) at 1/scaleDenom of the picture's size. Runs
// under the caller's setjmp. False with a reason for a header that claims
// more picture than the bytes can carry or a size no picture has, and for
// colours that cannot be shown as RGB.
bool startDecode(
    jpeg_decompress_struct& cinfo, const uint8_t* data, size_t size, int scaleDenom, bool padded, std::string& error)
{
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // The decoder takes memory for the whole frame (the picture, and for a
    // progressive file every coefficient) from the size the header claims:
    // a claim the file's bytes cannot carry is refused before that.
    const uint64_t claimed = uint64_t{cinfo.image_width} * cinfo.image_height * 3;
    if (claimed > uint64_t{size} * kMaxJpegExpansion) {
        error = "JPEG header claims " + std::to_string(cinfo.image_width) + " x " + std::to_string(cinfo.image_height) +
                " pixels, more than its " + std::to_string(size) + " bytes can hold";
        return false;
    }
    cinfo.out_color_space = padded ? JCS_EXT_BGRX : JCS_EXT_BGR;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(scaleDenom);
    jpeg_calc_output_dimensions(&cinfo);
    if (!checkPictureSize(cinfo.output_width, cinfo.output_height, "JPEG", error))
        return false;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != (padded ? 4 : 3)) {
        error = "JPEG colour space cannot be shown as RGB";
        return false;
    }
    return true;
}

// Reads the decoder's next `rows` rows of `width` pixels into `image`, turned
// by `turns` quarter turns clockwise (the decoder then gives 4-byte pixels).
// Runs under the caller's setjmp; false when a row cannot be read.
bool readRows(jpeg_decompress_struct& cinfo, int width, int rows, int turns, Bmp24& image)
{
    if (turns == 0) {
        shapeFor(image, width, rows);
        for (int y = 0; y < rows; ++y) {
            JSAMPROW row = image.row(rows - 1 - y);
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
                return false;
        }
        return true;
    }
    if (turns == 2)
        shapeFor(image, width, rows);
    else
        shapeFor(image, rows, width);
    const size_t bandStride = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> band(bandStride * kTurnBandRows);
    JSAMPROW bandRows[kTurnBandRows];
    for (int k = 0; k < kTurnBandRows; ++k)
        bandRows[k] = band.data() + k * bandStride;
    for (int first = 0; first < rows;) {
        const int count = std::min(kTurnBandRows, rows - first);
        for (int done = 0; done < count;) {
            const JDIMENSION read = jpeg_read_scanlines(&cinfo, bandRows + done, static_cast<JDIMENSION>(count - done));
            if (read == 0)
                return false;
            done += static_cast<int>(read);
        }
        spreadTurned(band.data(), first, count, width, rows, turns, image);
        first += count;
    }
    return true;
}

// Runs the decoder; returns false with the decoder's message on any fault.
// `turns` quarter turns clockwise (0 to 3) are made on the way.
bool runDecode(jpeg_decompress_struct& cinfo,
               JpegError& jerr,
               const uint8_t* data,
               size_t size,
               int scaleDenom,
               int turns,
               Bmp24& image,
               std::string& error)
{
    if (setjmp(jerr.jump)) {
        error = std::string("JPEG decode failed: ") + jerr.message;
        return false;
    }
    if (!startDecode(cinfo, data, size, scaleDenom, turns != 0, error))
        return false;
    if (!readRows(cinfo, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), turns, image)) {
        error = "JPEG decode failed: a row could not be read";
        return false;
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// Rows and columns decoded round a wanted part, beyond what it needs: the
// decoder smooths colour over a block's neighbours, which it has only when
// they are decoded too. The widest block group a JPEG has is 32 pixels.
constexpr int kRegionMargin = 32;

bool runRegionDecode(jpeg_decompress_struct& cinfo,
                     JpegError& jerr,
                     const uint8_t* data,
                     size_t size,
                     const PixelRect& wanted,
                     int turns,
                     Bmp24& image,
                     PixelRect& held,
                     std::string& error)
{
    if (setjmp(jerr.jump)) {
        error = std::string("JPEG decode failed: ") + jerr.message;
        return false;
    }
    if (!startDecode(cinfo, data, size, 1, turns != 0, error))
        return false;
    const long width = cinfo.output_width;
    const long height = cinfo.output_height;
    const long left = std::max<long>(0, wanted.left);
    const long top = std::max<long>(0, wanted.top);
    const long right = std::min<long>(width, long{wanted.left} + std::max(0, wanted.width));
    const long bottom = std::min<long>(height, long{wanted.top} + std::max(0, wanted.height));
    if (left >= right || top >= bottom) {
        error = "the part of the JPEG picture asked for lies outside it";
        return false;
    }
    JDIMENSION first = static_cast<JDIMENSION>(std::max<long>(0, left - kRegionMargin));
    JDIMENSION columns = static_cast<JDIMENSION>(std::min<long>(width, right + kRegionMargin)) - first;
    // The decoder widens the columns to whole block groups.
    jpeg_crop_scanline(&cinfo, &first, &columns);
    const auto firstRow = static_cast<JDIMENSION>(std::max<long>(0, top - kRegionMargin));
    const auto lastRow = static_cast<JDIMENSION>(std::min<long>(height, bottom + kRegionMargin));
    // Rows above the part are read but not turned into pixels.
    if (firstRow > 0 && jpeg_skip_scanlines(&cinfo, firstRow) != firstRow) {
        error = "JPEG decode failed: its rows could not be passed over";
        return false;
    }
    const int rows = static_cast<int>(lastRow - firstRow);
    if (!readRows(cinfo, static_cast<int>(columns), rows, turns, image)) {
        error = "JPEG decode failed: a row could not be read";
        return false;
    }
    // The rows below the part are never read.
    jpeg_abort_decompress(&cinfo);
    held = PixelRect{static_cast<int>(first), static_cast<int>(firstRow), static_cast<int>(columns), rows};
    return true;
}

bool runEncode(
    jpeg_compress_struct& cinfo, JpegError& jerr, const Bmp24& image, int quality, int dpi, std::string& error)
{
    if (setjmp(jerr.jump)) {
        error = std::string("JPEG encode failed: ") + jerr.message;
        return false;
    }
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    cinfo.density_unit = 1;
    const auto density = static_cast<UINT16>(std::clamp(dpi, 1, 65535));
    cinfo.X_density = density;
    cinfo.Y_density = density;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(image.row(image.height - 1 - static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

namespace {

// Runs one of the decoders above on a JPEG in memory with our error
// manager; a picture whose data breaks off is a failure too.
template <typename Run> bool decodeWith(const uint8_t* data, size_t size, std::string& error, Run run)
{
    if (!isJpeg(data, size)) {
        error = "not a JPEG file";
        return false;
    }
    jpeg_decompress_struct cinfo{};
    JpegError jerr{};
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = onJpegError;
    jerr.mgr.emit_message = onJpegMessage;
    jpeg_create_decompress(&cinfo);
    const bool ok = run(cinfo, jerr);
    jpeg_destroy_decompress(&cinfo);
    if (ok && jerr.mgr.num_warnings > 0) {
        error = "JPEG data is damaged or cut short";
        return false;
    }
    return ok;
}

// Decodes into `image` itself; on failure its pixels are left unspecified.
bool decodeInto(const uint8_t* data, size_t size, Bmp24& image, std::string& error, int scaleDenom, int turns)
{
    if (scaleDenom != 1 && scaleDenom != 2 && scaleDenom != 4 && scaleDenom != 8)
        scaleDenom = 1;
    return decodeWith(data, size, error, [&](jpeg_decompress_struct& cinfo, JpegError& jerr) {
        return runDecode(cinfo, jerr, data, size, scaleDenom, turns, image, error);
    });
}

} // namespace

bool decodeJpegMemory(const uint8_t* data, size_t size, Bmp24& out, std::string& error, int scaleDenom)
{
    Bmp24 image;
    if (!decodeInto(data, size, image, error, scaleDenom, 0))
        return false;
    out = std::move(image);
    return true;
}

bool decodeJpegRegion(const uint8_t* data,
                      size_t size,
                      const PixelRect& wanted,
                      Bmp24& out,
                      PixelRect& held,
                      std::string& error,
                      int turns)
{
    turns = quarterTurns(turns);
    int width = 0;
    int height = 0;
    if (turns != 0 && !readJpegSize(data, size, width, height, error))
        return false;
    // The part of the picture as it is stored that the turned part is.
    const PixelRect stored = turnRect(wanted, 4 - turns, turns % 2 ? height : width, turns % 2 ? width : height);
    Bmp24 image;
    PixelRect place;
    if (!decodeWith(data, size, error, [&](jpeg_decompress_struct& cinfo, JpegError& jerr) {
            return runRegionDecode(cinfo, jerr, data, size, stored, turns, image, place, error);
        }))
        return false;
    out = std::move(image);
    held = turnRect(place, turns, width, height);
    return true;
}

PixelRect turnRect(const PixelRect& rect, int turns, int width, int height)
{
    // In top-down coordinates the pixel (x, y) goes to (height - 1 - y, x)
    // by a quarter turn clockwise.
    switch (quarterTurns(turns)) {
    case 1:
        return {height - rect.top - rect.height, rect.left, rect.height, rect.width};
    case 2:
        return {width - rect.left - rect.width, height - rect.top - rect.height, rect.width, rect.height};
    case 3:
        return {rect.top, width - rect.left - rect.width, rect.height, rect.width};
    default:
        return rect;
    }
}

bool decodeJpegTurned(const char* path, Bmp24& out, int quarterTurnsClockwise, std::string& error, int scaleDenom)
{
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes, kMaxJpegBytes, error)) {
        out = Bmp24();
        return false;
    }
    if (!decodeJpegTurnedMemory(bytes.data(), bytes.size(), out, quarterTurnsClockwise, error, scaleDenom)) {
        error += std::string(": ") + path;
        return false;
    }
    return true;
}

bool decodeJpegTurnedMemory(
    const uint8_t* data, size_t size, Bmp24& out, int quarterTurnsClockwise, std::string& error, int scaleDenom)
{
    if (!decodeInto(data, size, out, error, scaleDenom, quarterTurns(quarterTurnsClockwise))) {
        out = Bmp24();
        return false;
    }
    return true;
}

bool decodeJpeg(const char* path, Bmp24& out, std::string& error, int scaleDenom)
{
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes, kMaxJpegBytes, error))
        return false;
    if (!decodeJpegMemory(bytes.data(), bytes.size(), out, error, scaleDenom)) {
        error += std::string(": ") + path;
        return false;
    }
    return true;
}

bool encodeJpeg(const char* path, const Bmp24& image, int quality, int dpi, std::string& error)
{
    if (image.width <= 0 || image.height <= 0) {
        error = "nothing to encode: the picture is empty";
        return false;
    }
    jpeg_compress_struct cinfo{};
    JpegError jerr{};
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = onJpegError;
    jerr.mgr.emit_message = onJpegMessage;
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    const bool ok = runEncode(cinfo, jerr, image, quality, dpi, error);
    jpeg_destroy_compress(&cinfo);
    const bool written = ok && writeFileAtomically(path, buffer, size, error);
    std::free(buffer);
    return written;
}

namespace {

void appendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushPng(png_structp) {}

} // namespace

bool encodePng(const char* path, const Bmp24& image, std::string& error)
{
    if (image.width <= 0 || image.height <= 0) {
        error = "nothing to encode: the picture is empty";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "PNG encoder could not start";
        return false;
    }
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "PNG encode failed";
        return false;
    }
    png_set_write_fn(png, &bytes, appendPng, flushPng);
    png_set_IHDR(png,
                 info,
                 static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height),
                 8,
                 PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* src = image.row(image.height - 1 - y);
        for (int x = 0; x < image.width; ++x) {
            rgb[3 * x] = src[3 * x + 2];
            rgb[3 * x + 1] = src[3 * x + 1];
            rgb[3 * x + 2] = src[3 * x];
        }
        png_write_row(png, rgb.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return writeFileAtomically(path, bytes.data(), bytes.size(), error);
}

namespace {

// The first bytes of a file, as many as there are of the three.
struct Magic
{
    uint8_t bytes[3] = {0, 0, 0};
    size_t size = 0;
};

Magic magicOf(const char* path)
{
    Magic magic;
    if (std::FILE* file = std::fopen(path, "rb")) {
        magic.size = std::fread(magic.bytes, 1, sizeof magic.bytes, file);
        std::fclose(file);
    }
    return magic;
}

} // namespace

bool startsAsJpeg(const char* path)
{
    const Magic magic = magicOf(path);
    return isJpeg(magic.bytes, magic.size);
}

bool readJpegSize(const uint8_t* data, size_t size, int& width, int& height, std::string& error)
{
    int w = 0;
    int h = 0;
    const bool ok = decodeWith(data, size, error, [&](jpeg_decompress_struct& cinfo, JpegError& jerr) {
        if (setjmp(jerr.jump)) {
            error = std::string("JPEG header unreadable: ") + jerr.message;
            return false;
        }
        jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
        jpeg_read_header(&cinfo, TRUE);
        w = static_cast<int>(std::min<JDIMENSION>(cinfo.image_width, kMaxSide + 1));
        h = static_cast<int>(std::min<JDIMENSION>(cinfo.image_height, kMaxSide + 1));
        return checkPictureSize(w, h, "JPEG", error);
    });
    if (ok) {
        width = w;
        height = h;
    }
    return ok;
}

bool readPicture(const char* path, Bmp24& out, std::string& error)
{
    // A BMP is read straight into its pixel buffer: a camera-sized work
    // picture is 36 MB, and a second copy of it costs as much as the reading.
    const Magic magic = magicOf(path);
    if (isBmp(magic.bytes, magic.size))
        return readBmp24(path, out, error);
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes, kMaxJpegBytes, error))
        return false;
    if (!isJpeg(bytes.data(), bytes.size())) {
        error = std::string("neither a BMP nor a JPEG file: ") + path;
        return false;
    }
    if (!decodeJpegMemory(bytes.data(), bytes.size(), out, error)) {
        error += std::string(": ") + path;
        return false;
    }
    return true;
}

int dpiOf(const Bmp24& image)
{
    const int32_t ppm = readLe32(image.infoHeader.data() + 24);
    if (ppm <= 0)
        return 72;
    return static_cast<int>((ppm * 254 + 5000) / 10000);
}

} // namespace platform::jpgvsbmp
