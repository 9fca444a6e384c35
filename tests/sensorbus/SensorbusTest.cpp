// libsensorbus.so through its exports, loaded as the camera bridge loads it,
// against the simulated chip.
#include "sensorbus/sensorbus.h"

#include "ChipSimControl.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestData.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

// The definition is compiled as C, so the name must be declared with C linkage here or it would
// not link.
extern "C" int headersCompileAsC(void);

using testsupport::ChipSimControl;
using testsupport::dataWord;
using testsupport::LoadedLibrary;

namespace {

// The exports the tests call.
struct SensorBus
{
    // The library is loaded when the struct is built, so each test that makes a SensorBus resolves
    // its own set of entries.
    SensorBus()
        : library("libsensorbus.so")
    {}
    // Must stay the first member: members are initialised in declaration order, and the entries
    // below call library.entry(). It is also destroyed last, after the pointers taken from it.
    LoadedLibrary library;
    // The member's type comes from the header through an unevaluated decltype, so the test needs
    // no link-time reference to the export. The template argument spells the signature out again,
    // and the two have to agree for the initialiser to compile.
    decltype(&Q5XIO_ComOpen) comOpen = library.entry<int()>("Q5XIO_ComOpen");
    decltype(&Q5XIO_ComClose) comClose = library.entry<int()>("Q5XIO_ComClose");
    decltype(&Q5X_SetMemLocationPtr) setLocation =
        library.entry<int(uint32_t, void*, uint32_t)>("Q5X_SetMemLocationPtr");
    decltype(&Q5X_GetMemLocationPtrReadBytes) readBytes =
        library.entry<int(uint32_t, uint32_t*)>("Q5X_GetMemLocationPtrReadBytes");
    decltype(&Q5X_SetWord) setWord = library.entry<int(uint32_t, uint32_t)>("Q5X_SetWord");
    decltype(&Q5X_GetWord) getWord = library.entry<int(uint32_t, uint16_t*)>("Q5X_GetWord");
    decltype(&Q5X_FileOperation) fileOperation =
        library.entry<int(uint32_t, uint32_t, uint32_t, uint16_t*)>("Q5X_FileOperation");
    decltype(&Q5X_GetStorageMediaStatus) storageStatus =
        library.entry<int(uint16_t*, uint16_t*, uint16_t*, uint16_t*, uint16_t*)>("Q5X_GetStorageMediaStatus");
    decltype(&Q5X_GetStorageMediaGeometry) storageGeometry =
        library.entry<int(uint16_t*, uint16_t*, uint16_t*, uint16_t*, uint16_t*)>("Q5X_GetStorageMediaGeometry");
    decltype(&Q5X_QueryStatus) queryStatus = library.entry<int(uint16_t*, uint16_t*)>("Q5X_QueryStatus");
    decltype(&Q5X_ConfigMemAccess) configMemAccess =
        library.entry<int(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)>("Q5X_ConfigMemAccess");
    decltype(&Q5X_GetDCFInfo) getDcfInfo =
        library.entry<int(uint32_t, uint16_t*, uint16_t*, uint16_t*, uint16_t*)>("Q5X_GetDCFInfo");
    decltype(&Q5X_SetGPIOEx) setGpio = library.entry<int(uint32_t, uint32_t, uint32_t)>("Q5X_SetGPIOEx");
    decltype(&Q5X_ShowHLRect) showHlRect = library.entry<int(uint32_t, uint32_t)>("Q5X_ShowHLRect");
    decltype(&Q5X_SetCurrentPath) setCurrentPath = library.entry<int()>("Q5X_SetCurrentPath");
    decltype(&Q5X_SetWBValues) setWbValues = library.entry<int(uint32_t, uint32_t, uint32_t)>("Q5X_SetWBValues");
    decltype(&Q5X_SetWBMode) setWbMode = library.entry<int(uint32_t)>("Q5X_SetWBMode");
    decltype(&Q5X_LockWB) lockWb = library.entry<int(uint32_t)>("Q5X_LockWB");
    decltype(&Q5X_GetFileAttributes) fileAttributes =
        library.entry<int(uint32_t, uint16_t*, Q5XFileAttributes*)>("Q5X_GetFileAttributes");
    decltype(&Q5X_GetStatusRegister) statusRegister = library.entry<int(uint32_t, uint16_t*)>("Q5X_GetStatusRegister");
    decltype(&Q5X_GetMem) getMem = library.entry<int()>("Q5X_GetMem");
    decltype(&Q5X_XMTFile) xmtFile = library.entry<int(uint32_t, uint32_t)>("Q5X_XMTFile");
};

// Gives each test an open channel to a present camera. Tests that need the camera absent, or the
// first open to fail, use plain TEST and build their own sim and bus.
class SensorbusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before comOpen(), which fails with -1 while the simulated camera is absent.
        sim.resetPresent();
        ASSERT_EQ(bus.comOpen(), 0);
    }
    // Runs after a failed SetUp as well; closing a channel that is not open returns 0, so that
    // does no harm.
    void TearDown() override { bus.comClose(); }

    ChipSimControl sim;
    SensorBus bus;
};

