/*
 * Runs each photo operation as a callback inside run(), which opens the connection, begins the
 * transaction and commits only when the callback returns tsOk. A callback first resolves the key
 * to a person with lookUp; those that change data then use the number found, not the key. The name
 * enters the result as soon as it is read, so it is still there when a later step fails.
 */
#include "PhotoStore.h"

#include "platform/db/Connection.h"

#include <QFile>
#include <QSqlQuery>
#include <QVariant>

#include <initializer_list>
#include <optional>

namespace photorelay {

using common::transfer::TransferStatus;

namespace {

// Values are bound by position and must stand in the order of the question marks. False covers a
// failed prepare as well as a failed execution.
bool exec(QSqlQuery& query, const QString& sql, std::initializer_list<QVariant> values)
{
    if (!query.prepare(sql))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

struct Person
{
    QVariant number; // bound back as read, so the column's own type is kept
    QString name;
};

// The person whose identity number is the key; nullopt when none is or the
// statement fails.
std::optional<Person> lookUp(QSqlDatabase& db, const QString& key)
{
    QSqlQuery query(db);
    // When several rows match the key, the first one returned is used.
    if (!exec(query, QStringLiteral("SELECT CC_AAC001, AAC003 FROM CC_AC01 WHERE AAE135 = ?"), {key}) || !query.next())
        return std::nullopt;
    return Person{query.value(0), query.value(1).toString()};
}

// A failed statement and a missing row both return false; only ok tells them apart.
bool hasPhotoRow(QSqlDatabase& db, const QVariant& number, bool& ok)
{
    QSqlQuery query(db);
    ok = exec(query, QStringLiteral("SELECT AAC001 FROM AC30 WHERE AAC001 = ?"), {number});
    return ok && query.next();
}

} // namespace

PhotoStore::PhotoStore(QString udlPath)
    : m_udlPath(std::move(udlPath))
{}

OperationResult PhotoStore::run(const QString& key, const Operation& operation)
{
    OperationResult result;
    // The result starts as tsFailed, so an empty key fails here before a connection is opened.
    if (key.isEmpty())
        return result;
    platform::db::Connection connection;
    if (!connection.open(QStringLiteral("FILE NAME=") + m_udlPath).ok()) {
        result.status = TransferStatus::tsNoDatabase;
        return result;
    }
    // If no transaction begins, the operation is not run and the initial tsFailed stands.
    if (connection.beginTransaction().ok()) {
        QSqlDatabase db = connection.database();
        result.status = operation(db, result);
        // The commit is tried only after tsOk. A failed commit is rolled back like a failed
        // operation, and both are answered with tsFailed.
        if (result.status != TransferStatus::tsOk || !connection.commit().ok()) {
            (void)connection.rollback();
            result.status = TransferStatus::tsFailed;
        }
    }
    connection.close();
    return result;
}

OperationResult PhotoStore::StorePhoto(const QString& photoPath, const QString& key)
{
    if (photoPath.isEmpty())
        return {};
    return run(key, [&](QSqlDatabase& db, OperationResult& result) {
        const auto person = lookUp(db, key);
        if (!person)
            return TransferStatus::tsFailed;
        result.name = person->name;

        // The file is read completely before the first change to the database, so an unreadable
        // photo leaves nothing to undo.
        QFile file(photoPath);
        if (!file.open(QIODevice::ReadOnly))
            return TransferStatus::tsFailed;
        const QByteArray photo = file.readAll();
        // readAll cannot report an error itself; without this check a partly read file would be
        // stored as the photo.
        if (file.error() != QFileDevice::NoError)
            return TransferStatus::tsFailed;

        bool ok = false;
        const bool exists = hasPhotoRow(db, person->number, ok);
        if (!ok)
            return TransferStatus::tsFailed;
        QSqlQuery query(db);
        const QString empty = QLatin1String("");
        // A missing row is first created with an empty photo, so that the UPDATE below can fill
        // new and existing rows alike.
        if (!exists && !exec(query,
                             QStringLiteral("INSERT INTO AC30 (AAC001, BAZ001, BAZ002, BAZ003, BAZ004, BAC200, BAC201, "
                                            "BAC202) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                             {person->number, empty, empty, empty, empty, QByteArray(""), empty, empty}))
            return TransferStatus::tsFailed;
        if (!exec(query, QStringLiteral("UPDATE AC30 SET BAC200 = ? WHERE AAC001 = ?"), {photo, person->number}))
            return TransferStatus::tsFailed;
        // Only a photo that was waiting ("0") or refused ("2") becomes taken; other states are kept.
        if (!exec(query,
                  QStringLiteral("UPDATE AZ20 SET BAZ810 = ? WHERE AAC001 = ? AND (BAZ810 = ? OR BAZ810 = ?)"),
                  {QStringLiteral("3"), person->number, QStringLiteral("0"), QStringLiteral("2")}))
            return TransferStatus::tsFailed;
        // The statements are checked for having run, not for the rows they changed: a person whose
        // AZ20 state is neither "0" nor "2", or who has no row there, still gets tsOk.
        return TransferStatus::tsOk;
    });
}

OperationResult PhotoStore::DeletePhoto(const QString& key)
{
    return run(key, [&](QSqlDatabase& db, OperationResult& result) {
        const auto person = lookUp(db, key);
        if (!person)
            return TransferStatus::tsFailed;
        result.name = person->name;

        bool ok = false;
        // A failed query and a missing row both end here. A row whose photo is already NULL
        // passes, so deleting twice succeeds.
        if (!hasPhotoRow(db, person->number, ok))
            return TransferStatus::tsFailed;
        QSqlQuery query(db);
        // The row itself stays and only its photo is cleared, so a later StorePhoto skips the
        // insert. The state becomes "0" whatever it was, which is one that StorePhoto turns into
        // "3".
        if (!exec(query, QStringLiteral("UPDATE AC30 SET BAC200 = NULL WHERE AAC001 = ?"), {person->number}) ||
            !exec(query,
                  QStringLiteral("UPDATE AZ20 SET BAZ810 = ? WHERE AAC001 = ?"),
                  {QStringLiteral("0"), person->number}))
            return TransferStatus::tsFailed;
        return TransferStatus::tsOk;
    });
}

OperationResult PhotoStore::FindPerson(const QString& key)
{
    // This only reads, yet it still depends on the commit in run(): if that fails, the answer is
    // tsFailed with the name filled in.
    return run(key, [&](QSqlDatabase& db, OperationResult& result) {
        const auto person = lookUp(db, key);
        if (!person)
            return TransferStatus::tsFailed;
        result.name = person->name;
        return TransferStatus::tsOk;
    });
}

} // namespace photorelay
