/*
 * Prints sheets from the window's preview into a PDF file and checks the result with outside tools
 * that read its text, draw its pages and decode its barcode. The set-up writes a roster of two
 * people, the settings, a photo and the report templates, but does not open the window; a test
 * changes what it needs and calls start() itself. print() plays the operator in the preview, and
 * the page helpers read the file it leaves. Positions on the page come from the report templates.
 * The print count and time in the roster show whether a print was recorded.
 */
#include "tests/formsheet/SheetWindowFixture.h"
#include "tests/support/TestImages.h"

#include "common/roster/DataSourceFile.h"
#include "platform/db/Connection.h"
#include "platform/report/Report.h"
#include "platform/report/ReportTemplate.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

namespace formsheet::testing {

namespace {

using platform::report::ReportObject;
using platform::report::ReportTemplate;

// A roster with every column the sheet shows: the person's identity and
// card columns, the four check box columns, the thirty texts and the stamps.
testsupport::RosterLayout printLayout()
{
    // Pairs of column name and caption. The names serve twice below, for the roster's own columns
    // and for the field map, so the two cannot drift apart.
    const std::pair<const char16_t*, const char16_t*> columns[] = {
        {u"xm", u"姓名"},
        {u"xb", u"性别"},
        {u"mz", u"民族"},
        {u"zjhm", u"身份证号"},
        {u"csrq", u"出生日期"},
        {u"zjlx", u"证件类型"},
        {u"hyzk", u"婚姻状况"},
        {u"ryzt", u"人员状态"},
        {u"hkxz", u"户口性质"},
        {u"qfjg", u"签发机关"},
        {u"qsyxq", u"起始有效期"},
        {u"zzyxq", u"终止有效期"},
        {u"dysj", u"打印时间"},
        {u"dycs", u"打印次数"},
        {u"shi", u"市"},
        {u"xq", u"县区"},
        {u"xz", u"乡镇"},
        {u"cz", u"村庄"},
        {u"yzbm", u"邮政编码"},
        {u"xzdz", u"现住地址"},
        {u"txdz", u"通讯地址"},
        {u"lxfs", u"联系方式"},
        {u"rylb", u"人员类别"},
        {u"dzyj", u"电子邮件"},
        {u"sbbh", u"社保编号"},
        {u"hkqh", u"户口所在地行政区划码"},
        {u"xzqhm", u"行政区划码"},
        {u"grbh", u"个人编号"},
        {u"dwmc", u"单位名称"},
        {u"dwbm", u"单位编码"},
        {u"grsf", u"个人身份"},
        {u"whcd", u"文化程度"},
        {u"sxzy", u"所学专业"},
        {u"jhrxm", u"监护人姓名"},
        {u"jhgx", u"监护关系"},
        {u"jhrdh", u"监护人联系电话"},
        {u"jhrsfzh", u"监护人身份证号"},
        {u"dlrxm", u"代理人姓名"},
        {u"dlgx", u"代理关系"},
        {u"dlrdh", u"代理人联系电话"},
        {u"dlrsfzh", u"代理人身份证号"},
        {u"jbr", u"经办人"},
        {u"jbdw", u"经办单位"},
        {u"sldw", u"受理单位"},
    };
    testsupport::RosterLayout layout;
    layout.fieldMap.append({u"id"_qs, u"编号"_qs});
    for (const auto& [column, caption] : columns) {
        layout.columns.append({QString::fromUtf16(column), 40});
        layout.fieldMap.append({QString::fromUtf16(column), QString::fromUtf16(caption)});
    }
    // The identity number, the name and a blank for no third column; the demo roster test fills
    // its data source lines in the same order.
    layout.dataSourceColumns = QStringList{u"zjhm"_qs, u"xm"_qs, u" "_qs};
    return layout;
}

// The first person has every value and a photo; the second only a name and
// an identity number, and no photo.
const QVariantMap& firstPerson()
{
    static const QVariantMap values = [] {
        // 丧偶 ends in a blank and must still tick its box. The count of 2 makes the first print
        // visible as 3, and the two ends of the card's term are given with dashes while the birth
        // date has slashes.
        QVariantMap v{{u"xm"_qs, u"张三丰"_qs},
                      {u"xb"_qs, u"男"_qs},
                      {u"mz"_qs, u"汉"_qs},
                      {u"zjhm"_qs, u"410102198005071234"_qs},
                      {u"csrq"_qs, u"1980/05/07"_qs},
                      {u"zjlx"_qs, u"户口本"_qs},
                      {u"hyzk"_qs, u"丧偶 "_qs},
                      {u"ryzt"_qs, u"退休"_qs},
                      {u"hkxz"_qs, u"外籍"_qs},
                      {u"qfjg"_qs, u"郑州市公安局"_qs},
                      {u"qsyxq"_qs, u"2010-01-15"_qs},
                      {u"zzyxq"_qs, u"2020-01-15"_qs},
                      {u"dycs"_qs, u"2"_qs}};
        // Each of the thirty texts carries a value of its own.
        for (const char* column :
             {"shi",  "xq",    "xz",      "cz",    "yzbm", "xzdz",  "txdz",    "lxfs", "rylb", "dzyj",
              "sbbh", "hkqh",  "xzqhm",   "grbh",  "dwmc", "dwbm",  "grsf",    "whcd", "sxzy", "jhrxm",
              "jhgx", "jhrdh", "jhrsfzh", "dlrxm", "dlgx", "dlrdh", "dlrsfzh", "jbr",  "jbdw", "sldw"})
            v.insert(QString::fromLatin1(column), u"值"_qs + QString::fromLatin1(column).toUpper());
        return v;
    }();
    return values;
}

const QStringList& textValues()
{
    // A text is known by its leading 值, which no other value of this person has. The map is sorted
    // by column name, so first() in the tests below is 值CZ.
    static const QStringList values = [] {
        QStringList texts;
        // Both calls of firstPerson() must give the same map for this loop to end, which the
        // static reference ensures.
        for (auto it = firstPerson().begin(); it != firstPerson().end(); ++it) {
            if (it.value().toString().startsWith(u"值"))
                texts << it.value().toString();
        }
        return texts;
    }();
    return values;
}

// Runs a tool of the machine; its standard output.
QByteArray run(const QString& program, const QStringList& arguments)
{
    // A failure here is recorded but does not stop the test, since a function that returns a value
    // cannot use the ASSERT macros. The caller gets whatever was written, possibly nothing. The
    // texts after << are read only when a check fails.
    QProcess tool;
    tool.start(program, arguments);
    EXPECT_TRUE(tool.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(tool.exitCode(), 0) << program.toStdString() << ": " << tool.readAllStandardError().toStdString();
    return tool.readAllStandardOutput();
}

class PrintTest : public SheetWindow
{
protected:
    PrintTest()
        : SheetWindow(printLayout())
    {}

    void SetUp() override
    {
        // The base class's SetUp is not called, so the tests count on the two people inserted here
        // and on no others.
        m_roster.writeDataSourceFile();
        m_first = m_roster.insert(firstPerson());
        m_second = m_roster.insert({{u"xm"_qs, u"李四"_qs}, {u"zjhm"_qs, u"110101199003070011"_qs}});
        writeHandOver(u"zjhm"_qs, u"410102198005071234"_qs);
        // The camera settings name the photo folder; only the first person has a photo.
        QStringList camera;
        // Thirteen filler lines put the photo folder on the fourteenth line, and its path ends in
        // a slash.
        for (int i = 0; i < 13; ++i)
            camera << u"[k%1]v"_qs.arg(i);
        camera << u"[目标文件夹]"_qs + m_folder.makeFolder(u"photos") + u"/"_qs;
        m_folder.writeGbkLines(u"dispPic/xwcam.ini", camera);
        // The file is named after the first person's identity number and is one flat red, which
        // photoShown can recognise after scaling and JPEG loss.
        m_folder.writeFile(u"photos/410102198005071234.jpg", testsupport::solidJpeg(358, 441, Qt::red));
        m_folder.makeFolder(u"FastReport");
        m_folder.copyFromBuild(u"FastReport/QiaoxunNoSFZ.fr3");
        m_folder.copyFromBuild(u"FastReport/QiaoxunHaveSFZ.fr3");
        m_folder.copyFromBuild(u"libmakedm.so");
        m_folder.writeGbkLines(u"formsheet.ini", {u"[output]"_qs, u"pdf=sheets.pdf"_qs});
    }

    // Presses the print button; the operator prints from the preview, which
    // opened at zoom 1. True when the preview opened.
    bool print()
    {
        TForm1& form = *m_form;
        // The number of dialogs shown before the click tells afterwards whether the preview
        // opened, even when earlier prints in the same test have added to the list.
        const auto previews = m_dialogs.shown().size();
        double zoom = 0;
        m_dialogs.next([&zoom](QDialog& preview) {
            auto* pages = preview.findChild<QPrintPreviewWidget*>();
            zoom = pages->zoomFactor();
            pages->print();
            return int(QDialog::Accepted);
        });
        form.btnPrint->click();
        if (m_dialogs.shown().size() == previews) {
            // An unused step would act on the next dialog and write into zoom, which is gone once
            // this call has returned.
            m_dialogs = platform::ui::ScriptedDialogRunner(); // drops the unused step
            return false;
        }
        EXPECT_EQ(zoom, 1.0);
        return true;
    }

    QString pdf() const { return m_folder.filePath(u"sheets.pdf"); }

    // Pages count from 1. The same number as first and last page limits the output to that page,
    // and the final dash sends it to standard output.
    QString pageText(int page) const
    {
        const QString n = QString::number(page);
        return QString::fromUtf8(run(u"pdftotext"_qs, {u"-f"_qs, n, u"-l"_qs, n, pdf(), u"-"_qs}));
    }

    // A page of the printed file as a picture, and the design it was printed with.
    QImage pageImage(int page, int dpi) const
    {
        // The resolution is part of the name, so pictures of one page at 100 and 200 dpi do not
        // overwrite each other. With -singlefile the tool adds just .png to the prefix, which is
        // the name loaded below.
        const QString prefix = m_folder.filePath(u"page%1-%2"_qs.arg(page).arg(dpi));
        const QString n = QString::number(page);
        run(u"pdftoppm"_qs,
            {u"-r"_qs, QString::number(dpi), u"-f"_qs, n, u"-l"_qs, n, u"-png"_qs, u"-singlefile"_qs, pdf(), prefix});
        return QImage(prefix + u".png"_qs);
    }

    static ReportTemplate design(const QString& file)
    {
        auto parsed = ReportTemplate::load(file);
        EXPECT_TRUE(parsed.ok()) << (parsed ? std::string() : parsed.error().message.toStdString());
        return parsed ? *parsed : ReportTemplate();
    }

    // Where an object of the design lies on a page image.
    static QRect area(const ReportTemplate& sheet, const QString& name, ReportObject::Kind kind, double dpi)
    {
        // Name and kind must both match. The object's rectangle is in millimetres from the page
        // margins, with no offset for its band, so the margin is added on both axes and the sum is
        // scaled. At 100 dpi, 10 mm plus a margin of 5 mm gives 15 * 100 / 25.4, rounded to 59
        // pixels.
        for (const auto& band : sheet.bands) {
            for (const ReportObject& o : band.objects) {
                if (o.name == name && o.kind == kind) {
                    const double scale = dpi / 25.4;
                    const QRectF mm = o.rect.translated(sheet.margin, sheet.margin);
                    return QRect(qRound(mm.x() * scale),
                                 qRound(mm.y() * scale),
                                 qRound(mm.width() * scale),
                                 qRound(mm.height() * scale));
                }
            }
        }
        ADD_FAILURE() << "no object " << name.toStdString();
        return {};
    }

    // True when the inside of a check box carries ink.
    static bool ticked(const QImage& page, const QRect& box)
    {
        // A quarter is cut from each side to leave out the frame of the box: 20 pixels leave the
        // inner 10. One pixel darker than mid-grey is then enough. bottom() and right() of a QRect
        // lie inside it, hence the <= in the loops.
        const QRect inside = box.adjusted(box.width() / 4, box.height() / 4, -box.width() / 4, -box.height() / 4);
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (qGray(page.pixel(x, y)) < 128)
                    return true;
            }
        }
        return false;
    }

