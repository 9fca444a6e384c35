// The JPEG decoder at full size and DCT-scaled, as the shot and the preview
// decode; the input's first byte picks the scale.
#include "platform/jpgvsbmp/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    platform::jpgvsbmp::Bmp24 image;
    std::string error;
    (void)platform::jpgvsbmp::decodeJpegMemory(data + 1, size - 1, image, error, 1 << (data[0] % 4));
    return 0;
}
