// The exported command functions of the camera chip. Each differs from the
// next only in its code, parameter byte, words, reply words and memory
// location; the steps themselves are runSteps().
#include "CommandSteps.h"
#include "sensorbus.h"

#include <cstring>

namespace sensorbus {

// Runs one command through the bus in an order that suits every send mode. A mode 0 packet leaves
// in beginCommand(), a mode 1 packet in commitCommand(), and a mode 2 packet in sendLocation(),
// followed by the bulk data and the commit command. The first failing step ends the run with -1
// before any output is written, so the callers' variables keep their old values. The caller must
// hold the bus for the whole run, since packet and positions are shared.
int runSteps(ChipBus& bus,
             uint8_t code,
             uint8_t param,
             std::initializer_list<uint16_t> words,
             std::initializer_list<Out> outs,
             Transfer transfer)
{
    if (bus.beginCommand(code, param) != 0)
        return -1;
    bus.putWords(words.begin(), words.size());
    if (transfer.send >= 0 && bus.sendLocation(static_cast<uint32_t>(transfer.send)) != 0)
        return -1;
    if (bus.commitCommand() != 0)
        return -1;
    // Bulk data from the chip is fetched only after the commit, because a mode 1 request has not
    // been sent before that.
    if (transfer.receive >= 0 && bus.receiveLocation(static_cast<uint32_t>(transfer.receive)) != 0)
        return -1;
    for (const Out& out : outs) {
        // Each output takes its word from the reply even when its pointer is null, so later
        // outputs keep their places: Q5X_StopRecording(nullptr, &b) still gives b the second word.
        uint16_t word = 0;
        bus.takeWord(&word);
        if (out.word)
            *out.word = word;
        else if (out.byte)
            *out.byte = lo8(word);
    }
    return 0;
}

namespace {

// Copies the bytes, so the offset needs no alignment and the record may be of any type; the word
// is read in the host's byte order.
uint16_t recordWord(const void* record, size_t offset)
{
    uint16_t word = 0;
    std::memcpy(&word, static_cast<const uint8_t*>(record) + offset, sizeof word);
    return word;
}

uint8_t recordByte(const void* record, size_t offset)
{
    return static_cast<const uint8_t*>(record)[offset];
}

// Turns a GPIO number into a mask in one word: 5 gives 0x0020. The remainder keeps the shift below
// 32, so 33 gives 0x0002; numbers 16 to 31 have their bit above the word and give 0.
uint16_t gpioBit(uint32_t b)
{
    return lo16(1u << (b % 32));
}

// Two characters a word, the first in the high byte, as the chip reads names.
uint16_t charPair(const char* s, size_t i)
{
    // The casts to unsigned keep a character above 0x7F from spreading its sign over the high
    // byte. "AB" gives 0x4142. Both characters are read with no test for the string's end, so the
    // caller must supply them.
    return static_cast<uint16_t>(static_cast<uint8_t>(s[i]) << 8 | static_cast<uint8_t>(s[i + 1]));
}

// The three file attribute commands: reply word 0, then the 12-word record
// whose name words the chip sends high byte first.
int fileAttributes(uint8_t code, uint8_t param, uint16_t* first, Q5XFileAttributes* record)
{
    return guarded([&](ChipBus& bus) {
        if (runSteps(bus, code, param, {}, {}, {}) != 0)
            return -1;
        // 13 words are the 26 reply bytes that the attribute table gives these commands. They are
        // read into a local array first, so either output pointer may be null.
        uint16_t reply[13] = {};
        for (uint16_t& word : reply)
            bus.takeWord(&word);
        if (first)
            *first = reply[0];
        if (record) {
            // Seven words fill 14 characters: 0x4142 becomes 'A' then 'B'. No terminating zero is
            // added.
            for (size_t i = 0; i < 7; ++i) {
                record->name[2 * i] = static_cast<char>(reply[1 + i] >> 8);
                record->name[2 * i + 1] = static_cast<char>(reply[1 + i] & 0xFF);
            }
            record->attribute7 = reply[8];
            // The low half comes first: 0x2345 and 0x0001 make 0x00012345. The cast before the
            // shift keeps a high word from 0x8000 up out of the sign bit of an int.
            record->size = static_cast<uint32_t>(reply[9]) | static_cast<uint32_t>(reply[10]) << 16;
            record->attribute10 = reply[11];
            record->attribute11 = reply[12];
        }
        return 0;
    });
}

// A command that runs on the alternate attribute table.
int onAlternateTable(uint8_t code, uint8_t param, std::initializer_list<Out> outs)
{
    return guarded([&](ChipBus& bus) {
        // Puts the default table back on every way out, including an exception; otherwise
        // Q5X_UartLibWrite(), which shares code 0x16, would later run as a two-byte reading
        // command.
        struct Restore
        {
            ChipBus& bus;
            ~Restore() { bus.useAlternateAttributes(false); }
        } restore{bus};
        bus.useAlternateAttributes(true);
        return runSteps(bus, code, param, {}, outs, {});
    });
}

// The white-balance command: the cached gains under a mode byte.
int sendWbGains(ChipBus& bus, uint8_t mode)
{
    const auto gains = bus.wbGains;
    return runSteps(bus, 0x26, mode, {gains[0], gains[1], gains[2]}, {}, {});
}

} // namespace

namespace internal {

int captureCommand(uint32_t a)
{
    return command(0xEF, 0, {lo16(a)});
}
int registerWrite(uint32_t a, uint32_t b)
{
    return onAlternateTable(0x15, lo8(a | b), {});
}
int registerRead(uint32_t a, uint32_t b, uint16_t* c)
{
    return onAlternateTable(0x16, lo8(a | b), {c});
}
int registerBitWrite(uint32_t a, uint32_t b)
{
    // With b as 0 or 1 it becomes the top bit above a: a 5 and b 1 give 0x85.
    return onAlternateTable(0x17, lo8(b * 128 | a), {});
}
int buttonCommand(uint32_t a, uint32_t b)
{
    // A 32-bit value travels as two words, low half first: 0x00012345 is sent as 0x2345, 0x0001.
    return command(0xCF, lo8(a), {lo16(b), lo16(b >> 16)});
}
// Expects nine bytes, three groups of three. Each group becomes two words, the first byte alone
// and the other two joined: 1, 2, 3 gives 0x0001 and 0x0203. That makes the 12 data bytes of
// command 0x45.
int osdPaletteEntry(const uint8_t* r)
{
    if (!r)
        return -1;
    return command(0x45,
                   0,
                   {r[0],
                    static_cast<uint16_t>(r[1] << 8 | r[2]),
                    r[3],
                    static_cast<uint16_t>(r[4] << 8 | r[5]),
                    r[6],
                    static_cast<uint16_t>(r[7] << 8 | r[8])});
}

} // namespace internal

} // namespace sensorbus

