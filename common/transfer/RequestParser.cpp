/*
 * Decodes a request with the same feed() and runFields loop as ReplyParser, moving through the
 * fields in wire order up to the command line.
 */
#include "RequestParser.h"

namespace common::transfer {

RequestParser::RequestParser(std::int64_t maxPhotoBytes)
    : m_maxPhotoBytes(maxPhotoBytes)
{}

ParseState RequestParser::feed(QByteArrayView bytes)
{
    if (m_state != ParseState::NeedMore)
        return m_state;
    m_reader.append(bytes);
    return runFields(m_state, [this] { return takeField(); });
}

FieldStep RequestParser::takeField()
{
    ParseState step = ParseState::Failed;
    Field next = m_field;
    switch (m_field) {
    case Field::PhotoFile:
        step = m_reader.takeLine(m_request.photoFileLine);
        // An empty photo file line means no block follows, so the block is skipped. The choice is
        // made before the step is known to be Done, but takes effect only below.
        next = m_request.photoFileLine.isEmpty() ? Field::CardType : Field::PhotoBlock;
        break;
    case Field::PhotoBlock:
        step = m_reader.takeBlock(m_request.photoBlock, m_maxPhotoBytes);
        next = Field::CardType;
        break;
    case Field::CardType:
        step = m_reader.takeLine(m_request.cardTypeLine);
        next = Field::PersonKey;
        break;
    case Field::PersonKey:
        step = m_reader.takeLine(m_request.personKeyLine);
        next = Field::Command;
        break;
    case Field::Command:
        return {m_reader.takeLine(m_request.commandLine), true};
    }
    // On NeedMore the field stays, and the next feed() resumes it.
    if (step == ParseState::Done)
        m_field = next;
    return {step, false};
}

} // namespace common::transfer
