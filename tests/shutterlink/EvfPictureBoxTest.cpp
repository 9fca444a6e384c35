/*
 * Feeds hand-made model events to a live-view box on a virtual clock and checks how often frames
 * are handed to the window, what the box asks of its action listener, and where a picture is
 * placed inside a window. The fixture's message target records the zoom field of each frame it is
 * handed, so a tag put in by frame() can be read back from the sent list. The letterbox cases call
 * a static function and need none of that state.
 */
#include "shutterlink/CEVFPictureBox.h"
#include "shutterlink/CameraModel.h"

#include "platform/clock/VirtualClock.h"
#include "platform/winmsg/winmsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace shutterlink;
using platform::clock::VirtualClock;

namespace {

constexpr UINT FrameMessage = 0x80E0;

// What the box asks of the controller.
struct ActionLog final : ActionListener
{
    void onAction(const ActionEvent& event) override
    {
        std::string entry(event.command);
        // The argument points at a property id. It is turned into text during the call, so the log
        // keeps no pointer into the sender's data; other commands are logged by name alone.
        if (event.command == "get_Property")
            entry += ":" + std::to_string(*static_cast<const uint32_t*>(event.argument));
        actions.push_back(entry);
    }
    std::vector<std::string> actions;
};

class EvfPictureBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        notice = WinMsg_CreateTarget(&EvfPictureBoxTest::onMessage, this);
        box.addActionListener(&log);
        box.setWindows(notice, FrameMessage, nullptr);
    }
    void TearDown() override { WinMsg_DestroyTarget(notice); }

    static LRESULT onMessage(void* user, HWND, UINT message, WPARAM wParam, LPARAM)
    {
        auto* self = static_cast<EvfPictureBoxTest*>(user);
        if (message == FrameMessage)
            self->sent.push_back(reinterpret_cast<const EvfDataSet*>(wParam)->zoom);
        return 0;
    }

    // A frame arrives at the current virtual time, tagged in its zoom field.
    void frame(uint32_t tag)
    {
        EvfDataSet data = {};
        data.zoom = tag;
        box.update(model, ModelEvent{events::EvfDataChanged, &data});
    }

    void reportOutput(uint32_t device)
    {
        // The model gets the value first, because the event carries only the id and the box has to
        // find the new value in the model.
        model.setPropertyValue(property::EvfOutputDevice, device);
        uint32_t id = property::EvfOutputDevice;
        box.update(model, ModelEvent{events::PropertyChanged, &id});
    }

    VirtualClock clock;
    CameraModel model{nullptr};
    CEVFPictureBox box{clock};
    ActionLog log;
    HWND notice = nullptr;
    std::vector<uint32_t> sent; // tags of the frames handed to the window
};

// Four input sizes followed by the expected placement. The rows below fill the fields by position,
// so the order of the members matters.
struct LetterboxCase
{
    int imageWidth, imageHeight, windowWidth, windowHeight;
    int left, top, width, height;
};

class LetterboxTest : public ::testing::TestWithParam<LetterboxCase>
{
};

} // namespace

TEST_F(EvfPictureBoxTest, FramesReachTheWindowAtLeast34MillisecondsApart)
{
    for (uint32_t tag = 0; tag < 6; ++tag) {
        frame(tag);
        clock.advance(std::chrono::milliseconds(20));
    }
    // The frames come at 0, 20, 40, 60, 80 and 100 ms. Tag 1 is only 20 ms after tag 0 and is held
    // back, tag 2 is 40 ms after it and passes, and the count starts again from there.
    EXPECT_EQ(sent, (std::vector<uint32_t>{0, 2, 4}));
    // Every frame, shown or not, asks for the focus and the next frame.
    ASSERT_EQ(log.actions.size(), 12u);
    EXPECT_EQ(log.actions[0], "get_Property:260");
    EXPECT_EQ(log.actions[1], "downloadEVF");
}

TEST_F(EvfPictureBoxTest, ThrottleHoldsAcrossTheTickCounterWrap)
{
    // The clock starts 16 ms below 2^32, so the second frame, at +20 ms, is already past the
    // 32-bit wrap. Tag 2 is 40 ms after tag 0 and must still pass.
    VirtualClock nearWrap(QDateTime(QDate(2024, 3, 1), QTime(9, 0)), 0xFFFFFFF0ull);
    CEVFPictureBox wrapped(nearWrap);
    wrapped.setWindows(notice, FrameMessage, nullptr);
    EvfDataSet data = {};
    for (uint32_t tag = 0; tag < 3; ++tag) {
        data.zoom = tag;
        wrapped.update(model, ModelEvent{events::EvfDataChanged, &data});
        nearWrap.advance(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(sent, (std::vector<uint32_t>{0, 2}));
}

TEST_F(EvfPictureBoxTest, LiveViewToTheComputerStartsTheFrameLoopOnce)
{
    reportOutput(1); // the camera's own screen only
    EXPECT_TRUE(log.actions.empty());
    // 3 adds the bit of value 2 to the 1 reported before. The first report with that bit asks for
    // a frame; the repeat must not, or two frame loops would run side by side.
    reportOutput(3);
    reportOutput(3);
    EXPECT_EQ(log.actions, std::vector<std::string>{"downloadEVF"});
    // Dropping the bit arms the start again, so the next 3 asks for a second download.
    reportOutput(1);
    reportOutput(3);
    EXPECT_EQ(log.actions, (std::vector<std::string>{"downloadEVF", "downloadEVF"}));
}

TEST_P(LetterboxTest, PictureIsPlacedWholeAndCentred)
{
    const LetterboxCase& c = GetParam();
    const auto p = CEVFPictureBox::letterbox(c.imageWidth, c.imageHeight, c.windowWidth, c.windowHeight);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
}

// 1024 x 680 in 400 x 300 is limited by the width: 680 * 400 / 1024 is 265.6, cut to 265, and half
// of the 35 rows left over is cut to 17. 960 x 640 in 640 x 360 is limited by the height, giving
// 540 wide with 50 on each side. A window with no width gives an empty placement.
INSTANTIATE_TEST_SUITE_P(Examples,
                         LetterboxTest,
                         ::testing::Values(LetterboxCase{1024, 680, 400, 300, 0, 17, 400, 265},
                                           LetterboxCase{960, 640, 640, 360, 50, 0, 540, 360},
                                           LetterboxCase{960, 640, 600, 400, 0, 0, 600, 400},
                                           LetterboxCase{960, 640, 0, 400, 0, 0, 0, 0}));
