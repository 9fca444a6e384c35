#pragma once

#include "ChipChannel.h"
#include "ChipProtocol.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace sensorbus {

// The 72-byte command packet with which every chip command travels.
struct CommandPacket
{
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;  // command code in the high byte, parameter byte in the low byte
    uint16_t index = 0;  // first parameter word of a reading command
    uint16_t length = 0; // data length of the command
    uint8_t data[64] = {};
};
static_assert(sizeof(CommandPacket) == 72);
static_assert(std::is_standard_layout_v<CommandPacket>);

// When and in which direction a command's packet goes.
struct CommandAttribute
{
    uint8_t sendMode = 0;  // 0 at begin, 1 at commit, 2 with the bulk data phase
    uint8_t direction = 1; // 0 reading, 1 writing
    uint8_t length = 255;  // 255: no defined length
};

inline constexpr uint32_t LocationCount = 48;
inline constexpr uint32_t DataAreaSize = protocol::DataAreaSize;

// The process-wide state of the chip interface: the channel, the command
// packet with its read and write positions, the attribute tables, the memory
// location table and the file-backed mode. Every exported function takes
// lock() for its whole run, so commands from several threads never interleave
// inside one command; a caller that needs several commands in a row (the
// camera bridge) still serialises its own sequences.
class ChipBus
{
public:
    static ChipBus& instance();
    ~ChipBus();

    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(m_mutex); }

    int comOpen();
    int comClose();

    int setMemLocationPtr(uint32_t location, void* buffer, uint32_t size);
    int unsetMemLocationPtr(uint32_t location);
    int memLocationReadBytes(uint32_t location, uint32_t* count) const;

    int beginCommand(uint8_t code, uint8_t param);
    int putWords(const uint16_t* words, size_t count);
    int commitCommand();
    int takeWord(uint16_t* out);
    int sendLocation(uint32_t location);
    int receiveLocation(uint32_t location);
    int rawControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength);

    // The internal register commands run on the alternate attribute table.
    void useAlternateAttributes(bool alternate) { m_alternate = alternate; }
    bool isReading() const;

    void enableFileBackedMode() { m_fileBacked = true; }
    bool fileBacked() const { return m_fileBacked; }
    // Location files are opened and closed within each transfer, so none is
    // ever left open for a rename or an unload to close.
    int setLocationFileName(uint32_t location, const std::string& name);

    // White-balance gains cached by Q5X_SetWBValues and the last mode byte.
    std::array<uint16_t, 3> wbGains{};
    uint8_t wbMode = 0;

private:
    struct Location
    {
        uint8_t* buffer = nullptr;
        uint32_t size = 0;
        uint32_t readBytes = 0;
        std::vector<uint8_t> owned; // file-backed mode: the library's own buffer
        std::string fileName;
    };

    ChipBus();
    const CommandAttribute& attribute(uint8_t code) const;
    bool sendPacket();
    std::string locationPath(const Location& location) const;

    std::recursive_mutex m_mutex;
    std::unique_ptr<ChipChannel> m_channel;
    CommandPacket m_packet;
    size_t m_writePos = 0;
    size_t m_readPos = 0;
    uint8_t m_code = 0;
    bool m_alternate = false;
    bool m_fileBacked = false;
    std::array<CommandAttribute, 256> m_attributes{};
    std::array<Location, LocationCount> m_locations{};
};

} // namespace sensorbus