    // True when most of the area is the photo's red.
    static bool photoShown(const QImage& page, const QRect& area)
    {
        // Only the middle third in each direction is counted, which avoids the edges. For an area
        // of 90 by 90 that is 30 by 30, or 900 pixels, and at least 451 must be red; exactly half
        // is not enough. The colour limits leave room for JPEG and scaling changes.
        const QRect middle = area.adjusted(area.width() / 3, area.height() / 3, -area.width() / 3, -area.height() / 3);
        int red = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y) {
            for (int x = middle.left(); x <= middle.right(); ++x) {
                const QColor c = page.pixelColor(x, y);
                red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        }
        return red * 2 > middle.width() * middle.height();
    }

    // The text of the barcode that an independent reader finds on a page.
    QByteArray barcode(const QImage& page, const QRect& area) const
    {
        // Twenty pixels of surroundings are kept on each side, because the reader needs a light
        // border around the code; at 200 dpi that is 2.54 mm. The reader's own limit of 20 seconds
        // stays below the 60 that run() waits.
        const QString crop = m_folder.filePath(u"barcode-crop.png"_qs);
        EXPECT_TRUE(page.copy(area.adjusted(-20, -20, 20, 20)).save(crop));
        return run(u"dmtxread"_qs, {u"--stop-after=1"_qs, u"--milliseconds=20000"_qs, crop});
    }

