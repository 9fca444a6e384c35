#pragma once

#include "platform/base/Result.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QSqlQuery;

namespace platform::db {

class Connection;
class ConnectionState;

enum class LocateOption
{
    CaseInsensitive = 0x1,
    PartialKey = 0x2 // the field's value starts with the wanted text
};
Q_DECLARE_FLAGS(LocateOptions, LocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(LocateOptions)

// A dataset in the manner of an ADO query with a client-side cursor: SQL
// text with bound values, a current record, and editing that writes each
// changed, new or deleted row back to its table by the row's own key (never
// by its position in the list).
//
// A select of one table's fields, all or some by name (perhaps under other
// names), with a where clause and an order or without
// ("select * from <table> [where ...] [order by ...]"), is read keyed: open
// reads only the rows' keys (the row id, or the table's single integer key),
// which fix the roster's members and order until the next open or requery;
// values are read by key in windows of rows as a move or the grid needs
// them, and only a few windows are kept. Rows other programs add appear at
// the next requery; a row another program deletes reads as a row without
// values that cannot be edited. `locate` asks the source for the candidates.
//
// Any other select is read lazily and kept: navigation and the grid model
// pull rows as needed; `recordCount`, `last` and any write on the connection
// read the rest first. A query belongs to its connection's thread. Closing
// the connection closes the query.
class Query
{
public:
    enum class State
    {
        Inactive,
        Browse,
        Edit,
        Insert
    };

    // What a grid model needs to hear about.
    enum class Change
    {
        Reset,               // opened, closed or re-read
        RowsFetched,         // more rows were read: from `row` to the end
        RowChanged,          // a posted edit
        RowInserted,         // a posted new row at `row`
        RowAboutToBeRemoved, // the row at `row` is about to go
        RowRemoved,          // a deleted row that stood at `row`
        Destroyed            // the query is going away
    };
    using Listener = std::function<void(Change change, int row)>;

    explicit Query(Connection& connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }
    // Values for the "?" placeholders in order, or for ":name" placeholders
    // in the order they appear. Values are always bound, never pasted.
    void setParams(const QVariantList& values) { m_params = values; }
    void addParam(const QVariant& value) { m_params.append(value); }
    void clearParams() { m_params.clear(); }

    // Runs the SQL as a select and stands on the first row.
    Status open();
    // Runs the SQL as a statement without rows (insert, update, delete, DDL).
    Status exec();
    // Runs the select again with the same values: rows added or changed by
    // other programs appear. Stands on the first row.
    Status requery();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    // Rows changed by the last `exec`, or by the last post or delete.
    int rowsAffected() const { return m_rowsAffected; }
    // The key of the last row inserted (the driver's last insert id).
    QVariant lastInsertId() const { return m_lastInsertId; }

    // ---- navigation: as ADO, bof/eof are set when a move runs off an end
    void first();
    void next();
    void prior();
    void last();
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty();
    // 1-based number of the current row; 0 when there is none.
    int recNo() const { return m_pos + 1; }
    // Moves to a 1-based row number; false when there is no such row.
    bool moveTo(int recNo);
    // Reads every row.
    int recordCount();
    // Moves to the first row whose field equals the value; the current row
    // stays when no row matches.
    bool locate(const QString& field, const QVariant& value, LocateOptions options = {});

    // ---- fields: names match case-insensitively
    int fieldCount() const { return m_record.count(); }
    QString fieldName(int index) const { return m_record.fieldName(index); }
    int fieldIndex(const QString& name) const;
    QMetaType fieldType(int index) const;
    // The current row's value (the edit buffer while editing); an invalid
    // QVariant when the field does not exist or there is no current row.
    QVariant fieldByName(const QString& name) const;
    QVariant value(int field) const;
    // Values of any read row, for grids (0-based row).
    QVariant valueAt(int row, int field) const;
    // Rows read so far (every row of a keyed query).
    int fetchedRowCount() const { return knownRowCount(); }
    bool isComplete() const { return !m_cursor; }
    // Reads up to `count` more rows; returns how many came.
    int fetchMore(int count);
    // Reads every remaining row and closes the cursor.
    void fetchAll();

    // ---- editing
    // The table rows are written to; found from "select ... from <table>"
    // unless set here. Checked against the catalog.
    void setUpdateTable(const QString& table) { m_updateTable = table; }
    // The fields that identify a row. Without them: the table's primary key,
    // else a field named "id", else every non-binary field (which must then
    // match exactly one row).
    void setKeyFields(const QStringList& fields) { m_keyFields = fields; }

    Status edit();
    Status append();
    Status setFieldValue(const QString& name, const QVariant& value);
    Status post();
    void cancel();
    Status deleteRecord();

    // Binary large objects: the field's value from a file's bytes (in edit
    // or insert state), and the current value into a file.
    Status loadBlobFromFile(const QString& field, const QString& path);
    Status saveBlobToFile(const QString& field, const QString& path) const;

    void setListener(Listener listener) { m_listener = std::move(listener); }

private:
    friend class ConnectionState;

    Status run(bool select);
    Status runStatement(bool select);
    QSqlRecord resultRecord(const QSqlQuery& query) const;
    bool openKeyed();
    bool readWindow(int window) const;
    int knownRowCount() const;
    const QVariantList& rowAt(int index) const;
    void storeRow(int index, const QVariantList& row);
    int keyPosition(qint64 key) const;
    std::optional<bool> locateKeyed(int field, const QVariant& value, LocateOptions options);
    void reset();
    bool ensureRow(int index);
    void releaseCursor();
    void notify(Change change, int row);
    void moveToIndex(int index);
    Result<QString> updateTable() const;
    Result<QStringList> keyFields(const QString& table) const;
    Result<QString> whereClause(const QStringList& keys, const QVariantList& row, QVariantList& values) const;
    Status checkUnique(const QString& table,
                       const QStringList& keys,
                       const QString& where,
                       const QVariantList& keyValues) const;
    Status
    refreshInsertedRow(const QString& table, const QStringList& columns, const QVariantList& values, QVariantList& row);
    Error fail(const QString& what, const QString& detail) const;

    std::shared_ptr<ConnectionState> m_conn;
    QString m_sql;
    QVariantList m_params;
    QSqlRecord m_record;
    std::vector<QVariantList> m_rows;
    std::unique_ptr<QSqlQuery> m_cursor;
    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;
    State m_state = State::Inactive;
    QVariantList m_buffer;
    std::vector<bool> m_changed;
    QString m_updateTable;
    QStringList m_keyFields;
    int m_rowsAffected = 0;
    QVariant m_lastInsertId;
    Listener m_listener;

    // Keyed reading: the rows' keys in roster order, and recently read windows of rows.
    bool m_keyed = false;
    bool m_keyByRowid = false;
    int m_keyField = -1; // the key's field in the rows, where they hold it
    std::vector<qint64> m_keys;
    QString m_keyTable; // the table as the SQL names it
    QString m_key;      // the key qualified by the table
    QString m_selectList;
    QStringList m_fieldSources; // a chosen list's columns by field; empty for all fields
    mutable std::unordered_map<int, std::vector<QVariantList>> m_windows;
    mutable std::deque<int> m_windowOrder;
    mutable int m_lastWindowRead = -2;
    mutable QHash<qint64, int> m_keyPositions; // built on the first locate
};

} // namespace platform::db