// Compares the header's text with the library's export table in both directions: a function
// declared but not exported fails, and so does a stray export.
TEST(SensorbusExports, AreExactlyTheHeadersFunctions)
{
    std::set<std::string> declared;
    QFile header(testsupport::sourceDir() + QStringLiteral("/sensorbus/sensorbus.h"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(header.readAll());
    // Only declarations that return int and begin with Q5X match; \s+ also spans a line break
    // inside a declaration. An export declared in another form would be missing from the set and
    // fail the comparison.
    const QRegularExpression declaration(QStringLiteral("SENSORBUS_API\\s+int\\s+(Q5X\\w+)\\s*\\("));
    for (auto it = declaration.globalMatch(text); it.hasNext();)
        declared.insert(it.next().captured(1).toStdString());

    const std::set<std::string> exported = testsupport::exportedFunctions("libsensorbus.so");
    // The fixed count catches a function that was removed from the header and the library
    // together, which the comparison of the two sets would let pass.
    EXPECT_EQ(declared.size(), 186); // 180 chip commands, channel, locations, dispatcher
    EXPECT_EQ(exported, declared);
}

// Compares the size only; the field offsets are pinned by the static asserts on the C side.
TEST(SensorbusExports, RecordsHaveOneLayoutInCAndCpp)
{
    EXPECT_EQ(headersCompileAsC(), static_cast<int>(sizeof(Q5XFileAttributes)));
}

TEST(SensorbusChannel, WithoutCameraOpenFailsEachTimeAndCommandsFail)
{
    ChipSimControl sim;
    SensorBus bus;
    // The reset has to come first, because it drops a presence set by a test.
    sim.reset();
    sim.setPresent(0);
    EXPECT_EQ(bus.comOpen(), -1);
    // The second attempt must fail too: a failed open leaves no half-open channel that a later
    // open would accept.
    EXPECT_EQ(bus.comOpen(), -1);
    EXPECT_EQ(bus.setWord(0x9100, 0xA5), -1);
    uint16_t word = 7;
    EXPECT_EQ(bus.getWord(0x9128, &word), -1);
    EXPECT_EQ(bus.comClose(), 0);
    EXPECT_EQ(bus.comClose(), 0);
    // The commands above returned -1 without anything reaching the chip.
    EXPECT_TRUE(sim.log().empty());
}

// The program folder's set-up file decides presence, read again at each open
// as a running program's operator plugs the camera in or out; a presence a
// test set holds until the reset.
TEST(SensorbusChannel, TheProgramFoldersSimulatedCameraSetUpDecidesPresence)
{
    testsupport::ProgramFolder folder(testsupport::ProgramFolder::Contents::Empty);
    ChipSimControl sim;
    SensorBus bus;

    folder.writeFile(u"sim/usbcam.ini", "present=1\r\nbusyReads=0\r\n");
    // Drops a presence set by hand, so that the file just written decides.
    sim.reset();
    EXPECT_EQ(bus.comOpen(), 0);
    bus.comClose();

    // No reset follows this time: the changed file alone must turn the next open into a failure.
    folder.writeFile(u"sim/usbcam.ini", "present=0\r\n");
    EXPECT_EQ(bus.comOpen(), -1) << "unplugged";
    folder.writeFile(u"sim/usbcam.ini", "present=1\r\n");
    EXPECT_EQ(bus.comOpen(), 0) << "plugged in again";
    bus.comClose();

    // File and test now disagree (present=1 against 0), so the -1 below can only come from the
    // presence set here.
    sim.setPresent(0);
    folder.writeFile(u"sim/usbcam.ini", "present=1\r\n");
    EXPECT_EQ(bus.comOpen(), -1) << "the test's own presence holds";
    // Gives the decision back to the set-up, so that the override does not reach a later test.
    sim.reset();
}

// The second open reports success, and the register write after it shows that the channel still
// carries commands.
TEST_F(SensorbusTest, OpenOnAnOpenChannelKeepsIt)
{
    EXPECT_EQ(bus.comOpen(), 0);
    EXPECT_EQ(bus.setWord(0x9101, 3), 0);
    EXPECT_EQ(sim.registerValue(0x9101), 3);
}

// One command and the single packet it must produce.
struct PacketCase
{
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // Takes the bus as an argument because the cases are created before any fixture exists.
    std::function<int(SensorBus&)> call;
    uint32_t controlCode;
    // The high byte is the command code that scriptReply() takes: getWord sends 0xFB00 and its
    // reply is scripted under 0xFB.
    uint16_t value;
    uint16_t index;
    // Counted in bytes, not words: five words make 10.
    uint16_t length;
    std::vector<uint8_t> data; // the first data bytes (writing commands)
};

// SensorbusTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PacketTest : public SensorbusTest, public ::testing::WithParamInterface<PacketCase>
{
};

TEST_P(PacketTest, SendsOnePacket)
{
    const PacketCase& c = GetParam();
    sim.clearLog();
    ASSERT_EQ(c.call(bus), 0);
    const auto packets = sim.packets();
    // Has to be an ASSERT, since packets[0] is read below.
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].controlCode, c.controlCode);
    EXPECT_EQ(packets[0].value, c.value);
    EXPECT_EQ(packets[0].index, c.index);
    EXPECT_EQ(packets[0].length, c.length);
    // Compares only as many bytes as the case lists. A reading case lists none, so two empty
    // vectors are compared and its data goes unchecked.
    EXPECT_EQ(std::vector<uint8_t>(packets[0].data, packets[0].data + c.data.size()), c.data);
}

