// liblenscap.so's settings, zoom and setters through its exports, against the
// simulated camera.
#include "LensCapFixture.h"

#include <set>
#include <string>
#include <thread>

using namespace lenscaptest;

namespace {

constexpr uint16_t CameraFunction = 0xA5;

// Aperture 11 and shutter 12 differ, as do the two flash modes, so a swap shows in the getters.
// With mflashmode at 0 the load also sends sub-command 4.
const QStringList fullSettings = {
    QStringLiteral("res=3"),
    QStringLiteral("comp=2"),
    QStringLiteral("mflashmode=0"),
    QStringLiteral("iflashmode=5"),
    QStringLiteral("focusmode=1"),
    QStringLiteral("iso=200"),
    QStringLiteral("wb=4"),
    QStringLiteral("exp=7"),
    QStringLiteral("ae=1"),
    QStringLiteral("aperture=11"),
    QStringLiteral("shutter=12"),
    QStringLiteral("ZoomPos=40"),
};

using LensCapSettingsTest = LensCapFixture;

// The shipped library exports the camera functions alone: nothing in a
// process can swap its clock.
TEST(LensCapExports, AreTheCameraFunctionsOnly)
{
    // Reads the shipped library, not the tests' build that the fixture loads. Whole sets are
    // compared, so an extra export fails just as a missing one does.
    const std::set<std::string> exported = testsupport::exportedFunctions("liblenscap.so");
    const std::set<std::string> expected = {
        "KD_CheckCam",
        "KD_LoadCamSetting",
        "KD_Zoom",
        "KD_CaptureAFrame",
        "KD_ApplyCamSetting",
        "KD_SetImageResolution",
        "KD_SetImageCompression",
        "KD_SetFlashMode",
        "KD_SetFocusMode",
        "KD_SetISO",
        "KD_SetExp",
        "KD_GetZoomPos",
        "KD_GetResolution",
        "KD_GetCompression",
        "KD_GetFlashMode",
        "KD_GetFocusMode",
        "KD_GetISO",
        "KD_GetWB",
        "KD_GetExp",
        "KD_GetAE",
        "KD_SetWB",
    };
    EXPECT_EQ(exported, expected);
}

TEST_F(LensCapSettingsTest, CheckCamTellsWhetherTheCameraAnswers)
{
    EXPECT_EQ(api.checkCam(), 1);
    sim.setPresent(0);
    EXPECT_EQ(api.checkCam(), 0);
}

TEST_F(LensCapSettingsTest, LoadReadsTheFileAndSendsTheStartUpCommands)
{
    writeSettings(fullSettings);
    ASSERT_EQ(api.loadCamSetting(), 1);

    EXPECT_EQ(api.getResolution(), 3);
    EXPECT_EQ(api.getCompression(), 2);
    EXPECT_EQ(api.getFocusMode(), 1);
    EXPECT_EQ(api.getIso(), 200);
    EXPECT_EQ(api.getWb(), 4);
    EXPECT_EQ(api.getExp(), 7);
    EXPECT_EQ(api.getZoomPos(), 40);
    int mainFlash = -1, secondFlash = -1;
    api.getFlashMode(&mainFlash, &secondFlash);
    EXPECT_EQ(mainFlash, 0);
    EXPECT_EQ(secondFlash, 5);
    int mode = -1, aperture = -1, shutter = -1;
    api.getAe(&mode, &aperture, &shutter);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(aperture, 11);
    EXPECT_EQ(shutter, 12);

    // The clock from the local time (2024-03-01 09:00 on the virtual clock),
    // then sub-commands 4 and 5, then command 0xE7 with 20.
    const auto commands = sim.mailbox();
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].mailbox[0], 0xB5);
    // The count does not fit in 32 bits, so it travels in three 16-bit words, lowest first: 33252,
    // 57632 and 1.
    const uint64_t count = 8071971300;
    EXPECT_EQ(commands[0].mailbox[1], count & 0xFFFF);
    EXPECT_EQ(commands[0].mailbox[2], (count >> 16) & 0xFFFF);
    EXPECT_EQ(commands[0].mailbox[3], count >> 32);
    EXPECT_EQ(commands[1].mailbox[0], CameraFunction);
    EXPECT_EQ(commands[1].mailbox[1], 4);
    EXPECT_EQ(commands[2].mailbox[1], 5);
    EXPECT_EQ(commands[2].mailbox[2], 0);
    EXPECT_EQ(commands[3].mailbox[0], 0xE7);
    EXPECT_EQ(commands[3].mailbox[1], 20);
}

// The file holds this single key, so the test also shows that missing keys do not make the load
// fail.
TEST_F(LensCapSettingsTest, MainFlashModeOneSkipsSubCommandFour)
{
    writeSettings({QStringLiteral("mflashmode=1")});
    ASSERT_EQ(api.loadCamSetting(), 1);
    EXPECT_TRUE(firmwareCommands(CameraFunction, 4).empty());
    EXPECT_EQ(firmwareCommands(CameraFunction, 5).size(), 1u);
}

