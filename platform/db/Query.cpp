/*
 * Runs SQL text on a connection and holds its result as a list of rows with a current position,
 * browse, edit and insert states, and one listener told of changes. A run first clears the old
 * result, then tries to hold the rows as a roster of integer keys whose values are read in windows
 * on demand; where the statement does not allow that, a forward-only cursor feeds m_rows as rows
 * are asked for. knownRowCount, rowAt and ensureRow hide which of the two is in use, and moving,
 * locating and editing build on them. Edits gather in m_buffer until post() writes them to the one
 * table behind the query; deleteRecord() writes at once.
 */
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

#include <algorithm>
#include <limits>

namespace platform::db {

namespace {

// Rows read by key at a time, and the windows of them kept.
constexpr int KeyWindowRows = 128;
// 32 windows of 128 rows keep at most 4096 rows of a keyed result in memory.
constexpr size_t KeptWindows = 32;
// Must not exceed KeptWindows: readWindow stores its windows in rising order and drops the oldest,
// so a longer run would drop the window rowAt asked for. With 8, one statement covers up to 1024
// rows and may bind as many keys.
constexpr int SequentialWindows = 8;

// Gives the text that follows the colon in fail(), so it is not left blank when the driver reports
// nothing.
QString sqlError(const QSqlError& error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown driver error") : text;
}

// Decides whether a search compares by value or as text. Types outside the list, such as bool,
// dates and strings, are compared as text.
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

// The one test for a found row, used both by the scan in locate() and on the candidates of
// locateKeyed(). A null matches a null and nothing else.
bool matches(const QVariant& have, const QVariant& wanted, LocateOptions options)
{
    if (wanted.isNull())
        return have.isNull();
    if (have.isNull())
        return false;
    // By value, the text "12.0" in a row matches a wanted 12, while a text that is no number does
    // not match. With PartialKey numbers are compared as text instead, so 12 finds 123.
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
    // A null that already carries a type keeps it; an untyped one takes the column's.
    if (v.isNull() && !v.metaType().isValid())
        return QVariant(type);
    return v;
}

} // namespace

Query::Query(Connection& connection)
    : m_conn(connection.state())
{
    // Paired with removeQuery in the destructor.
    m_conn->addQuery(this);
}

// A listener hears the Reset from close() first, if the query was open, and Destroyed last. The
// listener is moved out of the member before that last call, so nothing it does then can reach it
// through this query again.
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

// The rows belong to the old text, and updateTable() reads the table name out of m_sql, so the
// result goes before the text changes. Parameters stay as they are.
void Query::setSql(const QString& sql)
{
    close();
    m_sql = sql;
}

// Drops an earlier result and starts on the first row. It fails when the statement returns no rows
// to browse, which is not the same as an empty result.
Status Query::open()
{
    return run(true);
}

// Keeps no rows: even a SELECT run this way leaves the query inactive.
Status Query::exec()
{
    return run(false);
}

// The same run as open(), so the position goes back to the first row and an unsaved edit is
// dropped.
Status Query::requery()
{
    return run(true);
}

Status Query::run(bool select)
{
    // One reset for listeners, whichever way the run ends.
    const bool wasOpen = isOpen();
    // Not close(), which would send a Reset of its own before the one below.
    reset();
    const Status result = runStatement(select);
    // A query that was open and now fails still sends the Reset, since its rows are gone. One that
    // was closed and fails sends nothing.
    if (wasOpen || isOpen())
        notify(Change::Reset, 0);
    return result;
}

// Expects the state that reset() leaves. On success with select the query is in Browse; on failure
// it stays inactive.
Status Query::runStatement(bool select)
{
    if (!m_conn->isOpen())
        return fail(QStringLiteral("cannot run the query"), QStringLiteral("the connection is not open"));
    if (m_sql.trimmed().isEmpty())
        return fail(QStringLiteral("cannot run the query"), QStringLiteral("it has no SQL text"));
    m_conn->finishCursors();
    if (!select) {
        // Definitions are tried before the driver sees the text. A false value means the statement
        // is not one of them and goes on to the driver below; an error ends the run.
        const auto definition = m_conn->runDefinition(m_sql);
        if (!definition.ok())
            return fail(QStringLiteral("the statement failed"), definition.error().message);
        if (definition.value()) {
            m_rowsAffected = 0;
            return success();
        }
    }

    // Has to come before openKeyed(), whose key statement is already a read of the source.
    if (select)
        m_conn->beginFreshRead();
    // False is no error here, only a sign that the keyed way does not fit. A faulty statement
    // falls through as well, and the plain run below then yields the driver's message.
    if (select && openKeyed())
        return success();
    auto q = std::make_unique<QSqlQuery>(m_conn->database());
    // Each row is taken from the driver once and kept in m_rows, so the driver need not keep it
    // for going back.
    q->setForwardOnly(true);
    // A free table another program wrote into the folder is found on first use.
    if (!q->prepare(m_sql) && !(m_conn->attachNewTables() && q->prepare(m_sql)))
        return fail(QStringLiteral("cannot prepare the statement"), sqlError(q->lastError()));
    // Parameters are bound by position, so m_params must be in the order of the question marks.
    for (const QVariant& v : m_params)
        q->addBindValue(v);
    if (!q->exec())
        return fail(QStringLiteral("the statement failed"), sqlError(q->lastError()));

    // The statement has already run at this point. For open() the missing rows are then reported
    // as an error, but what the statement changed stays changed.
    if (!select || !q->isSelect()) {
        m_rowsAffected = q->numRowsAffected();
        m_lastInsertId = q->lastInsertId();
        if (select)
            return fail(QStringLiteral("the statement returned no rows"), m_sql.left(80));
        return success();
    }

    // Taken before the query object moves into m_cursor, and before any row is fetched, because
    // fetchMore() takes the number of fields from m_record.
    m_record = resultRecord(*q);
    m_cursor = std::move(q);
    m_conn->addCursor(this);
    m_state = State::Browse;
    // Fetches one row to learn whether the result is empty. A listener therefore hears RowsFetched
    // before the Reset that run() sends.
    ensureRow(0);
    m_pos = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    return success();
}

// Gives the result's fields with repaired names; types and order are kept. fieldIndex() and the
// statements that write back rely on these names.
QSqlRecord Query::resultRecord(const QSqlQuery& query) const
{
    QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        QString fixed = name;
        // Some ODBC drivers count a non-ASCII column name in bytes and hand
        // Qt a name with trailing NULs and junk.
        const qsizetype nul = fixed.indexOf(QChar(0));
        if (nul >= 0)
            fixed = fixed.left(nul);
        // Qt's Firebird driver reads the UTF-8 bytes of a column name as Latin-1.
        if (m_conn->provider == Provider::Firebird) {
            const QByteArray bytes = fixed.toLatin1();
            // Characters beyond Latin-1 do not survive toLatin1(), so a name holding one fails
            // this comparison and is left alone. Otherwise the bytes are tried as UTF-8: "Ã©" is
            // C3 A9 and becomes "é", while a lone "é" is E9, no valid UTF-8, and stays.
            if (QString::fromLatin1(bytes) == fixed) {
                // Stateless, so that a sequence cut off at the end counts as an error instead of
                // being held back for more input.
                QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
                const QString decoded = utf8.decode(bytes);
                if (!utf8.hasError())
                    fixed = decoded;
            }
        }
        if (fixed != name) {
            QSqlField f = record.field(i);
            f.setName(fixed);
            record.replace(i, f);
        }
    }
    return record;
}

