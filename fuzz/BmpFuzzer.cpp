// The BMP reader, from memory (as the image libraries take a picture) and
// from a file (as every shot's work picture is read).
#include "FuzzFiles.h"

#include "platform/jpgvsbmp/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace bmp = platform::jpgvsbmp;
    bmp::Bmp24 image;
    std::string error;
    (void)bmp::parseBmp24(data, size, image, error);
    const QByteArray path = fuzzfiles::write(QStringLiteral("fuzz.bmp"), data, size).toUtf8();
    (void)bmp::readPicture(path.constData(), image, error);
    int width = 0;
    int height = 0;
    (void)bmp::readBmpSize(path.constData(), width, height, error);
    return 0;
}
