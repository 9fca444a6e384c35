/*
 * Checks the crop frame's arithmetic without a dialog: hit zones, the ratio rule, dragging, guide
 * lines and the settings file. A drag goes through press, move and release, where move only
 * reports the corners to draw and release stores them. The photo's size is passed in with the
 * calls and here is nearly always 248 x 330, so most expected numbers follow from that ratio. The
 * settings tests write an ini file into a temporary folder and read it back through the same
 * class.
 */
#include "snapdesk/imaging/CropFrame.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using snapdesk::imaging::CropFrame;
using Cursor = CropFrame::Cursor;

namespace {

// The frame of a first use with the default photo, 248 x 330.
CropFrame startFrame()
{
    CropFrame frame;
    frame.reset(248, 330);
    return frame;
}

TEST(CropFrame, StartsAtTheCornersOfTheDefaultPhoto)
{
    const CropFrame frame = startFrame();
    EXPECT_EQ(frame.frameP1, QPoint(5, 5));
    // The first frame is 100 wide and its height follows the photo: 100 x 330 / 248 gives 133, so
    // the corner is (5 + 100, 5 + 133).
    EXPECT_EQ(frame.frameP2, QPoint(105, 138));
    CropFrame square;
    square.reset(100, 100);
    EXPECT_EQ(square.frameP2, QPoint(105, 105));
}

struct ZoneCase
{
    QPoint point;
    int handle;
    bool inside;
    Cursor cursor;
};

// Each handle zone is 7 x 7 pixels, left and top edges in, right and bottom out.
TEST(CropFrame, HandleZonesAndTheInside)
{
    // The zones on the right and bottom are centred one pixel inside the stored corner, on the
    // drawn line: handle 2 covers x from 101 to 107, not 102 to 108. Where a zone overlaps the
    // inside, as at (8, 8), both answers hold and the hovering cursor is the one for moving.
    const ZoneCase cases[] = {
        {{2, 2}, 1, false, Cursor::SizeNWSE},
        {{8, 8}, 1, true, Cursor::SizeAll},
        {{9, 9}, 0, true, Cursor::SizeAll},
        {{1, 5}, 0, false, Cursor::Arrow},
        {{101, 2}, 2, false, Cursor::SizeNESW},
        {{107, 8}, 2, false, Cursor::SizeNESW},
        {{108, 8}, 0, false, Cursor::Arrow},
        {{2, 134}, 3, false, Cursor::SizeNESW},
        {{8, 140}, 3, false, Cursor::SizeNESW},
        {{8, 141}, 0, false, Cursor::Arrow},
        {{105, 138}, 4, false, Cursor::SizeNWSE},
        {{50, 5}, 0, false, Cursor::Arrow},
        {{50, 137}, 0, true, Cursor::SizeAll},
        {{300, 300}, 0, false, Cursor::Arrow},
    };
    const CropFrame frame = startFrame();
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        EXPECT_EQ(frame.handleAt(c.point), c.handle);
        EXPECT_EQ(frame.contains(c.point), c.inside);
        EXPECT_EQ(frame.cursorAt(c.point), c.cursor);
    }
    // A frame stored the other way round has the same inside.
    CropFrame flipped = frame;
    // Swapping the two points keeps the same rectangle but puts the bottom right corner first, so
    // contains() may not rely on the order of the corners.
    std::swap(flipped.frameP1, flipped.frameP2);
    EXPECT_TRUE(flipped.contains({50, 50}));
    EXPECT_FALSE(flipped.contains({105, 50}));
}

struct RatioCase
{
    const char* name;
    QPoint dragged;
    QPoint fixed;
    QPoint kept;
};

// The box shrinks to the photo's proportions on the side where the mouse is.
TEST(CropFrame, TheRatioRuleKeepsThePhotosProportions)
{
    // In "too tall" the width of 200 allows a height of 266, so y is 5 + 266 = 271; in "up and
    // right" the same height is measured upwards, 300 - 266 = 34. In "up and left" the height of
    // 138 allows a width just under 104, so x is 105 - 104 = 1. A drag without extent still yields
    // a corner, one pixel to the left.
    const RatioCase cases[] = {
        {"too wide", {205, 150}, {5, 5}, {114, 150}},
        {"too tall", {205, 500}, {5, 5}, {205, 271}},
        {"up and left", {0, 0}, {105, 138}, {1, 0}},
        {"up and right", {305, 0}, {105, 300}, {305, 34}},
        {"on the fixed corner", {5, 5}, {5, 5}, {4, 5}},
    };
    for (const RatioCase& c : cases)
        EXPECT_EQ(CropFrame::keepRatio(c.dragged, c.fixed, 248, 330), c.kept) << c.name;
}