namespace {

// SQLite hands a virtual table no LIKE that has an ESCAPE clause, so a DBF
// table could not narrow such a search itself. Where the bound pattern holds
// no "\\" the clause changes nothing, and it is left out.
QString withoutIdleEscapes(const QString& sql, const QVariantList& params)
{
    // Applied to the text left of a question mark, which must end in the word LIKE.
    static const QRegularExpression likeBefore(QStringLiteral(R"(\blike\s*$)"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Anchored right behind the question mark, so only a clause that belongs to this very
    // parameter is found.
    static const QRegularExpression escapeAfter(QStringLiteral(R"(\s*escape\s*'\\')"),
                                                QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    int param = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        // A doubled quote inside a literal flips the flag twice and leaves it right. Question
        // marks inside literals are text and do not count as parameters.
        if (sql[i] == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || sql[i] != QLatin1Char('?'))
            continue;
        const auto escape = escapeAfter.match(
            sql, i + 1, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        // The bound value must be a string without a backslash. With the parameter "ab%", "a like
        // ? escape '\' and b = ?" becomes "a like ? and b = ?"; with a backslash in the value the
        // clause stays.
        if (escape.hasMatch() && likeBefore.match(QStringView(sql).left(i)).hasMatch() && param < params.size() &&
            params[param].metaType().id() == QMetaType::QString &&
            !params[param].toString().contains(QLatin1Char('\\'))) {
            // Copies up to and including the question mark and goes on behind the clause. No
            // question mark is lost, so the parameters still line up.
            out += sql.mid(from, i + 1 - from);
            from = escape.capturedEnd();
            i = from - 1;
        }
        ++param;
    }
    return out + sql.mid(from);
}

} // namespace

// Reads the keys of all result rows in their order and leaves the values to readWindow(). "select
// a, b as c from t where a > ? order by b" becomes "SELECT t.rowid FROM t where a > ? order by b".
// A return of false leaves the query inactive and ready for the plain run, so every doubt may be
// answered with it.
bool Query::openKeyed()
{
    // One table with all its fields or some of them, each perhaps under another
    // name; anything that computes, groups, limits or merges rows is read as it comes.
    static const QRegularExpression shape(
        QStringLiteral(
            R"(^\s*select\s+(.+?)\s+from\s+(\[[^\]]+\]|"[^"]+"|`[^`]+`|[^\s,;()\[\]"`]+)\s*((?:where|order)\b.*?)?\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression plainField(
        QStringLiteral(
            R"(^\s*(\[[^\]]+\]|"[^"]+"|`[^`]+`|[^\W\d]\w*)(?:\s+as\s+(?:\[[^\]]+\]|"[^"]+"|`[^`]+`|[^\W\d]\w*))?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression unkeyable(
        QStringLiteral(R"(\b(?:group|having|limit|offset|union|intersect|except|fetch|distinct|rows|first|skip)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression orderBy(QStringLiteral(R"(\border\s+by\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The tail is caught without a closing semicolon, so an ORDER BY can be added to it. An alias,
    // a comma or a join behind the table name does not fit the shape. The excluded words are
    // looked for in quoted text too, which costs no more than the keyed way.
    const auto m = shape.match(m_sql);
    Connection* owner = m_conn->owner;
    if (!m.hasMatch() || m.captured(3).contains(unkeyable) || !owner)
        return false;
    const QString fields = m.captured(1).trimmed();
    const QString table = m.captured(2);
    const QString tail = m.captured(3);
    QStringList sources; // the column each field of a chosen list comes from
    if (fields != QStringLiteral("*")) {
        // A quoted name that holds a comma is cut in two, and its halves then fail the pattern, so
        // such a statement is not keyed.
        for (const QString& item : fields.split(QLatin1Char(','))) {
            const auto field = plainField.match(item);
            if (!field.hasMatch() || field.captured(1).compare(QStringLiteral("as"), Qt::CaseInsensitive) == 0)
                return false;
            sources << field.captured(1);
        }
    }
    // The key is selected beside the fields, and some databases accept a star next to another
    // column only when the table stands before it.
    const QString selectList = sources.isEmpty() ? table + QStringLiteral(".*") : fields;
    bool byRowid = m_conn->provider == Provider::Sqlite || m_conn->provider == Provider::Dbf;
    QString keyColumn;
    if (!byRowid) {
        const auto name = owner->tableName(table);
        if (!name.ok())
            return false;
        // A primary key of one column is taken first, then a column named id. A key of several
        // columns cannot be held as one integer.
        const QSqlIndex primary = m_conn->database().primaryIndex(name.value());
        const auto id = owner->quotedColumn(name.value(), QStringLiteral("id"));
        if (primary.count() == 1)
            keyColumn = owner->quote(primary.fieldName(0));
        else if (id.ok())
            keyColumn = id.value();
        else if (m_conn->provider == Provider::Odbc &&
                 m_conn->connectionString.contains(QStringLiteral("sqlite"), Qt::CaseInsensitive))
            byRowid = true; // an SQLite file behind the driver has row ids
        else
            return false;
    }
    // Uses the table as the statement spells it, because the same text stands after FROM.
    const QString key = table + QLatin1Char('.') + (byRowid ? QStringLiteral("rowid") : keyColumn);

    QSqlQuery q(m_conn->database());
    q.setForwardOnly(true);
    QString keySql =
        QStringLiteral("SELECT %1 FROM %2 %3")
            .arg(key, table, m_conn->provider == Provider::Dbf ? withoutIdleEscapes(tail, m_params) : tail);
    // Rows without an order come in the table's own order, whatever index the source would use.
    if (byRowid && !tail.contains(orderBy))
        keySql += QStringLiteral(" ORDER BY ") + key;
    if (!q.prepare(keySql) && !(m_conn->attachNewTables() && q.prepare(keySql)))
        return false;
    // The chosen fields are plain names without parameters, so all question marks of the statement
    // are in the tail, and the key statement takes the full list in the same order.
    for (const QVariant& v : m_params)
        q.addBindValue(v);
    if (!q.exec())
        return false;
    std::vector<qint64> keys;
    while (q.next()) {
        bool ok = false;
        // The roster holds 64-bit integers. A text key such as "A17" does not convert and sends
        // the whole statement to the plain run.
        keys.push_back(q.value(0).toLongLong(&ok));
        if (!ok)
            return false;
    }
    q.finish();
    if (!byRowid) {
        // A column merely named id may hold a value twice. Two places of the roster would then
        // share one key, and readWindow() could fill only one of them. The check sorts a copy, as
        // m_keys must keep the result's order.
        std::vector<qint64> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
            return false; // a key that is no key
    }

    // From here on members are set, so a failure has to go through reset() before returning false.
    m_keys = std::move(keys);
    m_keyTable = table;
    m_key = key;
    m_selectList = selectList;
    m_fieldSources = sources;
    m_keyed = true;
    // The fields come from the first window's statement (without the key added at its end).
    QSqlQuery first(m_conn->database());
    // The condition is never true, so this yields field names and types without rows, and needs
    // none of the parameters.
    if (!first.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE 1 = 0").arg(selectList, key, table)) ||
        !first.exec()) {
        reset();
        return false;
    }
    m_record = resultRecord(first);
    m_record.remove(m_record.count() - 1);
    first.finish();
    // m_fieldSources is indexed by field number in locateKeyed(), so the two lists must have the
    // same length.
    if (!sources.isEmpty() && sources.size() != m_record.count()) {
        reset();
        return false;
    }
    // A new row's key: its row id, or the key field where the rows hold it.
    m_keyField = byRowid ? -1 : fieldIndex(keyColumn.mid(1, keyColumn.size() - 2));
    m_keyByRowid = byRowid;
    // No row has been read yet and there is no cursor: all positions are known, and the first
    // rowAt() loads the values.
    m_state = State::Browse;
    m_pos = m_keys.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_keys.empty();
    return true;
}

// Fills the window cache from inside const reading methods. Returns false when the window starts
// behind the last key.
bool Query::readWindow(int window) const
{
    // A walk through the roster reads several windows at a time.
    const int windows = m_lastWindowRead == window - 1 ? SequentialWindows : 1;
    // Window 0 is read alone and leaves 0 here; window 1 follows it, so 1 to 8 are read together
    // and leave 8; window 9 then brings 9 to 16. A jump elsewhere reads a single window.
    m_lastWindowRead = window + windows - 1;
    const int first = window * KeyWindowRows;
    // With 300 keys, window 1 starts at 128 and would take 1024 rows, but 172 are left.
    const int count = std::min<int>(KeyWindowRows * windows, static_cast<int>(m_keys.size()) - first);
    if (count <= 0)
        return false;
    const auto keys = m_keys.begin() + first;
    // Rows another program deleted since the open stay without values.
    std::vector<QVariantList> rows(static_cast<size_t>(count));
    // Maps a key to its place within this read. The statement has no ORDER BY, so rows are put in
    // place by key and not by arrival.
    QHash<qint64, int> at;
    at.reserve(count);
    for (int i = 0; i < count; ++i)
        at.insert(keys[i], i);
    // Keys close together are read as a range (rows between them that are
    // not the roster's are passed over), others as a list.
    const auto [low, high] = std::minmax_element(keys, keys + count);
    // 128 keys between 1 and 200 span 199, less than 256, and are read as a range. Keys spread
    // wider are listed one by one, so that a range does not drag in many foreign rows.
    const bool dense = *high - *low < 2 * static_cast<qint64>(count);
    QSqlQuery q(m_conn->database());
    q.setForwardOnly(true);
    const QString where = dense ? QStringLiteral("%1 BETWEEN ? AND ?").arg(m_key)
                                : QStringLiteral("%1 IN (%2)")
                                      .arg(m_key, QStringList(count, QStringLiteral("?")).join(QStringLiteral(", ")));
    // The key is selected behind the fields, so field numbers agree with m_record and the key
    // stands at index m_record.count().
    if (q.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4").arg(m_selectList, m_key, m_keyTable, where))) {
        if (dense) {
            q.addBindValue(*low);
            q.addBindValue(*high);
        } else {
            for (int i = 0; i < count; ++i)
                q.addBindValue(keys[i]);
        }
        if (q.exec()) {
            const int fields = m_record.count();
            while (q.next()) {
                const auto it = at.constFind(q.value(fields).toLongLong());
                if (it == at.constEnd())
                    continue;
                QVariantList& row = rows[static_cast<size_t>(*it)];
                row.clear();
                row.reserve(fields);
                for (int f = 0; f < fields; ++f)
                    row.append(q.value(f));
            }
        }
    }
    // Cuts the rows read into windows again: 172 rows give one of 128 and one of 44. The window
    // read longest ago is dropped first, however recently it was used.
    for (int w = 0; w * KeyWindowRows < count; ++w) {
        while (m_windowOrder.size() >= KeptWindows) {
            m_windows.erase(m_windowOrder.front());
            m_windowOrder.pop_front();
        }
        const auto from = rows.begin() + w * KeyWindowRows;
        const auto to = rows.begin() + std::min(count, (w + 1) * KeyWindowRows);
        m_windows[window + w] = std::vector<QVariantList>(std::make_move_iterator(from), std::make_move_iterator(to));
        m_windowOrder.push_back(window + w);
    }
    return true;
}

// For a keyed result this is the full count; for a cursor it counts the rows fetched so far.
int Query::knownRowCount() const
{
    return static_cast<int>(m_keyed ? m_keys.size() : m_rows.size());
}

// An empty list stands for a position outside the result and for a row deleted since the open. The
// reference points into the cache or m_rows, so it lasts only until a window is dropped or rows
// are added or removed; copy the row to keep it.
const QVariantList& Query::rowAt(int index) const
{
    static const QVariantList none;
    if (index < 0 || index >= knownRowCount())
        return none;
    if (!m_keyed)
        return m_rows[static_cast<size_t>(index)];
    const int window = index / KeyWindowRows;
    auto it = m_windows.find(window);
    if (it == m_windows.end()) {
        if (!readWindow(window))
            return none;
        it = m_windows.find(window);
    }
    const auto row = static_cast<size_t>(index - window * KeyWindowRows);
    return row < it->second.size() ? it->second[row] : none;
}

// Changes only what is held in memory; the source must have been written before. Without a roster
// the index must be that of an existing row.
void Query::storeRow(int index, const QVariantList& row)
{
    if (!m_keyed) {
        m_rows[static_cast<size_t>(index)] = row;
        return;
    }
    // A window not kept is read again from the source when needed.
    const auto it = m_windows.find(index / KeyWindowRows);
    if (it == m_windows.end())
        return;
    const auto at = static_cast<size_t>(index % KeyWindowRows);
    // A new row may extend the last window. With 130 rows that window holds 2; the row at index
    // 130 has place 2, equal to the size, and is added.
    if (at < it->second.size())
        it->second[at] = row;
    else if (at == it->second.size())
        it->second.push_back(row);
}

// The index from key to position is built on first use, so a query that is not searched does not
// pay for it. Whoever changes m_keys must update or clear it, as post() and deleteRecord() do. An
// unknown key gives -1.
int Query::keyPosition(qint64 key) const
{
    if (m_keyPositions.isEmpty() && !m_keys.empty()) {
        m_keyPositions.reserve(static_cast<qsizetype>(m_keys.size()));
        for (size_t i = 0; i < m_keys.size(); ++i)
            m_keyPositions.insert(m_keys[i], static_cast<int>(i));
    }
    return m_keyPositions.value(key, -1);
}

void Query::close()
{
    const bool wasOpen = m_state != State::Inactive;
    reset();
    if (wasOpen)
        notify(Change::Reset, 0);
}

// Clears the result without telling the listener; callers send the notice themselves. The SQL
// text, the parameters, m_rowsAffected and m_lastInsertId survive.
void Query::reset()
{
    releaseCursor();
    m_rows.clear();
    m_keyed = false;
    m_keyField = -1;
    m_keyByRowid = false;
    m_keys.clear();
    // clear() keeps the memory, and a roster may have held millions of keys.
    m_keys.shrink_to_fit();
    m_keyTable.clear();
    m_key.clear();
    m_selectList.clear();
    m_fieldSources.clear();
    m_windows.clear();
    m_windowOrder.clear();
    // Not -1, which would make window 0 look like the next step of a walk and read eight windows
    // at once.
    m_lastWindowRead = -2;
    m_keyPositions = {};
    m_record = QSqlRecord();
    m_buffer.clear();
    m_changed.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    m_state = State::Inactive;
}

// An empty m_cursor is the sign that no more rows will come; ensureRow() and fetchAll() rely on
// it. Calling this without a cursor does nothing.
void Query::releaseCursor()
{
    if (m_cursor) {
        m_cursor->finish();
        m_cursor.reset();
        m_conn->removeCursor(this);
    }
}

// Makes sure the row at a zero-based index is known, fetching as far as needed. False means there
// is no such row.
bool Query::ensureRow(int index)
{
    if (index < 0)
        return false;
    if (index < knownRowCount())
        return true;
    if (!m_cursor)
        return false;
    // With 4 rows here, asking for index 10 fetches 7.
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
            // Released as soon as the rows run out, not when the query closes, so the driver's
            // statement does not stay open.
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
    // Sent once for the batch, after all its rows are in place, with the index of the first new
    // one.
    if (got > 0)
        notify(Change::RowsFetched, start);
    return got;
}

void Query::fetchAll()
{
    // Ends because fetchMore() releases the cursor when the rows run out. A listener gets one
    // notice per batch.
    while (m_cursor)
        fetchMore(4096);
}

// Checks no range and leaves m_bof and m_eof alone, so the index must be that of a known row.
void Query::moveToIndex(int index)
{
    m_pos = index;
}

// m_bof is set while standing on the first row, as after open(), and not only after an attempt to
// go before it.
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
        // The position stays on the last row, so its values remain readable after the end is
        // reached.
        m_eof = true;
    }
}

void Query::prior()
{
    // Reaching the first row does not set m_bof yet; one more call does. A loop going backwards
    // thus still handles that row.
    if (m_state == State::Inactive || m_pos <= 0) {
        m_bof = true;
        return;
    }
    --m_pos;
    m_bof = false;
    m_eof = false;
}

// Reads the whole result to find its end. m_eof is set while standing on the last row, mirroring
// first().
void Query::last()
{
    if (m_state == State::Inactive)
        return;
    fetchAll();
    m_pos = knownRowCount() - 1;
    m_eof = true;
    m_bof = m_pos < 0;
}

bool Query::isEmpty()
{
    return !ensureRow(0);
}

// Record numbers start at 1, so 0 asks for index -1 and fails. On failure the position does not
// change.
bool Query::moveTo(int recNo)
{
    if (m_state == State::Inactive || !ensureRow(recNo - 1))
        return false;
    m_pos = recNo - 1;
    m_bof = m_eof = false;
    return true;
}

// On a cursor this reads all remaining rows into memory.
int Query::recordCount()
{
    fetchAll();
    return knownRowCount();
}

// Searches from the first row, wherever the current one is, and leaves the position alone when
// nothing matches.
bool Query::locate(const QString& field, const QVariant& value, LocateOptions options)
{
    const int f = fieldIndex(field);
    if (f < 0 || m_state == State::Inactive)
        return false;
    if (m_keyed) {
        // An answer of true or false is final. No answer means the source could not run the
        // search, and the rows are scanned here instead.
        if (const auto found = locateKeyed(f, value, options))
            return *found;
    }
    for (int i = 0; ensureRow(i); ++i) {
        if (matches(rowAt(i).value(f), value, options)) {
            m_pos = i;
            m_bof = m_eof = false;
            return true;
        }
    }
    return false;
}

// The condition may let through too many rows, as matches() sorts them out, but it must not lose
// one that would match.
std::optional<bool> Query::locateKeyed(int field, const QVariant& value, LocateOptions options)
{
    // The source picks the candidates with a bound value; each is then held to
    // the same test as a row read here, so what matches does not change.
    const Provider provider = m_conn->provider;
    const bool sqliteLike = provider == Provider::Sqlite || provider == Provider::Dbf;
    // A renamed field has to be searched under its source column, since a WHERE clause does not
    // know the names given in the select list.
    const QString column =
        m_fieldSources.isEmpty() ? m_conn->owner->quote(m_record.fieldName(field)) : m_fieldSources[field];
    const QString text = value.toString();
    // Text without letters that have a case (digits, Chinese) is found case-insensitively by an exact compare.
    const bool caseless = std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.toUpper() == ch.toLower(); });
    const bool anyCase = options.testFlag(LocateOption::CaseInsensitive) && !caseless;
    QString condition;
    QVariant bound;
    if (value.isNull()) {
        condition = column + QStringLiteral(" IS NULL");
    } else if (isNumeric(value) && !options.testFlag(LocateOption::PartialKey)) {
        condition = column + QStringLiteral(" = ?");
        bound = value;
    } else if (!options.testFlag(LocateOption::PartialKey) && !anyCase) {
        // An exact search binds the text form, just as matches() compares text.
        condition = column + QStringLiteral(" = ?");
        bound = text;
    } else {
        // SQLite's LIKE ignores the case of ASCII letters; other sources compare upper case.
        // Without an ESCAPE clause a DBF table can narrow the scan itself.
        const QString escaped = likeEscaped(text);
        const QString escape = escaped == text ? QString() : QStringLiteral(" ESCAPE '\\'");
        // For "ab" with PartialKey the pattern is "ab%". Both forms ignore case more or less, so a
        // case-sensitive search gets extra candidates that matches() rejects.
        condition = sqliteLike ? column + QStringLiteral(" LIKE ?") + escape
                               : QStringLiteral("UPPER(%1) LIKE UPPER(?)").arg(column) + escape;
        bound = escaped + (options.testFlag(LocateOption::PartialKey) ? QStringLiteral("%") : QString());
    }
    QSqlQuery q(m_conn->database());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4").arg(m_key, column, m_keyTable, condition)))
        return std::nullopt;
    // The IS NULL condition has no question mark, and then nothing may be bound.
    if (bound.isValid())
        q.addBindValue(bound);
    if (!q.exec())
        return std::nullopt;
    // The statement has no order, so the lowest position among the matches is kept: the row a scan
    // from the top would find first. Rows of the table that are not in the roster get -1 and are
    // passed over.
    int best = -1;
    while (q.next()) {
        const int at = keyPosition(q.value(0).toLongLong());
        if (at >= 0 && (best < 0 || at < best) && matches(q.value(1), value, options))
            best = at;
    }
    if (best < 0)
        return false;
    m_pos = best;
    m_bof = m_eof = false;
    return true;
}

// Ignores case and surrounding blanks. Of two fields with one name the first is found; an unknown
// name gives -1, which value() answers with an invalid variant.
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
    // During an edit all fields come from the buffer, so values not yet saved are seen here, while
    // valueAt() goes on showing the stored row.
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer.value(field);
    return rowAt(m_pos).value(field);
}

QVariant Query::fieldByName(const QString& name) const
{
    return value(fieldIndex(name));
}

QVariant Query::valueAt(int row, int field) const
{
    if (field < 0 || field >= m_record.count())
        return {};
    return rowAt(row).value(field);
}

// ---- editing ---------------------------------------------------------------

Result<QString> Query::updateTable() const
{
    Connection* owner = m_conn->owner;
    if (!owner || !m_conn->isOpen())
        return makeError(QStringLiteral("the connection is not open"));
    // A table name set by the caller wins; only without one is it read from the SQL text.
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

// Picks the fields that find a row again: those set by the caller, then the primary key if the
// result holds all of it, then id, and at last every field that is no binary data. That last
// choice may fit several rows, which checkUnique() guards against.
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
    // May still hold primary key fields of which some are missing from the result.
    keys.clear();
    for (int i = 0; i < m_record.count(); ++i) {
        if (m_record.field(i).metaType().id() != QMetaType::QByteArray)
            keys << m_record.fieldName(i);
    }
    if (keys.isEmpty())
        return makeError(QStringLiteral("the query has no field that identifies a row"));
    return keys;
}

// Every key must be a field of the result, as keyFields() ensures, and the row must have been
// read, not be an empty one. The values are added in the order of the question marks.
Result<QString> Query::whereClause(const QStringList& keys, const QVariantList& row, QVariantList& values) const
{
    Connection* owner = m_conn->owner;
    QStringList parts;
    for (const QString& k : keys) {
        const int f = fieldIndex(k);
        const QString quoted = owner->quote(m_record.fieldName(f));
        // In SQL "= NULL" is true for no row, so a null needs its own test and binds no value.
        if (row[f].isNull()) {
            parts << quoted + QStringLiteral(" IS NULL");
        } else {
            parts << quoted + QStringLiteral(" = ?");
            values << row[f];
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

// Counts the rows that the coming UPDATE or DELETE would hit. In a table without a key that holds
// (7, "x") twice the count is 2, and the write is refused because it would change both.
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

// Calling it again during an edit succeeds and keeps the values set so far.
Status Query::edit()
{
    if (m_state == State::Edit || m_state == State::Insert)
        return success();
    if (m_state != State::Browse || m_pos < 0)
        return fail(QStringLiteral("cannot edit"), QStringLiteral("there is no current record"));
    // An empty row is how readWindow() leaves a key whose row was not found.
    if (rowAt(m_pos).isEmpty())
        return fail(QStringLiteral("cannot edit"), QStringLiteral("the record was deleted by another program"));
    m_buffer = rowAt(m_pos);
    // One flag per field; post() writes only the flagged ones, so columns left alone keep what
    // other programs stored in them.
    m_changed.assign(m_record.count(), false);
    m_state = State::Edit;
    return success();
}

// The current position does not move until post() has stored the row, so cancel() returns to the
// same record.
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
    // Set even if the value equals the old one, so the field is written in any case.
    m_changed[f] = true;
    return success();
}

// The stored row was not touched by the edit, so dropping the buffer is enough. The listener is
// not told.
void Query::cancel()
{
    if (m_state == State::Edit || m_state == State::Insert)
        m_state = State::Browse;
    m_buffer.clear();
    m_changed.clear();
}

// When it fails, the state and the buffer stay, so the caller can correct a value and post again,
// or cancel.
Status Query::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return success();
    const auto table = updateTable();
    if (!table.ok())
        return fail(QStringLiteral("cannot save the record"), table.error().message);
    Connection* owner = m_conn->owner;
    const QString quotedTable = owner->quote(table.value());
    // Comes before the cursors are finished, so that no row is left unread in this query's own. It
    // also makes the end of m_rows the true end, where an insert puts its row.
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
        // Built from the stored row, not the buffer: if the key field itself was changed, its old
        // value still finds the row.
        const auto where = whereClause(keys.value(), rowAt(m_pos), keyValues);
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
        // The SET values go first and the key values after them, as their question marks stand in
        // the statement.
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
        // The values are kept as they were set; an update is not read back from the source.
        storeRow(m_pos, m_buffer);
        m_state = State::Browse;
        notify(Change::RowChanged, m_pos);
        return success();
    }

    QSqlQuery q(db);
    QString sql;
    // Fields that were not set are left out of the statement, so the table's defaults apply to
    // them instead of nulls.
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
    // Kept aside because refreshInsertedRow() may replace m_lastInsertId with the value of an id
    // field.
    const QVariant rowid = m_lastInsertId;
    // The row as stored: keys and defaults the insert gave it.
    QVariantList row = m_buffer;
    // The row is already in the table, so a failure to read it back does not fail the post. It
    // then shows the values as set, and the last insert id is cleared.
    const Status refreshed = refreshInsertedRow(table.value(), columns, values, row);
    if (!refreshed.ok())
        m_lastInsertId = QVariant();
    if (m_keyed) {
        // A new row joins the end of the roster; one whose key is unknown reads as deleted once its window goes.
        bool known = false;
        QVariant newKey = m_keyByRowid ? rowid : m_keyField >= 0 ? row.value(m_keyField) : m_lastInsertId;
        if (m_keyByRowid && m_conn->provider == Provider::Odbc) {
            // The driver does not say; the source does, for this connection's last insert.
            QSqlQuery last(m_conn->database());
            newKey =
                last.exec(QStringLiteral("SELECT last_insert_rowid()")) && last.next() ? last.value(0) : QVariant();
        }
        const qint64 key = newKey.toLongLong(&known);
        // The smallest 64-bit number stands in for an unknown key, so the roster and the row count
        // still include the row.
        m_keys.push_back(known && refreshed.ok() ? key : std::numeric_limits<qint64>::min());
        // An index not built yet needs no entry; keyPosition() will take the row from m_keys.
        if (!m_keyPositions.isEmpty())
            m_keyPositions.insert(m_keys.back(), knownRowCount() - 1);
    } else {
        m_rows.push_back(row);
    }
    // The new row stands at the end whatever the query's order or condition says, until the next
    // requery.
    m_pos = knownRowCount() - 1;
    if (m_keyed)
        storeRow(m_pos, row);
    m_state = State::Browse;
    m_bof = m_eof = false;
    notify(Change::RowInserted, m_pos);
    return success();
}

// Takes the row as set and overwrites the fields the source returns. columns and values run in
// parallel, the columns already quoted. Success does not promise a read: without a single key
// field the row stays as it was.
Status Query::refreshInsertedRow(const QString& table,
                                 const QStringList& columns,
                                 const QVariantList& values,
                                 QVariantList& row)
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
            // Nulls would match no row with "=", and binary data is not compared, so both are left
            // out of the search.
            if (values[i].isNull() || values[i].metaType().id() == QMetaType::QByteArray)
                continue;
            parts << columns[i] + QStringLiteral(" = ?");
            bound << values[i];
        }
        const QString key = m_conn->owner->quote(m_record.fieldName(fieldIndex(keys->front())));
        // Sorting by key downwards puts the highest key first, and only that first row is read.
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
    // Matched by name, as the star gives the table's own columns and order. A renamed field is not
    // found by its new name and keeps the value that was set.
    for (int i = 0; i < m_record.count(); ++i) {
        const int j = rec.indexOf(m_record.fieldName(i));
        if (j >= 0)
            row[i] = q.value(j);
    }
    // The key a caller wants is the row's id where it has one.
    const int id = fieldIndex(QStringLiteral("id"));
    if (id >= 0 && !row[id].isNull())
        m_lastInsertId = row[id];
    return success();
}

