/*
 * Writes and checks stored passwords. make() draws a salt, derives a key and joins both with the
 * iteration count into one text; verify() takes such a text apart with parse(), repeats the
 * derivation with the stored salt and count, and compares the keys. A stored text without the
 * prefix is compared as a password in clear instead.
 */
#include "PasswordHash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>

#include <array>
#include <openssl/evp.h>
#include <optional>

namespace snapdesk {

namespace {

constexpr QStringView Prefix = u"pbkdf2-sha256$";

struct StoredHash
{
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

// Equal without an early exit, so the time taken says nothing about where
// two values differ.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    // Both calls in verify() compare 32-byte values; only the empty key of a failed derive()
    // differs in size, and that ends as NoMatch.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Only the padded form that make() writes: anything else is a damaged value.
std::optional<QByteArray> fromBase64(QStringView text)
{
    const QByteArray encoded = text.toLatin1();
    auto decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // The round trip turns down other spellings of the same bytes: "QR==" stands for the byte
    // 0x41, but that byte encodes to "QQ==".
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.toBase64() != encoded)
        return std::nullopt;
    return *decoded;
}

// The parts of a stored hash; nothing when any part is missing or out of range.
std::optional<StoredHash> parse(QStringView stored)
{
    if (!stored.startsWith(Prefix))
        return std::nullopt;
    const QList<QStringView> parts = stored.mid(Prefix.size()).split(u'$');
    if (parts.size() != 3)
        return std::nullopt;
    const QStringView count = parts[0];
    // Nine digits at most keep toInt() below from overflowing. A leading zero is refused, so
    // "0310000" fails and a count has one spelling.
    if (count.isEmpty() || count.size() > 9 || count.front() == u'0')
        return std::nullopt;
    for (QChar c : count) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    StoredHash hash;
    hash.iterations = count.toInt();
    if (hash.iterations < 1 || hash.iterations > PasswordHash::MaxIterations)
        return std::nullopt;
    const auto salt = fromBase64(parts[1]);
    const auto key = fromBase64(parts[2]);
    // The salt may be shorter or longer than the SaltBytes that make() writes, but the key must
    // have the exact length derive() produces.
    if (!salt || salt->size() < 8 || salt->size() > 64 || !key || key->size() != PasswordHash::KeyBytes)
        return std::nullopt;
    hash.salt = *salt;
    hash.key = *key;
    return hash;
}

// PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes; empty when the library fails.
QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray key(PasswordHash::KeyBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(),
                          static_cast<int>(utf8.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()),
                          iterations,
                          EVP_sha256(),
                          PasswordHash::KeyBytes,
                          reinterpret_cast<unsigned char*>(key.data())) != 1)
        return {};
    return key;
}

QByteArray digest(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

QString PasswordHash::make(const QString& password, int iterations)
{
    // SaltBytes has to stay a multiple of four: 16 gives four words, while 18 would also give four
    // and the copy below would read two bytes past them.
    std::array<quint32, SaltBytes / sizeof(quint32)> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray salt(reinterpret_cast<const char*>(words.data()), SaltBytes);
    // Neither digits nor base64 contain "$", so parse() finds exactly three parts after the
    // prefix.
    return Prefix.toString() + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$' +
           QString::fromLatin1(derive(password, salt, iterations).toBase64());
}

bool PasswordHash::isHashed(QStringView stored)
{
    return stored.startsWith(Prefix);
}

PasswordHash::Verdict PasswordHash::verify(const QString& password, const QString& stored)
{
    if (!isHashed(stored)) {
        // Digests of both sides: equal lengths, so the comparison's time
        // does not tell the stored password's length either.
        return equalInConstantTime(digest(password), digest(stored)) ? Verdict::MatchInClear : Verdict::NoMatch;
    }
    // A text with the prefix does not fall back to the comparison in clear; otherwise typing a
    // damaged stored value itself would count as a match.
    const auto hash = parse(stored);
    if (!hash)
        return Verdict::NoMatch;
    return equalInConstantTime(derive(password, hash->salt, hash->iterations), hash->key) ? Verdict::Match
                                                                                          : Verdict::NoMatch;
}

} // namespace snapdesk
