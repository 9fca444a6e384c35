#include "platform/gbk/Gbk.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

struct RoundTrip
{
    const char* name;
    const char* utf8;
    const char* gbkHex;
};

// clang-format off
const RoundTrip roundTrips[] = {
    {"ascii",          "photo.jpg",       "70686f746f2e6a7067"},
    {"chinese",        "提示框",          "cce1cabebff2"},
    {"euro sign",      "€",               "80"},                 // single byte in code page 936
    {"user defined",   "\xee\x80\x80",    "aaa1"},               // U+E000, a user-defined code
    {"empty",          "",                ""},
    {"mixed",          "张3丰.JPG",       "d5c533b7e12e4a5047"},
};
// clang-format on

} // namespace

TEST(Gbk, RoundTripsTheCodePage)
{
    for (const auto& c : roundTrips) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.utf8);
        const auto encoded = gbk::toGbk(text);
        ASSERT_TRUE(encoded.ok()) << encoded.error().message.toStdString();
        EXPECT_EQ(encoded.value().toHex(), QByteArray(c.gbkHex));
        const auto decoded = gbk::fromGbk(hex(c.gbkHex));
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded.value(), text);
        EXPECT_EQ(gbk::byteLength(text), encoded.value().size());
    }
}

TEST(Gbk, StrictEncodeNamesTheCharacterGbkCannotHold)
{
    const QString text = QString::fromUtf8("张\u00e9\U0001F600");
    EXPECT_TRUE(gbk::canEncode(QString::fromUtf8("张\u00e9"))); // é is in GBK (a8a6)
    const auto encoded = gbk::toGbk(text);
    ASSERT_FALSE(encoded.ok());
    EXPECT_TRUE(encoded.error().message.contains(QString::fromUtf8("\U0001F600")));
    EXPECT_TRUE(encoded.error().message.contains(QStringLiteral("position 3")));
    EXPECT_FALSE(gbk::canEncode(text));
    EXPECT_EQ(gbk::toGbkLossy(text), hex("d5c5a8a63f"));
}

TEST(Gbk, StrictDecodeRefusesCutAndBadSequences)
{
    EXPECT_FALSE(gbk::fromGbk(hex("d6d0d6")).ok()); // second character cut in half
    EXPECT_FALSE(gbk::fromGbk(hex("8120")).ok());   // a lead byte without its trail byte
    EXPECT_TRUE(gbk::fromGbk(hex("d6d0")).ok());
    EXPECT_EQ(gbk::fromGbkLossy(hex("41d6")).left(1), QStringLiteral("A"));
}

struct Lossy
{
    const char* name;
    const char* bytesHex;
    const char16_t* expected;
};

// clang-format off
const Lossy lossyCases[] = {
    {"whole text",                 "41d6d0",   u"A\u4e2d"},
    {"trailing lone lead byte",    "41b0",     u"A\ufffd"},
    {"only a lead byte",           "b0",       u"\ufffd"},
    {"lead byte then ASCII",       "8120",     u"\ufffd "},
    {"bad pair, then a cut one",   "8120b0",   u"\ufffd \ufffd"},
    {"key then a lone lead byte",  "313130313031313939303033303731323334b0", u"110101199003071234\ufffd"},
};
// clang-format on

// A cut or bad sequence is never dropped: a key with a stray byte behind it
// must not read as the bare key.
TEST(Gbk, LossyDecodeMarksEveryBadByte)
{
    for (const auto& c : lossyCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbk::fromGbkLossy(hex(c.bytesHex)), QString::fromUtf16(c.expected));
    }
}

// A field cut at its width, or a line written cut, loses the half character
// at its end and nothing else.
TEST(Gbk, CutDecodeDropsOnlyTheHalfCharacterAtTheEnd)
{
    EXPECT_EQ(gbk::fromGbkCut(hex("d5c5c8")), QString::fromUtf8("张"));
    EXPECT_EQ(gbk::fromGbkCut(hex("d5c5")), QString::fromUtf8("张"));
    EXPECT_EQ(gbk::fromGbkCut(hex("8120b0")), QString::fromUtf16(u"\ufffd "));
    EXPECT_EQ(gbk::fromGbkCut(hex("b041")), QString::fromUtf16(u"\u7646"));
    EXPECT_EQ(gbk::fromGbkCut(hex("")), QString());
}

struct Cut
{
    const char* name;
    const char* bytesHex;
    qsizetype max;
    qsizetype expected;
};

// clang-format off
const Cut cuts[] = {
    {"nothing",              "d6d0cec4", 0,  0},
    {"inside first",         "d6d0cec4", 1,  0},
    {"after first",          "d6d0cec4", 2,  2},
    {"inside second",        "d6d0cec4", 3,  2},
    {"whole",                "d6d0cec4", 4,  4},
    {"more than whole",      "d6d0cec4", 9,  4},
    {"ascii then lead",      "41d6d0",   2,  1},
    {"trail byte is ascii",  "d641",     1,  0},   // 0x41 is a valid trail byte: D6 41 is one character
    {"lone lead at end",     "41d6",     2,  2},   // a lone lead byte at the very end counts as one byte
};
// clang-format on

TEST(Gbk, CutsOnCharacterBoundaries)
{
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbk::boundaryBefore(hex(c.bytesHex), c.max), c.expected);
        EXPECT_EQ(gbk::cutBytes(hex(c.bytesHex), c.max).size(), c.expected);
    }
}

TEST(Gbk, CutsTextToAByteBudget)
{
    const QString text = QString::fromUtf8("a提示框");
    EXPECT_EQ(gbk::cutText(text, 0), QString());
    EXPECT_EQ(gbk::cutText(text, 2), QStringLiteral("a"));
    EXPECT_EQ(gbk::cutText(text, 3), QString::fromUtf8("a提"));
    EXPECT_EQ(gbk::cutText(text, 6), QString::fromUtf8("a提示"));
    EXPECT_EQ(gbk::cutText(text, 100), text);
}
