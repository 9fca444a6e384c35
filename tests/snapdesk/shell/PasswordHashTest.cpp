/*
 * Exercises password hashing from both ends: what make() writes, and what verify() and isHashed()
 * say about stored text. The stored form has four fields joined by dollar signs: scheme, iteration
 * count, salt and key. verify() gets everything it needs from that text, so the cases can feed it
 * fresh hashes, fixed older ones, passwords in clear and damaged values. The verdict keeps a match
 * against a hash apart from a match in clear.
 */
#include "snapdesk/shell/PasswordHash.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using snapdesk::PasswordHash;
using Verdict = PasswordHash::Verdict;

namespace {

// Few iterations keep the cases quick; the stored form carries its count.
constexpr int FewIterations = 1000;

} // namespace

TEST(PasswordHash, TheStoredFormIsSaltedAndChecksOnlyItsOwnPassword)
{
    const QString stored = PasswordHash::make(u"s3cret密码"_qs, FewIterations);
    // Base64 fixes the lengths: a 16-byte salt gives 22 characters and two pads, a 32-byte key 43
    // characters and one pad.
    static const QRegularExpression form(u"^pbkdf2-sha256\\$1000\\$[A-Za-z0-9+/]{22}==\\$[A-Za-z0-9+/]{43}=$"_qs);
    EXPECT_TRUE(form.match(stored).hasMatch()) << stored.toStdString();
    EXPECT_FALSE(stored.contains(u"s3cret"_qs));
    EXPECT_TRUE(PasswordHash::isHashed(stored));

    EXPECT_EQ(PasswordHash::verify(u"s3cret密码"_qs, stored), Verdict::Match);
    // The last entry is the stored text itself: whoever can read the hash must not be able to type
    // it in as the password.
    for (const QString& wrong : {u"s3cret"_qs, u"s3cret密码 "_qs, u"S3cret密码"_qs, QString(), stored})
        EXPECT_EQ(PasswordHash::verify(wrong, stored), Verdict::NoMatch) << wrong.toStdString();

    const QString again = PasswordHash::make(u"s3cret密码"_qs, FewIterations);
    EXPECT_NE(again, stored) << "every hash gets its own salt";
    EXPECT_EQ(PasswordHash::verify(u"s3cret密码"_qs, again), Verdict::Match);
}

TEST(PasswordHash, HashesStoredByEarlierVersionsStillCheck)
{
    // Made by the earlier key derivation, with the salt 00 11 22 .. ff.
    const struct
    {
        QString password;
        QString stored;
    } cases[] = {
        {u"123456"_qs,
         u"pbkdf2-sha256$310000$ABEiM0RVZneImaq7zN3u/w==$DlGt3F1RO9Vzk8CglyG/lODNXjLRiynScDHTYyEQbWE="_qs},
        {u"s3cret密码"_qs,
         u"pbkdf2-sha256$1000$ABEiM0RVZneImaq7zN3u/w==$JkY1SKoTetoHQv/3yP0UiL5WPgWOk5dUW9UZRiuj0HU="_qs},
        {QString(), u"pbkdf2-sha256$1000$ABEiM0RVZneImaq7zN3u/w==$4S1u4qf4C8R7Y0ZzI0+rT2QDWPBW9b+NDomkBcGv/4Y="_qs},
    };
    // The fixed texts carry different counts, 310000 and 1000, so verify() has to run the count
    // found in the text and not a built-in one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(PasswordHash::verify(c.password, c.stored), Verdict::Match);
        // One more character must already fail; for the empty password this tries "x".
        EXPECT_EQ(PasswordHash::verify(c.password + u'x', c.stored), Verdict::NoMatch);
    }
}

TEST(PasswordHash, NewHashesUseTheDefaultIterations)
{
    const QString stored = PasswordHash::make(u"pw"_qs);
    EXPECT_TRUE(stored.startsWith(u"pbkdf2-sha256$%1$"_qs.arg(PasswordHash::DefaultIterations)));
    EXPECT_EQ(PasswordHash::verify(u"pw"_qs, stored), Verdict::Match);
}

TEST(PasswordHash, AnEmptyPasswordMatchesOnlyAnEmptyOne)
{
    const QString stored = PasswordHash::make(QString(), FewIterations);
    EXPECT_EQ(PasswordHash::verify(QString(), stored), Verdict::Match);
    EXPECT_EQ(PasswordHash::verify(u" "_qs, stored), Verdict::NoMatch);
    // Empty stored text is not a hash but an empty password in clear, hence the other verdict.
    EXPECT_EQ(PasswordHash::verify(QString(), QString()), Verdict::MatchInClear);
    EXPECT_EQ(PasswordHash::verify(u"x"_qs, QString()), Verdict::NoMatch);
}

