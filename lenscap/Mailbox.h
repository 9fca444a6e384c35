#pragma once

#include "CameraSettings.h"

#include <QDateTime>

#include <cstdint>
#include <initializer_list>

namespace lenscap {

// The camera firmware's register mailbox, reached through the chip
// interface's word commands, with the firmware's pacing and busy polling.
// Every wait is bounded: a firmware that stays busy, or a mode switch that
// never shows, makes the step fail instead of hanging the caller. Used by one
// operation at a time (the operation gate sees to it), on any thread.
class Mailbox
{
public:
    // How long a command may keep the firmware busy, on the library's clock.
    static constexpr int64_t BusyLimitMs = 20000;
    // How many status reads a mode switch may take.
    static constexpr int ModeSwitchReads = 2000;

    // Writes a register, then pauses as the firmware needs after it.
    void write(uint16_t reg, uint16_t value);
    // Reads a register; false when the read failed.
    bool read(uint16_t reg, uint16_t* value);

    // Polls the busy register until the firmware is idle. Ends early, with
    // true, when a read fails (the camera went away); false on time-out.
    bool waitWhileBusy();

    // Runs a firmware command: the sub-command and its parameters, then the
    // command code; waits while busy. False on a busy time-out.
    bool command(uint16_t subCommand, std::initializer_list<uint16_t> params = {}, uint16_t code = 0xA5);

    // Switches the chip to mode m and waits for its status to show it. Ends
    // early, with true, when a status read fails; false when it never shows.
    bool switchMode(uint8_t mode);
    // Leaves the chip in mode 64, through mode 48.
    bool enterMode64();

    // Sends one word of the settings block and tells the camera to take it.
    bool sendSettingsWord(SettingsWord index, uint16_t value);
    // Sends the whole block and tells the camera to take it.
    bool sendSettingsBlock(const SettingsBlock& block);
    // Sets the camera clock from a local date and time.
    bool setClock(const QDateTime& local);
    // The zoom: moves the lens to `step`, returns the firmware's result word
    // (0 after a busy time-out).
    uint16_t zoomTo(uint16_t step, bool* ok);
};

} // namespace lenscap
