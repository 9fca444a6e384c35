/*
 * Checks how the fixed-width GBK buffers of an identity card record become nine strings in a set
 * order, and which card numbers pass the validity check. The records are filled by hand, so no
 * card reader is involved.
 */
#include "snapdesk/shell/IdCardRecord.h"

#include "platform/gbk/Gbk.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// N is deduced from the array, so each field is checked against its own width. The text must be
// shorter than the field: the bytes after it stay zero from the caller's record{} and end the
// string.
template <size_t N> void put(char (&field)[N], const QString& text)
{
    const QByteArray bytes = platform::gbk::toGbkLossy(text);
    ASSERT_LT(static_cast<size_t>(bytes.size()), N);
    std::memcpy(field, bytes.constData(), static_cast<size_t>(bytes.size()));
}

TEST(IdCardRecord, FieldsComeInTheMainWindowsOrder)
{
    SynCardRecord record{};
    put(record.name, u"周八"_qs);
    put(record.sex, u"男"_qs);
    put(record.nation, u"汉"_qs);
    put(record.born, u"1999-01-01"_qs);
    put(record.address, u"浙江省杭州市西湖区"_qs);
    put(record.idNumber, u"330102199901010018"_qs);
    put(record.grantDept, u"杭州市公安局"_qs);
    put(record.userLifeBegin, u"2020.01.01"_qs);
    put(record.userLifeEnd, u"长期"_qs);
    const std::array<QString, 9> expected = {u"周八"_qs,
                                             u"330102199901010018"_qs,
                                             u"男"_qs,
                                             u"汉"_qs,
                                             u"1999-01-01"_qs,
                                             u"浙江省杭州市西湖区"_qs,
                                             u"杭州市公安局"_qs,
                                             u"2020.01.01"_qs,
                                             u"长期"_qs};
    EXPECT_EQ(snapdesk::cardFields(record), expected);
}

// A reader that leaves no terminating zero: each field is read to its own
// width and no further; a double-byte character cut at the end is dropped.
TEST(IdCardRecord, UnterminatedFieldsStopAtTheirWidth)
{
    auto record = std::make_unique<SynCardRecord>();
    std::memset(record.get(), 'A', sizeof *record);
    // A letter of its own makes a read past the field visible, as the neighbours hold A. The field
    // is six bytes wide: five S and a lone lead byte, which is dropped, leaving five characters.
    std::memset(record->sex, 'S', sizeof record->sex);
    record->sex[sizeof record->sex - 1] = static_cast<char>(0xB0); // a lead byte without its trail
    std::memset(record->userLifeEnd, '9', sizeof record->userLifeEnd);
    const auto fields = snapdesk::cardFields(*record);
    EXPECT_EQ(fields[0], QString(32, u'A'));
    EXPECT_EQ(fields[2], QString(5, u'S'));
    EXPECT_EQ(fields[5], QString(72, u'A'));
    EXPECT_EQ(fields[8], QString(18, u'9')) << "the last field ends at its width, not at the next zero";
}

// The last of 18 characters is a check digit: for 330102199901010018 the weighted sum of the first
// 17 is 169, 169 mod 11 is 4, and 4 stands for 8, so the same number ending in 2 fails.
// Fifteen-digit numbers carry no check digit and pass. A lower-case x, a full-width digit and
// trailing text are refused.
TEST(IdCardRecord, CardNumbersThatFailTheCheck)
{
    // clang-format off
    const struct { const char16_t* number; bool valid; } cases[] = {
        {u"330102199901010018", true},
        {u"11010519491231002X", true},
        {u"11010519491231002x", false},
        {u"330102990101001", true},
        {u"330102199901010012", false},
        {u"33010219990101001８", false},
        {u"330102199901010018啊", false},
        {u"../../x", false},
        {u"", false},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(snapdesk::cardNumberValid(QString::fromUtf16(c.number)), c.valid)
            << QString::fromUtf16(c.number).toStdString();
}

} // namespace
