#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace common::transfer {

// What a parser has made of the bytes so far.
enum class ParseState
{
    NeedMore,
    Done,
    Failed,
};

// One field taken (or not) by a parser, and whether it was the message's last.
struct FieldStep
{
    ParseState state;
    bool last;
};

// Feeds a message's fields one after the other until a field asks for more
// bytes, one fails, or the last is taken; keeps the outcome in `state`.
template <typename TakeField> ParseState runFields(ParseState& state, TakeField takeField)
{
    while (state == ParseState::NeedMore) {
        const FieldStep step = takeField();
        if (step.state != ParseState::Done) {
            state = step.state;
            break;
        }
        if (step.last)
            state = ParseState::Done;
    }
    return state;
}

// The bytes received and not yet taken, with the protocol's field readers.
// Each reader either takes a whole field, asks for more bytes, or fails on a
// field that breaks a limit; a failed reader leaves the buffer as it was.
// Owned by one parser, used by one thread.
class WireReader
{
public:
    void append(QByteArrayView bytes);

    // A line up to LF, one CR before the LF dropped, decoded from GBK (bytes
    // that are not GBK become U+FFFD). Fails when the line is longer than
    // MaxLineBytes.
    ParseState takeLine(QString& line);

    // A signed 32-bit integer, most significant byte first.
    ParseState takeInt32(std::int32_t& value);

    // A block: a 32-bit count, then that many bytes. Fails on a negative count
    // or one above maxBytes. The bytes are collected across calls.
    ParseState takeBlock(QByteArray& block, std::int64_t maxBytes);

    // Bytes received and not taken.
    qsizetype pending() const { return m_buffer.size() - m_pos; }

    QString errorString() const { return m_error; }

private:
    ParseState fail(QString message);
    void compact();

    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_lineScanned = 0; // bytes after m_pos already known to hold no LF
    bool m_haveCount = false;
    std::int32_t m_count = 0;
    QString m_error;
};

} // namespace common::transfer
