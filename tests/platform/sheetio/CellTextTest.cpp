#include "platform/sheetio/CellText.h"

#include <gtest/gtest.h>

using namespace platform::sheetio;

TEST(CellText, NumbersReadAsTheSpreadsheetShowsThem)
{
    // clang-format off
    const struct { double value; const char* text; } cases[] = {
        {0, "0"}, {34, "34"}, {-7, "-7"}, {1234.5, "1234.5"}, {0.1, "0.1"},
        {123456789012345.0, "123456789012345"},      // 15 digits: all of them
        {1e15, "1E+15"}, {1e16, "1E+16"},
        {110101199001011234.0, "1.10101199001011E+17"}, // beyond a double's digits
        {1.0 / 3.0, "0.333333333333333"},
        {-2.5e-7, "-2.5E-7"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numberText(c.value), QString::fromUtf8(c.text));
    }
}

TEST(CellText, SerialDatesUseTheFixedDateFormat)
{
    // clang-format off
    const struct { double serial; bool date1904; const char* text; } cases[] = {
        {1, false, "1900/01/01"},
        {59, false, "1900/02/28"},
        {60, false, "1900/02/29"},      // the 1900 system's phantom leap day
        {61, false, "1900/03/01"},
        {32874, false, "1990/01/01"},
        {31412.354224537, false, "1985/12/31 8:30:05"},
        {0.5, false, "12:00:00"},       // a time alone
        {0, true, "1904/01/01"},
        {1.25, true, "1904/01/02 6:00:00"},
        {0.99999999, false, "1900/01/01"}, // rounds up to the next midnight: no time part
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dateText(c.serial, c.date1904), QString::fromUtf8(c.text));
    }
}

TEST(CellText, DateFormatsAreToldApartFromNumberFormats)
{
    // clang-format off
    const struct { const char* code; bool date; } cases[] = {
        {"yyyy-mm-dd", true}, {"yyyy-mm-dd hh:mm:ss", true}, {"h:mm AM/PM", true}, {"[h]:mm", true},
        {"yyyy\"年\"m\"月\"d\"日\"", true}, {"General", false}, {"0.00", false}, {"#,##0", false},
        {"[Red]0.00", false}, {"\"day\"0", false}, {"\\d0", false}, {"0.00E+00", false}, {"0;[Red]-0", false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(isDateFormat(QString::fromUtf8(c.code)), c.date);
    }
    EXPECT_TRUE(isDateFormat(14));
    EXPECT_TRUE(isDateFormat(31)); // a Chinese edition's date format
    EXPECT_FALSE(isDateFormat(0));
    EXPECT_FALSE(isDateFormat(49)); // text
}
