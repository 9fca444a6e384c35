#include "HeadCrop.h"
#include "HeadFinder.h"

#include "platform/base/ThreadSlot.h"
#include "platform/jpgvsbmp/ImageCodec.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// A caller's copy of the picture serves the near look when it is large enough.
static_assert(HEADCROP_SEEN_SIDE == 2 * searchSide(Look::Near));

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

// The rectangle of the picture, in full-size pixels, that becomes the photo
// of a head placed so.
struct CropRect
{
    double x;
    double y;
    double width;
    double height;
};

CropRect cropOf(const HeadPlace& head, const PhotoSpec& spec)
{
    // Ratios arrive in single precision and widen before they multiply.
    const double width = head.faceWidth * static_cast<double>(spec.widthRatio);
    return {head.centreX - width / 2,
            head.hairTop - head.faceWidth * static_cast<double>(spec.topRatio),
            width,
            width * spec.height / spec.width};
}

// Columns and rows a crop reads: its rectangle, cut to the picture.
bmp::PixelRect pixelsOf(const CropRect& crop, int width, int height)
{
    const int left = std::clamp(static_cast<int>(std::floor(crop.x)), 0, width - 1);
    const int top = std::clamp(static_cast<int>(std::floor(crop.y)), 0, height - 1);
    const int right = std::clamp(static_cast<int>(std::ceil(crop.x + crop.width)), left, width - 1);
    const int bottom = std::clamp(static_cast<int>(std::ceil(crop.y + crop.height)), top, height - 1);
    return {left, top, right - left + 1, bottom - top + 1};
}

bmp::PixelRect unite(const bmp::PixelRect& a, const bmp::PixelRect& b)
{
    const int left = std::min(a.left, b.left);
    const int top = std::min(a.top, b.top);
    return {left,
            top,
            std::max(a.left + a.width, b.left + b.width) - left,
            std::max(a.top + a.height, b.top + b.height) - top};
}

bool covers(const bmp::PixelRect& outer, const bmp::PixelRect& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.left + inner.width <= outer.left + outer.width &&
           inner.top + inner.height <= outer.top + outer.height;
}

int writePhoto(const PictureView& picture, const HeadPlace& head, const char* targetPath, const PhotoSpec& spec)
{
    const CropRect crop = cropOf(head, spec);
    const bmp::Bmp24 photo = cutAndScale(picture, crop.x, crop.y, crop.width, crop.height, spec.width, spec.height);
    std::string error;
    if (!bmp::encodeJpeg(targetPath, photo, spec.quality, spec.dpi > 0 ? spec.dpi : 72, error))
        return fail(HEADCROP_WRITE_FAILED, error);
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
    return writePhoto(picture, head, targetPath, spec);
}

// The JPEG's pixels are made only where they are needed: the face is looked
// for on a DCT-scaled decode (a quarter or an eighth of a camera's picture
// costs little more than reading its data), and only the part round the head
// that placing it and the photo read is decoded at full size.
//
// A picture that is to be turned is searched on a turned decode; its part
// round the head is decoded from the picture as it is and turned then.
struct JpegSource
{
    const std::vector<uint8_t>& bytes;
    int turns; // quarter turns clockwise
    // A DCT-scaled decode of the turned picture the caller holds, if any.
    std::optional<SearchCopy> seen;
};

std::optional<FaceSearch>
searchJpeg(const JpegSource& source, int width, int height, const HaarCascade& cascade, Look look, std::string& error)
{
    // The smallest decode at least twice the size of the look's copy: each
    // pixel of that copy then has a few of the decode's behind it, and the
    // detector finds the box it finds on the picture itself.
    int scale = 8;
    while (scale > 1 && (std::max(width, height) + scale - 1) / scale < 2 * searchSide(look))
        scale /= 2;
    if (source.seen && source.seen->scale <= scale)
        return searchFace(*source.seen, cascade, look);
    bmp::Bmp24 copy;
    if (!bmp::decodeJpegTurnedMemory(source.bytes.data(), source.bytes.size(), copy, source.turns, error, scale))
        return std::nullopt;
    return searchFace(SearchCopy{copy, scale, width, height}, cascade, look);
}

// The caller's decode of the turned width x height picture, when it is one
// a DCT-scaled decode gives.
std::optional<SearchCopy> seenCopy(const PictureView& seen, int width, int height)
{
    for (int scale = 1; scale <= 8; scale *= 2) {
        if (seen.width == (width + scale - 1) / scale && seen.height == (height + scale - 1) / scale)
            return SearchCopy{seen, scale, width, height};
    }
    return std::nullopt;
}

