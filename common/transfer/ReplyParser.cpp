/*
 * Decodes a reply field by field: feed() buffers the bytes, and runFields calls takeField until
 * data runs out, a field fails or the last one is taken. m_field remembers the position between
 * calls.
 */
#include "ReplyParser.h"

namespace common::transfer {

ReplyParser::ReplyParser(const QString& commandLine, std::int64_t maxPhotoBytes)
    : m_search(isSearchCommand(commandLine))
    , m_maxPhotoBytes(maxPhotoBytes)
{}

ParseState ReplyParser::feed(QByteArrayView bytes)
{
    // Done and Failed are final; later bytes are not even buffered.
    if (m_state != ParseState::NeedMore)
        return m_state;
    m_reader.append(bytes);
    return runFields(m_state, [this] { return takeField(); });
}

FieldStep ReplyParser::takeField()
{
    switch (m_field) {
    case Field::Status: {
        std::int32_t status = 0;
        const ParseState step = m_reader.takeInt32(status);
        if (step == ParseState::Done) {
            m_reply.statusCode = status;
            m_field = Field::Name;
        }
        return {step, false};
    }
    case Field::Name: {
        const ParseState step = m_reader.takeLine(m_reply.replyNameLine);
        m_field = step == ParseState::Done ? Field::Offer : m_field;
        // Without a search the name line ends the reply.
        return {step, !m_search};
    }
    case Field::Offer: {
        const ParseState step = m_reader.takeLine(m_reply.photoOfferLine);
        m_field = step == ParseState::Done ? Field::OfferedPhoto : m_field;
        // The last flag counts only when the step is Done, so testing a still incomplete offer
        // line does no harm.
        return {step, !offersPhoto(m_reply.photoOfferLine)};
    }
    case Field::OfferedPhoto:
        break;
    }
    return {m_reader.takeBlock(m_reply.offeredPhotoBlock, m_maxPhotoBytes), true};
}

} // namespace common::transfer
