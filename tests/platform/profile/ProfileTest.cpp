/*
 * Checks how INI files in GBK are read and written: sections and keys are found without regard to
 * case, values are cut to a buffer size in bytes or turned into integers, and writes touch only
 * the lines they must. Most tests go through functions that take a file path for each call, while
 * the IniFile tests parse or build a file in memory, change it and save it. The fixture writes the
 * same sample file before each of its tests. Many expectations compare whole files byte by byte,
 * so line ends, blanks and the spelling of keys all count.
 */
#include "platform/profile/Profile.h"

#include "tests/support/ProgramFolder.h"

#include "platform/profile/IniFile.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <climits>
#include <thread>

using namespace platform;
using testsupport::ProgramFolder;

namespace {

// The encoder is looked up by name, which for GBK needs a Qt built with ICU. What encode() returns
// is only converted to bytes by the return, while the encoder still exists.
QByteArray gbk(const QString& text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

// A settings file as operators and older versions left them: comments, keys
// before any section, odd blanks, duplicates, LF and CR LF line ends.
QByteArray sampleFile()
{
    // Several tests depend on these exact lines: the table of string reads, the count of 13 keys
    // and the byte comparisons after writing. The IP line is the one that ends in a bare LF.
    return gbk(QStringLiteral("; written by hand\r\n"
                              "orphan=before any section\r\n"
                              "[setting]\r\n"
                              "Open = 1 \r\n"
                              "IP=  \"192.168.0.1\"  \n"
                              "port='9080'\r\n"
                              "quote=\"\r\n"
                              "mixed=\"a'\r\n"
                              "empty=\r\n"
                              "dup=first\r\n"
                              "DUP=second\r\n"
                              "noequals\r\n"
                              "; note=not a key\r\n"
                              "name=张三丰\r\n"
                              "\tIndented = yes\r\n"
                              "wide=　全角　\r\n"
                              "path=c:\\xwPhoto\\\r\n"
                              "inline=v ; no comment\r\n"
                              "[Setting]\r\n"
                              "late=second section of the same name\r\n"
                              "[ handnaming ]\r\n"
                              "open=0\r\n"));
}

class ProfileTest : public ::testing::Test
{
protected:
    // Writing the file anew for each test lets a test change it freely.
    void SetUp() override { folder.writeFile(u"xwpicrd.ini", sampleFile()); }

    QString file() const { return folder.filePath(u"xwpicrd.ini"); }

    ProgramFolder folder{ProgramFolder::Contents::Empty};
};

} // namespace

TEST_F(ProfileTest, ReadsStringsByTheWindowsRules)
{
    // The buffer counts bytes and includes one for the terminator, as in the Windows call. A
    // buffer of 6 leaves 5 bytes, so 张三 with its 4 bytes fits and the third character does not; a
    // buffer of 4 leaves 3 bytes and gives 张. With 0 or 1 there is no room for text, and the
    // result is empty instead of the default.
    struct Case
    {
        const char* section;
        const char* key;
        const char* defaultValue;
        qsizetype buffer;
        const char* expected;
    };
    // clang-format off
    const Case cases[] = {
        {"setting",    "open",          "d",      100, "1"},             // key case, blanks around the value
        {"SETTING",    "OPEN",          "d",      100, "1"},             // section case
        {"setting",    "ip",            "d",      100, "192.168.0.1"},   // blanks, then quotes
        {"setting",    "port",          "d",      100, "9080"},          // single quotes
        {"setting",    "quote",         "d",      100, "\""},            // one quote is no pair
        {"setting",    "mixed",         "d",      100, "\"a'"},          // quotes must match
        {"setting",    "empty",         "d",      100, ""},              // present but empty: no default
        {"setting",    "dup",           "d",      100, "first"},         // the first line of a key wins
        {"setting",    "noequals",      "d",      100, "d"},             // a line without "=" is no value
        {"setting",    "; note",        "d",      100, "d"},             // comments are not keys
        {"setting",    "indented",      "d",      100, "yes"},
        {"setting",    "wide",          "d",      100, "　全角　"},       // full-width blanks are text
        {"setting",    "path",          "d",      100, "c:\\xwPhoto\\"},
        {"setting",    "inline",        "d",      100, "v ; no comment"},  // ";" starts a comment only at the line start
        {"setting",    "late",          "d",      100, "d"},             // only the first section counts
        {"handnaming", "open",          "d",      100, "0"},             // blanks inside the brackets
        {"setting",    "orphan",        "d",      100, "d"},             // keys before any section belong to none
        {"nosection",  "open",          "d",      100, "d"},
        {"setting",    "missing",       "dflt  ", 100, "dflt"},          // trailing blanks of the default go
        {"setting",    "missing",       " d",     100, " d"},            // leading ones stay
        {"setting",    "missing",       "abcdef",   4, "abc"},           // the default is cut too
        // Buffer cuts count GBK bytes and never split a character: 张三丰 is 6 bytes.
        {"setting",    "name",          "d",        7, "张三丰"},
        {"setting",    "name",          "d",        6, "张三"},
        {"setting",    "name",          "d",        5, "张三"},
        {"setting",    "name",          "d",        4, "张"},
        {"setting",    "name",          "d",        2, ""},
        {"setting",    "name",          "d",        1, ""},
        {"setting",    "name",          "d",        0, ""},
        {"setting",    "name",          "d",       profile::Unbounded, "张三丰"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + " buffer " + std::to_string(c.buffer));
        EXPECT_EQ(profile::getString(file(),
                                     QString::fromUtf8(c.section),
                                     QString::fromUtf8(c.key),
                                     QString::fromUtf8(c.defaultValue),
                                     c.buffer),
                  QString::fromUtf8(c.expected));
    }
}

TEST_F(ProfileTest, AHundredByteBufferHoldsNinetyNineBytes)
{
    folder.writeFile(u"long.ini",
                     "[setting]\r\nv=" + QByteArray(120, 'a') + "\r\nw=" + QByteArray(98, 'b') +
                         gbk(QStringLiteral("张")) + "\r\n");
    const QString path = folder.filePath(u"long.ini");
    // The file holds 120 bytes for this key, and one of the 100 in the buffer goes to the
    // terminator.
    EXPECT_EQ(profile::getString(path, u"setting", u"v", u"", 100), QString(99, u'a'));
    // 98 bytes and a two-byte character make 100: the character does not fit whole.
    EXPECT_EQ(profile::getString(path, u"setting", u"w", u"", 100), QString(98, u'b'));
}

TEST_F(ProfileTest, GbkTrailBytesThatLookLikeBracketsAreText)
{
    // 乚 is 81 5D and 腫 is C4 5B: read as bytes they would end or open a section.
    const QString path = folder.filePath(u"edge.ini");
    // 5D is the code of "]" and 5B that of "[", so the parser has to step over whole characters
    // when it looks for brackets. The euro sign and the private-use character U+E000 are here
    // because they must survive the way through GBK as well.
    folder.writeFile(u"edge.ini", gbk(QStringLiteral("[乚]\r\n腫=礬\r\n乕=€\r\nuser=\uE000\r\n[腯]\r\nk=v\r\n")));
    EXPECT_EQ(profile::sectionNames(path), (QStringList{QStringLiteral("乚"), QStringLiteral("腯")}));
    EXPECT_EQ(profile::getString(path, u"乚", u"腫", u"", 100), QStringLiteral("礬"));
    EXPECT_EQ(profile::getString(path, u"乚", u"乕", u"", 100), QStringLiteral("€"));
    EXPECT_EQ(profile::getString(path, u"乚", u"user", u"", 100), QStringLiteral("\uE000"));
    // A buffer of 2 leaves one byte, which is half of this character, so nothing is returned.
    EXPECT_EQ(profile::getString(path, u"乚", u"腫", u"", 2), QString());
    EXPECT_EQ(profile::getString(path, u"腯", u"k", u"", 100), QStringLiteral("v"));

    // The new key must land at the end of the first section, just before the next header. A
    // bracket wrongly seen inside a character would move that place.
    ASSERT_TRUE(profile::writeString(path, u"乚", u"乗", u"昡").ok());
    EXPECT_EQ(folder.readFile(u"edge.ini"),
              gbk(QStringLiteral("[乚]\r\n腫=礬\r\n乕=€\r\nuser=\uE000\r\n乗=昡\r\n[腯]\r\nk=v\r\n")));
}

TEST_F(ProfileTest, AMissingFileGivesTheDefaults)
{
    const QString missing = folder.filePath(u"none.ini");
    EXPECT_EQ(profile::getString(missing, u"setting", u"open", u"", 100), QString());
    EXPECT_EQ(profile::getString(missing, u"setting", u"open", u"0", 100), QStringLiteral("0"));
    // findString tells a missing value from an empty one. getString with an empty default gives an
    // empty string for both.
    EXPECT_EQ(profile::findString(missing, u"setting", u"open"), std::nullopt);
    EXPECT_EQ(profile::getInt(missing, u"setting", u"open", 7), 7);
    EXPECT_TRUE(profile::sectionNames(missing).isEmpty());
}

TEST_F(ProfileTest, ListsSectionsAndKeysAsWindowsEnumeratesThem)
{
    // Names come back in file order and as the file spells them. The two sections that differ only
    // in case are both listed, and the blanks inside the brackets are gone.
    EXPECT_EQ(profile::sectionNames(file()),
              (QStringList{QStringLiteral("setting"), QStringLiteral("Setting"), QStringLiteral("handnaming")}));
    EXPECT_EQ(profile::keyNames(file(), u"handnaming"), QStringList{QStringLiteral("open")});
    // Only the first matching section is listed, so the key of the later [Setting] is not among
    // these.
    const QStringList keys = profile::keyNames(file(), u"SETTING");
    EXPECT_EQ(keys.first(), QStringLiteral("Open"));
    EXPECT_FALSE(keys.contains(QStringLiteral("noequals")));
    EXPECT_FALSE(keys.contains(QStringLiteral("; note")));
    // The 13 include both dup and DUP: listing keeps duplicates, although reading a value uses
    // only the first.
    EXPECT_EQ(keys.size(), 13);
}

// The leading digits are counted in 32 bits and the result is read as signed. 2147483648 is 2^31,
// which sets only the sign bit and so gives INT_MIN; -4294967297 has the magnitude 2^32 + 1, which
// wraps to 1 and becomes -1. The default is used only for a missing or empty value, while text
// without leading digits counts as 0.
TEST_F(ProfileTest, ReadsIntegersAsGetPrivateProfileIntDoes)
{
    struct Case
    {
        const char* value; // nullptr: no such key
        int expected;
    };
    // clang-format off
    const Case cases[] = {
        {"1",            1},
        {"+1",           1},
        {"-1",           -1},
        {" 12 ",         12},
        {"\"7\"",        7},            // quotes go first
        {"12.7",         12},           // leading digits only
        {"42A94967297",  42},
        {"B4294967297",  0},            // no leading digit: 0, not the default
        {"abc",          0},
        {"4294967296",   0},            // counted modulo 2^32
        {"4294967297",   1},
        {"-4294967297",  -1},
        {"2147483648",   INT_MIN},
        {"0x10",         16},           // the lower-case prefixes choose the base
        {"0X10",         0},
        {"0o17",         15},
        {"0b101",        5},
        {"010",          10},           // a leading zero is no octal
        {"-0x1",         -1},
        {"",             55},           // empty: the default
        {nullptr,        55},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        QByteArray content = "[s]\r\n";
        // For nullptr the section is still written, so the case tests a missing key and not a
        // missing file.
        if (c.value)
            content += QByteArray("k=") + c.value + "\r\n";
        folder.writeFile(u"int.ini", content);
        // The file spells the section and the key in lower case, so each row also checks that case
        // is ignored.
        EXPECT_EQ(profile::getInt(folder.filePath(u"int.ini"), u"S", u"K", 55), c.expected);
    }
}

TEST_F(ProfileTest, WritingAKeyChangesOnlyItsLine)
{
    // The section and key are given in capitals on purpose: they must find the existing line and
    // not add a second one.
    ASSERT_TRUE(profile::writeString(file(), u"SETTING", u"OPEN", u"0").ok());
    QByteArray expected = sampleFile();
    // The line keeps the file's spelling of the key; nothing else moves.
    expected.replace("Open = 1 \r\n", "Open=0\r\n");
    EXPECT_EQ(folder.readFile(u"xwpicrd.ini"), expected);

    ASSERT_TRUE(profile::writeString(file(), u"setting", u"ip", u"10.0.0.2").ok());
    // The quotes and blanks of the old value go, but the line keeps its bare LF and is not changed
    // to CR LF. The expected bytes still contain the first edit, so a write that undid it would
    // show.
    expected.replace("IP=  \"192.168.0.1\"  \n", "IP=10.0.0.2\n");
    EXPECT_EQ(folder.readFile(u"xwpicrd.ini"), expected);
    EXPECT_EQ(profile::getString(file(), u"setting", u"ip", u"", 100), QStringLiteral("10.0.0.2"));
}

TEST_F(ProfileTest, NewKeysGoAtTheEndOfTheirSectionAndNewSectionsAtTheEndOfTheFile)
{
    folder.writeFile(u"a.ini", "[App1]\r\nkey1=string1\r\n\r\n[App2]\r\nkey4=string4");
    const QString path = folder.filePath(u"a.ini");
    // The key goes after the last line with content, in front of the blank line that separates the
    // sections.
    ASSERT_TRUE(profile::writeString(path, u"app1", u"key2", u"string2").ok());
    // The last line of the file has no line end, so one must be added first. Otherwise the new key
    // would run into the value string4.
    ASSERT_TRUE(profile::writeString(path, u"App2", u"key5", u"学生").ok());
    // An empty value is written as "key6=" and does not delete the key. The new section follows
    // directly, with no blank line before it.
    ASSERT_TRUE(profile::writeString(path, u"App3", u"key6", u"").ok());
    EXPECT_EQ(folder.readFile(u"a.ini"),
              "[App1]\r\nkey1=string1\r\nkey2=string2\r\n\r\n[App2]\r\nkey4=string4\r\nkey5=" +
                  gbk(QStringLiteral("学生")) + "\r\n[App3]\r\nkey6=\r\n");
    EXPECT_EQ(profile::getString(path, u"app2", u"KEY5", u"", 100), QStringLiteral("学生"));
}

TEST_F(ProfileTest, WritingCreatesTheFileAndDeletingRemovesKeysAndSections)
{
    const QString path = folder.filePath(u"entrydesk.ini");
    // There is no file yet, and this first write creates both it and the section.
    ASSERT_TRUE(profile::writeString(path, u"setting", u"namefield", u"SFZH").ok());
    ASSERT_TRUE(profile::writeString(path, u"setting", u"idnum", u"110101199003071234").ok());
    ASSERT_TRUE(profile::writeString(path, u"other", u"a", u"1").ok());
    EXPECT_EQ(folder.readFile(u"entrydesk.ini"),
              QByteArray("[setting]\r\nnamefield=SFZH\r\nidnum=110101199003071234\r\n[other]\r\na=1\r\n"));

    ASSERT_TRUE(profile::deleteKey(path, u"SETTING", u"NameField").ok());
    EXPECT_EQ(folder.readFile(u"entrydesk.ini"),
              QByteArray("[setting]\r\nidnum=110101199003071234\r\n[other]\r\na=1\r\n"));
    // The key is already gone, and deleting it again still counts as success.
    ASSERT_TRUE(profile::deleteKey(path, u"setting", u"namefield").ok());
    // The section goes together with the key it still holds, while the section after it stays as
    // it was.
    ASSERT_TRUE(profile::deleteSection(path, u"Setting").ok());
    EXPECT_EQ(folder.readFile(u"entrydesk.ini"), QByteArray("[other]\r\na=1\r\n"));

    const QString missing = folder.filePath(u"missing.ini");
    // Deleting from a missing file has nothing to do and succeeds, but it must not leave an empty
    // file behind.
    ASSERT_TRUE(profile::deleteKey(missing, u"s", u"k").ok());
    ASSERT_TRUE(profile::deleteSection(missing, u"s").ok());
    EXPECT_FALSE(folder.exists(u"missing.ini"));
}

TEST_F(ProfileTest, RefusesWhatWouldReadBackAsOtherLines)
{
    struct Case
    {
        const char* label;
        QString section;
        QString key;
        QString value;
    };
    // Each of these would change its meaning in the file. The key "a=b" with the value 1 gives the
    // line "a=b=1", which reads back as key a with the value "b=1"; the first value would add a
    // line "open=1" of its own; ";a" would turn into a comment and "[a]" into a section header.
    // The last case has no GBK bytes at all, so it would be lost or replaced.
    const Case cases[] = {
        {"line break in the value", QStringLiteral("setting"), QStringLiteral("idnum"), QStringLiteral("1\r\nopen=1")},
        {"line feed in the value", QStringLiteral("setting"), QStringLiteral("idnum"), QStringLiteral("1\n[x]")},
        {"line break in the key", QStringLiteral("setting"), QStringLiteral("a\nb"), QStringLiteral("1")},
        {"equals in the key", QStringLiteral("setting"), QStringLiteral("a=b"), QStringLiteral("1")},
        {"comment key", QStringLiteral("setting"), QStringLiteral(";a"), QStringLiteral("1")},
        {"bracket key", QStringLiteral("setting"), QStringLiteral("[a]"), QStringLiteral("1")},
        {"bracket in the section", QStringLiteral("a]b"), QStringLiteral("k"), QStringLiteral("1")},
        {"text GBK cannot hold", QStringLiteral("setting"), QStringLiteral("name"), QStringLiteral("😀")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(profile::writeString(file(), c.section, c.key, c.value).ok());
        // The refusal has to come before any byte is written. This also gives each case the same
        // file to start from.
        EXPECT_EQ(folder.readFile(u"xwpicrd.ini"), sampleFile());
    }
}

TEST_F(ProfileTest, AFileThatCannotBeReadIsNotOverwritten)
{
    // A folder under this name is something that exists but cannot be read as a file, even for
    // root, whom permission bits would not stop. It must not be taken for a missing file, which a
    // write would create.
    folder.makeFolder(u"xwip.ini");
    const Status status = profile::writeString(folder.filePath(u"xwip.ini"), u"handnaming", u"open", u"1");
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().message.contains(folder.filePath(u"xwip.ini")));
}

TEST_F(ProfileTest, TwoThreadsWritingOneFileLoseNoKey)
{
    const QString path = folder.filePath(u"picprintset.ini");
    // Each thread uses its own key prefix, so no write replaces another key on purpose. If two
    // calls could overlap between reading and saving, the later save would drop the other's key
    // and the count would fall below 2 * 40 = 80.
    const auto writeKeys = [&](const QString& prefix) {
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(profile::writeString(path, u"fields", prefix + QString::number(i), QString::number(i)).ok());
    };
    std::thread first(writeKeys, QStringLiteral("a"));
    std::thread second(writeKeys, QStringLiteral("b"));
    // The lambda refers to the local path, so both threads must end before the test returns, and
    // the checks need the finished file.
    first.join();
    second.join();
    EXPECT_EQ(profile::keyNames(path, u"fields").size(), 80);
    EXPECT_EQ(profile::getInt(path, u"fields", u"b39", -1), 39);
}

TEST(IniFile, SeveralChangesAreSavedInOneReplace)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    const QString path = folder.filePath(u"picprintset.ini");
    // The object starts empty, and the changes stay in memory until save() writes them.
    profile::IniFile ini;
    ASSERT_TRUE(ini.setValue(u"pic", u"picname", u"/photos/a.jpg").ok());
    ASSERT_TRUE(ini.setValue(u"fields", u"XM", u"张三").ok());
    // The section pic already exists, so this key joins it there, although fields was added in
    // between. Sections stay in the order of their first use.
    ASSERT_TRUE(ini.setValue(u"pic", u"IsZoomPic", u"1").ok());
    ASSERT_TRUE(ini.save(path).ok());
    EXPECT_EQ(folder.readFile(u"picprintset.ini"),
              "[pic]\r\npicname=/photos/a.jpg\r\nIsZoomPic=1\r\n[fields]\r\nXM=" + gbk(QStringLiteral("张三")) +
                  "\r\n");

