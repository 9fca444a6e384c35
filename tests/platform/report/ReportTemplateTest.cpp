/*
 * Pins down what ReportTemplate accepts and refuses when it turns report XML into bands and
 * objects. One complete sample, Valid, serves twice: parsed whole, its sizes, defaults and object
 * kinds are checked; cut short at successive lengths, it has to be refused. A table of small
 * faulty templates feeds a parameterised test in which each entry has to fail with a message. The
 * last test goes through load instead of parse, to see that a missing file is reported by its
 * path.
 */
#include "platform/report/ReportTemplate.h"

#include <gtest/gtest.h>

using platform::report::ReportBand;
using platform::report::ReportObject;
using platform::report::ReportTemplate;

namespace {

// Some objects sit exactly on a limit and must still be accepted: the title text and the line end
// at x = 190, which is 210 less two margins of 10, and the line lies at y = 7, the lower edge of
// its 7 mm band.
const QByteArray Valid = QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<report width="210" height="297" margin="10" size="12">
  <band kind="title" height="30">
    <text name="lblTitle" x="0" y="0" w="190" h="10" size="14" bold="1" align="center">照片拍摄统计表</text>
    <text name="lblCount" x="20" y="12" w="20" h="8">0</text>
  </band>
  <band kind="pageheader" height="8">
    <text x="0" y="0" w="42" h="8" frame="1">编号</text>
  </band>
  <band kind="detail" height="7">
    <text x="0" y="0" w="42" h="7" frame="1">[fld0]</text>
    <line x="0" y="7" w="190" h="0" linewidth="0.5"/>
    <picture name="Picture1" x="150" y="0" w="30" h="7"/>
    <checkbox name="CB1" x="100" y="1" w="4" h="4" checked="1"/>
  </band>
</report>)");

TEST(ReportTemplateTest, ReadsPageBandsAndObjects)
{
    const auto parsed = ReportTemplate::parse(Valid);
    ASSERT_TRUE(parsed) << parsed.error().message.toStdString();
    EXPECT_DOUBLE_EQ(parsed->pageWidth, 210);
    // Both margins come off the height: 297 - 2 * 10 = 277.
    EXPECT_DOUBLE_EQ(parsed->printableHeight(), 277);
    ASSERT_EQ(parsed->bands.size(), 3u);
    const ReportBand* title = parsed->band(ReportBand::Kind::Title);
    ASSERT_NE(title, nullptr);
    ASSERT_EQ(title->objects.size(), 2u);
    EXPECT_EQ(title->objects[0].text, u"照片拍摄统计表"_qs);
    EXPECT_TRUE(title->objects[0].bold);
    EXPECT_DOUBLE_EQ(title->objects[0].fontSize, 14);
    EXPECT_DOUBLE_EQ(title->objects[1].fontSize, 12); // the report's size
    EXPECT_TRUE(title->objects[0].alignment & Qt::AlignHCenter);
    const ReportBand* detail = parsed->band(ReportBand::Kind::Detail);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->objects[1].kind, ReportObject::Kind::Line);
    EXPECT_EQ(detail->objects[2].kind, ReportObject::Kind::Picture);
    EXPECT_EQ(detail->objects[3].kind, ReportObject::Kind::CheckBox);
    EXPECT_TRUE(detail->objects[3].checked);
}

TEST(ReportTemplateTest, PageBandTakesThePrintableArea)
{
    const auto parsed = ReportTemplate::parse(
        R"(<report width="100" height="80" margin="5"><band kind="page"><text x="0" y="60" w="90" h="10">x</text></band></report>)");
    ASSERT_TRUE(parsed) << parsed.error().message.toStdString();
    // The band gives no height, so it gets 80 - 2 * 5 = 70, and the text, ending at 60 + 10 = 70,
    // just fits.
    EXPECT_DOUBLE_EQ(parsed->bands.at(0).height, 70);
}

