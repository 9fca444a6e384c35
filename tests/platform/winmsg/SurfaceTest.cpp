/*
 * Checks the pixel surface that can be attached to a message target. A surface is given a size,
 * then drawn and read through callbacks that receive the pixel memory, its size and its line
 * length. The tests cover drawing from another thread, the change message sent to the owner,
 * resizing, size limits, empty or absent surfaces, and destroying a target during drawing. The
 * helpers fill and read are the two callbacks' users: one paints a clipped rectangle, the other
 * copies the pixels out for comparison.
 */
#include "platform/winmsg/Target.h"
#include "platform/winmsg/winmsg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace platform::winmsg;

namespace {

constexpr UINT surfaceChanged = WM_USER + 50;
constexpr std::uint32_t red = 0xFFFF0000u;

struct Rect
{
    int32_t x, y, width, height;
    std::uint32_t colour;
};

// Clips at the right and bottom edges only, so the rectangle must not start at a negative
// position.
void fill(void* user, uint8_t* bits, int32_t width, int32_t height, int32_t bytesPerLine)
{
    const auto& r = *static_cast<const Rect*>(user);
    for (int32_t y = r.y; y < r.y + r.height && y < height; ++y) {
        // Rows are bytesPerLine bytes apart, so the row is found in bytes before the pointer is
        // turned into pixels.
        auto* row = reinterpret_cast<std::uint32_t*>(bits + static_cast<std::ptrdiff_t>(y) * bytesPerLine);
        for (int32_t x = r.x; x < r.x + r.width && x < width; ++x)
            row[x] = r.colour;
    }
}

struct Snapshot
{
    // A size of -1 remains when the read callback was not called, which sets that case apart from
    // an empty surface of 0.
    int32_t width = -1;
    int32_t height = -1;
    std::vector<std::uint32_t> pixels;

    // Rows are packed without gaps: with width 2, pixel (1, 2) is at index 2 * 2 + 1 = 5. The
    // position is not checked.
    std::uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Copies row by row because the source lines may be longer than width * 4 bytes, while the
// snapshot has no padding.
Snapshot read(HWND target)
{
    Snapshot s;
    WinMsg_ReadSurface(
        target,
        [](void* user, const uint8_t* bits, int32_t width, int32_t height, int32_t bytesPerLine) {
            auto& out = *static_cast<Snapshot*>(user);
            out.width = width;
            out.height = height;
            out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            if (out.pixels.empty())
                return; // bits may be null then
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * width,
                            bits + static_cast<std::ptrdiff_t>(y) * bytesPerLine,
                            static_cast<std::size_t>(width) * 4);
        },
        &s);
    return s;
}

class SurfaceTest : public ::testing::Test
{
protected:
    int changes = 0;
    Target view{[this](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == surfaceChanged)
            ++changes;
        return 0;
    }};
};

} // namespace

TEST_F(SurfaceTest, AnotherThreadDrawsAndTheOwnerIsToldToRepaint)
{
    ASSERT_EQ(WinMsg_SetSurface(view.handle(), 400, 300, surfaceChanged), 1);
    // A letterboxed frame: 1024 x 680 in a 400 x 300 view lands at (0, 17), 400 x 265.
    Rect frame{0, 17, 400, 265, red};
    std::thread drawer([&] { EXPECT_EQ(WinMsg_DrawSurface(view.handle(), fill, &frame), 1); });
    drawer.join();
    // The change message is posted, so the owner's handler sees it only when this thread pumps.
    WinMsg_PumpMessages();
    EXPECT_EQ(changes, 1);

    const Snapshot s = read(view.handle());
    ASSERT_EQ(s.width, 400);
    ASSERT_EQ(s.height, 300);
    EXPECT_EQ(s.at(0, 16), 0u) << "the bar above keeps what was there";
    EXPECT_EQ(s.at(0, 17), red);
    // The frame starts at row 17 and has 265 rows, so row 281 is its last and row 282 belongs to
    // the bar below.
    EXPECT_EQ(s.at(399, 281), red);
    EXPECT_EQ(s.at(399, 282), 0u) << "the bar below keeps what was there";
}

