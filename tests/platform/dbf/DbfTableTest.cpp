/*
 * Tests reading and writing of DBF tables with their memo files, on copied fixtures and on tables
 * created on the spot. Each test has a private folder, so it can damage or replace files freely. A
 * typical check writes through one Table, opens the file again and reads it with records(), or
 * compares raw bytes from before and after to show that a refused write left no trace. The tests
 * for parallel writers and for a full disk use fork, signals and resource limits and so need a
 * POSIX system.
 */
#include "platform/dbf/DbfTable.h"

#include "tests/platform/dbf/DbfFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace platform::dbf;

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Copies the fixtures into a private folder, so tests may write them.
class DbfTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A failed copy is a fatal failure within SetUp, so the test body does not run without its
        // fixtures.
        dbftest::copyFixtures(m_dir.path());
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Gives an independent Table on the file with each call, which lets a test look at the same
    // file through two of them. A failed open is recorded and returns null, since ASSERT cannot be
    // used in a function that returns a value.
    std::unique_ptr<Table> open(const QString& name)
    {
        auto t = Table::open(path(name));
        EXPECT_TRUE(t.ok()) << t.error().message.toStdString();
        return t.ok() ? std::move(t.value()) : nullptr;
    }

    // Every live record: field name -> value.
    static std::vector<QVariantMap> records(Table& t)
    {
        std::vector<QVariantMap> out;
        QByteArray buffer;
        // Reads all records in one block; record r then starts at r * recordLength().
        const auto n = t.readRecords(0, t.recordCount(), buffer);
        EXPECT_TRUE(n.ok());
        for (quint32 r = 0; r < n.valueOr(0); ++r) {
            const char* rec = buffer.constData() + r * t.recordLength();
            // Skipping deleted records means that an index into the result can differ from the
            // record number in the file.
            if (Table::isDeleted(rec))
                continue;
            QVariantMap row;
            for (int f = 0; f < t.fields().size(); ++f) {
                const auto v = t.value(rec, f);
                EXPECT_TRUE(v.ok()) << v.error().message.toStdString();
                // Names are stored in lower case, so the tests can look them up without regard to
                // the table's spelling. A value that cannot be read is kept as "<error>" and the
                // rest of the row is still collected.
                row.insert(t.fields()[f].name.toLower(), v.valueOr(QVariant(u("<error>"))));
            }
            out.push_back(row);
        }
        return out;
    }

    QTemporaryDir m_dir;
};

