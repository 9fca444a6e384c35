/*
 * Feeds identity numbers to cCheckIdCard as tables of text and expected verdict, then calls its
 * parts directly. The tables run through CheckIdNumber, the entry that takes a number of either
 * length, and refuse bad regions, dates, check characters, lengths and non-digits. The later tests
 * pin what the tables cannot show: the exact text Widen15To18 builds, its result for arbitrary
 * bytes, how loosely CheckBirthDate reads its parts, and what short texts give. Each test makes
 * its own checker, so no state passes between cases.
 */
#include "common/idcheck/cCheckIdCard.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

using common::idcheck::cCheckIdCard;

namespace {

struct IdCase
{
    const char* name;
    // A std::string rather than a C string, because some rows hold bytes that include a zero; such
    // rows must pass the length explicitly or the text would end at the zero.
    std::string text;
    bool valid;
};

// googletest finds this operator through the namespace of IdCase and uses it to print a failing
// parameter; without it a failure would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const IdCase& c)
{
    return out << c.name << " \"" << c.text << '"';
}

class IdNumber : public ::testing::TestWithParam<IdCase>
{
};

// clang-format off
const IdCase kEighteen[] = {
    {"valid_X_check",            "11010519491231002X", true},
    {"valid_digit_check",        "440524188001010014", true},
    {"remainder0_gives_1",       "320102198506110071", true},
    {"remainder1_gives_0",       "320102198506110020", true},
    {"remainder2_gives_X",       "32010219850611008X", true},
    {"remainder10_gives_2",      "320102198506110012", true},
    {"region_81",                "81000019700101001X", true},
    {"region_65_last_day",       "650102199912319998", true},
    {"feb29_2000",               "110105200002290013", true},
    {"feb29_2004",               "110105200402290012", true},
    {"wrong_check_character",    "110105194912310021", false},
    {"wrong_check_digit",        "440524188001010015", false},
    {"lower_case_x",             "11010519491231002x", false},
    {"feb29_1900",               "110105190002290017", false},
    {"feb29_2003",               "110105200302290015", false},
    {"day_00",                   "110105198001000010", false},
    {"day_32",                   "110105198001320014", false},
    {"april_31",                 "110105198004310014", false},
    {"month_00",                 "110105198000010014", false},
    {"month_13",                 "110105198013010013", false},
    {"region_10",                "100105198001010014", false},
    {"region_99",                "99010519800101001X", false},
    // Each of these adds up to its check character when every byte counts by
    // its code less 48; only digits make a number.
    {"semicolon_in_sequence",    "110105194912310;2X", false},
    {"sign_in_month",            "1101051949+1310026", false},
    {"blank_in_sequence",        "11010519491231 026", false},
    {"letter_in_sequence",       "1101051949123100A2", false},
    {"gbk_character",            "1101051949123100\xD6\xD0", false},
};

// A 15-digit number has a two-digit year that is taken as 19xx, so 040229 is 29 February 1904, a
// leap day, while 000229 falls in 1900, which had none. In the nul_byte row the literal is split
// before the 2, since "\02" would be read as one octal escape and the text would be a byte short.
const IdCase kFifteen[] = {
    {"valid",                    "110105491231002", true},
    {"valid_1967",               "130503670401001", true},
    {"feb29_1904",               "110105040229001", true},
    {"feb29_1900",               "110105000229001", false},
    {"feb30",                    "110105490230001", false},
    {"month_13",                 "110105491301001", false},
    {"region_99",                "990105491231002", false},
    // The widening computes a fitting check character over any bytes.
    {"letter_at_end",            "11010549123100A", false},
    {"control_byte",             std::string("11010549123100\x01", 15), false},
    {"nul_byte",                 std::string("1101054912310\0" "2", 15), false},
};

// Length is counted in bytes and nothing is trimmed: the rows with a blank would be valid numbers
// without it. The UTF-8 character takes three bytes, so 16 digits plus it make 19, whereas the
// two-byte GBK one in the 18-digit table reaches 18 and has to fail on its content.
const IdCase kLengths[] = {
    {"empty",                    "", false},
    {"length_14",                "11010549123100", false},
    {"length_16",                "1101054912310020", false},
    {"length_17",                "11010519491231002", false},
    {"length_19",                "11010519491231002X1", false},
    {"trailing_blank",           "11010519491231002X ", false},
    {"leading_blank",            " 11010519491231002X", false},
    {"fifteen_with_blank",       "110105491231002 ", false},
    {"utf8_character",           "1101051949123100\xE4\xB8\xAD", false},
};
// clang-format on

std::string caseName(const ::testing::TestParamInfo<IdCase>& info)
{
    // googletest needs names that are unique within one instantiation and made of letters, digits
    // and underscores. month_13 may stand in two tables because the instantiation's prefix keeps
    // them apart.
    return info.param.name;
}

} // namespace

