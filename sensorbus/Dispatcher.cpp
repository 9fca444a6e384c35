// Q5X_Dispatch: the driver-style entry that unpacks one command function's
// arguments from an input buffer and packs its out-parameters into an output
// buffer. The caller's buffer lengths are checked against what each request
// reads and writes, so a short buffer fails the request instead of being
// overrun.
#include "CommandSteps.h"
#include "sensorbus.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace sensorbus {
namespace {

// Holds one call's buffers for the length of that call. dispatch picks one of the run functions,
// which checks both lengths first, then calls the lambda, and only then copies the results out.
// Input is read through w, b, l and wordAt inside the lambda, so no argument is read before its
// length has been checked.
class Request
{
public:
    // A null buffer counts as length 0 whatever length came with it, so the later length checks
    // also serve as null checks: a request that needs even one byte from a null buffer fails
    // before touching it.
    Request(const void* in, uint32_t inLength, void* out, uint32_t outLength)
        : m_in(static_cast<const uint8_t*>(in))
        , m_inLength(in ? inLength : 0)
        , m_out(static_cast<uint8_t*>(out))
        , m_outLength(out ? outLength : 0)
    {
        // Takes the start of the caller's output buffer, at most 32 bytes, before any command
        // runs. The out-parameters then start from the caller's own values, and a command that
        // leaves one unwritten hands the old value back.
        if (m_out)
            std::memcpy(m_staging.data(), m_out, std::min<size_t>(m_outLength, StagingSize));
    }

    // Word slot k (argument k of a W layout).
    uint32_t w(size_t k) const { return wordAt(2 * k); }
    // Byte slot k (argument k of a B layout).
    uint32_t b(size_t k) const { return m_in[k]; }
    // The 32-bit value at a byte offset (L layout).
    uint32_t l(size_t offset) const
    {
        // The offset is a byte position in the caller's buffer and need not be a multiple of four,
        // so the value is copied out instead of being read through a cast pointer. The bytes are
        // taken in the host's order.
        uint32_t value = 0;
        std::memcpy(&value, m_in + offset, sizeof value);
        return value;
    }
    // Does no range check of its own: the inBytes given to run must reach past the last byte read.
    // For example, w(4) reads bytes 8 and 9, so its request must ask for at least 10 bytes.
    uint16_t wordAt(size_t offset) const
    {
        uint16_t value = 0;
        std::memcpy(&value, m_in + offset, sizeof value);
        return value;
    }
    // Null when the caller passed no input; inputLength is then 0, so code that uses this pointer
    // outside the run functions has to look at the length first.
    const uint8_t* input() const { return m_in; }
    uint32_t inputLength() const { return m_inLength; }

    // Out-parameter k, a 16-bit word at output offset 2k.
    uint16_t* outWord(size_t k) { return &m_words[k]; }
    // Points at storage that only runByte loads and copies back, so it belongs with runByte; a
    // value written here under run would not reach the caller.
    uint8_t* outByte() { return &m_byte; }

    // Runs `call` when the input holds inBytes and the output outWords words
    // (or one byte, when outByte is set), then hands the out-parameters over.
    template <typename F> int run(size_t inBytes, size_t outWords, F&& call)
    {
        // Both lengths are minimums, so larger buffers are accepted. A request with 2 input bytes
        // and 2 out words needs at least 2 bytes in and 4 bytes out; with 3 bytes of output it
        // returns -1 and the command is never called.
        if (inBytes > m_inLength || outWords * 2 > m_outLength)
            return -1;
        // Loads the words from the copy made in the constructor. The check above guarantees that
        // every declared out word lies within the caller's buffer, so each of them starts with the
        // caller's value; words past the end of a short buffer stay zero.
        std::memcpy(m_words.data(), m_staging.data(), std::min<size_t>(m_outLength, StagingSize));
        // The caller's output is untouched until this returns, so input and output may be the same
        // memory: every argument has been read by the time results are written over it.
        const int result = call();
        // Copies back only the declared words, whatever the result was, so a failed command may
        // still change the output. With 2 words and a 10-byte buffer, bytes 4 to 9 keep their
        // content. The test also keeps a null output away from memcpy when there are no out words.
        if (outWords > 0)
            std::memcpy(m_out, m_words.data(), outWords * 2);
        return result;
    }
    // The one-byte counterpart of run, for commands whose out-parameter is a uint8_t. A single
    // output byte is enough here, where run would ask for at least two.
    template <typename F> int runByte(size_t inBytes, F&& call)
    {
        if (inBytes > m_inLength || m_outLength < 1)
            return -1;
        // Starts from the caller's byte, so a command that fails without writing its result leaves
        // the output as it was.
        m_byte = m_out[0];
        const int result = call();
        m_out[0] = m_byte;
        return result;
    }
    // The three file attribute requests: 26 bytes out.
    template <typename F> int runAttributes(size_t inBytes, F&& call)
    {
        // 26 is the sum of the packed layout written below: a word at 0, 14 name bytes at 2, a
        // word at 16, a 32-bit size at 18 and words at 22 and 24. A change to any field has to
        // move the later offsets and this minimum together.
        if (inBytes > m_inLength || m_outLength < 26)
            return -1;
        // The first word is both input and output, so its old value is read before the call. The
        // record, in contrast, starts zeroed: a call that fills nothing in gives back the caller's
        // first word followed by 24 zero bytes.
        uint16_t first = wordAt0(m_out);
        Q5XFileAttributes record{};
        const int result = call(&first, &record);
        // Fields are copied one at a time to fixed offsets, so the output doesn't depend on the
        // padding or alignment inside Q5XFileAttributes. The size lands at offset 18, which is not
        // a multiple of four, so a plain 32-bit store would not do.
        std::memcpy(m_out, &first, 2);
        std::memcpy(m_out + 2, record.name, 14);
        // The name only up to its first zero byte, then zeros.
        const size_t nameLength = strnlen(record.name, sizeof record.name);
        // Clears whatever followed the terminator in the record. A 5-character name occupies bytes
        // 2 to 6, and bytes 7 to 15 become zero; a name of exactly 14 characters leaves nothing to
        // clear and has no terminator.
        std::memset(m_out + 2 + nameLength, 0, 14 - nameLength);
        std::memcpy(m_out + 16, &record.attribute7, 2);
        std::memcpy(m_out + 18, &record.size, 4);
        std::memcpy(m_out + 22, &record.attribute10, 2);
        std::memcpy(m_out + 24, &record.attribute11, 2);
        return result;
    }

