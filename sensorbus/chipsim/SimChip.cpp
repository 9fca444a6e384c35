/*
 * Plays the part of a USB camera chip in memory, so that host code can run without the device.
 * Command packets enter through control(), which either changes state through writingCommand() or
 * builds an answer with readingReply(); picture bytes leave through readData(). A register write
 * to the mailbox can trigger a capture, which adds an image to the store; the host then names a
 * file, starts the transfer, polls the status word and reads the bulk data. Scripted replies, bulk
 * data and faults override the normal behaviour. The C functions at the end lock the single
 * instance around each call.
 */
#include "SimChip.h"

#include "ChipProtocol.h"
#include "SimPictures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace chipsim {

namespace {

using namespace sensorbus::protocol;

// Reported in the low byte of the 0xD0 status word until a transfer has been set up successfully.
constexpr uint8_t TransferFailed = 12;

// Packet words are little-endian: the bytes 0x34, 0x12 give 0x1234.
uint16_t wordAt(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

SimChip& SimChip::instance()
{
    static SimChip chip;
    return chip;
}

SimChip::SimChip() = default;

// The first device call resets the chip, which also drops scripted state, so in a fresh process
// ChipSim_Reset has to come before any scripting.
void SimChip::ensureConfigured()
{
    if (!m_configured)
        reset();
}

void SimChip::reset()
{
    m_configured = true;
    // Both flags must be cleared before readSetUp(), which leaves a scripted value alone;
    // otherwise values set by earlier calls would survive the reset.
    m_presentScripted = false;
    m_busyScripted = false;
    readSetUp();
    m_attached = false;
    m_fault = CHIPSIM_FAULT_NONE;
    m_busyLeft = 0;
    // Equal values mean that the first status read after a reset already shows a settled mode.
    m_mode = m_reportedMode = 64;
    m_transferStatus = 0;
    m_registers.clear();
    m_storage = {1, 0x0400, 1, 0x0200, 0};
    m_images.clear();
    m_current = 0;
    m_fileName = {};
    m_currentPath = {};
    m_expectPath = false;
    m_transfer.clear();
    m_transferPos = m_transferEnd = 0;
    m_scriptedBulk.clear();
    m_scriptedBulkPos = 0;
    m_scriptedReplies.clear();
    m_nextPicture.clear();
    m_nextPictureName.clear();
    m_log.clear();
}

void SimChip::readSetUp()
{
    if (!m_presentScripted)
        m_present = simSetting("present", 0) != 0;
    // A negative setting is clamped to 0, since the cast to unsigned would turn -1 into about four
    // billion busy reads.
    if (!m_busyScripted)
        m_busyReads = static_cast<uint32_t>(std::max(0, simSetting("busyReads", 2)));
}

bool SimChip::attach()
{
    ensureConfigured();
    // The set-up file may have changed since the last attach, as a camera
    // may have been plugged in or out.
    readSetUp();
    m_attached = m_present;
    return m_attached;
}

void SimChip::detach()
{
    m_attached = false;
}

// The returned reference points into m_log and dies with the next addLog() or clearLog(), so
// callers fill the entry in before doing anything else that may log.
ChipSimLogEntry& SimChip::addLog(uint32_t kind)
{
    ChipSimLogEntry entry{};
    entry.kind = kind;
    m_log.push_back(entry);
    return m_log.back();
}

// Fails without a log entry while detached, and on a packet shorter than PacketSize. The packet
// holds value at byte 2, index at 4, length at 6 and the data area from 8, and value carries the
// command in its high byte: 0xB601 means command 0xB6 with param 1.
bool SimChip::control(
    uint32_t code, const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength, uint32_t* returned)
{
    ensureConfigured();
    *returned = 0;
    if (!m_attached)
        return false;
    // Control codes other than the three packet codes succeed with no reply bytes; the log entry
    // is their only effect.
    if (code != WritePacketCode && code != ReadPacketCode && code != ReadPacketAltCode) {
        addLog(CHIPSIM_LOG_RAW).controlCode = code;
        return true;
    }
    if (in == nullptr || inLength < PacketSize)
        return false;

    const uint16_t value = wordAt(in + 2);
    const uint16_t index = wordAt(in + 4);
    const uint16_t length = wordAt(in + 6);
    const uint8_t command = static_cast<uint8_t>(value >> 8);
    const uint8_t param = static_cast<uint8_t>(value & 0xFF);

    // The entry has to be complete before writingCommand() runs, because a mailbox write adds a
    // second entry and may move the log's storage.
    ChipSimLogEntry& entry = addLog(CHIPSIM_LOG_PACKET);
    entry.controlCode = code;
    entry.value = value;
    entry.index = index;
    entry.length = length;
    std::memcpy(entry.data, in + 8, DataAreaSize);

    if (code == WritePacketCode) {
        writingCommand(command, param, in + 8);
        return true;
    }

    const std::vector<uint16_t> reply = readingReply(command, param, index);
    // The reply is cut to the smallest of the length asked for, the data area and the caller's
    // buffer, so the copy loop cannot write past the end of out.
    const uint32_t replyBytes = std::min<uint32_t>({length, DataAreaSize, outLength});
    if (out != nullptr) {
        for (uint32_t i = 0; i + 1 < replyBytes; i += 2) {
            // Words beyond the end of the reply read as 0, so an unknown command, whose reply is
            // empty, yields zeros and not an error.
            const uint16_t w = i / 2 < reply.size() ? reply[i / 2] : 0;
            out[i] = static_cast<uint8_t>(w & 0xFF);
            out[i + 1] = static_cast<uint8_t>(w >> 8);
        }
    }
    *returned = m_fault == CHIPSIM_FAULT_OVERLONG_REPLY ? outLength + 36 : replyBytes;
    return true;
}

// Acts on a write packet. The value is stored before the mailbox check, and unknown commands are
// ignored.
void SimChip::writingCommand(uint8_t code, uint8_t param, const uint8_t* data)
{
    switch (code) {
    case 0xFA: { // register write
        const uint16_t reg = wordAt(data);
        const uint16_t value = wordAt(data + 2);
        m_registers[reg] = value;
        // The write to the command register is what sets the mailbox off, so the host must have
        // written the subcommand and parameters before it.
        if (reg == MailboxCommand)
            mailbox(value);
        break;
    }
    case 0x1F: // mode switch; the status words follow one read later
        m_mode = param;
        break;
    case 0xB2:
        m_current = wordAt(data);
        break;
    // For example, the bytes 0x44 0x4B form the word 0x4B44, which is stored as "KD".
    case 0xB1: // file name, two characters a word, high byte first
        for (size_t i = 0; i < 7; ++i) {
            const uint16_t w = wordAt(data + 2 * i);
            m_fileName[2 * i] = static_cast<uint8_t>(w >> 8);
            m_fileName[2 * i + 1] = static_cast<uint8_t>(w & 0xFF);
        }
        break;
    // Arms writeData() to take the next bulk write as the current path.
    case 0xB8:
        m_expectPath = true;
        break;
    case 0x93:
        // Bit 0 must be set and bit 4 clear: param 0x01 starts the transfer, 0x11 does not.
        if ((param & 0x01) != 0 && (param & 0x10) == 0)
            startFileTransfer();
        break;
    default:
        break;
    }
}

std::vector<uint16_t> SimChip::readingReply(uint8_t code, uint8_t param, uint16_t index)
{
    // A scripted reply replaces the whole command whatever its param or index, and skips side
    // effects such as the busy countdown and the mode update below.
    if (auto scripted = m_scriptedReplies.find(code); scripted != m_scriptedReplies.end())
        return scripted->second;

    switch (code) {
    case 0xFB:
        if (index == MailboxBusy) {
            if (m_fault == CHIPSIM_FAULT_BUSY_FOREVER)
                return {1};
            // Counts down once per poll: with two busy reads the host sees 1, 1, 0 after each
            // mailbox command.
            if (m_busyLeft > 0) {
                --m_busyLeft;
                return {1};
            }
            return {0};
        }
        return {registerValue(index)};
    case 0xD0: {
        // The old mode is reported once more before the new one takes over. After a switch from 64
        // to 5 the first read has 0x40 in its high byte and the second 0x05.
        const uint16_t status = static_cast<uint16_t>((m_reportedMode << 8) | m_transferStatus);
        m_reportedMode = m_mode;
        return {status, 0};
    }
    case 0xB6:
        // Param 0 returns the words that setStorageWord() can change; other params get a fixed
        // answer.
        if (param == 0)
            return {m_storage.begin(), m_storage.end()};
        return {1, 512, 2048, 63, 0};
    case 0xB3:
        return {static_cast<uint16_t>(m_images.size())};
    // Image numbers start at 1. The third word is 0 for an unknown number, 1 for a JPG and 2 for
    // another type. The extension is looked for at position 9, so it matches names with eight
    // characters before the dot, such as KDC_0001.JPG, and only in capitals.
    case 0xAD: {
        const bool known = index >= 1 && index <= m_images.size();
        const bool jpeg =
            known && m_images[index - 1].name.size() >= 12 && m_images[index - 1].name.substr(9, 3) == "JPG";
        return {100, index, static_cast<uint16_t>(known ? (jpeg ? 1 : 2) : 0), 0};
    }
    case 0xB9:
    case 0xBC:
    case 0xBD:
        return fileAttributeReply();
    default:
        return {};
    }
}

// m_current counts from 1, so 0 means that no image is selected; a number past the end of the
// store also gives null.
const SimChip::Image* SimChip::currentImage() const
{
    if (m_current >= 1 && m_current <= m_images.size())
        return &m_images[m_current - 1];
    return nullptr;
}

// Builds 13 words: a result (0 found, 1 no current image), seven name words, 0x20, and the size as
// low word then high word. A size of 100000 (0x186A0) becomes 0x86A0, 0x0001.
std::vector<uint16_t> SimChip::fileAttributeReply() const
{
    std::vector<uint16_t> reply(13, 0);
    const Image* image = currentImage();
    if (image == nullptr) {
        reply[0] = 1;
        return reply;
    }
    uint8_t name[14] = {};
    std::memcpy(name, image->name.data(), std::min<size_t>(image->name.size(), sizeof name));
    // Packs the name as command 0xB1 unpacks it, so the host can send these words back unchanged
    // to ask for the file. Unused places stay zero.
    for (size_t i = 0; i < 7; ++i)
        reply[1 + i] = static_cast<uint16_t>((name[2 * i] << 8) | name[2 * i + 1]);
    const auto size = static_cast<uint32_t>(image->data.size());
    reply[8] = 0x20;
    reply[9] = static_cast<uint16_t>(size & 0xFFFF);
    reply[10] = static_cast<uint16_t>(size >> 16);
    return reply;
}

// Logs the command with its arguments as they stand now, since later register writes may change
// them, and restarts the busy countdown for every command, not just the camera functions handled
// below.
void SimChip::mailbox(uint16_t command)
{
    ChipSimLogEntry& entry = addLog(CHIPSIM_LOG_MAILBOX);
    entry.mailbox[0] = command;
    entry.mailbox[1] = registerValue(MailboxSubCommand);
    entry.mailbox[2] = registerValue(MailboxParam1);
    entry.mailbox[3] = registerValue(MailboxParam2);
    m_busyLeft = m_busyReads;

    if (command != CameraFunction)
        return;
    switch (registerValue(MailboxSubCommand)) {
    case 1: // zoom: the firmware answers with the lens step it reached
        m_registers[MailboxResult] = registerValue(MailboxParam1);
        break;
    case 2:
        capture();
        break;
    default:
        break;
    }
}

void SimChip::capture()
{
    // The chip vanishes before an image is stored. Unless presence was scripted, the next attach
    // reads it from the set-up file again, so the camera can come back.
    if (m_fault == CHIPSIM_FAULT_UNPLUG_ON_CAPTURE) {
        m_present = false;
        m_attached = false;
        return;
    }
    Image image;
    const uint32_t number = static_cast<uint32_t>(m_images.size()) + 1;
    // A picture or name that was set is copied, not used up, so it serves every later capture
    // until it is replaced or reset.
    if (!m_nextPicture.empty()) {
        image.data = m_nextPicture;
    } else {
        // number starts at 1 but the picture list at 0, so the first capture takes the first
        // picture.
        image.data = pictureForCapture(number - 1);
    }
    if (!m_nextPictureName.empty()) {
        image.name = m_nextPictureName;
    } else {
        char name[16];
        std::snprintf(name, sizeof name, "KDC_%04u.JPG", number % 10000);
        image.name = name;
    }
    // Overwriting the first four bytes destroys the JPEG start marker while the size stays right.
    if (m_fault == CHIPSIM_FAULT_CORRUPT_PICTURE && image.data.size() >= 4)
        std::memset(image.data.data(), 0x5A, 4);
    m_images.push_back(std::move(image));
    // The new image becomes the current one, so the host can ask for its attributes without
    // selecting it first.
    m_current = static_cast<uint16_t>(m_images.size());
}

// Prepares the file named by the last 0xB1 command. The status is set to failed first and to done
// only at the end, so a missing file or a forced error leaves the failure showing and no transfer
// data waiting.
void SimChip::startFileTransfer()
{
    m_transfer.clear();
    m_transferPos = m_transferEnd = 0;
    m_transferStatus = TransferFailed;
    // The name field is zero-padded but has no terminator when all 14 characters are used, hence
    // the bounded length.
    const std::string wanted(reinterpret_cast<const char*>(m_fileName.data()),
                             strnlen(reinterpret_cast<const char*>(m_fileName.data()), m_fileName.size()));
    const auto found =
        std::find_if(m_images.begin(), m_images.end(), [&](const Image& image) { return image.name == wanted; });
    if (found == m_images.end() || m_fault == CHIPSIM_FAULT_TRANSFER_ERROR)
        return;
    m_transfer = found->data;
    // A short transfer still reports done, but offers only half the bytes: 1001 bytes end at 500.
    m_transferEnd = m_fault == CHIPSIM_FAULT_SHORT_TRANSFER ? m_transfer.size() / 2 : m_transfer.size();
    m_transferStatus = TransferDone;
}

// Serves the pending file while m_transferEnd is above 0, otherwise the scripted bulk data. Reads
// may be of any size; at the end of the data a read succeeds with a count of 0.
bool SimChip::readData(uint8_t* buffer, uint32_t length, uint32_t* read)
{
    ensureConfigured();
    *read = 0;
    if (!m_attached)
        return false;
    const std::vector<uint8_t>& source = m_transferEnd > 0 ? m_transfer : m_scriptedBulk;
    size_t& pos = m_transferEnd > 0 ? m_transferPos : m_scriptedBulkPos;
    const size_t end = m_transferEnd > 0 ? m_transferEnd : m_scriptedBulk.size();
    const size_t count = std::min<size_t>(length, end - pos);
    if (count > 0 && buffer != nullptr)
        std::memcpy(buffer, source.data() + pos, count);
    pos += count;
    *read = static_cast<uint32_t>(count);
    // Clearing the end once the last byte is out hands later reads over to the scripted data.
    if (m_transferEnd > 0 && m_transferPos >= m_transferEnd)
        m_transferEnd = 0;
    addLog(CHIPSIM_LOG_BULK_IN).bulkLength = *read;
    return true;
}

bool SimChip::writeData(const uint8_t* buffer, uint32_t length)
{
    ensureConfigured();
    if (!m_attached)
        return false;
    ChipSimLogEntry& entry = addLog(CHIPSIM_LOG_BULK_OUT);
    entry.bulkLength = length;
    if (buffer != nullptr)
        std::memcpy(entry.data, buffer, std::min<uint32_t>(length, DataAreaSize));
    // One-shot: the first write with a buffer after 0xB8 supplies the path, cut to 16 bytes or
    // padded with zeros, and later writes are only logged.
    if (m_expectPath && buffer != nullptr) {
        m_currentPath = {};
        std::memcpy(m_currentPath.data(), buffer, std::min<size_t>(length, m_currentPath.size()));
        m_expectPath = false;
    }
    return true;
}

void SimChip::setPicture(std::vector<uint8_t> data, std::string name)
{
    m_nextPicture = std::move(data);
    m_nextPictureName = std::move(name);
}

void SimChip::setStorageWord(uint32_t index, uint16_t value)
{
    if (index < m_storage.size())
        m_storage[index] = value;
}

void SimChip::scriptBulk(std::vector<uint8_t> data)
{
    m_scriptedBulk = std::move(data);
    m_scriptedBulkPos = 0;
}

// Registers that were never written read as 0, and looking them up does not create them.
uint16_t SimChip::registerValue(uint16_t reg) const
{
    const auto it = m_registers.find(reg);
    return it == m_registers.end() ? 0 : it->second;
}

} // namespace chipsim

// ---- C functions ----

using chipsim::SimChip;

namespace {

// Runs f with the chip's mutex held and returns its result by value, so no reference to chip state
// gets out of the lock. The mutex is not recursive: f must not call another ChipSim function.
template <typename F> auto locked(F&& f)
{
    SimChip& chip = SimChip::instance();
    std::lock_guard lock(chip.mutex());
    return f(chip);
}

} // namespace

extern "C" {

int ChipSim_Attach(void)
{
    return locked([](SimChip& chip) { return chip.attach() ? 1 : 0; });
}

void ChipSim_Detach(void)
{
    locked([](SimChip& chip) { chip.detach(); });
}

int ChipSim_Control(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint32_t* returned)
{
    // Stands in for a null count pointer, because control() writes the count unconditionally.
    uint32_t dummy = 0;
    return locked([&](SimChip& chip) {
        return chip.control(code,
                            static_cast<const uint8_t*>(in),
                            inLength,
                            static_cast<uint8_t*>(out),
                            outLength,
                            returned ? returned : &dummy)
                   ? 1
                   : 0;
    });
}

int ChipSim_ReadData(void* buffer, uint32_t length, uint32_t* read)
{
    uint32_t dummy = 0;
    return locked([&](SimChip& chip) {
        return chip.readData(static_cast<uint8_t*>(buffer), length, read ? read : &dummy) ? 1 : 0;
    });
}

int ChipSim_WriteData(const void* buffer, uint32_t length, uint32_t* written)
{
    return locked([&](SimChip& chip) {
        const bool ok = chip.writeData(static_cast<const uint8_t*>(buffer), length);
        if (written)
            *written = ok ? length : 0;
        return ok ? 1 : 0;
    });
}

void ChipSim_Reset(void)
{
    locked([](SimChip& chip) { chip.reset(); });
}

void ChipSim_SetPresent(int present)
{
    locked([&](SimChip& chip) { chip.setPresent(present != 0); });
}

void ChipSim_SetFault(int fault)
{
    locked([&](SimChip& chip) { chip.setFault(fault); });
}

void ChipSim_SetBusyReads(uint32_t reads)
{
    locked([&](SimChip& chip) { chip.setBusyReads(reads); });
}

// Refuses a null pointer with a non-zero size. Size 0 is allowed and returns captures to the
// pictures of the sim folder. The name is cut to 14 characters, the most that a 0xB1 command can
// ask for.
int ChipSim_SetPicture(const void* data, uint32_t size, const char* name83)
{
    if (data == nullptr && size > 0)
        return 0;
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    std::string name = name83 ? std::string(name83).substr(0, 14) : std::string();
    locked([&](SimChip& chip) { chip.setPicture(std::move(bytes), std::move(name)); });
    return 1;
}

void ChipSim_SetStorageWord(uint32_t index, uint16_t value)
{
    locked([&](SimChip& chip) { chip.setStorageWord(index, value); });
}

void ChipSim_ScriptReply(uint8_t code, const uint16_t* words, uint32_t count)
{
    // A null pointer gives an empty reply, which still counts as scripted and reads as zeros.
    std::vector<uint16_t> reply(words, words + (words ? count : 0));
    locked([&](SimChip& chip) { chip.scriptReply(code, std::move(reply)); });
}

void ChipSim_ScriptBulk(const void* data, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> copy(bytes, bytes + (bytes ? size : 0));
    locked([&](SimChip& chip) { chip.scriptBulk(std::move(copy)); });
}

uint16_t ChipSim_Register(uint16_t reg)
{
    return locked([&](SimChip& chip) { return chip.registerValue(reg); });
}

uint32_t ChipSim_ImageCount(void)
{
    return locked([](SimChip& chip) { return chip.imageCount(); });
}

void ChipSim_CurrentPath(uint8_t path[16])
{
    // The path is copied under the lock, so it can be handed to the caller after the lock is
    // released.
    const auto current = locked([](SimChip& chip) { return chip.currentPath(); });
    if (path)
        std::memcpy(path, current.data(), current.size());
}

uint32_t ChipSim_LogCount(void)
{
    return locked([](SimChip& chip) { return static_cast<uint32_t>(chip.log().size()); });
}

// Returns 0 for a null entry or an index past the end. The log may be cleared between
// ChipSim_LogCount and this call, so the index is checked here under the lock.
int ChipSim_LogEntry(uint32_t index, ChipSimLogEntry* entry)
{
    return locked([&](SimChip& chip) {
        if (entry == nullptr || index >= chip.log().size())
            return 0;
        *entry = chip.log()[index];
        return 1;
    });
}

void ChipSim_ClearLog(void)
{
    locked([](SimChip& chip) { chip.clearLog(); });
}

} // extern "C"
