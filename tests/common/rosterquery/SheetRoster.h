#pragma once

#include "tests/support/ProgramFolder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace testsupport {

enum class RosterBackend
{
    Sqlite, // a Jet-role .mdb, which is an SQLite file on this system
    Dbf,    // a folder of Visual FoxPro tables through the DBF engine
};

// The columns and field map a roster starts with.
struct RosterLayout
{
    // The text columns after the integer key id, with their widths in characters.
    QList<std::pair<QString, int>> columns;
    // The field map rows (EF, CF).
    QList<std::pair<QString, QString>> fieldMap;
    // Lines 5 to 7 of the data-source settings file: key, name and third column.
    QStringList dataSourceColumns;
};

// A roster the sheet printer and the entry program open: the table "roster"
// and the field map zzetoc beside it, in a fresh program folder, with the
// data-source settings file naming it. By default the sheet printer's: text
// columns xm, zjhm, sbbh, lxfs, hkszd, txdz, nl.
class SheetRoster
{
public:
    SheetRoster(ProgramFolder& folder, RosterBackend backend);
    SheetRoster(ProgramFolder& folder, RosterBackend backend, RosterLayout layout);

    const QString& connectionString() const { return m_connectionString; }

    // The field map rows (EF, CF) the roster starts with.
    static QList<std::pair<QString, QString>> defaultFieldMap();
    // Replaces the rows of zzetoc.
    void writeFieldMap(const QList<std::pair<QString, QString>>& rows) const;

    // dispPic/xwdata.ini naming this roster's connection and the table.
    void writeDataSourceFile(const QString& table = QStringLiteral("roster")) const;

    // Inserts a row (column -> text) and returns its id.
    int insert(const QVariantMap& values) const;

    // The stored value of a column of the row with the id (NULL as an invalid QVariant).
    QVariant value(int id, const QString& column) const;

    void execute(const QString& sql) const;

private:
    ProgramFolder& m_folder;
    RosterBackend m_backend;
    RosterLayout m_layout;
    QString m_connectionString;
};

} // namespace testsupport
