#include "DbfModule.h"

#include "platform/dbf/DbfTable.h"
#include "platform/gbk/Gbk.h"
#include "platform/paths/Paths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sqlite3.h>

namespace platform::db {

namespace {

constexpr const char* ModuleName = "xwdbf";
// Records read from the file at a time by a scan.
constexpr quint32 ChunkRecords = 2048;

// How a scan picks its records (the low bits of idxNum; the column sits above).
enum ScanKind
{
    FullScan = 0,
    RowidLookup = 1,
    EqualScan = 2, // candidates whose field bytes equal a key
    LikeScan = 3,  // candidates whose field bytes hold a pattern's fixed text
    RowidRange = 4 // records between row ids (the flags above say which bounds)
};
enum RangeFlags
{
    HasLow = 1,
    LowExclusive = 2,
    HasHigh = 4,
    HighExclusive = 8
};
constexpr int KindBits = 4;

// Record numbers by the value of an integer field (the roster's id), so that
// `field = ?` reads only the records holding the value. Built by one scan and
// kept while the file is unchanged but for this connection's own writes;
// records appended after it was built are scanned.
struct IntegerIndex
{
    std::pair<qint64, qint64> stamp{-1, 0};          // the file as the index knows it
    quint32 covered = 0;                             // records [0, covered) are in `entries`
    std::vector<std::pair<qint32, quint32>> entries; // (value, record), sorted
};

struct DbfVtab
{
    sqlite3_vtab base{};
    DbfTables* attached = nullptr;
    QString name;       // the SQL table's, lower case
    int generation = 0; // the table's file the indexes and reports below are of
    std::unique_ptr<dbf::Table> table;
    std::map<int, IntegerIndex> indexes; // by field
    // Damaged values already reported, as (record, field) of the file read.
    std::set<std::pair<quint32, int>> damaged;
};

struct DbfCursor
{
    sqlite3_vtab_cursor base{};
    quint32 recno = 0;
    quint32 end = 0;
    // A prefilter on the raw record: it may pass records that do not match
    // (SQLite checks every constraint again) but never drops one that does.
    std::function<bool(const char*)> candidate;
    // Records an index picked (ascending), visited before the scan from `recno`.
    std::vector<quint32> picks;
    size_t pick = 0;
    bool picking = false;
    bool picked = false; // a picked record was live and passed
    quint32 scanFrom = 0;
    QByteArray chunk;
    quint32 chunkFirst = 0;
    quint32 chunkCount = 0;
};

DbfVtab* vtabOf(sqlite3_vtab* v)
{
    return reinterpret_cast<DbfVtab*>(v);
}

DbfCursor* cursorOf(sqlite3_vtab_cursor* c)
{
    return reinterpret_cast<DbfCursor*>(c);
}

void setError(sqlite3_vtab* vtab, const QString& message)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
}

QString declaredType(const dbf::FieldDef& f, dbf::Version version)
{
    switch (f.type) {
    case 'C':
        return QStringLiteral("CHARACTER(%1)").arg(f.length);
    case 'N':
        return QStringLiteral("NUMERIC(%1,%2)").arg(f.length).arg(f.decimals);
    case 'F':
        return QStringLiteral("FLOAT(%1,%2)").arg(f.length).arg(f.decimals);
    case 'D':
        return QStringLiteral("DATE");
    case 'T':
        return QStringLiteral("DATETIME");
    case 'L':
        return QStringLiteral("BOOLEAN");
    case 'I':
        return QStringLiteral("INTEGER");
    case 'Y':
        return QStringLiteral("CURRENCY");
    case 'M':
        return QStringLiteral("TEXT"); // text affinity: memo values compare as text
    default:
        return dbf::valueType(f, version) == QMetaType::QByteArray ? QStringLiteral("BLOB") : QStringLiteral("DOUBLE");
    }
}

QString quoteName(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

int connectTable(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** errorOut)
{
    if (argc < 4) {
        *errorOut = sqlite3_mprintf("the DBF module needs the table's file");
        return SQLITE_ERROR;
    }
    // The file's path comes hex-encoded in quotes, so no character of it can confuse the parser.
    const QString path = QString::fromUtf8(QByteArray::fromHex(QByteArray(argv[3]).replace('\'', QByteArray())));
    auto opened = dbf::Table::open(path);
    if (!opened.ok()) {
        *errorOut = sqlite3_mprintf("%s", opened.error().message.toUtf8().constData());
        return SQLITE_ERROR;
    }
    auto vtab = std::make_unique<DbfVtab>();
    vtab->table = std::move(opened.value());
    vtab->generation = vtab->table->generation();
    QStringList columns;
    for (const auto& f : vtab->table->fields())
        columns << quoteName(f.name) + QLatin1Char(' ') + declaredType(f, vtab->table->version());
    const QByteArray schema = QStringLiteral("CREATE TABLE x(%1)").arg(columns.join(QStringLiteral(", "))).toUtf8();
    const int rc = sqlite3_declare_vtab(db, schema.constData());
    if (rc != SQLITE_OK) {
        *errorOut =
            sqlite3_mprintf("cannot declare the DBF table %s: %s", path.toUtf8().constData(), sqlite3_errmsg(db));
        return rc;
    }
    vtab->attached = static_cast<std::shared_ptr<DbfTables>*>(aux)->get();
    vtab->name = QString::fromUtf8(argv[2]).toLower();
    vtab->attached->byName[vtab->name] = {QString::fromUtf8(argv[2]), vtab->table.get()};
    *out = &vtab.release()->base;
    return SQLITE_OK;
}

int disconnectTable(sqlite3_vtab* base)
{
    sqlite3_free(base->zErrMsg);
    auto* vtab = vtabOf(base);
    const auto it = vtab->attached->byName.find(vtab->name);
    if (it != vtab->attached->byName.end() && it->second.table == vtab->table.get())
        vtab->attached->byName.erase(it);
    delete vtab;
    return SQLITE_OK;
}

// Fields whose raw bytes a prefilter can compare: character and integer.
bool filterable(const dbf::FieldDef& f)
{
    return f.type == 'C' || f.type == 'I';
}

int bestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info)
{
    // Every plan visits records in ascending order: an order by the row id
    // alone (the keys of a roster read by its row ids) needs no sort.
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == -1 && !info->aOrderBy[0].desc)
        info->orderByConsumed = 1;
    const dbf::Table& table = *vtabOf(vtab)->table;
    const double rows = std::max<double>(1, table.recordCount());
    int best = -1;
    int kind = FullScan;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable)
            continue;
        if (c.iColumn == -1 && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            best = i;
            kind = RowidLookup;
            break;
        }
        if (c.iColumn < 0 || !filterable(table.fields()[c.iColumn]))
            continue;
        if (c.op == SQLITE_INDEX_CONSTRAINT_EQ && kind != EqualScan) {
            best = i;
            kind = EqualScan;
        } else if (c.op == SQLITE_INDEX_CONSTRAINT_LIKE && kind == FullScan && table.fields()[c.iColumn].type == 'C') {
            best = i;
            kind = LikeScan;
        }
    }
    if (best < 0) {
        // Bounds on the row id read only the records between them.
        int flags = 0;
        int low = -1;
        int high = -1;
        for (int i = 0; i < info->nConstraint; ++i) {
            const auto& c = info->aConstraint[i];
            if (!c.usable || c.iColumn != -1)
                continue;
            if ((c.op == SQLITE_INDEX_CONSTRAINT_GE || c.op == SQLITE_INDEX_CONSTRAINT_GT) && low < 0) {
                low = i;
                flags |= HasLow | (c.op == SQLITE_INDEX_CONSTRAINT_GT ? LowExclusive : 0);
            } else if ((c.op == SQLITE_INDEX_CONSTRAINT_LE || c.op == SQLITE_INDEX_CONSTRAINT_LT) && high < 0) {
                high = i;
                flags |= HasHigh | (c.op == SQLITE_INDEX_CONSTRAINT_LT ? HighExclusive : 0);
            }
        }
        if (flags != 0) {
            int arg = 0;
            for (int i : {low, high}) {
                if (i >= 0) {
                    info->aConstraintUsage[i].argvIndex = ++arg;
                    info->aConstraintUsage[i].omit = 1;
                }
            }
            info->idxNum = RowidRange | (flags << KindBits);
            info->estimatedCost = (flags & HasLow) && (flags & HasHigh) ? 10 : rows / 2;
            info->estimatedRows = static_cast<sqlite3_int64>((flags & HasLow) && (flags & HasHigh) ? 10 : rows / 2);
            return SQLITE_OK;
        }
        info->idxNum = FullScan;
        info->estimatedCost = rows;
        info->estimatedRows = static_cast<sqlite3_int64>(rows);
        return SQLITE_OK;
    }
    info->aConstraintUsage[best].argvIndex = 1;
    if (kind == RowidLookup) {
        info->aConstraintUsage[best].omit = 1;
        info->idxNum = RowidLookup;
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
        return SQLITE_OK;
    }
    info->idxNum = kind | (info->aConstraint[best].iColumn << KindBits);
    info->estimatedCost = kind == EqualScan ? rows / 20 : rows / 4;
    info->estimatedRows = static_cast<sqlite3_int64>(kind == EqualScan ? 10 : rows / 10);
    return SQLITE_OK;
}

