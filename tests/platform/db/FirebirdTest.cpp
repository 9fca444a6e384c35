#include "Backends.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::db;

namespace {

// Runs SQL through Firebird's own isql in a process of its own.
bool isql(const QString& database, const QString& sql, QString* output = nullptr)
{
    prepareFirebird();
    QProcess p;
    p.start(QStringLiteral("isql-fb"),
            {QStringLiteral("-q"),
             QStringLiteral("-user"),
             QStringLiteral("SYSDBA"),
             QStringLiteral("-ch"),
             QStringLiteral("UTF8"),
             database});
    if (!p.waitForStarted())
        return false;
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return false;
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode() == 0;
}

} // namespace

// Embedded Firebird in its default mode locks a file to one process; the
// private root in Classic mode lets the programs of the desk share it.
TEST(Firebird, AnotherProcessWritesWhileTheConnectionIsOpen)
{
    auto backend = dbtest::makeBackend(QStringLiteral("firebird"));
    if (const QString why = backend->unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    const QString cs = backend->createRoster(dir.path());
    ASSERT_FALSE(::testing::Test::HasFailure());
    const QString file = dir.filePath(QStringLiteral("roster.gdb"));

    Connection conn;
    const auto opened = conn.open(cs);
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    Query q(conn);
    q.setSql(QStringLiteral("select xm from roster"));
    ASSERT_TRUE(q.open().ok());
    EXPECT_EQ(q.recordCount(), 0);

    QString output;
    ASSERT_TRUE(isql(file, QStringLiteral("insert into roster (xm, sfzh) values ('外来', '1');\ncommit;\n"), &output))
        << output.toStdString();
    ASSERT_TRUE(q.requery().ok());
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName(QStringLiteral("XM")).toString(), QStringLiteral("外来"));

    ASSERT_TRUE(conn.execute(QStringLiteral("insert into roster (xm) values (?)"), {QStringLiteral("本地")}).ok());
    ASSERT_TRUE(isql(file, QStringLiteral("select count(*) from roster;\n"), &output)) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("2"))) << output.toStdString();
}
