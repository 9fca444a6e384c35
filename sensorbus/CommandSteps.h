#pragma once

#include "ChipBus.h"

#include <cstdint>
#include <initializer_list>

// The shared shape of every command function: begin, put the words, send a
// memory location, commit, receive a memory location, take the reply words.
namespace sensorbus {

// One out-parameter: a 16-bit word, or the low byte of the reply word.
struct Out
{
    Out() = default;
    Out(uint16_t* w)
        : word(w)
    {}
    Out(uint8_t* b)
        : byte(b)
    {}
    uint16_t* word = nullptr;
    uint8_t* byte = nullptr;
};

// The memory locations a command moves (-1: none).
struct Transfer
{
    int send = -1;
    int receive = -1;
};
inline Transfer sendLocation(int location)
{
    return {location, -1};
}
inline Transfer receiveLocation(int location)
{
    return {-1, location};
}

inline uint16_t lo16(uint32_t v)
{
    return static_cast<uint16_t>(v & 0xFFFF);
}
inline uint8_t lo8(uint32_t v)
{
    return static_cast<uint8_t>(v & 0xFF);
}

// Runs one command's steps; the caller holds the bus lock.
int runSteps(ChipBus& bus,
             uint8_t code,
             uint8_t param,
             std::initializer_list<uint16_t> words,
             std::initializer_list<Out> outs,
             Transfer transfer);

// Runs `f(bus)` under the bus lock; an exception becomes -1, so none leaves an export.
template <typename F> int guarded(F&& f) noexcept
{
    try {
        ChipBus& bus = ChipBus::instance();
        auto lock = bus.lock();
        return f(bus);
    } catch (...) {
        return -1;
    }
}

// One whole command as an export runs it.
inline int command(uint8_t code,
                   uint8_t param,
                   std::initializer_list<uint16_t> words = {},
                   std::initializer_list<Out> outs = {},
                   Transfer transfer = {})
{
    return guarded([&](ChipBus& bus) { return runSteps(bus, code, param, words, outs, transfer); });
}

// Commands that only the dispatcher reaches.
namespace internal {
int captureCommand(uint32_t a);
int registerWrite(uint32_t a, uint32_t b);
int registerRead(uint32_t a, uint32_t b, uint16_t* c);
int registerBitWrite(uint32_t a, uint32_t b);
int buttonCommand(uint32_t a, uint32_t b);
int osdPaletteEntry(const uint8_t* r);
} // namespace internal

} // namespace sensorbus