// An integer key from SQL, when it is one an integer field can hold.
std::optional<qint32> integerKey(sqlite3_value* key)
{
    const int type = sqlite3_value_type(key);
    const double d = sqlite3_value_double(key);
    if ((type != SQLITE_INTEGER && type != SQLITE_FLOAT) || d != std::floor(d) || d < INT32_MIN || d > INT32_MAX)
        return std::nullopt;
    return static_cast<qint32>(d);
}

// A prefilter for `field = key`, or none when the key's form is not one
// the raw bytes can be compared with.
std::function<bool(const char*)> equalFilter(const dbf::Table& table, const dbf::FieldDef& f, sqlite3_value* key)
{
    const int type = sqlite3_value_type(key);
    if (f.type == 'I') {
        const auto integer = integerKey(key);
        if (!integer)
            return {};
        const qint32 wanted = *integer;
        char bytes[4];
        std::memcpy(bytes, &wanted, 4); // the file is little-endian, as this machine
        const int offset = f.offset;
        return [bytes0 = bytes[0], bytes1 = bytes[1], bytes2 = bytes[2], bytes3 = bytes[3], offset](const char* rec) {
            const char* p = rec + offset;
            return p[0] == bytes0 && p[1] == bytes1 && p[2] == bytes2 && p[3] == bytes3;
        };
    }
    if (type != SQLITE_TEXT || table.codePage() == dbf::CodePage1252)
        return {};
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(key)), sqlite3_value_bytes(key));
    const auto bytes = gbk::toGbk(text);
    if (!bytes.ok() || bytes->isEmpty() || bytes->size() > f.length)
        return {};
    const QByteArray needle = bytes.value();
    const int offset = f.offset;
    const int length = f.length;
    return [needle, offset, length](const char* rec) {
        const char* p = rec + offset;
        if (std::memcmp(p, needle.constData(), static_cast<size_t>(needle.size())) != 0)
            return false;
        for (int i = static_cast<int>(needle.size()); i < length; ++i) {
            if (p[i] != ' ' && p[i] != '\0')
                return false;
        }
        return true;
    };
}

