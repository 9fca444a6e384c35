/*
 * Runs camera commands directly against the simulated camera, once as an older body and once as a
 * newer one. Each test prepares the simulator, executes a command on the model, and compares two
 * records: the events that the model sent to its observer and the calls that reached the
 * simulator. The result of execute() says whether a command is done; false asks for another try.
 * Teardown also requires that no simulator object is left alive, so a leaked reference fails the
 * test that caused it.
 */
#include "shutterlink/CameraCommands.h"
#include "shutterlink/CameraModel.h"
#include "shutterlink/ShutterLink.h"
#include "tests/support/ProgramFolder.h"

#include "platform/clock/VirtualClock.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace shutterlink;
using testsupport::ProgramFolder;

namespace {

// The model's events as "name" or "name:first word of the argument".
struct EventLog final : Observer
{
    void update(Observable&, const ModelEvent& event) override
    {
        std::string entry(event.name);
        // Only for these events is the argument read as a pointer to a 32-bit word; for others it
        // must not be dereferenced.
        const bool hasWord = event.name == events::PropertyChanged || event.name == events::Error ||
                             event.name == events::TransferFailed || event.name == events::PropertyDescChanged;
        if (hasWord)
            entry += ":" + std::to_string(*static_cast<const uint32_t*>(event.argument));
        entries.push_back(entry);
    }
    bool has(const std::string& entry) const
    {
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    }
    std::vector<std::string> entries;
};

// Commands run on the test's thread against the simulated camera: the
// worker adds nothing to what a command does.
class CameraCommandTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        EosSim_Reset();
        EosSim_SetPresent(1);
        // The simulated body and the model class chosen below must agree, so both follow the same
        // parameter.
        EosSim_SetDeviceSubType(legacy() ? 0 : 1);
        ASSERT_EQ(EosInitialize(), EOS_OK);
        EosRef list = nullptr;
        ASSERT_EQ(EosGetCameraList(&list), EOS_OK);
        ASSERT_EQ(EosGetChildAtIndex(list, 0, &camera), EOS_OK);
        // The camera is a reference of its own, kept until TearDown, so the list can go now.
        EosRelease(list);
        if (legacy())
            model = std::make_unique<CameraModelLegacy>(camera);
        else
            model = std::make_unique<CameraModel>(camera);
        ASSERT_EQ(EosOpenSession(camera), EOS_OK);
        model->addObserver(&log);
        // Drops the calls made by the set-up, so calls() starts empty in each test.
        EosSim_ClearLog();
    }
    void TearDown() override
    {
        // The model goes first, while the camera it was built on and the observer are still there;
        // log is declared after model and would otherwise be destroyed before it.
        model.reset();
        EosRelease(camera);
        EosTerminate();
        EXPECT_EQ(EosSim_LiveObjects(), 0);
    }

    bool legacy() const { return GetParam(); }

    std::vector<int32_t> calls() const
    {
        // The first call, with no buffer, only returns the number of entries; the second fills a
        // vector of that size.
        std::vector<int32_t> ops(static_cast<size_t>(EosSim_CallLog(nullptr, 0)));
        EosSim_CallLog(ops.data(), static_cast<int>(ops.size()));
        return ops;
    }

    // A picture the camera offers for transfer.
    EosRef shotItem()
    {
        struct Catch
        {
            static EosError on(uint32_t, EosRef ref, void* context)
            {
                *static_cast<EosRef*>(context) = ref;
                return EOS_OK;
            }
        };
        // Stays null if the event brings no item, which a caller can check.
        EosRef item = nullptr;
        EosSetObjectEventHandler(camera, EOS_OBJECT_EVENT_ALL, &Catch::on, &item);
        EosSim_RaiseObjectEvent(EOS_OBJECT_EVENT_TRANSFER_REQUEST);
        // The handler holds the address of the local item, so it must be removed before this
        // function returns.
        EosSetObjectEventHandler(camera, EOS_OBJECT_EVENT_ALL, nullptr, nullptr);
        return item;
    }

    ProgramFolder folder{ProgramFolder::Contents::Empty};
    EosRef camera = nullptr;
    std::unique_ptr<CameraModel> model;
    EventLog log;
};

} // namespace

TEST_P(CameraCommandTest, PictureIsTakenUnderTheInterfaceLockOnOlderBodies)
{
    EosSim_FailCall(EOS_SIM_OP_SEND_COMMAND, EOS_ERR_DEVICE_BUSY, 1);
    // True although the camera was busy: a failed picture is reported and not tried again. The
    // busy code 0x81 appears as 129 in the log.
    EXPECT_TRUE(TakePictureCommand(model.get()).execute());
    EXPECT_EQ(log.entries, (std::vector<std::string>{"DeviceBusy", "TransferFailed:129"}));
    // The unlock must follow even though the command between the locks failed.
    const std::vector<int32_t> legacyCalls = {
        EOS_SIM_OP_STATUS_LOCK, EOS_SIM_OP_SEND_COMMAND, EOS_SIM_OP_STATUS_UNLOCK};
    const std::vector<int32_t> newerCalls = {EOS_SIM_OP_SEND_COMMAND};
    EXPECT_EQ(calls(), legacy() ? legacyCalls : newerCalls);
}

