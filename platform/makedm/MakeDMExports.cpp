/*
 * Turns a text into a Data Matrix picture with libdmtx and passes the finished bitmap to the BMP
 * writer. Make checks the shape, the format, the text and the output name in that order, then
 * encodes and writes, stopping at the first step that fails. The steps share one error string,
 * which Make prefixes and stores in the calling thread's slot for MakeDM_GetErrorStr to return.
 */
#include "MakeDM.h"

#include "platform/base/ThreadSlot.h"
#include "platform/jpgvsbmp/BmpFormat.h"

#include <cstring>
#include <dmtx.h>
#include <memory>
#include <string>

using platform::jpgvsbmp::Bmp24;

namespace {

// The text has to outlive Make, because MakeDM_GetErrorStr hands out a pointer into it.
platform::ThreadSlot<std::string> lastErrors;

std::string& lastError()
{
    return lastErrors.get();
}

// The largest symbol (144 x 144) holds 1556 bytes in base 256 and up to 3116
// digits; longer texts are refused before the encoder runs.
constexpr int MaxLength = 3116;
constexpr int ModulePixels = 5;
// In pixels, not modules: a symbol of 10 x 10 modules becomes 10 * 5 + 2 * 10 = 70 pixels a side.
constexpr int MarginPixels = 2 * ModulePixels;

struct EncodeDeleter
{
    // dmtxEncodeDestroy sets the pointer it is given to NULL, here only the parameter's copy. It
    // frees the encoder's image as well.
    void operator()(DmtxEncode* encode) const { dmtxEncodeDestroy(&encode); }
};

// A plain file name (written in the current directory) or an absolute path.
bool checkOutput(const char* path, std::string& error)
{
    if (!path || !*path) {
        error = "no output file";
        return false;
    }
    if (path[0] == '/')
        return true;
    for (const char* c = path; *c; ++c) {
        // Without the cast, GBK bytes from 0x80 up could be negative and pass for control
        // characters.
        if (*c == '/' || *c == '\\' || *c == ':' || static_cast<unsigned char>(*c) < 0x20) {
            error = std::string("the output must be a plain file name or an absolute path: ") + path;
            return false;
        }
    }
    if (std::strcmp(path, ".") == 0 || std::strcmp(path, "..") == 0 || std::strstr(path, "..")) {
        error = std::string("the output must be a plain file name or an absolute path: ") + path;
        return false;
    }
    return true;
}

bool checkText(const char* text, int length, std::string& error)
{
    if (!text) {
        error = "no text";
        return false;
    }
    // The range comes before strnlen, since a negative length would turn into a huge size_t there.
    if (length < 1 || length > MaxLength) {
        error = "the text length " + std::to_string(length) + " is not between 1 and " + std::to_string(MaxLength);
        return false;
    }
    // strnlen reads at most `length` bytes. "ABC" with length 5 yields 3 and is refused.
    if (::strnlen(text, static_cast<size_t>(length)) != static_cast<size_t>(length)) {
        error = "the text is shorter than its length";
        return false;
    }
    return true;
}

bool encode(const char* text, int length, int shape, Bmp24& picture, std::string& error)
{
    std::unique_ptr<DmtxEncode, EncodeDeleter> encoder(dmtxEncodeCreate());
    if (!encoder) {
        error = "out of memory";
        return false;
    }
    // The copy loop below relies on this packing and on the unflipped row order.
    dmtxEncodeSetProp(encoder.get(), DmtxPropPixelPacking, DmtxPack24bppRGB);
    dmtxEncodeSetProp(encoder.get(), DmtxPropImageFlip, DmtxFlipNone);
    dmtxEncodeSetProp(encoder.get(), DmtxPropModuleSize, ModulePixels);
    dmtxEncodeSetProp(encoder.get(), DmtxPropMarginSize, MarginPixels);
    dmtxEncodeSetProp(
        encoder.get(), DmtxPropSizeRequest, shape == MAKEDM_SHAPE_SQUARE ? DmtxSymbolSquareAuto : DmtxSymbolRectAuto);
    auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(text));
    if (dmtxEncodeDataMatrix(encoder.get(), length, bytes) != DmtxPass || !encoder->image) {
        error = "the text does not fit a Data Matrix symbol";
        return false;
    }
    // The encoder owns this image and frees it on return, so the pixels are copied into the
    // picture.
    const DmtxImage* image = encoder->image;
    const int width = dmtxImageGetProp(encoder->image, DmtxPropWidth);
    const int height = dmtxImageGetProp(encoder->image, DmtxPropHeight);
    // Rows are stepped by the library's own row size, so padding after the pixels would not shift
    // the picture.
    const int rowBytes = dmtxImageGetProp(encoder->image, DmtxPropRowSizeBytes);
    if (!platform::jpgvsbmp::checkDimensions(width, height, error))
        return false;
    picture = Bmp24::blank(width, height);
    // The encoder's rows run top-down in RGB; the BMP's bottom-up in BGR.
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = image->pxl + static_cast<size_t>(y) * rowBytes;
        // With a height of 70, source row 0 goes to row 69 and source row 69 to row 0.
        uint8_t* to = picture.row(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return true;
}

} // namespace

extern "C" {

int Make(const char* text, int length, int shape, const char* outputFile, int format)
{
    // Leaves an empty text after a successful call.
    lastError().clear();
    // No exception may cross the C interface, so one thrown by a step becomes a message and -1.
    try {
        std::string error;
        Bmp24 picture;
        if (shape != MAKEDM_SHAPE_SQUARE && shape != MAKEDM_SHAPE_RECTANGLE)
            error = "unknown symbol shape " + std::to_string(shape);
        else if (format != MAKEDM_FORMAT_BMP)
            error = "unknown output format " + std::to_string(format);
        else if (checkText(text, length, error) && checkOutput(outputFile, error) &&
                 encode(text, length, shape, picture, error) &&
                 platform::jpgvsbmp::writeBmp24(outputFile, picture, error))
            return 0;
        // Reached only on failure; shape 7, for example, leaves "Make: unknown symbol shape 7".
        lastError() = "Make: " + error;
    } catch (const std::exception& e) {
        lastError() = std::string("Make: ") + e.what();
    } catch (...) {
        lastError() = "Make: unexpected failure";
    }
    return -1;
}

const char* MakeDM_GetErrorStr(void)
{
    return lastError().c_str();
}

} // extern "C"