// The assertion returns from this helper only; the calling test goes on with a recorded failure.
void writeBytes(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(DbfTableTest, ReadsEveryFieldTypeOfAVisualFoxProTable)
{
    auto t = open(u("vfp_roster.dbf"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->version(), Version::VisualFoxPro);
    EXPECT_FALSE(t->isReadOnly());
    const auto rows = records(*t);
    ASSERT_EQ(rows.size(), 3u) << "the deleted record is left out";

    // Whole numbers come back as qlonglong, numbers with decimals as double, dates as ISO text and
    // binary memos as bytes. The length 6 for zp is needed because its first byte is zero, which
    // would otherwise end the literal.
    const QVariantMap& a = rows[0];
    EXPECT_EQ(a[u("xm")], QVariant(u("张三")));
    EXPECT_EQ(a[u("sfzh")], QVariant(u("110101199003070011")));
    EXPECT_EQ(a[u("nl")], QVariant(qlonglong(30)));
    EXPECT_EQ(a[u("je")], QVariant(12.5));
    EXPECT_EQ(a[u("csrq")], QVariant(u("1990-03-07")));
    EXPECT_EQ(a[u("hy")], QVariant(true));
    EXPECT_EQ(a[u("bz")], QVariant(u("备注：第一行\r\n第二行")));
    EXPECT_EQ(a[u("xh")], QVariant(qlonglong(7)));
    EXPECT_EQ(a[u("zl")], QVariant(1.5));
    EXPECT_NEAR(a[u("qian")].toDouble(), 12.3456, 1e-3); // the writer cuts the fourth decimal
    EXPECT_EQ(a[u("lrsj")], QVariant(u("2024-01-02 09:05:00")));
    EXPECT_EQ(a[u("zp")], QVariant(QByteArray("\x00\x01\xffGIF", 6)));
    EXPECT_EQ(a[u("lrsj2")], QVariant(u("已录入")));
    EXPECT_EQ(a[u("nl2")], QVariant(qlonglong(5)));

    // Blank values read as NULL.
    const QVariantMap& b = rows[1];
    EXPECT_EQ(b[u("xm")], QVariant(u("李四")));
    for (const char* field : {"nl", "je", "csrq", "hy", "bz", "lrsj", "zp", "lrsj2", "nl2"})
        EXPECT_TRUE(b[u(field)].isNull()) << field;

    // An empty text in a null-flag field is blank, so NULL as well; zero is no blank.
    const QVariantMap& c = rows[2];
    EXPECT_TRUE(c[u("sfzh")].isNull());
    EXPECT_TRUE(c[u("lrsj2")].isNull());
    EXPECT_EQ(c[u("nl")], QVariant(qlonglong(0)));
    EXPECT_EQ(c[u("nl2")], QVariant(qlonglong(0)));
    EXPECT_EQ(c[u("hy")], QVariant(false));
    EXPECT_EQ(c[u("qian")], QVariant(-1.0));
    EXPECT_EQ(c[u("lrsj")], QVariant(u("1999-12-31 23:59:59")));
}

// Runs the same steps on a dBASE III and a FoxPro 2 table, whose memo files differ in format, and
// then opens a table that has no memo field.
TEST_F(DbfTableTest, ReadsDBaseAndFoxPro2Tables)
{
    for (const char* name : {"db3_roster.dbf", "fp_roster.dbf"}) {
        SCOPED_TRACE(name);
        auto t = open(u(name));
        ASSERT_TRUE(t);
        const auto rows = records(*t);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].value(u("xm")), QVariant(u("赵六")));
        // The memo has 3 * 200 = 600 characters, so it does not fit into one 512-byte dBASE memo
        // block and reading has to go on past it.
        EXPECT_EQ(rows[0].value(u("bz")), QVariant(u("长备注").repeated(200)));
        EXPECT_EQ(rows[0].value(u("nl")), QVariant(3.5));
        EXPECT_EQ(rows[0].value(u("csrq")), QVariant(u("2023-05-06")));
        EXPECT_EQ(rows[0].value(u("hy")), QVariant(true));
        EXPECT_TRUE(rows[1].value(u("bz")).isNull());
        EXPECT_TRUE(rows[1].value(u("nl")).isNull());
        EXPECT_TRUE(rows[1].value(u("hy")).isNull());

        // Memo writes land in the memo file of the table's own kind.
        const auto n = t->append({u("新"), u("新备注"), 2, u("2024/02/29"), true});
        ASSERT_TRUE(n.ok()) << n.error().message.toStdString();
        // A newly opened Table has to take the record and its memo from the files, not from
        // anything t still holds.
        auto again = open(u(name));
        const auto after = records(*again);
        ASSERT_EQ(after.size(), 3u);
        EXPECT_EQ(after[2].value(u("bz")), QVariant(u("新备注")));
        EXPECT_EQ(after[2].value(u("csrq")), QVariant(u("2024-02-29")));
        EXPECT_EQ(after[0].value(u("bz")), QVariant(u("长备注").repeated(200))) << "older memos stay intact";
    }
    auto plain = open(u("db3_plain.dbf"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->version(), Version::DBase3);
    EXPECT_EQ(records(*plain).at(0).value(u("xm")), QVariant(u("周九")));
}

TEST_F(DbfTableTest, WritesBlanksForNullAndKeepsTheTextsBlanks)
{
    auto t = open(u("vfp_roster.dbf"));
    ASSERT_TRUE(t);
    // append() takes a list shorter than the field list. The eight values go to the first eight
    // fields, so 11 lands in xh.
    const auto n = t->append({u(" 前后 "), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 11});
    ASSERT_TRUE(n.ok()) << n.error().message.toStdString();
    // changed marks the fields that update() is to write, and values holds the new contents at the
    // same positions. Both are sized to the full field list.
    std::vector<bool> changed(t->fields().size(), false);
    QVariantList values(t->fields().size());
    changed[t->fieldIndex(u("lrsj2"))] = true;
    values[t->fieldIndex(u("lrsj2"))] = u("");
    changed[t->fieldIndex(u("bz"))] = true;
    values[t->fieldIndex(u("bz"))] = u("后加的备注");
    // append() returned the number of the new record, which is what update() needs to find it.
    ASSERT_TRUE(t->update(n.value(), values, changed).ok());

    auto again = open(u("vfp_roster.dbf"));
    const auto rows = records(*again);
    const QVariantMap& r = rows.back();
    // Character fields are filled up with blanks, so trailing blanks cannot be told from padding
    // and are lost. The leading blank is kept.
    EXPECT_EQ(r[u("xm")], QVariant(u(" 前后"))) << "only the padding goes";
    EXPECT_TRUE(r[u("sfzh")].isNull());
    EXPECT_TRUE(r[u("csrq")].isNull());
    EXPECT_TRUE(r[u("lrsj2")].isNull());
    EXPECT_EQ(r[u("bz")], QVariant(u("后加的备注")));
    EXPECT_EQ(r[u("xh")], QVariant(qlonglong(11)));
    // The memo of the first record must survive the memo added for the new one.
    EXPECT_EQ(rows.front()[u("bz")], QVariant(u("备注：第一行\r\n第二行")));
}

TEST_F(DbfTableTest, RefusesValuesTheFieldCannotHold)
{
    auto t = open(u("vfp_roster.dbf"));
    ASSERT_TRUE(t);
    // Taken before the loop and compared after it, so a single byte written by any of the refused
    // appends would show.
    const QByteArray before = readBytes(path(u("vfp_roster.dbf")));
    struct Case
    {
        const char* name;
        const char* field;
        QVariant value;
    };
    // Each value breaks a different rule. February 30 has the right form but is no date, and 1
    // shifted left by 40 does not fit the 32-bit integer field.
    const Case cases[] = {
        {"not in GBK", "xm", u("😀")},
        {"too long", "xm", u("一二三四五六七八九十一")}, // 22 bytes in a 20-byte field
        {"number too wide", "nl", 12345},
        {"not a number", "je", u("abc")},
        {"not a date", "csrq", u("2024-02-30")},
        {"not a logical", "hy", u("maybe")},
        {"beyond 32 bits", "xh", qlonglong(1) << 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All other values stay invalid, which append() takes as blank, so only the field under
        // test can cause the refusal.
        QVariantList values(t->fields().size());
        values[t->fieldIndex(u(c.field))] = c.value;
        const auto r = t->append(values);
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error().message.contains(u(c.field), Qt::CaseInsensitive)) << r.error().message.toStdString();
    }
    EXPECT_EQ(readBytes(path(u("vfp_roster.dbf"))), before) << "a refused record writes nothing";
}

TEST_F(DbfTableTest, HandsOutAutoIncrementValues)
{
    auto t = open(u("vfp_autoinc.dbf"));
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->fields()[0].autoIncrement);
    auto other = open(u("vfp_autoinc.dbf")); // another connection's view of the file
    // The appends alternate between two open tables: t hands out 3, other 4 and t then 5. A next
    // value remembered in t would give 4 a second time, so it has to be read from the file for
    // each append.
    ASSERT_TRUE(t->append({QVariant(), u("三")}).ok());
    ASSERT_TRUE(other->append({QVariant(), u("四")}).ok());
    ASSERT_TRUE(t->append({QVariant(), u("五")}).ok());
    auto again = open(u("vfp_autoinc.dbf"));
    QStringList seen;
    for (const auto& r : records(*again))
        seen << r[u("id")].toString() + r[u("xm")].toString();
    EXPECT_EQ(seen, (QStringList{u("1一"), u("2二"), u("3三"), u("4四"), u("5五")}));
}

