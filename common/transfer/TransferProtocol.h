#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The photo transfer protocol between the capture program's transfer client
// and the photo transfer listener: one request and one reply per TCP
// connection. Text lines are GBK ended by CR LF (a reader ends a line at LF and
// drops one CR before it); integers are 32-bit, signed, most significant byte
// first; a photo block is such a byte count followed by the bytes.
//
// Encoding lives here, decoding in RequestParser and ReplyParser, so that both
// peers share one reading of the wire.
namespace common::transfer {

// Status of a request: on the wire (all but tsNoServer) and as the client's result.
enum class TransferStatus : std::int32_t
{
    tsOk = 0,
    tsFailed = 1,
    tsNoServer = 2,
    tsNoDatabase = 3,
};

// The longest text line accepted, CR and LF not counted. A longer line ends the
// exchange: no field of the protocol comes near it.
inline constexpr qsizetype MaxLineBytes = 4096;

// The largest photo block accepted unless configured otherwise.
inline constexpr std::int64_t DefaultMaxPhotoBytes = 16 * 1024 * 1024;

inline const QString CommandAdd = QStringLiteral("ADD");
inline const QString CommandMod = QStringLiteral("MOD");
inline const QString CommandDel = QStringLiteral("DEL");
inline const QString CommandSearch = QStringLiteral("SEARCH");

// A request as the client sends it and the listener reads it. The photo block
// travels only when photoFileLine is not empty.
struct TransferRequest
{
    QString photoFileLine;
    QByteArray photoBlock;
    QString cardTypeLine;
    QString personKeyLine;
    QString commandLine;
};

// A reply. The offer line and the offered photo travel only in replies to
// "SEARCH"; the photo only when the offer line is exactly "Y".
struct TransferReply
{
    std::int32_t statusCode = static_cast<std::int32_t>(TransferStatus::tsFailed);
    QString replyNameLine;
    QString photoOfferLine;
    QByteArray offeredPhotoBlock;
};

// True when the reply to this command carries the offer line.
bool isSearchCommand(const QString& commandLine);

// True when an offer line offers a photo.
bool offersPhoto(const QString& photoOfferLine);

// The request's bytes. Fails when a text holds a character GBK cannot hold or
// a line break (which would shift every later field), or when the photo block
// is larger than a 32-bit count can say.
platform::Result<QByteArray> encodeRequest(const TransferRequest& request);

// The reply's bytes for a request with the given command. Fails as encodeRequest does.
platform::Result<QByteArray> encodeReply(const TransferReply& reply, const QString& commandLine);

// Four bytes, most significant first.
QByteArray encodeInt32(std::int32_t value);

} // namespace common::transfer