using namespace sensorbus;
using u32 = uint32_t;
using u16 = uint16_t;

extern "C" {

// ---- Channel and memory locations ----

int Q5XIO_ComOpen(void)
{
    return guarded([](ChipBus& bus) { return bus.comOpen(); });
}
int Q5XIO_ComClose(void)
{
    return guarded([](ChipBus& bus) { return bus.comClose(); });
}
int Q5X_SetMemLocationPtr(u32 location, void* buffer, u32 size)
{
    return guarded([&](ChipBus& bus) { return bus.setMemLocationPtr(location, buffer, size); });
}
int Q5X_UnSetMemLocationPtr(u32 location)
{
    return guarded([&](ChipBus& bus) { return bus.unsetMemLocationPtr(location); });
}
int Q5X_GetMemLocationPtrReadBytes(u32 location, u32* count)
{
    return guarded([&](ChipBus& bus) { return bus.memLocationReadBytes(location, count); });
}

// clang-format off

// ---- Audio ----
int Q5X_CaptureAudioMessage(void) { return command(0x50, 0); }
int Q5X_StopRecording(u16* a, u16* b) { return command(0x51, 0, {}, {a, b}); }
int Q5X_AudioConfig(u32 a, u32 b, u32 c, u32 d) { return command(0x52, lo8(a), {lo16(b), lo16(c), lo16(d)}); }
int Q5X_PlayAudioMessage(void) { return command(0x53, 0); }
int Q5X_RecordPlayAudio(u32 a) { return command(0x54, lo8(a)); }
int Q5X_Beep(u32 a) { return command(0x55, lo8(a)); }
int Q5X_PlayRes(u32 a) { return command(0x56, lo8(a)); }
int Q5X_AudioLoop(u32 a) { return command(0xC6, a == 1 ? 1 : 0); }

// ---- Capture, playback and memory ----
int Q5X_PlaybackClipCmd(u32 a, u32 b) { return command(0xE0, lo8(a), {lo16(b)}); }
int Q5X_SetCompressionRatio(u32 a) { return command(0xE1, lo8(a)); }
// The title bytes come from memory location 10, which has to be set up first; a location of size 0
// sends the packet and the commit command alone.
int Q5X_SetImageTitle(void) { return command(0xE7, 0, {}, {}, sendLocation(10)); }
int Q5X_SetSequenceLength(u32 a, u32 b) { return command(0xE2, lo8(a), {lo8(b)}); }
int Q5X_GetSequenceLength(uint8_t* a) { return command(0xE3, 0, {}, {a}); }
int Q5X_ConfigCapture(u32 a, u32 b) { return command(0xEB, lo8(a), {lo16(b)}); }
int Q5X_ConfirmStore(u32 a) { return command(0xED, lo8(a)); }
int Q5X_GetCaptureStatus(u16* a, u16* b) { return command(0xEE, 0, {}, {a, b}); }
int Q5X_WriteFlashBurst(void) { return command(0xF0, 0, {}, {}, sendLocation(20)); }
int Q5X_UpgradeFlashFromCard(u32 a) { return command(0xF9, lo8(a)); }
int Q5X_UpgradeWav(u32 a, u32 b) { return command(0xFC, lo8(a), {lo16(b)}); }
int Q5X_GetMem(void) { return command(0xF3, 0, {}, {}, receiveLocation(15)); }
int Q5X_SetMem(void) { return command(0xF2, 0, {}, {}, sendLocation(14)); }
// The words do not go in argument order: 1, 2, 3, 4, 5 is sent as 1, 3, 2, 5, 4.
int Q5X_ConfigMemAccess(u32 a, u32 b, u32 c, u32 d, u32 e) { return command(0xF1, 0, {lo16(a), lo16(c), lo16(b), lo16(e), lo16(d)}); }
int Q5X_SetWord(u32 a, u32 b) { return command(0xFA, 0, {lo16(a), lo16(b)}); }
int Q5X_GetWord(u32 a, u16* b) { return command(0xFB, 0, {lo16(a)}, {b}); }
// The caller picks the command code, so the attribute table decides by that code when the packet
// goes and whether the words count as data or only b, as the index, is used.
int Q5X_DebugOtr(u32 a, u32 b, u32 c, u32 d, u32 e) { return command(lo8(a), 0, {lo16(b), lo16(c), lo16(d), lo16(e)}); }

// ---- Display ----
int Q5X_SetDisplayMode(u32 a) { return command(0x11, lo8(a)); }
// Shares code 0x11 with the display mode; bit 0x10 of the parameter marks a video format and 0x20,
// below, a video standard. With a as 1 the bytes are 0x11 and 0x21.
int Q5X_SetVideoFormat(u32 a) { return command(0x11, lo8(a | 0x10)); }
int Q5X_SetVideoStd(u32 a) { return command(0x11, lo8(a | 0x20)); }
int Q5X_PlaybackZoom(u32 a, u32 b, u32 c, u32 d) { return command(0x30, 0, {lo16(a), lo16(b), lo16(c), lo16(d)}); }
int Q5X_PlaybackRotate(u32 a) { return command(0x1D, lo8(a)); }
int Q5X_TuneDisplay(u32 a, u32 b, u32 c) { return command(0x32, 0, {lo16(a), lo8(b), lo8(c)}); }
int Q5X_ConfigInputImage(const void* r)
{
    if (!r) return -1;
    // The record needs 14 readable bytes: the parameter byte at 0 and five words from 4 to 13.
    // Bytes 1 to 3 are skipped.
    return command(0x33, recordByte(r, 0), {recordWord(r, 4), recordWord(r, 6), recordWord(r, 8), recordWord(r, 10), recordWord(r, 12)});
}
int Q5X_ConfigImageResize(u32 a, u32 b, u32 c) { return command(0x34, lo8(a), {lo16(b), lo16(c)}); }
int Q5X_EditImage(const void* r)
{
    if (!r) return -1;
    return command(0xFD, recordByte(r, 0), {recordWord(r, 4), recordWord(r, 6), recordWord(r, 8), recordWord(r, 10)});
}

// ---- DPOF printing orders ----
int Q5X_SetDPOFMode(u32 a) { return command(0x58, lo8(a)); }
int Q5X_SetDPOFAttrib(void) { return command(0x59, 0, {}, {}, sendLocation(37)); }
int Q5X_GetDPOFAttrib(void) { return command(0x5A, 0, {}, {}, receiveLocation(38)); }
int Q5X_WriteDPOFFile(u16* a) { return command(0x5B, 0, {}, {a}); }
int Q5X_DeleteDPOFFile(void) { return command(0x5C, 0); }
int Q5X_DPOFCommand(u32 a, u16* b) { return command(0x5D, lo8(a), {}, {b}); }
int Q5X_GetNextDPOFImage(u32 a, u16* b, u16* c) { return command(0x5E, lo8(a), {}, {b, c}); }
int Q5X_DPOFInit(void) { return command(0x5F, 0); }

// ---- Flash ----
int Q5X_SetFlashTrigger(u32 a) { return command(0x75, lo8(a)); }
int Q5X_ConfigFlashTrigger(u32 a, u32 b, u32 c) { return command(0x74, lo8(c), {lo16(a), lo16(b)}); }
int Q5X_EnableRER(u32 a) { return command(0x73, lo8(a)); }
int Q5X_ConfigRER(u32 a, u32 b, u32 c, u32 d, u32 e, u32 f) { return command(0x72, lo8(a), {lo16(b), lo16(c), lo16(d), lo16(e), lo16(f)}); }

// ---- Chip program, mode and status ----
int Q5X_LoadVolanProgram(void) { return command(0x1E, 0, {}, {}, sendLocation(0)); }
int Q5X_SetMode(u32 a) { return command(0x1F, lo8(a)); }
int Q5X_GetStatusRegister(u32 a, u16* b)
{
    // Values other than 1 and 2 are refused before the command runs, which keeps the index a - 1
    // inside the two words.
    if (a != 1 && a != 2) return -1;
    u16 words[2] = {};
    if (command(0xD0, 0, {}, {&words[0], &words[1]}) != 0) return -1;
    if (b) *b = words[a - 1];
    return 0;
}
int Q5X_GetVOLANVersion(u16* a, u16* b, u16* c, u16* d, u16* e) { return command(0xF8, 0, {}, {a, b, c, d, e}); }
int Q5X_QueryStatus(u16* a, u16* b) { return command(0xD0, 0, {}, {a, b}); }
int Q5X_SetUsbMode(u32 a) { return command(0xD3, lo8(a)); }

// ---- I2C ----
int Q5X_SendI2C(u32 a, u32 b) { return command(0x18, 0, {lo16(a), lo16(b)}); }
int Q5X_GetI2C(u32 a, u16* b) { return command(0x19, 0, {lo16(a)}, {b}); }
// Packs three fields into one byte: a in bits 0 and 1, b from bit 2, c from bit 4. With 1, 2 and 3
// that is 48 + 8 + 1 = 57. Nothing masks them, so a and b must stay below 4 or they run into the
// next field.
int Q5X_ConfigI2CAccess(u32 a, u32 b, u32 c, u32 d) { return command(0x1A, lo8(c * 16 + b * 4 + a), {lo16(d)}); }
int Q5X_WriteI2CBurst(u32 a, u32 b) { return command(0x1B, 0, {lo16(a), lo16(b)}, {}, sendLocation(41)); }
int Q5X_ReadI2CBurst(u32 a, u32 b) { return command(0x1C, 0, {lo16(a), lo16(b)}, {}, receiveLocation(42)); }

// ---- Parameter memory and timers ----
int Q5X_UpdateUSP(u16* a) { return command(0x07, 0, {}, {a}); }
int Q5X_UpdateFSP(u16* a) { return command(0x08, 0, {}, {a}); }
int Q5X_RevertFSP(void) { return command(0x09, 0); }
int Q5X_RestoreUSP(void) { return command(0x06, 0); }
int Q5X_GetFreeParams(u32 a, u32 b) { return command(0x0A, lo8(a), {lo16(b)}, {}, receiveLocation(26)); }
int Q5X_SetFreeParams(u32 a, u32 b) { return command(0x0B, lo8(a), {lo16(b)}, {}, sendLocation(27)); }
int Q5X_SetParam(u32 a, u32 b) { return command(0x0C, 0, {lo16(a), lo16(b)}); }
int Q5X_GetParam(u32 a, u16* b) { return command(0x0D, 0, {lo16(a)}, {b}); }
// The packet with its three words goes out just before the bulk data of location 11, and the
// commit command ends the write. For Q5X_GetParamArray() the packet itself leaves at commit time,
// and location 12 is filled after it.
int Q5X_SetParamArray(u32 a, u32 b, u32 c) { return command(0x04, 0, {lo16(a), lo16(b), lo16(c)}, {}, sendLocation(11)); }
int Q5X_GetParamArray(u32 a, u32 b, u32 c) { return command(0x05, 0, {lo16(a), lo16(b), lo16(c)}, {}, receiveLocation(12)); }
int Q5X_SetTimer(u32 a, u32 b, u32 c) { return command(0x0F, lo8(a | b), {lo16(c)}); }

// ---- UART, host messages ----
int Q5X_UartLibWrite(u32 a) { return command(0x16, lo8(a), {}, {}, sendLocation(8)); }
int Q5X_UartLibRead(u32 a) { return command(0x15, lo8(a), {}, {}, receiveLocation(9)); }
int Q5X_UartLibConfig(u32 a, u32 b, u32 c, u32 d) { return command(0x14, lo8(a), {lo16(b), lo16(c), lo16(d)}); }
int Q5X_ConfigUART(u32 a) { return command(0x12, lo8(a)); }
int Q5X_SetBootAddress(u32 a) { return command(0x13, lo8(a)); }
int Q5X_SendHCEMessage(u32 a, u32 b) { return command(0x0E, lo8(b), {lo16(a)}); }

// ---- GPIO and counters ----
int Q5X_SelectGPIOEx(u32 a, u32 b, u32 c, u32 d) { return command(0x37, lo8(a | c | d), {gpioBit(b)}); }
int Q5X_ConfigGPIOEx(u32 a, u32 b, u32 c) { return command(0x38, lo8(a | c), {gpioBit(b)}); }
int Q5X_SetGPIOEx(u32 a, u32 b, u32 c) { return command(0x3A, lo8(c * 128 | a), {gpioBit(b)}); }
int Q5X_GetGPIOEx(u32 a, u32 b, u32 c, u16* d) { return command(0x39, lo8(a | c), {gpioBit(b)}, {d}); }
// Five bits of a above three bits of b: 3 and 5 give 3 * 8 + 5 = 29. The masks drop higher bits,
// so neither value can disturb the other.
int Q5X_ConfigCounter(u32 a, u32 b, u32 c, u32 d) { return command(0x35, lo8((a & 31) * 8 + (b & 7)), {lo16(c), lo16(d)}); }
int Q5X_SetCounter(u32 a, u32 b) { return command(0x36, lo8((a & 63) * 4 + (b & 3))); }

// ---- Drawing and buttons ----
int Q5X_DrawText(u32 a, u32 b, u32 c) { return command(0x3B, lo8(a), {lo16(b), lo16(c)}, {}, sendLocation(43)); }
int Q5X_SetGDA(u32 a, u32 b, u32 c, u32 d, u32 e) { return command(0x3D, lo8(a), {lo16(b), lo16(c), lo16(d), lo16(e)}); }
int Q5X_DrawShape(u32 a, u32 b, u32 c, u32 d, u32 e) { return command(0x3E, lo8(a), {lo16(b), lo16(c), lo16(d), lo16(e)}); }
int Q5X_DrawObject(u32 a, u32 b, u32 c, u32 d) { return command(0x3F, lo8(a), {lo16(b), lo16(c), lo16(d)}); }
int Q5X_ConfigButtonDrvEx(u32 a, u32 b, u32 c) { return command(0xCF, lo8(a), {lo16(b), lo16(c)}); }
int Q5X_ButtonEnable(u32 a) { return command(0xCF, 4, {lo16(a)}); }
int Q5X_SetHLRect(const void* r)
{
    if (!r) return -1;
    return command(0x4B, recordByte(r, 0), {recordWord(r, 4), recordWord(r, 6), recordWord(r, 8), recordWord(r, 10)});
}
int Q5X_ConfigHLRect(const void* r)
{
    if (!r) return -1;
    // Reads 18 bytes of the record. The byte at 17 is sent before the one at 16, and each fills a
    // whole word, which makes the 10 data bytes of command 0x4A.
    return command(0x4A, recordByte(r, 0), {recordWord(r, 4), recordWord(r, 8), recordWord(r, 12), recordByte(r, 17), recordByte(r, 16)});
}
// b alone decides bit 0x10: it is set for 1 and cleared otherwise, even if a already has it. a as
// 0x12 with b as 0 sends 0x02.
int Q5X_ShowHLRect(u32 a, u32 b) { return command(0x4C, lo8(b == 1 ? (a | 0x10) : (a & ~0x10u))); }

// ---- Exposure, sensor and colour ----
int Q5X_SetPreviewExposure(u32 a) { return command(0x60, lo8(a)); }
// Exposure and gain share code 0x60, told apart by the top parameter bit: a gain of 5 is sent as
// 0x85. An exposure value must therefore stay below 0x80. The capture pair and the getters use the
// same bit.
int Q5X_SetPreviewAgc(u32 a) { return command(0x60, lo8(a | 0x80)); }
int Q5X_SetCaptureExposure(u32 a) { return command(0x61, lo8(a)); }
int Q5X_SetCaptureAgc(u32 a) { return command(0x61, lo8(a | 0x80)); }
int Q5X_ConfigAEParams(u32 a, u32 b, u32 c) { return command(0x62, 0, {lo8(a), lo8(b), lo8(c)}); }
int Q5X_SetCCD(u32 a) { return command(0x63, lo8(a), {}, {}, sendLocation(7)); }
int Q5X_GetPreviewExposure(u16* a) { return command(0x64, 0, {}, {a}); }
int Q5X_GetPreviewAgc(u16* a) { return command(0x64, 0x80, {}, {a}); }
int Q5X_GetCaptureExposure(u16* a) { return command(0x65, 0, {}, {a}); }
int Q5X_GetCaptureAgc(u16* a) { return command(0x65, 0x80, {}, {a}); }
// Joins two limits in one word, b in the high byte: a 0x10 and b 0x80 give 0x8010. a must fit a
// byte, or it carries into b.
int Q5X_SetPreviewExposureLimits(u32 a, u32 b) { return command(0x66, 0, {lo16(b * 256 + a)}); }
int Q5X_SetCaptureExposureLimits(u32 a, u32 b, u32 c, u32 d) { return command(0x67, 0, {lo16(b * 256 + a), lo16(d * 256 + c)}); }
int Q5X_SetAWBCTC(const u16* p)
{
    if (!p) return -1;
    return command(0x6A, 0, {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]});
}
int Q5X_SetAWBWeightLUTs(void) { return command(0x6B, 0, {}, {}, sendLocation(28)); }
int Q5X_SetDateTime(void) { return command(0xE8, 0, {}, {}, sendLocation(19)); }
int Q5X_GetImageDateTime(void) { return command(0xE9, 0, {}, {}, receiveLocation(25)); }
int Q5X_SetBLE(const void* p)
{
    if (!p) return -1;
    // The word at offset 14 is left out, so the record spans 18 bytes while 16 are sent.
    return command(0x24, 0, {recordWord(p, 0), recordWord(p, 2), recordWord(p, 4), recordWord(p, 6),
                             recordWord(p, 8), recordWord(p, 10), recordWord(p, 12), recordWord(p, 16)});
}
int Q5X_SetMeanBlackNoiseRGB(u32 a, u32 b, u32 c) { return command(0x21, 1, {lo8(a), lo8(b), lo8(c)}); }
int Q5X_SetMeanBlackNoiseAuto(void) { return command(0x21, 2, {0, 0, 0}); }
int Q5X_EnableISSPUBlock(u32 a, u32 b) { return command(0x22, 0, {lo16(a), lo16(b)}); }
int Q5X_InitSensor(u32 a) { return command(0x23, lo8(a)); }
// The four loaders share code 0x29 and differ in the first word: 0 gamma, 1 NLGF, 2 brightness, 3
// Lsc. The second word is the caller's resource number.
int Q5X_LoadGammaLUTResource(u32 a) { return command(0x29, 0, {0, lo16(a)}); }
int Q5X_LoadLscLUTResource(u32 a) { return command(0x29, 0, {3, lo16(a)}); }
int Q5X_LoadNLGFLUTResource(u32 a) { return command(0x29, 0, {1, lo16(a)}); }
int Q5X_LoadBrightnessLUTResource(u32 a) { return command(0x29, 0, {2, lo16(a)}); }
int Q5X_SetImageEXIF(u32 a) { return command(0xE4, lo8(a), {}, {}, sendLocation(33)); }
int Q5X_GetImageEXIF(void) { return command(0xE5, 0, {}, {}, receiveLocation(34)); }
int Q5X_GetImageAttributes(u16* a)
{
    if (!a) return -1;
    return command(0xE6, 0, {}, {&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6]});
}
// This and the next function share a command with a parameter byte and a word; each sets one of
// them and sends all ones in the other.
int Q5X_SetEdgeEnhancement(u32 a) { return command(0x25, lo8(a), {0xFFFF}); }
int Q5X_SetEdgeEnhancementLPF(u32 a) { return command(0x25, 0xFF, {lo16(a)}); }
int Q5X_SetWBMode(u32 a)
{
    return guarded([&](ChipBus& bus) {
        // Cached before sending, so the mode is remembered even if the send fails, and
        // Q5X_LockWB() can return to it.
        bus.wbMode = lo8(a);
        return sendWbGains(bus, bus.wbMode);
    });
}
int Q5X_SetWBValues(u32 a, u32 b, u32 c)
{
    // Nothing is sent: the gains reach the chip with the next Q5X_SetWBMode() or Q5X_LockWB().
    return guarded([&](ChipBus& bus) { bus.wbGains = {lo16(a), lo16(b), lo16(c)}; return 0; });
}
int Q5X_GetWBValues(u16* a, u16* b, u16* c) { return command(0x27, 0, {}, {a, b, c}); }
int Q5X_LockWB(u32 a)
{
    // 0xFF is the locking mode byte and is not cached, so a call with another value than 1 sends
    // the earlier mode again.
    return guarded([&](ChipBus& bus) { return sendWbGains(bus, a == 1 ? 0xFF : bus.wbMode); });
}
int Q5X_SetAFRectangle(u32 a, u32 b, u32 c, u32 d) { return command(0x28, 0, {lo16(a), lo16(c), lo16(b), lo16(d)}); }
int Q5X_SetAFMode(u32 a, u32 b, u32 c) { return command(0x28, lo8(a), {lo16(b), lo16(c), 0, 0}); }
int Q5X_GetAFValues(u16* a, u16* b, u16* c, u16* d) { return command(0x2A, 0, {}, {a, b, c, d}); }
int Q5X_SetAEMode(u32 a) { return command(0x20, lo8(a)); }
int Q5X_SetAgcMode(u32 a) { return command(0x20, lo8(a | 0x80)); }
int Q5X_SetRGB2YUV(const u16* m)
{
    if (!m) return -1;
    return command(0x2B, 0, {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]});
}
int Q5X_GetLumaHistogram(u32 a) { return command(0x2C, lo8(a), {}, {}, receiveLocation(23)); }
int Q5X_GetWeightedLuma(uint8_t* a) { return command(0x2D, 0, {}, {a}); }
int Q5X_GetExposureValueStep(u16* a) { return command(0x2E, 0, {}, {a}); }
int Q5X_SetExposureDeviation(u32 a) { return command(0x2F, lo8(a)); }