// Cases that fetch a reply expect Read; the others expect Write, even when they carry no data, as
// the highlight cases do.
constexpr uint32_t Write = 0x220010, Read = 0x220014;
// Shared target for the reading cases and never inspected, which is why one pointer can be passed
// for several results.
uint16_t scratch[8];

// Data words go out low byte first: 0x9100 becomes 00 91. File flags are joined into the low byte,
// 0x10 | 0x40 = 0x50, giving 0xBA50. The arguments 1, 2, 3, 4, 5 of configMemAccess leave in the
// order 1, 3, 2, 5, 4. GPIO bit 33 wraps to 33 - 32 = 1, so the mask is 1 << 1 = 2. Showing a
// highlight sets 0x10 (3 becomes 0x13), and hiding clears it (0x13 becomes 3).
INSTANTIATE_TEST_SUITE_P(
    Commands,
    PacketTest,
    ::testing::Values(
        PacketCase{"SetWordWritesRegisterAndValue",
                   [](SensorBus& b) { return b.setWord(0x9100, 0xA5); },
                   Write,
                   0xFA00,
                   0,
                   4,
                   {0x00, 0x91, 0xA5, 0x00}},
        PacketCase{"GetWordPutsRegisterInIndex",
                   [](SensorBus& b) { return b.getWord(0x9128, scratch); },
                   Read,
                   0xFB00,
                   0x9128,
                   2,
                   {}},
        PacketCase{"FileOperationJoinsFlags",
                   [](SensorBus& b) { return b.fileOperation(0, 0x10, 0x40, scratch); },
                   Read,
                   0xBA50,
                   0,
                   2,
                   {}},
        PacketCase{"StorageStatus",
                   [](SensorBus& b) { return b.storageStatus(scratch, scratch, scratch, scratch, scratch); },
                   Read,
                   0xB600,
                   0,
                   10,
                   {}},
        PacketCase{"StorageGeometryDiffersInParameter",
                   [](SensorBus& b) { return b.storageGeometry(scratch, scratch, scratch, scratch, scratch); },
                   Read,
                   0xB601,
                   0,
                   10,
                   {}},
        PacketCase{"QueryStatusGoesAtOnce",
                   [](SensorBus& b) { return b.queryStatus(scratch, scratch + 1); },
                   Read,
                   0xD000,
                   0,
                   4,
                   {}},
        PacketCase{"ConfigMemAccessWordOrder",
                   [](SensorBus& b) { return b.configMemAccess(1, 2, 3, 4, 5); },
                   Write,
                   0xF100,
                   0,
                   10,
                   {1, 0, 3, 0, 2, 0, 5, 0, 4, 0}},
        PacketCase{"DcfInfoOfImage",
                   [](SensorBus& b) { return b.getDcfInfo(7, scratch, scratch, scratch, scratch); },
                   Read,
                   0xAD00,
                   7,
                   8,
                   {}},
        PacketCase{"GpioBitWrapsAt32", [](SensorBus& b) { return b.setGpio(1, 33, 1); }, Write, 0x3A81, 0, 2, {2, 0}},
        PacketCase{"HighlightShownSetsBit", [](SensorBus& b) { return b.showHlRect(3, 1); }, Write, 0x4C13, 0, 0, {}},
        PacketCase{
            "HighlightHiddenClearsBit", [](SensorBus& b) { return b.showHlRect(0x13, 0); }, Write, 0x4C03, 0, 0, {}}),
    [](const ::testing::TestParamInfo<PacketCase>& param) { return std::string(param.param.name); });

