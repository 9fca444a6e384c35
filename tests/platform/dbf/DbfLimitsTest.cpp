#include "platform/dbf/DbfTable.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace dbf = platform::dbf;

namespace {

QList<dbf::FieldDef> characterFields(int count, int length)
{
    QList<dbf::FieldDef> fields;
    for (int i = 1; i <= count; ++i) {
        dbf::FieldDef f;
        f.name = QStringLiteral("f%1").arg(i);
        f.type = 'C';
        f.length = length;
        fields.append(f);
    }
    return fields;
}

} // namespace

// The header holds the field count and the record length in fields a table
// cannot exceed: a table past them is refused, not written with a length
// that has wrapped round.
TEST(DbfLimits, TablesPastTheHeadersLimitsAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("wide.dbf"));
    auto refused = dbf::Table::create(path, characterFields(dbf::MaxFieldCount + 1, 254));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().message.contains(QStringLiteral("at most 255 fields")))
        << refused.error().message.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    ASSERT_TRUE(dbf::Table::create(path, characterFields(dbf::MaxFieldCount, 254)).ok());
    auto table = dbf::Table::open(path, true);
    ASSERT_TRUE(table.ok()) << table.error().message.toStdString();
    EXPECT_EQ(table.value()->fields().size(), dbf::MaxFieldCount);
    EXPECT_EQ(table.value()->recordLength(), 1 + dbf::MaxFieldCount * 254);
}
