/*
 * Turns the bytes of a comma-separated file into a Sheet in two steps: decode() settles the
 * encoding for the whole file, then one pass over the characters splits fields and rows. Inside
 * quotes, commas and line ends are plain characters; outside they end a field or a row.
 */
#include "CsvReader.h"

#include "CellText.h"
#include "platform/gbk/Gbk.h"

#include <QStringDecoder>

namespace platform::sheetio {

namespace {

Result<QString> decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held back for more input.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    auto gbkText = gbk::fromGbk(bytes);
    if (!gbkText)
        return makeError(QStringLiteral("the file is neither UTF-8 nor GBK text"));
    return gbkText.value();
}

} // namespace

Result<Sheet> readCsv(const QByteArray& fileBytes)
{
    auto decoded = decode(fileBytes);
    if (!decoded)
        return decoded.error();
    const QString& text = decoded.value();

    Sheet out;
    int row = 1;
    int column = 1;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    const auto endField = [&] {
        out.setCell(row, column, textCell(field));
        field.clear();
        fieldStarted = false;
        ++column;
    };
    const auto endRow = [&] {
        endField();
        ++row;
        column = 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens a quoted value only as the first character of a field; in a"b it is kept
        // as written.
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\n')) {
            endRow();
        } else if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            endRow();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted)
        return makeError(QStringLiteral("the file ends inside a quoted value (row %1)").arg(row));
    // Stores a last line that has no line end. After a final line end nothing has started, so no
    // extra row appears.
    if (fieldStarted || column > 1)
        endField();
    return out;
}

} // namespace platform::sheetio
