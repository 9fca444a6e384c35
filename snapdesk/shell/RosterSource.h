#pragma once

#include "platform/base/Result.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::db {
class Query;
}

namespace snapdesk {

// The roster's connections and datasets behind the main window: the file
// connection (a roster from a data file), the data-link connection (a
// roster through a .udl file), the roster query on the chosen table and the
// field list of that table. Table and column names, wherever they come from
// (combo boxes typed into, the settings file), reach SQL only after the
// source's own catalog has them, quoted in its spelling; values are always
// bound. Owned by the main window; user-interface thread only.
class RosterSource
{
public:
    enum class Road
    {
        None,
        File,
        DataLink
    };

    RosterSource();
    ~RosterSource();
    RosterSource(const RosterSource&) = delete;
    RosterSource& operator=(const RosterSource&) = delete;

    // Told whenever the roster query object is replaced or goes away (null),
    // so that a grid can follow it.
    void setQueryListener(std::function<void(platform::db::Query*)> listener);

    // Closes the file connection (and what is bound to it).
    void disconnectFile();
    // Opens the file connection and binds the datasets to it.
    platform::Status connectFile(const QString& connectionString);
    // Opens the data-link connection through the data-link file and binds
    // the datasets to it.
    platform::Status connectDataLink(const QString& udlPath);
    void disconnectDataLink();

    Road road() const { return m_road; }
    // The file connection's string as the connection reports it.
    QString fileConnectionString() const;

    // Table names of the bound connection, system tables left out.
    platform::Result<QStringList> tables() const;

    // Opens the field list on a table the source holds and returns its
    // column names in order.
    platform::Result<QStringList> openFieldTable(const QString& table);
    void closeFieldTable();
    bool fieldTableOpen() const { return m_fieldTableOpen; }
    // A column of the open field list, found ignoring case.
    std::optional<platform::db::Column> fieldTableColumn(const QString& name) const;

    // Opens the roster query on every row of a table the source holds.
    platform::Status openRoster(const QString& table);
    // Opens the roster query on the rows of the table whose column contains
    // the text anywhere ("%" and "_" in it are plain characters); an empty
    // text gives every row.
    platform::Status searchRoster(const QString& table, const QString& column, const QString& text);
    // Reads the roster query again, so rows other programs wrote appear.
    platform::Status requery();
    void closeRoster();
    bool rosterOpen() const;

    // Reads columns of every row of a table the source holds, in the table's
    // order, through a query of its own (the roster query stays where it
    // is). An empty column name stands for a single blank in its place.
    // Values come as text (NULL as the empty text).
    platform::Result<std::vector<QStringList>> selectColumns(const QString& table, const QStringList& columns);

    platform::db::Query* query() const { return m_query.get(); }
    // The connection the roster query is bound to, or null.
    platform::db::Connection* connection() { return const_cast<platform::db::Connection*>(bound()); }
    // The table the roster query was last opened on, as it was given.
    const QString& rosterTable() const { return m_table; }

private:
    const platform::db::Connection* bound() const;
    platform::db::Connection& connectionOf(Road road);
    void disconnect(Road road);
    platform::Status connect(Road road, const QString& connectionString);
    void bind(Road road);
    platform::Status openSelect(const QString& sql, const QVariantList& values);

    platform::db::Connection m_file;
    platform::db::Connection m_link;
    Road m_road = Road::None;
    std::unique_ptr<platform::db::Query> m_query;
    QString m_table;
    bool m_fieldTableOpen = false;
    QList<platform::db::Column> m_fieldColumns;
    std::function<void(platform::db::Query*)> m_listener;
};

} // namespace snapdesk
