/*
 * Checks how card templates and job files are read, and how the printcard program behaves as a
 * whole. The template and job tests call CardTemplate and CardJob inside the test process and
 * compare the parsed values or the refusal. The program tests fill a folder with a template, a
 * photo and a job file, run the program on it and judge the exit code and the PDF bytes.
 * GoodTemplate links the groups: it is parsed directly, cut short for the refusal table, and
 * written out as Card.xcc.
 */
#include "printcard/CardJob.h"
#include "printcard/CardTemplate.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestData.h"
#include "tests/support/TestImages.h"

#include "platform/gbk/Gbk.h"
#include "platform/process/SystemLauncher.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>

using printcard::CardItem;
using printcard::CardJob;
using printcard::CardTemplate;
using testsupport::ProgramFolder;

namespace {

// The front binds xm and the back binds sfzh, which lets later tests tell the sides apart by their
// text. The refusal table also searches for the 9 characters width="24 in here; cutting 9 past
// their start ends the template after 24, before the closing quote.
const QByteArray GoodTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<card width="85.6" height="54">
  <front>
    <photo x="4" y="8" width="24" height="32"/>
    <text x="32" y="8" size="9" bold="1">姓名</text>
    <field x="44" y="8" width="38" size="9" role="namefield" column="xm"/>
    <frame x="1" y="1" width="83.6" height="52"/>
  </front>
  <back>
    <field x="5" y="5" width="60" column="sfzh"/>
  </back>
</card>
)";

// Job files are written in GBK, so Chinese values are encoded first. The result is unwrapped
// without a check, so pass text that GBK can hold.
QByteArray gbkJob(const QString& text)
{
    return platform::gbk::toGbk(text).value();
}

// Names the cases of a table after their rows' `name`.
struct CaseName
{
    // A template so that one functor serves both row types. Google Test wants these names unique
    // within a suite and free of blanks and punctuation.
    template <typename Row> std::string operator()(const ::testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};

} // namespace

TEST(CardTemplateTest, ReadsSizesItemsAndBindings)
{
    const auto card = CardTemplate::parse(GoodTemplate);
    ASSERT_TRUE(card) << card.error().message.toStdString();
    EXPECT_DOUBLE_EQ(card->width, 85.6);
    EXPECT_DOUBLE_EQ(card->height, 54);
    // Items keep the order of the XML: photo, text, field, frame. The count is checked fatally
    // first, as the indexes below would run past a shorter list.
    ASSERT_EQ(card->front.size(), 4u);
    EXPECT_EQ(card->front[0].kind, CardItem::Kind::Photo);
    EXPECT_EQ(card->front[0].box, QRectF(4, 8, 24, 32));
    EXPECT_EQ(card->front[1].text, u"姓名"_qs);
    EXPECT_TRUE(card->front[1].bold);
    EXPECT_EQ(card->front[2].role, u"namefield"_qs);
    EXPECT_EQ(card->front[2].column, u"xm"_qs);
    EXPECT_EQ(card->front[3].kind, CardItem::Kind::Frame);
    ASSERT_EQ(card->back.size(), 1u);
    EXPECT_EQ(card->back[0].column, u"sfzh"_qs);
}

TEST(CardTemplateTest, ShippedTemplatesAllRead)
{
    for (int n = 1; n <= 4; ++n) {
        const auto card = CardTemplate::load(testsupport::appTemplateDir() + u"/xCardPrint/Card%1.xcc"_qs.arg(n));
        ASSERT_TRUE(card) << card.error().message.toStdString();
        EXPECT_FALSE(card->front.empty()) << n;
    }
}

struct LyingTemplate
{
    const char* name;
    QByteArray bytes;
};

class CardTemplateLies : public ::testing::TestWithParam<LyingTemplate>
{
};

