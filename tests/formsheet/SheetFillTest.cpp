/*
 * Fills a report sheet from one record at a time and checks what ends up in its text objects and
 * check boxes. A case is a list of captions with values; fill() loads the template, gives the
 * report that single row and lets the row hook pass it to SheetFill. The tests then read the
 * objects back by name. A last test looks up the caption of the key column without a report.
 */
#include "formsheet/SheetFill.h"

#include "tests/support/ProgramFolder.h"

#include "platform/report/Report.h"
#include "platform/report/ReportTemplate.h"

#include <gtest/gtest.h>

namespace formsheet::testing {

namespace {

using platform::report::Report;
using platform::report::ReportObject;
using platform::report::ReportTemplate;

// One record's sheet on the template with the copy block, filled as the
// report fills it; what the named objects hold afterwards.
class SheetFillTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.makeFolder(u"FastReport");
        m_folder.copyFromBuild(u"FastReport/QiaoxunHaveSFZ.fr3");
        m_folder.copyFromBuild(u"libmakedm.so");
        m_map[0] = {u"id"_qs, u"编号"_qs, 1};
        m_map[1] = {u"zjhm"_qs, u"身份证号"_qs, 0};
    }

    // Fills the sheet of one record (caption -> value) and keeps the report.
    void fill(const QList<std::pair<QString, QString>>& record)
    {
        auto sheet = ReportTemplate::load(m_folder.filePath(u"FastReport/QiaoxunHaveSFZ.fr3"));
        ASSERT_TRUE(sheet.ok());
        m_report = std::make_unique<Report>(*sheet);
        QStringList fields;
        QStringList values;
        for (const auto& [caption, value] : record) {
            fields << caption;
            values << value;
        }
        // The data and the hook must both be in place before the pages are asked for, since the
        // hook does the filling.
        m_report->setData(fields, {values});
        m_fill.setIdCardCopy(true);
        m_report->setRowHook([this](Report& report, int row) { m_fill.fill(report, row); });
        // Called for its effect, not its result: counting the pages makes the report go through
        // its row and so run the hook.
        m_report->pageCount();
    }

    // The marker keeps a name missing from the template apart from an object whose text is empty.
    QString text(const char16_t* name) const
    {
        const ReportObject* o = m_report->find(QString::fromUtf16(name), ReportObject::Kind::Text);
        return o ? o->text : u"<none>"_qs;
    }

    // Names come in the order of checkBoxTable(), so the ticks a case expects must be listed in
    // that order too.
    QStringList ticked() const
    {
        QStringList names;
        for (const auto& entry : m_fill.checkBoxTable()) {
            if (m_report->find(entry.name, ReportObject::Kind::CheckBox)->checked)
                names << entry.name;
        }
        return names;
    }

    testsupport::ProgramFolder m_folder{testsupport::ProgramFolder::Contents::Empty};
    common::roster::FieldMap m_map;
    // Members are built in the order they are declared, so m_map has to stand before this one. The
    // callback returns false and leaves its second argument as it was.
    SheetFill m_fill{m_map, u"zjhm"_qs, [](const QString&, QString&) { return false; }, SheetFill::Message()};
    // Declared last and so destroyed first: its hook calls m_fill through this fixture.
    std::unique_ptr<Report> m_report;
};

