#include "cCheckIdCard.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace common::idcheck {

namespace {

// clang-format off
constexpr std::array<std::string_view, 35> kRegionCodes{
    "11", "12", "13", "14", "15", "21", "22", "23", "31", "32", "33", "34",
    "35", "36", "37", "41", "42", "43", "44", "45", "46", "50", "51", "52",
    "53", "54", "61", "62", "63", "64", "65", "71", "81", "82", "91"};
// clang-format on

constexpr std::array<int, 17> kWeights{7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
constexpr std::string_view kCheckCharacters = "10X98765432";
constexpr std::array<int, 12> kDaysPerMonth{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The check character over the first 17 characters. Every character counts
// by its code less 48, so that a widened number of any bytes gets one; the
// remainder is kept non-negative for bytes below '0'.
char checkCharacter(std::string_view first17)
{
    int64_t sum = 0;
    for (size_t i = 0; i < kWeights.size(); ++i)
        sum += (static_cast<int64_t>(static_cast<unsigned char>(first17[i])) - 48) * kWeights[i];
    return kCheckCharacters[static_cast<size_t>((sum % 11 + 11) % 11)];
}

// A decimal number as the C runtime's atoi reads it: leading white space and
// one sign, then digits up to the first other character; no digits read 0.
// Values are held far below overflow: a date part that long is no date.
int64_t readNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr int64_t kCap = int64_t{1} << 40;
    int64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        value = std::min(kCap, value * 10 + (text[i] - '0'));
    return negative ? -value : value;
}

bool isLeapYear(int64_t year)
{
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

} // namespace

bool cCheckIdCard::CheckIdNumber(std::string_view text) const
{
    if (text.size() == 18)
        return Check18(text);
    if (text.size() == 15)
        return Check15(text);
    return false;
}

bool cCheckIdCard::Check18(std::string_view text) const
{
    if (text.size() != 18)
        return false;
    if (std::find(kRegionCodes.begin(), kRegionCodes.end(), text.substr(0, 2)) == kRegionCodes.end())
        return false;
    if (!CheckBirthDate(text.substr(6, 4), text.substr(10, 2), text.substr(12, 2)))
        return false;
    return CheckDigit18(text);
}

bool cCheckIdCard::Check15(std::string_view text) const
{
    return Check18(Widen15To18(text));
}

std::string cCheckIdCard::Widen15To18(std::string_view text) const
{
    if (text.size() != 15)
        return {};
    std::string wide;
    wide.reserve(18);
    wide.append(text.substr(0, 6));
    wide.append("19");
    wide.append(text.substr(6, 9));
    wide.push_back(checkCharacter(wide));
    return wide;
}

bool cCheckIdCard::CheckBirthDate(std::string_view year, std::string_view month, std::string_view day) const
{
    const int64_t y = readNumber(year);
    const int64_t m = readNumber(month);
    const int64_t d = readNumber(day);
    if (m < 1 || m > 12)
        return false;
    int64_t days = kDaysPerMonth[static_cast<size_t>(m - 1)];
    if (m == 2 && isLeapYear(y))
        days = 29;
    return d >= 1 && d <= days;
}

bool cCheckIdCard::CheckDigit18(std::string_view text) const
{
    if (text.size() != 18)
        return false;
    // A sign, a blank or a letter among the first 17 would still add up to
    // some check character, and a date part like "+1" reads as a month: only
    // digits make a number.
    if (!std::all_of(text.begin(), text.begin() + 17, isDigit))
        return false;
    return text[17] == checkCharacter(text);
}

} // namespace common::idcheck
