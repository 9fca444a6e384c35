#include "WireReader.h"

#include "TransferProtocol.h"

#include "platform/gbk/Gbk.h"

#include <algorithm>

namespace common::transfer {

void WireReader::append(QByteArrayView bytes)
{
    compact();
    m_buffer.append(bytes.data(), bytes.size());
}

void WireReader::compact()
{
    // Taken bytes are dropped once they are the larger part, so that a long
    // exchange neither grows the buffer nor copies it on every field.
    if (m_pos > 0 && m_pos >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
}

ParseState WireReader::fail(QString message)
{
    m_error = std::move(message);
    return ParseState::Failed;
}

ParseState WireReader::takeLine(QString& line)
{
    const qsizetype lf = m_buffer.indexOf('\n', m_pos + m_lineScanned);
    if (lf < 0) {
        m_lineScanned = pending();
        // One byte more than the limit may be the CR of a line that is just long enough.
        if (m_lineScanned > MaxLineBytes + 1)
            return fail(QStringLiteral("a line is longer than %1 bytes").arg(MaxLineBytes));
        return ParseState::NeedMore;
    }
    qsizetype end = lf;
    if (end > m_pos && m_buffer.at(end - 1) == '\r')
        --end;
    if (end - m_pos > MaxLineBytes)
        return fail(QStringLiteral("a line is longer than %1 bytes").arg(MaxLineBytes));
    line = platform::gbk::fromGbkLossy(QByteArrayView(m_buffer).sliced(m_pos, end - m_pos));
    m_pos = lf + 1;
    m_lineScanned = 0;
    return ParseState::Done;
}

ParseState WireReader::takeInt32(std::int32_t& value)
{
    if (pending() < 4)
        return ParseState::NeedMore;
    const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.constData() + m_pos);
    const std::uint32_t u =
        (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    value = static_cast<std::int32_t>(u);
    m_pos += 4;
    return ParseState::Done;
}

ParseState WireReader::takeBlock(QByteArray& block, std::int64_t maxBytes)
{
    if (!m_haveCount) {
        std::int32_t count = 0;
        if (takeInt32(count) != ParseState::Done)
            return ParseState::NeedMore;
        if (count < 0 || count > maxBytes) {
            m_pos -= 4;
            return fail(QStringLiteral("a block of %1 bytes is outside 0 to %2").arg(count).arg(maxBytes));
        }
        m_haveCount = true;
        m_count = count;
        // The block grows as its bytes arrive: a count is only a claim, and
        // reserving it would let a peer take memory it never sends.
        block.clear();
    }
    const qsizetype take = std::min<qsizetype>(pending(), m_count - block.size());
    block.append(m_buffer.constData() + m_pos, take);
    m_pos += take;
    if (block.size() < m_count)
        return ParseState::NeedMore;
    m_haveCount = false;
    return ParseState::Done;
}

} // namespace common::transfer