// A refusal must arrive as an error whose message begins with "card template". Some rows exceed a
// limit: 201 items, 300 characters of text, 300 KiB of blanks. The entity row grows by nesting: a
// is 10 characters, b 100, c 1000 and d 10000, so its four references to d would expand to 40000.
TEST_P(CardTemplateLies, AreRefusedWithAReason)
{
    const auto card = CardTemplate::parse(GetParam().bytes);
    ASSERT_FALSE(card);
    EXPECT_TRUE(card.error().message.startsWith(u"card template"_qs)) << card.error().message.toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sanitize, CardTemplateLies,
    ::testing::Values(
        LyingTemplate{"Empty", QByteArray()},
        LyingTemplate{"CutInTheMiddle", GoodTemplate.left(GoodTemplate.size() / 2)},
        LyingTemplate{"CutInsideAnAttribute", GoodTemplate.left(GoodTemplate.indexOf("width=\"24") + 9)},
        LyingTemplate{"NoXml", QByteArray("\x00\xff\xfe garbage", 12)},
        LyingTemplate{"OtherRoot", "<report/>"},
        LyingTemplate{"HugeCard", R"(<card width="1e300" height="54"/>)"},
        LyingTemplate{"NegativePosition", R"(<card><front><text x="-5" y="1">a</text></front></card>)"},
        LyingTemplate{"NotANumber", R"(<card><front><text x="nan" y="1">a</text></front></card>)"},
        LyingTemplate{"Infinity", R"(<card><front><text x="inf">a</text></front></card>)"},
        LyingTemplate{"HugeFont", R"(<card><front><text size="100000">a</text></front></card>)"},
        LyingTemplate{"PhotoWithoutSize", R"(<card><front><photo x="1" y="1"/></front></card>)"},
        LyingTemplate{"FieldWithoutColumn", R"(<card><front><field x="1" y="1"/></front></card>)"},
        LyingTemplate{"UnknownItem", R"(<card><front><script>x</script></front></card>)"},
        LyingTemplate{"NestedItem", R"(<card><front><text><text/></text></front></card>)"},
        LyingTemplate{"TwoFronts", R"(<card><front/><front/></card>)"},
        LyingTemplate{"ContentAfterCard", R"(<card/><card/>)"},
        LyingTemplate{"TooManyItems", "<card><front>" + QByteArray("<text>a</text>").repeated(201) + "</front></card>"},
        LyingTemplate{"LongText", "<card><front><text>" + QByteArray(300, 'a') + "</text></front></card>"},
        LyingTemplate{"TooLarge", "<card>" + QByteArray(300 * 1024, ' ') + "</card>"},
        LyingTemplate{"EntityBomb", R"(<!DOCTYPE c [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]><card><front><text>&d;&d;&d;&d;</text></front></card>)"}),
    CaseName());
// clang-format on

class CardJobFile : public ::testing::Test
{
protected:
    platform::Result<CardJob> load(const QByteArray& bytes)
    {
        m_folder.writeFile(u"picprintset.ini", bytes);
        return CardJob::load(m_folder.filePath(u"picprintset.ini"));
    }

    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
};

TEST_F(CardJobFile, RolesNameTheColumnsTheTemplateFieldsPrint)
{
    // The role line names the column as XM with a trailing blank while the field is called xm, so
    // the lookup below succeeds only if names are trimmed and matched regardless of case.
    const auto job = load(gbkJob(u"[pic]\r\npicname=/p/1.jpg\r\nnamingfield=sfzh\r\nnamefield=XM \r\nIsZoomPic=1\r\n"
                                 "[fields]\r\nsfzh=110\r\nxm=张三\r\n"_qs));
    ASSERT_TRUE(job) << job.error().message.toStdString();
    EXPECT_EQ(job->photoPath, u"/p/1.jpg"_qs);
    EXPECT_TRUE(job->zoomPhoto);
    // The role wins over the column passed in: namefield leads to xm and so to its value, and
    // other is not used.
    EXPECT_EQ(job->valueFor(u"namefield"_qs, u"other"_qs), u"张三"_qs);
    EXPECT_EQ(job->valueFor(u"sexfield"_qs, u"xm"_qs), u"张三"_qs); // no such role: the column
    EXPECT_EQ(job->valueFor(QString(), u"SFZH"_qs), u"110"_qs);
    EXPECT_EQ(job->valueFor(QString(), u"missing"_qs), QString());
}

