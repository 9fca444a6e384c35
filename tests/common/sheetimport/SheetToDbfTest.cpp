/*
 * Converts small in-memory sheets into a DBF table inside a temporary directory, then reads the
 * written file back and compares names, widths and values. Most tests read through the project's
 * own DBF engine; the last one uses a separate Python library, so a mistake shared by writer and
 * reader would still show. The fixture owns the directory and the target path. A successful
 * conversion replaces the file at that path, while the failure test plants an older file there
 * first and expects its bytes unchanged.
 */
#include "common/sheetimport/SheetToDbf.h"

#include "tests/support/TestData.h"

#include "platform/dbf/DbfTable.h"
#include "platform/gbk/Gbk.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using namespace common::sheetimport;
using platform::sheetio::Cell;
using platform::sheetio::CellKind;
using platform::sheetio::Sheet;

namespace {

// A sheet written row by row; nullptr leaves a cell out.
Sheet sheetOf(std::initializer_list<std::initializer_list<const char*>> rows)
{
    // Rows and columns count from 1, so the first inner list lands in row 1, the header row.
    Sheet sheet;
    int r = 1;
    for (const auto& row : rows) {
        int c = 1;
        for (const char* text : row) {
            // An empty string still becomes a text cell, while nullptr only touches the position,
            // so tests can produce both kinds of empty cell.
            if (text)
                sheet.setCell(r, c, Cell{CellKind::Text, QString::fromUtf8(text), 0});
            else
                sheet.touch(r, c);
            ++c;
        }
        ++r;
    }
    return sheet;
}

// widths runs parallel to fieldNames, and a record holds one string per field in that same order,
// so comparing lists checks order and content together.
struct Table
{
    QStringList fieldNames;
    std::vector<int> widths;
    std::vector<QStringList> records;
};

// The table as our own DBF engine reads it.
Table readBack(const QString& path)
{
    Table out;
    auto table = platform::dbf::Table::open(path, true);
    EXPECT_TRUE(table.ok()) << (table.ok() ? "" : table.error().message.toStdString());
    // The EXPECT above has already marked the test as failed; with no table to read, the caller
    // goes on with no fields and no records.
    if (!table)
        return out;
    for (const auto& f : table.value()->fields()) {
        out.fieldNames << f.name;
        out.widths.push_back(f.length);
    }
    QByteArray buffer;
    const quint32 count = table.value()->recordCount();
    EXPECT_TRUE(table.value()->readRecords(0, count, buffer).ok());
    for (quint32 i = 0; i < count; ++i) {
        // Records lie back to back in the buffer, so record i starts at i times the record length.
        // Three fields of 50 bytes plus the deletion flag make 151, which puts record 2 at byte
        // 302.
        const char* record = buffer.constData() + i * table.value()->recordLength();
        // A deleted record stays in the file with a mark, so records can end up shorter than the
        // table's record count.
        if (platform::dbf::Table::isDeleted(record))
            continue;
        QStringList values;
        for (int f = 0; f < out.fieldNames.size(); ++f) {
            auto v = table.value()->value(record, f);
            // An unreadable value becomes a marker string, so the comparison fails at that field
            // and the rest of the record can still be seen.
            values << (v.ok() ? v->toString() : QStringLiteral("<error>"));
        }
        out.records.push_back(values);
    }
    return out;
}

// A header row of `columns` distinct names ("f1", "f2", ...) and one data row
// holding `value` in every column.
Sheet wideSheet(int columns, const QString& value = QStringLiteral("v"))
{
    Sheet sheet;
    for (int c = 1; c <= columns; ++c) {
        sheet.setCell(1, c, Cell{CellKind::Text, QStringLiteral("f%1").arg(c), 0});
        sheet.setCell(2, c, Cell{CellKind::Text, value, 0});
    }
    return sheet;
}

// Takes UTF-8 literals, so expected Chinese names compare as characters, whatever bytes the table
// stores.
QStringList texts(std::initializer_list<const char*> values)
{
    QStringList out;
    for (const char* v : values)
        out << QString::fromUtf8(v);
    return out;
}

// GoogleTest builds a new fixture for each test, so each gets its own directory and no table left
// by one test can satisfy another.
class SheetToDbf : public ::testing::Test
{
protected:
    // temp.dbf is the name the converter uses even when it is handed another one, so the path
    // passed in and the path read back are the same here.
    QString target() const { return m_dir.filePath(QStringLiteral("temp.dbf")); }

