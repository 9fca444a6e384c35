#pragma once

#include "CardTemplate.h"

class QPainter;

namespace printcard {

struct CardJob;

// Which sides of the card are printed, as the card print asks for them:
// 1 front, 2 back, 3 both.
enum class CardSides
{
    Front = 1,
    Back = 2,
    Both = 3
};

// Draws one side of a card onto a painter whose device has `dotsPerMm` dots
// per millimetre, the card's top left corner at the device's origin. With a
// job the fields print its values and the photo box its photo; without one
// (a preview of the template) they show their column names and a grey box.
// Any thread; one painter at a time.
void drawSide(QPainter& painter, const std::vector<CardItem>& items, const CardJob* job, double dotsPerMm);

// The largest photo drawn, in pixels a side; a larger picture is left out.
inline constexpr int MaxPhotoPixels = 10000;

} // namespace printcard
