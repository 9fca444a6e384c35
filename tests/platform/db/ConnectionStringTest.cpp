/*
 * Pins down the connection string grammar: what parse accepts and refuses, what toString writes,
 * and what redacted hides. Well-formed text is covered by a table in which each row looks up one
 * key, malformed text by a list in which every entry must fail. Writing is checked by the round
 * trip through parse rather than against fixed text, so the quoting style is left open.
 */
#include "platform/db/ConnectionString.h"

#include <gtest/gtest.h>

using platform::db::ConnectionString;

namespace {

// One input and one lookup in it. An expected empty string differs from nullptr: the first needs
// the key present with no text, the second needs it absent.
struct ParseCase
{
    const char* name;
    const char* text;
    const char* key;
    const char* expected; // nullptr: the key is missing
};

// clang-format off
const ParseCase parseCases[] = {
    {"plain",                 "Provider=VFPOLEDB;Data Source=C:\\roster",         "Data Source", "C:\\roster"},
    {"key case",              "provider=VFPOLEDB",                                "PROVIDER",    "VFPOLEDB"},
    {"blanks trimmed",        "  Provider =  MSDASQL.1 ; DSN= x ",                "Provider",    "MSDASQL.1"},
    {"empty quoted value",    "Password=\"\";Collating Sequence=\"\"",            "Password",    ""},
    {"quoted semicolon",      "Password=\"a;b\";User ID=u",                       "Password",    "a;b"},
    {"doubled quote",         "Password=\"say \"\"hi\"\"\"",                      "Password",    "say \"hi\""},
    {"single quotes",         "Password='it''s'",                                 "Password",    "it's"},
    {"quoted keeps blanks",   "Password=\"  x  \"",                               "Password",    "  x  "},
    {"literal equals in key", "a==b=1",                                           "a=b",         "1"},
    {"later duplicate wins",  "DSN=one;dsn=two",                                  "DSN",         "two"},
    {"empty pairs ignored",   ";;DSN=x;;",                                        "DSN",         "x"},
    {"missing key",           "Provider=VFPOLEDB",                                "Data Source", nullptr},
    {"chinese path",          "Data Source=D:\\花名册\\a.mdb",                      "Data Source", "D:\\花名册\\a.mdb"},
    {"equals inside value",   "Extended Properties=\"DRIVER={SQLite3};DATABASE=/t/x.db\"", "Extended Properties", "DRIVER={SQLite3};DATABASE=/t/x.db"},
};
// clang-format on

} // namespace

TEST(ConnectionString, ParsesPairs)
{
    for (const auto& c : parseCases) {
        // Names the table row in any failure below, since all rows share these assertions.
        SCOPED_TRACE(c.name);
        const auto parsed = ConnectionString::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.ok()) << parsed.error().message.toStdString();
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(parsed->contains(key), c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(parsed->value(key), QString::fromUtf8(c.expected));
        }
    }
}

TEST(ConnectionString, RefusesMalformedText)
{
    const char* bad[] = {
        "Password=\"open",       // unterminated quote
        "Password=\"a\"b;DSN=x", // text after the closing quote
        "Provider",              // no "="
        "=value",                // no key
        "DSN=x;hush1",           // a password typed without its key
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        const auto parsed = ConnectionString::parse(QString::fromUtf8(text));
        ASSERT_FALSE(parsed.ok());
        // The error has to say where the text breaks but must not quote it: in the last entry the
        // offending piece is itself a password.
        EXPECT_TRUE(parsed.error().message.contains(QStringLiteral("position")));
        EXPECT_FALSE(parsed.error().message.contains(QStringLiteral("hush1")));
    }
}

TEST(ConnectionString, WritesWhatItReadsBack)
{
    ConnectionString cs;
    cs.set(QStringLiteral("Provider"), QStringLiteral("MSDASQL.1"));
    // Holds the separator and both kinds of quote, so neither quote style can carry it without
    // doubling.
    cs.set(QStringLiteral("Password"), QStringLiteral("a;\"b'"));
    // The outer blanks survive only if written inside quotes, as parse trims unquoted values.
    cs.set(QStringLiteral("Data Source"), QStringLiteral(" lead and trail "));
    // Has to be written as x==y=1, or the key would be read back as x.
    cs.set(QStringLiteral("x=y"), QStringLiteral("1"));
    cs.set(QStringLiteral("Empty"), QString());
    const auto back = ConnectionString::parse(cs.toString());
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(back->items(), cs.items());
}

TEST(ConnectionString, RedactsEverySecret)
{
    const auto cs = ConnectionString::parse(QStringLiteral("Provider=MSDASQL.1;Password=s3cret;User ID=clerk;"
                                                           "Extended Properties=\"DSN=css;UID=clerk;PWD=inner9\""));
    ASSERT_TRUE(cs.ok());
    EXPECT_TRUE(cs->hasCredentials());
    // The second password sits inside the quoted Extended Properties value, so redaction has to
    // reach into nested pairs; the user name may stay visible.
    const QString shown = cs->redacted();
    EXPECT_FALSE(shown.contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(shown.contains(QStringLiteral("inner9")));
    EXPECT_TRUE(shown.contains(QStringLiteral("clerk")));

    // A password key with an empty value doesn't count as a credential.
    const auto noSecret = ConnectionString::parse(QStringLiteral("Provider=VFPOLEDB;Password=\"\""));
    ASSERT_TRUE(noSecret.ok());
    EXPECT_FALSE(noSecret->hasCredentials());
}
