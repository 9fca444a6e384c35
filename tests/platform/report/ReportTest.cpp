/*
 * Runs Report from template to finished output and judges most results by the ink on the page. A
 * test parses a small template, usually gives it rows and sometimes a row hook, and then renders
 * images, writes a PDF or opens the preview. Images are checked by counting dark pixels in
 * rectangles measured in millimetres from the page corner, so the expected places follow from the
 * margins and band heights in the XML. Changing a template's sizes means working out those
 * rectangles and page counts again.
 */
#include "platform/report/Report.h"

#include "platform/report/ReportPreview.h"
#include "platform/ui/ScriptedDialogRunner.h"

#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::report::Report;
using platform::report::ReportObject;
using platform::report::ReportTemplate;

namespace {

constexpr double Dpi = 72;

Report makeReport(const char* xml)
{
    auto parsed = ReportTemplate::parse(QByteArray(xml));
    // ASSERT cannot be used in a function that returns a value, so after a failure the test goes
    // on with a default template.
    EXPECT_TRUE(parsed) << (parsed ? std::string() : parsed.error().message.toStdString());
    return Report(parsed ? std::move(*parsed) : ReportTemplate{});
}

// Dark pixels inside a rectangle given in millimetres from the page's corner.
int inkIn(const QImage& page, QRectF mm)
{
    const double perMm = Dpi / 25.4;
    // Rounds outwards: 10 mm is 28.35 pixels, so a left edge there starts at pixel 28. A checked
    // area can reach almost a pixel past its stated edge, which matters when ink lies right beside
    // it.
    const QRect px = QRectF(mm.x() * perMm, mm.y() * perMm, mm.width() * perMm, mm.height() * perMm).toAlignedRect();
    int dark = 0;
    // QRect's bottom and right are the last pixels inside, hence <=, and the clamping keeps
    // pixel() within the image.
    for (int y = std::max(px.top(), 0); y <= std::min(px.bottom(), page.height() - 1); ++y) {
        for (int x = std::max(px.left(), 0); x <= std::min(px.right(), page.width() - 1); ++x) {
            if (qGray(page.pixel(x, y)) < 128)
                ++dark;
        }
    }
    return dark;
}

std::vector<QStringList> numberedRows(int count)
{
    std::vector<QStringList> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({QString::number(i), QString::number(i % 2)});
    return rows;
}

// A list report: the title once, the header on every page, ten detail rows of
// 10 mm fit a page of 140 mm (10 mm margins, 20 mm title, 10 mm header).
const char* ListXml = R"(<report width="100" height="140" margin="10">
  <band kind="title" height="20">
    <text name="lblCount" x="0" y="0" w="80" h="20" size="20">0</text>
  </band>
  <band kind="pageheader" height="10">
    <line x="0" y="5" w="80" h="0" linewidth="1"/>
  </band>
  <band kind="detail" height="10">
    <text x="0" y="0" w="40" h="10" size="20">[num]</text>
    <checkbox name="Tick" x="60" y="2" w="6" h="6"/>
  </band>
</report>)";

TEST(ReportTest, ListReportFlowsOverPagesWithTheHeaderOnEach)
{
    Report report = makeReport(ListXml);
    report.setData({u"num"_qs, u"odd"_qs}, numberedRows(25));
    // Page one holds 9 rows below title and header, the next 11: 9, 11, 5.
    EXPECT_EQ(report.pageCount(), 3);
    const auto pages = report.renderImages(Dpi);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_GT(inkIn(pages[0], QRectF(10, 10, 80, 20)), 0) << "title on page one";
    // Stops at 14 mm because the repeated header's line lies at 10 + 5 = 15 mm on this page.
    EXPECT_EQ(inkIn(pages[1], QRectF(10, 10, 80, 4)), 0) << "no title on page two";
    for (const QImage& page : pages)
        EXPECT_GT(inkIn(page, QRectF(10, 10, 80, 12)), 0) << "header line or title at the top";
    // The last page holds 5 rows: its 6th row slot is blank.
    EXPECT_GT(inkIn(pages[2], QRectF(10, 20 + 4 * 10, 40, 10)), 0);
    // Without the title, rows start at 10 + 10 = 20 mm, so the fifth covers 60 to 70 mm and the
    // empty sixth slot begins at 70 mm.
    EXPECT_EQ(inkIn(pages[2], QRectF(10, 20 + 5 * 10, 80, 10)), 0);
}