    int m_first = 0;
    int m_second = 0;
};

TEST_P(PrintTest, EachRecordGetsItsOwnFilledSheetAndOneStamp)
{
    start().rbAll->click();
    ASSERT_TRUE(print());
    EXPECT_TRUE(m_messages.shown().empty()) << m_messages.last().text.toStdString();

    // The count goes from 2 to 3, and from blank to 1. Values are trimmed because DBF pads
    // character fields with blanks.
    EXPECT_EQ(m_roster.value(m_first, u"dycs"_qs).toString().trimmed(), u"3"_qs);
    EXPECT_EQ(m_roster.value(m_second, u"dycs"_qs).toString().trimmed(), u"1"_qs);
    for (const int id : {m_first, m_second})
        EXPECT_EQ(m_roster.value(id, u"dysj"_qs).toString().trimmed(), u"2024/03/01 9:05:07"_qs);
    const platform::db::Query& shown = m_form->db.query();
    // However the sheets were produced, the selection must be on the first record afterwards, with
    // the new count already loaded.
    EXPECT_EQ(shown.recNo(), 1);
    EXPECT_EQ(shown.fieldByName(u"打印次数"_qs).toString().trimmed(), u"3"_qs) << "the grid shows the stamps";

    const QString first = pageText(1);
    const QString second = pageText(2);
    // The line breaks around the text pin the number down: without the last one, 20 pages would
    // match as well.
    EXPECT_TRUE(run(u"pdfinfo"_qs, {pdf()}).contains("\nPages:           2\n")) << "two records, two sheets";
    // The sheet shows the count of 3, not the 2 stored before, so the new count must be known by
    // the time the sheet is filled. The slashes of the stored birth date appear as dashes.
    for (const QString& expected : textValues() + QStringList{u"张三丰"_qs,
                                                              u"410102198005071234"_qs,
                                                              u"1980-05-07"_qs,
                                                              u"2020-01-15"_qs,
                                                              u"打印次数：3"_qs,
                                                              u"打印时间：2024/03/01 9:05:07"_qs})
        EXPECT_TRUE(first.contains(expected)) << expected.toStdString();
    EXPECT_TRUE(second.contains(u"李四"_qs));
    EXPECT_TRUE(second.contains(u"打印次数：1"_qs));
    // The second person lacks these values or has others, and a fill that skips empty ones instead
    // of clearing them would leave the first person's on the page.
    for (const QString& earlier : textValues() + QStringList{u"张三丰"_qs, u"1980-05-07"_qs, u"2020-01-15"_qs})
        EXPECT_FALSE(second.contains(earlier)) << "the first sheet shows through: " << earlier.toStdString();
    EXPECT_FALSE(first.contains(u"1980.05.07"_qs)) << "no copy block on this sheet";

    const ReportTemplate sheet = design(m_folder.filePath(u"FastReport/QiaoxunNoSFZ.fr3"));
    constexpr int Dpi = 100;
    const QImage pages[] = {pageImage(1, Dpi), pageImage(2, Dpi)};
    EXPECT_TRUE(photoShown(pages[0], area(sheet, u"Picture1"_qs, ReportObject::Kind::Picture, Dpi)));
    EXPECT_FALSE(photoShown(pages[1], area(sheet, u"Picture1"_qs, ReportObject::Kind::Picture, Dpi)));

    // One box per group is ticked on the first sheet, none on the second.
    const QStringList ticks{u"CBaZJLXaHKB"_qs, u"CBaHYZKaSO"_qs, u"CBaRYZTaTX"_qs, u"CBaHKXZaWJ"_qs};
    const QStringList boxes{u"CBaZJLXaSFZ"_qs,
                            u"CBaZJLXaHKB"_qs,
                            u"CBaZJLXaHZ"_qs,
                            u"CBaHYZKaYH"_qs,
                            u"CBaHYZKaWH"_qs,
                            u"CBaHYZKaLY"_qs,
                            u"CBaHYZKaSO"_qs,
                            u"CBaRYZTaZZ"_qs,
                            u"CBaRYZTaTX"_qs,
                            u"CBaRYZTaQT"_qs,
                            u"CBaHKXZaBSNY"_qs,
                            u"CBaHKXZaFBSNY"_qs,
                            u"CBaHKXZaWSNY"_qs,
                            u"CBaHKXZaWSFNY"_qs,
                            u"CBaHKXZaGAT"_qs,
                            u"CBaHKXZaWJ"_qs};
    for (const QString& box : boxes) {
        const QRect where = area(sheet, box, ReportObject::Kind::CheckBox, Dpi);
        // Comparing with contains() also checks that the other boxes of a group stay empty. The
        // four ticked ones stand for 户口本, 丧偶, 退休 and 外籍, in the order of ticks.
        EXPECT_EQ(ticked(pages[0], where), ticks.contains(box)) << box.toStdString();
        EXPECT_FALSE(ticked(pages[1], where)) << box.toStdString();
    }

    // The barcode of each sheet carries its own record number.
    constexpr int BarcodeDpi = 200;
    const QRect code = area(sheet, u"Picture2"_qs, ReportObject::Kind::Picture, BarcodeDpi);
    EXPECT_EQ(barcode(pageImage(1, BarcodeDpi), code), QByteArray::number(m_first));
    EXPECT_EQ(barcode(pageImage(2, BarcodeDpi), code), QByteArray::number(m_second));
}

TEST_P(PrintTest, TheCopyBlockSheetShowsTheCardSides)
{
    TForm1& form = start();
    // This box switches the print to the template with the copy block, whose positions are read
    // below from QiaoxunHaveSFZ.fr3.
    form.schckbxZDSCSFZ->setChecked(true);
    form.rbAll->click();
    ASSERT_TRUE(print());
    const QString first = pageText(1);
    // The two ends of the term are joined with dots inside the dates and one dash between them,
    // and the birth date is looked for as separate year, month and day.
    for (const char* expected : {"郑州市公安局", "2010.01.15-2020.01.15", "1980", "05", "07", "居民身份证"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(pageText(2).contains(u"郑州市公安局"_qs));
    EXPECT_FALSE(pageText(2).contains(u"2010.01.15"_qs));

    const ReportTemplate sheet = design(m_folder.filePath(u"FastReport/QiaoxunHaveSFZ.fr3"));
    const QImage page = pageImage(1, 100);
    EXPECT_TRUE(photoShown(page, area(sheet, u"Picture5"_qs, ReportObject::Kind::Picture, 100)));
    EXPECT_FALSE(photoShown(pageImage(2, 100), area(sheet, u"Picture5"_qs, ReportObject::Kind::Picture, 100)));
}

TEST_P(PrintTest, RoadsThatStopBeforeAnythingIsStamped)
{
    struct Case
    {
        const char* what;
        std::function<void(const testsupport::ProgramFolder&, TForm1&)> arrange;
        const char* caption; // nullptr: the program's standard error display
        const char* text;    // the whole message, or a piece of an error's
    };
    const auto quickQuery = [](TForm1& form, const QString& field, const QString& value) {
        form.cbbKSCXaTJ->setEditText(field);
        form.edtKSCXaZHI->setText(value);
        form.btnKSCX->click();
    };
    const Case cases[] = {
        {"no template chosen",
         [](const testsupport::ProgramFolder&, TForm1& form) { form.cbbPrintTemplet->setEditText(u"  "_qs); },
         "打印提示",
         "请选择打印模板！"},
        {"no record selected",
         [&](const testsupport::ProgramFolder&, TForm1& form) { quickQuery(form, u"姓名"_qs, u"nobody"_qs); },
         "打印提示",
         "打印记录不存在！"},
        {"the last selection failed",
         [&](const testsupport::ProgramFolder&, TForm1& form) { quickQuery(form, u"no caption"_qs, u"1"_qs); },
         nullptr,
         "closed dataset"},
        {"template missing",
         [](const testsupport::ProgramFolder& folder, TForm1&) {
             QFile::remove(folder.filePath(u"FastReport/QiaoxunNoSFZ.fr3"));
         },
         nullptr,
         "QiaoxunNoSFZ.fr3"},
        {"template damaged",
         [](const testsupport::ProgramFolder& folder, TForm1& form) {
             // This case damages the other template, so the box has to be checked for it to be
             // used. Half of the file is written back: present, but no longer a complete document.
             form.schckbxZDSCSFZ->setChecked(true);
             const QByteArray whole = folder.readFile(u"FastReport/QiaoxunHaveSFZ.fr3");
             folder.writeFile(u"FastReport/QiaoxunHaveSFZ.fr3", whole.left(whole.size() / 2));
         },
         nullptr,
         "QiaoxunHaveSFZ.fr3"},
        {"no print count in the records",
         [](const testsupport::ProgramFolder&, TForm1& form) {
             // The caption is renamed first and the selection made afterwards, so that the records
             // are loaded with the changed map and no column is found under 打印次数.
             for (auto& entry : form.fieldMap) {
                 if (entry.CF == u"打印次数")
                     entry.CF = u"次数"_qs;
             }
             form.rbAll->click();
         },
         nullptr,
         "打印次数"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Some cases remove or cut a template, so both are restored for each round before the
        // window starts.
        for (const char16_t* name : {u"FastReport/QiaoxunNoSFZ.fr3", u"FastReport/QiaoxunHaveSFZ.fr3"}) {
            QFile::remove(m_folder.filePath(QStringView(name)));
            m_folder.copyFromBuild(QStringView(name));
        }
        TForm1& form = start();
        form.rbAll->click();
        c.arrange(m_folder, form);
        // Messages raised while arranging, such as those a search may cause, are dropped; the one
        // counted below belongs to the print button.
        m_messages.clear();
        EXPECT_FALSE(print());
        ASSERT_EQ(m_messages.shown().size(), 1u);
        const auto& shown = m_messages.last();
        EXPECT_TRUE(shown.text.contains(QString::fromUtf8(c.text))) << shown.text.toStdString();
        if (c.caption) {
            EXPECT_EQ(shown.caption, QString::fromUtf8(c.caption));
            EXPECT_EQ(shown.icon, platform::ui::MessageIcon::Information);
            EXPECT_EQ(shown.buttonTexts, QStringList{u"确定"_qs});
        } else {
            EXPECT_EQ(shown.icon, platform::ui::MessageIcon::Critical);
        }
        // The roster is shared by all rounds, so a stamp made by any case would show here and in
        // the rounds after it.
        EXPECT_EQ(m_roster.value(m_first, u"dycs"_qs).toString().trimmed(), u"2"_qs);
        EXPECT_TRUE(m_roster.value(m_second, u"dycs"_qs).toString().trimmed().isEmpty());
    }
}

TEST_P(PrintTest, ABarcodeThatCannotBeMadeIsReportedOnEachFill)
{
    QFile::remove(m_folder.filePath(u"libmakedm.so"));
    start().rbAll->click();
    ASSERT_TRUE(print());
    // Each fill of each sheet tells it.
    ASSERT_GE(m_messages.shown().size(), 2u);
    // Two is a lower bound, one for each sheet, because a sheet may be filled more than once.
    for (const auto& shown : m_messages.shown()) {
        EXPECT_EQ(shown.caption, QString());
        EXPECT_EQ(shown.text, u"生成二维条码有误！"_qs);
        EXPECT_EQ(shown.icon, platform::ui::MessageIcon::Information);
    }
    // The fill stopped after the photo: the texts show only the template's own.
    EXPECT_FALSE(pageText(1).contains(textValues().first()));
    // The name comes from the template's own expressions and so appears without the fill. The
    // print is still stamped.
    EXPECT_TRUE(pageText(1).contains(u"张三丰"_qs));
    EXPECT_EQ(m_roster.value(m_first, u"dycs"_qs).toString().trimmed(), u"3"_qs);
}

TEST_P(PrintTest, TheKeyColumnDecidesWhetherTheProgramFillsTheSheet)
{
    struct Case
    {
        const char* keyColumn;
        bool filled;
    };
    // Column names compare as the databases compare them; a column the field
    // map does not name leaves the sheet with the template's own content.
    const Case cases[] = {{"zjhm", true}, {"ZJHM", true}, {"nosuchcolumn", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyColumn);
        writeHandOver(QString::fromUtf8(c.keyColumn), u"410102198005071234"_qs);
        start().rbAll->click();
        m_messages.clear();
        ASSERT_TRUE(print());
        EXPECT_TRUE(m_messages.shown().empty());
        const QString first = pageText(1);
        // The name proves that the sheet printed at all; the texts and the reformatted birth date
        // appear only when the program filled it.
        EXPECT_TRUE(first.contains(u"张三丰"_qs)) << "the template's own expressions";
        EXPECT_EQ(first.contains(textValues().first()), c.filled);
        EXPECT_EQ(first.contains(u"1980-05-07"_qs), c.filled);
    }
}

TEST_P(PrintTest, AnotherTemplateChoicePrintsWithTheDesignHeld)
{
    // With the default choice a missing file stops the print, as the earlier test shows. For
    // another choice the window uses the design it holds, so the file is not needed.
    QFile::remove(m_folder.filePath(u"FastReport/QiaoxunNoSFZ.fr3"));
    TForm1& form = start();
    form.cbbPrintTemplet->setEditText(u"模板二"_qs);
    form.rbAll->click();
    ASSERT_TRUE(print());
    EXPECT_TRUE(m_messages.shown().empty());
    EXPECT_TRUE(pageText(1).contains(textValues().first())) << "the window's own design";
}

TEST_P(PrintTest, ThePreviewStaysOpenForMoreCopiesExportsAndFinds)
{
    TForm1& form = start();
    form.rbAll->click();
    const QString exported = m_folder.filePath(u"exported.pdf"_qs);
    // This step does not use print(), because it has to keep the preview open and act in it
    // several times. Dialogs opened from it get steps of their own, queued from inside.
    m_dialogs.next([&](QDialog& preview) {
        auto* pages = preview.findChild<QPrintPreviewWidget*>();
        auto* exportPdf = preview.findChild<QAction*>(u"actExportPdf"_qs);
        auto* find = preview.findChild<QAction*>(u"actFind"_qs);
        QAction* print = nullptr;
        // The print action is found by its text, translated in Qt's own context for the preview
        // dialog, so the search also holds when a translation is loaded.
        for (QAction* action : preview.findChildren<QAction*>()) {
            if (action->text() == QCoreApplication::translate("QPrintPreviewDialog", "Print"))
                print = action;
        }
        // The lambda returns an int, which rules out ASSERT; the check is recorded and the
        // explicit return keeps null pointers from being used.
        EXPECT_TRUE(pages && exportPdf && find && print) << "the preview's buttons";
        if (!pages || !exportPdf || !find || !print)
            return int(QDialog::Rejected);

        // Two copies through the print dialog; the preview stays open.
        for (int copy = 1; copy <= 2; ++copy) {
            // The old file goes first, so each page count below proves that this very copy was
            // written.
            QFile::remove(pdf());
            m_dialogs.next([](QDialog& dialog) {
                EXPECT_NE(qobject_cast<QPrintDialog*>(&dialog), nullptr);
                return int(QDialog::Accepted);
            });
            print->trigger();
            EXPECT_NE(preview.result(), int(QDialog::Accepted)) << "copy " << copy;
            EXPECT_TRUE(run(u"pdfinfo"_qs, {pdf()}).contains("\nPages:           2\n")) << "copy " << copy;
        }

        m_files.answerNext(platform::ui::FilePrompt::Kind::SaveFile, exported);
        exportPdf->trigger();
        EXPECT_EQ(m_files.shown().back().title, u"导出PDF"_qs);
        EXPECT_TRUE(run(u"pdfinfo"_qs, {exported}).contains("\nPages:           2\n"));

        // Find goes to the next page that shows the text, round to the first.
        const auto findText = [&](const QString& text) {
            m_dialogs.next([text](QDialog& dialog) {
                auto* ask = qobject_cast<QInputDialog*>(&dialog);
                EXPECT_NE(ask, nullptr);
                if (ask)
                    ask->setTextValue(text);
                return int(QDialog::Accepted);
            });
            find->trigger();
            return pages->currentPage();
        };
        // The search begins after the current page: from page 1 to 2, then past the end back to 1.
        // A text found nowhere leaves the page at 1 and gives the message.
        EXPECT_EQ(findText(u"李四"_qs), 2);
        EXPECT_EQ(findText(u"张三丰"_qs), 1);
        m_messages.clear();
        EXPECT_EQ(findText(u"nobody"_qs), 1);
        EXPECT_EQ(m_messages.last().caption, u"查找"_qs);
        EXPECT_EQ(m_messages.last().text, u"没有找到“nobody”。"_qs);
        return int(QDialog::Rejected);
    });
    form.btnPrint->click();
    EXPECT_EQ(m_dialogs.unusedSteps(), 0u);

    // The copies printed from the open preview stamped nothing more.
    EXPECT_EQ(m_roster.value(m_first, u"dycs"_qs).toString().trimmed(), u"3"_qs);
    EXPECT_EQ(m_roster.value(m_second, u"dycs"_qs).toString().trimmed(), u"1"_qs);
    EXPECT_TRUE(pageText(1).contains(textValues().first()));
}

TEST_P(PrintTest, TheDemoRosterPrintsEveryValueEnteredForAPerson)
{
    if (GetParam() != RosterBackend::Dbf)
        GTEST_SKIP() << "the demo roster is a FoxPro folder";
    // The demo roster and its field map as the program folder carries them,
    // opened as the demo's data link opens them, keyed by the identity number.
    m_folder.makeFolder(u"sourcedata");
    for (const char16_t* name : {u"sourcedata/roster.dbf", u"sourcedata/roster.fpt", u"sourcedata/zzetoc.dbf"})
        m_folder.copyFromBuild(QStringView(name));
    const QString source = u"Provider=VFPOLEDB;Data Source="_qs + m_folder.filePath(u"sourcedata"_qs);
    // Six lines carry content, ending with the table and its key and name columns; the loop fills
    // the list up to 12 lines with blanks.
    QStringList lines{u"file"_qs, source, u"dbf"_qs, u"roster"_qs, u"sfzh"_qs, u"xm"_qs};
    while (lines.size() < 12)
        lines << u" "_qs;
    ASSERT_TRUE(common::roster::writeDataSourceLines(m_folder.filePath(u"dispPic/xwdata.ini"_qs), lines));
    writeHandOver(u"sfzh"_qs, u"110101199001011237"_qs);

    // Every column the entry program keys in, written as it writes them
    // (upper-case names, dates as short date texts), and the card's own.
    QVariantMap entered;
    for (const char* column :
         {"SHI",  "XQ",         "XZ",      "CZ",    "YZBM", "XZDZ",    "TXDZ",    "LXFS", "RYLB", "DZYJ",
          "SBBH", "HKSZDXZQHM", "XZQHM",   "GRBH",  "DWMC", "DWBM",    "GRSF",    "WHCD", "SXZY", "JHRXM",
          "JHGX", "JHRLXDH",    "JHRSFZH", "DLRXM", "DLGX", "DLRLXDH", "DLRSFZH", "JBR",  "JBDW", "SLDW"})
        entered.insert(QString::fromLatin1(column), u"值"_qs + QString::fromLatin1(column));
    entered.insert(u"CSRQ"_qs, u"1990/01/01"_qs);
    entered.insert(u"ZZYXQ"_qs, u"2036/05/20"_qs);
    entered.insert(u"QSYXQ"_qs, u"2016/05/20"_qs);
    entered.insert(u"QFJG"_qs, u"东城分局"_qs);
    {
        // The braces end the connection's life before start() opens the same roster.
        platform::db::Connection roster;
        ASSERT_TRUE(roster.open(source));
        QStringList assignments;
        // keys() and values() of a map come in the same order, so each ? meets its own value; the
        // id for the where clause goes last.
        for (const QString& column : entered.keys())
            assignments << column + u"=?"_qs;
        QVariantList values = entered.values();
        values << 1;
        const auto written = roster.execute(u"update roster set %1 where id=?"_qs.arg(assignments.join(u", ")), values);
        ASSERT_TRUE(written) << written.error().message.toStdString();
    }

    TForm1& form = start();
    form.schckbxZDSCSFZ->setChecked(true);
    ASSERT_TRUE(print());
    EXPECT_TRUE(m_messages.shown().empty()) << m_messages.last().text.toStdString();
    // rbAll is not clicked in this test, so the selection is still the handed-over person alone.
    EXPECT_TRUE(run(u"pdfinfo"_qs, {pdf()}).contains("\nPages:           1\n")) << "the handed-over person";
    const QString sheet = pageText(1);
    QStringList expected{u"张三"_qs,
                         u"110101199001011237"_qs,
                         u"1990-01-01"_qs,
                         u"2036-05-20"_qs,
                         u"东城分局"_qs,
                         u"2016.05.20-2036.05.20"_qs};
    // Adds the thirty texts; the entries without 值 are dates and the office, whose printed forms
    // are listed above.
    for (auto it = entered.begin(); it != entered.end(); ++it) {
        if (it.value().toString().startsWith(u"值"))
            expected << it.value().toString();
    }
    for (const QString& value : expected)
        EXPECT_TRUE(sheet.contains(value)) << value.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends,
                         PrintTest,
                         ::testing::Values(RosterBackend::Sqlite, RosterBackend::Dbf),
                         backendName);

} // namespace

} // namespace formsheet::testing