// Records written without bringing the structural index up to date would leave it wrong. Such a
// table can therefore be read, while append and remove are refused, and the append's error repeats
// the reason.
TEST_F(DbfTableTest, OpensATableWithAStructuralIndexReadOnly)
{
    auto t = open(u("vfp_indexed.dbf"));
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->isReadOnly());
    EXPECT_TRUE(t->readOnlyReason().contains(u("structural index")));
    EXPECT_EQ(records(*t).at(0).value(u("xm")), QVariant(u("甲")));
    const auto r = t->append({u("乙")});
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().message.contains(u("structural index")));
    EXPECT_FALSE(t->remove(0).ok());
}

TEST_F(DbfTableTest, RefusesTruncatedAndLyingFiles)
{
    const QByteArray good = readBytes(path(u("vfp_roster.dbf")));
    // The header length is stored low byte first in bytes 8 and 9. The casts keep a byte above
    // 0x7F from turning negative.
    const int headerLength = static_cast<quint8>(good[8]) | (static_cast<quint8>(good[9]) << 8);
    // Overwrites as many bytes as it is given, so the file keeps its length and only the chosen
    // header field is wrong.
    auto with = [&good](int offset, QByteArray bytes) {
        QByteArray b = good;
        b.replace(offset, bytes.size(), bytes);
        return b;
    };
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* expected;
    };
    // Header numbers are stored low byte first: 00 00 01 00 claims 65536 records, and FF 7F a
    // header of 32767 bytes. Field descriptors take 32 bytes each and start at offset 32, with the
    // type at byte 11 and the length at byte 16. Offset 32 * 5 is thus the fifth field, csrq,
    // whose date length is changed to 9.
    const Case cases[] = {
        {"empty", QByteArray(), "too short"},
        {"half a header", good.left(20), "too short"},
        {"cut in the fields", good.left(100), "cut short inside its header"},
        {"cut in the records", good.left(headerLength + 50), "cut short"},
        {"record count lies", with(4, QByteArray("\x00\x00\x01\x00", 4)), "cut short"},
        {"huge record count", with(4, QByteArray("\xff\xff\xff\xff", 4)), "cut short"},
        {"header length lies", with(8, QByteArray("\xff\x7f", 2)), "cut short inside its header"},
        {"record length lies", with(10, QByteArray("\x05\x00", 2)), "add up"},
        {"tiny sizes", with(8, QByteArray("\x10\x00\x01\x00", 4)), "impossible sizes"},
        {"unknown version", with(0, QByteArray("\x02", 1)), "version byte"},
        {"unknown field type", with(32 + 11, QByteArray("Q", 1)), "type"},
        {"impossible date length", with(32 * 5 + 16, QByteArray("\x09", 1)), "impossible length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(u("bad.dbf")), c.bytes);
        // The table has memo fields, so without a memo file beside it the open could fail for that
        // reason instead. QFile::copy does not overwrite, so only the first round really copies.
        QFile::copy(path(u("vfp_roster.fpt")), path(u("bad.fpt")));
        const auto t = Table::open(path(u("bad.dbf")));
        ASSERT_FALSE(t.ok());
        EXPECT_TRUE(t.error().message.contains(u(c.expected))) << t.error().message.toStdString();
        EXPECT_TRUE(t.error().message.contains(path(u("bad.dbf"))));
    }

    // Without its terminator the field list runs into the records.
    QByteArray noEnd = good;
    // The last header byte is at headerLength - 1 and the backlink takes the last 263 bytes, which
    // puts the marker at headerLength - 264.
    noEnd[headerLength - 264] = 'X'; // the end marker stands before Visual FoxPro's 263-byte backlink
    writeBytes(path(u("bad.dbf")), noEnd);
    EXPECT_FALSE(Table::open(path(u("bad.dbf"))).ok());

    QFile::remove(path(u("bad.fpt")));
    // The table's bytes are intact again, so the missing memo file is the only reason left for a
    // failure.
    writeBytes(path(u("bad.dbf")), good);
    const auto noMemo = Table::open(path(u("bad.dbf")));
    ASSERT_FALSE(noMemo.ok());
    EXPECT_TRUE(noMemo.error().message.contains(u("memo file")));
}