TEST_F(SensorbusTest, GetWordReturnsTheReplysFirstWord)
{
    const uint16_t reply[] = {0x1234, 0x5678};
    // Scripts two words, so that returning the last one instead of the first would show.
    sim.scriptReply(0xFB, reply, 2);
    uint16_t word = 0;
    ASSERT_EQ(bus.getWord(0x9000, &word), 0);
    EXPECT_EQ(word, 0x1234);
}

TEST_F(SensorbusTest, BulkCommandSendsPacketThenDataThenCommit)
{
    uint8_t path[16];
    // The literal has exactly 16 characters, so the copy leaves out the terminating zero. "\\003"
    // is a backslash followed by three digits, not an octal escape.
    std::memcpy(path, "\\.CDMI1\\003K13 0", 16);
    // setCurrentPath() takes no arguments and sends what is registered at location 21, so the
    // location must be set before the call.
    ASSERT_EQ(bus.setLocation(21, path, 16), 0);
    sim.clearLog();
    ASSERT_EQ(bus.setCurrentPath(), 0);

    const auto log = sim.log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].kind, CHIPSIM_LOG_PACKET);
    EXPECT_EQ(log[0].value, 0xB800);
    // The packet carries no data of its own; the path travels only in the bulk transfer after it.
    EXPECT_EQ(log[0].length, 0);
    EXPECT_EQ(log[1].kind, CHIPSIM_LOG_BULK_OUT);
    EXPECT_EQ(log[1].bulkLength, 16u);
    EXPECT_EQ(std::memcmp(log[1].data, path, 16), 0);
    EXPECT_EQ(log[2].kind, CHIPSIM_LOG_PACKET);
    EXPECT_EQ(log[2].value, 0x0100);
}

TEST_F(SensorbusTest, WhiteBalanceGainsGoOutOnlyWithTheMode)
{
    sim.clearLog();
    // Only stores the gains; nothing is logged until the mode is set.
    ASSERT_EQ(bus.setWbValues(100, 200, 300), 0);
    EXPECT_TRUE(sim.log().empty());

    ASSERT_EQ(bus.setWbMode(5), 0);
    ASSERT_EQ(bus.lockWb(1), 0);
    ASSERT_EQ(bus.lockWb(0), 0);
    const auto packets = sim.packets();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].value, 0x2605);
    // Locking puts 0xFF in place of the mode in the low byte.
    EXPECT_EQ(packets[1].value, 0x26FF);
    // lockWb(0) is not told a mode, so the library must have remembered the 5 from setWbMode().
    EXPECT_EQ(packets[2].value, 0x2605);
    for (const auto& packet : packets) {
        // The second argument steps by two because it is a byte offset. All three packets must
        // repeat the gains.
        EXPECT_EQ(dataWord(packet, 0), 100);
        EXPECT_EQ(dataWord(packet, 2), 200);
        EXPECT_EQ(dataWord(packet, 4), 300);
    }
}

