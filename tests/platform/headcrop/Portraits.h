#pragma once

#include <QImage>
#include <QPointF>
#include <QString>

#include <vector>

// Test portraits with a known head: the sample portrait with its
// hand-marked face, and pictures composed from its head on other backdrops,
// sizes and light, where the marked points move with the head.
namespace portraits {

// Points that bound the head: every part of the face (eyes, mouth) lies
// between the cheeks and between the top of the hair and the chin.
struct KeyPoints
{
    QPointF hairTop;
    QPointF chin;
    QPointF leftCheek;
    QPointF rightCheek;
    QPointF leftEye;
    QPointF rightEye;

    double faceWidth() const { return rightCheek.x() - leftCheek.x(); }
};

// The picture in RGB888, converted pixel by pixel.
QImage asRgb888(const QImage& source);

// The sample portrait as shipped (512 x 512) and its points, marked by hand;
// a missing sample throws, naming the file (see testsupport::fixtureImage).
QImage samplePortrait();
KeyPoints samplePoints();

enum class Backdrop
{
    Plain,         // a studio wall
    Busy,          // stripes and checks round a plain space about the head
    BusyAtTheHair, // stripes and checks right up to the hair
};

struct PortraitSpec
{
    int width = 640;
    int height = 480;
    double faceShare = 0.2; // face width as a share of the picture height
    double centreX = 0.5;   // face centre as a share of the width
    double hairTopY = 0.12; // top of the hair as a share of the height
    Backdrop backdrop = Backdrop::Plain;
    double lightLeft = 1.0;  // brightness at the left edge, falling or rising
    double lightRight = 1.0; // linearly to the right edge
    bool darkHair = false;   // the sitter's hair dyed near black
    bool glasses = false;    // dark rims round both eyes
};

struct Portrait
{
    QImage image; // RGB888
    KeyPoints points;
};

// Paints the sample head (hair, face, neck and collar, with soft edges) onto
// a backdrop of the given size at the given place and light.
Portrait makePortrait(const QImage& sample, const PortraitSpec& spec);

// Small pure green squares on the chin and the cheeks, which a crop either
// holds or not; size in pixels of the picture. The hair is left unmarked, so
// that a mark cannot move the edge the finder looks for.
void drawMarkers(QImage& image, const KeyPoints& points, int size);

// Centres of the green marks in a picture, biggest first (marks of at least
// minPixels pixels).
std::vector<QPointF> findMarkers(const QImage& image, int minPixels = 6);

} // namespace portraits