// SANITIZE: every cut of a valid template is refused, none crashes.
TEST(ReportTemplateTest, EveryTruncationIsRefused)
{
    // Cuts run from the empty document to one byte short of where the closing root tag starts.
    // They count bytes, so some fall inside the multi-byte UTF-8 characters of the title.
    const qsizetype end = Valid.lastIndexOf("</report>");
    for (qsizetype length = 0; length < end; ++length) {
        const auto parsed = ReportTemplate::parse(Valid.left(length));
        EXPECT_FALSE(parsed) << "accepted a template cut at " << length;
    }
}

// The text in what also becomes the test's name, so two entries must still differ once their
// punctuation is replaced. xml is a plain C string and ends at its first zero byte.
struct Lying
{
    const char* what;
    const char* xml;
};

class LyingTemplateTest : public ::testing::TestWithParam<Lying>
{
};

// SANITIZE: templates that lie about their sizes or shape are refused whole.
TEST_P(LyingTemplateTest, IsRefused)
{
    const auto parsed = ReportTemplate::parse(QByteArray(GetParam().xml));
    // Some entries lie just past a limit: margins of 10 leave 20 - 2 * 10 = 0 of the page, a band
    // of 81 exceeds 100 - 2 * 10 = 80, and a text ending at 4 + 2 = 6 overruns a band of 5.
    ASSERT_FALSE(parsed);
    EXPECT_FALSE(parsed.error().message.isEmpty());
}

// clang-format off
const Lying LyingCases[] = {
    {"empty", ""},
    {"binary", "\x01\x02\xff\xfe<report>"},
    {"other root", "<html/>"},
    {"negative page", R"(<report width="-210"/>)"},
    {"huge page", R"(<report width="1e300"/>)"},
    {"nan page", R"(<report height="nan"/>)"},
    {"page as text", R"(<report width="wide"/>)"},
    {"margins eat the page", R"(<report width="20" margin="10"/>)"},
    {"band taller than page", R"(<report height="100" margin="10"><band kind="detail" height="81"/></report>)"},
    {"band without height", R"(<report><band kind="detail"/></report>)"},
    {"unknown band", R"(<report><band kind="footer" height="5"/></report>)"},
    {"band twice", R"(<report><band kind="detail" height="5"/><band kind="detail" height="5"/></report>)"},
    {"page mixed with detail", R"(<report><band kind="page"/><band kind="detail" height="5"/></report>)"},
    {"object outside band", R"(<report><band kind="detail" height="5"><text x="0" y="4" w="10" h="2"/></band></report>)"},
    {"object wider than page", R"(<report><band kind="detail" height="5"><line x="180" y="0" w="20" h="0"/></band></report>)"},
    {"negative position", R"(<report><band kind="detail" height="5"><text x="-1" y="0" w="1" h="1"/></band></report>)"},
    {"font too large", R"(<report><band kind="detail" height="5"><text size="5000" w="1" h="1"/></band></report>)"},
    {"unknown object", R"(<report><band kind="detail" height="5"><script/></band></report>)"},
    {"element in a text", R"(<report><band kind="detail" height="5"><text w="1" h="1">a<b/></text></band></report>)"},
    {"unknown element", R"(<report><style/></report>)"},
    {"second root", R"(<report/><report/>)"},
    {"mismatched tags", R"(<report><band kind="title" height="5"></report></band>)"},
    {"entity bomb", R"(<!DOCTYPE r [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]><report><band kind="title" height="5"><text w="1" h="1">&b;&b;&b;</text></band><bad/></report>)"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Templates, LyingTemplateTest, ::testing::ValuesIn(LyingCases), [](const auto& param) {
    // GoogleTest takes only letters, digits and underscores in these names, so "nan page" becomes
    // nan_page. The cast is needed because isalnum is undefined for the negative values a signed
    // char can hold.
    std::string name;
    for (const char c : std::string(param.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST(ReportTemplateTest, MissingFileIsAnError)
{
    const auto loaded = ReportTemplate::load(u"/nonexistent/report.xml"_qs);
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().message.contains(u"/nonexistent/report.xml"_qs));
}

} // namespace
