/*
 * Binds the control functions of libchipsim.so at run time and turns its log into vectors that
 * tests can inspect. The constructor looks up the function pointers, and the methods work through
 * them. The simulated chip's state lives in the library and not in this object, which is why const
 * methods can change it.
 */
#include "ChipSimControl.h"

#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace testsupport {

// The entry names are plain strings that the compiler cannot check against chipsim.h. The pointers
// are usable while m_library keeps the library loaded.
ChipSimControl::ChipSimControl()
    : m_library("libchipsim.so")
{
    reset = m_library.entry<void()>("ChipSim_Reset");
    setPresent = m_library.entry<void(int)>("ChipSim_SetPresent");
    setFault = m_library.entry<void(int)>("ChipSim_SetFault");
    setBusyReads = m_library.entry<void(uint32_t)>("ChipSim_SetBusyReads");
    setPicture = m_library.entry<int(const void*, uint32_t, const char*)>("ChipSim_SetPicture");
    setStorageWord = m_library.entry<void(uint32_t, uint16_t)>("ChipSim_SetStorageWord");
    scriptReply = m_library.entry<void(uint8_t, const uint16_t*, uint32_t)>("ChipSim_ScriptReply");
    scriptBulk = m_library.entry<void(const void*, uint32_t)>("ChipSim_ScriptBulk");
    registerValue = m_library.entry<uint16_t(uint16_t)>("ChipSim_Register");
    imageCount = m_library.entry<uint32_t()>("ChipSim_ImageCount");
    currentPath = m_library.entry<void(uint8_t*)>("ChipSim_CurrentPath");
    clearLog = m_library.entry<void()>("ChipSim_ClearLog");
    m_logCount = m_library.entry<uint32_t()>("ChipSim_LogCount");
    m_logEntry = m_library.entry<int(uint32_t, ChipSimLogEntry*)>("ChipSim_LogEntry");
}

void ChipSimControl::resetPresent(uint32_t busyReads) const
{
    // Reset comes first, so that it cannot undo the two settings after it.
    reset();
    setPresent(1);
    setBusyReads(busyReads);
}

std::vector<ChipSimLogEntry> ChipSimControl::log() const
{
    std::vector<ChipSimLogEntry> entries(m_logCount());
    for (uint32_t i = 0; i < entries.size(); ++i)
        m_logEntry(i, &entries[i]);
    return entries;
}

namespace {

std::vector<ChipSimLogEntry> ofKind(const std::vector<ChipSimLogEntry>& all, uint32_t kind)
{
    std::vector<ChipSimLogEntry> selected;
    for (const ChipSimLogEntry& entry : all) {
        if (entry.kind == kind)
            selected.push_back(entry);
    }
    return selected;
}

} // namespace

std::vector<ChipSimLogEntry> ChipSimControl::packets() const
{
    return ofKind(log(), CHIPSIM_LOG_PACKET);
}

std::vector<ChipSimLogEntry> ChipSimControl::mailbox() const
{
    return ofKind(log(), CHIPSIM_LOG_MAILBOX);
}

// The copy allows odd offsets, where a direct 16-bit read could be misaligned. The caller must
// keep offset + 2 within the entry's data.
uint16_t dataWord(const ChipSimLogEntry& entry, size_t offset)
{
    uint16_t word = 0;
    std::memcpy(&word, entry.data + offset, sizeof word);
    return word;
}

std::vector<uint16_t> fileAttributeReply(uint16_t first,
                                         const char (&name)[15],
                                         uint16_t attribute7,
                                         uint32_t size,
                                         uint16_t attribute10,
                                         uint16_t attribute11)
{
    std::vector<uint16_t> reply = {first};
    // 'A' and 'B' become 0x4142. The casts to uint8_t stop a negative char from spreading its sign
    // bits into the high byte. With the first word and five attribute words, the seven name words
    // make 13.
    for (int i = 0; i < 14; i += 2)
        reply.push_back(static_cast<uint16_t>(static_cast<uint8_t>(name[i]) << 8 | static_cast<uint8_t>(name[i + 1])));
    reply.insert(reply.end(),
                 {attribute7,
                  static_cast<uint16_t>(size & 0xFFFF),
                  static_cast<uint16_t>(size >> 16),
                  attribute10,
                  attribute11});
    return reply;
}

} // namespace testsupport
