#pragma once

#include <cstdint>
#include <memory>

namespace sensorbus {

// One driver channel to the camera chip. The library owns exactly one at a
// time; a NullChannel stands in while no camera is open. Used under the bus
// lock only.
class ChipChannel
{
public:
    virtual ~ChipChannel() = default;
    // Bulk data from the chip; true on success, *read gets the count.
    virtual bool readData(uint8_t* buffer, uint32_t length, uint32_t* read) = 0;
    // Bulk data to the chip.
    virtual bool writeData(const uint8_t* buffer, uint32_t length, uint32_t* written) = 0;
    // One control request (a command packet, or a raw driver request).
    virtual bool
    control(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint32_t* returned) = 0;
    virtual bool isOpen() const = 0;
};

// Every operation fails: no camera.
class NullChannel final : public ChipChannel
{
public:
    bool readData(uint8_t*, uint32_t, uint32_t* read) override;
    bool writeData(const uint8_t*, uint32_t, uint32_t* written) override;
    bool control(uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t* returned) override;
    bool isOpen() const override { return false; }
};

// Device discovery: tries each kind of device in turn and returns the first
// channel that opens, or a NullChannel. The real chip's USB protocol is not
// known to us, so the only device here is the simulated chip.
std::unique_ptr<ChipChannel> openChannel();

} // namespace sensorbus
