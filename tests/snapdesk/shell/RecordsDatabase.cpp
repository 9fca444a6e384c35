/*
 * Builds and inspects a small user database for tests: an SQLite file made from the source tree's
 * picrecord.sql but opened through the Jet connection string an Access file would take. Creation
 * runs the script, then empties tb_user and inserts the requested users one by one. Each call
 * opens its own connection and drops it on return, so the calls share nothing but the file itself.
 * The building calls record a test failure on error, whereas the reading calls report trouble
 * through their return value alone.
 */
#include "RecordsDatabase.h"

#include "tests/support/TestData.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/SqlScript.h"

#include <QFile>

#include <gtest/gtest.h>

namespace snapdesktest {

namespace {

QString connectionString(const QString& file)
{
    return u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1"_qs.arg(file);
}

} // namespace

RecordsDatabase::RecordsDatabase(QString file)
    : m_file(std::move(file))
{}

bool RecordsDatabase::createAsInstalled() const
{
    QFile script(testsupport::sourceDir() + u"/snapdesk/appdata/dispPic/picrecord.sql"_qs);
    if (!script.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read the template script " << script.fileName().toStdString();
        return false;
    }
    const auto created = platform::db::createSqliteDatabase(m_file, script.readAll());
    if (!created) {
        ADD_FAILURE() << created.error().message.toStdString();
        return false;
    }
    return true;
}

bool RecordsDatabase::create(const QList<User>& users) const
{
    // The delete needs the table the script has just made. The inserts that follow are separate
    // statements, so a failure midway leaves the users entered so far in the file.
    if (!createAsInstalled() || !execute(u"DELETE FROM tb_user"_qs))
        return false;
    for (const User& user : users) {
        if (!execute(u"INSERT INTO tb_user (loginname, paw) VALUES (?, ?)"_qs, {user.name, user.paw}))
            return false;
    }
    return true;
}

bool RecordsDatabase::execute(const QString& sql, const QVariantList& values) const
{
    platform::db::Connection c;
    if (const auto opened = c.open(connectionString(m_file)); !opened) {
        ADD_FAILURE() << opened.error().message.toStdString();
        return false;
    }
    if (const auto done = c.execute(sql, values); !done) {
        ADD_FAILURE() << done.error().message.toStdString();
        return false;
    }
    return true;
}

std::optional<QList<QVariant>> RecordsDatabase::passwords(const QString& name) const
{
    platform::db::Connection c;
    if (!c.open(connectionString(m_file)))
        return std::nullopt;
    // Declared after the connection it uses, so it is destroyed before it.
    platform::db::Query q(c);
    q.setSql(u"SELECT paw FROM tb_user WHERE loginname = ?"_qs);
    q.setParams({name});
    if (!q.open())
        return std::nullopt;
    QList<QVariant> found;
    for (; !q.eof(); q.next())
        found.append(q.value(0));
    return found;
}

QStringList RecordsDatabase::dump() const
{
    platform::db::Connection c;
    if (!c.open(connectionString(m_file)))
        return {u"<cannot open>"_qs};
    platform::db::Query q(c);
    q.setSql(u"SELECT loginname, paw FROM tb_user"_qs);
    if (!q.open())
        return {u"<cannot read>"_qs};
    QStringList lines;
    // NULL is spelled out to tell it from an empty password, which gives just "name=".
    for (; !q.eof(); q.next())
        lines.append(q.value(0).toString() + u'=' + (q.value(1).isNull() ? u"<null>"_qs : q.value(1).toString()));
    return lines;
}

} // namespace snapdesktest