// One job file and whether it must load. Rows without a usable picname are refused, while a
// missing value or half a GBK character in [fields] is tolerated. Size has a ceiling as well: a
// value of 500000 bytes loads, one of 1100000 does not, although that job names a photo.
struct LyingJob
{
    const char* name;
    QByteArray bytes;
    bool readable; // read (with what could be read) rather than refused
};

// Uses WithParamInterface because CardJobFile already derives from testing::Test; TestWithParam
// would bring in a second Test base.
class CardJobLies : public CardJobFile, public ::testing::WithParamInterface<LyingJob>
{
};

TEST_P(CardJobLies, AreReadOrRefusedWithoutHarm)
{
    const auto job = load(GetParam().bytes);
    EXPECT_EQ(job.ok(), GetParam().readable) << (job ? std::string() : job.error().message.toStdString());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sanitize, CardJobLies,
    ::testing::Values(
        LyingJob{"Empty", QByteArray(), false},
        LyingJob{"NoPhoto", "[pic]\r\nIsZoomPic=1\r\n[fields]\r\na=1\r\n", false},
        LyingJob{"CutAfterTheSection", "[pic", false},
        LyingJob{"CutInsideAGbkCharacter", "[pic]\r\npicname=a.jpg\r\n[fields]\r\nxm=\xd5", true},
        LyingJob{"BinaryGarbage", QByteArray("\x00\x01[pic]\x00picname=\xff\xfe\r\n", 20), false},
        LyingJob{"KeysWithoutValues", "[pic]\r\npicname=x.jpg\r\n[fields]\r\n=\r\nxm\r\n==\r\n", true},
        LyingJob{"HugeValue", "[pic]\r\npicname=x.jpg\r\n[fields]\r\nxm=" + QByteArray(500000, 'a') + "\r\n", true},
        LyingJob{"TooLarge", "[pic]\r\npicname=x.jpg\r\n[fields]\r\nxm=" + QByteArray(1100000, 'a'), false}),
    CaseName());
// clang-format on

// ---- the real program

class PrintcardRun : public ::testing::Test
{
protected:
    // Lays out a good template, photo and job. The fault cases call it again within one test to
    // undo their changes, so it must stay repeatable.
    void SetUp() override
    {
        m_folder.writeFile(u"Card.xcc", GoodTemplate);
        m_folder.writeFile(u"photo.jpg", testsupport::solidJpeg(300, 400, Qt::darkBlue));
        m_folder.writeFile(u"picprintset.ini",
                           gbkJob(u"[pic]\r\npicname=%1\r\nIsZoomPic=1\r\n[fields]\r\nxm=张三\r\nsfzh=110\r\n"_qs.arg(
                               m_folder.filePath(u"photo.jpg"))));
    }

    // Waits at most 120 seconds for the program. A failed launch is recorded with EXPECT, because
    // ASSERT cannot be used in a function that returns a value; the caller then goes on with a
    // default outcome.
    platform::process::RunOutcome run(const QStringList& arguments)
    {
        platform::process::SystemLauncher launcher;
        const auto ran = launcher.runAndWait(
            {testsupport::appTemplateDir() + u"/printcard"_qs, arguments, m_folder.path()}, std::chrono::seconds(120));
        EXPECT_TRUE(ran) << (ran ? std::string() : ran.error().message.toStdString());
        return ran ? *ran : platform::process::RunOutcome{};
    }

    // The pages of a PDF file and the size of its first page in points.
    static std::pair<int, QSizeF> pdfPages(const QByteArray& pdf)
    {
        // The character after Page is part of each search, so the /Type /Pages nodes of the page
        // tree are not counted. Raw bytes are searched, which works while page objects are stored
        // uncompressed.
        const int pages = static_cast<int>(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") +
                                           pdf.count("/Type /Page ") + pdf.count("/Type /Page/"));
        const QRegularExpression box(u"/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"_qs);
        // Latin-1 maps each byte to one character, so binary streams survive the conversion.
        // Without a match the size is the default QSizeF, -1 by -1, which fails the size checks.
        const auto match = box.match(QString::fromLatin1(pdf));
        return {pages,
                match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QSizeF()};
    }

    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
};