    // The caller's buffer itself, without the staging and copying back that the run functions do.
    // Raw control requests use it, so what they write is visible at once and the length has to be
    // passed along with it.
    uint8_t* output() const { return m_out; }
    uint32_t outputLength() const { return m_outLength; }

private:
    // In bytes, so m_words has room for 16 words. The largest request below uses 7; one needing
    // more than 16 out words must raise this first, because neither outWord nor run checks against
    // it.
    static constexpr size_t StagingSize = 32;
    static uint16_t wordAt0(const uint8_t* p)
    {
        uint16_t value = 0;
        std::memcpy(&value, p, sizeof value);
        return value;
    }

    // Both buffers belong to the caller and are only borrowed, so a Request must not outlive the
    // call that made it.
    const uint8_t* m_in;
    uint32_t m_inLength;
    uint8_t* m_out;
    uint32_t m_outLength;
    // The output's first bytes as they were at construction; never changed afterwards.
    std::array<uint8_t, StagingSize> m_staging{};
    // The storage outWord points into. Being true uint16_t objects, the words are properly aligned
    // for the commands even when the caller's output buffer is not.
    std::array<uint16_t, StagingSize / 2> m_words{};
    uint8_t m_byte = 0;
};

// A zero-terminated text of at most maxChars characters from the input, or
// nothing when no terminator lies inside the input.
bool terminatedText(const Request& r, size_t offset, size_t maxChars, std::string* text)
{
    // Rejects an offset at or past the end before the subtraction below, which would otherwise
    // wrap round to a huge unsigned length.
    if (offset >= r.inputLength())
        return false;
    const auto* begin = reinterpret_cast<const char*>(r.input() + offset);
    // The extra character leaves space for the terminator. With maxChars 255, a text of 255
    // characters followed by a zero is accepted, while 256 characters without one are refused.
    const size_t room = std::min<size_t>(r.inputLength() - offset, maxChars + 1);
    const size_t length = strnlen(begin, room);
    // strnlen returns the full room when it meets no zero byte, so the text is either cut off by
    // the end of the input or too long. The output string is left unchanged in that case; an empty
    // text is valid and succeeds.
    if (length == room)
        return false;
    text->assign(begin, length);
    return true;
}

// Lists the codes that bypass the argument unpacking and go to the bus with both buffers as they
// are. The list has gaps, 0x222588 among them, so it can't be replaced by a range test.
bool isRawControl(uint32_t code)
{
    switch (code) {
    case 0x222540:
    case 0x22256C:
    case 0x222570:
    case 0x222574:
    case 0x222578:
    case 0x22257C:
    case 0x222580:
    case 0x222584:
    case 0x22258C:
        return true;
    default:
        return false;
    }
}

// Returns 0 for success and anything else for failure. Each case states its minimum input bytes
// and output words next to the lambda that reads them, so a change to a lambda's slots must be
// matched in those numbers; nothing else guards the reads.
int dispatch(uint32_t code, Request& r)
{
    // clang-format off
    switch (code) {
    // With 0 bytes in and 0 words out, both checks pass for null buffers, so commands without
    // arguments can be sent with no buffers at all.
    case 0x222030: return r.run(0, 0, [&] { return Q5X_CaptureAudioMessage(); });
    case 0x222034: return r.run(0, 2, [&] { return Q5X_StopRecording(r.outWord(0), r.outWord(1)); });
    case 0x222038: return r.run(0, 0, [&] { return Q5X_PlayAudioMessage(); });
    case 0x22203C: return r.run(2, 0, [&] { return Q5X_RecordPlayAudio(r.w(0)); });
    case 0x222040: return r.run(2, 0, [&] { return Q5X_Beep(r.w(0)); });
    case 0x222044: return r.run(8, 0, [&] { return Q5X_AudioConfig(r.w(0), r.w(1), r.w(2), r.w(3)); });
    case 0x222048: return r.run(2, 0, [&] { return Q5X_PlayRes(r.w(0)); });

    case 0x222054: return r.run(2, 0, [&] { return Q5X_SetDPOFMode(r.w(0)); });
    case 0x222058: return r.run(0, 0, [&] { return Q5X_SetDPOFAttrib(); });
    case 0x22205C: return r.run(0, 0, [&] { return Q5X_GetDPOFAttrib(); });
    case 0x222060: return r.run(0, 1, [&] { return Q5X_WriteDPOFFile(r.outWord(0)); });
    case 0x222064: return r.run(0, 0, [&] { return Q5X_DeleteDPOFFile(); });
    case 0x222068: return r.run(2, 1, [&] { return Q5X_DPOFCommand(r.w(0), r.outWord(0)); });
    case 0x22206C: return r.run(2, 2, [&] { return Q5X_GetNextDPOFImage(r.w(0), r.outWord(0), r.outWord(1)); });
    case 0x222070: return r.run(0, 0, [&] { return Q5X_DPOFInit(); });

    case 0x22208C: return r.run(4, 0, [&] { return Q5X_PlaybackClipCmd(r.w(0), r.w(1)); });
    case 0x222090: return r.run(2, 0, [&] { return Q5X_SetCompressionRatio(r.w(0)); });
    case 0x222094: return r.run(0, 0, [&] { return Q5X_SetImageTitle(); });
    // Two arguments packed into two bytes, not two words: input bytes 05 02 give 5 and 2. Mixing
    // up b and w here would change the layout callers have to send.
    case 0x222098: return r.run(2, 0, [&] { return Q5X_SetSequenceLength(r.b(0), r.b(1)); });
    case 0x22209C: return r.runByte(0, [&] { return Q5X_GetSequenceLength(r.outByte()); });
    case 0x2220A4: return r.run(4, 0, [&] { return Q5X_ConfigCapture(r.w(0), r.w(1)); });
    case 0x2220AC: return r.run(2, 0, [&] { return Q5X_ConfirmStore(r.w(0)); });
    case 0x2220B0: return r.run(0, 2, [&] { return Q5X_GetCaptureStatus(r.outWord(0), r.outWord(1)); });
    case 0x2220B4: return r.run(2, 0, [&] { return internal::captureCommand(r.w(0)); });

    case 0x2220CC: return r.run(2, 0, [&] { return Q5X_SetDisplayMode(r.w(0)); });
    case 0x2220D0: return r.run(2, 0, [&] { return Q5X_SetVideoFormat(r.w(0)); });
    case 0x2220D4: return r.run(2, 0, [&] { return Q5X_SetVideoStd(r.w(0)); });
    case 0x2220D8: return r.run(8, 0, [&] { return Q5X_PlaybackZoom(r.w(0), r.w(1), r.w(2), r.w(3)); });
    case 0x2220DC: return r.run(6, 0, [&] { return Q5X_TuneDisplay(r.w(0), r.w(1), r.w(2)); });
    // The command gets a bare pointer and no length, so the 14 given to run is the only check on
    // how much it may read. The same holds for the other requests that pass r.input() straight
    // through.
    case 0x2220E8: return r.run(14, 0, [&] { return Q5X_ConfigInputImage(r.input()); });
    case 0x2220EC: return r.run(6, 0, [&] { return Q5X_ConfigImageResize(r.w(0), r.w(1), r.w(2)); });
    case 0x2220F4: return r.run(6, 0, [&] { return Q5X_DrawText(r.w(0), r.w(1), r.w(2)); });
    case 0x2220FC: return r.run(10, 0, [&] { return Q5X_SetGDA(r.w(0), r.w(1), r.w(2), r.w(3), r.w(4)); });
    case 0x222100: return r.run(10, 0, [&] { return Q5X_DrawShape(r.w(0), r.w(1), r.w(2), r.w(3), r.w(4)); });
    case 0x222104: return r.run(8, 0, [&] { return Q5X_DrawObject(r.w(0), r.w(1), r.w(2), r.w(3)); });

    case 0x222118: return r.run(0, 0, [&] { return Q5X_WriteFlashBurst(); });
    case 0x22211C: return r.run(10, 0, [&] { return Q5X_ConfigMemAccess(r.w(0), r.w(1), r.w(2), r.w(3), r.w(4)); });
    case 0x222120: return r.run(0, 0, [&] { return Q5X_SetMem(); });
    case 0x222124: return r.run(0, 0, [&] { return Q5X_GetMem(); });
    case 0x222128: return r.run(4, 0, [&] { return Q5X_SetWord(r.w(0), r.w(1)); });
    case 0x22212C: return r.run(2, 1, [&] { return Q5X_GetWord(r.w(0), r.outWord(0)); });
    case 0x222134: return r.run(10, 0, [&] { return Q5X_DebugOtr(r.w(0), r.w(1), r.w(2), r.w(3), r.w(4)); });
    case 0x222138: return r.run(2, 0, [&] { return Q5X_UpgradeFlashFromCard(r.w(0)); });
    case 0x22213C: return r.run(4, 0, [&] { return Q5X_UpgradeWav(r.w(0), r.w(1)); });

    case 0x22216C: return r.run(2, 0, [&] { return Q5X_SetFlashTrigger(r.w(0)); });
    case 0x222170: return r.run(6, 0, [&] { return Q5X_ConfigFlashTrigger(r.w(0), r.w(1), r.w(2)); });
    case 0x222174: return r.run(2, 0, [&] { return Q5X_EnableRER(r.w(0)); });
    case 0x222178: return r.run(12, 0, [&] { return Q5X_ConfigRER(r.w(0), r.w(1), r.w(2), r.w(3), r.w(4), r.w(5)); });

    case 0x222194: return r.run(0, 0, [&] { return Q5X_LoadVolanProgram(); });
    case 0x222198: return r.run(2, 0, [&] { return Q5X_SetMode(r.w(0)); });
    case 0x22219C: return r.run(2, 1, [&] { return Q5X_GetStatusRegister(r.w(0), r.outWord(0)); });
    case 0x2221A4: return r.run(0, 5, [&] { return Q5X_GetVOLANVersion(r.outWord(0), r.outWord(1), r.outWord(2), r.outWord(3), r.outWord(4)); });

    case 0x2221AC: return r.run(4, 0, [&] { return Q5X_SendI2C(r.w(0), r.w(1)); });
    case 0x2221B0: return r.run(2, 1, [&] { return Q5X_GetI2C(r.w(0), r.outWord(0)); });
    case 0x2221B4: return r.run(8, 0, [&] { return Q5X_ConfigI2CAccess(r.w(0), r.w(1), r.w(2), r.w(3)); });
    case 0x2221B8: return r.run(4, 0, [&] { return Q5X_WriteI2CBurst(r.w(0), r.w(1)); });
    case 0x2221BC: return r.run(4, 0, [&] { return Q5X_ReadI2CBurst(r.w(0), r.w(1)); });

    case 0x2221C0: return r.run(0, 1, [&] { return Q5X_UpdateUSP(r.outWord(0)); });
    case 0x2221C4: return r.run(0, 1, [&] { return Q5X_UpdateFSP(r.outWord(0)); });
    case 0x2221C8: return r.run(0, 0, [&] { return Q5X_RevertFSP(); });
    case 0x2221CC: return r.run(4, 0, [&] { return Q5X_GetFreeParams(r.w(0), r.w(1)); });
    case 0x2221D0: return r.run(4, 0, [&] { return Q5X_SetFreeParams(r.w(0), r.w(1)); });
    case 0x2221D4: return r.run(4, 0, [&] { return Q5X_SetParam(r.w(0), r.w(1)); });
    case 0x2221D8: return r.run(2, 1, [&] { return Q5X_GetParam(r.w(0), r.outWord(0)); });
    case 0x2221DC: return r.run(6, 0, [&] { return Q5X_SetParamArray(r.w(0), r.w(1), r.w(2)); });
    case 0x2221E0: return r.run(6, 0, [&] { return Q5X_GetParamArray(r.w(0), r.w(1), r.w(2)); });
    case 0x2221E4: return r.run(6, 0, [&] { return Q5X_SetTimer(r.w(0), r.w(1), r.w(2)); });
    case 0x2221F4: return r.run(0, 0, [&] { return Q5X_RestoreUSP(); });
    // The 32-bit count is split over two words, low half first: 0x00012345 becomes 0x2345 and
    // 0x0001. It starts at 0, so a call that leaves it alone reports 0 instead of the caller's old
    // words.
    case 0x2221E8: return r.run(2, 2, [&] {
        uint32_t count = 0;
        const int result = Q5X_GetMemLocationPtrReadBytes(r.w(0), &count);
        *r.outWord(0) = static_cast<uint16_t>(count & 0xFFFF);
        *r.outWord(1) = static_cast<uint16_t>(count >> 16);
        return result;
    });
    // Byte 0 is the location and the name starts at byte 1. run is not used because the input
    // length varies; terminatedText succeeds only if there are at least two bytes, which also
    // covers the read of byte 0.
    case 0x2221EC: {
        std::string name;
        if (!terminatedText(r, 1, 255, &name))
            return -1;
        // Q5X_Dispatch already holds the bus lock on this thread when this takes it again, so the
        // lock has to allow nested use by one thread.
        return guarded([&](ChipBus& bus) { return bus.setLocationFileName(r.b(0), name); });
    }
    // Two 32-bit values at bytes 0 and 4. The pointer argument in between has no place in the
    // input and is passed as null.
    case 0x2221F0: return r.run(8, 0, [&] { return Q5X_SetMemLocationPtr(r.l(0), nullptr, r.l(4)); });

    case 0x2221F8: return r.run(8, 0, [&] { return Q5X_UartLibConfig(r.w(0), r.w(1), r.w(2), r.w(3)); });
    case 0x2221FC: return r.run(2, 0, [&] { return Q5X_UartLibRead(r.w(0)); });
    case 0x222200: return r.run(2, 0, [&] { return Q5X_UartLibWrite(r.w(0)); });
    case 0x222204: return r.run(12, 0, [&] { return Q5X_EditImage(r.input()); });
    case 0x222208: return r.run(2, 0, [&] { return Q5X_PlaybackRotate(r.w(0)); });
    case 0x22220C: return r.run(4, 0, [&] { return Q5X_SendHCEMessage(r.w(0), r.w(1)); });

    case 0x222220: return r.run(8, 0, [&] { return Q5X_ConfigCounter(r.w(0), r.w(1), r.w(2), r.w(3)); });
    case 0x222224: return r.run(2, 0, [&] { return Q5X_SetCounter(r.b(0), r.b(1)); });
    case 0x222228: return r.run(2, 0, [&] { return internal::registerWrite(r.b(0), r.b(1)); });
    case 0x22222C: return r.run(2, 1, [&] { return internal::registerRead(r.b(0), r.b(1), r.outWord(0)); });
    case 0x222230: return r.run(2, 0, [&] { return internal::registerBitWrite(r.b(0), r.b(1)); });
    case 0x222234: return r.run(4, 0, [&] { return Q5X_SelectGPIOEx(r.b(0), r.b(1), r.b(2), r.b(3)); });
    case 0x222238: return r.run(3, 0, [&] { return Q5X_ConfigGPIOEx(r.b(0), r.b(1), r.b(2)); });
    case 0x22223C: return r.run(3, 1, [&] { return Q5X_GetGPIOEx(r.b(0), r.b(1), r.b(2), r.outWord(0)); });
    case 0x222240: return r.run(3, 0, [&] { return Q5X_SetGPIOEx(r.b(0), r.b(1), r.b(2)); });

    case 0x222248: return r.run(12, 0, [&] { return Q5X_SetHLRect(r.input()); });
    case 0x22224C: return r.run(18, 0, [&] { return Q5X_ConfigHLRect(r.input()); });
    case 0x222250: return r.run(2, 0, [&] { return Q5X_ShowHLRect(r.b(0), r.b(1)); });

    case 0x222260: return r.run(0, 0, [&] { return Q5X_SetDateTime(); });
    case 0x222264: return r.run(0, 0, [&] { return Q5X_GetImageDateTime(); });
    case 0x222268: return r.run(18, 0, [&] { return Q5X_SetBLE(r.input()); });
    case 0x22226C: return r.run(3, 0, [&] { return Q5X_SetMeanBlackNoiseRGB(r.b(0), r.b(1), r.b(2)); });
    case 0x222270: return r.run(0, 0, [&] { return Q5X_SetMeanBlackNoiseAuto(); });
    case 0x222274: return r.run(2, 0, [&] { return Q5X_LoadGammaLUTResource(r.w(0)); });
    case 0x222278: return r.run(2, 0, [&] { return Q5X_LoadNLGFLUTResource(r.w(0)); });
    case 0x22227C: return r.run(2, 0, [&] { return Q5X_LoadBrightnessLUTResource(r.w(0)); });
    case 0x222280: return r.run(2, 0, [&] { return Q5X_LoadLscLUTResource(r.w(0)); });

    case 0x22228C: return r.run(2, 0, [&] { return Q5X_SetImageEXIF(r.w(0)); });
    case 0x222290: return r.run(0, 0, [&] { return Q5X_GetImageEXIF(); });
    // Only the first word's address is passed, but the seven words lie next to each other in
    // m_words, so the command can fill them through that one pointer; all 14 bytes are then copied
    // out.
    case 0x222294: return r.run(0, 7, [&] { return Q5X_GetImageAttributes(r.outWord(0)); });
    case 0x2222A0: return r.run(2, 0, [&] { return Q5X_ConfigUART(r.w(0)); });
    case 0x2222A4: return r.run(2, 0, [&] { return Q5X_SetBootAddress(r.w(0)); });
    case 0x2222A8: return r.run(2, 0, [&] { return Q5X_EnableISSPUBlock(r.b(0), r.b(1)); });
    case 0x2222AC: return r.run(2, 0, [&] { return Q5X_InitSensor(r.w(0)); });

    case 0x2222BC: return r.run(3, 0, [&] { return Q5X_ConfigOSDFont(r.b(0), r.b(1), r.b(2)); });
    case 0x2222C0: return r.run(9, 0, [&] { return internal::osdPaletteEntry(r.input()); });
    case 0x2222C4: return r.run(4, 0, [&] { return Q5X_SetOSDCLUTEx(r.b(0), r.b(1), r.b(2), r.b(3)); });
    case 0x2222C8: return r.run(2, 0, [&] { return Q5X_LoadOSDFontMap(r.w(0)); });
    case 0x2222CC: return r.run(10, 0, [&] { return Q5X_SetOSDStripID(r.w(0), r.w(1), r.w(2), r.w(3), r.w(4)); });
    case 0x2222D0: return r.run(3, 0, [&] { return Q5X_SetOSDStrip(r.b(0), r.b(1), r.b(2)); });
    case 0x2222D4: return r.run(4, 0, [&] { return Q5X_SetOSDStripEx(r.b(0), r.b(1), r.b(2), r.b(3)); });
    case 0x2222D8: return r.run(4, 0, [&] { return Q5X_ShowOSDStrip(r.w(0), r.w(1)); });
    case 0x2222DC: return r.run(2, 0, [&] { return Q5X_ClearOSDStrip(r.w(0)); });
    case 0x2222E4: return r.run(2, 0, [&] { return Q5X_SetActiveOSDDisplay(r.w(0)); });
    case 0x2222E8: return r.run(12, 0, [&] { return Q5X_SetOSDDisplayAttr(r.w(0), r.w(1), r.w(2), r.w(3), r.w(4), r.w(5)); });
    case 0x2222F0: return r.run(14, 0, [&] { return Q5X_OSDDrawObject(r.w(0), r.w(1), r.w(2), r.w(3), r.w(4), r.w(5), r.w(6)); });
    case 0x2222F4: return r.run(10, 0, [&] { return Q5X_OSDTextOutID(r.w(0), r.w(1), r.w(2), r.w(3), r.w(4)); });
    case 0x2222F8: return r.run(8, 0, [&] { return Q5X_OSDTextOut(r.w(0), r.w(1), r.w(2), r.w(3)); });
    case 0x2222FC: return r.run(18, 0, [&] { return Q5X_OSDDrawTextID(r.w(0), r.w(1), r.w(2), r.w(3), r.w(4), r.w(5), r.w(6), r.w(7), r.w(8)); });
    case 0x222300: return r.run(16, 0, [&] { return Q5X_OSDDrawText(r.w(0), r.w(1), r.w(2), r.w(3), r.w(4), r.w(5), r.w(6), r.w(7)); });

    case 0x222310: return r.run(2, 0, [&] { return Q5X_SetEdgeEnhancement(r.w(0)); });
    case 0x222314: return r.run(2, 0, [&] { return Q5X_SetEdgeEnhancementLPF(r.w(0)); });
    case 0x222318: return r.run(2, 0, [&] { return Q5X_SetWBMode(r.w(0)); });
    case 0x22231C: return r.run(6, 0, [&] { return Q5X_SetWBValues(r.w(0), r.w(1), r.w(2)); });
    case 0x222320: return r.run(0, 3, [&] { return Q5X_GetWBValues(r.outWord(0), r.outWord(1), r.outWord(2)); });
    case 0x222324: return r.run(2, 0, [&] { return Q5X_LockWB(r.w(0)); });
    case 0x222328: return r.run(8, 0, [&] { return Q5X_SetAFRectangle(r.w(0), r.w(1), r.w(2), r.w(3)); });
    case 0x22232C: return r.run(6, 0, [&] { return Q5X_SetAFMode(r.w(0), r.w(1), r.w(2)); });
    case 0x222330: return r.run(0, 4, [&] { return Q5X_GetAFValues(r.outWord(0), r.outWord(1), r.outWord(2), r.outWord(3)); });
    case 0x222334: return r.run(2, 0, [&] { return Q5X_SetAEMode(r.w(0)); });
    // The nine words are copied into a local array because the caller's bytes may not be aligned
    // for uint16_t. 18 bytes cover exactly slots 0 to 8, so the loop bound and the length must
    // change together.
    case 0x222338: return r.run(18, 0, [&] {
        uint16_t matrix[9];
        for (size_t i = 0; i < 9; ++i)
            matrix[i] = static_cast<uint16_t>(r.w(i));
        return Q5X_SetRGB2YUV(matrix);
    });
    case 0x22233C: return r.run(2, 0, [&] { return Q5X_GetLumaHistogram(r.w(0)); });
    case 0x222340: return r.runByte(0, [&] { return Q5X_GetWeightedLuma(r.outByte()); });
    case 0x222344: return r.run(0, 1, [&] { return Q5X_GetExposureValueStep(r.outWord(0)); });
    case 0x222348: return r.run(2, 0, [&] { return Q5X_SetExposureDeviation(r.w(0)); });
    case 0x22234C: return r.run(2, 0, [&] { return Q5X_SetAgcMode(r.w(0)); });

    // Two byte arguments followed by characters from byte 2 on. The 8-byte minimum guarantees six
    // of them, and no terminating zero is looked for.
    case 0x222388: return r.run(8, 0, [&] { return Q5X_SetDCFFreeChars(r.b(0), r.b(1), reinterpret_cast<const char*>(r.input() + 2)); });
    case 0x22238C: return r.run(4, 0, [&] { return Q5X_SetNextDCFKey(r.w(0), r.w(1)); });
    case 0x222390: return r.run(2, 4, [&] { return Q5X_GetDCFInfo(r.w(0), r.outWord(0), r.outWord(1), r.outWord(2), r.outWord(3)); });
    case 0x222394: return r.run(2, 0, [&] { return Q5X_SetFileType(r.w(0)); });
    case 0x222398: {
        // The name: the input's first 14 bytes, up to a zero byte.
        const size_t room = std::min<size_t>(r.inputLength(), 14);
        // Also catches a null input, whose length is 0, before strnlen reads from it.
        if (room == 0)
            return -1;
        const size_t length = strnlen(reinterpret_cast<const char*>(r.input()), room);
        // A name without a zero byte is accepted only when it fills all 14 bytes. Five bytes
        // holding "A.JPG" and nothing more are refused, while the same five plus a zero are
        // accepted.
        if (length == room && room < 14)
            return -1;
        // Gives Q5X_SetFileName a full 14 bytes however short the input was, with zeros after the
        // name. A 14-character name leaves no zero at the end, so the array can't be treated as an
        // ordinary C string.
        char padded[14] = {};
        std::memcpy(padded, r.input(), length);
        return Q5X_SetFileName(padded);
    }
    case 0x22239C: return r.run(2, 0, [&] { return Q5X_SetCurrentImage(r.w(0)); });
    case 0x2223A0: return r.run(0, 1, [&] { return Q5X_GetCurrentImage(r.outWord(0)); });
    case 0x2223A4: return r.run(0, 5, [&] { return Q5X_GetStorageMediaStatus(r.outWord(0), r.outWord(1), r.outWord(2), r.outWord(3), r.outWord(4)); });
    case 0x2223A8: return r.run(0, 5, [&] { return Q5X_GetStorageMediaGeometry(r.outWord(0), r.outWord(1), r.outWord(2), r.outWord(3), r.outWord(4)); });
    case 0x2223AC: return r.run(2, 1, [&] { return Q5X_FormatStorageMedia(r.w(0), r.outWord(0)); });
    case 0x2223B0: return r.run(0, 0, [&] { return Q5X_SetCurrentPath(); });
    // One input byte selects the file here; the two requests for the first and next file share the
    // same 26-byte output but take no input.
    case 0x2223B4: return r.runAttributes(1, [&](uint16_t* first, Q5XFileAttributes* record) { return Q5X_GetFileAttributes(r.b(0), first, record); });
    case 0x2223B8: return r.run(3, 1, [&] { return Q5X_FileOperation(r.b(0), r.b(1), r.b(2), r.outWord(0)); });
    case 0x2223BC: return r.run(0, 1, [&] { return Q5X_CloseGetFileHandle(r.outWord(0)); });
    case 0x2223C0: return r.runAttributes(0, [&](uint16_t* first, Q5XFileAttributes* record) { return Q5X_GetFirstFileAttribute(first, record); });
    case 0x2223C4: return r.runAttributes(0, [&](uint16_t* first, Q5XFileAttributes* record) { return Q5X_GetNextFileAttribute(first, record); });
    case 0x2223C8: return r.run(2, 1, [&] { return Q5X_MountStorageMedia(r.w(0), r.outWord(0)); });
    case 0x2223E8: return r.run(2, 0, [&] { return Q5X_AudioLoop(r.w(0)); });

    case 0x222400: return r.run(8, 0, [&] { return internal::buttonCommand(r.l(0), r.l(4)); });
    // Reads a 32-bit value at byte 0 and words at bytes 4 and 8. Bytes 6 and 7 are skipped but
    // still count towards the 10 bytes required.
    case 0x222404: return r.run(10, 0, [&] { return Q5X_ConfigButtonDrvEx(r.l(0), r.wordAt(4), r.wordAt(8)); });
    case 0x222408: return r.run(4, 0, [&] { return Q5X_ButtonEnable(r.l(0)); });

    case 0x222414: return r.run(14, 0, [&] { return Q5X_ConfigThumbnail(r.input()); });
    case 0x222418: return r.run(2, 0, [&] { return Q5X_ThumbnailShiftUp(r.w(0)); });
    case 0x22241C: return r.run(2, 0, [&] { return Q5X_ThumbnailShiftDown(r.w(0)); });
    case 0x222420: return r.run(0, 1, [&] { return Q5X_GetFirstThumbnail(r.outWord(0)); });
    case 0x222428: return r.run(0, 2, [&] { return Q5X_QueryStatus(r.outWord(0), r.outWord(1)); });
    case 0x22242C: return r.run(2, 0, [&] { return Q5X_SetUsbMode(r.w(0)); });

    // The command's second out-parameter is a byte, while the request returns two words. The byte
    // starts as the low half of the caller's second word and is widened afterwards, so the high
    // byte always comes back zero: an untouched 0x1234 returns as 0x0034.
    case 0x222440: return r.run(0, 2, [&] {
        uint8_t second = static_cast<uint8_t>(*r.outWord(1));
        const int result = Q5X_WaitHostComSem(r.outWord(0), &second);
        *r.outWord(1) = second;
        return result;
    });
    case 0x222444: return r.run(0, 0, [&] { return Q5X_SignalHostComSem(); });
    case 0x222448: return r.run(2, 0, [&] { return Q5X_SetHostComData(r.b(0), r.b(1)); });
    case 0x22244C: return r.run(2, 0, [&] { return Q5X_GetHostComData(r.w(0)); });
    case 0x222454: return r.run(6, 0, [&] { return Q5X_PtpControl(r.w(0), r.w(1), r.w(2)); });

    // These two calls skip run, so neither buffer is looked at and any lengths are accepted.
    case 0x222468: return Q5XIO_ComOpen();
    case 0x22246C: return Q5XIO_ComClose();

    case 0x222478: return r.run(0, 2, [&] { return Q5X_GetVideoCaptureImageSize(r.outWord(0), r.outWord(1)); });
    case 0x22247C: return r.run(2, 0, [&] { return Q5X_XMTFile(r.b(0), r.b(1)); });
    case 0x222480: return r.run(4, 0, [&] { return Q5X_RCVFile(r.w(0), r.w(1)); });
    case 0x222484: return r.run(0, 0, [&] { return Q5X_GetImage(); });
    case 0x22248C: return r.run(2, 0, [&] { return Q5X_StartVideoCapture(r.b(0), r.b(1)); });
    case 0x22249C: return r.run(2, 0, [&] { return Q5X_XMTThumbnail(r.w(0)); });

    case 0x2224C4: return r.run(2, 0, [&] { return Q5X_SetPreviewExposure(r.w(0)); });
    case 0x2224C8: return r.run(2, 0, [&] { return Q5X_SetCaptureExposure(r.w(0)); });
    case 0x2224CC: return r.run(2, 0, [&] { return Q5X_SetPreviewAgc(r.w(0)); });
    case 0x2224D0: return r.run(2, 0, [&] { return Q5X_SetCaptureAgc(r.w(0)); });
    case 0x2224D4: return r.run(3, 0, [&] { return Q5X_ConfigAEParams(r.b(0), r.b(1), r.b(2)); });
    case 0x2224D8: return r.run(2, 0, [&] { return Q5X_SetCCD(r.w(0)); });
    case 0x2224DC: return r.run(0, 1, [&] { return Q5X_GetPreviewExposure(r.outWord(0)); });
    case 0x2224E0: return r.run(0, 1, [&] { return Q5X_GetCaptureExposure(r.outWord(0)); });
    case 0x2224E4: return r.run(0, 1, [&] { return Q5X_GetPreviewAgc(r.outWord(0)); });
    case 0x2224E8: return r.run(0, 1, [&] { return Q5X_GetCaptureAgc(r.outWord(0)); });
    case 0x2224EC: return r.run(2, 0, [&] { return Q5X_SetPreviewExposureLimits(r.b(0), r.b(1)); });
    case 0x2224F0: return r.run(4, 0, [&] { return Q5X_SetCaptureExposureLimits(r.b(0), r.b(1), r.b(2), r.b(3)); });
    // Ten words from 20 bytes, copied to an aligned local array in the same way as the matrix for
    // 0x222338.
    case 0x2224FC: return r.run(20, 0, [&] {
        uint16_t table[10];
        for (size_t i = 0; i < 10; ++i)
            table[i] = static_cast<uint16_t>(r.w(i));
        return Q5X_SetAWBCTC(table);
    });
    case 0x222500: return r.run(0, 0, [&] { return Q5X_SetAWBWeightLUTs(); });

    case 0xFFFFFFFF: return 0; // close the location files: none stays open after its transfer
    // Listed explicitly so that they fail; without these cases they would reach the final return
    // and count as success.
    case 0x222004:
    case 0x222008: return -1;
    default: break;
    }
    // clang-format on
    if (isRawControl(code)) {
        // Nothing here checks the lengths against the code, so rawControl receives both of them
        // and has to do so itself. Either pointer may be null, and its length is then 0.
        return guarded([&](ChipBus& bus) {
            return bus.rawControl(code, r.input(), r.inputLength(), r.output(), r.outputLength());
        });
    }
    // A code that has no case and is not a raw control is accepted without doing anything, and the
    // output buffer is left unchanged.
    return 0;
}

} // namespace
} // namespace sensorbus

// The exported entry point. The bus lock is held from before the request is built until its
// results are copied out, so no other holder of the lock can come between the steps of one
// request. Exceptions from the unpacking or the command end in guarded as -1.
extern "C" int
Q5X_Dispatch(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint32_t* returned)
{
    using namespace sensorbus;
    return guarded([&](ChipBus& bus) {
        // Runs on every call and before the request is dispatched, so each command reached through
        // this entry finds the mode already enabled.
        bus.enableFileBackedMode();
        // The pointer is optional. The value stays 0 even when out-parameters are written, so
        // callers must know each request's output size from its code.
        if (returned)
            *returned = 0;
        Request request(in, inLength, out, outLength);
        // Narrows every failure to -1, so a command's own nonzero code, 5 for instance, is not
        // visible to callers of this entry.
        return dispatch(code, request) == 0 ? 0 : -1;
    });
}