TEST(ReportTest, EmptyListStillGivesItsTitlePage)
{
    Report report = makeReport(ListXml);
    report.setData({u"num"_qs}, {});
    const auto pages = report.renderImages(Dpi);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_GT(inkIn(pages[0], QRectF(10, 10, 80, 20)), 0);
    // Rows would start at 10 + 20 + 10 = 40 mm and could run to the bottom margin at 130 mm.
    EXPECT_EQ(inkIn(pages[0], QRectF(10, 40, 80, 90)), 0);
}

TEST(ReportTest, NamedObjectsAreFoundByNameAndKind)
{
    Report report = makeReport(ListXml);
    ASSERT_NE(report.find(u"lblCount"_qs, ReportObject::Kind::Text), nullptr);
    EXPECT_EQ(report.find(u"lblCount"_qs, ReportObject::Kind::Picture), nullptr);
    EXPECT_EQ(report.find(u"lblcount"_qs, ReportObject::Kind::Text), nullptr);
    // The detail text in ListXml has no name, so a lookup by an empty name must not return it.
    EXPECT_EQ(report.find(QString(), ReportObject::Kind::Text), nullptr);
    ASSERT_NE(report.find(u"Tick"_qs, ReportObject::Kind::CheckBox), nullptr);

    // A title text the program sets is drawn; an emptied one is not.
    report.setData({u"num"_qs}, {});
    // find gives access to the report's own object, so a change made here before rendering shows
    // in the next images.
    report.find(u"lblCount"_qs, ReportObject::Kind::Text)->text.clear();
    EXPECT_EQ(inkIn(report.renderImages(Dpi).at(0), QRectF(10, 10, 80, 20)), 0);
    report.find(u"lblCount"_qs, ReportObject::Kind::Text)->text = u"123"_qs;
    EXPECT_GT(inkIn(report.renderImages(Dpi).at(0), QRectF(10, 10, 80, 20)), 0);
}

// One page per row, filled by the program: a check box and a picture set for
// one row must not reach the next row's page.
const char* SheetXml = R"(<report width="100" height="100" margin="10">
  <band kind="page">
    <text name="Name" x="0" y="0" w="50" h="10" size="20"/>
    <checkbox name="CB" x="60" y="0" w="10" h="10"/>
    <picture name="Photo" x="0" y="40" w="30" h="30"/>
  </band>
</report>)";

TEST(ReportTest, EachRowsPageStartsFromTheTemplate)
{
    Report report = makeReport(SheetXml);
    report.setData({u"name"_qs, u"odd"_qs}, numberedRows(3));
    QImage photo(20, 20, QImage::Format_RGB32);
    photo.fill(Qt::black);
    std::vector<int> hooked;
    report.setRowHook([&](Report& r, int row) {
        // Recorded before the early return, so the list shows that the hook ran once for each row,
        // in order.
        hooked.push_back(row);
        // Only row 0 is filled; rows 1 and 2 get whatever the template holds.
        if (row != 0)
            return;
        r.find(u"Name"_qs, ReportObject::Kind::Text)->text = r.value(row, u"name"_qs) + u"号"_qs;
        r.find(u"CB"_qs, ReportObject::Kind::CheckBox)->checked = true;
        r.find(u"Photo"_qs, ReportObject::Kind::Picture)->picture = photo;
    });
    const auto pages = report.renderImages(Dpi);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(hooked, (std::vector<int>{0, 1, 2}));
    // The areas for the check box and the picture lie 2 mm inside the objects: the box starts at
    // 10 + 60 = 70 mm, so its area starts at 72. Ink from an outline is thereby kept out of the
    // count.
    const QRectF name(10, 10, 50, 10), tickInside(72, 12, 6, 6), photoArea(12, 52, 26, 26);
    EXPECT_GT(inkIn(pages[0], name), 0);
    EXPECT_GT(inkIn(pages[0], tickInside), 0);
    // The source image has only 20 * 20 = 400 pixels, so a count above 500 also shows that it was
    // enlarged to fill its place.
    EXPECT_GT(inkIn(pages[0], photoArea), 500);
    for (size_t i = 1; i < pages.size(); ++i) {
        EXPECT_EQ(inkIn(pages[i], name), 0) << "page " << i;
        EXPECT_EQ(inkIn(pages[i], tickInside), 0) << "page " << i;
        EXPECT_EQ(inkIn(pages[i], photoArea), 0) << "page " << i;
    }
}

