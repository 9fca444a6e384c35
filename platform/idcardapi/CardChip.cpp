/*
 * Converts a card between its chip image and its texts, and writes those texts into the C record.
 * Decoding and encoding share one layout: a header with two little-endian lengths, a block of
 * UTF-16 texts, then the photo. Both walk FieldBytes in step with the pointers from fieldsOf, so a
 * change to either table changes what is read as well as what is written. Codes and dates stay raw
 * in CardTexts; only fillRecord applies the chosen formats, and put then turns each text into GBK
 * bytes.
 */
#include "CardChip.h"

#include "platform/gbk/Gbk.h"

#include <QtEndian>

#include <array>
#include <cstring>

namespace platform::idcardapi {

namespace {

constexpr qsizetype HeaderBytes = 4;
// The ten widths in FieldBytes must add up to this: 30 + 2 + 4 + 16 + 70 + 36 + 30 + 16 + 16 + 36
// = 256.
constexpr qsizetype TextBlockBytes = 256;

// The fields of the text block, in order, with their widths in bytes.
// clang-format off
constexpr std::array<qsizetype, 10> FieldBytes = {30, 2, 4, 16, 70, 36, 30, 16, 16, 36};
// clang-format on

std::array<QString*, 9> fieldsOf(CardTexts& t)
{
    // The order must match FieldBytes, which has one entry more: the last 36 bytes belong to no
    // text, so decoding passes over them and encoding fills them with spaces.
    return {
        &t.name, &t.sexCode, &t.nationCode, &t.born, &t.address, &t.idNumber, &t.grantDept, &t.lifeBegin, &t.lifeEnd};
}

// The names of the nations by their two-digit codes 01 to 56.
const std::array<const char16_t*, 56> NationNames = {
    u"汉",     u"蒙古",   u"回",       u"藏",     u"维吾尔", u"苗",   u"彝",     u"壮",   u"布依",     u"朝鲜",
    u"满",     u"侗",     u"瑶",       u"白",     u"土家",   u"哈尼", u"哈萨克", u"傣",   u"黎",       u"傈僳",
    u"佤",     u"畲",     u"高山",     u"拉祜",   u"水",     u"东乡", u"纳西",   u"景颇", u"柯尔克孜", u"土",
    u"达斡尔", u"仫佬",   u"羌",       u"布朗",   u"撒拉",   u"毛南", u"仡佬",   u"锡伯", u"阿昌",     u"普米",
    u"塔吉克", u"怒",     u"乌孜别克", u"俄罗斯", u"鄂温克", u"德昂", u"保安",   u"裕固", u"京",       u"塔塔尔",
    u"独龙",   u"鄂伦春", u"赫哲",     u"门巴",   u"珞巴",   u"基诺"};

QString sexText(const QString& code, int type)
{
    if (type != 1)
        return code;
    if (code == u"1")
        return QStringLiteral("男");
    if (code == u"2")
        return QStringLiteral("女");
    if (code == u"0")
        return QStringLiteral("未知");
    if (code == u"9")
        return QStringLiteral("未说明");
    return code;
}

QString nationText(const QString& code, int type)
{
    if (type != 1)
        return code;
    bool ok = false;
    const int n = code.toInt(&ok);
    // The table starts at code 01, hence the minus one: "02" gives index 1, 蒙古. The size test
    // keeps a bare "2" out, which is returned as it stands.
    if (ok && code.size() == 2 && n >= 1 && n <= 56)
        return QString::fromUtf16(NationNames[static_cast<size_t>(n - 1)]);
    if (code == u"97")
        return QStringLiteral("其他");
    if (code == u"98")
        return QStringLiteral("外国血统中国籍人士");
    return code;
}

QString dateText(const QString& date, int type)
{
    bool digits = date.size() == 8;
    for (QChar c : date)
        digits = digits && c.isDigit();
    // A validity end such as "长期" is not eight digits and passes through unchanged in every
    // format.
    if (!digits)
        return date;
    const QString y = date.left(4), m = date.mid(4, 2), d = date.mid(6, 2);
    switch (type) {
    case 2:
        return y + u'-' + m + u'-' + d;
    case 3:
        return y + u'.' + m + u'.' + d;
    case 4:
        return y + QStringLiteral("年") + m + QStringLiteral("月") + d + QStringLiteral("日");
    default:
        return date;
    }
}

// Copies text into a field of `width` bytes: cut on a character boundary and
// zero-terminated, or with `unterminated` padded to the full width with
// double-byte characters (a lone lead byte in an odd last place), as a faulty
// reader leaves it.
void put(char* field, size_t width, const QString& text, bool unterminated)
{
    // The limit of width - 1 keeps one byte for the terminating zero that the memset below
    // supplies.
    const QByteArray bytes =
        platform::gbk::cutBytes(platform::gbk::toGbkLossy(text), static_cast<qsizetype>(width) - 1);
    std::memset(field, 0, width);
    std::memcpy(field, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (!unterminated)
        return;
    // Pairs are counted from the end of the text, not from the start of the field: "1" in a 6-byte
    // field is followed by B0 A1 B0 A1 B0.
    for (size_t i = static_cast<size_t>(bytes.size()); i < width; ++i)
        field[i] = static_cast<char>((i - static_cast<size_t>(bytes.size())) % 2 == 0 ? 0xB0 : 0xA1);
}

} // namespace

Result<Chip> decodeChip(QByteArrayView bytes)
{
    if (bytes.size() < HeaderBytes)
        return makeError(QStringLiteral("card data shorter than its header (%1 bytes)").arg(bytes.size()));
    const qsizetype textBytes = qFromLittleEndian<quint16>(bytes.data());
    const qsizetype photoBytes = qFromLittleEndian<quint16>(bytes.data() + 2);
    // Texts are 16-bit units, so an odd length would end inside one. A block shorter than 256
    // bytes is accepted.
    if (textBytes % 2 != 0 || textBytes > TextBlockBytes)
        return makeError(QStringLiteral("card text length %1 is not that of a text block").arg(textBytes));
    // The sum is made in qsizetype, so two 16-bit lengths cannot overflow it. Bytes beyond the
    // claimed end are ignored.
    if (HeaderBytes + textBytes + photoBytes > bytes.size())
        return makeError(QStringLiteral("card data claims %1 bytes and holds %2")
                             .arg(HeaderBytes + textBytes + photoBytes)
                             .arg(bytes.size()));

    Chip chip;
    const QByteArrayView text = bytes.sliced(HeaderBytes, textBytes);
    const auto fields = fieldsOf(chip.texts);
    qsizetype at = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        // A short block ends the walk early: with 40 bytes, the birth date starts at 36 and gets 4
        // bytes, then the address would start at 52, its width is negative, and the remaining
        // texts stay empty.
        const qsizetype width = std::min(FieldBytes[i], text.size() - at);
        if (width <= 0)
            break;
        QString value;
        for (qsizetype k = 0; k + 1 < width; k += 2)
            value.append(QChar(qFromLittleEndian<quint16>(text.data() + at + k)));
        // Removes the padding encodeChip adds, and zeros as well; a text's own trailing spaces go
        // with it.
        while (value.endsWith(u' ') || value.endsWith(QChar(0)))
            value.chop(1);
        *fields[i] = value;
        at += FieldBytes[i];
    }
    chip.photo = bytes.sliced(HeaderBytes + textBytes, photoBytes).toByteArray();
    return chip;
}

Result<QByteArray> encodeChip(const CardTexts& texts, QByteArrayView photo)
{
    if (photo.size() > 0xFFFF)
        return makeError(QStringLiteral("a photo of %1 bytes does not fit the card").arg(photo.size()));
    QByteArray out(HeaderBytes + TextBlockBytes, '\0');
    qToLittleEndian<quint16>(static_cast<quint16>(TextBlockBytes), out.data());
    qToLittleEndian<quint16>(static_cast<quint16>(photo.size()), out.data() + 2);
    CardTexts copy = texts;
    const auto fields = fieldsOf(copy);
    qsizetype at = HeaderBytes;
    for (size_t i = 0; i < FieldBytes.size(); ++i) {
        const QString value = i < fields.size() ? *fields[i] : QString();
        // Counts UTF-16 units, two bytes each: a name may have 15, and a character outside the
        // basic plane takes two of them.
        if (value.size() * 2 > FieldBytes[i])
            return makeError(QStringLiteral("card text \"%1\" does not fit its field").arg(value));
        for (qsizetype k = 0; k < FieldBytes[i] / 2; ++k) {
            const char16_t unit = k < value.size() ? value[k].unicode() : u' ';
            qToLittleEndian<quint16>(unit, out.data() + at + 2 * k);
        }
        at += FieldBytes[i];
    }
    out.append(photo.data(), photo.size());
    return out;
}

void fillRecord(
    const CardTexts& texts, const Formats& formats, const QString& photoFile, bool unterminated, SynCardRecord& record)
{
    std::memset(&record, 0, sizeof record);
    put(record.name, sizeof record.name, texts.name, unterminated);
    put(record.sex, sizeof record.sex, sexText(texts.sexCode, formats.sex), unterminated);
    put(record.nation, sizeof record.nation, nationText(texts.nationCode, formats.nation), unterminated);
    put(record.born, sizeof record.born, dateText(texts.born, formats.born), unterminated);
    put(record.address, sizeof record.address, texts.address, unterminated);
    put(record.idNumber, sizeof record.idNumber, texts.idNumber, unterminated);
    put(record.grantDept, sizeof record.grantDept, texts.grantDept, unterminated);
    put(record.userLifeBegin, sizeof record.userLifeBegin, dateText(texts.lifeBegin, formats.lifeBegin), unterminated);
    put(record.userLifeEnd, sizeof record.userLifeEnd, dateText(texts.lifeEnd, formats.lifeEnd), unterminated);
    const QByteArray path = photoFile.toUtf8();
    // A path of more than 255 bytes is left out rather than cut, since a cut path would name
    // another file; photoFile then stays empty.
    if (path.size() < static_cast<qsizetype>(sizeof record.photoFile))
        std::memcpy(record.photoFile, path.constData(), static_cast<size_t>(path.size()));
}

} // namespace platform::idcardapi
