// The listener's request parser, fed the input in two pieces split where its
// first byte says, as a connection may deliver it.
#include "common/transfer/RequestParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView bytes(data + 1, static_cast<qsizetype>(size - 1));
    const qsizetype split = bytes.isEmpty() ? 0 : data[0] % (bytes.size() + 1);
    // A small photo limit, so that a block length the input claims is
    // checked rather than waited for.
    common::transfer::RequestParser parser(4096);
    if (parser.feed(bytes.first(split)) == common::transfer::ParseState::NeedMore)
        parser.feed(bytes.sliced(split));
    if (parser.state() == common::transfer::ParseState::Done)
        (void)parser.request().personKeyLine.size();
    return 0;
}
