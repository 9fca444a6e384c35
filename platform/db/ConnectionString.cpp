/*
 * Turns connection-string text into an ordered list of pairs and back again. parse reads one pair
 * in each pass of its outer loop and stores it through set, which is where duplicates merge.
 * toString doubles "=" in keys and quotes values, the two forms parse undoes. redacted and
 * hasCredentials both rely on isSecretKey and also look into the string nested in "Extended
 * Properties".
 */
#include "ConnectionString.h"

namespace platform::db {

namespace {

Error parseError(const QString& what, qsizetype at)
{
    // Positions count from 1 for the reader: offset 0 is reported as position 1.
    return makeError(QStringLiteral("connection string: %1 at position %2").arg(what).arg(at + 1));
}

bool needsQuotes(const QString& value)
{
    // front() and back() below need at least one character.
    if (value.isEmpty())
        return false;
    return value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\'')) ||
           value.front().isSpace() || value.back().isSpace();
}

QString quoted(const QString& value)
{
    if (!needsQuotes(value))
        return value;
    // Prefer the quote the value does not hold, so it needs no doubling.
    const QChar quote =
        value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\'')) ? QLatin1Char('\'') : QLatin1Char('"');
    QString out = value;
    // A value holding both kinds of quote is wrapped in " with each " inside doubled: it's "x"
    // becomes "it's ""x""".
    out.replace(quote, QString(quote) + quote);
    return quote + out + quote;
}

QString escapedKey(const QString& key)
{
    QString out = key;
    return out.replace(QLatin1Char('='), QStringLiteral("=="));
}

} // namespace

Result<ConnectionString> ConnectionString::parse(QStringView text)
{
    ConnectionString result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Key: up to a single "=", where "==" is a literal "=".
        const qsizetype keyStart = i;
        QString key;
        bool haveEquals = false;
        while (i < n) {
            const QChar c = text[i];
            if (c == QLatin1Char('=')) {
                // Takes both signs at once: "a==b=1" gives the key "a=b" and the value "1".
                if (i + 1 < n && text[i + 1] == QLatin1Char('=')) {
                    key += c;
                    i += 2;
                    continue;
                }
                haveEquals = true;
                ++i;
                break;
            }
            // Leaves the ";" unread; the branch for a missing "=" steps over it.
            if (c == QLatin1Char(';'))
                break;
            key += c;
            ++i;
        }
        key = key.trimmed();
        if (!haveEquals) {
            if (!key.isEmpty())
                // The text itself stays out of the message: it may be a misplaced password.
                return parseError(QStringLiteral("a pair without \"=\""), keyStart);
            ++i; // an empty pair between two ";"
            continue;
        }
        if (key.isEmpty())
            return parseError(QStringLiteral("a value without a key"), keyStart);

        // Blanks are skipped first, so a quote that follows them still opens a quoted value.
        while (i < n && text[i].isSpace() && text[i] != QLatin1Char(';'))
            ++i;
        QString value;
        if (i < n && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\''))) {
            const QChar quote = text[i];
            // Remembered so that an unterminated quote is reported where it opened, not at the end
            // of the text.
            const qsizetype quoteAt = i++;
            bool closed = false;
            while (i < n) {
                if (text[i] == quote) {
                    // A doubled quote stands for one: "a""b" gives a"b. The other kind of quote is
                    // plain text in here.
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                return parseError(QStringLiteral("unterminated quote"), quoteAt);
            // Blanks after the closing quote are dropped, while those inside the quotes stay in
            // the value.
            while (i < n && text[i].isSpace())
                ++i;
            if (i < n && text[i] != QLatin1Char(';'))
                return parseError(QStringLiteral("text after a closing quote"), i);
        } else {
            const qsizetype start = i;
            // An unquoted value runs to the next ";", so an "=" or a quote further in belongs to
            // it.
            while (i < n && text[i] != QLatin1Char(';'))
                ++i;
            value = text.mid(start, i - start).trimmed().toString();
        }
        ++i; // the ";" or the end
        // "A=1;a=2" ends as a single pair with the key "A" and the value "2".
        result.set(key, value);
    }
    return result;
}

qsizetype ConnectionString::indexOf(QStringView key) const
{
    // Trimmed as set trims the keys it stores, so outer blanks never make a lookup miss.
    const QString wanted = key.trimmed().toString();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].first.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool ConnectionString::contains(QStringView key) const
{
    return indexOf(key) >= 0;
}

QString ConnectionString::value(QStringView key) const
{
    const qsizetype i = indexOf(key);
    // A missing key and an empty value look the same here; contains tells them apart.
    return i < 0 ? QString() : m_items[i].second;
}

void ConnectionString::set(const QString& key, const QString& value)
{
    const qsizetype i = indexOf(key);
    if (i < 0)
        m_items.append({key.trimmed(), value});
    else
        m_items[i].second = value;
}

void ConnectionString::remove(QStringView key)
{
    const qsizetype i = indexOf(key);
    if (i >= 0)
        m_items.removeAt(i);
}

QString ConnectionString::toString() const
{
    QStringList parts;
    for (const auto& [key, value] : m_items)
        parts << escapedKey(key) + QLatin1Char('=') + quoted(value);
    return parts.join(QLatin1Char(';'));
}

QString ConnectionString::redacted() const
{
    // Masks a copy, so this object keeps its real values.
    ConnectionString copy = *this;
    for (auto& item : copy.m_items) {
        // An empty value is not masked, so the result shows that no password was given.
        if (item.second.isEmpty())
            continue;
        if (isSecretKey(item.first)) {
            item.second = QStringLiteral("***");
        } else if (item.first.compare(QStringLiteral("Extended Properties"), Qt::CaseInsensitive) == 0) {
            // An ODBC string inside: hide its password, or all of it when it does not parse.
            const auto inner = parse(item.second);
            item.second = inner.ok() ? inner->redacted() : QStringLiteral("***");
        }
    }
    return copy.toString();
}

bool ConnectionString::isSecretKey(QStringView key)
{
    static const QStringView secretKeys[] = {
        u"Password", u"PWD", u"Jet OLEDB:Database Password", u"Jet OLEDB:New Database Password"};
    for (QStringView secret : secretKeys) {
        // The whole key has to match, apart from case and outer blanks; merely containing
        // "Password" is not enough.
        if (key.trimmed().compare(secret, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool ConnectionString::hasCredentials() const
{
    for (const auto& [key, value] : m_items) {
        if (value.isEmpty())
            continue;
        if (isSecretKey(key))
            return true;
        // An ODBC string inside "Extended Properties" may carry its own password.
        if (key.compare(QStringLiteral("Extended Properties"), Qt::CaseInsensitive) == 0) {
            const auto inner = parse(value);
            // A nested string that does not parse counts as carrying a secret, because its content
            // cannot be told apart.
            if (!inner.ok() || inner->hasCredentials())
                return true;
        }
    }
    return false;
}

} // namespace platform::db
