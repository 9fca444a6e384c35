#pragma once

#include <string>
#include <string_view>

namespace common::idcheck {

// Decides whether a text is a plausible resident identity number: an
// 18-character number (region code, birth date, sequence code and the
// ISO 7064 MOD 11-2 check character of GB 11643), or an old 15-digit number,
// which is widened to 18 characters first. Works on bytes, one per character;
// nothing is trimmed, and any text that is not ASCII digits (with an upper-case
// "X" as the last character of an 18-character number) fails. Holds no data;
// any thread may use it.
class cCheckIdCard
{
public:
    virtual ~cCheckIdCard() = default;

    // 18 characters: Check18; 15: Check15; any other length fails.
    bool CheckIdNumber(std::string_view text) const;

    // Region code, birth date (characters 6 to 13) and check character.
    bool Check18(std::string_view text) const;

    // Check18 of the widened number: depends only on region code and date,
    // since the widening computes a fitting check character.
    bool Check15(std::string_view text) const;

    // Characters 0-5, "19", characters 6-14 and the check character over
    // those 17; an empty text for any text that is not 15 characters long.
    std::string Widen15To18(std::string_view text) const;

    // Each part read as a decimal number (leading blanks and a sign allowed,
    // reading stops at the first other character, no digits read 0): month 1
    // to 12, day 1 to the length of that month, February 29 in leap years
    // only. The year is not limited.
    bool CheckBirthDate(std::string_view year, std::string_view month, std::string_view day) const;

    // The 18th character against the weighted sum of the first 17, which must
    // all be digits.
    bool CheckDigit18(std::string_view text) const;
};

} // namespace common::idcheck
