#pragma once

#include "HaarCascade.h"

#include "platform/jpgvsbmp/BmpFormat.h"
#include "platform/jpgvsbmp/ImageCodec.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::headcrop {

// A 24-bit picture in the BMP memory layout (rows bottom-up, blue, green,
// red) that someone else holds: a decoded file, or a caller's picture in
// memory, or only a part of one (a region decoded from a file). It must
// outlive the calls that read it.
struct PictureView
{
    int width = 0; // the whole picture
    int height = 0;
    int stride = 0;
    const uint8_t* pixels = nullptr; // the rows held, bottom-up
    jpgvsbmp::PixelRect held;        // where they lie in the whole picture

    PictureView(int w, int h, int rowBytes, const uint8_t* data)
        : width(w)
        , height(h)
        , stride(rowBytes)
        , pixels(data)
        , held{0, 0, w, h}
    {}
    // Every picture is also a view of itself.
    PictureView(const jpgvsbmp::Bmp24& picture)
        : PictureView(picture.width, picture.height, picture.stride, picture.pixels.data())
    {}
    // A part of a picture of width x height, as `held` places it.
    PictureView(int w, int h, const jpgvsbmp::Bmp24& part, const jpgvsbmp::PixelRect& place)
        : width(w)
        , height(h)
        , stride(part.stride)
        , pixels(part.pixels.data())
        , held(place)
    {}
    // The pixel in column x of top-down row y of the whole picture, which
    // the view must hold; the pixels right of it follow.
    const uint8_t* at(int x, int y) const
    {
        return pixels + static_cast<size_t>(held.top + held.height - 1 - y) * stride +
               3 * static_cast<size_t>(x - held.left);
    }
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

// A picture of width x height to search for the face in: the picture itself
// (scale 1), or a copy of it reduced by `scale` (a DCT-scaled decode, say).
// The view must hold the whole of it.
struct SearchCopy
{
    PictureView picture;
    int scale;
    int width;
    int height;
};

// Averages blocks of the picture down to at most maxSide pixels on the
// longer side (one pass over the rows, every other pixel of a block; from a
// reduced copy, the copy's pixels that cover each block).
ReducedPicture reducePicture(const SearchCopy& search, int maxSide);

// What the search of a reduced copy found: the face in full-size pixels,
// and the hair's top to within a row of the copy that was searched.
struct FaceSearch
{
    Box found;             // the detector's box in the copy
    Box face;              // and at full size
    double coarseHair = 0; // the hair's top, in rows of the copy
    double scale = 1;      // full-size pixels per pixel of the copy
};

// How closely a search looks: near for the face of a sitter in front of
// the camera, far for one further away.
enum class Look
{
    Near,
    Far
};
// The longer side of the reduced copy a look searches: a copy to search
// need not be larger.
constexpr int searchSide(Look look)
{
    constexpr int kDetectionSide = 320;
    return look == Look::Near ? kDetectionSide : 2 * kDetectionSide;
}

// Looks for the face in `search`. Empty when no face is found.
std::optional<FaceSearch> searchFace(const SearchCopy& search, const HaarCascade& cascade, Look look);

// Places the head found by searchFace at full size. The picture's view must
// hold at least placementOf(found, …).area of it.
HeadPlace placeHead(const PictureView& picture, const FaceSearch& found);

// The full-size rows and columns placeHead reads, and the limits between
// which it places the face's width and the hair's top.
struct Placement
{
    jpgvsbmp::PixelRect area;
    double narrowestFace = 0;
    double widestFace = 0;
    double highestHair = 0;
    double lowestHair = 0;
};
Placement placementOf(const FaceSearch& found, int width, int height);

// Finds the face with the cascade and the top of the hair above it, on a
// view that holds the whole picture. False when no face is found.
bool findHead(const PictureView& picture, const HaarCascade& cascade, HeadPlace& place);

// The rectangle (x, y, w, h) of the picture, in full-size pixels and possibly
// reaching past its edges (which repeat), averaged down or interpolated up to
// width × height. The view must hold the rectangle, cut to the picture.
jpgvsbmp::Bmp24 cutAndScale(const PictureView& picture, double x, double y, double w, double h, int width, int height);

// The cascade read from a model file, read once per path and shared.
std::shared_ptr<const HaarCascade> loadCascade(const std::string& path, std::string& error);

} // namespace platform::headcrop
