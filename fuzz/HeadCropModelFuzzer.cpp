// The head-crop library's model reader; a model it accepts is run over a
// small picture, so that a bad index or a loop of nodes shows.
#include "platform/headcrop/HaarCascade.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::headcrop;
    HaarCascade cascade;
    std::string error;
    if (!cascade.load(std::string(reinterpret_cast<const char*>(data), size), error))
        return 0;
    static const GreyImage picture = [] {
        GreyImage image;
        image.width = image.height = 48;
        for (int i = 0; i < image.width * image.height; ++i)
            image.pixels.push_back(static_cast<uint8_t>(i * 7 % 251));
        return image;
    }();
    (void)cascade.detect(picture, 0, 0);
    return 0;
}
