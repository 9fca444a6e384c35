/*
 * Offers background replacement on BMP files to C callers. fillBK reads the source picture, works
 * out one alpha mask and writes the replaced picture, then a second one in the side colour if a
 * side path is given. Exceptions raised on the way become a return of -1, and the reason is stored
 * for ReplaceBK_GetErrorStr.
 */
#include "BackgroundReplacer.h"
#include "ReplaceBK.h"

#include "platform/base/ThreadSlot.h"

#include <string>

using namespace platform::replacebk;
namespace bmp = platform::jpgvsbmp;

namespace {

platform::ThreadSlot<std::string> lastErrors;

std::string& lastError()
{
    return lastErrors.get();
}

int replace(const char* sourcePath,
            const char* targetPath,
            uint32_t colour,
            const char* sidePath,
            uint32_t sideColour,
            const ReplaceSettings& base,
            std::string& error)
{
    if (!sourcePath || !*sourcePath || !targetPath || !*targetPath) {
        error = "a path is missing";
        return -1;
    }
    bmp::Bmp24 picture;
    if (!bmp::readBmp24(sourcePath, picture, error))
        return -1;
    ReplaceSettings settings = base;
    settings.colour = colour;
    const std::vector<uint8_t> alpha = backgroundAlpha(picture, settings);
    if (!bmp::writeBmp24(targetPath, replaceBackground(picture, alpha, settings), error))
        return -1;
    // The same mask serves both pictures. The target is written first, so a failure here returns
    // -1 with the target already on disk.
    if (sidePath && *sidePath && !bmp::writeBmp24(sidePath, paintBackground(picture, alpha, sideColour), error))
        return -1;
    return 0;
}

} // namespace

extern "C" {

int fillBK(const char* sourcePath,
           const char* targetPath,
           uint32_t colour,
           const char* sidePath,
           uint32_t sideColour,
           int edgeShrink,
           int similarity,
           int featherRadius,
           int strength,
           int /*flag*/)
{
    // After a success the error text is empty instead of telling of an earlier failure.
    lastError().clear();
    std::string error;
    try {
        const ReplaceSettings settings{colour, edgeShrink, similarity, featherRadius, strength != 0};
        if (replace(sourcePath, targetPath, colour, sidePath, sideColour, settings, error) == 0)
            return 0;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unexpected failure";
    }
    lastError() = "fillBK: " + error;
    return -1;
}

const char* ReplaceBK_GetErrorStr(void)
{
    // The pointer leads into the stored string, which a later fillBK may change; callers copy the
    // text before calling again.
    return lastError().c_str();
}

} // extern "C"
