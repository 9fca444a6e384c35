/*
 * Drives the camera by writing registers in a fixed order: arguments first, the command code last,
 * then polling until the firmware is no longer busy. Most requests go through command(), which
 * builds on write() and waitWhileBusy(); setClock writes its words itself and joins that path at
 * the command code. Mode switches poll the chip's status instead of the busy register. A true
 * result therefore means that the wait ended, not that the camera carried out the request.
 */
#include "Mailbox.h"

#include "CameraClock.h"
#include "ChipProtocol.h"
#include "sensorbus.h"

#include "platform/clock/Clock.h"

namespace lenscap {

using namespace sensorbus::protocol;
using platform::clock::Milliseconds;

namespace {

constexpr uint16_t TakeSettingsBlock = 7;
constexpr uint16_t ZoomSubCommand = 1;

void pause(int ms)
{
    platform::clock::processSleeper().sleep(Milliseconds(ms));
}

} // namespace

void Mailbox::write(uint16_t reg, uint16_t value)
{
    // A failed write is not reported: the firmware's own status tells later.
    Q5X_SetWord(reg, value);
    if (reg == MailboxSubCommand || reg == MailboxParam1 || reg == MailboxParam2)
        pause(10);
    else if (reg >= SettingsBlockRegister && reg < SettingsBlockRegister + SettingsWordCount)
        pause(50);
}

bool Mailbox::read(uint16_t reg, uint16_t* value)
{
    return Q5X_GetWord(reg, value) == 0;
}

bool Mailbox::waitWhileBusy()
{
    platform::clock::Clock& clock = platform::clock::processClock();
    const uint64_t start = clock.elapsedMs();
    for (;;) {
        // The pause comes before the first read, so even an idle camera costs 150 ms per call: 100
        // here and 50 after the read.
        pause(100);
        uint16_t busy = 0;
        const bool readOk = read(MailboxBusy, &busy);
        pause(50);
        if (!readOk || busy != 1)
            return true;
        // The limit is checked only after a busy read, so the wait can overrun it by up to one
        // round.
        if (clock.elapsedMs() - start >= static_cast<uint64_t>(BusyLimitMs))
            return false;
    }
}

bool Mailbox::command(uint16_t subCommand, std::initializer_list<uint16_t> params, uint16_t code)
{
    write(MailboxSubCommand, subCommand);
    uint16_t reg = MailboxParam1;
    // Parameters fill consecutive registers from MailboxParam1 on; a register without a parameter
    // is not written for this command.
    for (uint16_t param : params)
        write(reg++, param);
    write(MailboxCommand, code);
    return waitWhileBusy();
}

bool Mailbox::switchMode(uint8_t mode)
{
    Q5X_SetMode(mode);
    // The limit is a number of reads without pauses between them, so its length in time depends on
    // how fast the status calls return.
    for (int reads = 0; reads < ModeSwitchReads; ++reads) {
        uint16_t status = 0, second = 0;
        if (Q5X_QueryStatus(&status, &second) != 0)
            return true;
        // The mode is the high byte of the status word: 0x4000 shows mode 64, because 0x4000 >> 8
        // is 64.
        if ((status >> 8) == mode)
            return true;
    }
    return false;
}

bool Mailbox::enterMode64()
{
    return switchMode(48) && switchMode(64);
}

bool Mailbox::sendSettingsWord(SettingsWord index, uint16_t value)
{
    write(static_cast<uint16_t>(SettingsBlockRegister + index), value);
    return command(TakeSettingsBlock, {1, 0});
}

bool Mailbox::sendSettingsBlock(const SettingsBlock& block)
{
    for (size_t i = 0; i < block.size(); ++i)
        write(static_cast<uint16_t>(SettingsBlockRegister + i), block[i]);
    return command(TakeSettingsBlock, {1, 0});
}

bool Mailbox::setClock(const QDateTime& local)
{
    // The count is sent as three 16-bit words, lowest first: 0x000100020003 gives 3, 2 and 1. Bits
    // above the 48th are dropped.
    const uint64_t count = cameraClockCount(local);
    // The three clock words go without the usual pauses.
    Q5X_SetWord(MailboxSubCommand, static_cast<uint16_t>(count & 0xFFFF));
    Q5X_SetWord(MailboxParam1, static_cast<uint16_t>((count >> 16) & 0xFFFF));
    Q5X_SetWord(MailboxParam2, static_cast<uint16_t>((count >> 32) & 0xFFFF));
    write(MailboxCommand, SetCameraClock);
    return waitWhileBusy();
}

uint16_t Mailbox::zoomTo(uint16_t step, bool* ok)
{
    *ok = command(ZoomSubCommand, {step});
    // Zero can also be a result word, so callers must look at *ok to recognise a time-out.
    if (!*ok)
        return 0;
    uint16_t result = 0;
    read(MailboxResult, &result);
    pause(10);
    return result;
}

} // namespace lenscap
