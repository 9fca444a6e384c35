/*
 * Splits INI bytes into lines that hold their raw text and line end beside the parsed kind, name
 * and value. Lookups work on the parsed part, while bytes() joins the raw part again, so a line no
 * edit has touched is written as it was read. A lookup goes from section header to key line by
 * index into m_lines, and such an index holds only until the next insert or erase. Edits change
 * memory alone; the disk sees them when save() is called.
 */
#include "IniFile.h"

#include "platform/gbk/Gbk.h"
#include "platform/textfile/TextFile.h"

#include <cerrno>

namespace platform::profile {

namespace {

// The blanks the profile functions trim: ASCII white space only, so that a
// full-width blank (GBK A1A1) stays part of the text.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

// The result is a view into the caller's characters and may be used only while they live. Text of
// nothing but blanks gives an empty view.
QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The size test keeps a lone quote from counting as both ends of a pair. Only the outer pair goes,
// so ""a"" gives "a", and a mixed pair such as "a' stays whole.
QString unquoted(QStringView value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.sliced(1, value.size() - 2).toString();
    return value.toString();
}

bool hasLineBreak(QStringView text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

} // namespace

// The raw bytes go into the line unchanged. Name and value are copied out of the decoded text,
// because the views into it end with this call.
IniFile::Line IniFile::parseLine(QByteArray text, QByteArray end)
{
    Line line;
    // Windows reads an ANSI profile by converting it to Unicode first; the
    // GBK trail bytes include "[" and "]", so the bytes are never searched.
    const QString decoded = gbk::fromGbkLossy(text);
    const QStringView body = trimmed(decoded);
    line.text = std::move(text);
    line.end = std::move(end);
    // The kind stays Other, so a commented-out key is neither found nor listed.
    if (body.isEmpty() || body.front() == u';')
        return line;
    if (body.front() == u'[') {
        // The last bracket closes the name: "[a]b] x" is section "a]b", and the rest of the line
        // is ignored. With no closing bracket the line falls through and is read as a key line.
        const qsizetype close = body.lastIndexOf(u']');
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = trimmed(body.sliced(1, close - 1)).toString();
            return line;
        }
    }
    // The first "=" splits the line, so "a = b=c" is key "a" with value "b=c". Quotes stay in the
    // stored value; value() takes them off when reading.
    const qsizetype equals = body.indexOf(u'=');
    if (equals < 0) {
        line.kind = Kind::KeyNoValue;
        line.name = body.toString();
        return line;
    }
    line.kind = Kind::Key;
    line.name = trimmed(body.first(equals)).toString();
    line.value = trimmed(body.sliced(equals + 1)).toString();
    return line;
}

Result<IniFile> IniFile::load(const QString& path)
{
    const Result<QByteArray> bytes = textfile::readSettingsBytes(path);
    if (!bytes) {
        // Only a missing file counts as empty. If other failures did too, a caller that loads,
        // edits and saves would replace content it never saw.
        if (bytes.error().code == ENOENT)
            return IniFile();
        return bytes.error();
    }
    return parse(*bytes);
}

IniFile IniFile::parse(const QByteArray& bytes)
{
    IniFile file;
    qsizetype start = 0;
    // For "a=1\r\nb=2" the first LF is at 4 and the text ends at 3, giving "a=1" with end "\r\n";
    // the next start is 5, and "b=2" becomes a last line with an empty end. Bytes that finish with
    // a line end add no extra empty line.
    while (start < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', start);
        if (lf < 0) {
            file.m_lines.push_back(parseLine(bytes.sliced(start), {}));
            break;
        }
        const qsizetype textEnd = lf > start && bytes[lf - 1] == '\r' ? lf - 1 : lf;
        file.m_lines.push_back(
            parseLine(bytes.sliced(start, textEnd - start), bytes.sliced(textEnd, lf + 1 - textEnd)));
        start = lf + 1;
    }
    return file;
}

QByteArray IniFile::bytes() const
{
    QByteArray out;
    for (const Line& line : m_lines)
        out += line.text + line.end;
    return out;
}

Status IniFile::save(const QString& path) const
{
    return textfile::replaceFile(path, bytes());
}

qsizetype IniFile::findSection(QStringView section) const
{
    for (qsizetype i = 0; i < qsizetype(m_lines.size()); ++i) {
        if (m_lines[i].kind == Kind::Section && sameName(m_lines[i].name, trimmed(section)))
            return i;
    }
    return -1;
}

// Comments and blank lines before the next header count as part of this section.
qsizetype IniFile::sectionEnd(qsizetype header) const
{
    qsizetype i = header + 1;
    while (i < qsizetype(m_lines.size()) && m_lines[i].kind != Kind::Section)
        ++i;
    return i;
}

// Lines without "=" match as well, so setValue() rewrites such a line and removeKey() deletes it.
// value() has to check the kind itself for that reason.
qsizetype IniFile::findKey(qsizetype header, QStringView key) const
{
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if ((m_lines[i].kind == Kind::Key || m_lines[i].kind == Kind::KeyNoValue) && sameName(m_lines[i].name, key))
            return i;
    }
    return -1;
}

