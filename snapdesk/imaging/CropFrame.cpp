/*
 * Keeps a crop frame as two corners in display coordinates and turns pointer input into moves and
 * resizes of it. A press notes the handle hit and whether the point lies inside; move then only
 * computes a preview, and release writes the result into the corners and ends the drag. Frame and
 * guide values are loaded from and stored in one profile section.
 */
#include "CropFrame.h"

#include "platform/profile/Profile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace snapdesk::imaging {

namespace {

constexpr auto Section = u"cliprgn";
constexpr int MaxCorner = 1 << 20;

bool within(int value, int low, int high)
{
    return low <= value && value <= high;
}

// 100 × height / width, the quotient taken in floating point.
int heightFor(int width, unsigned photoWidth, unsigned photoHeight, double rounding)
{
    if (photoWidth == 0)
        return 0;
    // A rounding of 0.5 gives the nearest pixel and 0.0 cuts the fraction: width 100 for a 300 ×
    // 500 photo gives 167 or 166.
    return static_cast<int>(static_cast<double>(width) * photoHeight / photoWidth + rounding);
}

// The integer a text begins with, as "%d" reads it: blanks, a sign, digits.
std::optional<int> leadingInt(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t[end] == u'-' || t[end] == u'+'))
        ++end;
    const qsizetype digitsFrom = end;
    // isDigit also accepts digits of other scripts, so the code point is held to ASCII; "156px"
    // gives 156.
    while (end < t.size() && t[end].isDigit() && t[end].unicode() < 128)
        ++end;
    if (end == digitsFrom)
        return std::nullopt;
    bool ok = false;
    const int value = t.left(end).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

void CropFrame::reset(unsigned photoWidth, unsigned photoHeight)
{
    frameP1 = {5, 5};
    const int height = photoWidth == 0 ? 0 : static_cast<int>(static_cast<double>(photoHeight) / photoWidth * 100);
    frameP2 = {105, 5 + height};
}

void CropFrame::normalise()
{
    if (frameP2.x() < frameP1.x())
        std::swap(frameP1.rx(), frameP2.rx());
    if (frameP2.y() < frameP1.y())
        std::swap(frameP1.ry(), frameP2.ry());
}

// Handle 1 is at frameP1 and 4 at frameP2, with 2 and 3 at the mixed corners. Where zones overlap
// on a tiny frame, the lowest number wins.
int CropFrame::handleAt(QPoint p) const
{
    const int x1 = frameP1.x(), y1 = frameP1.y(), x2 = frameP2.x(), y2 = frameP2.y();
    // Each zone is 7 × 7 pixels: the left and top edges are in, the right and
    // bottom ones out, so the far corners' zones lie one pixel up and left.
    if (within(p.x(), x1 - 3, x1 + 3) && within(p.y(), y1 - 3, y1 + 3))
        return 1;
    if (within(p.x(), x2 - 4, x2 + 2) && within(p.y(), y1 - 3, y1 + 3))
        return 2;
    if (within(p.x(), x1 - 3, x1 + 3) && within(p.y(), y2 - 4, y2 + 2))
        return 3;
    if (within(p.x(), x2 - 4, x2 + 2) && within(p.y(), y2 - 4, y2 + 2))
        return 4;
    return 0;
}

// The edges are out, so a frame without width or height holds no point. The second test takes a
// frame with both axes reversed.
bool CropFrame::contains(QPoint p) const
{
    const int x1 = frameP1.x(), y1 = frameP1.y(), x2 = frameP2.x(), y2 = frameP2.y();
    return (x1 < p.x() && p.x() < x2 && y1 < p.y() && p.y() < y2) ||
           (x2 < p.x() && p.x() < x1 && y2 < p.y() && p.y() < y1);
}

CropFrame::Cursor CropFrame::handleCursor(int handle)
{
    switch (handle) {
    case 1:
    case 4:
        return Cursor::SizeNWSE;
    case 2:
    case 3:
        return Cursor::SizeNESW;
    default:
        return Cursor::Arrow;
    }
}

// The inside wins while hovering: (7, 7) in a 100-pixel frame starting at (5, 5) shows the move
// cursor although it lies in handle 1's zone.
CropFrame::Cursor CropFrame::cursorAt(QPoint point) const
{
    return contains(point) ? Cursor::SizeAll : handleCursor(handleAt(point));
}