// ---- On-screen display ----
int Q5X_ConfigOSDFont(u32, u32 b, u32 c) { return command(0x77, 0, {7, lo8(b), lo8(c), 0, 0}); }
// c and d share the last word: 0x12 and 0x34 give 0x1234, so d must fit a byte.
int Q5X_SetOSDCLUTEx(u32 a, u32 b, u32 c, u32 d) { return command(0x45, 0, {lo8(a), lo8(b), lo16(c * 256 + d)}); }
// First word 6 marks the font map here, as 7 marks the font settings above; the zeros pad to five
// words.
int Q5X_LoadOSDFontMap(u32 a) { return command(0x77, 0, {6, lo16(a), 0, 0, 0}); }
int Q5X_SetOSDStripID(u32 a, u32 b, u32 c, u32 d, u32 e) { return command(0x47, lo8(a), {lo16(b), lo16(c), lo8(d), lo16(e)}); }
// b goes last, after c and d, so Q5X_SetOSDStrip(a, b, c) sends b, c, 0.
int Q5X_SetOSDStripEx(u32 a, u32 b, u32 c, u32 d) { return command(0x48, lo8(a), {lo16(c), lo16(d), lo8(b)}, {}, sendLocation(5)); }
int Q5X_SetOSDStrip(u32 a, u32 b, u32 c) { return Q5X_SetOSDStripEx(a, 0, b, c); }
int Q5X_ShowOSDStrip(u32 a, u32 b) { return command(0x49, lo8(b * 128 | a)); }
int Q5X_ClearOSDStrip(u32 a) { return command(0x4F, lo8(a)); }
int Q5X_SetActiveOSDDisplay(u32 a) { return command(0x76, lo8(a)); }
int Q5X_SetOSDDisplayAttr(u32 a, u32 b, u32 c, u32 d, u32 e, u32 f) { return command(0x77, lo8(a), {lo16(b), lo16(c), lo16(d), lo16(e), lo16(f)}); }
int Q5X_OSDDrawObject(u32 a, u32 b, u32 c, u32 d, u32 e, u32 f, u32 g) { return command(0x79, lo8(a), {lo16(b), lo16(c), lo16(d), lo16(e), lo16(f), lo16(g)}); }
int Q5X_OSDTextOutID(u32 a, u32 b, u32 c, u32 d, u32 e) { return command(0x7A, lo8(a), {lo16(b), lo16(c), lo16(d), lo16(e)}); }
int Q5X_OSDTextOut(u32 a, u32 b, u32 c, u32 d) { return command(0x7B, lo8(a), {lo16(b), lo16(c), lo16(d)}, {}, sendLocation(39)); }
int Q5X_OSDDrawTextID(u32 a, u32 b, u32 c, u32 d, u32 e, u32 f, u32 g, u32 h, u32 i)
{
    return command(0x7C, lo8(a), {lo16(b), lo16(c), lo16(d), lo16(e), lo16(f), lo16(g), lo16(h), lo16(i)});
}
int Q5X_OSDDrawText(u32 a, u32 b, u32 c, u32 d, u32 e, u32 f, u32 g, u32 h)
{
    return command(0x7D, lo8(a), {lo16(b), lo16(c), lo16(d), lo16(e), lo16(f), lo16(g), lo16(h)}, {}, sendLocation(40));
}