std::optional<QString> IniFile::value(QStringView section, QStringView key) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return std::nullopt;
    const qsizetype at = findKey(header, trimmed(key));
    if (at < 0 || m_lines[at].kind != Kind::Key)
        return std::nullopt;
    return unquoted(m_lines[at].value);
}

QStringList IniFile::sectionNames() const
{
    QStringList names;
    for (const Line& line : m_lines) {
        if (line.kind == Kind::Section)
            names.append(line.name);
    }
    return names;
}

// A name that occurs twice in the section is listed twice, although value() reads only its first
// line.
QStringList IniFile::keyNames(QStringView section) const
{
    QStringList names;
    const qsizetype header = findSection(section);
    if (header < 0)
        return names;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Key)
            names.append(m_lines[i].name);
    }
    return names;
}

Status IniFile::setValue(QStringView section, QStringView key, QStringView value)
{
    const QStringView sectionName = trimmed(section);
    const QStringView keyName = trimmed(key);
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        return makeError(QStringLiteral("INI text may not hold a line break: [%1] %2").arg(section, key));
    if (sectionName.contains(u']'))
        return makeError(QStringLiteral("INI section name may not hold \"]\": %1").arg(section));
    if (keyName.contains(u'=') || keyName.startsWith(u';') || keyName.startsWith(u'['))
        return makeError(QStringLiteral("INI key may not hold \"=\" or begin with \";\" or \"[\": %1").arg(key));

    const qsizetype header = findSection(sectionName);
    const qsizetype at = header < 0 ? -1 : findKey(header, keyName);
    // An existing line keeps the spelling of its names.
    const QString writtenKey = at >= 0 ? m_lines[at].name : keyName.toString();
    // Both conversions come before the first change to m_lines, so a refusal leaves the file as it
    // was. The header is converted even when the section already exists.
    const Result<QByteArray> keyLine = gbk::toGbk(writtenKey + u'=' + value.toString());
    if (!keyLine)
        return makeError(QStringLiteral("INI key %1: %2").arg(key, keyLine.error().message));
    const Result<QByteArray> headerLine = gbk::toGbk(u'[' + sectionName.toString() + u']');
    if (!headerLine)
        return makeError(QStringLiteral("INI section %1: %2").arg(section, headerLine.error().message));

    const QByteArray crlf("\r\n");
    if (at >= 0) {
        Line& line = m_lines[at];
        // The line goes through parseLine again so that raw text and parsed fields agree. It keeps
        // its own line end, so an LF file stays LF; a last line without an end gains CRLF.
        line = parseLine(*keyLine, line.end.isEmpty() ? crlf : line.end);
        return success();
    }
    if (header >= 0) {
        // After the section's last line that is not blank, so that blank
        // lines before the next section stay where they are.
        qsizetype insertAt = sectionEnd(header);
        // The bound stops the walk at the header, so in a section of blank lines only the key
        // lands directly below the header.
        while (insertAt - 1 > header && trimmed(gbk::fromGbkLossy(m_lines[insertAt - 1].text)).isEmpty())
            --insertAt;
        // The line before may be the last of the file and have no end; without one, the new key
        // would be joined to it in bytes().
        if (m_lines[insertAt - 1].end.isEmpty())
            m_lines[insertAt - 1].end = crlf;
        m_lines.insert(m_lines.begin() + insertAt, parseLine(*keyLine, crlf));
        return success();
    }
    if (!m_lines.empty() && m_lines.back().end.isEmpty())
        m_lines.back().end = crlf;
    m_lines.push_back(parseLine(*headerLine, crlf));
    m_lines.push_back(parseLine(*keyLine, crlf));
    return success();
}

bool IniFile::removeKey(QStringView section, QStringView key)
{
    const qsizetype header = findSection(section);
    const qsizetype at = header < 0 ? -1 : findKey(header, trimmed(key));
    if (at < 0)
        return false;
    // If the section holds a second line of the same key, that one is found from now on.
    m_lines.erase(m_lines.begin() + at);
    return true;
}

bool IniFile::removeSection(QStringView section)
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return false;
    // A later section of the same name is not removed and becomes the one lookups find.
    m_lines.erase(m_lines.begin() + header, m_lines.begin() + sectionEnd(header));
    return true;
}

} // namespace platform::profile