    const Result<profile::IniFile> loaded = profile::IniFile::load(path);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->value(u"FIELDS", u"xm"), QStringLiteral("张三"));
    // Loading keeps the bytes as they are, so saving an unchanged file would not reformat it.
    EXPECT_EQ(loaded->bytes(), folder.readFile(u"picprintset.ini"));
}

// The inputs break off in the middle of headers, keys, quotes and two-byte characters. In the last
// one the lead byte D5 stands before "]", which can also be its trail byte and so may swallow the
// end of the header. The input with zero bytes needs its length given, since it would otherwise
// end at the first zero; the 12 bytes are its 11 characters and the terminator of the literal.
TEST(IniFile, ParsesTruncatedAndLyingBytesWithoutHarm)
{
    // clang-format off
    const QByteArray inputs[] = {
        "[", "[]", "[a", "]", "=", "==", "[s]\r\n=", "[s]\r\n=v", "\r", "\n\n\n", "[s]\r", "[s]\r\nk=\"",
        QByteArray("\x00[s]\x00\r\nk=\x00v", 12), "\xff\xfe[s]\r\nk=v", "[s]\r\nk=\xd5", "[\xd5]\r\n\xd5=\xd5\r\n",
    };
    // clang-format on
    for (const QByteArray& input : inputs) {
        // The input is shown in hex, because many of these bytes cannot be printed as text.
        SCOPED_TRACE(input.toHex().toStdString());
        profile::IniFile ini = profile::IniFile::parse(input);
        EXPECT_EQ(ini.bytes(), input); // reading alone never changes a byte
        // The results of these two calls do not matter here. They only have to return, whatever
        // the bytes are.
        ini.value(u"s", u"k");
        ini.keyNames(u"s");
        // Setting a value must work for each input, even for "[", which has no section of this
        // name to put it in.
        EXPECT_TRUE(ini.setValue(u"s", u"k", u"v").ok());
        EXPECT_EQ(ini.value(u"s", u"k"), QStringLiteral("v"));
    }
    // An empty key name is a key like any other.
    EXPECT_EQ(profile::IniFile::parse("[s]\r\n=val_no_key\r\n").value(u"s", u""), QStringLiteral("val_no_key"));
}

TEST_F(ProfileTest, ASettingsFileOfTenMegabytesGivesTheDefaultsAndIsKept)
{
    // A settings file grown to 10 MB: its keys are not read, and writing
    // refuses rather than rewrite what it cannot read.
    const QByteArray huge = sampleFile() + "x=" + QByteArray(10 * 1024 * 1024, 'y') + "\r\n";
    folder.writeFile(u"xwpicrd.ini", huge);
    // The file still begins with the sample lines, where open is 1. Getting the default here shows
    // that no part of the file was used.
    EXPECT_EQ(profile::getString(file(), u"setting", u"open", u"0", 100), QStringLiteral("0"));
    EXPECT_EQ(profile::getInt(file(), u"setting", u"open", 7), 7);
    EXPECT_TRUE(profile::sectionNames(file()).isEmpty());
    // The read functions fall back to defaults without a word, while writeString and load report
    // the error. A caller that must know why it got a default has to use load.
    const Status written = profile::writeString(file(), u"setting", u"open", u"1");
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().message.contains(file())) << written.error().message.toStdString();
    EXPECT_EQ(folder.readFile(u"xwpicrd.ini"), huge);
    const auto ini = profile::IniFile::load(file());
    ASSERT_FALSE(ini.ok());
}
