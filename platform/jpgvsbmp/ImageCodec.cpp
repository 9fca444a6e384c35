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

// Runs the decoder; returns false with the decoder's message on any fault.
bool runDecode(jpeg_decompress_struct& cinfo,
               JpegError& jerr,
               const uint8_t* data,
               size_t size,
               int scaleDenom,
               Bmp24& image,
               std::string& error)
{
    if (setjmp(jerr.jump)) {
        error = std::string("JPEG decode failed: ") + jerr.message;
        return false;
    }
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(scaleDenom);
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3 ||
        !checkDimensions(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), error)) {
        if (error.empty())
            error = "JPEG colour space cannot be shown as RGB";
        return false;
    }
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    fillHeaders24(image.fileHeader, image.infoHeader, width, height);
    image.width = width;
    image.height = height;
    image.stride = stride24(width);
    image.pixels.assign(static_cast<size_t>(image.stride) * height, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.row(height - 1 - static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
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

bool decodeJpegMemory(const uint8_t* data, size_t size, Bmp24& out, std::string& error, int scaleDenom)
{
    if (!isJpeg(data, size)) {
        error = "not a JPEG file";
        return false;
    }
    if (scaleDenom != 1 && scaleDenom != 2 && scaleDenom != 4 && scaleDenom != 8)
        scaleDenom = 1;
    jpeg_decompress_struct cinfo{};
    JpegError jerr{};
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = onJpegError;
    jerr.mgr.emit_message = onJpegMessage;
    jpeg_create_decompress(&cinfo);
    Bmp24 image;
    const bool ok = runDecode(cinfo, jerr, data, size, scaleDenom, image, error);
    jpeg_destroy_decompress(&cinfo);
    if (ok && jerr.mgr.num_warnings > 0) {
        error = "JPEG data is damaged or cut short";
        return false;
    }
    if (ok)
        out = std::move(image);
    return ok;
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

bool readPicture(const char* path, Bmp24& out, std::string& error)
{
    // A BMP is read straight into its pixel buffer: a camera-sized work
    // picture is 36 MB, and a second copy of it costs as much as the reading.
    uint8_t magic[3] = {0, 0, 0};
    if (std::FILE* file = std::fopen(path, "rb")) {
        const size_t got = std::fread(magic, 1, sizeof magic, file);
        std::fclose(file);
        if (isBmp(magic, got))
            return readBmp24(path, out, error);
    }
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
