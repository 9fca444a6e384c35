/*
 * Runs each conversion as one chain of steps: check the paths, read and decode the source into a
 * Bmp24, then write the target. The chain is a lambda passed to a shared guard, which turns its
 * bool into 0 or -1 and stores the reason for a failure in a per-thread string. That string is the
 * only state kept between calls, and the error getter reads it on the same thread.
 */
#include "BmpFormat.h"
#include "ImageCodec.h"
#include "JpgVSbmp.h"

#include "platform/base/ThreadSlot.h"

#include <cstring>
#include <string>

using namespace platform::jpgvsbmp;

namespace {

platform::ThreadSlot<std::string> lastErrors;

std::string& lastError()
{
    return lastErrors.get();
}

// Compares the path texts only: "a.bmp" and "./a.bmp" count as different, and Mix2 then writes the
// same bytes over the file.
bool sameFile(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

// One guard around every export: arguments checked first, a message that
// starts with the function's name, and nothing thrown across the boundary.
template <typename Body> int guarded(const char* name, Body body)
{
    // After a success the reason is empty, not left over from an earlier failure.
    lastError().clear();
    try {
        std::string error;
        if (body(error))
            return 0;
        lastError() = std::string(name) + ": " + error;
    } catch (const std::exception& e) {
        lastError() = std::string(name) + ": " + e.what();
    } catch (...) {
        lastError() = std::string(name) + ": unexpected failure";
    }
    return -1;
}

bool checkPaths(const char* source, const char* target, std::string& error)
{
    if (!source || !*source || !target || !*target) {
        error = "a path is missing";
        return false;
    }
    return true;
}

} // namespace

extern "C" {

int JpgToBmp(const char* jpegPath, const char* bmpPath)
{
    return guarded("JpgToBmp", [&](std::string& error) {
        Bmp24 image;
        // The first step that fails ends the chain with its reason in error, so the writer runs
        // only on a decoded picture.
        return checkPaths(jpegPath, bmpPath, error) && decodeJpeg(jpegPath, image, error) &&
               writeBmp24(bmpPath, image, error);
    });
}

int BmpToJpg(const char* bmpPath, const char* jpegPath, int quality)
{
    return guarded("BmpToJpg", [&](std::string& error) {
        Bmp24 image;
        // dpiOf needs the header that readBmp24 fills in, so it must come after it.
        return checkPaths(bmpPath, jpegPath, error) && readBmp24(bmpPath, image, error) &&
               encodeJpeg(jpegPath, image, quality, dpiOf(image), error);
    });
}

int JpgToPng(const char* sourcePath, const char* pngPath)
{
    return guarded("JpgToPng", [&](std::string& error) {
        Bmp24 image;
        return checkPaths(sourcePath, pngPath, error) && readPicture(sourcePath, image, error) &&
               encodePng(pngPath, image, error);
    });
}

int Mix2(const char* sourcePath, const char* targetPath)
{
    return guarded("Mix2", [&](std::string& error) {
        std::vector<uint8_t> bytes;
        Bmp24 image;
        if (!checkPaths(sourcePath, targetPath, error) || !readWholeFile(sourcePath, bytes, kMaxJpegBytes, error))
            return false;
        // Whatever does not start with "BM", even an empty file, goes to the JPEG decoder.
        const bool picture = (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
                                 ? parseBmp24(bytes.data(), bytes.size(), image, error)
                                 : decodeJpegMemory(bytes.data(), bytes.size(), image, error);
        if (!picture)
            return false;
        // The decoded image served only as a check; the target gets the source's own bytes.
        return sameFile(sourcePath, targetPath) || writeFileAtomically(targetPath, bytes.data(), bytes.size(), error);
    });
}

const char* JpgVSbmp_GetErrorStr(void)
{
    return lastError().c_str();
}

} // extern "C"
