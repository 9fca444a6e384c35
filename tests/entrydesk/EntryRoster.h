#pragma once

#include "tests/support/ProgramFolder.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace entrydesk::testing {

enum class Backend
{
    Sqlite, // a Jet-role .mdb, which is an SQLite file on this system
    Dbf,    // a folder of Visual FoxPro tables
};

// A roster the entry program can open: the table "roster" with the integer
// key id, the 42 person columns, the entry time LRSJ and the key column sfzh,
// and the field map zzetoc beside it. The name column xm holds 10 bytes in
// the DBF roster, so longer names do not fit.
class EntryRoster
{
public:
    EntryRoster(testsupport::ProgramFolder& folder, Backend backend);

    const QString& connectionString() const { return m_connectionString; }

    // The data-source settings file naming this roster's connection and table.
    void writeDataSourceFile(const QString& table = QStringLiteral("roster")) const;

    // Inserts a row (column -> text) and returns its id.
    int insert(const QVariantMap& values) const;

    // The stored value of a column of the row with the id (NULL as an invalid QVariant).
    QVariant value(int id, const QString& column) const;

    void execute(const QString& sql) const;

private:
    testsupport::ProgramFolder& m_folder;
    Backend m_backend;
    QString m_connectionString;
};

} // namespace entrydesk::testing
