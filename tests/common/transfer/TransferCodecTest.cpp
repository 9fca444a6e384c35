/*
 * Pins down the bytes of the transfer protocol and how the two parsers take them in. A request is
 * a path line, a photo block when that path is not empty, then card type, key and command lines; a
 * reply is a 4-byte status, a name line and, for a search, an offer line that may bring a photo.
 * Encoders are compared with literal bytes, and parsers are fed whole, split, truncated and
 * oversized input. A parser reports NeedMore until it is Done or Failed, and keeps the fields it
 * has already read.
 */
#include "common/transfer/ReplyParser.h"
#include "common/transfer/RequestParser.h"
#include "common/transfer/TransferProtocol.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace common::transfer;

namespace {

// 131 is odd, so 256 successive bytes take all 256 values, line ends among them: byte 2 is 2 * 131
// + 7 = 269, masked to 13, a carriage return. A parser that looked for line ends inside the block
// would stumble over it.
QByteArray photoOf(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

// The path is not empty, so the encoded request carries the photo block.
TransferRequest addRequest(qsizetype photoSize)
{
    return TransferRequest{QStringLiteral("D:/photos/110101199003071234.jpg"),
                           photoOf(photoSize),
                           QString::fromUtf8("身份证"),
                           QStringLiteral("110101199003071234"),
                           CommandAdd};
}

// A failed encoding is recorded without stopping the test, and the caller goes on with an empty
// array.
QByteArray encoded(const TransferRequest& request)
{
    auto bytes = encodeRequest(request);
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? bytes.value() : QByteArray();
}

// Feeds the bytes in steps of piece, the last step shortened to what is left, and stops once the
// parser is Done or Failed. piece must be above 0 or the loop makes no progress. Bytes behind the
// end of a message are not fed in further steps.
ParseState parseAll(RequestParser& parser, const QByteArray& bytes, qsizetype piece)
{
    ParseState state = parser.state();
    for (qsizetype at = 0; at < bytes.size() && state == ParseState::NeedMore; at += piece)
        state = parser.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
    return state;
}

} // namespace

// The block's length goes first as a big-endian 32-bit number, 10000 = 0x2710, and nothing marks
// the block's end. The CR LF right behind it is the cleared card type line, not a separator.
TEST(TransferEncoding, AddRequestCarriesPathBlockAndLinesInOrder)
{
    TransferRequest request = addRequest(10000);
    request.cardTypeLine.clear();
    const QByteArray bytes = encoded(request);

    QByteArray expected = "D:/photos/110101199003071234.jpg\r\n";
    expected += QByteArray::fromHex("00002710");
    expected += request.photoBlock;
    expected += "\r\n110101199003071234\r\nADD\r\n";
    EXPECT_EQ(bytes, expected);
}

// The request holds ten photo bytes, but they are not sent because the path is empty. A parser
// meets the path before the command, so this first line has to tell it whether a block follows.
// The hex digits are 身份证 in GBK.
TEST(TransferEncoding, SearchRequestHasEmptyPathLineAndNoBlock)
{
    const TransferRequest request{{}, photoOf(10), QString::fromUtf8("身份证"), QStringLiteral("42"), CommandSearch};
    EXPECT_EQ(encoded(request),
              QByteArray::fromHex("0d0a") + QByteArray::fromHex("c9edb7ddd6a4") + "\r\n42\r\nSEARCH\r\n");
}

// A line feed inside the key would shift the lines behind it: 1101\nDEL followed by ADD would be
// read as key 1101 with command DEL. The same texts are tried as the name line of a reply, which
// is framed in the same way.
TEST(TransferEncoding, RefusesTextThatWouldBreakTheFraming)
{
    const struct
    {
        const char* name;
        QString key;
    } cases[] = {
        {"line feed", QStringLiteral("1101\nDEL")},
        {"carriage return", QStringLiteral("1101\r")},
        {"not in GBK", QString::fromUtf8("\U0001F600")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferRequest request = addRequest(3);
        request.personKeyLine = c.key;
        EXPECT_FALSE(encodeRequest(request).ok());
        EXPECT_FALSE(encodeReply(TransferReply{0, c.key, {}, {}}, CommandAdd).ok());
    }
}

// Status and name are the same in the first two replies; the search reply has one more CR LF, an
// empty offer line. It is there for status 3 with an empty name too, so the number of lines
// depends on the command and not on the outcome.
TEST(TransferEncoding, ReplyToSearchAlwaysCarriesTheOfferLine)
{
    const TransferReply found{0, QString::fromUtf8("张三"), {}, {}};
    EXPECT_EQ(encodeReply(found, CommandSearch).value(), QByteArray::fromHex("00000000d5c5c8fd0d0a0d0a"));
    EXPECT_EQ(encodeReply(found, CommandAdd).value(), QByteArray::fromHex("00000000d5c5c8fd0d0a"));
    const TransferReply none{3, {}, {}, {}};
    EXPECT_EQ(encodeReply(none, CommandSearch).value(), QByteArray::fromHex("000000030d0a0d0a"));
}

// The path takes 32 bytes, so with pieces of 3 its CR (byte 32) and LF (byte 33) arrive
// separately, and the length in bytes 34 to 37 is split two and two. The parser has to carry such
// halves over between calls. Pieces of 1 split everything, and the last size sends the request
// whole.
TEST(RequestParsing, ReadsARequestInAnyPieces)
{
    const TransferRequest request = addRequest(70000);
    const QByteArray bytes = encoded(request);
    for (qsizetype piece : {qsizetype{1}, qsizetype{3}, qsizetype{4096}, bytes.size()}) {
        SCOPED_TRACE(piece);
        RequestParser parser;
        ASSERT_EQ(parseAll(parser, bytes, piece), ParseState::Done) << parser.errorString().toStdString();
        EXPECT_EQ(parser.request().photoFileLine, request.photoFileLine);
        EXPECT_EQ(parser.request().photoBlock, request.photoBlock);
        EXPECT_EQ(parser.request().cardTypeLine, request.cardTypeLine);
        EXPECT_EQ(parser.request().personKeyLine, request.personKeyLine);
        EXPECT_EQ(parser.request().commandLine, request.commandLine);
    }
}

// The leading bare line feed is an empty path, so no block is expected and type follows at once.
// "type\r\r" loses one carriage return and keeps the other as text.
TEST(RequestParsing, LineEndsAtLineFeedAndDropsOnlyOneCarriageReturn)
{
    RequestParser parser;
    ASSERT_EQ(parser.feed("\ntype\r\r\nkey\nDEL\r\n"), ParseState::Done);
    EXPECT_TRUE(parser.request().photoFileLine.isEmpty());
    EXPECT_EQ(parser.request().cardTypeLine, QStringLiteral("type\r"));
    EXPECT_EQ(parser.request().personKeyLine, QStringLiteral("key"));
    EXPECT_EQ(parser.request().commandLine, QStringLiteral("DEL"));
}

// The request is 371 bytes long: 34 for the path line, 4 for the length, 300 for the photo and 33
// for the last three lines. The longest cut, 370 bytes, lacks just the final line feed. A fresh
// parser per cut keeps state from leaking between cases.
TEST(RequestParsing, EveryTruncatedRequestWaitsForMore)
{
    const QByteArray bytes = encoded(addRequest(300));
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        RequestParser parser;
        ASSERT_EQ(parser.feed(bytes.first(cut)), ParseState::NeedMore) << "cut at " << cut;
    }
}

// MaxLineBytes leaves out the line end. Without a line feed a parser holds up to MaxLineBytes + 1
// bytes, which leaves room for a carriage return that would still be dropped; one byte more and it
// fails.
TEST(RequestParsing, LimitsOfLinesAndBlocks)
{
    constexpr std::int64_t maxPhoto = 1000;
    const auto line = [](qsizetype size) { return QByteArray(size, 'k'); };
    // The claimed count and the bytes present are set apart so they can disagree. With 900 claimed
    // and 10 present, the 12 bytes of the closing lines are taken as photo too, which makes 22 of
    // 900, and the parser waits.
    const auto withBlock = [](std::int32_t count, qsizetype present) {
        return QByteArray("p\r\n") + encodeInt32(count) + QByteArray(present, 'j') + "\r\nkey\r\nADD\r\n";
    };
    const struct
    {
        const char* name;
        QByteArray bytes;
        ParseState expected;
    } cases[] = {
        {"line at the limit", "\r\n\r\n" + line(MaxLineBytes) + "\r\nDEL\r\n", ParseState::Done},
        {"line at the limit, LF only", "\n\n" + line(MaxLineBytes) + "\nDEL\n", ParseState::Done},
        {"line over the limit", "\r\n\r\n" + line(MaxLineBytes + 1) + "\r\nDEL\r\n", ParseState::Failed},
        {"endless line", line(MaxLineBytes + 2), ParseState::Failed},
        {"endless line that may still end", line(MaxLineBytes + 1), ParseState::NeedMore},
        {"empty block", withBlock(0, 0), ParseState::Done},
        {"block at the limit", withBlock(maxPhoto, maxPhoto), ParseState::Done},
        {"block over the limit", withBlock(maxPhoto + 1, maxPhoto + 1), ParseState::Failed},
        {"negative count", withBlock(-1, 0), ParseState::Failed},
        {"most negative count", withBlock(INT32_MIN, 0), ParseState::Failed},
        {"count larger than the bytes sent", withBlock(900, 10), ParseState::NeedMore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestParser parser(maxPhoto);
        EXPECT_EQ(parser.feed(c.bytes), c.expected);
        if (c.expected == ParseState::Failed) {
            EXPECT_FALSE(parser.errorString().isEmpty());
            // These bytes form a complete, valid request, so a parser that forgot its failure
            // would answer Done.
            EXPECT_EQ(parser.feed("\r\n\r\nx\r\nADD\r\n"), ParseState::Failed) << "a failed parser stays failed";
        }
    }
}

// The parser hands out decoded text: the six bytes of the card type become three characters, the
// four of the key two.
TEST(RequestParsing, DecodesGbkText)
{
    RequestParser parser;
    const QByteArray bytes =
        "\r\n" + QByteArray::fromHex("c9edb7ddd6a4") + "\r\n" + QByteArray::fromHex("d5c5c8fd") + "\r\nSEARCH\r\n";
    ASSERT_EQ(parser.feed(bytes), ParseState::Done);
    EXPECT_EQ(parser.request().cardTypeLine, QString::fromUtf8("身份证"));
    EXPECT_EQ(parser.request().personKeyLine, QString::fromUtf8("张三"));
}

// The reply bytes do not say which command they answer, so the parser is told beforehand and
// expects the offer line for SEARCH. An upper-case Y brings a length and a photo, 0x1388 = 5000
// bytes here; with a lower-case y the reply is complete after the line.
TEST(ReplyParsing, ReadsRepliesByCommand)
{
    const QByteArray photo = photoOf(5000);
    const struct
    {
        const char* name;
        QString command;
        QByteArray bytes;
        std::int32_t status;
        QString replyName;
        QString offer;
        QByteArray offered;
    } cases[] = {
        {"add done", CommandAdd, QByteArray::fromHex("00000000d5c5c8fd0d0a"), 0, QString::fromUtf8("张三"), {}, {}},
        {"unknown status kept", CommandDel, QByteArray::fromHex("000000070d0a"), 7, {}, {}, {}},
        {"search without offer", CommandSearch, QByteArray::fromHex("000000010d0a0d0a"), 1, {}, {}, {}},
        {"search offer lower case",
         CommandSearch,
         QByteArray::fromHex("00000000410d0a790d0a"),
         0,
         QStringLiteral("A"),
         QStringLiteral("y"),
         {}},
        {"search with photo",
         CommandSearch,
         QByteArray::fromHex("00000000410d0a590d0a00001388") + photo,
         0,
         QStringLiteral("A"),
         QStringLiteral("Y"),
         photo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyParser parser(c.command);
        ASSERT_EQ(parser.feed(c.bytes), ParseState::Done);
        EXPECT_EQ(parser.reply().statusCode, c.status);
        EXPECT_EQ(parser.reply().replyNameLine, c.replyName);
        EXPECT_EQ(parser.reply().photoOfferLine, c.offer);
        EXPECT_EQ(parser.reply().offeredPhotoBlock, c.offered);
    }
}

// A caller may look at the reply even when the connection ended early. Three of the four status
// bytes leave the status at tsFailed, so an unanswered request does not pass for status 0. A name
// line without its end is not handed out.
TEST(ReplyParsing, BrokenExchangeKeepsWhatArrived)
{
    ReplyParser none(CommandAdd);
    EXPECT_EQ(none.feed(QByteArray::fromHex("000000")), ParseState::NeedMore);
    EXPECT_EQ(none.reply().statusCode, static_cast<std::int32_t>(TransferStatus::tsFailed));

    ReplyParser statusOnly(CommandAdd);
    EXPECT_EQ(statusOnly.feed(QByteArray::fromHex("00000003d5c5")), ParseState::NeedMore);
    EXPECT_EQ(statusOnly.reply().statusCode, 3);
    EXPECT_TRUE(statusOnly.reply().replyNameLine.isEmpty());

    // 0x7fffffff claims 2147483647 bytes against a limit of 100, so the parser fails at the
    // length, yet the status and name read before it stay available.
    ReplyParser lyingOffer(CommandSearch, 100);
    EXPECT_EQ(lyingOffer.feed(QByteArray::fromHex("00000000410d0a590d0a7fffffff")), ParseState::Failed);
    EXPECT_EQ(lyingOffer.reply().statusCode, 0);
    EXPECT_EQ(lyingOffer.reply().replyNameLine, QStringLiteral("A"));
}

TEST(BlockParsing, ClaimedSizeIsNotReservedBeforeTheBytesArrive)
{
    // A peer may claim the largest block and send ten bytes of it.
    const QByteArray claim = encodeInt32(static_cast<std::int32_t>(DefaultMaxPhotoBytes)) + QByteArray(10, 'j');

    RequestParser request;
    ASSERT_EQ(request.feed("p\r\n" + claim), ParseState::NeedMore);
    // The default limit is above 64 KiB, since the 70000-byte photo in ReadsARequestInAnyPieces
    // passes with it. Reserving the claimed size at once would therefore break this bound.
    EXPECT_LT(request.request().photoBlock.capacity(), 64 * 1024);

    ReplyParser reply(CommandSearch);
    ASSERT_EQ(reply.feed(QByteArray::fromHex("00000000410d0a590d0a") + claim), ParseState::NeedMore);
    EXPECT_LT(reply.reply().offeredPhotoBlock.capacity(), 64 * 1024);
}