TEST(ReportTest, HiddenObjectsAndUnknownFieldsStayAsTheyAre)
{
    Report report = makeReport(R"(<report width="100" height="60" margin="0">
  <band kind="detail" height="20">
    <text name="T" x="0" y="0" w="100" h="10">[num]/[nofield]</text>
    <checkbox name="C" x="0" y="10" w="10" h="10" checked="1" visible="0"/>
  </band></report>)");
    report.setData({u"num"_qs}, {{u"7"_qs}});
    report.setRowHook([](Report& r, int) { EXPECT_FALSE(r.find(u"C"_qs, ReportObject::Kind::CheckBox)->visible); });
    const QImage page = report.renderImages(Dpi).at(0);
    EXPECT_EQ(inkIn(page, QRectF(0, 10, 10, 10)), 0);
    EXPECT_EQ(report.value(0, u"num"_qs), u"7"_qs);
    // Only row 0 exists; a row past the end and an unknown field both give an empty string.
    EXPECT_EQ(report.value(1, u"num"_qs), QString());
    EXPECT_EQ(report.value(0, u"nofield"_qs), QString());
}

TEST(ReportTest, ExportsAPdfWithOnePagePerPage)
{
    // Declared first so that it is destroyed last: the QFile below closes before the folder and
    // its contents are removed.
    QTemporaryDir dir;
    Report report = makeReport(SheetXml);
    report.setData({u"name"_qs}, numberedRows(4));
    const QString path = dir.filePath(u"sheets.pdf"_qs);
    const auto written = report.exportPdf(path);
    ASSERT_TRUE(written) << written.error().message.toStdString();
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The character after "/Page" is part of each search so that the page tree's "/Type /Pages" is
    // not counted as a page.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 4);
    // 100 mm is 100 / 25.4 * 72 = 283.46 points; the search stops before the fraction.
    EXPECT_TRUE(bytes.contains("/MediaBox [0 0 283"));
}

TEST(ReportTest, PdfToAFolderThatIsNotThereFails)
{
    Report report = makeReport(SheetXml);
    const auto written = report.exportPdf(u"/nonexistent-folder/x.pdf"_qs);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().message.contains(u"/nonexistent-folder/x.pdf"_qs));
}

TEST(ReportTest, PreviewOpensMaximisedThroughTheDialogRunnerAndDrawsThePages)
{
    Report report = makeReport(ListXml);
    report.setData({u"num"_qs}, numberedRows(12));
    std::vector<int> hooked;
    report.setRowHook([&](Report&, int row) { hooked.push_back(row); });
    platform::ui::ScriptedDialogRunner dialogs;
    bool seen = false;
    dialogs.next([&](QDialog& dialog) {
        seen = true;
        EXPECT_TRUE(dialog.windowState() & Qt::WindowMaximized);
        EXPECT_NE(qobject_cast<QPrintPreviewDialog*>(&dialog), nullptr);
        auto* view = dialog.findChild<QPrintPreviewWidget*>();
        // The lambda returns an int, which rules out ASSERT, so the null case is guarded by the if
        // that follows.
        EXPECT_NE(view, nullptr);
        if (view) {
            // Has the preview paint its pages now, so that the count below is of pages really
            // drawn: 12 rows make 9 on the first and 3 on the second.
            view->updatePreview();
            EXPECT_EQ(view->pageCount(), 2);
        }
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(platform::report::showPreview(report, dialogs), QDialog::Rejected);
    EXPECT_TRUE(seen);
    // Only checks that painting reached the hook, since how often a preview repaints is not fixed
    // here.
    EXPECT_FALSE(hooked.empty());
}

} // namespace
