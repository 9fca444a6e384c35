// The JPEG decoder at full size and DCT-scaled, as the shot and the preview
// decode, and the decode of a part, as the head crop reads a camera's
// picture, either turned on the way; the input's first byte picks the scale,
// the part and the turn.
#include "platform/jpgvsbmp/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    namespace bmp = platform::jpgvsbmp;
    const uint8_t pick = data[0];
    ++data;
    --size;
    bmp::Bmp24 image;
    std::string error;
    const int turns = pick >> 6;
    (void)bmp::decodeJpegTurnedMemory(data, size, image, turns, error, 1 << (pick % 4));
    int width = 0;
    int height = 0;
    if (bmp::readJpegSize(data, size, width, height, error)) {
        // A quarter of the picture, at one of its corners or its middle.
        const int corner = (pick >> 2) % 5;
        const bmp::PixelRect wanted{corner == 4 ? width * 3 / 8 : (corner & 1) * width * 3 / 4,
                                    corner == 4 ? height * 3 / 8 : (corner >> 1) * height * 3 / 4,
                                    width / 4 + 1,
                                    height / 4 + 1};
        bmp::PixelRect held;
        (void)bmp::decodeJpegRegion(data, size, wanted, image, held, error, turns);
    }
    return 0;
}