TEST_F(SensorbusTest, FileAttributesReadInOrder)
{
    const auto reply = testsupport::fileAttributeReply(9, "KDC_0042.JPG\0\0", 0x20, 0x125678, 0x0A, 0x0B);
    sim.scriptReply(0xB9, reply.data(), static_cast<uint32_t>(reply.size()));

    uint16_t first = 0;
    Q5XFileAttributes attributes{};
    ASSERT_EQ(bus.fileAttributes(0, &first, &attributes), 0);
    EXPECT_EQ(first, 9);
    // The name field is 14 bytes wide. Copying it with an explicit length stays inside the field
    // even without a terminator, and c_str() then ends at the first zero, after 12 characters.
    EXPECT_STREQ(std::string(attributes.name, 14).c_str(), "KDC_0042.JPG");
    EXPECT_EQ(attributes.attribute7, 0x20);
    // The value needs more than 16 bits, so it comes out right only if both words are read and
    // joined in the right order.
    EXPECT_EQ(attributes.size, 0x125678u);
    EXPECT_EQ(attributes.attribute10, 0x0A);
    EXPECT_EQ(attributes.attribute11, 0x0B);
}

TEST_F(SensorbusTest, ReplyClaimingMoreThanTheDataAreaFails)
{
    sim.setFault(CHIPSIM_FAULT_OVERLONG_REPLY);
    uint16_t word = 0;
    // The reply is refused as a whole, not cut down to the one word asked for.
    EXPECT_EQ(bus.getWord(0x9128, &word), -1);
}

TEST_F(SensorbusTest, StatusRegisterSelectorOutOfRangeSendsNothing)
{
    sim.clearLog();
    uint16_t word = 0;
    // The selector is checked before any packet is built, as the empty log shows.
    EXPECT_EQ(bus.statusRegister(3, &word), -1);
    EXPECT_TRUE(sim.log().empty());

    const uint16_t reply[] = {0x4000, 0x0077};
    sim.scriptReply(0xD0, reply, 2);
    ASSERT_EQ(bus.statusRegister(2, &word), 0);
    // Selector 2 picks the second word of the reply, 0x0077, and not 0x4000.
    EXPECT_EQ(word, 0x0077);
}

TEST_F(SensorbusTest, ReceivedBytesAreCountedAndNeverExceedTheLocation)
{
    // Index 48 is refused; the tests register locations 15, 21 and 29.
    EXPECT_EQ(bus.setLocation(48, nullptr, 0), -1);

    uint8_t buffer[8] = {};
    // getMem() stores its bulk data at location 15, and the size given here is the room it has.
    ASSERT_EQ(bus.setLocation(15, buffer, sizeof buffer), 0);
    const uint8_t bulk[] = {1, 2, 3, 4, 5};
    sim.scriptBulk(bulk, sizeof bulk);
    ASSERT_EQ(bus.getMem(), 0);
    uint32_t count = 0;
    ASSERT_EQ(bus.readBytes(15, &count), 0);
    // The count is what arrived, 5, and not the 8 bytes of room.
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(buffer[4], 5);
}

TEST_F(SensorbusTest, FileTransferOnlyGivesTheCommandWhenAskedTo)
{
    uint8_t buffer[4] = {};
    ASSERT_EQ(bus.setLocation(29, buffer, sizeof buffer), 0);
    sim.clearLog();
    // With the second argument set, the command packet goes out alone and no bulk transfer
    // follows, although location 29 is ready to receive one.
    ASSERT_EQ(bus.xmtFile(1, 1), 0);
    const auto log = sim.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].value, 0x9311);
}

} // namespace
