#include "Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

namespace platform::gbk {

namespace {

// Stateless: a character cut at the end of a buffer is an error, not held
// back for a next call that never comes.
constexpr auto Flags = QStringConverter::Flag::Stateless;

// Opening an ICU converter costs far more than converting a short value, and
// the programs convert value by value, so each thread keeps one of each.
// resetState() does not clear a converter's error: one that met an error is
// dropped and opened anew on the next call.
QByteArray encode(QStringView text, bool& error)
{
    thread_local std::optional<QStringEncoder> converter;
    if (!converter)
        converter.emplace("GBK", Flags);
    QByteArray bytes = converter->encode(text);
    error = converter->hasError();
    if (error)
        converter.reset();
    return bytes;
}

QString decode(QByteArrayView bytes, bool& error)
{
    thread_local std::optional<QStringDecoder> converter;
    if (!converter)
        converter.emplace("GBK", Flags);
    QString text = converter->decode(bytes);
    error = converter->hasError();
    if (error)
        converter.reset();
    return text;
}

// ASCII is the same in GBK: most keys, numbers and file names need no converter.
bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Index of the first code point GBK cannot hold, or -1.
qsizetype firstUnencodable(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        if (!canEncode(text.mid(i, width)))
            return i;
        i += width;
    }
    return -1;
}

bool isTrailByte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

// True when the last byte is a lead byte without its trail byte. A lead byte
// followed by a byte that cannot trail it stands alone, as the converter
// reads it.
bool endsInsideCharacter(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        if (!isLeadByte(static_cast<unsigned char>(bytes[i]))) {
            ++i;
            continue;
        }
        if (i + 1 == bytes.size())
            return true;
        i += isTrailByte(static_cast<unsigned char>(bytes[i + 1])) ? 2 : 1;
    }
    return false;
}

} // namespace

Result<QByteArray> toGbk(QStringView text)
{
    if (isAscii(text))
        return text.toLatin1();
    bool error = false;
    QByteArray bytes = encode(text, error);
    if (!error)
        return bytes;
    const qsizetype at = firstUnencodable(text);
    const QString what = at < 0 ? QString() : text.mid(at, text[at].isHighSurrogate() ? 2 : 1).toString();
    return makeError(QStringLiteral("GBK cannot hold the character \"%1\" at position %2").arg(what).arg(at + 1));
}

QByteArray toGbkLossy(QStringView text)
{
    if (isAscii(text))
        return text.toLatin1();
    bool error = false;
    return encode(text, error);
}

Result<QString> fromGbk(QByteArrayView bytes)
{
    bool error = false;
    QString text = decode(bytes, error);
    if (error)
        return makeError(QStringLiteral("the bytes are not valid GBK text"));
    return text;
}

QString fromGbkLossy(QByteArrayView bytes)
{
    bool error = false;
    QString text = decode(bytes, error);
    // The stateless converter drops a character cut at the end without a
    // trace; it is a bad sequence like any other.
    if (error && endsInsideCharacter(bytes))
        text += QChar(QChar::ReplacementCharacter);
    return text;
}

QString fromGbkCut(QByteArrayView bytes)
{
    return fromGbkLossy(endsInsideCharacter(bytes) ? bytes.chopped(1) : bytes);
}

bool canEncode(QStringView text)
{
    if (isAscii(text))
        return true;
    bool error = false;
    encode(text, error);
    return !error;
}

qsizetype byteLength(QStringView text)
{
    if (isAscii(text))
        return text.size();
    return toGbkLossy(text).size();
}

qsizetype boundaryBefore(QByteArrayView bytes, qsizetype maxBytes)
{
    const qsizetype limit = std::min(maxBytes, bytes.size());
    qsizetype i = 0;
    while (i < limit) {
        const qsizetype width = isLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
        if (i + width > limit)
            break;
        i += width;
    }
    return std::max<qsizetype>(i, 0);
}

QByteArray cutBytes(QByteArrayView bytes, qsizetype maxBytes)
{
    return bytes.first(boundaryBefore(bytes, maxBytes)).toByteArray();
}

QString cutText(QStringView text, qsizetype maxBytes)
{
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype width = (text[end].isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
        const qsizetype bytes = byteLength(text.mid(end, width));
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        end += width;
    }
    return text.first(end).toString();
}

} // namespace platform::gbk
