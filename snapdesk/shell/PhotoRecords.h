#pragma once

#include "platform/base/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace platform::db {
class Connection;
class Query;
} // namespace platform::db

namespace snapdesk {

// The operators of the photo records database (dispPic/picrecord.mdb, an
// SQLite file): the names of the login list, the login check and the
// password change, and the take log. Runs every statement through the connection and query it
// is given (the login dialog's), with user input as bound values, and opens
// the connection when it is closed. The connection's thread only.
class PhotoRecords
{
public:
    // The environment variable that holds the database password of the
    // installation. SQLite files have no password: it is passed on in the
    // connection string, accepted, and never shown or logged.
    static constexpr char PasswordVariable[] = "XW_PICRECORD_PASSWORD";

    // The database's connection string, with the password from the setting.
    static QString connectionString(const QString& databasePath);

    PhotoRecords(platform::db::Connection& connection, platform::db::Query& query, QString connectionString);

    // Opens the connection unless it is open.
    platform::Status open();

    // Every login name, in the order the table returns them.
    platform::Result<QStringList> loginNames();

    // True when the name has a row whose password matches (the first row
    // when several carry the name). A password found in clear is replaced by
    // its hash; when that cannot be written the login still holds and the
    // reason goes to the log.
    platform::Result<bool> checkLogin(const QString& name, const QString& password);

    // Stores the hash of a new password for every row of the name; fails
    // when no row carries the name.
    platform::Status setPassword(const QString& name, const QString& password);

    // Appends one row to the take log: the time as "yyyy-MM-dd hh:mm:ss",
    // the photo's file name and the operator's login name.
    platform::Status writeTakeLog(const QDateTime& time, const QString& photoName, const QString& loginName);

private:
    platform::db::Connection& m_connection;
    platform::db::Query& m_query;
    QString m_connectionString;
};

} // namespace snapdesk
