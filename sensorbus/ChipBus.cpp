/*
 * Drives the camera chip through one shared command packet and forty-eight memory locations. A
 * command starts in beginCommand(), takes its words from putWords(), moves bulk data with
 * sendLocation() before commitCommand() or receiveLocation() after it, and gives its reply words
 * through takeWord(). The attribute table decides which of these steps actually sends the packet,
 * so they have to run in that order. Packet, positions and current code are shared members, and
 * nothing here locks, so the caller holds lock() from the first step to the last reply word.
 */
#include "ChipBus.h"

#include "ChipProtocol.h"

#include "platform/paths/Paths.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sensorbus {

namespace {

using protocol::ReadPacketCode;
using protocol::WritePacketCode;
constexpr uint8_t Reading = 0;
// Follows the bulk data of a send mode 2 command; its own row has mode 0, so beginCommand() sends
// it at once.
constexpr uint8_t CommitCommandCode = 0x01;

struct AttributeRow
{
    uint8_t code;
    CommandAttribute attribute;
};

constexpr CommandAttribute W(uint8_t mode, uint8_t length)
{
    return {mode, 1, length};
}
constexpr CommandAttribute R(uint8_t mode, uint8_t length)
{
    return {mode, 0, length};
}

// clang-format off
// The default command attribute table: every code that a command function uses.
constexpr AttributeRow defaultAttributes[] = {
    {0x01, W(0, 0)},
    {0x04, W(2, 6)},  {0x05, W(1, 6)},  {0x06, W(0, 0)},  {0x07, R(0, 2)},  {0x08, R(0, 2)},  {0x09, W(0, 0)},
    {0x0A, W(1, 2)},  {0x0B, W(2, 2)},  {0x0C, W(1, 4)},  {0x0D, R(1, 2)},  {0x0E, W(1, 2)},  {0x0F, W(1, 2)},
    {0x11, W(0, 0)},  {0x12, W(0, 0)},  {0x13, W(0, 0)},  {0x14, W(1, 6)},  {0x15, W(0, 0)},  {0x16, W(2, 0)},
    {0x17, W(0, 0)},  {0x18, W(1, 4)},  {0x19, R(1, 2)},  {0x1A, W(1, 2)},  {0x1B, W(2, 4)},  {0x1C, W(1, 4)},
    {0x1D, W(0, 0)},  {0x1E, W(2, 0)},  {0x1F, W(0, 0)},
    {0x20, W(0, 0)},  {0x21, W(1, 6)},  {0x22, W(1, 4)},  {0x23, W(0, 0)},  {0x24, W(1, 16)}, {0x25, W(1, 2)},
    {0x26, W(1, 6)},  {0x27, R(0, 6)},  {0x28, W(1, 8)},  {0x29, W(1, 4)},  {0x2A, R(0, 8)},  {0x2B, W(1, 18)},
    {0x2C, W(0, 0)},  {0x2D, R(0, 2)},  {0x2E, R(0, 2)},  {0x2F, W(0, 0)},
    {0x30, W(1, 8)},  {0x32, W(1, 6)},  {0x33, W(1, 10)}, {0x34, W(1, 4)},  {0x35, W(1, 4)},  {0x36, W(0, 0)},
    {0x37, W(1, 2)},  {0x38, W(1, 2)},  {0x39, R(1, 2)},  {0x3A, W(1, 2)},  {0x3B, W(2, 4)},  {0x3D, W(1, 8)},
    {0x3E, W(1, 8)},  {0x3F, W(1, 6)},
    {0x41, W(1, 16)}, {0x42, W(0, 0)},  {0x43, W(0, 0)},  {0x44, R(0, 2)},  {0x45, W(1, 12)}, {0x47, W(1, 8)},
    {0x48, W(2, 6)},  {0x49, W(0, 0)},  {0x4A, W(1, 10)}, {0x4B, W(1, 8)},  {0x4C, W(0, 0)},  {0x4F, W(0, 0)},
    {0x50, W(0, 0)},  {0x51, R(0, 4)},  {0x52, W(1, 6)},  {0x53, W(0, 0)},  {0x54, W(0, 0)},  {0x55, W(0, 0)},
    {0x56, W(0, 0)},  {0x58, W(0, 0)},  {0x59, W(2, 0)},  {0x5A, W(0, 0)},  {0x5B, R(0, 2)},  {0x5C, W(0, 0)},
    {0x5D, R(0, 2)},  {0x5E, R(0, 4)},  {0x5F, W(0, 0)},
    {0x60, W(0, 0)},  {0x61, W(0, 0)},  {0x62, W(1, 6)},  {0x63, W(2, 0)},  {0x64, R(0, 2)},  {0x65, R(0, 2)},
    {0x66, W(1, 2)},  {0x67, W(1, 4)},  {0x6A, W(1, 20)}, {0x6B, W(2, 0)},
    {0x72, W(1, 10)}, {0x73, W(0, 0)},  {0x74, W(1, 4)},  {0x75, W(0, 0)},  {0x76, W(0, 0)},  {0x77, W(1, 10)},
    {0x79, W(1, 12)}, {0x7A, W(1, 8)},  {0x7B, W(2, 6)},  {0x7C, W(1, 16)}, {0x7D, W(2, 14)},
    {0x92, R(0, 4)},  {0x93, W(0, 0)},  {0x95, W(2, 4)},  {0x98, W(0, 0)},  {0x9A, W(1, 2)},  {0x9B, W(0, 0)},
    {0xAB, W(1, 6)},  {0xAC, W(1, 4)},  {0xAD, R(1, 8)},  {0xAE, W(1, 2)},  {0xB1, W(1, 14)}, {0xB2, W(1, 2)},
    {0xB3, R(0, 2)},  {0xB6, R(0, 10)}, {0xB7, R(0, 2)},  {0xB8, W(2, 0)},  {0xB9, R(0, 26)}, {0xBA, R(0, 2)},
    {0xBB, R(0, 255)},{0xBC, R(0, 26)}, {0xBD, R(0, 26)}, {0xBF, R(0, 2)},  {0xC6, W(0, 0)},  {0xCF, W(1, 4)},
    {0xD0, R(0, 4)},  {0xD3, W(0, 0)},  {0xDA, R(0, 4)},  {0xDB, W(0, 0)},  {0xDC, W(2, 0)},  {0xDD, W(0, 0)},
    {0xDF, W(1, 4)},
    {0xE0, W(1, 2)},  {0xE1, W(0, 0)},  {0xE2, W(1, 2)},  {0xE3, R(0, 2)},  {0xE4, W(2, 0)},  {0xE5, W(0, 0)},
    {0xE6, R(0, 14)}, {0xE7, W(2, 0)},  {0xE8, W(2, 0)},  {0xE9, W(0, 0)},  {0xEB, W(1, 2)},  {0xED, W(0, 0)},
    {0xEE, R(0, 4)},  {0xEF, W(1, 2)},  {0xF0, W(2, 0)},  {0xF1, W(1, 10)}, {0xF2, W(2, 0)},  {0xF3, W(0, 0)},
    {0xF8, R(0, 10)}, {0xF9, W(0, 0)},  {0xFA, W(1, 4)},  {0xFB, R(1, 2)},  {0xFC, W(1, 2)},  {0xFD, W(1, 8)},
};

// Selected only while one of the internal register commands runs.
constexpr AttributeRow alternateAttributes[] = {
    {0x15, W(0, 0)}, {0x16, R(0, 2)}, {0x17, W(0, 0)},
};

// Default location file names, resolved in the program folder.
constexpr const char* defaultLocationFiles[LocationCount] = {
    "Program.sim",   "ALCDLUT.sim",   "GLUT.sim",     "NLGFLUT.sim",      "GetDC.sim",     "OSDString.sim",
    "AudioMsg.sim",  "CCD_TG.sim",    "PostFilter.sim", "PlaceHolder2.sim", "ImageTitle.sim", "SetArray.sim",
    "GetArray.sim",  "PlaceHolder3.sim", "SetMem.sim", "GetMem.sim",       "GetImage.sim",  "LoadImage.sim",
    "LoadAudio.sim", "DateTime.sim",  "FlshBrst.sim", "CurrPath.sim",     "PlaceHolder4.sim", "LumaHis.sim",
    "GetVideo.sim",  "GetIDT.sim",    "GetFreeP.sim", "SetFreeP.sim",     "AwbLuts.sim",   "XMTFile.sim",
    "XMTThumb.sim",  "HostRD.sim",    "HostWR.sim",   "SetEXIF.sim",      "GetEXIF.sim",   "SetVCInf.sim",
    "RcvFile.sim",   "SetDPOF.sim",   "GetDPOF.sim",  "TextOut.sim",      "DrawText.sim",  "WriteI2C.sim",
    "ReadI2C.sim",   "DrawText.sim",  "GetTitle.sim", "SendVideo.sim",    "TempWR.sim",    "TempRD.sim",
};
// clang-format on

// Closes a C file on every way out.
struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

ChipBus& ChipBus::instance()
{
    static ChipBus bus;
    return bus;
}

ChipBus::ChipBus()
    : m_channel(std::make_unique<NullChannel>())
{
    // Codes without a row keep the defaults of CommandAttribute: sent at begin, writing, length
    // 255.
    for (const AttributeRow& row : defaultAttributes)
        m_attributes[row.code] = row.attribute;
    // The position in the name table is the location number, so reordering it would redirect
    // transfers: location 10 reads ImageTitle.sim.
    for (uint32_t i = 0; i < LocationCount; ++i)
        m_locations[i].fileName = defaultLocationFiles[i];
}

ChipBus::~ChipBus() = default;

// With the alternate table on, its three codes win and other codes still fall through to the
// default row. Code 0x16 is thus a two-byte reading command there, but a bulk write otherwise.
const CommandAttribute& ChipBus::attribute(uint8_t code) const
{
    if (m_alternate) {
        for (const AttributeRow& row : alternateAttributes) {
            if (row.code == code)
                return row.attribute;
        }
    }
    return m_attributes[code];
}

bool ChipBus::isReading() const
{
    return attribute(m_code).direction == Reading;
}

// An open channel is kept. Replacing it would attach the new one first and then run the old one's
// destructor, which detaches.
int ChipBus::comOpen()
{
    if (m_channel->isOpen())
        return 0;
    m_channel = openChannel();
    return m_channel->isOpen() ? 0 : -1;
}

// Assigning the null channel destroys the old one, which detaches from the chip; memory locations
// and their buffers stay as they are.
int ChipBus::comClose()
{
    m_channel = std::make_unique<NullChannel>();
    return 0;
}

int ChipBus::setMemLocationPtr(uint32_t location, void* buffer, uint32_t size)
{
    if (location >= LocationCount)
        return -1;
    Location& entry = m_locations[location];
    if (m_fileBacked) {
        try {
            // Resizing may move the storage, so the buffer pointer is taken again below; the
            // caller's own pointer is ignored in this mode.
            entry.owned.assign(size, 0);
        } catch (const std::bad_alloc&) {
            // Pointer and size are cleared together, so that a later transfer finds an empty
            // location and not a stale pointer.
            entry.owned.clear();
            entry.buffer = nullptr;
            entry.size = 0;
            return -1;
        }
        entry.buffer = entry.owned.data();
    } else {
        // A null buffer is fine for an empty location, since transfers skip the bulk phase when
        // the size is 0.
        if (buffer == nullptr && size > 0)
            return -1;
        // Only the address is kept: the caller's memory must stay valid until the location is
        // unset or replaced.
        entry.buffer = static_cast<uint8_t*>(buffer);
    }
    entry.size = size;
    return 0;
}

int ChipBus::unsetMemLocationPtr(uint32_t location)
{
    if (location >= LocationCount || m_fileBacked)
        return -1;
    m_locations[location].buffer = nullptr;
    m_locations[location].size = 0;
    return 0;
}

// Reports the count left by the last receiveLocation(); setting or unsetting the location does not
// reset it.
int ChipBus::memLocationReadBytes(uint32_t location, uint32_t* count) const
{
    if (location >= LocationCount)
        return -1;
    if (count)
        *count = m_locations[location].readBytes;
    return 0;
}

int ChipBus::setLocationFileName(uint32_t location, const std::string& name)
{
    if (location >= LocationCount || name.size() > 255)
        return -1;
    m_locations[location].fileName = name;
    return 0;
}

std::string ChipBus::locationPath(const Location& location) const
{
    if (!location.fileName.empty() && location.fileName.front() == '/')
        return location.fileName;
    // The two parts are joined without a separator, so this relies on exeDir() ending in a slash.
    return platform::paths::exeDir().toStdString() + location.fileName;
}

bool ChipBus::sendPacket()
{
    uint32_t returned = 0;
    if (isReading()) {
        // The reply lands in the data area of the very packet that is sent, where takeWord() then
        // reads it.
        if (!m_channel->control(ReadPacketCode, &m_packet, sizeof m_packet, m_packet.data, DataAreaSize, &returned))
            return false;
        // A reply longer than the data area would have overrun it: refuse it.
        return returned <= DataAreaSize;
    }
    return m_channel->control(WritePacketCode, &m_packet, sizeof m_packet, nullptr, 0, &returned);
}

int ChipBus::beginCommand(uint8_t code, uint8_t param)
{
    m_code = code;
    // Code 0x0D with parameter 2 gives 0x0D02.
    m_packet.value = static_cast<uint16_t>(code << 8 | param);
    m_packet.length = attribute(code).length;
    m_writePos = m_readPos = 0;
    // A mode 0 packet leaves here, before putWords() can run, so that mode suits only commands
    // without parameter words.
    if (attribute(code).sendMode == 0 && !sendPacket())
        return -1;
    return 0;
}

int ChipBus::putWords(const uint16_t* words, size_t count)
{
    if (count == 0)
        return 0;
    if (isReading()) {
        // A reading command carries one word, in the index field, because its data area is for the
        // reply; further words are dropped.
        m_packet.index = words[0];
        return 0;
    }
    // Words beyond the 64-byte area are cut off. The position never passes the area's end, so the
    // subtraction cannot wrap.
    const size_t bytes = std::min(count * 2, DataAreaSize - m_writePos);
    std::memcpy(m_packet.data + m_writePos, words, bytes);
    m_writePos += bytes;
    return 0;
}

int ChipBus::commitCommand()
{
    switch (attribute(m_code).sendMode) {
    case 1:
        return sendPacket() ? 0 : -1;
    case 2:
        // The packet and data went out in sendLocation(); this closing command replaces the
        // current code and packet fields.
        return beginCommand(CommitCommandCode, 0);
    default:
        return 0;
    }
}

int ChipBus::takeWord(uint16_t* out)
{
    uint16_t word = 0;
    // Past the data area the word reads as 0, while the position still moves on.
    if (m_readPos + 2 <= DataAreaSize)
        std::memcpy(&word, m_packet.data + m_readPos, 2);
    m_readPos += 2;
    if (out)
        *out = word;
    return 0;
}

int ChipBus::sendLocation(uint32_t location)
{
    if (location >= LocationCount)
        return -1;
    Location& entry = m_locations[location];
    // The location file is read first, so that a missing or short file fails
    // before anything goes to the chip.
    if (m_fileBacked) {
        FilePtr file(std::fopen(locationPath(entry).c_str(), "rb"));
        if (!file || std::fread(entry.buffer, 1, entry.size, file.get()) < entry.size)
            return -1;
    }
    if (attribute(m_code).sendMode == 2 && !sendPacket())
        return -1;
    if (entry.size == 0)
        return 0;
    uint32_t written = 0;
    return m_channel->writeData(entry.buffer, entry.size, &written) ? 0 : -1;
}

int ChipBus::receiveLocation(uint32_t location)
{
    if (location >= LocationCount)
        return -1;
    Location& entry = m_locations[location];
    uint32_t read = 0;
    if (entry.size > 0) {
        if (!m_channel->readData(entry.buffer, entry.size, &read))
            return -1;
        // The channel may not report more than it was given room for.
        read = std::min(read, entry.size);
    }
    // Stored before the file is written, so the count tells what the chip delivered even if the
    // file fails.
    entry.readBytes = read;
    if (m_fileBacked) {
        // Opening truncates the file, so an empty transfer leaves an empty file.
        FilePtr file(std::fopen(locationPath(entry).c_str(), "wb"));
        if (!file || (read > 0 && std::fwrite(entry.buffer, 1, read, file.get()) < read))
            return -1;
    }
    return 0;
}

// Goes past the packet and the attribute tables, and drops the returned byte count.
int ChipBus::rawControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength)
{
    uint32_t returned = 0;
    return m_channel->control(code, in, inLength, out, outLength, &returned) ? 0 : -1;
}

} // namespace sensorbus
