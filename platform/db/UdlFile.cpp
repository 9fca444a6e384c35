/*
 * Reads and writes data link files, small texts holding one connection string below a fixed header
 * line. Reading limits the size, picks the decoder by the byte-order mark, rejects malformed text
 * and returns the first line after the header that is neither blank nor a comment. Writing
 * produces UTF-16 with the same layout and chooses the file's permissions by whether the string
 * carries credentials.
 */
#include "UdlFile.h"

#include "ConnectionString.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace platform::db::udl {

namespace {

constexpr QStringView Header = u"[oledb]";
constexpr QStringView Comment = u"; Everything after this line is an OLE DB initstring";

// Qt's UTF-16 decoder lets a lone surrogate through.
bool hasLoneSurrogate(QStringView text)
{
    // A high surrogate followed by a low one is skipped as a pair, so any surrogate met on its own
    // is an error: D83D DE00 passes, D83D 0041 does not.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

Error fileError(const QString& path, const QString& what)
{
    return makeError(QStringLiteral("data link file %1: %2").arg(path, what));
}

} // namespace

Result<QString> decode(const QByteArray& bytes, const QString& path)
{
    if (bytes.isEmpty())
        return fileError(path, QStringLiteral("the file is empty"));
    QString text;
    if (bytes.startsWith("\xFF\xFE")) {
        // UTF-16 units take two bytes and so does the mark, so an odd size means half a unit is
        // missing.
        if (bytes.size() % 2 != 0)
            return fileError(path, QStringLiteral("the UTF-16 text is cut short"));
        // Stateless makes an incomplete sequence at the end an error instead of holding it back
        // for a next call.
        QStringDecoder decoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        text = decoder.decode(QByteArrayView(bytes).sliced(2));
        if (decoder.hasError() || hasLoneSurrogate(text))
            return fileError(path, QStringLiteral("the text is not valid UTF-16"));
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        // Hand-written files saved as UTF-8 are accepted as well.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = decoder.decode(QByteArrayView(bytes).sliced(3));
        if (decoder.hasError())
            return fileError(path, QStringLiteral("the text is not valid UTF-8"));
    } else {
        return fileError(path, QStringLiteral("not a data link file (no UTF-16 byte-order mark)"));
    }

    bool headerSeen = false;
    const auto lines = QStringView(text).split(QLatin1Char('\n'));
    for (QStringView line : lines) {
        // Also strips the carriage return left by splitting CRLF text at the line feed.
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (!headerSeen) {
            if (line.compare(Header, Qt::CaseInsensitive) != 0)
                return fileError(path, QStringLiteral("the line \"[oledb]\" is missing"));
            headerSeen = true;
            continue;
        }
        if (line.startsWith(QLatin1Char(';')))
            continue;
        // Whatever follows this line is ignored.
        return line.toString();
    }
    return fileError(path,
                     headerSeen ? QStringLiteral("the file holds no init string")
                                : QStringLiteral("the line \"[oledb]\" is missing"));
}

Result<QString> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fileError(path, file.errorString());
    if (file.size() > MaxFileSize)
        return fileError(path, QStringLiteral("the file is too large for a data link file"));
    // Asking for one byte above the limit tells a file of exactly the limit from one that is
    // larger than its reported size, for instance because it grew after the check.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (bytes.size() > MaxFileSize)
        return fileError(path, QStringLiteral("the file is too large for a data link file"));
    return decode(bytes, path);
}

QByteArray encode(const QString& initString)
{
    const QString text = Header.toString() + QStringLiteral("\r\n") + Comment.toString() + QStringLiteral("\r\n") +
                         initString + QStringLiteral("\r\n");
    QStringEncoder encoder(QStringConverter::Utf16LE);
    // The encoder writes no byte-order mark by default, so it is put in front here; decode depends
    // on it. The init string should be a single line, as decode gives back just one.
    return QByteArray("\xFF\xFE", 2) + encoder.encode(text);
}

Status write(const QString& path, const QString& initString)
{
    const auto parsed = ConnectionString::parse(initString);
    // A string that cannot be parsed might still hold a password, so it gets the owner-only
    // permissions too.
    const bool secret = !parsed.ok() || parsed->hasCredentials();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fileError(path, file.errorString());
    // Set before any byte is written, so the secret is never readable by others.
    const auto perms =
        secret ? (QFileDevice::ReadOwner | QFileDevice::WriteOwner)
               : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!file.setPermissions(perms))
        return fileError(path, QStringLiteral("cannot set the file's permissions: %1").arg(file.errorString()));
    file.write(encode(initString));
    // Commit also fails if the write before it did, so this one check covers both. Until it
    // succeeds, a file already at the path keeps its content.
    if (!file.commit())
        return fileError(path, file.errorString());
    return success();
}

} // namespace platform::db::udl
