/*
 * Walks a UTF-8 buffer once from front to back, where each call of next() moves past one token and
 * leaves views of its name, attributes or raw text for the accessors. Those views point into the
 * caller's buffer, which must outlive the scanner; text is copied only when a value is decoded.
 * elementText() and skipElement() call next() themselves, so they consume the tokens inside the
 * element. The error string is shared by all of them: once fail() or a bad reference has set it,
 * next() returns Error from then on.
 */
#include "XmlScanner.h"

#include <algorithm>
#include <cstring>

namespace platform::sheetio {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArrayView localPart(QByteArrayView name)
{
    // The last colon counts, so "x:c" gives "c" and a name without a colon is returned whole.
    const qsizetype colon = name.lastIndexOf(':');
    return colon < 0 ? name : name.sliced(colon + 1);
}

// The characters an XML document may hold, by reference or not.
bool isXmlChar(uint code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

void appendCodePoint(QString& out, uint code)
{
    // fromUcs4 writes a surrogate pair for a code above 0xFFFF, which a single QChar could not
    // hold. The caller has already checked the code with isXmlChar().
    const char32_t c = code;
    out.append(QString::fromUcs4(&c, 1));
}

} // namespace

// Records the message with the current offset, then moves to the end of the data. The offset must
// be read first, or each message would name the end of the document.
XmlScanner::Token XmlScanner::fail(const char* what)
{
    m_error = QStringLiteral("%1 at byte %2").arg(QLatin1String(what)).arg(m_pos);
    m_pos = m_data.size();
    return Token::Error;
}

XmlScanner::Token XmlScanner::next()
{
    // A value decoded after the last call may have set the error, so it is checked before anything
    // more is read.
    if (!m_error.isEmpty())
        return Token::Error;
    for (;;) {
        if (m_pos >= m_data.size())
            return Token::End;
        const char* base = m_data.data();
        if (base[m_pos] != '<') {
            const void* lt = std::memchr(base + m_pos, '<', m_data.size() - m_pos);
            const qsizetype end = lt ? static_cast<const char*>(lt) - base : m_data.size();
            // The text stays raw here; text() decodes it on demand, so skipped elements cost no
            // decoding.
            m_text = m_data.sliced(m_pos, end - m_pos);
            m_textIsCdata = false;
            m_pos = end;
            return Token::Text;
        }
        const QByteArrayView rest = m_data.sliced(m_pos);
        if (rest.startsWith("<?")) {
            const qsizetype end = rest.indexOf("?>");
            if (end < 0)
                return fail("unterminated processing instruction");
            m_pos += end + 2;
            continue;
        }
        // Comments and CDATA sections also begin with "<!", so both must be tested before the
        // general declaration below.
        if (rest.startsWith("<!--")) {
            const qsizetype end = rest.indexOf("-->");
            if (end < 0)
                return fail("unterminated comment");
            m_pos += end + 3;
            continue;
        }
        if (rest.startsWith("<![CDATA[")) {
            const qsizetype end = rest.indexOf("]]>");
            if (end < 0)
                return fail("unterminated CDATA section");
            // The opening mark is 9 bytes long. In "<![CDATA[ab]]>" the end is found at 11, which
            // leaves 2 bytes of text.
            m_text = rest.sliced(9, end - 9);
            m_textIsCdata = true;
            m_pos += end + 3;
            return Token::Text;
        }
        if (rest.startsWith("<!")) {
            const qsizetype end = rest.indexOf('>');
            if (end < 0)
                return fail("unterminated declaration");
            m_pos += end + 1;
            continue;
        }
        // A '>' inside an attribute value is legal XML: the tag ends at the
        // first '>' outside quotes.
        qsizetype tagEnd = 0;
        {
            // Holds the quote character that opened the current value, or 0 outside one. Only the
            // same character closes it, so an apostrophe within double quotes is plain text.
            char quote = 0;
            qsizetype i = m_pos + 1;
            for (; i < m_data.size(); ++i) {
                const char c = base[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (i >= m_data.size())
                return fail("unterminated tag");
            tagEnd = i;
        }
        QByteArrayView tag = m_data.sliced(m_pos + 1, tagEnd - m_pos - 1);
        // The position moves past the tag before its content is examined, so the errors below
        // report the offset after the tag.
        m_pos = tagEnd + 1;
        if (tag.startsWith('/')) {
            tag = tag.sliced(1);
            while (!tag.isEmpty() && isSpace(tag.back()))
                tag.chop(1);
            if (tag.isEmpty())
                return fail("empty end tag");
            m_name = localPart(tag);
            return Token::EndElement;
        }
        // The slash must come off before the name is cut out, or "<c/>" would yield the name "c/".
        m_selfClosing = tag.endsWith('/');
        if (m_selfClosing)
            tag.chop(1);
        qsizetype nameEnd = 0;
        while (nameEnd < tag.size() && !isSpace(tag[nameEnd]))
            ++nameEnd;
        if (nameEnd == 0)
            return fail("element without a name");
        m_name = localPart(tag.first(nameEnd));
        m_attributes = tag.sliced(nameEnd);
        return Token::StartElement;
    }
}

// Searches the attributes of the current tag from the start on each call and returns the first
// whose local name matches. Other values are passed over undecoded, so a bad reference in one of
// them goes unnoticed. The present flag tells an empty value from a missing attribute.
QString XmlScanner::attribute(QByteArrayView localName, bool* present) const
{
    if (present)
        *present = false;
    const QByteArrayView a = m_attributes;
    qsizetype i = 0;
    while (i < a.size()) {
        while (i < a.size() && isSpace(a[i]))
            ++i;
        const qsizetype nameStart = i;
        while (i < a.size() && a[i] != '=' && !isSpace(a[i]))
            ++i;
        const QByteArrayView attrName = a.sliced(nameStart, i - nameStart);
        while (i < a.size() && (isSpace(a[i]) || a[i] == '='))
            ++i;
        // Without a quoted value there is nothing more to read. This also ends the search when
        // only spaces were left at the end of the tag.
        if (i >= a.size() || (a[i] != '"' && a[i] != '\''))
            return QString();
        const char quote = a[i++];
        const qsizetype valueStart = i;
        while (i < a.size() && a[i] != quote)
            ++i;
        const QByteArrayView value = a.sliced(valueStart, i - valueStart);
        ++i;
        if (localPart(attrName) == localName) {
            if (present)
                *present = true;
            return decode(value);
        }
    }
    return QString();
}

QString XmlScanner::text() const
{
    // References have no meaning inside CDATA, so "&lt;" there stays four characters.
    if (m_textIsCdata)
        return QString::fromUtf8(m_text);
    return decode(m_text);
}

// On an error the text gathered so far is still returned, so the caller learns of the failure from
// errorString() or the next token.
QString XmlScanner::elementText()
{
    QString out;
    walkToEnd(&out);
    return out;
}

bool XmlScanner::skipElement()
{
    return walkToEnd(nullptr);
}

// Counts open elements until the current one closes. From "<si>" in "<si><t>a</t><r/>b</si>" the
// depth goes 1, 2, 1, stays 1 for the empty "<r/>", then reaches 0 with "ab" collected. It must be
// called straight after the StartElement, since nested tags overwrite the self-closing flag.
bool XmlScanner::walkToEnd(QString* text)
{
    // An empty element has no end tag of its own; reading on would swallow what follows it.
    if (m_selfClosing)
        return true;
    int depth = 1;
    while (depth > 0) {
        switch (next()) {
        case Token::StartElement:
            if (!m_selfClosing)
                ++depth;
            break;
        case Token::EndElement:
            --depth;
            break;
        case Token::Text:
            if (text)
                *text += this->text();
            break;
        case Token::End:
            fail("the document ends inside an element");
            return false;
        case Token::Error:
            return false;
        }
    }
    return true;
}

// Keeps the first error only. It runs from const accessors after the token was consumed, so the
// offset is where scanning stands, past the reference.
void XmlScanner::badReference(QByteArrayView reference) const
{
    if (m_error.isEmpty())
        m_error =
            QStringLiteral("invalid reference \"%1\" before byte %2").arg(QString::fromUtf8(reference)).arg(m_pos);
}

QString XmlScanner::decode(QByteArrayView raw) const
{
    const qsizetype amp = raw.indexOf('&');
    // Most values hold no reference and are converted in one go.
    if (amp < 0)
        return QString::fromUtf8(raw);
    QString out = QString::fromUtf8(raw.first(amp));
    qsizetype i = amp;
    while (i < raw.size()) {
        const qsizetype nextAmp = raw.indexOf('&', i);
        if (nextAmp < 0) {
            out += QString::fromUtf8(raw.sliced(i));
            break;
        }
        out += QString::fromUtf8(raw.sliced(i, nextAmp - i));
        const qsizetype semi = raw.indexOf(';', nextAmp);
        // The longest reference needed, such as "&#x10FFFF;", has its semicolon 9 bytes after the
        // ampersand, so 12 leaves some room. The limit keeps a lone ampersand from pairing with a
        // distant semicolon; scanning resumes right after it.
        if (semi < 0 || semi - nextAmp > 12) {
            badReference(raw.sliced(nextAmp, std::min<qsizetype>(raw.size() - nextAmp, 12)));
            out += QLatin1Char('&');
            i = nextAmp + 1;
            continue;
        }
        const QByteArrayView entity = raw.sliced(nextAmp + 1, semi - nextAmp - 1);
        if (entity == "amp")
            out += QLatin1Char('&');
        else if (entity == "lt")
            out += QLatin1Char('<');
        else if (entity == "gt")
            out += QLatin1Char('>');
        else if (entity == "quot")
            out += QLatin1Char('"');
        else if (entity == "apos")
            out += QLatin1Char('\'');
        else if (entity.startsWith('#')) {
            bool number = false;
            const uint code = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X')
                                  ? entity.sliced(2).toUInt(&number, 16)
                                  : entity.sliced(1).toUInt(&number, 10);
            // A failed number conversion and a code XML forbids, such as 0 or a surrogate, are
            // treated alike: nothing is added to the text and the error is recorded.
            if (number && isXmlChar(code))
                appendCodePoint(out, code);
            else
                badReference(raw.sliced(nextAmp, semi + 1 - nextAmp));
        } else {
            badReference(raw.sliced(nextAmp, semi + 1 - nextAmp));
        }
        i = semi + 1;
    }
    return out;
}

} // namespace platform::sheetio
