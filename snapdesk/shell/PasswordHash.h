#pragma once

#include <QString>
#include <QStringView>

namespace snapdesk {

// Operators' passwords as the photo records database keeps them: a salted,
// slow one-way hash in a text form that cannot be mistaken for a password in
// clear, "pbkdf2-sha256$<iterations>$<salt>$<key>" (PBKDF2-HMAC-SHA256, salt
// and derived key in base64). Installed databases still carry passwords in
// clear; those are checked as text and replaced by the hash afterwards.
// Plain functions, any thread.
class PasswordHash
{
public:
    // Iterations of new hashes; about half a second on a desk computer.
    static constexpr int DefaultIterations = 310000;
    // Stored iteration counts outside 1..MaxIterations are refused, so that a
    // damaged row cannot hold the desk up for minutes.
    static constexpr int MaxIterations = 10000000;
    static constexpr int SaltBytes = 16;
    static constexpr int KeyBytes = 32;

    enum class Verdict
    {
        NoMatch,
        Match,       // against the hashed form
        MatchInClear // against a password in clear: store the hash now
    };

    // The stored form of a password, with a fresh random salt.
    static QString make(const QString& password, int iterations = DefaultIterations);

    // True when the stored text is meant as a hash (it carries the form's
    // prefix), whether or not the rest of it is sound.
    static bool isHashed(QStringView stored);

    // Checks a typed password against a stored one. A text with the hash
    // prefix that does not parse matches nothing. Comparisons take the same
    // time whatever bytes differ.
    static Verdict verify(const QString& password, const QString& stored);
};

} // namespace snapdesk
