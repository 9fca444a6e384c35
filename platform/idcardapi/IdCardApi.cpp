// The exported calls of libidcardapi.so over the simulated reader. Each call
// checks its arguments first and runs inside one guard, so no exception
// leaves the library.
#include "idcardapi.h"

#include "SimReader.h"
#include "idcardapi_sim.h"

#include "platform/paths/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstring>
#include <type_traits>

// Callers rely on these offsets in the binary record, so a changed field width must stop the
// build. All members are char arrays and leave no padding: sex starts at 32, and its 6 bytes put
// nation at 38.
static_assert(sizeof(SynCardRecord) == 548);
static_assert(offsetof(SynCardRecord, sex) == 32);
static_assert(offsetof(SynCardRecord, nation) == 38);
static_assert(offsetof(SynCardRecord, born) == 58);
static_assert(offsetof(SynCardRecord, address) == 76);
static_assert(offsetof(SynCardRecord, idNumber) == 148);
static_assert(offsetof(SynCardRecord, grantDept) == 186);
static_assert(offsetof(SynCardRecord, userLifeBegin) == 218);
static_assert(offsetof(SynCardRecord, userLifeEnd) == 236);
static_assert(offsetof(SynCardRecord, photoFile) == 292);
static_assert(std::is_standard_layout_v<SynCardRecord>);

using platform::idcardapi::sim;
using platform::idcardapi::SimReader;

namespace {

// Results of the simulated reader besides 0.
constexpr int32_t BadArgument = 1;
// Also the result of opening a port that is already open.
constexpr int32_t PortNotOpen = 2;
constexpr int32_t NoCard = 128;
constexpr int32_t Undecodable = 3;
constexpr uint32_t SerialBaud = 115200;

// Runs one exported call: counts it, applies an injected fault and keeps
// every exception inside.
template <typename Body> int32_t guarded(const char* function, Body&& body)
{
    // The mutex is not recursive and is held while body runs, so a body must not call another
    // exported function or configure. The call is counted before the fault lookup, so calls that
    // fail by injection count too, and an injected result skips body altogether.
    try {
        SimReader& s = sim();
        std::lock_guard lock(s.mutex);
        ++s.calls[function];
        if (const auto it = s.faults.find(function); it != s.faults.end())
            return it->second;
        return body(s);
    } catch (...) {
        return BadArgument;
    }
}

// Runs a simulator control call under the lock.
template <typename Body> void configure(Body&& body)
{
    // Exceptions end here without a result, so callers that report one start from a failure value
    // and set it inside body.
    try {
        SimReader& s = sim();
        std::lock_guard lock(s.mutex);
        body(s);
    } catch (...) {
    }
}

bool readerAt(const SimReader& s, int32_t port)
{
    // Port 0 stands for no reader, so it must not match even while s.port is still 0.
    return port != 0 && port == s.port;
}

// Whether a call may talk to the card: the port is open, or the call opens it
// itself.
int32_t portState(const SimReader& s, int32_t port, int32_t ifOpen)
{
    if (!readerAt(s, port))
        return BadArgument;
    // With ifOpen non-zero the port passes without being open, and openPorts is not touched: such
    // a call leaves nothing to close.
    if (ifOpen == 0 && s.openPorts.count(port) == 0)
        return PortNotOpen;
    return 0;
}

int32_t setFormat(const char* function, int& slot, int32_t type)
{
    return guarded(function, [&](SimReader&) {
        // The slot is bound before the lock is taken but written only under it. Types are stored
        // unchecked; the formatters return the card's own text for a type they do not know.
        slot = type;
        return 0;
    });
}

// Saves the card's photo where the reader leaves it; the path, or an empty
// text when there is no photo or it cannot be written.
QString savePhoto(const QByteArray& photo)
{
    if (photo.isEmpty())
        return {};
    // One fixed file serves every read, so a path in an earlier record leads to the newest photo.
    // Truncating keeps the tail of a longer, older photo out of it.
    const QString path = platform::paths::inProgramDir(u"sim/cardphoto.jpg");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(photo) != photo.size())
        return {};
    return path;
}

} // namespace