// A prefilter for `field LIKE pattern`: the pattern's fixed text must occur
// in the field's bytes. Only for fixed text without ASCII letters, which
// LIKE compares without regard to case.
std::function<bool(const char*)> likeFilter(const dbf::Table& table, const dbf::FieldDef& f, sqlite3_value* pattern)
{
    if (sqlite3_value_type(pattern) != SQLITE_TEXT || table.codePage() == dbf::CodePage1252)
        return {};
    QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(pattern)), sqlite3_value_bytes(pattern));
    while (text.startsWith(QLatin1Char('%')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('%')))
        text.chop(1);
    if (text.isEmpty())
        return {};
    for (QChar ch : text) {
        if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || (ch.unicode() < 128 && ch.isLetter()))
            return {};
    }
    const auto bytes = gbk::toGbk(text);
    if (!bytes.ok() || bytes->size() > f.length)
        return {};
    const QByteArray needle = bytes.value();
    const int offset = f.offset;
    const int length = f.length;
    return [needle, offset, length](const char* rec) {
        return ::memmem(
                   rec + offset, static_cast<size_t>(length), needle.constData(), static_cast<size_t>(needle.size())) !=
               nullptr;
    };
}

int openCursor(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    *out = &(new DbfCursor)->base;
    return SQLITE_OK;
}

