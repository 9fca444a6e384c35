#pragma once

#include "chipsim.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace chipsim {

// The simulated camera chip: the firmware's register mailbox, mode and status
// words, image store and bulk file transfer. One process-wide instance; the
// C functions of chipsim.h lock it for each call, so any thread may use it.
class SimChip
{
public:
    static SimChip& instance();

    std::mutex& mutex() { return m_mutex; }

    // Device side (callers hold the mutex).
    bool attach();
    void detach();
    bool
    control(uint32_t code, const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength, uint32_t* returned);
    bool readData(uint8_t* buffer, uint32_t length, uint32_t* read);
    bool writeData(const uint8_t* buffer, uint32_t length);

    // Control side (callers hold the mutex).
    void reset();
    // The set-up file's presence and busy schedule, where no call set them.
    void readSetUp();
    // A presence or busy schedule set here holds until reset(); until then
    // each attach reads it from the set-up file again.
    void setPresent(bool present)
    {
        m_present = present;
        m_presentScripted = true;
    }
    void setFault(int fault) { m_fault = fault; }
    void setBusyReads(uint32_t reads)
    {
        m_busyReads = reads;
        m_busyScripted = true;
    }
    void setPicture(std::vector<uint8_t> data, std::string name);
    void setStorageWord(uint32_t index, uint16_t value);
    void scriptReply(uint8_t code, std::vector<uint16_t> words) { m_scriptedReplies[code] = std::move(words); }
    void scriptBulk(std::vector<uint8_t> data);
    uint16_t registerValue(uint16_t reg) const;
    uint32_t imageCount() const { return static_cast<uint32_t>(m_images.size()); }
    std::array<uint8_t, 16> currentPath() const { return m_currentPath; }
    const std::vector<ChipSimLogEntry>& log() const { return m_log; }
    void clearLog() { m_log.clear(); }

private:
    struct Image
    {
        std::string name; // 8.3 name with its dot
        std::vector<uint8_t> data;
    };

    SimChip();
    void ensureConfigured();
    void writingCommand(uint8_t code, uint8_t param, const uint8_t* data);
    std::vector<uint16_t> readingReply(uint8_t code, uint8_t param, uint16_t index);
    void mailbox(uint16_t command);
    void capture();
    void startFileTransfer();
    std::vector<uint16_t> fileAttributeReply() const;
    const Image* currentImage() const;
    ChipSimLogEntry& addLog(uint32_t kind);

    std::mutex m_mutex;
    bool m_configured = false;
    bool m_present = false;
    bool m_presentScripted = false;
    bool m_busyScripted = false;
    bool m_attached = false;
    int m_fault = CHIPSIM_FAULT_NONE;
    uint32_t m_busyReads = 2;
    uint32_t m_busyLeft = 0;
    uint8_t m_mode = 64;
    uint8_t m_reportedMode = 64;
    uint8_t m_transferStatus = 0;
    std::map<uint16_t, uint16_t> m_registers;
    std::array<uint16_t, 5> m_storage{};
    std::vector<Image> m_images;
    uint16_t m_current = 0;
    std::array<uint8_t, 14> m_fileName{};
    std::array<uint8_t, 16> m_currentPath{};
    bool m_expectPath = false;
    std::vector<uint8_t> m_transfer;
    size_t m_transferPos = 0;
    size_t m_transferEnd = 0;
    std::vector<uint8_t> m_scriptedBulk;
    size_t m_scriptedBulkPos = 0;
    std::map<uint8_t, std::vector<uint16_t>> m_scriptedReplies;
    std::vector<uint8_t> m_nextPicture;
    std::string m_nextPictureName;
    std::vector<ChipSimLogEntry> m_log;
};

} // namespace chipsim
