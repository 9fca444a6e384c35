#pragma once

#include "sensorbus/chipsim/chipsim.h"
#include "tests/support/LibraryExports.h"

#include "platform/dynlib/Library.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// The control functions of the simulated camera chip (libchipsim.so).
class ChipSimControl
{
public:
    ChipSimControl();

    // A present chip with the given busy schedule, no faults, empty log.
    void resetPresent(uint32_t busyReads = 2) const;

    decltype(&ChipSim_Reset) reset;
    decltype(&ChipSim_SetPresent) setPresent;
    decltype(&ChipSim_SetFault) setFault;
    decltype(&ChipSim_SetBusyReads) setBusyReads;
    decltype(&ChipSim_SetPicture) setPicture;
    decltype(&ChipSim_SetStorageWord) setStorageWord;
    decltype(&ChipSim_ScriptReply) scriptReply;
    decltype(&ChipSim_ScriptBulk) scriptBulk;
    decltype(&ChipSim_Register) registerValue;
    decltype(&ChipSim_ImageCount) imageCount;
    decltype(&ChipSim_CurrentPath) currentPath;
    decltype(&ChipSim_ClearLog) clearLog;

    std::vector<ChipSimLogEntry> log() const;
    // The command packets of the log (value = code x 256 + parameter byte).
    std::vector<ChipSimLogEntry> packets() const;
    // The firmware commands of the log: command, sub-command, param 1, param 2.
    std::vector<ChipSimLogEntry> mailbox() const;

private:
    LoadedLibrary m_library;
    decltype(&ChipSim_LogCount) m_logCount;
    decltype(&ChipSim_LogEntry) m_logEntry;
};

// The 16-bit word at a byte offset of a packet's data.
uint16_t dataWord(const ChipSimLogEntry& entry, size_t offset);

// A file attribute reply as the chip sends it: the first word, the 14-byte
// name two characters a word (high byte first), attribute word 7, the size
// (low word first), attribute words 10 and 11.
std::vector<uint16_t> fileAttributeReply(uint16_t first,
                                         const char (&name)[15],
                                         uint16_t attribute7,
                                         uint32_t size,
                                         uint16_t attribute10,
                                         uint16_t attribute11);

} // namespace testsupport