TEST(CropFrame, DraggingAHandleStoresTheFrameNormalised)
{
    const CropFrame::Proportions locked{248, 330, true};
    const CropFrame::Proportions free{248, 330, false};

    CropFrame frame = startFrame();
    frame.press({105, 138});
    EXPECT_EQ(frame.activeHandle, 4);
    EXPECT_EQ(frame.moving, 0);
    const CropFrame::Drag drag = frame.move({205, 150}, locked);
    ASSERT_TRUE(drag.corners);
    // For a handle drag the first point is the dragged corner after the ratio rule; for a move of
    // the whole frame it is the frame's first corner.
    EXPECT_EQ(drag.corners->first, QPoint(114, 150));
    EXPECT_EQ(drag.cursor, Cursor::SizeNWSE);
    EXPECT_EQ(frame.frameP2, QPoint(105, 138)) << "a drag stores nothing";
    EXPECT_TRUE(frame.release({205, 150}, locked));
    EXPECT_EQ(frame.frameP1, QPoint(5, 5));
    EXPECT_EQ(frame.frameP2, QPoint(114, 150));
    EXPECT_EQ(frame.activeHandle, 0);

    // Across the fixed corner: the frame flips and is stored normalised.
    frame = startFrame();
    frame.press({105, 138});
    // The ratio is free here, so the corner goes exactly to the mouse. It is now above and to the
    // left of the fixed corner (5, 5), and must therefore be stored as the first one.
    frame.release({0, 1}, free);
    EXPECT_EQ(frame.frameP1, QPoint(0, 1));
    EXPECT_EQ(frame.frameP2, QPoint(5, 5));
}

TEST(CropFrame, DraggingInsideMovesTheWholeFrame)
{
    CropFrame frame = startFrame();
    frame.press({50, 50});
    EXPECT_EQ(frame.moving, 1);
    EXPECT_EQ(frame.activeHandle, 0);
    EXPECT_EQ(frame.pressedCursor(), Cursor::SizeAll);
    const CropFrame::Drag drag = frame.move({40, 70}, {});
    ASSERT_TRUE(drag.corners);
    // The shift counts from the point of the press: (40, 70) - (50, 50) = (-10, 20), added to (5,
    // 5).
    EXPECT_EQ(drag.corners->first, QPoint(-5, 25));
    EXPECT_EQ(drag.cursor, Cursor::SizeAll);
    frame.release({40, 70}, {});
    EXPECT_EQ(frame.frameP1, QPoint(-5, 25)) << "partly out of the picture is allowed";
    EXPECT_EQ(frame.frameP2, QPoint(95, 158));
    EXPECT_EQ(frame.moving, 0);

    // A press just inside a corner moves first, then applies the handle.
    frame = startFrame();
    frame.press({104, 137});
    EXPECT_EQ(frame.moving, 1);
    EXPECT_EQ(frame.activeHandle, 4);
    EXPECT_EQ(frame.pressedCursor(), Cursor::SizeNWSE);
    frame.release({205, 150}, {248, 330, true});
    // The move by (101, 13) takes the first corner to (106, 18). The handle then sets the other
    // corner to the mouse; the box of 99 x 132 already has the photo's proportions, so the ratio
    // rule leaves it there.
    EXPECT_EQ(frame.frameP1, QPoint(106, 18));
    EXPECT_EQ(frame.frameP2, QPoint(205, 150));

    // A click outside does nothing.
    frame = startFrame();
    frame.press({300, 300});
    EXPECT_FALSE(frame.release({310, 310}, {}));
    EXPECT_EQ(frame.frameP1, QPoint(5, 5));
}

TEST(CropFrame, GuidesScaleFromThePhotosPixels)
{
    CropFrame frame;
    struct Case
    {
        int headTop;
        int face;
        int g;
        int o;
    };
    // Fractions are dropped: a face of 1 leaves 123 on each side, and 123 x 100 / 248 is 49.6,
    // giving 49. For a face of 300 the inset is 100, the frame's whole width.
    const Case cases[] = {{10, 156, 4, 18}, {10, 248, 4, 0}, {10, 300, 4, 100}, {0, 1, 0, 49}};
    for (const Case& c : cases) {
        frame.headTopPx = c.headTop;
        frame.faceWidthPx = c.face;
        const CropFrame::Guides guides = frame.guidesFor({5, 5}, {105, 138}, 248, 330);
        EXPECT_EQ(guides.headTop, c.g) << c.face;
        // A face at least as wide as the photo gives no face lines.
        EXPECT_EQ(guides.faceInset, c.o) << c.face;
    }
}

TEST(CropFrame, TheRatioLockSetsTheHeight)
{
    CropFrame frame;
    frame.frameP1 = {5, 5};
    frame.frameP2 = {105, 50};
    frame.lockRatio(248, 330);
    EXPECT_EQ(frame.frameP2, QPoint(105, 138));
}