extern "C" {

int32_t Syn_FindReader(void)
{
    return guarded("Syn_FindReader", [](SimReader& s) {
        // The program folder's settings are read here and by no other exported call, so without a
        // SynSim_ set-up the port stays 0, and Syn_OpenPort fails, until this has run.
        s.loadProgramFolderConfig();
        return s.port;
    });
}

int32_t Syn_GetCOMBaud(int32_t port, uint32_t* baud)
{
    return guarded("Syn_GetCOMBaud", [&](SimReader& s) {
        // A USB port, 1001 and above, has no baud rate and is refused even when the reader is
        // there. The port need not be open.
        if (!baud || !readerAt(s, port) || port > 1000)
            return BadArgument;
        *baud = SerialBaud;
        return 0;
    });
}

int32_t Syn_SetSexType(int32_t type)
{
    return setFormat("Syn_SetSexType", sim().formats.sex, type);
}

int32_t Syn_SetNationType(int32_t type)
{
    return setFormat("Syn_SetNationType", sim().formats.nation, type);
}

int32_t Syn_SetBornType(int32_t type)
{
    return setFormat("Syn_SetBornType", sim().formats.born, type);
}

int32_t Syn_SetUserLifeBType(int32_t type)
{
    return setFormat("Syn_SetUserLifeBType", sim().formats.lifeBegin, type);
}

int32_t Syn_SetUserLifeEType(int32_t type, int32_t)
{
    return setFormat("Syn_SetUserLifeEType", sim().formats.lifeEnd, type);
}

int32_t Syn_OpenPort(int32_t port)
{
    return guarded("Syn_OpenPort", [&](SimReader& s) {
        if (!readerAt(s, port))
            return BadArgument;
        // The insertion itself tells whether the port was open: opening port 3 twice gives 0, then
        // 2.
        return s.openPorts.insert(port).second ? 0 : PortNotOpen;
    });
}

int32_t Syn_ClosePort(int32_t port)
{
    // The port is not compared with the reader's, so one opened before SynSim_SetReader moved the
    // reader can still be closed.
    return guarded("Syn_ClosePort", [&](SimReader& s) { return s.openPorts.erase(port) == 1 ? 0 : PortNotOpen; });
}

int32_t Syn_SetMaxRFByte(int32_t port, uint8_t, int32_t ifOpen)
{
    return guarded("Syn_SetMaxRFByte", [&](SimReader& s) { return portState(s, port, ifOpen); });
}

int32_t Syn_StartFindIDCard(int32_t port, uint8_t* manageInfo, int32_t ifOpen)
{
    return guarded("Syn_StartFindIDCard", [&](SimReader& s) {
        if (const int32_t state = portState(s, port, ifOpen))
            return state;
        if (!s.chip)
            return NoCard;
        // The simulated card has no management information; the caller's buffer must hold at least
        // 4 bytes.
        if (manageInfo)
            std::memset(manageInfo, 0, 4);
        return 0;
    });
}

int32_t Syn_SelectIDCard(int32_t port, uint8_t* serial, int32_t ifOpen)
{
    return guarded("Syn_SelectIDCard", [&](SimReader& s) {
        if (const int32_t state = portState(s, port, ifOpen))
            return state;
        // Nothing records an earlier Syn_StartFindIDCard, so selecting works without it.
        if (!s.chip)
            return NoCard;
        if (serial)
            std::memset(serial, 0, 8);
        return 0;
    });
}

int32_t Syn_ReadMsg(int32_t port, int32_t ifOpen, SynCardRecord* record)
{
    // Checked before the guard, so a call with a null record is neither counted nor given an
    // injected fault.
    if (!record)
        return BadArgument;
    // Cleared ahead of the guard so that the record is all zero on an injected fault, a closed
    // port or a missing card as well.
    std::memset(record, 0, sizeof *record);
    return guarded("Syn_ReadMsg", [&](SimReader& s) {
        if (const int32_t state = portState(s, port, ifOpen))
            return state;
        if (!s.chip)
            return NoCard;
        // The image is decoded at each read, so one that is present but malformed gives 3, while
        // no card at all gives 128.
        const auto chip = platform::idcardapi::decodeChip(*s.chip);
        if (!chip)
            return Undecodable;
        platform::idcardapi::fillRecord(chip->texts, s.formats, savePhoto(chip->photo), s.unterminated, *record);
        return 0;
    });
}

// Simulator control.

void SynSim_Reset(void)
{
    configure([](SimReader& s) { s.reset(); });
}

int32_t SynSim_LoadConfig(const char* path)
{
    if (!path)
        return 0;
    int32_t loaded = 0;
    configure([&](SimReader& s) { loaded = s.loadConfig(QString::fromUtf8(path)) ? 1 : 0; });
    return loaded;
}

void SynSim_SetReader(int32_t port)
{
    configure([&](SimReader& s) {
        // Marks the state as set by hand; otherwise the next Syn_FindReader could load the program
        // folder's settings over it.
        s.configured = true;
        s.port = port;
    });
}

int32_t SynSim_PutCard(const SynSimCard* card)
{
    if (!card)
        return 0;
    auto text = [](const char* utf8, bool& valid) {
        if (!utf8)
            return QString();
        const QByteArray bytes(utf8);
        const QString decoded = QString::fromUtf8(bytes);
        // Decoding replaces malformed UTF-8, so such a text does not encode back to the same
        // bytes: a lone FF returns as EF BF BD. One bad text refuses the whole card.
        valid = valid && decoded.toUtf8() == bytes;
        return decoded;
    };
    bool valid = true;
    const platform::idcardapi::CardTexts texts{text(card->name, valid),
                                               text(card->sexCode, valid),
                                               text(card->nationCode, valid),
                                               text(card->born, valid),
                                               text(card->address, valid),
                                               text(card->idNumber, valid),
                                               text(card->grantDept, valid),
                                               text(card->userLifeBegin, valid),
                                               text(card->userLifeEnd, valid)};
    if (!valid || (card->photoSize > 0 && !card->photo))
        return 0;
    // Encoded before the state is touched, so a card that does not fit leaves the previous one in
    // place.
    const auto chip = platform::idcardapi::encodeChip(
        texts, QByteArrayView(card->photo, static_cast<qsizetype>(card->photo ? card->photoSize : 0)));
    if (!chip)
        return 0;
    configure([&](SimReader& s) {
        s.configured = true;
        s.chip = *chip;
    });
    return 1;
}

void SynSim_PutChip(const uint8_t* bytes, size_t size)
{
    // The bytes are not checked, which lets a malformed image reach Syn_ReadMsg. A null pointer
    // puts an empty image, still a card that can be found, unlike SynSim_RemoveCard.
    const QByteArray chip =
        bytes ? QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size)) : QByteArray();
    configure([&](SimReader& s) {
        s.configured = true;
        s.chip = chip;
    });
}