TEST_F(LensCapSettingsTest, LoadWithoutCameraLeavesTheCache)
{
    // The first load puts 3 in the cache; the second finds no camera and must return 0 without
    // taking over the 9 now in the file.
    writeSettings({QStringLiteral("res=3")});
    ASSERT_EQ(api.loadCamSetting(), 1);
    writeSettings({QStringLiteral("res=9")});
    sim.setPresent(0);
    EXPECT_EQ(api.loadCamSetting(), 0);
    EXPECT_EQ(api.getResolution(), 3);
}

// Settings go to consecutive registers from 0x9200, then one sub-command 7 has the firmware take
// them over. Word 9 (0x9209) carries iso and word 16 (0x9210) iflashmode, the same registers the
// single setters use.
TEST_F(LensCapSettingsTest, ApplySendsTheWholeBlockThenZoomsToTheCachedPosition)
{
    writeSettings(fullSettings);
    ASSERT_EQ(api.loadCamSetting(), 1);
    // The load has already sent a sub-command 4, because mflashmode is 0; without clearing the log
    // the count of 1 below would be 2.
    sim.clearLog();

    // ZoomPos 40: s = 3580, between rows 8 and 9 of the first column.
    const int step = 2882 + (3022 - 2882) * (3580 - 3575) / (3745 - 3575);
    // The division is in integers: 140 * 5 / 170 gives 4, so step is 2886, and the simulated
    // firmware answers with the step it was sent.
    EXPECT_EQ(api.applyCamSetting(), step);

    // clang-format off
    const std::vector<uint16_t> block = {0, 1, 3, 2, 4, 7, 1, 12, 11, 200, 0, 0, 0, 0, 0, 0, 5};
    // clang-format on
    for (size_t i = 0; i < block.size(); ++i)
        EXPECT_EQ(sim.registerValue(static_cast<uint16_t>(0x9200 + i)), block[i]) << "word " << i;
    const auto takeBlock = firmwareCommands(CameraFunction, 7);
    ASSERT_EQ(takeBlock.size(), 1u);
    EXPECT_EQ(takeBlock[0].mailbox[2], 1);
    EXPECT_EQ(takeBlock[0].mailbox[3], 0);
    EXPECT_EQ(firmwareCommands(CameraFunction, 4).size(), 1u);
    const auto zooms = firmwareCommands(CameraFunction, 1);
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_EQ(zooms[0].mailbox[2], step);

    sim.setPresent(0);
    EXPECT_EQ(api.applyCamSetting(), 0);
}

// A position given to KD_Zoom and the lens step that must reach the firmware. Positions outside 0
// to 100 are valid input too, and two positions may share a step, as 16 and 170 do.
struct ZoomCase
{
    int position;
    uint16_t step;
};

class LensCapZoomTest : public LensCapFixture, public ::testing::WithParamInterface<ZoomCase>
{
};

TEST_P(LensCapZoomTest, SendsTheLensStepAndReturnsTheResultWord)
{
    const ZoomCase& c = GetParam();
    EXPECT_EQ(api.zoom(c.position), c.step); // the simulated firmware answers with the step reached
    const auto zooms = firmwareCommands(CameraFunction, 1);
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_EQ(zooms[0].mailbox[2], c.step);
    // The position is stored as given, even 170 or -3. The fallback of -1 is not among the cases,
    // so a missing key cannot pass.
    EXPECT_EQ(settingsKey("ZoomPos"), c.position);
}

INSTANTIATE_TEST_SUITE_P(Positions,
                         LensCapZoomTest,
                         ::testing::Values(ZoomCase{0, 1817},
                                           ZoomCase{100, 3988},
                                           ZoomCase{16, 2320},
                                           ZoomCase{170, 2320},
                                           ZoomCase{101, 4921},
                                           ZoomCase{-3, 2663},
                                           ZoomCase{150, 2038}));

// A zoom writes ZoomPos to the file but leaves the loaded value alone, so file and getter disagree
// afterwards: 50 against 40. Without a camera the file is left alone as well.
TEST_F(LensCapSettingsTest, ZoomStoresThePositionButNotInTheCache)
{
    writeSettings({QStringLiteral("ZoomPos=40")});
    ASSERT_EQ(api.loadCamSetting(), 1);
    ASSERT_NE(api.zoom(50), 0);
    EXPECT_EQ(settingsKey("ZoomPos"), 50);
    EXPECT_EQ(api.getZoomPos(), 40);

    sim.setPresent(0);
    EXPECT_EQ(api.zoom(70), 0);
    EXPECT_EQ(settingsKey("ZoomPos"), 50);
}

