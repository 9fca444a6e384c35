// Q5X_Dispatch of libsensorbus.so. Its own test program: the first request
// switches the whole process into file-backed mode for good.
#include "ChipSimControl.h"
#include "sensorbus/sensorbus.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using testsupport::ChipSimControl;
using testsupport::dataWord;
using testsupport::LoadedLibrary;

namespace {

// Opens the library against the simulated chip and sends raw request codes through Q5X_Dispatch.
// Tests script the chip's replies through sim beforehand, then compare the output bytes and the
// log of what reached the chip.
class DispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The chip must be present before comOpen talks to it. The log is cleared last, so tests
        // see their own traffic and not that of opening.
        sim.resetPresent();
        ASSERT_TRUE(folder.isValid());
        ASSERT_EQ(comOpen(), 0);
        sim.clearLog();
    }
    void TearDown() override { comClose(); }

    int dispatch(uint32_t code, const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
    {
        // Starts at 99 so that the check below proves the dispatcher writes a zero itself, on
        // refused requests too. Empty vectors are passed as null with length 0.
        uint32_t returned = 99;
        const int result = dispatchEntry(code,
                                         in.empty() ? nullptr : in.data(),
                                         static_cast<uint32_t>(in.size()),
                                         out.empty() ? nullptr : out.data(),
                                         static_cast<uint32_t>(out.size()),
                                         &returned);
        EXPECT_EQ(returned, 0u);
        return result;
    }
    int dispatch(uint32_t code, const std::vector<uint8_t>& in)
    {
        std::vector<uint8_t> out;
        return dispatch(code, in, out);
    }

    // Names a location's file: location byte, then the zero-terminated name.
    void nameLocation(uint8_t location, const QString& path)
    {
        std::vector<uint8_t> in{location};
        const QByteArray name = path.toUtf8();
        in.insert(in.end(), name.begin(), name.end());
        in.push_back(0);
        ASSERT_EQ(dispatch(0x2221EC, in), 0);
    }
    // Lets the library allocate a location of `size` bytes.
    void registerLocation(uint32_t location, uint32_t size)
    {
        // Two 32-bit values in host order: location 29 with 8 bytes is 1D 00 00 00 08 00 00 00 on
        // a little-endian machine. The naming request above takes the location as a single byte
        // instead.
        std::vector<uint8_t> in(8);
        std::memcpy(in.data(), &location, 4);
        std::memcpy(in.data() + 4, &size, 4);
        ASSERT_EQ(dispatch(0x2221F0, in), 0);
    }

    ChipSimControl sim;
    LoadedLibrary library{"libsensorbus.so"};
    decltype(&Q5X_Dispatch) dispatchEntry =
        library.entry<int(uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t*)>("Q5X_Dispatch");
    decltype(&Q5XIO_ComOpen) comOpen = library.entry<int()>("Q5XIO_ComOpen");
    decltype(&Q5XIO_ComClose) comClose = library.entry<int()>("Q5XIO_ComClose");
    decltype(&Q5X_UnSetMemLocationPtr) unsetLocation = library.entry<int(uint32_t)>("Q5X_UnSetMemLocationPtr");
    QTemporaryDir folder;
};

TEST_F(DispatcherTest, WordRequestSendsTheSamePacketAsTheFunction)
{
    // The four bytes are two words, low byte first: 0x9100 and 0x00A5. The packet value 0xFA00 is
    // code 0xFA with parameter byte 0.
    ASSERT_EQ(dispatch(0x222128, {0x00, 0x91, 0xA5, 0x00}), 0);
    const auto packets = sim.packets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].value, 0xFA00);
    EXPECT_EQ(packets[0].length, 4);
    EXPECT_EQ(dataWord(packets[0], 0), 0x9100);
    EXPECT_EQ(dataWord(packets[0], 2), 0x00A5);
}

TEST_F(DispatcherTest, OutWordsGoToTheOutputInOrder)
{
    // Both bytes of each word are equal, so this checks the order of the words but not of the
    // bytes within them.
    const uint16_t reply[] = {0x1111, 0x2222, 0x3333, 0x4444};
    sim.scriptReply(0xAD, reply, 4);
    std::vector<uint8_t> out(8, 0);
    ASSERT_EQ(dispatch(0x222390, {5, 0}, out), 0);
    EXPECT_EQ(sim.packets().at(0).index, 5);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44}));
}

