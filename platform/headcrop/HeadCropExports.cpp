#include "HeadCrop.h"
#include "HeadFinder.h"

#include "platform/jpgvsbmp/ImageCodec.h"

#include <cmath>
#include <string>

using namespace platform::headcrop;
namespace bmp = platform::jpgvsbmp;

namespace {

thread_local std::string lastError;

// Sizes beyond any photo preset are refused rather than allocated.
constexpr int kMaxPhotoSide = 10000;

int fail(int code, const std::string& message)
{
    lastError = "HeadCropByRatio: " + message;
    return code;
}

int cropByRatio(const char* sourcePath,
                const char* targetPath,
                const char* modelPath,
                int photoWidth,
                int photoHeight,
                float widthRatio,
                float topRatio,
                int quality,
                int dpi)
{
    if (!sourcePath || !*sourcePath || !targetPath || !*targetPath || !modelPath || !*modelPath)
        return fail(HEADCROP_BAD_ARGUMENT, "a path is missing");
    if (photoWidth <= 0 || photoHeight <= 0 || photoWidth > kMaxPhotoSide || photoHeight > kMaxPhotoSide)
        return fail(HEADCROP_BAD_ARGUMENT, "photo size out of range");
    if (!std::isfinite(widthRatio) || widthRatio <= 0 || widthRatio > 50 || !std::isfinite(topRatio) ||
        std::fabs(topRatio) > 50)
        return fail(HEADCROP_BAD_ARGUMENT, "ratio out of range");
    std::string error;
    const auto cascade = loadCascade(modelPath, error);
    if (!cascade)
        return fail(HEADCROP_NO_MODEL, error);
    bmp::Bmp24 picture;
    if (!bmp::readPicture(sourcePath, picture, error))
        return fail(HEADCROP_BAD_PICTURE, error);
    HeadPlace head;
    if (!findHead(picture, *cascade, head))
        return fail(HEADCROP_NO_HEAD, std::string("no face found in ") + sourcePath);
    // Ratios arrive in single precision and widen before they multiply.
    const double cropWidth = head.faceWidth * static_cast<double>(widthRatio);
    const double cropHeight = cropWidth * photoHeight / photoWidth;
    const double cropX = head.centreX - cropWidth / 2;
    const double cropY = head.hairTop - head.faceWidth * static_cast<double>(topRatio);
    const bmp::Bmp24 photo = cutAndScale(picture, cropX, cropY, cropWidth, cropHeight, photoWidth, photoHeight);
    if (!bmp::encodeJpeg(targetPath, photo, quality, dpi > 0 ? dpi : 72, error))
        return fail(HEADCROP_WRITE_FAILED, error);
    return HEADCROP_OK;
}

} // namespace

extern "C" {

int HeadCropByRatio(const char* sourcePath,
                    const char* targetPath,
                    const char* modelPath,
                    int photoWidth,
                    int photoHeight,
                    float widthRatio,
                    float topRatio,
                    int quality,
                    int dpi,
                    int /*finalFlag*/,
                    int /*mode*/)
{
    lastError.clear();
    try {
        return cropByRatio(
            sourcePath, targetPath, modelPath, photoWidth, photoHeight, widthRatio, topRatio, quality, dpi);
    } catch (const std::exception& e) {
        return fail(HEADCROP_BAD_PICTURE, e.what());
    } catch (...) {
        return fail(HEADCROP_BAD_PICTURE, "unexpected failure");
    }
}

const char* HeadCrop_GetErrorStr(void)
{
    return lastError.c_str();
}

} // extern "C"
