/*
 * Puts FoxPro tables into states a running program can meet: replaced or moved while a query holds
 * them, or with damaged memo data. Tables are built through the sheet converter or the dbf layer,
 * used through Connection and Query, and checked through raw bytes or a second connection. The
 * first test shows that writes fail once the file is no longer the one that was read, and work
 * again after a requery. The second shows that a bad memo empties its own field and leaves the
 * rest of the row readable and editable.
 */
#include "tests/platform/db/TempFolder.h"

#include "common/sheetimport/SheetToDbf.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/dbf/DbfTable.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstring>

using namespace platform::db;

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

QByteArray readBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DbfFaultsTest : public dbtest::TempFolder
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    platform::Status connect(Connection& conn) const
    {
        return conn.open(u("Provider=VFPOLEDB;Data Source=%1").arg(m_dir.path()));
    }

    // The column of a table as a second program reads it.
    QStringList stored(const QString& sql) const
    {
        // A separate connection sees only what has reached the file, not what the query under test
        // holds in memory. It is declared before its query, so it outlives it.
        Connection other;
        EXPECT_TRUE(connect(other).ok());
        Query q(other);
        q.setSql(sql);
        EXPECT_TRUE(q.open().ok());
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.value(0).toString();
        return out;
    }
};

// A spreadsheet roster (rows and columns from 1): a header row of 姓名,
// 编号 and any further columns, then the people (further columns blank).
platform::sheetio::Sheet roster(const QStringList& names, const QStringList& moreColumns = {})
{
    using platform::sheetio::Cell;
    using platform::sheetio::CellKind;
    platform::sheetio::Sheet sheet;
    const QStringList header = QStringList{u("姓名"), u("编号")} + moreColumns;
    for (int c = 0; c < header.size(); ++c)
        sheet.setCell(1, c + 1, Cell{CellKind::Text, header[c], 0});
    // Person i goes to row i + 2, below the header: the first name lands in row 2 with number 1.
    for (int i = 0; i < names.size(); ++i) {
        sheet.setCell(i + 2, 1, Cell{CellKind::Text, names[i], 0});
        sheet.setCell(i + 2, 2, Cell{CellKind::Text, QString::number(i + 1), 0});
    }
    return sheet;
}

} // namespace

TEST_F(DbfFaultsTest, AConversionReplacingTheOpenTableTakesNoWriteSilently)
{
    const QString table = m_dir.filePath(u("temp.dbf"));
    ASSERT_TRUE(common::sheetimport::convertSheet(roster({u("张三"), u("李四")}), table).ok());
    Connection conn;
    ASSERT_TRUE(connect(conn).ok());
    Query q(conn);
    q.setSql(u("select * from temp"));
    ASSERT_TRUE(q.open().ok());
    ASSERT_EQ(q.recordCount(), 2);

    // The converter runs again while the desk holds the table, as sheetconv does.
    ASSERT_TRUE(common::sheetimport::convertSheet(roster({u("王五"), u("赵六"), u("钱七")}), table).ok());
    // Taken before the refused writes, so that the bytes can be compared afterwards.
    const QByteArray converted = readBytes(table);

    // Writes meant for the rows read from the replaced file fail loudly.
    ASSERT_TRUE(q.edit().ok());
    ASSERT_TRUE(q.setFieldValue(u("姓名"), u("改")).ok());
    const auto edited = q.post();
    ASSERT_FALSE(edited.ok()) << "an edit of the replaced table reported done";
    EXPECT_TRUE(edited.error().message.contains(u("replaced"))) << edited.error().message.toStdString();
    q.cancel();
    ASSERT_TRUE(q.append().ok());
    ASSERT_TRUE(q.setFieldValue(u("姓名"), u("加")).ok());
    EXPECT_FALSE(q.post().ok()) << "an append to the replaced table reported done";
    q.cancel();
    // The new table also has a number 1, so this update would find a row; it must fail because the
    // file changed under the connection.
    EXPECT_FALSE(conn.execute(u("update temp set 姓名 = ? where 编号 = ?"), {u("改"), u("1")}).ok());
    EXPECT_EQ(readBytes(table), converted) << "nothing reached the new file";

    // A requery reads the new roster, and writes then reach it.
    ASSERT_TRUE(q.requery().ok());
    ASSERT_EQ(q.recordCount(), 3);
    q.first();
    EXPECT_EQ(q.fieldByName(u("姓名")).toString(), u("王五"));
    ASSERT_TRUE(q.edit().ok());
    ASSERT_TRUE(q.setFieldValue(u("姓名"), u("改")).ok());
    ASSERT_TRUE(q.post().ok());
    ASSERT_TRUE(q.append().ok());
    ASSERT_TRUE(q.setFieldValue(u("姓名"), u("加")).ok());
    ASSERT_TRUE(q.post().ok());
    // The edit changed the first of the three new rows and the append went to the end.
    EXPECT_EQ(stored(u("select 姓名 from temp")), (QStringList{u("改"), u("赵六"), u("钱七"), u("加")}));

    // A roster of other columns is read with its own fields at the requery.
    ASSERT_TRUE(common::sheetimport::convertSheet(roster({u("孙八")}, {u("地址")}), table).ok());
    ASSERT_TRUE(q.requery().ok());
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName(u("姓名")).toString(), u("孙八"));
    // Needs the requery to take up the new column list; the query's earlier fields had no 地址.
    EXPECT_GE(q.fieldIndex(u("地址")), 0);
    ASSERT_TRUE(q.edit().ok());
    ASSERT_TRUE(q.setFieldValue(u("地址"), u("北京")).ok());
    ASSERT_TRUE(q.post().ok());
    EXPECT_EQ(stored(u("select 地址 from temp")), QStringList{u("北京")});

    // A table moved away leaves nothing to write to, nor to read.
    ASSERT_TRUE(QFile::rename(table, m_dir.filePath(u("moved.dbf"))));
    ASSERT_TRUE(q.edit().ok());
    ASSERT_TRUE(q.setFieldValue(u("姓名"), u("再")).ok());
    EXPECT_FALSE(q.post().ok());
    q.cancel();
    EXPECT_FALSE(q.requery().ok());
}