int closeCursor(sqlite3_vtab_cursor* cursor)
{
    delete cursorOf(cursor);
    return SQLITE_OK;
}

// The raw record the cursor stands on, read in chunks with pread. The file is
// never mapped into memory: a table another program cuts short during a scan
// must end the query with an error, not the process with a bus error.
const char* currentRecord(DbfCursor* c, dbf::Table& table, QString* error)
{
    if (c->recno < c->chunkFirst || c->recno >= c->chunkFirst + c->chunkCount) {
        // A lookup reads its one record, a scan a chunk.
        const quint32 wanted = c->picking ? 1 : std::min(ChunkRecords, c->end - c->recno);
        const auto n = table.readRecords(c->recno, wanted, c->chunk);
        if (!n.ok()) {
            *error = n.error().message;
            return nullptr;
        }
        c->chunkFirst = c->recno;
        c->chunkCount = n.value();
        if (c->chunkCount == 0) {
            *error = QStringLiteral("record %1 is beyond the end of %2").arg(c->recno + 1).arg(table.path());
            return nullptr;
        }
    }
    return c->chunk.constData() + static_cast<qsizetype>(c->recno - c->chunkFirst) * table.recordLength();
}

// Skips deleted records from the cursor's position: through the picked
// records first, then the scan.
int skipDeleted(DbfCursor* c)
{
    auto* vtab = vtabOf(c->base.pVtab);
    while (c->picking || c->recno < c->end) {
        if (c->picking) {
            if (c->pick >= c->picks.size()) {
                // Nothing picked: the whole file is searched, in case another
                // program changed a key within the clock tick of the index's stamp.
                c->picking = false;
                c->recno = c->picked ? c->scanFrom : 0;
                continue;
            }
            c->recno = c->picks[c->pick];
        }
        QString error;
        const char* rec = currentRecord(c, *vtab->table, &error);
        if (!rec) {
            setError(c->base.pVtab, error);
            return SQLITE_ERROR;
        }
        if (!dbf::Table::isDeleted(rec) && (!c->candidate || c->candidate(rec))) {
            c->picked = c->picked || c->picking;
            break;
        }
        if (c->picking)
            ++c->pick;
        else
            ++c->recno;
    }
    return SQLITE_OK;
}

// The index of an integer field, brought up to date with the file.
Result<const IntegerIndex*> integerIndex(DbfVtab& vtab, int field)
{
    IntegerIndex& index = vtab.indexes[field];
    const dbf::Table& table = *vtab.table;
    const auto stamp = table.stamp();
    if (stamp == index.stamp && index.covered <= table.recordCount())
        return &index;
    // Stamped before the scan: a write during it shows as a change next time.
    index = IntegerIndex{};
    const int offset = table.fields()[field].offset;
    const int length = table.recordLength();
    QByteArray chunk;
    index.entries.reserve(table.recordCount());
    for (quint32 first = 0; first < table.recordCount(); first += ChunkRecords) {
        const auto n = table.readRecords(first, ChunkRecords, chunk);
        if (!n.ok())
            return n.error();
        if (n.value() == 0)
            break;
        for (quint32 i = 0; i < n.value(); ++i) {
            qint32 value;
            std::memcpy(&value, chunk.constData() + static_cast<qsizetype>(i) * length + offset, 4);
            index.entries.emplace_back(value, first + i);
        }
        index.covered = first + n.value();
    }
    std::sort(index.entries.begin(), index.entries.end());
    index.stamp = stamp;
    return &index;
}

