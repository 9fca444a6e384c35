#include "shutterlink/CameraController.h"

#include "shutterlink/CameraModel.h"
#include "tests/support/ProgramFolder.h"

#include "platform/clock/VirtualClock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace shutterlink;
using testsupport::ProgramFolder;

namespace {

// The SDK's event handlers feeding a controller whose worker has not started,
// so that what they queue stays in the queue.
class CameraControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EosSim_Reset();
        EosSim_SetPresent(1);
        ASSERT_EQ(EosInitialize(), EOS_OK);
        EosRef list = nullptr;
        EosGetCameraList(&list);
        EosGetChildAtIndex(list, 0, &camera);
        EosRelease(list);
        model = std::make_unique<CameraModel>(camera);
        controller.setModel(model.get());
        EosSetObjectEventHandler(camera, EOS_OBJECT_EVENT_ALL, &CameraController::handleObjectEvent, &controller);
    }
    void TearDown() override
    {
        EosSetObjectEventHandler(camera, EOS_OBJECT_EVENT_ALL, nullptr, nullptr);
        EosRelease(camera);
        EosTerminate();
    }

    ProgramFolder folder{ProgramFolder::Contents::Empty};
    platform::clock::VirtualClock clock;
    EosRef camera = nullptr;
    std::unique_ptr<CameraModel> model;
    CameraController controller{clock, clock};
};

} // namespace

TEST_F(CameraControllerTest, OtherObjectEventsLetGoOfTheirItemAtOnce)
{
    const int before = EosSim_LiveObjects();
    EosSim_RaiseObjectEvent(EOS_OBJECT_EVENT_VOLUME_INFO_CHANGED);
    EXPECT_EQ(EosSim_LiveObjects(), before);
}

TEST_F(CameraControllerTest, TransferRequestHoldsItsItemUntilTheQueueIsDropped)
{
    const int before = EosSim_LiveObjects();
    {
        CameraController closing(clock, clock);
        closing.setModel(model.get());
        closing.setSavePath(folder.filePath(u"shot.jpg").toStdString());
        EosSetObjectEventHandler(camera, EOS_OBJECT_EVENT_ALL, &CameraController::handleObjectEvent, &closing);
        EosSim_RaiseObjectEvent(EOS_OBJECT_EVENT_TRANSFER_REQUEST);
        EosSetObjectEventHandler(camera, EOS_OBJECT_EVENT_ALL, nullptr, nullptr);
        EXPECT_EQ(EosSim_LiveObjects(), before + 1) << "the queued download owns the item";
        closing.onAction(ActionEvent{"closing", nullptr});
    }
    // The download was never run: destroying the controller dropped it, and
    // the item with it.
    EXPECT_EQ(EosSim_LiveObjects(), before);
}

// At release a command hung in a camera call holds the worker: the close
// stops waiting after its limit and says so, so the caller keeps the
// controller alive for the worker.
TEST_F(CameraControllerTest, ClosingGivesUpOnAHungCommandAfterItsLimit)
{
    struct HungCommand final : Command
    {
        HungCommand(platform::sync::Event& entered, platform::sync::Event& open)
            : Command(nullptr)
            , m_entered(entered)
            , m_open(open)
        {}
        bool execute() override
        {
            m_entered.set();
            m_open.wait();
            return true;
        }
        platform::sync::Event& m_entered;
        platform::sync::Event& m_open;
    };
    platform::sync::Event entered(clock);
    platform::sync::Event open(clock);
    CameraController closing(clock, clock);
    closing.setModel(model.get());
    closing.start();
    closing.postCommand(std::make_unique<HungCommand>(entered, open));
    ASSERT_EQ(entered.wait(std::chrono::seconds(20)), platform::sync::WaitResult::Signalled);
    std::thread mover([this] {
        if (clock.waitForBlocked(1))
            clock.advanceToNextDeadline();
    });
    closing.onAction(ActionEvent{"closing", nullptr});
    EXPECT_FALSE(closing.closedInTime());
    open.set();
    mover.join();
}
