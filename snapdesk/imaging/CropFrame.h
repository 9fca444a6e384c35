#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace snapdesk::imaging {

// The crop frame of the photo editor: the rectangle the operator places over
// the shown shot, in pixels of the display box, its four corner handles, the
// mouse drags that move and resize it (keeping the ID photo's proportions
// while the ratio lock is on), and the clip guides drawn inside it. Owned by
// the editor; user-interface thread only.
class CropFrame
{
public:
    enum class Cursor
    {
        Arrow,
        SizeAll,
        SizeNWSE,
        SizeNESW,
    };

    // The photo's proportions and the ratio lock, as the drags need them.
    struct Proportions
    {
        unsigned photoWidth = 248;
        unsigned photoHeight = 330;
        bool keepRatio = true;
    };

    // The head-top line and the two face lines inside a frame: offsets in
    // display pixels below its top (g) and in from its sides (o).
    struct Guides
    {
        int headTop = 0;
        int faceInset = 0;
    };

    QPoint frameP1{5, 5};
    QPoint frameP2{105, 138};
    QPoint dragStart;
    int moving = 0;
    int activeHandle = 0;
    int clipGuides = 0;
    int headTopPx = 10;
    int faceWidthPx = 156;

    // The frame a turn starts from: (5, 5) to (105, 5 + 100 × height / width).
    void reset(unsigned photoWidth, unsigned photoHeight);

    // Swaps the corners' x (y) values when the second lies left of (above)
    // the first.
    void normalise();

    // The handle whose 7 × 7 zone holds the point, 1 to 4 in that order; 0
    // when none does.
    int handleAt(QPoint point) const;
    // Strictly inside the two corners, whichever way round they lie.
    bool contains(QPoint point) const;
    Cursor cursorAt(QPoint point) const;
    // The cursor of a handle (1 to 4); the arrow for none.
    static Cursor handleCursor(int handle);
    // The cursor while the mouse is held after a press.
    Cursor pressedCursor() const;

    // The dragged corner moved so that the box it spans with `fixed` takes
    // the photo's proportions, shrinking on the side the mouse is.
    static QPoint keepRatio(QPoint dragged, QPoint fixed, unsigned photoWidth, unsigned photoHeight);

    // Mouse handling. press starts a move and/or a handle drag; move returns
    // the two corners to draw while dragging (nothing when idle) and the
    // cursor to show; release stores the result and returns the corners to
    // draw when a handle was let go.
    void press(QPoint point);
    struct Drag
    {
        std::optional<std::pair<QPoint, QPoint>> corners;
        Cursor cursor = Cursor::Arrow;
    };
    Drag move(QPoint point, const Proportions& proportions) const;
    std::optional<std::pair<QPoint, QPoint>> release(QPoint point, const Proportions& proportions);

    // The ratio lock switched on: the frame's height follows its width.
    void lockRatio(unsigned photoWidth, unsigned photoHeight);

    // Guide offsets for a frame between two corners.
    Guides guidesFor(QPoint a, QPoint b, unsigned photoWidth, unsigned photoHeight) const;

    // The frame's settings file xwClip.ini. Reading applies "clip" and the
    // corners; "top" and "face" are handed back as texts for the editor's
    // edits, which check them. `shownWidth` and `shownHeight` are the size
    // the shot is displayed at: a frame reaching beyond it is put back at
    // (5, 5) with its old width.
    struct SettingsTexts
    {
        QString top;
        QString face;
    };
    SettingsTexts
    readSettings(const QString& path, unsigned photoWidth, unsigned photoHeight, int shownWidth, int shownHeight);
    bool writeSettings(const QString& path) const;

private:
    QPoint fixedCorner(int handle) const;
};

} // namespace snapdesk::imaging