TEST_F(PrintcardRun, PrintsTheChosenSidesOnCardSizedPages)
{
    struct Case
    {
        const char* side;
        int pages;
    };
    for (const Case c : {Case{"1", 1}, Case{"2", 1}, Case{"3", 2}}) {
        const QString pdf = m_folder.filePath(u"card-%1.pdf"_qs.arg(QLatin1String(c.side)));
        const auto outcome = run({QString::fromLatin1(c.side), u"--pdf"_qs, pdf});
        ASSERT_EQ(outcome.exitCode, 0) << c.side;
        const QByteArray bytes = m_folder.readFile(QFileInfo(pdf).fileName());
        ASSERT_TRUE(bytes.startsWith("%PDF")) << c.side;
        const auto [pages, size] = pdfPages(bytes);
        EXPECT_EQ(pages, c.pages) << c.side;
        // 85.6 x 54 mm in points.
        EXPECT_NEAR(size.width(), 85.6 / 25.4 * 72, 1.0) << c.side;
        // 54 / 25.4 * 72 is about 153.07 points, and the width comes to about 242.65. The
        // tolerance of one point, roughly 0.35 mm, leaves room for rounding.
        EXPECT_NEAR(size.height(), 54 / 25.4 * 72, 1.0) << c.side;
    }
    // The photo is in the front's PDF, as an image of its own.
    EXPECT_TRUE(m_folder.readFile(u"card-1.pdf").contains("/Subtype /Image"));
}

TEST_F(PrintcardRun, TheSettingFileSendsTheCardToAPdfFile)
{
    // The relative path is looked up under the test folder afterwards. The folder out has to exist
    // before the run, since a missing output folder ends with exit code 1 in the fault table
    // below.
    m_folder.writeFile(u"printcard.ini", "[output]\r\npdf=out/card.pdf\r\n");
    m_folder.makeFolder(u"out");
    ASSERT_EQ(run({}).exitCode, 0);
    EXPECT_TRUE(m_folder.readFile(u"out/card.pdf").startsWith("%PDF"));
}

// Exit code 2 answers arguments the program does not accept, 1 a template, job or output path it
// cannot use. A photo that is missing or is no picture still ends with 0.
TEST_F(PrintcardRun, FaultsEndWithoutACardAndWithoutACrash)
{
    struct Case
    {
        const char* name;
        QStringList arguments;
        const char* templateBytes; // null: the good one
        QByteArray job;            // empty: the good one
        int exitCode;
    };
    const QString pdf = m_folder.filePath(u"fault.pdf");
    const Case cases[] = {
        {"UnknownArgument", {u"7"_qs}, nullptr, {}, 2},
        {"PdfWithoutFile", {u"--pdf"_qs}, nullptr, {}, 2},
        {"CutTemplate", {u"1"_qs, u"--pdf"_qs, pdf}, "<card width=\"85", {}, 1},
        {"JobWithoutPhoto", {u"1"_qs, u"--pdf"_qs, pdf}, nullptr, "[fields]\r\nxm=1\r\n", 1},
        {"PhotoThatIsNoPicture", {u"1"_qs, u"--pdf"_qs, pdf}, nullptr, "[pic]\r\npicname=Card.xcc\r\n", 0},
        {"PhotoMissing", {u"3"_qs, u"--pdf"_qs, pdf}, nullptr, "[pic]\r\npicname=/nowhere/x.jpg\r\n", 0},
        {"PdfInAMissingFolder", {u"1"_qs, u"--pdf"_qs, m_folder.filePath(u"no/such/folder/x.pdf")}, nullptr, {}, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.templateBytes)
            m_folder.writeFile(u"Card.xcc", c.templateBytes);
        // Empty means the good job stays, so a zero-length job file cannot be expressed as a row
        // here.
        if (!c.job.isEmpty())
            m_folder.writeFile(u"picprintset.ini", c.job);
        const auto outcome = run(c.arguments);
        EXPECT_FALSE(outcome.crashed) << c.name;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name;
    }
}