TEST_P(CameraCommandTest, OpeningSetsTheComputerAsTargetAndReadsWhatTheBodyDoesNotAnnounce)
{
    EXPECT_TRUE(OpenSessionCommand(model.get()).execute());
    EXPECT_EQ(EosSim_GetProperty(property::SaveTo), 2u);
    // Only the newer body is told of a capacity.
    EXPECT_EQ(EosSim_CallCount(EOS_SIM_OP_SET_CAPACITY), legacy() ? 0 : 1);
    // Only an older body is read at once; a newer one announces by itself.
    EXPECT_EQ(log.has("PropertyChanged:1024"), legacy());
    EXPECT_EQ(log.has("PropertyDescChanged:1026"), legacy());
    // The newer model still holds 0, since no announcement has come in yet.
    EXPECT_EQ(model->aeMode(), legacy() ? 0x02u : 0u);
}

TEST_P(CameraCommandTest, ReadingAllStopsAtTheFirstPropertyThatFails)
{
    // Av claims more text than a text buffer holds: refused, not read.
    const std::vector<char> oversize(300, 'x');
    EosSim_SetPropertyBytes(property::Av, EOS_TYPE_STRING, oversize.data(), 300);
    log.entries.clear();
    EXPECT_TRUE(GetPropertyCommand(model.get(), property::All).execute());
    // Two properties are read and announced before Av fails; the error ends the run.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"PropertyChanged:1024", "PropertyChanged:1030", "error:100"}));
    EXPECT_EQ(model->iso(), 0u) << "ISO comes after Av and is not read";
}

TEST_P(CameraCommandTest, BusyReadIsRetriedAndAnUnsupportedTypeIsStillAnnounced)
{
    // Not the plain busy code 0x81, but equal to it in the low 16 bits; it must still count as
    // busy.
    EosSim_FailCall(EOS_SIM_OP_GET_PROPERTY_SIZE, 0x10081, 1);
    // False keeps the command for another try; the fault is set for one call, so the second try
    // succeeds.
    EXPECT_FALSE(GetPropertyCommand(model.get(), property::ISOSpeed).execute());
    EXPECT_EQ(log.entries, std::vector<std::string>{"DeviceBusy"});
    EXPECT_TRUE(GetPropertyCommand(model.get(), property::ISOSpeed).execute());
    EXPECT_EQ(model->iso(), 0x48u);

    log.entries.clear();
    EXPECT_TRUE(GetPropertyCommand(model.get(), 0x0108).execute());
    EXPECT_EQ(log.entries, std::vector<std::string>{"PropertyChanged:264"});
}

TEST_P(CameraCommandTest, DownloadIntoAMissingFolderFailsAndReleasesTheItem)
{
    const EosRef item = shotItem();
    ASSERT_NE(item, nullptr);
    // Counted while the item is still held.
    const int heldBefore = EosSim_LiveObjects();
    {
        // The inner block destroys the command before the count below, as it is the command that
        // releases the item.
        DownloadCommand download(model.get(), item, folder.filePath(u"no/such/folder/shot.jpg").toStdString());
        EXPECT_TRUE(download.execute());
    }
    EXPECT_EQ(EosSim_LiveObjects(), heldBefore - 1);
    EXPECT_TRUE(log.has("TransferFailed:" + std::to_string(EOS_ERR_FILE_OPEN)));
    EXPECT_FALSE(log.has("DownloadComplete"));
}

TEST_P(CameraCommandTest, DownloadWithoutAPathNeverUsesTheCameraFileName)
{
    const EosRef item = shotItem();
    EXPECT_TRUE(DownloadCommand(model.get(), item, std::string()).execute());
    EXPECT_TRUE(log.has("TransferFailed:" + std::to_string(SHUTTERLINK_FAIL_PATH)));
    // The missing path is noticed before a file stream is created.
    EXPECT_EQ(EosSim_CallCount(EOS_SIM_OP_CREATE_FILE_STREAM), 0);
    EXPECT_FALSE(QFile::exists(QStringLiteral("IMG_0001.JPG")));
}

TEST_P(CameraCommandTest, EndingLiveViewThatIsNotOnCallsNothingAndAFrameNotReadyIsRetriedQuietly)
{
    platform::clock::VirtualClock clock;
    // The model's output device is still 0, so the command ends without a call.
    EXPECT_TRUE(EndEvfCommand(model.get(), clock).execute());
    EXPECT_TRUE(calls().empty());

    EosSim_SetProperty(property::EvfOutputDevice, 2);
    // The simulator and the model each keep this value; no property read runs here to carry it
    // over, so both are set.
    model->setPropertyValue(property::EvfOutputDevice, 2);
    log.entries.clear();
    EosSim_FailCall(EOS_SIM_OP_DOWNLOAD_EVF, EOS_ERR_OBJECT_NOTREADY, 1);
    EXPECT_FALSE(DownloadEvfCommand(model.get()).execute());
    // A frame that is not ready is no error: the command returns false and sends no event.
    EXPECT_TRUE(log.entries.empty());
    EosSim_SetFrameInterval(0);
    EXPECT_TRUE(DownloadEvfCommand(model.get()).execute());
    EXPECT_EQ(log.entries, std::vector<std::string>{"EvfDataChanged"});
}

// The parameter is what legacy() returns, so true names the older body.
INSTANTIATE_TEST_SUITE_P(Bodies, CameraCommandTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& p) {
    return p.param ? "Older" : "Newer";
});
