#pragma once

#include "TransferProtocol.h"
#include "WireReader.h"

#include <QByteArrayView>

#include <cstdint>

namespace common::transfer {

// Reads one request as the listener receives it, from bytes in whatever
// pieces the connection delivers them. Once it has failed (a line or block
// over its limit, a negative count) the connection is to be closed without a
// reply. Bytes after the command line are left unread. One per connection.
class RequestParser
{
public:
    explicit RequestParser(std::int64_t maxPhotoBytes = DefaultMaxPhotoBytes);

    ParseState feed(QByteArrayView bytes);
    ParseState state() const { return m_state; }

    // The request; complete once state() is Done.
    const TransferRequest& request() const { return m_request; }

    QString errorString() const { return m_reader.errorString(); }

private:
    FieldStep takeField();

    enum class Field
    {
        PhotoFile,
        PhotoBlock,
        CardType,
        PersonKey,
        Command,
    };

    std::int64_t m_maxPhotoBytes;
    WireReader m_reader;
    Field m_field = Field::PhotoFile;
    ParseState m_state = ParseState::NeedMore;
    TransferRequest m_request;
};

} // namespace common::transfer