TEST_F(DispatcherTest, ReservedCodesDoNothing)
{
    // The 0xEE filling shows whether the output was touched. The codes differ in their result, 0
    // or -1, but none of them reaches the chip.
    std::vector<uint8_t> out(4, 0xEE);
    EXPECT_EQ(dispatch(0x222000, {1, 2}, out), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(4, 0xEE));
    EXPECT_EQ(dispatch(0x222004, {}), -1);
    EXPECT_EQ(dispatch(0x222008, {}), -1);
    EXPECT_EQ(dispatch(0x222FF0, {}), 0);
    EXPECT_TRUE(sim.log().empty());
}

TEST_F(DispatcherTest, BuffersShorterThanTheLayoutAreRefused)
{
    // The same request succeeds with four bytes in the word test above. The empty log at the end
    // shows that lengths are checked before the chip is addressed.
    EXPECT_EQ(dispatch(0x222128, {0x00, 0x91}), -1);
    std::vector<uint8_t> out(1);
    EXPECT_EQ(dispatch(0x22212C, {0x28, 0x91}, out), -1);
    EXPECT_EQ(dispatch(0x2221EC, {29, 'a', 'b'}), -1); // a name without its terminating zero
    EXPECT_TRUE(sim.log().empty());
}

TEST_F(DispatcherTest, FileTransferWritesTheNamedLocationFile)
{
    const QString target = folder.filePath(QStringLiteral("picture.bin"));
    // The location gets its size before its file name, and the 8 bytes match the scripted bulk
    // data. The size request at the end returns that 8 as four bytes, lowest first.
    registerLocation(29, 8);
    nameLocation(29, target);
    const uint8_t bulk[] = {0xFF, 0xD8, 1, 2, 3, 4, 5, 6};
    sim.scriptBulk(bulk, sizeof bulk);

    ASSERT_EQ(dispatch(0x22247C, {1, 0}), 0);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(reinterpret_cast<const char*>(bulk), sizeof bulk));

    std::vector<uint8_t> out(4, 0);
    ASSERT_EQ(dispatch(0x2221E8, {29, 0}, out), 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{8, 0, 0, 0}));
}

TEST_F(DispatcherTest, ShortLocationFileFailsBeforeAnyTransfer)
{
    const QString source = folder.filePath(QStringLiteral("setmem.bin"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("four");
    file.close();
    // The location is registered with 16 bytes while its file holds the 4 of "four". Closing the
    // file first puts them on disk before the library can look.
    registerLocation(14, 16);
    nameLocation(14, source);
    sim.clearLog();

    EXPECT_EQ(dispatch(0x222120, {}), -1);
    EXPECT_TRUE(sim.log().empty());
}

TEST_F(DispatcherTest, LocationsCannotBeUnsetInFileBackedMode)
{
    // This request does no work of its own but puts the process into file-backed mode, so the test
    // does not depend on others having run earlier.
    ASSERT_EQ(dispatch(0x222000, {}), 0);
    EXPECT_EQ(unsetLocation(3), -1);
}

TEST_F(DispatcherTest, FileAttributesArePackedWithTheNameUpToItsZero)
{
    // The X behind the name's zero travels in the reply as word 0x0058 and must come out as 0. The
    // size 0x123456 is sent as 0x3456 and 0x0012 and lands as 56 34 12 00. In all, 13 words fill
    // the 26 output bytes.
    const auto reply = testsupport::fileAttributeReply(7, "AB.JPG\0X\0\0\0\0\0\0", 0x20, 0x123456, 0x0A, 0x0B);
    sim.scriptReply(0xB9, reply.data(), static_cast<uint32_t>(reply.size()));

    std::vector<uint8_t> out(26, 0xEE);
    ASSERT_EQ(dispatch(0x2223B4, {0}, out), 0);
    const std::vector<uint8_t> expected = {7, 0, 'A', 'B',  '.', 'J',  'P',  'G',  0, 0,    0, 0,    0,
                                           0, 0, 0,   0x20, 0,   0x56, 0x34, 0x12, 0, 0x0A, 0, 0x0B, 0};
    EXPECT_EQ(out, expected);
}

} // namespace