    // Plants bytes that are no valid DBF and returns them for expectOldTableKept. Opening for
    // writing truncates, so calling this again in a loop restores the same content. The local
    // QFile closes on return, before the conversion touches the path.
    QByteArray writeOldTable()
    {
        const QByteArray old("an older table the operator still has");
        QFile f(target());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
        return old;
    }

    // Compares raw bytes, then lists the directory, where a temporary output under another name
    // would appear as a second entry. The ASSERT leaves just this helper, not the calling test.
    void expectOldTableKept(const QByteArray& old)
    {
        QFile f(target());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old);
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("temp.dbf")})
            << "no half-written table is left behind";
    }

    QTemporaryDir m_dir;
};

} // namespace

// Column 2 has an empty header, so its values are dropped and sfzh moves from sheet column 3 to
// field 2. Five sheet rows, less the header and the blank one, give the three records.
TEST_F(SheetToDbf, ConvertsHeadersAndRowsWithValuesUnderTheirOwnHeader)
{
    const Sheet sheet = sheetOf({
        {"xm", "", "sfzh", "备注"},
        {"张三", "lost with its header", "110101199001011234", "  两端空格  "},
        {nullptr, "  ", nullptr, nullptr}, // blank: no record
        {"O'Brien", nullptr, nullptr, "ab\ncd"},
        {nullptr, nullptr, nullptr, "只有一格"},
    });
    auto result = convertSheet(sheet, target());
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result->fieldCount, 3);
    EXPECT_EQ(result->recordCount, 3);

    const Table table = readBack(target());
    EXPECT_EQ(table.fieldNames, texts({"xm", "sfzh", "备注"}));
    // 50 is the width a field has while its values fit into it; longer values widen it, as a later
    // test shows.
    EXPECT_EQ(table.widths, (std::vector<int>{50, 50, 50}));
    ASSERT_EQ(table.records.size(), 3u);
    EXPECT_EQ(table.records[0], texts({"张三", "110101199001011234", "  两端空格"}))
        << "DBF padding is the only blank removed";
    EXPECT_EQ(table.records[1], texts({"O'Brien", "", "ab\ncd"}));
    EXPECT_EQ(table.records[2], texts({"", "", "只有一格"}));
}

// The caller's path decides the directory but not the file name. Code that goes on to use the
// table has to take tablePath from the result, since the path it passed in may not exist.
TEST_F(SheetToDbf, AHeaderRowAloneGivesAnEmptyTableNamedTemp)
{
    const QString otherName = m_dir.filePath(QStringLiteral("roster.dbf"));
    auto result = convertSheet(sheetOf({{"xm", "xb"}}), otherName);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result->tablePath, target());
    EXPECT_FALSE(QFile::exists(otherName));
    const Table table = readBack(target());
    EXPECT_EQ(table.fieldNames, texts({"xm", "xb"}));
    EXPECT_TRUE(table.records.empty());
}