Status Query::deleteRecord()
{
    // The row being added is not in the table yet, so dropping the buffer is the whole deletion.
    if (m_state == State::Insert) {
        cancel();
        return success();
    }
    if (m_state == State::Inactive || m_pos < 0)
        return fail(QStringLiteral("cannot delete"), QStringLiteral("there is no current record"));
    // Deleting a record under edit drops its unsaved values first.
    cancel();
    const auto table = updateTable();
    if (!table.ok())
        return fail(QStringLiteral("cannot delete the record"), table.error().message);
    const auto keys = keyFields(table.value());
    if (!keys.ok())
        return fail(QStringLiteral("cannot delete the record"), keys.error().message);
    if (rowAt(m_pos).isEmpty())
        return fail(QStringLiteral("cannot delete the record"),
                    QStringLiteral("the record was deleted by another program"));
    fetchAll();
    m_conn->finishCursors();
    QVariantList keyValues;
    const auto where = whereClause(keys.value(), rowAt(m_pos), keyValues);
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
    // Sent after the source has deleted the row but while it is still held here, so the listener
    // can read it once more. RowRemoved follows when positions and flags are right again.
    notify(Change::RowAboutToBeRemoved, removed);
    if (m_keyed) {
        // The rows behind it move up a place: their windows are read again.
        m_keys.erase(m_keys.begin() + removed);
        m_windows.clear();
        m_windowOrder.clear();
        m_keyPositions = {};
    } else {
        m_rows.erase(m_rows.begin() + removed);
    }
    // The row behind the deleted one moves into its place and becomes current. Deleting the last
    // of 5 rows moves the position from 4 to 3, and deleting the only row gives -1.
    if (m_pos >= knownRowCount())
        m_pos = knownRowCount() - 1;
    m_bof = m_pos <= 0;
    m_eof = knownRowCount() == 0;
    notify(Change::RowRemoved, removed);
    return success();
}

// Reads the whole file into memory and puts it in the edit buffer, so the record must be in edit
// or insert, and the table gets the bytes with post().
Status Query::loadBlobFromFile(const QString& field, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(path), file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even if reading broke off, so only the file's error state
    // tells a short read from a complete one.
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read %1").arg(path), file.errorString());
    return setFieldValue(field, bytes);
}

// Takes the value through value(), so during an edit the unsaved bytes are written. A null gives
// an empty file.
Status Query::saveBlobToFile(const QString& field, const QString& path) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        return fail(QStringLiteral("cannot save a value"),
                    QStringLiteral("the field \"%1\" does not exist").arg(field));
    const QByteArray bytes = value(f).toByteArray();
    // Writes to a temporary file that replaces the target on commit, so a failure leaves an
    // existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1").arg(path), file.errorString());
    file.write(bytes);
    // Also reports an error of the write above, whose result is therefore not tested.
    if (!file.commit())
        return fail(QStringLiteral("cannot write %1").arg(path), file.errorString());
    return success();
}

} // namespace platform::db