CropFrame::Cursor CropFrame::pressedCursor() const
{
    // A handle's cursor wins over the move's when a press sets both.
    if (activeHandle != 0)
        return handleCursor(activeHandle);
    return moving ? Cursor::SizeAll : Cursor::Arrow;
}

// Shortens whichever side is too long for the photo's proportions. For a 300 × 400 photo and a
// fixed corner at (5, 5), a drag to (65, 125) gives (65, 85), and so does one to (125, 85).
QPoint CropFrame::keepRatio(QPoint dragged, QPoint fixed, unsigned photoWidth, unsigned photoHeight)
{
    if (photoWidth == 0 || photoHeight == 0)
        return dragged;
    const int dx = std::max(1, std::abs(dragged.x() - fixed.x()));
    const int dy = std::max(1, std::abs(dragged.y() - fixed.y()));
    // photoWidth / photoHeight >= dx / dy, compared as products.
    if (uint64_t{photoWidth} * static_cast<uint64_t>(dy) >= static_cast<uint64_t>(dx) * photoHeight) {
        const int height = heightFor(dx, photoWidth, photoHeight, 0.5);
        dragged.setY(fixed.y() < dragged.y() ? fixed.y() + height : fixed.y() - height);
    } else {
        const int width = heightFor(dy, photoHeight, photoWidth, 0.5);
        dragged.setX(fixed.x() < dragged.x() ? fixed.x() + width : fixed.x() - width);
    }
    return dragged;
}

// The corner diagonally opposite the handle stays put during a resize; the default serves handle
// 4.
QPoint CropFrame::fixedCorner(int handle) const
{
    switch (handle) {
    case 1:
        return frameP2;
    case 2:
        return {frameP1.x(), frameP2.y()};
    case 3:
        return {frameP2.x(), frameP1.y()};
    default:
        return frameP1;
    }
}

// One press can set both states, as a handle's zone reaches into the frame. A move measures its
// shift from dragStart.
void CropFrame::press(QPoint point)
{
    moving = contains(point) ? 1 : 0;
    if (moving)
        dragStart = point;
    activeHandle = handleAt(point);
}

// Changes no state, so it can run on each pointer step. A handle's pair comes back as dragged and
// fixed corner, not sorted.
CropFrame::Drag CropFrame::move(QPoint point, const Proportions& proportions) const
{
    if (activeHandle != 0) {
        const QPoint fixed = fixedCorner(activeHandle);
        const QPoint dragged =
            proportions.keepRatio ? keepRatio(point, fixed, proportions.photoWidth, proportions.photoHeight) : point;
        return {std::pair{dragged, fixed}, handleCursor(activeHandle)};
    }
    if (moving) {
        const QPoint shift = point - dragStart;
        return {std::pair{frameP1 + shift, frameP2 + shift}, Cursor::SizeAll};
    }
    return {std::nullopt, cursorAt(point)};
}

std::optional<std::pair<QPoint, QPoint>> CropFrame::release(QPoint point, const Proportions& proportions)
{
    bool changed = false;
    if (moving) {
        const QPoint shift = point - dragStart;
        frameP1 += shift;
        frameP2 += shift;
        moving = 0;
        changed = true;
    }
    if (activeHandle != 0) {
        const QPoint fixed = fixedCorner(activeHandle);
        const QPoint dragged =
            proportions.keepRatio ? keepRatio(point, fixed, proportions.photoWidth, proportions.photoHeight) : point;
        // Sorting lets a handle be pulled past the fixed corner: dragged (-20, 40) against fixed
        // (5, 5) gives (-20, 5) and (5, 40).
        frameP1 = {std::min(dragged.x(), fixed.x()), std::min(dragged.y(), fixed.y())};
        frameP2 = {std::max(dragged.x(), fixed.x()), std::max(dragged.y(), fixed.y())};
        changed = true;
    }
    activeHandle = 0;
    if (!changed)
        return std::nullopt;
    return std::pair{frameP1, frameP2};
}

