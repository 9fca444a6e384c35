/*
 * Builds the wire form of requests and replies. The encoders append fields in the order the
 * parsers read them and stop at the first field that fails, returning its error instead of partial
 * bytes. The two predicates are shared with ReplyParser, so both sides agree on which optional
 * fields are present.
 */
#include "TransferProtocol.h"

#include "platform/gbk/Gbk.h"

#include <limits>

namespace common::transfer {

namespace {

using platform::Result;

platform::Status appendLine(QByteArray& out, const QString& text, const char* field)
{
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return platform::makeError(QStringLiteral("%1 holds a line break").arg(QLatin1String(field)));
    auto bytes = platform::gbk::toGbk(text);
    if (!bytes)
        return platform::makeError(QStringLiteral("%1: %2").arg(QLatin1String(field), bytes.error().message));
    out += bytes.value();
    out += "\r\n";
    return platform::success();
}

platform::Status appendBlock(QByteArray& out, const QByteArray& block, const char* field)
{
    if (block.size() > std::numeric_limits<std::int32_t>::max())
        return platform::makeError(QStringLiteral("%1 is too large for the protocol").arg(QLatin1String(field)));
    // The cast cannot lose anything after the size check above.
    out += encodeInt32(static_cast<std::int32_t>(block.size()));
    out += block;
    return platform::success();
}

} // namespace

bool isSearchCommand(const QString& commandLine)
{
    // An exact comparison: "search" in lower case is not a search.
    return commandLine == CommandSearch;
}

bool offersPhoto(const QString& photoOfferLine)
{
    return photoOfferLine == QLatin1String("Y");
}

QByteArray encodeInt32(std::int32_t value)
{
    // Shifting the unsigned form gives the two's complement bytes for negative values as well: 258
    // becomes 00 00 01 02, and -1 becomes FF FF FF FF.
    const auto u = static_cast<std::uint32_t>(value);
    QByteArray out(4, Qt::Uninitialized);
    out[0] = static_cast<char>((u >> 24) & 0xFF);
    out[1] = static_cast<char>((u >> 16) & 0xFF);
    out[2] = static_cast<char>((u >> 8) & 0xFF);
    out[3] = static_cast<char>(u & 0xFF);
    return out;
}

Result<QByteArray> encodeRequest(const TransferRequest& request)
{
    QByteArray out;
    // Without a file line the block is left out even if photoBlock holds data, because the reader
    // will not expect one.
    const bool withPhoto = !request.photoFileLine.isEmpty();
    // The 4 covers the block's count and 256 is room for the text lines; longer text merely makes
    // the buffer grow.
    out.reserve((withPhoto ? request.photoBlock.size() + 4 : 0) + 256);
    platform::Status status = appendLine(out, request.photoFileLine, "PhotoFileLine");
    if (status && withPhoto)
        status = appendBlock(out, request.photoBlock, "PhotoBlock");
    if (status)
        status = appendLine(out, request.cardTypeLine, "CardTypeLine");
    if (status)
        status = appendLine(out, request.personKeyLine, "PersonKeyLine");
    if (status)
        status = appendLine(out, request.commandLine, "CommandLine");
    if (!status)
        return status.error();
    return out;
}

Result<QByteArray> encodeReply(const TransferReply& reply, const QString& commandLine)
{
    QByteArray out = encodeInt32(reply.statusCode);
    platform::Status status = appendLine(out, reply.replyNameLine, "ReplyNameLine");
    // For other commands the offer line and photo are dropped even when filled in.
    if (status && isSearchCommand(commandLine)) {
        status = appendLine(out, reply.photoOfferLine, "PhotoOfferLine");
        if (status && offersPhoto(reply.photoOfferLine))
            status = appendBlock(out, reply.offeredPhotoBlock, "OfferedPhotoBlock");
    }
    if (!status)
        return status.error();
    return out;
}

} // namespace common::transfer