TEST_F(PrintcardRun, AllCardsOfAJobGoIntoOnePdfFile)
{
    m_folder.writeFile(u"printcard.ini", "[output]\r\npdf=cards.pdf\r\n");
    // The card print puts the chosen template in place for each job, then
    // writes the job file and starts the program once per card.
    const auto job = [this](const QString& side, const QStringList& names) {
        // The first run after this swap is expected to begin a new PDF, and the runs that follow
        // to add their pages to it. Renaming puts a different file in place instead of rewriting
        // the old one.
        m_folder.writeFile(u"Card.xcc.new", GoodTemplate);
        // QFile::rename does not replace an existing file, so the old template goes first. A
        // failing ASSERT leaves just this lambda; the test body carries on.
        ASSERT_TRUE(QFile::remove(m_folder.filePath(u"Card.xcc")));
        ASSERT_TRUE(QFile::rename(m_folder.filePath(u"Card.xcc.new"), m_folder.filePath(u"Card.xcc")));
        for (const QString& name : names) {
            // The name prints on the front and its ID- form on the back, so a page's text tells
            // both card and side. The three-argument arg fills the markers in one pass, so a
            // percent sign in the path is not taken for one.
            m_folder.writeFile(u"picprintset.ini",
                               gbkJob(u"[pic]\r\npicname=%1\r\n[fields]\r\nxm=%2\r\nsfzh=%3\r\n"_qs.arg(
                                   m_folder.filePath(u"photo.jpg"), name, u"ID-"_qs + name)));
            ASSERT_EQ(run({side}).exitCode, 0) << name.toStdString();
        }
    };
    // Needs pdftotext on the search path. Equal -f and -l limit the output to one page, and the
    // dash sends it to standard output. If the tool cannot start, waitForFinished returns false.
    const auto pageText = [this](int page) {
        QProcess tool;
        tool.start(u"pdftotext"_qs,
                   {u"-f"_qs,
                    QString::number(page),
                    u"-l"_qs,
                    QString::number(page),
                    m_folder.filePath(u"cards.pdf"),
                    u"-"_qs});
        EXPECT_TRUE(tool.waitForFinished(60000));
        return QString::fromUtf8(tool.readAllStandardOutput());
    };

    job(u"1"_qs, {u"张三"_qs, u"李四"_qs, u"王五"_qs});
    EXPECT_EQ(pdfPages(m_folder.readFile(u"cards.pdf")).first, 3);
    EXPECT_TRUE(pageText(1).contains(u"张三"_qs));
    EXPECT_TRUE(pageText(2).contains(u"李四"_qs));
    EXPECT_TRUE(pageText(3).contains(u"王五"_qs));
    EXPECT_TRUE(m_folder.readFile(u"cards.pdf").contains("/Subtype /Image")) << "each card keeps its photo";

    // The next job starts a file of its own; both sides print a page pair per card.
    job(u"3"_qs, {u"赵六"_qs, u"孙七"_qs});
    // Two cards with two sides each make 4 pages; had the first job's three been kept, there would
    // be 7.
    EXPECT_EQ(pdfPages(m_folder.readFile(u"cards.pdf")).first, 4);
    const QString pages[] = {pageText(1), pageText(2), pageText(3), pageText(4)};
    EXPECT_TRUE(pages[0].contains(u"赵六"_qs));
    EXPECT_TRUE(pages[1].contains(u"ID-赵六"_qs));
    EXPECT_TRUE(pages[2].contains(u"孙七"_qs));
    EXPECT_TRUE(pages[3].contains(u"ID-孙七"_qs));
    for (const QString& page : pages)
        EXPECT_FALSE(page.contains(u"张三"_qs));
}