TEST(PasswordHash, PasswordsInClearAreComparedAsTheyStand)
{
    struct Case
    {
        QString typed;
        QString stored;
        Verdict expected;
    };
    const Case cases[] = {
        {u"123456"_qs, u"123456"_qs, Verdict::MatchInClear},
        {u"it's"_qs, u"it's"_qs, Verdict::MatchInClear},
        {u"密码"_qs, u"密码"_qs, Verdict::MatchInClear},
        {u"123456"_qs, u"1234567"_qs, Verdict::NoMatch},
        {u"123456"_qs, u"123456 "_qs, Verdict::NoMatch},
        {u"abc"_qs, u"ABC"_qs, Verdict::NoMatch},
        // Text that merely resembles the hashed form is a password in clear.
        {u"pbkdf2-sha256"_qs, u"pbkdf2-sha256"_qs, Verdict::MatchInClear},
        {u"pbkdf2_sha256$1$a$b"_qs, u"pbkdf2_sha256$1$a$b"_qs, Verdict::MatchInClear},
    };
    for (const Case& c : cases) {
        // The near misses at the end of the table lack the exact prefix with its dollar sign, so
        // they must fall through to the plain comparison.
        EXPECT_FALSE(PasswordHash::isHashed(c.stored)) << c.stored.toStdString();
        EXPECT_EQ(PasswordHash::verify(c.typed, c.stored), c.expected)
            << c.typed.toStdString() << " / " << c.stored.toStdString();
    }
}

// SANITIZE: stored values from the database, cut short or lying about their
// parts, match nothing, whatever was typed (the text itself included).
TEST(PasswordHash, DamagedStoredHashesMatchNothing)
{
    const QString good = PasswordHash::make(u"pw"_qs, FewIterations);
    // The base64 alphabet has no dollar sign, so an intact form splits into exactly four parts.
    const QStringList parts = good.split(u'$');
    ASSERT_EQ(parts.size(), 4);
    const QString salt = parts[2];
    const QString key = parts[3];
    auto form = [](const QString& iterations, const QString& s, const QString& k) {
        return u"pbkdf2-sha256$"_qs + iterations + u'$' + s + u'$' + k;
    };

    // The count must be plain decimal from 1 up to MaxIterations: no sign, leading zero or
    // exponent, and nothing that overflows, as the twenty nines would even in 64 bits. Salt and
    // key must decode to their full lengths, and a fifth field spoils the form.
    QStringList damaged = {
        u"pbkdf2-sha256$"_qs,
        u"pbkdf2-sha256$$$"_qs,
        form(u"1000"_qs, salt, QString()),
        form(u"1000"_qs, QString(), key),
        form(QString(), salt, key),
        form(u"0"_qs, salt, key),
        form(u"01000"_qs, salt, key),
        form(u"-1000"_qs, salt, key),
        form(u"+1000"_qs, salt, key),
        form(u"1e3"_qs, salt, key),
        form(u"99999999999999999999"_qs, salt, key),
        form(QString::number(PasswordHash::MaxIterations + 1), salt, key),
        form(u"1000"_qs, u"c2FsdA=="_qs, key),           // a salt of 4 bytes
        form(u"1000"_qs, salt, key.left(20)),            // a key cut short
        form(u"1000"_qs, salt, key + u"AAAA"_qs),        // a key too long
        form(u"1000"_qs, salt, u"!!!!"_qs + key.mid(4)), // not base64
        form(u"1000"_qs, u"密码密码密码"_qs, key),
        form(u"1000"_qs, salt, key) + u"$extra"_qs,
        form(u"1000"_qs, salt + u"$"_qs, key),
    };
    // Every cut of the good form.
    for (qsizetype n = u"pbkdf2-sha256$"_qs.size(); n < good.size(); ++n)
        damaged.append(good.left(n));

    for (const QString& stored : damaged) {
        // The prefix alone marks a value as hashed, however broken the rest is. Were a damaged one
        // taken for a password in clear, typing the stored text itself would match it.
        EXPECT_TRUE(PasswordHash::isHashed(stored)) << stored.toStdString();
        for (const QString& typed : {u"pw"_qs, QString(), stored})
            EXPECT_EQ(PasswordHash::verify(typed, stored), Verdict::NoMatch) << stored.toStdString();
    }
    // Shows that the mismatches above come from the damage and not from a bad starting hash.
    EXPECT_EQ(PasswordHash::verify(u"pw"_qs, good), Verdict::Match) << "the intact form still matches";
}