TEST_F(SurfaceTest, ResizeKeepsTheOverlappingPixels)
{
    ASSERT_EQ(WinMsg_SetSurface(view.handle(), 4, 3, 0), 1);
    Rect all{0, 0, 4, 3, 0xFF112233u};
    ASSERT_EQ(WinMsg_DrawSurface(view.handle(), fill, &all), 1);
    // Going from 4 x 3 to 2 x 5 leaves 2 x 3 pixels in common: (1, 2) keeps its colour, while (1,
    // 3) is in a new row and must be 0.
    ASSERT_EQ(WinMsg_SetSurface(view.handle(), 2, 5, 0), 1);
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(WinMsg_GetSurfaceSize(view.handle(), &width, &height), 1);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 5);
    const Snapshot s = read(view.handle());
    EXPECT_EQ(s.at(1, 2), 0xFF112233u);
    EXPECT_EQ(s.at(1, 3), 0u);
    WinMsg_PumpMessages();
    EXPECT_EQ(changes, 0) << "changed message 0 posts nothing";
}

TEST_F(SurfaceTest, SizeLimits)
{
    // clang-format off
    const struct { int32_t width, height; int accepted; } cases[] = {
        {0, 0, 1}, {-1, 10, 0}, {10, -1, 0},
        {WINMSG_SURFACE_MAX_SIDE, 1, 1}, {WINMSG_SURFACE_MAX_SIDE + 1, 1, 0}, {1, WINMSG_SURFACE_MAX_SIDE + 1, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(WinMsg_SetSurface(view.handle(), c.width, c.height, 0), c.accepted);
    }
}

TEST_F(SurfaceTest, AnEmptySurfaceGivesNothingToDraw)
{
    ASSERT_EQ(WinMsg_SetSurface(view.handle(), 0, 300, 0), 1);
    Rect frame{0, 0, 10, 10, red};
    // Drawing into an empty surface counts as success and not as a refusal, which is what a target
    // without a surface gives.
    EXPECT_EQ(WinMsg_DrawSurface(view.handle(), fill, &frame), 1);
    EXPECT_EQ(read(view.handle()).pixels.size(), 0u);
}

TEST(Surface, RefusedWithoutASurfaceOrTarget)
{
    Target plain([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    Rect frame{0, 0, 1, 1, red};
    // A mark that must survive: a refused query leaves the caller's variable alone.
    int32_t width = 77;
    EXPECT_EQ(WinMsg_DrawSurface(plain.handle(), fill, &frame), 0);
    EXPECT_EQ(WinMsg_GetSurfaceSize(plain.handle(), &width, nullptr), 0);
    EXPECT_EQ(width, 77);
    EXPECT_EQ(WinMsg_DrawSurface(plain.handle(), nullptr, nullptr), 0);
}

TEST(Surface, DrawingWhileTheOwnerIsDestroyedIsSafe)
{
    // A view window that goes while the camera library still draws frames:
    // draws either finish before the destroy or are refused.
    for (int round = 0; round < 20; ++round) {
        const HWND view = WinMsg_CreateTarget(nullptr, nullptr);
        ASSERT_EQ(WinMsg_SetSurface(view, 64, 48, 0), 1);
        std::atomic<bool> refused{false};
        std::thread drawer([&] {
            Rect frame{0, 0, 64, 48, red};
            // Ends only when a draw is refused. If the destroy wins the race, that is the very
            // first draw, and the test still holds.
            while (WinMsg_DrawSurface(view, fill, &frame) == 1) {
            }
            refused = true;
        });
        ASSERT_EQ(WinMsg_DestroyTarget(view), 1);
        // Would hang if draws were still accepted after the destroy.
        drawer.join();
        EXPECT_TRUE(refused.load());
    }
}