int cropJpeg(const std::vector<uint8_t>& bytes,
             int turns,
             const PictureView* seen,
             const std::string& sourceName,
             const char* targetPath,
             const HaarCascade& cascade,
             const PhotoSpec& spec)
{
    std::string error;
    int width = 0;
    int height = 0;
    if (!bmp::readJpegSize(bytes.data(), bytes.size(), width, height, error))
        return fail(HEADCROP_BAD_PICTURE, error + ": " + sourceName);
    // From here on, the sizes of the turned picture.
    if (turns % 2 != 0)
        std::swap(width, height);
    JpegSource source{bytes, turns, std::nullopt};
    if (seen && !(source.seen = seenCopy(*seen, width, height)))
        return fail(HEADCROP_BAD_ARGUMENT, "the decoded copy is not a scaled decode of " + sourceName);
    // The far look only when the near one finds no face.
    std::optional<FaceSearch> found = searchJpeg(source, width, height, cascade, Look::Near, error);
    if (!found && error.empty())
        found = searchJpeg(source, width, height, cascade, Look::Far, error);
    if (!error.empty())
        return fail(HEADCROP_BAD_PICTURE, error + ": " + sourceName);
    if (!found)
        return fail(HEADCROP_NO_HEAD, "no face found in " + sourceName);

    // Every crop the head's placement can give lies within these bounds: the
    // face's width and the hair's top are placed within the limits the
    // search sets, and the photo grows with the face.
    const Placement reach = placementOf(*found, width, height);
    HeadPlace bound;
    bound.centreX = (found->found.x + found->found.width / 2.0) * found->scale;
    bmp::PixelRect wanted = reach.area;
    for (const double face : {reach.narrowestFace, reach.widestFace}) {
        for (const double hair : {reach.highestHair, reach.lowestHair}) {
            bound.faceWidth = face;
            bound.hairTop = hair;
            wanted = unite(wanted, pixelsOf(cropOf(bound, spec), width, height));
        }
    }
    bmp::Bmp24 part;
    bmp::PixelRect held;
    if (!bmp::decodeJpegRegion(bytes.data(), bytes.size(), wanted, part, held, error, turns))
        return fail(HEADCROP_BAD_PICTURE, error + ": " + sourceName);
    const HeadPlace head = placeHead(PictureView(width, height, part, held), *found);
    // Should the photo reach beyond the bounds after all, its part is decoded.
    const bmp::PixelRect needed = pixelsOf(cropOf(head, spec), width, height);
    if (!covers(wanted, needed) &&
        !bmp::decodeJpegRegion(bytes.data(), bytes.size(), unite(wanted, needed), part, held, error, turns))
        return fail(HEADCROP_BAD_PICTURE, error + ": " + sourceName);
    return writePhoto(PictureView(width, height, part, held), head, targetPath, spec);
}

int cropJpegFile(const char* sourcePath,
                 int turns,
                 const PictureView* seen,
                 const char* targetPath,
                 const HaarCascade& cascade,
                 const PhotoSpec& spec)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!bmp::readWholeFile(sourcePath, bytes, bmp::kMaxJpegBytes, error))
        return fail(HEADCROP_BAD_PICTURE, error);
    return cropJpeg(bytes, turns, seen, sourcePath, targetPath, cascade, spec);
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
        if (bmp::startsAsJpeg(sourcePath))
            return cropJpegFile(sourcePath, 0, nullptr, targetPath, *cascade, spec);
        bmp::Bmp24 picture;
        if (!bmp::readPicture(sourcePath, picture, error))
            return fail(HEADCROP_BAD_PICTURE, error);
        return cropPicture(picture, sourcePath, targetPath, *cascade, spec);
    });
}

int HeadCropTurnedJpegByRatio(const char* sourcePath,
                              int quarterTurnsClockwise,
                              const unsigned char* seenPixels,
                              int seenWidth,
                              int seenHeight,
                              int seenStride,
                              const char* targetPath,
                              const char* modelPath,
                              int photoWidth,
                              int photoHeight,
                              float widthRatio,
                              float topRatio,
                              int quality,
                              int dpi)
{
    return guarded("HeadCropTurnedJpegByRatio", [&] {
        const PhotoSpec spec{photoWidth, photoHeight, widthRatio, topRatio, quality, dpi};
        if (!sourcePath || !*sourcePath)
            return fail(HEADCROP_BAD_ARGUMENT, "a path is missing");
        if (quarterTurnsClockwise < 0 || quarterTurnsClockwise > 3)
            return fail(HEADCROP_BAD_ARGUMENT, "turn out of range");
        if (const int bad = checkArguments(targetPath, modelPath, spec))
            return bad;
        std::string error;
        if (seenPixels &&
            (!bmp::checkPictureSize(seenWidth, seenHeight, "decoded copy", error) || seenStride < 3 * seenWidth))
            return fail(HEADCROP_BAD_ARGUMENT, error.empty() ? "the decoded copy's rows are short" : error);
        if (!bmp::startsAsJpeg(sourcePath))
            return fail(HEADCROP_BAD_PICTURE, std::string("not a JPEG: ") + sourcePath);
        const auto cascade = loadCascade(modelPath, error);
        if (!cascade)
            return fail(HEADCROP_NO_MODEL, error);
        const PictureView seen(seenWidth, seenHeight, seenStride, seenPixels);
        return cropJpegFile(
            sourcePath, quarterTurnsClockwise, seenPixels ? &seen : nullptr, targetPath, *cascade, spec);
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