int filter(sqlite3_vtab_cursor* cursor, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* c = cursorOf(cursor);
    auto* vtab = vtabOf(cursor->pVtab);
    // Another program's file in place of the table's, read from now on.
    if (vtab->generation != vtab->table->generation()) {
        vtab->generation = vtab->table->generation();
        vtab->indexes.clear();
        vtab->damaged.clear();
    }
    // Each scan sees the records other programs appended until now.
    const Status refreshed = vtab->table->refresh();
    if (!refreshed.ok()) {
        setError(cursor->pVtab, refreshed.error().message);
        return SQLITE_ERROR;
    }
    c->chunkCount = 0;
    c->recno = 0;
    c->end = vtab->table->recordCount();
    c->candidate = nullptr;
    const int kind = idxNum & ((1 << KindBits) - 1);
    const int field = idxNum >> KindBits;
    c->picks.clear();
    c->pick = 0;
    c->picking = false;
    c->picked = false;
    if ((kind == EqualScan || kind == LikeScan) && argc == 1 && field < vtab->table->fields().size()) {
        const auto& f = vtab->table->fields()[field];
        c->candidate = kind == EqualScan ? equalFilter(*vtab->table, f, argv[0]) : likeFilter(*vtab->table, f, argv[0]);
        const auto key = integerKey(argv[0]);
        if (kind == EqualScan && f.type == 'I' && key) {
            const auto index = integerIndex(*vtab, field);
            if (!index.ok()) {
                setError(cursor->pVtab, index.error().message);
                return SQLITE_ERROR;
            }
            const auto& entries = index.value()->entries;
            auto it = std::lower_bound(entries.begin(), entries.end(), std::make_pair(*key, quint32{0}));
            for (; it != entries.end() && it->first == *key; ++it)
                c->picks.push_back(it->second);
            c->picking = true;
            c->scanFrom = index.value()->covered;
        }
    }
    if (kind == RowidRange) {
        const int flags = idxNum >> KindBits;
        int arg = 0;
        // Row ids run from 1; record numbers from 0.
        bool none = false;
        auto bound = [&](bool exclusive, int direction) -> qint64 {
            sqlite3_value* v = argv[arg++];
            const double d = sqlite3_value_double(v);
            none = none || sqlite3_value_type(v) == SQLITE_NULL; // nothing compares with NULL
            double rowid = direction < 0 ? std::ceil(d) : std::floor(d);
            if (exclusive && rowid == d)
                rowid += direction < 0 ? 1 : -1;
            return static_cast<qint64>(std::clamp(rowid, -1.0, 4294967296.0));
        };
        qint64 low = 1;
        qint64 high = c->end;
        if ((flags & HasLow) && arg < argc)
            low = std::max<qint64>(low, bound(flags & LowExclusive, -1));
        if ((flags & HasHigh) && arg < argc)
            high = std::min<qint64>(high, bound(flags & HighExclusive, 1));
        if (none || low > high) {
            c->end = 0;
        } else {
            c->recno = static_cast<quint32>(low - 1);
            c->end = static_cast<quint32>(high);
        }
    }
    if (kind == RowidLookup && argc == 1) {
        const sqlite3_int64 rowid = sqlite3_value_int64(argv[0]);
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL || rowid < 1 || rowid > c->end) {
            c->end = 0;
        } else {
            c->recno = static_cast<quint32>(rowid - 1);
            c->end = c->recno + 1;
        }
    }
    return skipDeleted(c);
}

