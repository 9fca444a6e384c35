#include "Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace platform::gbk {

namespace {

// Stateless: a character cut at the end of a buffer is an error, not held
// back for a next call that never comes.
constexpr auto Flags = QStringConverter::Flag::Stateless;

QStringEncoder encoder()
{
    return QStringEncoder("GBK", Flags);
}

QStringDecoder decoder()
{
    return QStringDecoder("GBK", Flags);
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

} // namespace

Result<QByteArray> toGbk(QStringView text)
{
    auto enc = encoder();
    QByteArray bytes = enc.encode(text);
    if (!enc.hasError())
        return bytes;
    const qsizetype at = firstUnencodable(text);
    const QString what = at < 0 ? QString() : text.mid(at, text[at].isHighSurrogate() ? 2 : 1).toString();
    return makeError(QStringLiteral("GBK cannot hold the character \"%1\" at position %2").arg(what).arg(at + 1));
}

QByteArray toGbkLossy(QStringView text)
{
    auto enc = encoder();
    return enc.encode(text);
}

Result<QString> fromGbk(QByteArrayView bytes)
{
    auto dec = decoder();
    QString text = dec.decode(bytes);
    if (dec.hasError())
        return makeError(QStringLiteral("the bytes are not valid GBK text"));
    return text;
}

QString fromGbkLossy(QByteArrayView bytes)
{
    auto dec = decoder();
    return dec.decode(bytes);
}

bool canEncode(QStringView text)
{
    // The encoder works lazily: the bytes must be taken for it to run.
    auto enc = encoder();
    const QByteArray bytes = enc.encode(text);
    return !enc.hasError();
}

qsizetype byteLength(QStringView text)
{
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