// Damages the memo file and leaves the table alone. The table still opens, and the error appears
// only when the value is read.
TEST_F(DbfTableTest, ReportsLyingMemoPointers)
{
    const QByteArray memo = readBytes(path(u("vfp_roster.fpt")));
    struct Case
    {
        const char* name;
        QByteArray memo;
    };
    QByteArray longLength = memo;
    // The first memo block (block 8 of 64 bytes) claims far more than the file holds.
    longLength.replace(8 * 64 + 4, 4, QByteArray("\x7f\xff\xff\xff", 4));
    // Cutting at 520 keeps exactly the 8-byte head of the block at 512 and none of its text.
    const Case cases[] = {
        {"memo file cut", memo.left(520)},
        {"length lies", longLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(u("vfp_roster.fpt")), c.memo);
        auto t = open(u("vfp_roster.dbf"));
        ASSERT_TRUE(t);
        QByteArray buffer;
        ASSERT_TRUE(t->readRecords(0, 1, buffer).ok());
        const auto v = t->value(buffer.constData(), t->fieldIndex(u("bz")));
        ASSERT_FALSE(v.ok());
        EXPECT_TRUE(v.error().message.contains(u("memo"))) << v.error().message.toStdString();
    }
}

TEST_F(DbfTableTest, RefusesMemoWritesPastADamagedNextFreePointer)
{
    // A next-free pointer of 0xFFFFFFFF once grew the memo file sparse to
    // 256 GB, wrapped to 0, and the next memo overwrote an existing one.
    struct Case
    {
        const char* table;
        const char* memo;
        QByteArray pointer; // the memo header's first four bytes
    };
    // FoxPro stores this pointer high byte first, so 00 01 00 00 is block 65536, which at 64 bytes
    // a block is 4 MB into the file. The value for the dBASE memo file is the same in either byte
    // order.
    const Case cases[] = {
        {"vfp_roster.dbf", "vfp_roster.fpt", QByteArray("\xff\xff\xff\xff", 4)},
        {"vfp_roster.dbf", "vfp_roster.fpt", QByteArray("\x00\x01\x00\x00", 4)}, // far past the end
        {"vfp_roster.dbf", "vfp_roster.fpt", QByteArray("\x00\x00\x00\x09", 4)}, // one block past the end
        {"db3_roster.dbf", "db3_roster.dbt", QByteArray("\xff\xff\xff\xff", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.pointer.toHex().toStdString());
        // The round before left a damaged memo file, so both files are restored. They are removed
        // first because QFile::copy does not overwrite.
        for (const char* name : {c.table, c.memo}) {
            QFile::remove(path(u(name)));
            ASSERT_TRUE(QFile::copy(testsupport::fixturePath(QStringLiteral("dbf/") + u(name)), path(u(name))));
            // QFile::copy carries the permissions over, so a copy of a read-only fixture could not
            // be written.
            QFile::setPermissions(path(u(name)), QFile::ReadOwner | QFile::WriteOwner);
        }
        QByteArray memo = readBytes(path(u(c.memo)));
        memo.replace(0, 4, c.pointer);
        writeBytes(path(u(c.memo)), memo);
        const QByteArray tableBefore = readBytes(path(u(c.table)));

        auto t = open(u(c.table));
        ASSERT_TRUE(t);
        const auto before = records(*t);
        const int bz = t->fieldIndex(u("bz"));
        // The list ends at bz, the one field with a value, so the memo write is the only thing
        // that can be refused.
        QVariantList values;
        for (int i = 0; i <= bz; ++i)
            values << QVariant();
        values[bz] = u("新备注");
        // The second attempt shows that the first refusal did not move the pointer to a place that
        // would then be accepted.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto appended = t->append(values);
            ASSERT_FALSE(appended.ok());
            EXPECT_TRUE(appended.error().message.contains(u("memo file"))) << appended.error().message.toStdString();
        }
        // Marks bz alone. An update that gives an existing record a new memo has to meet the same
        // check as an append.
        std::vector<bool> changed(static_cast<size_t>(t->fields().size()));
        changed[static_cast<size_t>(bz)] = true;
        const Status updated = t->update(0, values, changed);
        ASSERT_FALSE(updated.ok());

        EXPECT_EQ(readBytes(path(u(c.memo))), memo) << "the memo file is left as it was";
        auto again = open(u(c.table));
        ASSERT_TRUE(again);
        // The count t holds must still agree with the file after the refused appends.
        EXPECT_EQ(again->recordCount(), t->recordCount());
        EXPECT_EQ(records(*again), before) << "no record and no memo changed";
        // Skips the 32-byte file header; field descriptors, records and end marker must be
        // unchanged.
        EXPECT_EQ(readBytes(path(u(c.table))).mid(32), tableBefore.mid(32))
            << "only the header's counts may be rewritten";
    }
}