int next(sqlite3_vtab_cursor* cursor)
{
    auto* c = cursorOf(cursor);
    if (c->picking)
        ++c->pick;
    else
        ++c->recno;
    return skipDeleted(c);
}

int eof(sqlite3_vtab_cursor* cursor)
{
    auto* c = cursorOf(cursor);
    return !c->picking && c->recno >= c->end ? 1 : 0;
}

int column(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int index)
{
    // An UPDATE asks for the values it leaves alone; not reading them keeps
    // memo fields from being written again.
    if (sqlite3_vtab_nochange(ctx))
        return SQLITE_OK;
    auto* c = cursorOf(cursor);
    auto* vtab = vtabOf(cursor->pVtab);
    QString error;
    const char* rec = currentRecord(c, *vtab->table, &error);
    if (!rec) {
        sqlite3_result_error(ctx, error.toUtf8().constData(), -1);
        return SQLITE_ERROR;
    }
    const auto v = vtab->table->value(rec, index);
    // A damaged value (a memo pointer past the memo file's end) costs only
    // its own field: it reads as empty, and its reason is logged once.
    if (!v.ok() && vtab->damaged.emplace(c->recno, index).second)
        qWarning().noquote() << QStringLiteral("record %1, field %2: %3")
                                    .arg(c->recno + 1)
                                    .arg(vtab->table->fields()[index].name, v.error().message);
    const QVariant value = v.valueOr(QVariant());
    if (value.isNull()) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
        sqlite3_result_int64(ctx, value.toLongLong());
        break;
    case QMetaType::Bool:
        sqlite3_result_int(ctx, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Double:
        sqlite3_result_double(ctx, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_result_blob64(ctx, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        sqlite3_result_text64(
            ctx, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* out)
{
    *out = static_cast<sqlite3_int64>(cursorOf(cursor)->recno) + 1;
    return SQLITE_OK;
}

QVariant toVariant(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default:
        return QVariant();
    }
}

int update(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64* rowidOut)
{
    auto* vtab = vtabOf(base);
    dbf::Table& table = *vtab->table;
    auto fail = [base](const Error& e) {
        setError(base, e.message);
        return SQLITE_ERROR;
    };
    if (table.isReadOnly())
        return fail(
            makeError(QStringLiteral("DBF table %1 cannot be written: %2").arg(table.path(), table.readOnlyReason())));

    // Indexes the file still matches follow this connection's own writes.
    std::vector<IntegerIndex*> current;
    const auto before = table.stamp();
    for (auto& [field, index] : vtab->indexes) {
        if (index.stamp == before)
            current.push_back(&index);
    }
    auto wrote = [&](const Status& s, const std::vector<bool>* changed) {
        if (!s.ok())
            return fail(s.error());
        for (auto& [field, index] : vtab->indexes) {
            const bool keyChanged = changed && static_cast<size_t>(field) < changed->size() && (*changed)[field];
            if (std::find(current.begin(), current.end(), &index) != current.end() && !keyChanged)
                index.stamp = table.stamp(); // appended records are scanned past `covered`
            else
                index.stamp = {-1, 0};
        }
        return SQLITE_OK;
    };
    if (argc == 1) {
        const sqlite3_int64 id = sqlite3_value_int64(argv[0]);
        return wrote(table.remove(static_cast<quint32>(id - 1)), nullptr);
    }
    const int fields = argc - 2;
    QVariantList values;
    values.reserve(fields);
    for (int i = 0; i < fields; ++i)
        values.append(toVariant(argv[2 + i]));

    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        const auto recno = table.append(values);
        if (recno.ok())
            *rowidOut = static_cast<sqlite3_int64>(recno.value()) + 1;
        return wrote(recno.ok() ? success() : Status(recno.error()), nullptr);
    }
    const sqlite3_int64 id = sqlite3_value_int64(argv[0]);
    if (sqlite3_value_int64(argv[1]) != id)
        return fail(makeError(QStringLiteral("a record number of a DBF table cannot change")));
    std::vector<bool> changed(static_cast<size_t>(fields));
    for (int i = 0; i < fields; ++i)
        changed[static_cast<size_t>(i)] = !sqlite3_value_nochange(argv[2 + i]);
    return wrote(table.update(static_cast<quint32>(id - 1), values, changed), &changed);
}

sqlite3_module makeModule()
{
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = connectTable;
    m.xConnect = connectTable;
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnectTable;
    m.xDestroy = disconnectTable; // dropping the SQL table leaves the file alone
    m.xOpen = openCursor;
    m.xClose = closeCursor;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
    m.xUpdate = update;
    return m;
}

const sqlite3_module dbfModule = makeModule();

sqlite3* handleOf(QSqlDatabase& database)
{
    const QVariant v = database.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

Status attachTable(QSqlDatabase& database, const QString& name, const QString& path)
{
    QSqlQuery q(database);
    const QString sql =
        QStringLiteral("CREATE VIRTUAL TABLE %1 USING %2('%3')")
            .arg(quoteName(name), QLatin1String(ModuleName), QString::fromLatin1(path.toUtf8().toHex()));
    if (!q.exec(sql))
        return makeError(q.lastError().databaseText());
    return success();
}

QString unquote(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2 && ((name.front() == QLatin1Char('[') && name.back() == QLatin1Char(']')) ||
                             (name.front() == QLatin1Char('"') && name.back() == QLatin1Char('"'))))
        name = name.mid(1, name.size() - 2);
    return name;
}

// The FoxPro type names a field definition may use.
std::optional<char> fieldType(const QString& word)
{
    static const QHash<QString, char> types = {
        {QStringLiteral("C"), 'C'},       {QStringLiteral("CHAR"), 'C'},     {QStringLiteral("CHARACTER"), 'C'},
        {QStringLiteral("N"), 'N'},       {QStringLiteral("NUMERIC"), 'N'},  {QStringLiteral("DECIMAL"), 'N'},
        {QStringLiteral("F"), 'F'},       {QStringLiteral("FLOAT"), 'F'},    {QStringLiteral("D"), 'D'},
        {QStringLiteral("DATE"), 'D'},    {QStringLiteral("T"), 'T'},        {QStringLiteral("DATETIME"), 'T'},
        {QStringLiteral("L"), 'L'},       {QStringLiteral("LOGICAL"), 'L'},  {QStringLiteral("M"), 'M'},
        {QStringLiteral("MEMO"), 'M'},    {QStringLiteral("I"), 'I'},        {QStringLiteral("INT"), 'I'},
        {QStringLiteral("INTEGER"), 'I'}, {QStringLiteral("B"), 'B'},        {QStringLiteral("DOUBLE"), 'B'},
        {QStringLiteral("Y"), 'Y'},       {QStringLiteral("CURRENCY"), 'Y'}, {QStringLiteral("G"), 'G'},
        {QStringLiteral("GENERAL"), 'G'},
    };
    const auto it = types.constFind(word.toUpper());
    if (it == types.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

Status registerDbfModule(QSqlDatabase& database, std::shared_ptr<DbfTables> tables)
{
    sqlite3* handle = handleOf(database);
    if (!handle)
        return makeError(QStringLiteral("the SQLite driver gives no handle for the DBF module"));
    // SQLite frees the module's data with the module, also when registering fails.
    auto* aux = new std::shared_ptr<DbfTables>(std::move(tables));
    auto freeAux = [](void* p) { delete static_cast<std::shared_ptr<DbfTables>*>(p); };
    if (sqlite3_create_module_v2(handle, ModuleName, &dbfModule, aux, freeAux) != SQLITE_OK)
        return makeError(
            QStringLiteral("cannot register the DBF module: %1").arg(QString::fromUtf8(sqlite3_errmsg(handle))));
    return success();
}

void followReplacedDbfTables(QSqlDatabase& database, DbfTables& tables)
{
    std::vector<std::pair<QString, QString>> reattach; // (name, file)
    for (const auto& [key, entry] : tables.byName) {
        if (!entry.table->followReplacement().ok())
            reattach.emplace_back(entry.name, entry.table->path());
    }
    // Fields of another number, name or size need another SQL table; a file
    // gone leaves none (a statement naming it fails as for any missing table).
    for (const auto& [name, file] : reattach) {
        QSqlQuery drop(database);
        drop.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteName(name)));
        drop.finish();
        if (QFileInfo::exists(file))
            (void)attachTable(database, name, file);
    }
}

QHash<QString, QString> attachNewDbfTables(QSqlDatabase& database, const QString& folder)
{
    QSet<QString> attached;
    {
        QSqlQuery q(database);
        q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        while (q.next())
            attached.insert(q.value(0).toString().toLower());
    }
    QHash<QString, QString> broken;
    const QDir dir(folder);
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& info : entries) {
        if (info.suffix().compare(QStringLiteral("dbf"), Qt::CaseInsensitive) != 0)
            continue;
        const QString name = info.completeBaseName();
        if (attached.contains(name.toLower()))
            continue;
        const Status s = attachTable(database, name, info.absoluteFilePath());
        if (s.ok())
            attached.insert(name.toLower());
        else
            broken.insert(name.toLower(), s.error().message);
    }
    return broken;
}

Result<bool> runDbfDefinition(QSqlDatabase& database, const QString& folder, const QString& sql)
{
    static const QRegularExpression create(
        QStringLiteral(R"(^\s*create\s+table\s+(\[[^\]]+\]|"[^"]+"|[^\s(]+)\s*\((.*)\)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = create.match(sql);
    if (!m.hasMatch())
        return false;
    const QString name = unquote(m.captured(1));
    if (!platform::paths::checkPlainFileName(name))
        return makeError(QStringLiteral("\"%1\" cannot name a table file").arg(name));

    // Split the field list at commas outside parentheses.
    QStringList parts;
    int depth = 0;
    QString current;
    for (QChar ch : m.captured(2)) {
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        if (ch == QLatin1Char(',') && depth == 0) {
            parts << current;
            current.clear();
        } else {
            current += ch;
        }
    }
    parts << current;

    static const QRegularExpression fieldRe(
        QStringLiteral(
            R"(^\s*(\[[^\]]+\]|"[^"]+"|[^\s(]+)\s+([A-Za-z]+)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?((?:\s+(?:not\s+null|null|autoinc))*)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    QList<dbf::FieldDef> fields;
    for (const QString& part : parts) {
        const auto f = fieldRe.match(part);
        if (!f.hasMatch())
            return makeError(QStringLiteral("cannot read the field definition \"%1\"").arg(part.trimmed()));
        dbf::FieldDef def;
        def.name = unquote(f.captured(1));
        const auto type = fieldType(f.captured(2));
        if (!type)
            return makeError(QStringLiteral("the field type \"%1\" is not known").arg(f.captured(2)));
        def.type = *type;
        def.length = f.captured(3).isEmpty() ? (def.type == 'N' ? 10 : 0) : f.captured(3).toInt();
        def.decimals = f.captured(4).toInt();
        const QString options = f.captured(5).simplified().toLower();
        def.nullable = options.contains(QStringLiteral("null")) && !options.contains(QStringLiteral("not null"));
        def.autoIncrement = options.contains(QStringLiteral("autoinc"));
        fields.append(def);
    }
    // The SQL table goes first: its file is about to be replaced.
    QSqlQuery drop(database);
    drop.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteName(name)));
    drop.finish();
    // An existing file of the name in another case is the one replaced.
    QString path = QDir(folder).filePath(name + QStringLiteral(".dbf"));
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        if (info.fileName().compare(name + QStringLiteral(".dbf"), Qt::CaseInsensitive) == 0)
            path = info.absoluteFilePath();
    }
    const Status created = dbf::Table::create(path, fields);
    if (!created.ok())
        return created.error();
    const Status attached = attachTable(database, name, path);
    if (!attached.ok())
        return attached.error();
    return true;
}

} // namespace platform::db
