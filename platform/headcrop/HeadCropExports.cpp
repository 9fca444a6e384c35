#include "HeadCrop.h"
#include "HeadFinder.h"

#include "platform/base/ThreadSlot.h"
#include "platform/jpgvsbmp/ImageCodec.h"

#include <cmath>
#include <string>

using namespace platform::headcrop;
namespace bmp = platform::jpgvsbmp;

namespace {

platform::ThreadSlot<std::string> lastErrors;

std::string& lastError()
{
    return lastErrors.get();
}
// The entry running on this thread, which names each failure.
// The entry point a thread is in, for its error texts.
struct EntryName
{
    const char* name = "HeadCropByRatio";
};
platform::ThreadSlot<EntryName> entryNames;

const char*& entryName()
{
    return entryNames.get().name;
}

// Sizes beyond any photo preset are refused rather than allocated.
constexpr int kMaxPhotoSide = 10000;

int fail(int code, const std::string& message)
{
    lastError() = std::string(entryName()) + ": " + message;
    return code;
}

// The photo both entries are asked for.
struct PhotoSpec
{
    int width;
    int height;
    float widthRatio;
    float topRatio;
    int quality;
    int dpi;
};

// The arguments both entries share; HEADCROP_OK when they are sound.
int checkArguments(const char* targetPath, const char* modelPath, const PhotoSpec& spec)
{
    if (!targetPath || !*targetPath || !modelPath || !*modelPath)
        return fail(HEADCROP_BAD_ARGUMENT, "a path is missing");
    if (spec.width <= 0 || spec.height <= 0 || spec.width > kMaxPhotoSide || spec.height > kMaxPhotoSide)
        return fail(HEADCROP_BAD_ARGUMENT, "photo size out of range");
    if (!std::isfinite(spec.widthRatio) || spec.widthRatio <= 0 || spec.widthRatio > 50 ||
        !std::isfinite(spec.topRatio) || std::fabs(spec.topRatio) > 50)
        return fail(HEADCROP_BAD_ARGUMENT, "ratio out of range");
    return HEADCROP_OK;
}

int cropPicture(const PictureView& picture,
                const std::string& sourceName,
                const char* targetPath,
                const HaarCascade& cascade,
                const PhotoSpec& spec)
{
    HeadPlace head;
    if (!findHead(picture, cascade, head))
        return fail(HEADCROP_NO_HEAD, "no face found in " + sourceName);
    // Ratios arrive in single precision and widen before they multiply.
    const double cropWidth = head.faceWidth * static_cast<double>(spec.widthRatio);
    const double cropHeight = cropWidth * spec.height / spec.width;
    const double cropX = head.centreX - cropWidth / 2;
    const double cropY = head.hairTop - head.faceWidth * static_cast<double>(spec.topRatio);
    const bmp::Bmp24 photo = cutAndScale(picture, cropX, cropY, cropWidth, cropHeight, spec.width, spec.height);
    std::string error;
    if (!bmp::encodeJpeg(targetPath, photo, spec.quality, spec.dpi > 0 ? spec.dpi : 72, error))
        return fail(HEADCROP_WRITE_FAILED, error);
    return HEADCROP_OK;
}

// Runs an entry's body; nothing thrown crosses the library's edge.
template <typename Body> int guarded(const char* name, Body body)
{
    entryName() = name;
    lastError().clear();
    try {
        return body();
    } catch (const std::exception& e) {
        return fail(HEADCROP_BAD_PICTURE, e.what());
    } catch (...) {
        return fail(HEADCROP_BAD_PICTURE, "unexpected failure");
    }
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
    return guarded("HeadCropByRatio", [&] {
        const PhotoSpec spec{photoWidth, photoHeight, widthRatio, topRatio, quality, dpi};
        if (!sourcePath || !*sourcePath)
            return fail(HEADCROP_BAD_ARGUMENT, "a path is missing");
        if (const int bad = checkArguments(targetPath, modelPath, spec))
            return bad;
        std::string error;
        const auto cascade = loadCascade(modelPath, error);
        if (!cascade)
            return fail(HEADCROP_NO_MODEL, error);
        bmp::Bmp24 picture;
        if (!bmp::readPicture(sourcePath, picture, error))
            return fail(HEADCROP_BAD_PICTURE, error);
        return cropPicture(picture, sourcePath, targetPath, *cascade, spec);
    });
}

int HeadCropPixelsByRatio(const unsigned char* pixels,
                          int width,
                          int height,
                          int stride,
                          const char* targetPath,
                          const char* modelPath,
                          int photoWidth,
                          int photoHeight,
                          float widthRatio,
                          float topRatio,
                          int quality,
                          int dpi)
{
    return guarded("HeadCropPixelsByRatio", [&] {
        const PhotoSpec spec{photoWidth, photoHeight, widthRatio, topRatio, quality, dpi};
        if (const int bad = checkArguments(targetPath, modelPath, spec))
            return bad;
        std::string error;
        if (!pixels || !bmp::checkPictureSize(width, height, "picture", error) || stride < 3 * width)
            return fail(HEADCROP_BAD_PICTURE, error.empty() ? "the picture's rows are missing or short" : error);
        const auto cascade = loadCascade(modelPath, error);
        if (!cascade)
            return fail(HEADCROP_NO_MODEL, error);
        return cropPicture(PictureView(width, height, stride, pixels), "the picture", targetPath, *cascade, spec);
    });
}

const char* HeadCrop_GetErrorStr(void)
{
    return lastError().c_str();
}

} // extern "C"