// Time is virtual, so the wait of over 20 seconds costs no real time. A zoom that fails this way
// returns 0 and leaves the old ZoomPos in the file.
TEST_F(LensCapSettingsTest, ZoomGivesUpOnAFirmwareThatStaysBusy)
{
    writeSettings({QStringLiteral("ZoomPos=40")});
    sim.setFault(CHIPSIM_FAULT_BUSY_FOREVER);
    const uint64_t start = clock.elapsedMs();
    EXPECT_EQ(api.zoom(50), 0);
    const uint64_t waited = clock.elapsedMs() - start;
    EXPECT_GE(waited, 20000u); // the firmware had its full time to finish
    EXPECT_LT(waited, 25000u);
    EXPECT_EQ(settingsKey("ZoomPos"), 40);
}

// One call updates the cache, the key in the file and the register, then sends one sub-command 7.
// No load is needed first.
TEST_F(LensCapSettingsTest, SetterSendsItsWordAndWritesItsKey)
{
    EXPECT_NE(api.setIso(300), 0);
    EXPECT_EQ(api.getIso(), 300);
    EXPECT_EQ(settingsKey("iso"), 300);
    EXPECT_EQ(sim.registerValue(0x9209), 300);
    EXPECT_EQ(firmwareCommands(CameraFunction, 7).size(), 1u);
}

// The nonzero result stands for a value cached and written to the file, not for one the camera
// received.
TEST_F(LensCapSettingsTest, SetterWithoutCameraStillKeepsAndWritesTheValue)
{
    sim.setPresent(0);
    EXPECT_NE(api.setImageResolution(6), 0);
    EXPECT_EQ(api.getResolution(), 6);
    EXPECT_EQ(settingsKey("res"), 6);
    EXPECT_TRUE(sim.log().empty());
}

// A zero return reports the failed file write, yet the cache has already taken the new value, so
// getter and file can differ after it.
TEST_F(LensCapSettingsTest, SetterReportsASettingsFileThatCannotBeWritten)
{
    folder.makeFolder(u"DI3310D.ini"); // a folder where the file should be
    EXPECT_EQ(api.setIso(100), 0);
    EXPECT_EQ(api.getIso(), 100);
}

// The modes are sent one at a time, each with its own sub-command 7, which makes two.
TEST_F(LensCapSettingsTest, FlashModesGoOutMainFirst)
{
    EXPECT_NE(api.setFlashMode(2, 3), 0);
    EXPECT_EQ(sim.registerValue(0x9200), 2);
    EXPECT_EQ(sim.registerValue(0x9210), 3);
    EXPECT_EQ(firmwareCommands(CameraFunction, 7).size(), 2u);
    EXPECT_EQ(settingsKey("mflashmode"), 2);
    EXPECT_EQ(settingsKey("iflashmode"), 3);
}

// setExp takes exposure, mode, shutter, aperture, while getAe returns shutter last. In mode 0 the
// file gets 99 and 98 but the cache keeps 12 and 11; mode 1 updates both.
TEST_F(LensCapSettingsTest, ExposureKeepsShutterAndApertureOnlyInManualMode)
{
    writeSettings({QStringLiteral("aperture=11"), QStringLiteral("shutter=12")});
    ASSERT_EQ(api.loadCamSetting(), 1);

    EXPECT_NE(api.setExp(5, 0, 99, 98), 0);
    int mode = -1, aperture = -1, shutter = -1;
    api.getAe(&mode, &aperture, &shutter);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(aperture, 11);
    EXPECT_EQ(shutter, 12);
    EXPECT_EQ(settingsKey("shutter"), 99);
    EXPECT_EQ(settingsKey("aperture"), 98);

    EXPECT_NE(api.setExp(5, 1, 99, 98), 0);
    api.getAe(&mode, &aperture, &shutter);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(aperture, 98);
    EXPECT_EQ(shutter, 99);
    EXPECT_EQ(api.getExp(), 5);
}

// No settings are loaded here, because start-up commands would land in the failure branch below.
// Position 0 gives step 1817, as in the zoom cases.
TEST_F(LensCapSettingsTest, OperationsFromTwoThreadsNeverInterleaveOnTheChannel)
{
    constexpr int rounds = 5;
    std::thread zoomer([&] {
        for (int i = 0; i < rounds; ++i)
            api.zoom(0);
    });
    std::thread setter([&] {
        for (int i = 0; i < rounds; ++i)
            api.setIso(100 + i);
    });
    zoomer.join();
    setter.join();

    // Each firmware command saw the sub-command and parameters of its own
    // operation: a zoom to step 1817, or a settings word to take over.
    int zooms = 0, takes = 0;
    for (const ChipSimLogEntry& command : sim.mailbox()) {
        if (command.mailbox[1] == 1 && command.mailbox[2] == 1817)
            ++zooms;
        else if (command.mailbox[1] == 7 && command.mailbox[2] == 1 && command.mailbox[3] == 0)
            ++takes;
        else
            ADD_FAILURE() << "mixed-up command: sub-command " << command.mailbox[1] << ", param " << command.mailbox[2];
    }
    EXPECT_EQ(zooms, rounds);
    EXPECT_EQ(takes, rounds);
}

} // namespace