void SynSim_RemoveCard(void)
{
    configure([](SimReader& s) {
        s.configured = true;
        s.chip.reset();
    });
}

int32_t SynSim_FailCall(const char* function, int32_t result)
{
    if (!function || !platform::idcardapi::isApiFunction(function))
        return 0;
    configure([&](SimReader& s) {
        s.configured = true;
        // Zero removes the fault, so the call runs normally again.
        if (result == 0)
            s.faults.erase(function);
        else
            s.faults[function] = result;
    });
    return 1;
}

void SynSim_SetUnterminated(int32_t on)
{
    configure([&](SimReader& s) {
        s.configured = true;
        s.unterminated = on != 0;
    });
}

uint32_t SynSim_CallCount(const char* function)
{
    uint32_t count = 0;
    if (function) {
        configure([&](SimReader& s) {
            // Uses find because operator[] would add an entry for each name asked about.
            const auto it = s.calls.find(function);
            count = it == s.calls.end() ? 0 : it->second;
        });
    }
    return count;
}

int32_t SynSim_OpenPortCount(void)
{
    int32_t count = 0;
    // Counts ports opened by Syn_OpenPort and not yet closed.
    configure([&](SimReader& s) { count = static_cast<int32_t>(s.openPorts.size()); });
    return count;
}

} // extern "C"