// Widths count GBK bytes, not characters: 60 Latin letters need 60, 40 hanzi need 40 * 2 = 80, and
// "short" leaves its field at 50.
TEST_F(SheetToDbf, LongValuesWidenTheirFieldInsteadOfBeingCut)
{
    const QString sixty = QString(60, QLatin1Char('x'));
    const QString hanzi = QString::fromUtf8("汉").repeated(40); // 80 bytes in GBK
    Sheet sheet = sheetOf({{"a", "b", "c"}});
    sheet.setCell(2, 1, Cell{CellKind::Text, sixty, 0});
    sheet.setCell(2, 2, Cell{CellKind::Text, hanzi, 0});
    sheet.setCell(2, 3, Cell{CellKind::Text, QStringLiteral("short"), 0});
    ASSERT_TRUE(convertSheet(sheet, target()).ok());
    const Table table = readBack(target());
    EXPECT_EQ(table.widths, (std::vector<int>{60, 80, 50}));
    ASSERT_EQ(table.records.size(), 1u);
    EXPECT_EQ(table.records[0][0], sixty);
    EXPECT_EQ(table.records[0][1], hanzi);
}

// A field name holds 10 bytes of GBK. In the last case the letter takes byte 1 and the hanzi two
// each, so byte 10 would be the first half of 码; four hanzi fit, 1 + 4 * 2 = 9. The callback is
// asked about the long header but not about xm.
TEST_F(SheetToDbf, LongHeadersAreCutInBytesWhenTheCallerAgrees)
{
    // clang-format off
    const struct { const char* header; bool asked; const char* field; } cases[] = {
        {"abcdefghij", false, "abcdefghij"},   // exactly 10 bytes: no question
        {"abcdefghijk", true, "abcdefghij"},   // 11 bytes
        {"身份证号码号", true, "身份证号码"},   // 12 bytes of GBK: cut to 10
        {"a身份证号码号", true, "a身份证号"},   // a cut inside a character backs off to 9 bytes
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        QStringList asked;
        Options options;
        options.acceptLongHeader = [&](const QString& header) {
            asked << header;
            return true;
        };
        ASSERT_TRUE(convertSheet(sheetOf({{"xm", c.header}, {"1", "2"}}), target(), options).ok());
        EXPECT_EQ(asked.size(), c.asked ? 1 : 0);
        EXPECT_EQ(readBack(target()).fieldNames, texts({"xm", c.field}));
    }
}

// Runs each failing sheet against a path that already holds a file and checks code, message and
// file. A refused cut gives Cancelled and the other cases Failed, so a caller can tell the
// operator's choice from an error. Names are compared without regard to case (xm, XM) and after
// the cut: abcdefghij1 and abcdefghij2 both become abcdefghij.
TEST_F(SheetToDbf, FailuresLeaveTheOldTableExactlyAsItWas)
{
    const QString tooLong = QString(255, QLatin1Char('y'));
    Options refuse;
    refuse.acceptLongHeader = [](const QString&) { return false; };
    // clang-format off
    const struct { const char* name; Sheet sheet; Options options; int code; const char* message; } cases[] = {
        {"operator refuses the cut", sheetOf({{"abcdefghijk"}, {"1"}}), refuse, Cancelled, "太长"},
        {"header with a blank", sheetOf({{"出生 日期"}, {"1"}}), {}, Failed, "出生 日期"},
        {"header with a quote", sheetOf({{"a'b"}, {"1"}}), {}, Failed, "a'b"},
        {"two headers alike", sheetOf({{"xm", "XM"}, {"1", "2"}}), {}, Failed, "相同"},
        {"alike after the cut", sheetOf({{"abcdefghij1", "abcdefghij2"}}), {}, Failed, "相同"},
        {"no header at all", sheetOf({{"", nullptr}, {"1", "2"}}), {}, Failed, "没有列名"},
        {"value GBK cannot hold", sheetOf({{"xm"}, {"\xF0\x9F\x98\x80"}}), {}, Failed, "第2行"},
        {"more headers than fields", wideSheet(256), {}, Failed, "255"},
        {"as many headers as XFD", wideSheet(16384), {}, Failed, "255"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray old = writeOldTable();
        auto result = convertSheet(c.sheet, target(), c.options);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, c.code);
        EXPECT_TRUE(result.error().message.contains(QString::fromUtf8(c.message)))
            << result.error().message.toStdString();
        expectOldTableKept(old);
    }

    // Row 2 is valid and row 3 holds the 255-byte value, so the failure comes after a good row,
    // and still nothing of the new table may remain. The message counts sheet rows, header
    // included.
    Sheet wide = sheetOf({{"xm"}, {"ok"}});
    wide.setCell(3, 1, Cell{CellKind::Text, tooLong, 0});
    const QByteArray old = writeOldTable();
    auto result = convertSheet(wide, target());
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().message.contains(QStringLiteral("第3行")));
    expectOldTableKept(old);
}

