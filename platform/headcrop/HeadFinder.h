#pragma once

#include "HaarCascade.h"

#include "platform/jpgvsbmp/BmpFormat.h"

#include <memory>
#include <string>

namespace platform::headcrop {

// A 24-bit picture in the BMP memory layout (rows bottom-up, blue, green,
// red) that someone else holds: a decoded file, or a caller's picture in
// memory. It must outlive the calls that read it.
struct PictureView
{
    int width = 0;
    int height = 0;
    int stride = 0;
    const uint8_t* pixels = nullptr;

    PictureView(int w, int h, int rowBytes, const uint8_t* data)
        : width(w)
        , height(h)
        , stride(rowBytes)
        , pixels(data)
    {}
    // Every picture is also a view of itself.
    PictureView(const jpgvsbmp::Bmp24& picture)
        : PictureView(picture.width, picture.height, picture.stride, picture.pixels.data())
    {}
    const uint8_t* row(int storedRow) const { return pixels + static_cast<size_t>(storedRow) * stride; }
};

// Where the head is, in pixels of the full picture.
struct HeadPlace
{
    double centreX = 0;   // middle of the face
    double faceWidth = 0; // cheek to cheek
    double hairTop = 0;   // first row of the hair (top of the head)
    Box face;             // the detector's face box
};

// A reduced copy of the picture for finding things in: grey and colour,
// rows top-down, `scale` full-size pixels per reduced pixel.
struct ReducedPicture
{
    GreyImage grey;
    std::vector<uint8_t> rgb; // three bytes per pixel, red first
    double scale = 1;
};

// Averages blocks of the picture down to at most maxSide pixels on the
// longer side (one pass over the rows, every other pixel of a block).
ReducedPicture reducePicture(const PictureView& picture, int maxSide);

// Finds the face with the cascade and the top of the hair above it. False
// when no face is found.
bool findHead(const PictureView& picture, const HaarCascade& cascade, HeadPlace& place);

// The rectangle (x, y, w, h) of the picture, in full-size pixels and possibly
// reaching past its edges (which repeat), averaged down or interpolated up to
// width × height.
jpgvsbmp::Bmp24 cutAndScale(const PictureView& picture, double x, double y, double w, double h, int width, int height);

// The cascade read from a model file, read once per path and shared.
std::shared_ptr<const HaarCascade> loadCascade(const std::string& path, std::string& error);

} // namespace platform::headcrop
