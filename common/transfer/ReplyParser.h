#pragma once

#include "TransferProtocol.h"
#include "WireReader.h"

#include <QByteArrayView>

#include <cstdint>

namespace common::transfer {

// Reads the listener's reply to one request, as the transfer client receives
// it. When the exchange breaks off, reply() holds what arrived so far: the
// status stays tsFailed until its four bytes are in, the name stays empty
// until its line is complete. One per exchange.
class ReplyParser
{
public:
    // The command of the request decides whether an offer line follows.
    explicit ReplyParser(const QString& commandLine, std::int64_t maxPhotoBytes = DefaultMaxPhotoBytes);

    ParseState feed(QByteArrayView bytes);
    ParseState state() const { return m_state; }

    const TransferReply& reply() const { return m_reply; }

    QString errorString() const { return m_reader.errorString(); }

private:
    FieldStep takeField();

    enum class Field
    {
        Status,
        Name,
        Offer,
        OfferedPhoto,
    };

    bool m_search;
    std::int64_t m_maxPhotoBytes;
    WireReader m_reader;
    Field m_field = Field::Status;
    ParseState m_state = ParseState::NeedMore;
    TransferReply m_reply;
};

} // namespace common::transfer