TEST_F(DbfFaultsTest, ADamagedMemoCostsOnlyItsOwnField)
{
    using platform::dbf::FieldDef;
    using platform::dbf::Table;
    constexpr int Rows = 3000;
    const QString file = m_dir.filePath(u("roster.dbf"));
    const QString memoFile = m_dir.filePath(u("roster.fpt"));
    FieldDef id{u("id"), 'I', 4};
    id.autoIncrement = true;
    ASSERT_TRUE(Table::create(file, {id, {u("xm"), 'C', 20}, {u("bz"), 'M', 4}}).ok());
    int memoOffset = 0;
    int recordLength = 0;
    {
        // The enclosing scope releases the table before its files are read and rewritten as raw
        // bytes.
        auto t = Table::open(file);
        ASSERT_TRUE(t.ok());
        for (int row = 1; row <= Rows; ++row)
            ASSERT_TRUE(t.value()
                            ->append({QVariant(), QStringLiteral("人%1").arg(row), QStringLiteral("备注%1").arg(row)})
                            .ok());
        memoOffset = t.value()->fields()[t.value()->fieldIndex(u("bz"))].offset;
        recordLength = t.value()->recordLength();
    }

    // Row 200 points past the memo file's end; row 1000's memo claims more bytes than the file holds.
    QByteArray table = readBytes(file);
    QByteArray memo = readBytes(memoFile);
    // What remains after the records and the single end-of-file byte is the header.
    const qsizetype headerLength = table.size() - 1 - static_cast<qsizetype>(Rows) * recordLength;
    auto pointerAt = [&](int row) {
        // Rows count from 1: row 1's pointer is at headerLength + memoOffset, and row 200's lies
        // 199 records further on.
        return headerLength + static_cast<qsizetype>(row - 1) * recordLength + memoOffset;
    };
    // The pointer is little-endian, so these bytes mean block 0x00FFFFF0, or 16777200, far beyond
    // this memo file.
    table.replace(pointerAt(200), 4, QByteArray("\xF0\xFF\xFF\x00", 4));
    quint32 block = 0;
    std::memcpy(&block, table.constData() + pointerAt(1000), 4);
    // The memo header stores the block size high byte first. The casts keep a byte of 0x80 or more
    // from being sign-extended.
    const int blockSize = (static_cast<quint8>(memo[6]) << 8) | static_cast<quint8>(memo[7]);
    // Skips the block's 4-byte type and overwrites the big-endian length after it with 0x7FFFFFFF,
    // or 2147483647 bytes.
    memo.replace(static_cast<qsizetype>(block) * blockSize + 4, 4, QByteArray("\x7F\xFF\xFF\xFF", 4));
    writeFile(file, table);
    writeFile(memoFile, memo);

    // Static, because a message handler is a plain function pointer and its lambda can't capture;
    // cleared since it outlives a single run of the test.
    static QStringList warnings;
    warnings.clear();
    const auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg)
            warnings << text;
    });
    Connection conn;
    ASSERT_TRUE(connect(conn).ok());
    Query q(conn);
    q.setSql(u("select * from roster"));
    // Reads the table twice; with two warnings expected in total, the second pass must not report
    // the same values again.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(q.requery().ok());
        int row = 0;
        for (q.first(); !q.eof(); q.next()) {
            ++row;
            ASSERT_EQ(q.fieldByName(u("xm")).toString(), QStringLiteral("人%1").arg(row)) << "row " << row;
            ASSERT_EQ(q.fieldByName(u("id")).toInt(), row);
            const bool damaged = row == 200 || row == 1000;
            ASSERT_EQ(q.fieldByName(u("bz")).toString(), damaged ? QString() : QStringLiteral("备注%1").arg(row))
                << "row " << row;
        }
        EXPECT_EQ(row, Rows);
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings.size(), 2) << "each damaged value is reported once: " << warnings.join(u("\n")).toStdString();

    // The damaged rows and their neighbours take edits.
    for (int row : {200, 201, 1000}) {
        // Positions count from 1 here, so row 200 is the person with id 200.
        ASSERT_TRUE(q.moveTo(row));
        ASSERT_TRUE(q.edit().ok());
        ASSERT_TRUE(q.setFieldValue(u("xm"), QStringLiteral("改%1").arg(row)).ok());
        const auto posted = q.post();
        EXPECT_TRUE(posted.ok()) << row << ": " << posted.error().message.toStdString();
    }
    EXPECT_EQ(stored(u("select xm from roster where id in (200, 201, 1000) order by id")),
              (QStringList{u("改200"), u("改201"), u("改1000")}));
}
