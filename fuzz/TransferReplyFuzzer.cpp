// The transfer client's reply parser, for a search (which expects an offer
// line and photo) or another command, as the input's first byte picks.
#include "common/transfer/ReplyParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool search = data[0] & 1;
    const QByteArrayView bytes(data + 1, static_cast<qsizetype>(size - 1));
    const qsizetype split = bytes.isEmpty() ? 0 : (data[0] >> 1) % (bytes.size() + 1);
    common::transfer::ReplyParser parser(search ? QStringLiteral("SEARCH") : QStringLiteral("ADD"), 4096);
    if (parser.feed(bytes.first(split)) == common::transfer::ParseState::NeedMore)
        parser.feed(bytes.sliced(split));
    (void)parser.reply().statusCode;
    return 0;
}
