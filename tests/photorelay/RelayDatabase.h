#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <optional>

// A fresh social-insurance database for one test, reached through ODBC (the
// driver the listener uses), with the three tables the listener works on.
namespace relaytest {

class RelayDatabase
{
public:
    virtual ~RelayDatabase();

    // The ODBC connection string (without DSN) that names this database.
    virtual QString odbcConnectionString() const = 0;

    // An ODBC connection string of the same driver that cannot be opened.
    virtual QString unreachableConnectionString() const = 0;

    // Creates CC_AC01, AC30 and AZ20 with the persons every case starts from.
    void createTables();

    // Adds a person with the photo state "0" and no photo row.
    void addPerson(const QString& identityNumber, const QString& number, const QString& name);

    // Drops a table, so that the statements on it fail.
    void dropTable(const QString& table);

    // BAC200 of the person number's first AC30 row; nullopt when NULL, an
    // empty array with "no row" set when there is none.
    std::optional<QByteArray> storedPhoto(const QString& number, bool* hasRow = nullptr);
    int photoRows(const QString& number);
    QString photoState(const QString& number);

protected:
    virtual QString blobType() const = 0;
    QSqlDatabase admin();

private:
    QString m_adminName;
};

// Writes the data-link file for an ODBC source, as the Windows data-link tools do.
void writeDataLink(const QString& path, const QString& odbcConnectionString);

// SQLite through the SQLite ODBC driver, in a file in `folder`.
std::unique_ptr<RelayDatabase> makeSqliteDatabase(const QString& folder);

// A new database on the test PostgreSQL server that the "postgres" fixture
// started, through the PostgreSQL ODBC driver. A missing server fails the test.
std::unique_ptr<RelayDatabase> makePostgresDatabase(const QString& folder);

// The persons every case starts from.
struct Person
{
    const char* identityNumber;
    const char* number;
    const char* name;
    const char* photo; // nullptr: no AC30 row
    const char* state;
};

// clang-format off
inline constexpr Person PersonWithPhoto    {"110101199003071234", "1001", "张三", "old photo A", "0"};
inline constexpr Person PersonWithoutPhoto {"110101198001011111", "1002", "李四", nullptr,       "2"};
inline constexpr Person PersonOtherState   {"110101197001012222", "1003", "王五", "old photo C", "1"};
// clang-format on
inline constexpr const char* UnknownIdentityNumber = "110101196001013333";

} // namespace relaytest