// ---- Storage, DCF and files ----
int Q5X_SetDCFFreeChars(u32 a, u32 b, const char* s)
{
    if (!s) return -1;
    // Reads six characters of s without looking for its end; "ABCDEF" becomes 0x4142, 0x4344,
    // 0x4546.
    return command(0xAB, lo8(a | b), {charPair(s, 0), charPair(s, 2), charPair(s, 4)});
}
int Q5X_SetNextDCFKey(u32 a, u32 b) { return command(0xAC, 0, {lo16(a), lo16(b)}); }
int Q5X_GetDCFInfo(u32 a, u16* b, u16* c, u16* d, u16* e) { return command(0xAD, 0, {lo16(a)}, {b, c, d, e}); }
int Q5X_SetFileType(u32 a) { return command(0xAE, 0, {lo16(a)}); }
int Q5X_SetFileName(const char* n)
{
    if (!n) return -1;
    // n must have 14 readable bytes; a shorter name has to be padded by the caller.
    return command(0xB1, 0, {charPair(n, 0), charPair(n, 2), charPair(n, 4), charPair(n, 6),
                             charPair(n, 8), charPair(n, 10), charPair(n, 12)});
}
int Q5X_SetCurrentImage(u32 a) { return command(0xB2, 0, {lo16(a)}); }
int Q5X_GetCurrentImage(u16* a) { return command(0xB3, 0, {}, {a}); }
int Q5X_GetStorageMediaStatus(u16* a, u16* b, u16* c, u16* d, u16* e) { return command(0xB6, 0, {}, {a, b, c, d, e}); }
int Q5X_GetStorageMediaGeometry(u16* a, u16* b, u16* c, u16* d, u16* e) { return command(0xB6, 1, {}, {a, b, c, d, e}); }
int Q5X_FormatStorageMedia(u32 a, u16* b) { return command(0xB7, lo8(a), {}, {b}); }
int Q5X_SetCurrentPath(void) { return command(0xB8, 0, {}, {}, sendLocation(21)); }
int Q5X_GetFileAttributes(u32 a, u16* b, Q5XFileAttributes* c) { return fileAttributes(0xB9, lo8(a), b, c); }
int Q5X_FileOperation(u32 a, u32 b, u32 c, u16* d) { return command(0xBA, lo8(a | b | c), {}, {d}); }
int Q5X_CloseGetFileHandle(u16* a) { return command(0xBB, 0, {}, {a}); }
int Q5X_GetFirstFileAttribute(u16* a, Q5XFileAttributes* b) { return fileAttributes(0xBC, 0, a, b); }
int Q5X_GetNextFileAttribute(u16* a, Q5XFileAttributes* b) { return fileAttributes(0xBD, 0, a, b); }
int Q5X_MountStorageMedia(u32 a, u16* b) { return command(0xBF, lo8(a), {}, {b}); }