class CropFrameSettings : public ::testing::Test
{
protected:
    void write(const char* text)
    {
        // The file is closed when this local object goes out of scope, so the text is on disk
        // before the test reads it.
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_dir;
    // Must stay below m_dir, since members are initialised in the order of their declaration and
    // this one asks the folder for its path.
    const QString m_path = m_dir.filePath(QStringLiteral("xwClip.ini"));
};

TEST_F(CropFrameSettings, MissingFileGivesTheDefaults)
{
    CropFrame frame;
    const CropFrame::SettingsTexts texts = frame.readSettings(m_path, 248, 330, 458, 344);
    EXPECT_EQ(frame.frameP1, QPoint(5, 5));
    EXPECT_EQ(frame.frameP2, QPoint(105, 138));
    EXPECT_EQ(frame.clipGuides, 0);
    EXPECT_EQ(texts.top, QStringLiteral("10"));
    EXPECT_EQ(texts.face, QStringLiteral("156"));
    EXPECT_EQ(frame.headTopPx, 10);
    EXPECT_EQ(frame.faceWidthPx, 156);
}

TEST_F(CropFrameSettings, TheFrameFollowsThePhotosProportionsAndStaysInTheBox)
{
    write("[cliprgn]\r\nLeftTopPTX=50\r\nLeftTopPTY=40\r\nRightBottomPTX=200\r\n");
    CropFrame frame;
    frame.readSettings(m_path, 248, 330, 458, 344);
    EXPECT_EQ(frame.frameP1, QPoint(50, 40));
    EXPECT_EQ(frame.frameP2, QPoint(200, 239));

    frame.readSettings(m_path, 248, 330, 180, 344);
    // With a box only 180 wide, the right edge at 200 is outside. The frame restarts at (5, 5)
    // with its size of 150 x 199 unchanged.
    EXPECT_EQ(frame.frameP1, QPoint(5, 5));
    EXPECT_EQ(frame.frameP2, QPoint(155, 204));
}

TEST_F(CropFrameSettings, WrittenSettingsReadBack)
{
    CropFrame frame;
    frame.frameP1 = {20, 30};
    frame.frameP2 = {140, 190};
    frame.clipGuides = 1;
    frame.headTopPx = 12;
    frame.faceWidthPx = 170;
    ASSERT_TRUE(frame.writeSettings(m_path));

    CropFrame read;
    const CropFrame::SettingsTexts texts = read.readSettings(m_path, 248, 330, 458, 344);
    EXPECT_EQ(read.frameP1, QPoint(20, 30));
    // The bottom does not read back as the 190 that was written, because it is worked out again
    // from the width: 120 x 330 / 248 = 159, which gives 189.
    EXPECT_EQ(read.frameP2, QPoint(140, 30 + 120 * 330 / 248));
    EXPECT_EQ(read.clipGuides, 1);
    EXPECT_EQ(texts.top, QStringLiteral("12"));
    EXPECT_EQ(texts.face, QStringLiteral("170"));
    EXPECT_EQ(read.headTopPx, 12);
    EXPECT_EQ(read.faceWidthPx, 170);
}

struct LyingClip
{
    const char* name;
    const char* ini;
    QPoint p1;
    QPoint p2;
    int headTop;
};

class LyingClipFiles : public CropFrameSettings, public ::testing::WithParamInterface<LyingClip>
{
};

// Damaged settings give a frame that can be drawn and cropped.
TEST_P(LyingClipFiles, GiveAUsableFrame)
{
    write(GetParam().ini);
    CropFrame frame;
    frame.readSettings(m_path, 248, 330, 458, 344);
    EXPECT_EQ(frame.frameP1, GetParam().p1);
    EXPECT_EQ(frame.frameP2, GetParam().p2);
    EXPECT_EQ(frame.headTopPx, GetParam().headTop);
    // Even a frame without any width must get through the guide arithmetic and give no negative
    // inset.
    const CropFrame::Guides guides = frame.guidesFor(frame.frameP1, frame.frameP2, 248, 330);
    EXPECT_GE(guides.faceInset, 0);
}

// Text that is no number reads as 0 for a corner, while an empty value gives the default of 5. In
// "huge" the width is held at 2097152, whose height is 2790565, and 5 is added to each. In
// "cut_short" the right edge keeps its default of 105, so the width is 102 and the height 135.
const LyingClip lyingClips[] = {
    {"not_numbers",
     "[cliprgn]\nclip=yes\ntop=abc\nLeftTopPTX=x\nLeftTopPTY=\nRightBottomPTX=--3\n",
     {0, 5},
     {0, 5},
     10},
    {"huge",
     "[cliprgn]\ntop=99999999999\nLeftTopPTX=-2147483648\nRightBottomPTX=2147483647\n",
     {5, 5},
     {2097157, 2790570},
     10},
    {"cut_short", "[cliprgn]\nLeftTopPTX=3", {3, 5}, {105, 140}, 10},
    {"binary", "\x01\x02[cliprgn\n\xff\xfe=\n", {5, 5}, {105, 138}, 10},
    {"negative_top", "[cliprgn]\ntop=-7\nface=0\n", {5, 5}, {105, 138}, -7},
};

// The row's name becomes part of the test's name, where GoogleTest accepts only letters, digits
// and underscores, and each name once.
INSTANTIATE_TEST_SUITE_P(CropFrame, LyingClipFiles, ::testing::ValuesIn(lyingClips), [](const auto& row) {
    return std::string(row.param.name);
});

} // namespace