// Three child processes append 150 rows each to one table at the same time. The parent then checks
// that no row is missing, no id occurs twice and no memo has ended up with the wrong record.
TEST_F(DbfTableTest, ThreeProcessesAppendAtOnceWithoutLosingARow)
{
    using platform::dbf::FieldDef;
    FieldDef id{u("id"), 'I', 4};
    id.autoIncrement = true;
    const QString file = path(u("shared.dbf"));
    ASSERT_TRUE(Table::create(file, {id, {u("who"), 'C', 10}, {u("n"), 'N', 6}, {u("bz"), 'M', 4}}).ok());

    constexpr int Writers = 3;
    constexpr int Rows = 150;
    std::vector<pid_t> children;
    for (int w = 0; w < Writers; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child has to leave through _exit. Returning would run the rest of the test and then
        // the fixture's destructor, which removes the folder the other processes still use.
        if (pid == 0) {
            // Each child opens the table for itself, as another program would.
            auto t = Table::open(file);
            int failures = t.ok() ? 0 : 1;
            // A failed append is counted and the loop goes on; the exit status then tells the
            // parent whether there was any failure.
            for (int i = 0; t.ok() && i < Rows; ++i) {
                const QString who = QStringLiteral("写%1").arg(w);
                // The memo repeats the name 1 to 7 times, depending on i. Its length can be worked
                // out again from n alone, so a memo attached to the wrong row or cut short shows
                // up.
                if (!t.value()->append({QVariant(), who, i, who.repeated(i % 7 + 1)}).ok())
                    ++failures;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Waits for every child before the file is read, and takes a crash as a failure just like a
    // non-zero exit status.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    auto t = open(u("shared.dbf"));
    ASSERT_TRUE(t);
    const auto rows = records(*t);
    ASSERT_EQ(rows.size(), static_cast<size_t>(Writers * Rows));
    std::vector<int> perWriter(Writers, 0);
    // The ids run from 1 to 450, so slot 0 stays unused and the vector has 451 entries.
    std::vector<bool> ids(Writers * Rows + 1, false);
    for (const auto& r : rows) {
        const int idValue = r[u("id")].toInt();
        // Fatal, because the value is used as an index right below.
        ASSERT_TRUE(idValue >= 1 && idValue <= Writers * Rows);
        EXPECT_FALSE(ids[idValue]) << "id " << idValue << " handed out twice";
        ids[idValue] = true;
        const QString who = r[u("who")].toString();
        // Drops the leading 写 and leaves the writer's number.
        const int w = who.mid(1).toInt();
        ASSERT_TRUE(w >= 0 && w < Writers) << who.toStdString();
        // Rows come in file order, so n must equal the number of rows already seen from this
        // writer. A lost or swapped row breaks the sequence.
        EXPECT_EQ(r[u("n")].toInt(), perWriter[w]) << "each writer's rows in its own order";
        EXPECT_EQ(r[u("bz")].toString(), who.repeated(perWriter[w] % 7 + 1));
        ++perWriter[w];
    }
}

namespace {

// Lets this process write files only up to `bytes` long while it lives, as
// a full disk would: a write past the limit stops short, then fails.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // By default SIGXFSZ ends the process when a write passes the limit. With the signal
        // ignored, the write fails with an error the code under test can handle.
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Lowers only the soft limit. A process without special rights can raise that again up to
        // the hard limit, which the destructor depends on.
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    // Restores the limit before the handler, so the default action is not back in force while the
    // small limit still applies.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_handler);
    }
    // A copy would restore the saved state a second time, possibly while another limit is in
    // force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    sighandler_t m_handler = nullptr;
};

// next is the id that the first append without a value of its own gets.
FieldDef autoIncrementId(qint32 next = 1)
{
    FieldDef id{u("id"), 'I', 4};
    id.autoIncrement = true;
    id.nextValue = next;
    return id;
}

} // namespace

// Lets appends fail partway and checks that table and memo file are byte for byte what they were,
// then that the same open table can still append.
TEST_F(DbfTableTest, AFailedAppendLeavesTheFilesAsTheyWere)
{
    const QString file = path(u("full.dbf"));
    const QString memoFile = path(u("full.fpt"));
    ASSERT_TRUE(Table::create(file, {autoIncrementId(), {u("xm"), 'C', 50}, {u("bz"), 'M', 4}}).ok());
    auto t = open(u("full.dbf"));
    ASSERT_TRUE(t);
    // Uses ids 1 to 5, so the failing appends below would become record 6 with id 6.
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(t->append({QVariant(), QStringLiteral("人%1").arg(i)}).ok());

    struct Case
    {
        const char* name;
        QVariantList values;
    };
    // The first case gives no memo, so only the table is written. In the second the memo goes to
    // its file first and has to be taken back when the record fails.
    const Case cases[] = {
        {"the record is cut short", {QVariant(), u("新")}},
        {"its memo was written before the record failed", {QVariant(), u("新"), u("备注")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A record takes 1 + 4 + 50 + 4 = 59 bytes, counting the deletion mark. With only 10 bytes
        // of room beyond the present size, its write can start but not finish.
        const QByteArray table = readBytes(file);
        const QByteArray memo = readBytes(memoFile);
        {
            // Room for a few bytes of the record; the memo file is smaller than that.
            const FileSizeLimit full(table.size() + 10);
            const auto appended = t->append(c.values);
            ASSERT_FALSE(appended.ok());
            EXPECT_TRUE(appended.error().message.contains(u("record 6"))) << appended.error().message.toStdString();
        }
        EXPECT_EQ(readBytes(file), table) << "length, end marker, header and counter as they were";
        EXPECT_EQ(readBytes(memoFile), memo);
    }

    // No id was used up by the failed appends.
    ASSERT_TRUE(t->append({QVariant(), u("后")}).ok());
    auto again = open(u("full.dbf"));
    ASSERT_TRUE(again);
    const auto rows = records(*again);
    ASSERT_EQ(rows.size(), 6u);
    // This is the id the failed appends would have taken, so the counter did not move.
    EXPECT_EQ(rows.back().value(u("id")).toInt(), 6);
    EXPECT_EQ(rows.back().value(u("xm")).toString(), u("后"));
    // The file must still end with the end-of-file marker after the successful append.
    EXPECT_EQ(readBytes(file).back(), '\x1A');
}

// 0x7FFFFFFE is 2147483646. The first append takes it and leaves the counter at 2147483647;
// another would have to store a value that no longer fits 32 signed bits.
TEST_F(DbfTableTest, RefusesAppendsOnceTheAutoIncrementCounterIsSpent)
{
    const QString file = path(u("spent.dbf"));
    ASSERT_TRUE(Table::create(file, {autoIncrementId(0x7FFFFFFE), {u("xm"), 'C', 10}}).ok());
    auto t = open(u("spent.dbf"));
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->append({QVariant(), u("末")}).ok());

    const QByteArray before = readBytes(file);
    const auto spent = t->append({QVariant(), u("再")});
    ASSERT_FALSE(spent.ok()) << "the counter would pass 2147483647";
    EXPECT_TRUE(spent.error().message.contains(u("auto-increment"))) << spent.error().message.toStdString();
    // The refusal has to come before anything is written, counter included.
    EXPECT_EQ(readBytes(file), before);
    // A record that brings its own value is still taken.
    ASSERT_TRUE(t->append({7, u("给")}).ok());

    auto again = open(u("spent.dbf"));
    ASSERT_TRUE(again);
    QStringList seen;
    for (const auto& r : records(*again))
        seen << r[u("id")].toString() + r[u("xm")].toString();
    // The id given by the caller is stored as it is, even though it is lower than the one before,
    // and the refused row is absent.
    EXPECT_EQ(seen, (QStringList{u("2147483646末"), u("7给")}));
}

TEST_F(DbfTableTest, WritesFailOnceAnotherProgramReplacedTheFile)
{
    const QList<FieldDef> fields{{u("xm"), 'C', 10}};
    const QString file = path(u("roster.dbf"));
    ASSERT_TRUE(Table::create(file, fields).ok());
    auto t = open(u("roster.dbf"));
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->append({u("旧")}).ok());

    // Another program writes a new table beside it and renames it over the old one.
    auto replace = [&](const QList<FieldDef>& with, const QStringList& names) {
        const QString next = path(u("next.dbf"));
        ASSERT_TRUE(Table::create(next, with).ok());
        auto n = Table::open(next);
        ASSERT_TRUE(n.ok());
        for (const QString& name : names)
            ASSERT_TRUE(n.value()->append({name}).ok());
        // rename() replaces the old file in one step, while QFile::rename refuses an existing
        // target. The handle held by t still refers to the old file, so writes through it would
        // succeed and be lost unless t notices the change.
        ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(file).constData()), 0);
    };
    replace(fields, {u("新一"), u("新二")});
    // Taken after the swap, to show that none of the refused writes below reached the new table.
    const QByteArray replaced = readBytes(file);
    EXPECT_FALSE(t->update(0, {u("改")}, {true}).ok());
    const auto appended = t->append({u("加")});
    ASSERT_FALSE(appended.ok());
    EXPECT_TRUE(appended.error().message.contains(u("replaced"))) << appended.error().message.toStdString();
    EXPECT_FALSE(t->remove(0).ok());
    EXPECT_EQ(readBytes(file), replaced) << "nothing reached the new file";

    // A read follows the new file; writes then reach it.
    const auto followed = t->followReplacement();
    ASSERT_TRUE(followed.ok());
    // True reports that the file had been replaced. From here on t shows the two records of the
    // new table.
    EXPECT_TRUE(followed.value());
    EXPECT_EQ(t->recordCount(), 2u);
    ASSERT_TRUE(t->update(0, {u("改")}, {true}).ok());
    ASSERT_TRUE(t->append({u("加")}).ok());
    auto again = open(u("roster.dbf"));
    ASSERT_TRUE(again);
    QStringList names;
    for (const auto& r : records(*again))
        names << r[u("xm")].toString();
    // 新一 was changed to 改 and 加 was appended, both in the new file; 旧 went with the old one.
    EXPECT_EQ(names, (QStringList{u("改"), u("新二"), u("加")}));

    // A table of other fields cannot be read as this one; a removed file takes no writes.
    replace({{u("nl"), 'N', 3}}, {});
    const auto other = t->followReplacement();
    ASSERT_FALSE(other.ok());
    EXPECT_TRUE(other.error().message.contains(u("other fields"))) << other.error().message.toStdString();
    // On POSIX systems a removed file can still be written through an open handle, so t has to
    // notice that the name is gone instead of reporting a success.
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_FALSE(t->append({u("加")}).ok());
}