// Keeps frameP1 and the width and moves only the bottom: (5, 5) to (65, 200) under a 300 × 400
// photo ends at (65, 85).
void CropFrame::lockRatio(unsigned photoWidth, unsigned photoHeight)
{
    frameP2.setY(frameP1.y() + heightFor(std::abs(frameP2.x() - frameP1.x()), photoWidth, photoHeight, 0.5));
}

// Scales the guide settings from photo pixels to the frame between a and b. For a 300 × 400 photo
// shown 90 × 120, a head top of 10 gives 3 and a face width of 156 an inset of 21.
CropFrame::Guides CropFrame::guidesFor(QPoint a, QPoint b, unsigned photoWidth, unsigned photoHeight) const
{
    if (photoWidth == 0 || photoHeight == 0)
        return {};
    const int width = std::abs(b.x() - a.x());
    const int height = std::abs(b.y() - a.y());
    Guides guides;
    guides.headTop = static_cast<int>(static_cast<double>(height) * headTopPx / photoHeight);
    // Taken as an unsigned difference: a face at least as wide as the photo
    // gives an inset beyond the frame, so no face lines.
    const uint32_t margin = (photoWidth - static_cast<uint32_t>(faceWidthPx)) / 2;
    const double inset = static_cast<double>(margin) * width / photoWidth;
    // Capped before the conversion to int: a face of 310 on a photo 300 wide wraps margin round to
    // 2147483643.
    guides.faceInset = inset > width ? width : static_cast<int>(inset);
    return guides;
}

// Returns the two guide texts as stored, while the fields take the leading number; a text with
// none leaves its field as it was.
CropFrame::SettingsTexts
CropFrame::readSettings(const QString& path, unsigned photoWidth, unsigned photoHeight, int shownWidth, int shownHeight)
{
    using platform::profile::getInt;
    clipGuides = getInt(path, Section, u"clip", 0);
    SettingsTexts texts;
    texts.top = platform::profile::getString(path, Section, u"top", u"10", 100);
    texts.face = platform::profile::getString(path, Section, u"face", u"156", 100);
    // A value the edits would refuse still takes effect here.
    if (const auto top = leadingInt(texts.top))
        headTopPx = *top;
    if (const auto face = leadingInt(texts.face))
        faceWidthPx = *face;
    // Corners far beyond any display box are held where arithmetic on them
    // stays exact; such a frame is put back at the start below anyway.
    auto corner = [&path](QStringView key, int defaultValue) {
        return std::clamp(getInt(path, Section, key, defaultValue), -MaxCorner, MaxCorner);
    };
    const int x1 = corner(u"LeftTopPTX", 5);
    const int y1 = corner(u"LeftTopPTY", 5);
    const int x2 = corner(u"RightBottomPTX", 105);
    const int bottom = corner(u"RightBottomPTY", 0);

    // The height always follows the photo's proportions at show.
    frameP1 = {x1, y1};
    frameP2 = {x2, y1 + heightFor(std::abs(x2 - x1), photoWidth, photoHeight, 0.0)};
    // The stored bottom serves only this range check, with 0 standing for the computed one.
    const int checkedBottom = bottom != 0 ? bottom : frameP2.y();
    if (x2 > shownWidth || checkedBottom > shownHeight) {
        // The width survives the reset: x from 200 to 500 in a box 400 wide becomes 5 to 305.
        const int width = std::abs(x2 - x1);
        frameP1 = {5, 5};
        frameP2 = {5 + width, 5 + heightFor(width, photoWidth, photoHeight, 0.0)};
    }
    return texts;
}

bool CropFrame::writeSettings(const QString& path) const
{
    using platform::profile::writeString;
    const std::pair<const char16_t*, int> values[] = {
        {u"clip", clipGuides},
        {u"top", headTopPx},
        {u"face", faceWidthPx},
        {u"LeftTopPTX", frameP1.x()},
        {u"LeftTopPTY", frameP1.y()},
        {u"RightBottomPTX", frameP2.x()},
        {u"RightBottomPTY", frameP2.y()},
    };
    bool written = true;
    // The write comes first in the condition, so one failure does not keep later keys from being
    // written.
    for (const auto& [key, value] : values)
        written = writeString(path, Section, key, QString::number(value)).ok() && written;
    return written;
}

} // namespace snapdesk::imaging