TEST_F(SheetFillTest, ValuesBecomeTextsDatesAndTicks)
{
    struct Case
    {
        const char* what;
        QList<std::pair<QString, QString>> record;
        QList<std::pair<const char16_t*, QString>> texts;
        QStringList ticks;
    };
    // Carries the record number, without which the fill stops early. All cases but the last build
    // on it.
    const QList<std::pair<QString, QString>> base{{u"编号"_qs, u"7"_qs}, {u"身份证号"_qs, u"410102"_qs}};
    // Only the texts a case lists are checked, but its ticks are compared as a whole, so an empty
    // list means no box is ticked. Dates change their separators but get no padding: 2020/1/15
    // becomes 2020-1-15, and 2020.1.15 on the card. Labels are matched without their outer blanks,
    // whereas the issuing office keeps its leading one. A single blank marks a field that was
    // filled with nothing; an empty text, as in the last case, marks one the fill never reached.
    const Case cases[] = {
        {"a label with blanks around it ticks its box; the others of its group clear",
         base + QList<std::pair<QString, QString>>{{u"证件类型"_qs, u"户口本"_qs}, {u"婚姻状况"_qs, u" 丧偶 "_qs}},
         {},
         {u"CBaZJLXaHKB"_qs, u"CBaHYZKaSO"_qs}},
        {"a value that is no label of its group ticks nothing",
         base + QList<std::pair<QString, QString>>{{u"证件类型"_qs, u"军官证"_qs}, {u"户口性质"_qs, u"农业"_qs}},
         {},
         {}},
        {"dates get dashes, the card's dots, and the birth date its pieces",
         base + QList<std::pair<QString, QString>>{{u"出生日期"_qs, u"1980/05/07"_qs},
                                                   {u"起始有效期"_qs, u"2010-01-15"_qs},
                                                   {u"终止有效期"_qs, u"2020/1/15"_qs},
                                                   {u"签发机关"_qs, u" 郑州市公安局"_qs}},
         {{u"CSRQ", u"1980-05-07"_qs},
          {u"YXQ", u"2020-1-15"_qs},
          {u"MemoSFZaYXQ", u"2010.01.15-2020.1.15"_qs},
          {u"MemoSFZaQFJG", u" 郑州市公安局"_qs},
          {u"MemoSFZaCSaNIAN", u"1980"_qs},
          {u"MemoSFZaCSaYUE", u"05"_qs},
          {u"MemoSFZaCSaRI", u"07"_qs}},
         {}},
        {"empty values give a single blank; a period without its start is blank; a short birth date is cut",
         base + QList<std::pair<QString, QString>>{{u"终止有效期"_qs, u"2020-01-15"_qs}, {u"出生日期"_qs, u"1980"_qs}},
         {{u"SHI", u" "_qs},
          {u"SLDW", u" "_qs},
          {u"MemoSFZaYXQ", u" "_qs},
          {u"MemoSFZaCSaNIAN", u"1980"_qs},
          {u"MemoSFZaCSaYUE", QString()}},
         {}},
        {"a record without a number stops the fill after the photo",
         {{u"身份证号"_qs, u"410102"_qs}, {u"出生日期"_qs, u"1980-05-07"_qs}, {u"证件类型"_qs, u"护照"_qs}},
         {{u"CSRQ", QString()}, {u"SHI", QString()}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loads the template afresh, so no text or tick of the case before is left over; m_fill
        // itself is shared by all cases.
        fill(c.record);
        for (const auto& [name, expected] : c.texts)
            EXPECT_EQ(text(name), expected) << QString::fromUtf16(name).toStdString();
        EXPECT_EQ(ticked(), c.ticks);
    }
}

// The result tells three outcomes apart: -1 for an empty key column, 1 for a column the map lacks,
// 0 when found. The caption is written only on 0, which the "untouched" start value proves. Upper
// and lower case are the same here.
TEST_F(SheetFillTest, TheKeyCaptionComesFromTheFirstEntryNamingTheKeyColumn)
{
    const auto caption = [this](const QString& keyColumn) {
        SheetFill fill(m_map, keyColumn, {}, {});
        QString found = u"untouched"_qs;
        return std::pair{fill.CaptionOfNameField(found), found};
    };
    EXPECT_EQ(caption(QString()), std::pair(-1, u"untouched"_qs));
    EXPECT_EQ(caption(u"nosuchcolumn"_qs), std::pair(1, u"untouched"_qs));
    EXPECT_EQ(caption(u"zjhm"_qs), std::pair(0, u"身份证号"_qs));
    EXPECT_EQ(caption(u"ZJHM"_qs), std::pair(0, u"身份证号"_qs));
}

} // namespace

} // namespace formsheet::testing
