#include "Query.h"

#include "Connection.h"
#include "ConnectionState.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QStringDecoder>

namespace platform::db {

namespace {

QString sqlError(const QSqlError& error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown driver error") : text;
}

bool isNumeric(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool matches(const QVariant& have, const QVariant& wanted, LocateOptions options)
{
    if (wanted.isNull())
        return have.isNull();
    if (have.isNull())
        return false;
    if (isNumeric(wanted) && !options.testFlag(LocateOption::PartialKey)) {
        bool ok = false;
        const double h = have.toDouble(&ok);
        return ok && h == wanted.toDouble();
    }
    const QString h = have.toString();
    const QString w = wanted.toString();
    const auto cs = options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return options.testFlag(LocateOption::PartialKey) ? h.startsWith(w, cs) : h.compare(w, cs) == 0;
}

// A null bound with its column's type, so drivers that type their
// parameters (ODBC, Firebird) accept it.
QVariant boundValue(const QVariant& v, QMetaType type)
{
    if (v.isNull() && !v.metaType().isValid())
        return QVariant(type);
    return v;
}

} // namespace

Query::Query(Connection& connection)
    : m_conn(connection.state())
{
    m_conn->addQuery(this);
}

Query::~Query()
{
    close();
    m_conn->removeQuery(this);
    if (m_listener) {
        const Listener listener = std::move(m_listener);
        m_listener = nullptr;
        listener(Change::Destroyed, 0);
    }
}

Error Query::fail(const QString& what, const QString& detail) const
{
    return makeError(QStringLiteral("%1: %2").arg(what, detail));
}

void Query::notify(Change change, int row)
{
    if (m_listener)
        m_listener(change, row);
}

void Query::setSql(const QString& sql)
{
    close();
    m_sql = sql;
}

Status Query::open()
{
    return run(true);
}

Status Query::exec()
{
    return run(false);
}

Status Query::requery()
{
    return run(true);
}

Status Query::run(bool select)
{
    // One reset for listeners, whichever way the run ends.
    const bool wasOpen = isOpen();
    reset();
    const Status result = runStatement(select);
    if (wasOpen || isOpen())
        notify(Change::Reset, 0);
    return result;
}

Status Query::runStatement(bool select)
{
    if (!m_conn->isOpen())
        return fail(QStringLiteral("cannot run the query"), QStringLiteral("the connection is not open"));
    if (m_sql.trimmed().isEmpty())
        return fail(QStringLiteral("cannot run the query"), QStringLiteral("it has no SQL text"));
    m_conn->finishCursors();
    if (!select) {
        const auto definition = m_conn->runDefinition(m_sql);
        if (!definition.ok())
            return fail(QStringLiteral("the statement failed"), definition.error().message);
        if (definition.value()) {
            m_rowsAffected = 0;
            return success();
        }
    }

    auto q = std::make_unique<QSqlQuery>(m_conn->database());
    q->setForwardOnly(true);
    // A free table another program wrote into the folder is found on first use.
    if (!q->prepare(m_sql) && !(m_conn->attachNewTables() && q->prepare(m_sql)))
        return fail(QStringLiteral("cannot prepare the statement"), sqlError(q->lastError()));
    for (const QVariant& v : m_params)
        q->addBindValue(v);
    if (!q->exec())
        return fail(QStringLiteral("the statement failed"), sqlError(q->lastError()));

    if (!select || !q->isSelect()) {
        m_rowsAffected = q->numRowsAffected();
        m_lastInsertId = q->lastInsertId();
        if (select)
            return fail(QStringLiteral("the statement returned no rows"), m_sql.left(80));
        return success();
    }

    m_record = q->record();
    for (int i = 0; i < m_record.count(); ++i) {
        const QString name = m_record.fieldName(i);
        QString fixed = name;
        // Some ODBC drivers count a non-ASCII column name in bytes and hand
        // Qt a name with trailing NULs and junk.
        const qsizetype nul = fixed.indexOf(QChar(0));
        if (nul >= 0)
            fixed = fixed.left(nul);
        // Qt's Firebird driver reads the UTF-8 bytes of a column name as Latin-1.
        if (m_conn->provider == Provider::Firebird) {
            const QByteArray bytes = fixed.toLatin1();
            if (QString::fromLatin1(bytes) == fixed) {
                QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
                const QString decoded = utf8.decode(bytes);
                if (!utf8.hasError())
                    fixed = decoded;
            }
        }
        if (fixed != name) {
            QSqlField f = m_record.field(i);
            f.setName(fixed);
            m_record.replace(i, f);
        }
    }
    m_cursor = std::move(q);
    m_conn->addCursor(this);
    m_state = State::Browse;
    ensureRow(0);
    m_pos = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    return success();
}

void Query::close()
{
    const bool wasOpen = m_state != State::Inactive;
    reset();
    if (wasOpen)
        notify(Change::Reset, 0);
}

void Query::reset()
{
    releaseCursor();
    m_rows.clear();
    m_record = QSqlRecord();
    m_buffer.clear();
    m_changed.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    m_state = State::Inactive;
}

void Query::releaseCursor()
{
    if (m_cursor) {
        m_cursor->finish();
        m_cursor.reset();
        m_conn->removeCursor(this);
    }
}

bool Query::ensureRow(int index)
{
    if (index < 0)
        return false;
    if (static_cast<size_t>(index) < m_rows.size())
        return true;
    if (!m_cursor)
        return false;
    fetchMore(index + 1 - static_cast<int>(m_rows.size()));
    return static_cast<size_t>(index) < m_rows.size();
}

int Query::fetchMore(int count)
{
    if (!m_cursor || count <= 0)
        return 0;
    const int start = static_cast<int>(m_rows.size());
    const int fields = m_record.count();
    int got = 0;
    while (got < count) {
        if (!m_cursor->next()) {
            releaseCursor();
            break;
        }
        QVariantList row;
        row.reserve(fields);
        for (int i = 0; i < fields; ++i)
            row.append(m_cursor->value(i));
        m_rows.push_back(std::move(row));
        ++got;
    }
    if (got > 0)
        notify(Change::RowsFetched, start);
    return got;
}

void Query::fetchAll()
{
    while (m_cursor)
        fetchMore(4096);
}

void Query::moveToIndex(int index)
{
    m_pos = index;
}

void Query::first()
{
    if (m_state == State::Inactive)
        return;
    m_pos = ensureRow(0) ? 0 : -1;
    m_bof = true;
    m_eof = m_pos < 0;
}

void Query::next()
{
    if (m_state == State::Inactive || m_pos < 0) {
        m_eof = true;
        return;
    }
    if (ensureRow(m_pos + 1)) {
        ++m_pos;
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void Query::prior()
{
    if (m_state == State::Inactive || m_pos <= 0) {
        m_bof = true;
        return;
    }
    --m_pos;
    m_bof = false;
    m_eof = false;
}

void Query::last()
{
    if (m_state == State::Inactive)
        return;
    fetchAll();
    m_pos = static_cast<int>(m_rows.size()) - 1;
    m_eof = true;
    m_bof = m_pos < 0;
}

bool Query::isEmpty()
{
    return !ensureRow(0);
}

bool Query::moveTo(int recNo)
{
    if (m_state == State::Inactive || !ensureRow(recNo - 1))
        return false;
    m_pos = recNo - 1;
    m_bof = m_eof = false;
    return true;
}

int Query::recordCount()
{
    fetchAll();
    return static_cast<int>(m_rows.size());
}

bool Query::locate(const QString& field, const QVariant& value, LocateOptions options)
{
    const int f = fieldIndex(field);
    if (f < 0 || m_state == State::Inactive)
        return false;
    for (int i = 0; ensureRow(i); ++i) {
        if (matches(m_rows[i][f], value, options)) {
            m_pos = i;
            m_bof = m_eof = false;
            return true;
        }
    }
    return false;
}

int Query::fieldIndex(const QString& name) const
{
    const QString wanted = name.trimmed();
    for (int i = 0; i < m_record.count(); ++i) {
        if (m_record.fieldName(i).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QMetaType Query::fieldType(int index) const
{
    return m_record.field(index).metaType();
}

QVariant Query::value(int field) const
{
    if (field < 0 || field >= m_record.count())
        return {};
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer.value(field);
    if (m_pos < 0 || static_cast<size_t>(m_pos) >= m_rows.size())
        return {};
    return m_rows[m_pos][field];
}

QVariant Query::fieldByName(const QString& name) const
{
    return value(fieldIndex(name));
}

QVariant Query::valueAt(int row, int field) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size() || field < 0 || field >= m_record.count())
        return {};
    return m_rows[row][field];
}

// ---- editing ---------------------------------------------------------------

Result<QString> Query::updateTable() const
{
    Connection* owner = m_conn->owner;
    if (!owner || !m_conn->isOpen())
        return makeError(QStringLiteral("the connection is not open"));
    QString table = m_updateTable;
    if (table.isEmpty()) {
        // One table, no join: "select <fields> from <table> [where ...] [order by ...]".
        static const QRegularExpression single(
            QStringLiteral(
                R"(^\s*select\s+.+?\s+from\s+(\[[^\]]+\]|"[^"]+"|`[^`]+`|[^\s,;()\[\]"`]+)\s*(?:(?:where|order)\b.*)?;?\s*$)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        const auto m = single.match(m_sql);
        if (!m.hasMatch())
            return makeError(QStringLiteral("the rows of this query cannot be written back: it does not read "
                                            "one single table"));
        table = m.captured(1);
    }
    return owner->tableName(table);
}

Result<QStringList> Query::keyFields(const QString& table) const
{
    QStringList keys;
    auto inResult = [this](const QString& name) { return fieldIndex(name) >= 0; };
    if (!m_keyFields.isEmpty()) {
        for (const QString& k : m_keyFields) {
            if (!inResult(k))
                return makeError(QStringLiteral("the key field \"%1\" is not in the query").arg(k));
        }
        return m_keyFields;
    }
    const QSqlIndex primary = m_conn->database().primaryIndex(table);
    for (int i = 0; i < primary.count(); ++i)
        keys << primary.fieldName(i);
    if (!keys.isEmpty() && std::all_of(keys.begin(), keys.end(), inResult))
        return keys;
    if (inResult(QStringLiteral("id")))
        return QStringList{QStringLiteral("id")};
    keys.clear();
    for (int i = 0; i < m_record.count(); ++i) {
        if (m_record.field(i).metaType().id() != QMetaType::QByteArray)
            keys << m_record.fieldName(i);
    }
    if (keys.isEmpty())
        return makeError(QStringLiteral("the query has no field that identifies a row"));
    return keys;
}

Result<QString> Query::whereClause(const QStringList& keys, const QVariantList& row, QVariantList& values) const
{
    Connection* owner = m_conn->owner;
    QStringList parts;
    for (const QString& k : keys) {
        const int f = fieldIndex(k);
        const QString quoted = owner->quote(m_record.fieldName(f));
        if (row[f].isNull()) {
            parts << quoted + QStringLiteral(" IS NULL");
        } else {
            parts << quoted + QStringLiteral(" = ?");
            values << row[f];
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

Status Query::checkUnique(const QString& table,
                          const QStringList& keys,
                          const QString& where,
                          const QVariantList& keyValues) const
{
    // Without a true key, the row must be the only one holding its values.
    if (!m_keyFields.isEmpty() || keys.size() <= 1 || !m_conn->database().primaryIndex(table).isEmpty())
        return success();
    QSqlQuery q(m_conn->database());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(m_conn->owner->quote(table), where));
    for (const QVariant& v : keyValues)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return makeError(sqlError(q.lastError()));
    if (q.value(0).toInt() != 1)
        return makeError(QStringLiteral("the table has no key and the row cannot be told apart from others"));
    return success();
}

Status Query::edit()
{
    if (m_state == State::Edit || m_state == State::Insert)
        return success();
    if (m_state != State::Browse || m_pos < 0)
        return fail(QStringLiteral("cannot edit"), QStringLiteral("there is no current record"));
    m_buffer = m_rows[m_pos];
    m_changed.assign(m_record.count(), false);
    m_state = State::Edit;
    return success();
}

Status Query::append()
{
    if (m_state == State::Inactive)
        return fail(QStringLiteral("cannot append"), QStringLiteral("the query is not open"));
    if (m_state == State::Edit || m_state == State::Insert)
        return fail(QStringLiteral("cannot append"), QStringLiteral("a record is being edited"));
    m_buffer.clear();
    for (int i = 0; i < m_record.count(); ++i)
        m_buffer.append(QVariant());
    m_changed.assign(m_record.count(), false);
    m_state = State::Insert;
    return success();
}

Status Query::setFieldValue(const QString& name, const QVariant& value)
{
    const int f = fieldIndex(name);
    if (f < 0)
        return fail(QStringLiteral("cannot set a value"), QStringLiteral("the field \"%1\" does not exist").arg(name));
    if (m_state != State::Edit && m_state != State::Insert)
        return fail(QStringLiteral("cannot set the field \"%1\"").arg(name),
                    QStringLiteral("the record is not being edited"));
    m_buffer[f] = value;
    m_changed[f] = true;
    return success();
}

void Query::cancel()
{
    if (m_state == State::Edit || m_state == State::Insert)
        m_state = State::Browse;
    m_buffer.clear();
    m_changed.clear();
}

Status Query::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return success();
    const auto table = updateTable();
    if (!table.ok())
        return fail(QStringLiteral("cannot save the record"), table.error().message);
    Connection* owner = m_conn->owner;
    const QString quotedTable = owner->quote(table.value());
    fetchAll();
    m_conn->finishCursors();
    QSqlDatabase db = m_conn->database();

    QStringList columns;
    QVariantList values;
    for (int i = 0; i < m_record.count(); ++i) {
        if (!m_changed[i])
            continue;
        columns << owner->quote(m_record.fieldName(i));
        values << boundValue(m_buffer[i], m_record.field(i).metaType());
    }

    if (m_state == State::Edit) {
        if (columns.isEmpty()) {
            cancel();
            return success();
        }
        const auto keys = keyFields(table.value());
        if (!keys.ok())
            return fail(QStringLiteral("cannot save the record"), keys.error().message);
        QVariantList keyValues;
        const auto where = whereClause(keys.value(), m_rows[m_pos], keyValues);
        if (!where.ok())
            return fail(QStringLiteral("cannot save the record"), where.error().message);
        const Status unique = checkUnique(table.value(), keys.value(), where.value(), keyValues);
        if (!unique.ok())
            return fail(QStringLiteral("cannot save the record"), unique.error().message);
        QSqlQuery q(db);
        QStringList sets;
        for (const QString& c : columns)
            sets << c + QStringLiteral(" = ?");
        if (!q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                           .arg(quotedTable, sets.join(QStringLiteral(", ")), where.value())))
            return fail(QStringLiteral("cannot save the record"), sqlError(q.lastError()));
        for (const QVariant& v : values)
            q.addBindValue(v);
        for (const QVariant& v : keyValues)
            q.addBindValue(v);
        if (!q.exec())
            return fail(QStringLiteral("cannot save the record"), sqlError(q.lastError()));
        m_rowsAffected = q.numRowsAffected();
        if (m_rowsAffected == 0)
            return fail(QStringLiteral("cannot save the record"),
                        QStringLiteral("the row was changed or deleted by another program"));
        m_rows[m_pos] = m_buffer;
        m_state = State::Browse;
        notify(Change::RowChanged, m_pos);
        return success();
    }

    QSqlQuery q(db);
    QString sql;
    if (columns.isEmpty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedTable);
    } else {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quotedTable, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }
    if (!q.prepare(sql))
        return fail(QStringLiteral("cannot save the new record"), sqlError(q.lastError()));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return fail(QStringLiteral("cannot save the new record"), sqlError(q.lastError()));
    m_rowsAffected = q.numRowsAffected();
    m_lastInsertId = q.lastInsertId();
    q.finish();
    m_rows.push_back(m_buffer);
    m_pos = static_cast<int>(m_rows.size()) - 1;
    m_state = State::Browse;
    m_bof = m_eof = false;
    // The row as stored: keys and defaults the insert gave it.
    const Status refreshed = refreshInsertedRow(table.value(), columns, values);
    if (!refreshed.ok())
        m_lastInsertId = QVariant();
    notify(Change::RowInserted, m_pos);
    return success();
}

Status Query::refreshInsertedRow(const QString& table, const QStringList& columns, const QVariantList& values)
{
    const Provider provider = m_conn->provider;
    QSqlQuery q(m_conn->database());
    const QString quotedTable = m_conn->owner->quote(table);
    if ((provider == Provider::Sqlite || provider == Provider::Dbf) && m_lastInsertId.isValid()) {
        q.prepare(QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(quotedTable));
        q.addBindValue(m_lastInsertId);
    } else {
        // Drivers that cannot name the new key: the newest row holding the
        // values just written, by the key field where there is one.
        const auto keys = keyFields(table);
        if (!keys.ok() || keys->size() != 1)
            return success();
        QStringList parts;
        QVariantList bound;
        for (int i = 0; i < columns.size(); ++i) {
            if (values[i].isNull() || values[i].metaType().id() == QMetaType::QByteArray)
                continue;
            parts << columns[i] + QStringLiteral(" = ?");
            bound << values[i];
        }
        const QString key = m_conn->owner->quote(m_record.fieldName(fieldIndex(keys->front())));
        q.prepare(
            QStringLiteral("SELECT * FROM %1%2 ORDER BY %3 DESC")
                .arg(quotedTable,
                     parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND ")),
                     key));
        for (const QVariant& v : bound)
            q.addBindValue(v);
    }
    if (!q.exec() || !q.next())
        return fail(QStringLiteral("cannot read the new record back"), sqlError(q.lastError()));
    const QSqlRecord rec = q.record();
    for (int i = 0; i < m_record.count(); ++i) {
        const int j = rec.indexOf(m_record.fieldName(i));
        if (j >= 0)
            m_rows[m_pos][i] = q.value(j);
    }
    // The key a caller wants is the row's id where it has one.
    const int id = fieldIndex(QStringLiteral("id"));
    if (id >= 0 && !m_rows[m_pos][id].isNull())
        m_lastInsertId = m_rows[m_pos][id];
    return success();
}

Status Query::deleteRecord()
{
    if (m_state == State::Insert) {
        cancel();
        return success();
    }
    if (m_state == State::Inactive || m_pos < 0)
        return fail(QStringLiteral("cannot delete"), QStringLiteral("there is no current record"));
    cancel();
    const auto table = updateTable();
    if (!table.ok())
        return fail(QStringLiteral("cannot delete the record"), table.error().message);
    const auto keys = keyFields(table.value());
    if (!keys.ok())
        return fail(QStringLiteral("cannot delete the record"), keys.error().message);
    fetchAll();
    m_conn->finishCursors();
    QVariantList keyValues;
    const auto where = whereClause(keys.value(), m_rows[m_pos], keyValues);
    const Status unique = checkUnique(table.value(), keys.value(), where.value(), keyValues);
    if (!unique.ok())
        return fail(QStringLiteral("cannot delete the record"), unique.error().message);
    QSqlQuery q(m_conn->database());
    const QString quotedTable = m_conn->owner->quote(table.value());
    if (!q.prepare(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quotedTable, where.value())))
        return fail(QStringLiteral("cannot delete the record"), sqlError(q.lastError()));
    for (const QVariant& v : keyValues)
        q.addBindValue(v);
    if (!q.exec())
        return fail(QStringLiteral("cannot delete the record"), sqlError(q.lastError()));
    m_rowsAffected = q.numRowsAffected();
    const int removed = m_pos;
    notify(Change::RowAboutToBeRemoved, removed);
    m_rows.erase(m_rows.begin() + removed);
    if (static_cast<size_t>(m_pos) >= m_rows.size())
        m_pos = static_cast<int>(m_rows.size()) - 1;
    m_bof = m_pos <= 0;
    m_eof = m_rows.empty();
    notify(Change::RowRemoved, removed);
    return success();
}

Status Query::loadBlobFromFile(const QString& field, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(path), file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read %1").arg(path), file.errorString());
    return setFieldValue(field, bytes);
}

Status Query::saveBlobToFile(const QString& field, const QString& path) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        return fail(QStringLiteral("cannot save a value"),
                    QStringLiteral("the field \"%1\" does not exist").arg(field));
    const QByteArray bytes = value(f).toByteArray();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1").arg(path), file.errorString());
    file.write(bytes);
    if (!file.commit())
        return fail(QStringLiteral("cannot write %1").arg(path), file.errorString());
    return success();
}

} // namespace platform::db