// ---- Thumbnails ----
int Q5X_ConfigThumbnail(const void* r)
{
    if (!r) return -1;
    // Words at 0 and 4, then six single bytes each widened to a word: the record spans 14 bytes
    // and 16 are sent.
    return command(0x41, 0, {recordWord(r, 0), recordWord(r, 4), recordByte(r, 8), recordByte(r, 9),
                             recordByte(r, 10), recordByte(r, 11), recordByte(r, 12), recordByte(r, 13)});
}
int Q5X_ThumbnailShiftUp(u32 a) { return command(0x42, lo8(a)); }
int Q5X_ThumbnailShiftDown(u32 a) { return command(0x43, lo8(a)); }
int Q5X_GetFirstThumbnail(u16* a) { return command(0x44, 0, {}, {a}); }

// ---- Host communication ----
int Q5X_WaitHostComSem(u16* a, uint8_t* b) { return command(0xDA, 0, {}, {a, b}); }
int Q5X_SignalHostComSem(void) { return command(0xDB, 0); }
// a takes the low six bits and b starts at bit 6: 2 and 1 give 66. a must stay below 64.
int Q5X_SetHostComData(u32 a, u32 b) { return command(0xDC, lo8(b * 64 + a), {}, {}, sendLocation(32)); }
int Q5X_GetHostComData(u32 a) { return command(0xDD, lo8(a), {}, {}, receiveLocation(31)); }
int Q5X_PtpControl(u32 a, u32 b, u32 c) { return command(0xDF, lo8(a), {lo16(b), lo16(c)}); }

// ---- File and video transfer ----
int Q5X_GetVideoCaptureImageSize(u16* a, u16* b) { return command(0x92, 0, {}, {a, b}); }
int Q5X_XMTFile(u32 a, u32 b)
{
    // Any nonzero argument counts as set: a sets bit 0 and b sets bit 4, so 5 and 1 give 0x11.
    const uint8_t param = static_cast<uint8_t>((a != 0 ? 0x01 : 0) | (b != 0 ? 0x10 : 0));
    // File data is received into location 29 only when b is zero; Q5X_GetMemLocationPtrReadBytes()
    // then tells how much came.
    return command(0x93, param, {}, {}, b == 0 ? receiveLocation(29) : Transfer{});
}
int Q5X_RCVFile(u32 a, u32 b) { return command(0x95, 0, {lo16(a), lo16(b)}, {}, sendLocation(36)); }
int Q5X_GetImage(void) { return command(0x98, 0, {}, {}, receiveLocation(16)); }
int Q5X_StartVideoCapture(u32 a, u32 b) { return command(0x9A, lo8(b), {lo8(a)}); }
int Q5X_XMTThumbnail(u32 a) { return command(0x9B, lo8(a), {}, {}, receiveLocation(30)); }

// clang-format on

} // extern "C"