TEST_P(IdNumber, IsCheckedAsGiven)
{
    EXPECT_EQ(cCheckIdCard().CheckIdNumber(GetParam().text), GetParam().valid);
}

// The non-digit rows fail for one reason only. In semicolon_in_sequence the ';' counts 59 - 48 =
// 11, and 11 times any weight leaves the remainder modulo 11 unchanged, so the X of the valid
// number still fits. In sign_in_month the month "+1" would even pass CheckBirthDate as 1.
INSTANTIATE_TEST_SUITE_P(Eighteen, IdNumber, ::testing::ValuesIn(kEighteen), caseName);
INSTANTIATE_TEST_SUITE_P(Fifteen, IdNumber, ::testing::ValuesIn(kFifteen), caseName);
INSTANTIATE_TEST_SUITE_P(Lengths, IdNumber, ::testing::ValuesIn(kLengths), caseName);

TEST(IdNumberWidening, InsertsTheCenturyAndAFittingCheckCharacter)
{
    const cCheckIdCard check;
    // 19 goes in after the six region digits and the check character at the end. The second
    // number's weighted sum is 182, which leaves 6 modulo 11, and place 6 of "10X98765432" is '6'.
    EXPECT_EQ(check.Widen15To18("110105491231002"), "11010519491231002X");
    EXPECT_EQ(check.Widen15To18("130503670401001"), "130503196704010016");
    // A 15-digit number's check character always fits, so only region and
    // date decide.
    EXPECT_TRUE(check.CheckDigit18(check.Widen15To18("990105000229001")));
    // Any length other than 15 gives an empty string, a number that already has 18 characters
    // included: it is not handed back as it is.
    for (std::string_view wrongLength : {"", "11010549123100", "1101054912310021", "11010519491231002X"})
        EXPECT_EQ(check.Widen15To18(wrongLength), "") << wrongLength;
}

TEST(IdNumberWidening, AnyBytesWidenWithoutFault)
{
    const cCheckIdCard check;
    // Bytes below '0' make the weighted sum negative; bytes above '9' large.
    for (const std::string& text : {std::string(15, '\0'), std::string(15, '\xFF'), std::string(15, ' ')}) {
        // A negative sum matters because the C++ remainder of a negative number is negative or
        // zero, and used as it stands it would point before the start of the check character
        // table.
        const std::string wide = check.Widen15To18(text);
        // Must stop the test on failure, since the next check reads wide[17].
        ASSERT_EQ(wide.size(), 18u);
        EXPECT_NE(std::string_view("10X98765432").find(wide[17]), std::string_view::npos);
        EXPECT_FALSE(check.CheckIdNumber(text));
    }
}

// CheckBirthDate is lenient on its own: "1x" reads as 1 and an empty year as 0. Refusing anything
// but digits is therefore a separate rule of CheckIdNumber, and a caller that uses this method
// alone does not get it. Numbers too long for an integer must still give a definite answer:
// accepted as a year, outside the range as a month or day.
TEST(IdNumberBirthDate, PartsReadAsTheRuntimeReadsNumbers)
{
    const cCheckIdCard check;
    struct Row
    {
        const char* year;
        const char* month;
        const char* day;
        bool valid;
    };
    // clang-format off
    const Row rows[] = {
        {"2000", "02", "29", true},
        {"2100", "02", "29", false},
        {"2400", "02", "29", true},
        {"1980", "12", "31", true},
        {"1980", "11", "31", false},
        {" 1980", " +2", "28", true},  // leading blanks and a sign
        {"1980", "-2", "01", false},
        {"1980", "1x", "3y", true},    // reading stops at the first non-digit
        {"1980", "ab", "01", false},   // no digits read 0
        {"", "01", "01", true},        // the year is not limited
        {"-4", "02", "29", true},
        {"99999999999999999999999999", "01", "01", true},
        {"1980", "99999999999999999999", "01", false},
        {"1980", "01", "-99999999999999999999", false},
    };
    // clang-format on
    for (const Row& r : rows)
        EXPECT_EQ(check.CheckBirthDate(r.year, r.month, r.day), r.valid) << r.year << '/' << r.month << '/' << r.day;
}

TEST(IdNumberParts, ShortTextsFailEveryPartWithoutReadingPastTheEnd)
{
    const cCheckIdCard check;
    // 17 characters is one short of the long form, and the 12-character text breaks off after the
    // month, before the day that Check18 would look for.
    for (std::string_view text : {"", "1", "11010519491231002", "110105194912"}) {
        EXPECT_FALSE(check.Check18(text)) << text;
        EXPECT_FALSE(check.CheckDigit18(text)) << text;
        EXPECT_FALSE(check.Check15(text)) << text;
    }
}
