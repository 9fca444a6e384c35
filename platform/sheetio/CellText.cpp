/*
 * Turns raw cell values into Cell records holding a kind, a display text and a number.
 * numberCell() goes through dateText() or numberText() according to a flag from its caller, and
 * the two isDateFormat() tests tell from a format index or a format code whether a number is a
 * date. For serials it cannot show as a date, dateText() falls back to numberText(), so a Date
 * cell may carry plain number text.
 */
#include "CellText.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace platform::sheetio {

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    // Below 10^15 a whole double is exact and fits qint64, so the cast loses nothing. The value
    // 1e15 itself takes the general form and becomes "1E+15".
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    QString text = QString::number(value, 'G', 15);
    // Qt writes "1.5E+17" already; drop a leading zero of the exponent ("E+07" -> "E+7").
    const qsizetype e = text.indexOf(QLatin1Char('E'));
    // Position e + 2 is the first exponent digit, after the letter and its sign: "1.5E-07" becomes
    // "1.5E-7", while "1E+20" stays as it is.
    if (e >= 0 && e + 2 < text.size() && text[e + 2] == QLatin1Char('0') && e + 3 < text.size())
        text.remove(e + 2, 1);
    return text;
}

QString dateText(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) // past 9999-12-31
        return numberText(serial);
    qint64 days = static_cast<qint64>(std::floor(serial));
    double fraction = serial - static_cast<double>(days);
    qint64 seconds = std::llround(fraction * 86400.0);
    // Rounding to whole seconds can reach a full day: 1.999999 gives 86400 seconds, which must
    // carry over to day 2 at 0:00:00.
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(seconds));
    const QString timeText = time.toString(QStringLiteral("H:mm:ss"));
    // In the 1900 system a serial below 1 is a time alone, so 0.5 gives "12:00:00"; in the 1904
    // system day 0 is a real date.
    if (days == 0 && !date1904)
        return timeText;

    // QDate has no 29 February 1900, so the base day shifts around serial 60: 59 counts from
    // 1899-12-31 to 1900/02/28, 60 is spelled by hand, and 61 counts from 1899-12-30 to
    // 1900/03/01.
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days < 60)
        date = QDate(1899, 12, 31).addDays(days);
    else if (days == 60)
        return QStringLiteral("1900/02/29") + (seconds ? QLatin1Char(' ') + timeText : QString());
    else
        date = QDate(1899, 12, 30).addDays(days);

    QString text = date.toString(QStringLiteral("yyyy/MM/dd"));
    if (seconds)
        text += QLatin1Char(' ') + timeText;
    return text;
}

bool isDateFormat(int builtInIndex)
{
    // 14-22 and 45-47 everywhere; 27-36 and 50-58 are the date formats of the
    // Chinese, Japanese and Korean editions.
    return (builtInIndex >= 14 && builtInIndex <= 22) || (builtInIndex >= 27 && builtInIndex <= 36)
        || (builtInIndex >= 45 && builtInIndex <= 47) || (builtInIndex >= 50 && builtInIndex <= 58);
}

bool isDateFormat(QStringView formatCode)
{
    // Only the first section (positive numbers) decides; quoted text, escaped
    // characters and bracketed colours or conditions are not format letters.
    bool inQuote = false;
    for (qsizetype i = 0; i < formatCode.size(); ++i) {
        const QChar c = formatCode[i];
        if (inQuote) {
            if (c == QLatin1Char('"'))
                inQuote = false;
            continue;
        }
        switch (c.unicode()) {
        case '"':
            inQuote = true;
            break;
        case '\\':
        case '_':
        case '*':
            // These three characters take the next one as a literal, a width or a fill, so it is
            // skipped: in "0\d" the d is no day.
            ++i;
            break;
        case ';':
            return false;
        case '[': {
            const qsizetype close = formatCode.indexOf(QLatin1Char(']'), i);
            if (close < 0)
                return false;
            const QStringView inner = formatCode.sliced(i + 1, close - i - 1);
            // Elapsed time: [h], [mm], [ss].
            if (!inner.isEmpty() && QStringLiteral("hHmMsS").contains(inner[0]))
                return true;
            // Other bracketed parts are jumped over whole, so the d in "[Red]0" does not count.
            i = close;
            break;
        }
        default:
            if (QStringView(u"yYmMdDhHsS").contains(c))
                return true;
            // Chinese date formats: 年 月 日 时 分 秒.
            if (QStringView(u"年月日时分秒").contains(c))
                return true;
        }
    }
    return false;
}

Cell numberCell(double value, bool isDate, bool date1904)
{
    // The serial is kept as the cell's number beside its text.
    if (isDate)
        return Cell{CellKind::Date, dateText(value, date1904), value};
    return Cell{CellKind::Number, numberText(value), value};
}

Cell textCell(QString text)
{
    // An empty text gives a default Cell, not one of kind Text.
    if (text.isEmpty())
        return Cell{};
    return Cell{CellKind::Text, std::move(text), 0};
}

Cell boolCell(bool value)
{
    return Cell{CellKind::Bool, value ? QStringLiteral("True") : QStringLiteral("False"), value ? 1.0 : 0.0};
}

Cell errorCell(QString code)
{
    return Cell{CellKind::Error, std::move(code), 0};
}

QString biffErrorText(int code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    default:
        return QStringLiteral("#ERROR");
    }
}

} // namespace platform::sheetio
