/*
 * Supplies the two channels a bus can hold: one that refuses every transfer, and one that passes
 * each call to the simulated chip and turns its status 1 into true.
 */
#include "ChipChannel.h"

#include "chipsim/chipsim.h"

namespace sensorbus {

bool NullChannel::readData(uint8_t*, uint32_t, uint32_t* read)
{
    *read = 0;
    return false;
}

bool NullChannel::writeData(const uint8_t*, uint32_t, uint32_t* written)
{
    *written = 0;
    return false;
}

bool NullChannel::control(uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t* returned)
{
    *returned = 0;
    return false;
}

namespace {

// The simulated chip of libchipsim.so. Like a driver handle, the channel stays
// "open" once attached; a chip that went away makes its transfers fail.
class SimulatedChipChannel final : public ChipChannel
{
public:
    // Pairs with the successful ChipSim_Attach() in openChannel(), so destroying the channel is
    // what lets go of the chip.
    ~SimulatedChipChannel() override { ChipSim_Detach(); }

    bool readData(uint8_t* buffer, uint32_t length, uint32_t* read) override
    {
        return ChipSim_ReadData(buffer, length, read) == 1;
    }
    bool writeData(const uint8_t* buffer, uint32_t length, uint32_t* written) override
    {
        return ChipSim_WriteData(buffer, length, written) == 1;
    }
    bool control(
        uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint32_t* returned) override
    {
        return ChipSim_Control(code, in, inLength, out, outLength, returned) == 1;
    }
    bool isOpen() const override { return true; }
};

} // namespace

std::unique_ptr<ChipChannel> openChannel()
{
    if (ChipSim_Attach() == 1)
        return std::make_unique<SimulatedChipChannel>();
    // Callers get an object either way, so the bus can use its channel without a null check.
    return std::make_unique<NullChannel>();
}

} // namespace sensorbus