// The widest table a roster can become: every field and every byte of a
// record that the table's header can describe.
TEST_F(SheetToDbf, TheWidestTableStillReadsBack)
{
    const QString widest(MaxFieldWidth, QLatin1Char('w'));
    auto result = convertSheet(wideSheet(platform::dbf::MaxFieldCount, widest), target());
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    const Table table = readBack(target());
    ASSERT_EQ(table.fieldNames.size(), platform::dbf::MaxFieldCount);
    ASSERT_EQ(table.records.size(), 1u);
    // The last field lies farthest into the record, so a wrong width or offset in front of it
    // would show up in this value.
    EXPECT_EQ(table.records[0].last(), widest);
}

// Rows 2 to 11 are the data rows and give ten calls, one for each. Integer division cuts 900 / 11
// = 81.8 down to 81.
TEST_F(SheetToDbf, ReportsProgressBelowOneHundred)
{
    Sheet sheet = sheetOf({{"n"}});
    for (int r = 2; r <= 11; ++r)
        sheet.setCell(r, 1, Cell{CellKind::Text, QString::number(r), 0});
    std::vector<int> seen;
    Options options;
    options.progress = [&](int percent) { seen.push_back(percent); };
    ASSERT_TRUE(convertSheet(sheet, target(), options).ok());
    // front() and back() are undefined on an empty vector, so the size has to be asserted first.
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 81); // row 11 of 11: 9 * 100 / 11
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// Needs /usr/bin/python3 with the dbf module on the machine that runs the test; without them the
// test fails, it does not skip.
TEST_F(SheetToDbf, ConvertsAWorkbookThatAnIndependentReaderReadsBack)
{
    auto result = convertSpreadsheet(testsupport::fixturePath(QStringLiteral("sheetio/roster.xls")), target());
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();

    // python3-dbf is an independent reader of the file format.
    QProcess python;
    // The script prints one JSON object with the field names and the records as strings, padding
    // cut on the right. json.dumps escapes non-ASCII characters by default, so the result does not
    // depend on the encoding of the process's standard output.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import dbf, json, sys\n"
                                 "t = dbf.Table(sys.argv[1], codepage='cp936')\n"
                                 "t.open(dbf.READ_ONLY)\n"
                                 "print(json.dumps({'fields': t.field_names,"
                                 " 'records': [[str(v).rstrip() for v in r] for r in t]}))\n"),
                  target()});
    // False both when 30 seconds run out and when the program cannot start. A missing module shows
    // up in the exit code instead, with the traceback on standard error.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    QStringList fields;
    for (const auto& f : json.value(QStringLiteral("fields")).toArray())
        fields << f.toString();
    EXPECT_EQ(fields, texts({"xm", "姓名", "sfzh", "出生日期", "nl", "je", "备注"}));
    const QJsonArray records = json.value(QStringLiteral("records")).toArray();
    ASSERT_EQ(records.size(), 4) << "the blank sheet row gives no record";
    // Values are picked by field position: 1 is 姓名, 2 sfzh, 3 出生日期 and 6 备注.
    const QJsonArray first = records[0].toArray();
    EXPECT_EQ(first[1].toString(), QString::fromUtf8("张三"));
    EXPECT_EQ(first[2].toString(), QStringLiteral("110101199001011234"));
    EXPECT_EQ(first[3].toString(), QStringLiteral("1990/01/01"));
    EXPECT_EQ(first[6].toString(), QStringLiteral("O'Brien"));
    EXPECT_EQ(records[3].toArray()[0].toString(), QString::fromUtf8("合并"));
}
