// Disconnecting a PowerShot camera whose SDK refuses a step: the operator is
// told, and the camera ends disconnected all the same (viewfinder ended,
// source unlocked and closed, no handle kept).
#include "CameraWindowFixture.h"

namespace {

using namespace cameratest;

struct RefusedStep
{
    std::string name;
    uint32_t ordinal;
    CdSdkStatus status;
    QString message;
    friend void PrintTo(const RefusedStep& row, std::ostream* out) { *out << row.name; }
};

class PowerShotTeardown : public CameraWindow, public ::testing::WithParamInterface<RefusedStep>
{
};

TEST_P(PowerShotTeardown, EndsDisconnectedWhateverTheCameraRefuses)
{
    const RefusedStep& row = GetParam();
    CdSdkSim_SetPresent(1);
    start();
    clickConnect();
    ASSERT_EQ(main().btnStart->text(), u"断开相机"_qs) << messageTexts().toStdString();
    ASSERT_EQ(main().viewfinderOn.load(), 1);

    CdSdkSim_FailCall(row.ordinal, row.status);
    clickConnect();
    CdSdkSim_FailCall(row.ordinal, 0);

    EXPECT_EQ(messageTexts(), row.message);
    EXPECT_EQ(main().cdsdkCamera, 0u);
    EXPECT_EQ(main().viewfinderOn.load(), 0);
    EXPECT_EQ(CdSdkSim_LockDepth(), 0);
    EXPECT_EQ(main().btnStart->text(), u"连接相机"_qs);
    // A source that closed lets the next connect start from scratch.
    if (row.ordinal != 32) {
        EXPECT_FALSE(CdSdkSim_IsOpen());
        m_ui.messages.clear();
        clickConnect();
        EXPECT_EQ(main().btnStart->text(), u"断开相机"_qs) << messageTexts().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Steps,
                         PowerShotTeardown,
                         ::testing::Values(RefusedStep{"StopViewfinder", 256, 0x2003, u"sdk error"_qs},
                                           RefusedStep{"LeaveReleaseControl", 122, 0x2003, u"sdk error"_qs},
                                           RefusedStep{"LeaveReleaseControlSilently", 122, 7, QString()},
                                           RefusedStep{"CloseSource", 32, 0x2003, u"sdk error"_qs}),
                         testsupport::RowName());

} // namespace
