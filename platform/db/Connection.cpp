/*
 * Opens a database from an OLE DB style connection string through Qt's SQL drivers, and finds its
 * tables and columns by name whatever their case. open() resolves a data-link file if one is
 * named, maps the provider to one of four kinds, opens a driver connection under a fresh name and
 * records it in the shared state last. Later calls reach the driver through that state. Table and
 * column names are looked up in the catalogue before they are quoted, and running cursors are
 * finished before a statement or a transaction step.
 */
#include "Connection.h"

#include "ConnectionState.h"
#include "ConnectionString.h"
#include "DbfModule.h"
#include "UdlFile.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <unistd.h>

namespace platform::db {

namespace {

QString nextQtName()
{
    // Qt keeps its connections in one process-wide table, and adding a name twice replaces the
    // first connection. So each open() takes a new number: xw-db-1, then xw-db-2. Only uniqueness
    // counts, so relaxed ordering is enough.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("xw-db-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

bool providerStarts(const QString& provider, std::initializer_list<const char*> prefixes)
{
    // Prefixes are compared so that a version suffix does not matter: "Microsoft.Jet.OLEDB.4.0"
    // matches "Microsoft.Jet.OLEDB".
    for (const char* prefix : prefixes) {
        if (provider.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Paths written on Windows may use "\" as separator.
QString localPath(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.trimmed();
}

Error openError(const QString& what, const QString& source, const QString& detail)
{
    return makeError(QStringLiteral("cannot open %1 \"%2\": %3").arg(what, source, detail));
}

// The kinds of file behind a Jet or ACE data source.
enum class FileKind
{
    Sqlite,
    Access,
    Other
};

FileKind fileKind(const QString& path)
{
    QFile file(path);
    // A file that cannot be read counts as Other, so open() refuses it before any driver is
    // involved.
    if (!file.open(QIODevice::ReadOnly))
        return FileKind::Other;
    const QByteArray head = file.read(32);
    // An empty file counts as SQLite, which opens it as a database without tables. The length 16
    // is given so that the closing zero byte is compared too.
    if (head.isEmpty() || head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return FileKind::Sqlite;
    // Access files carry their engine's name at offset 4.
    const QByteArray name = head.mid(4, 15);
    if (name == "Standard Jet DB" || name == "Standard ACE DB")
        return FileKind::Access;
    return FileKind::Other;
}

QString stripQuotes(QString name)
{
    name = name.trimmed();
    // A lone quote character is left alone, as it cannot be both the opening and the closing one.
    // "[My Table]" becomes "My Table".
    if (name.size() >= 2) {
        const QChar a = name.front();
        const QChar b = name.back();
        if ((a == QLatin1Char('[') && b == QLatin1Char(']')) || (a == QLatin1Char('"') && b == QLatin1Char('"')) ||
            (a == QLatin1Char('`') && b == QLatin1Char('`')))
            name = name.mid(1, name.size() - 2);
    }
    return name;
}

QString sqlError(const QSqlError& error)
{
    QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown driver error") : text;
}

bool isBlobType(const QString& declared)
{
    // Found anywhere in the declared type, so "VARBINARY(20)" counts as a blob through "BINARY".
    static const char* const blobNames[] = {"BLOB", "IMAGE", "BINARY", "OLEOBJECT", "LONGBINARY", "GENERAL", "BYTEA"};
    for (const char* n : blobNames) {
        if (declared.contains(QLatin1String(n), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Firebird's embedded engine lets one process hold a database file unless it
// runs in Classic mode. Unless the administrator named a Firebird root, every
// program of this user shares a private root (and with it the lock folder
// through which Classic processes agree) that says so. Called before the
// client library is first used; it reads the environment once.
void ensureFirebirdRootOnce()
{
    // The initialiser of a local static runs once per process, and threads that arrive meanwhile
    // wait for it to finish.
    static const bool done = [] {
        if (qEnvironmentVariableIsSet("FIREBIRD"))
            return true;
        const QString system = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
        // Without the engine's plugins at this path no variable is set, and the client library
        // keeps its own defaults.
        if (!QFileInfo(system + QStringLiteral("/plugins")).isDir())
            return false;
        const QString root = QDir(QDir::tempPath()).filePath(QStringLiteral("xw-firebird-%1").arg(::getuid()));
        if (!QFileInfo::exists(root + QStringLiteral("/firebird.conf"))) {
            // Built beside its place and renamed, so a program never sees half a root.
            const QString build = root + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
            // Clears what an earlier process with the same id may have left behind; QFile::copy()
            // does not overwrite existing files.
            QDir(build).removeRecursively();
            QDir().mkpath(build + QStringLiteral("/intl"));
            QDir().mkpath(build + QStringLiteral("/lock"));
            // A real copy of intl/: through a link the engine does not find its character sets.
            for (const QString& f : QDir(system + QStringLiteral("/intl")).entryList(QDir::Files))
                QFile::copy(system + QStringLiteral("/intl/") + f, build + QStringLiteral("/intl/") + f);
            for (const char* link : {"plugins", "lib", "UDF"})
                QFile::link(system + QLatin1Char('/') + QLatin1String(link),
                            build + QLatin1Char('/') + QLatin1String(link));
            QFile::copy(system + QStringLiteral("/firebird.msg"), build + QStringLiteral("/firebird.msg"));
            QFile::copy(QFileInfo(system + QStringLiteral("/plugins.conf")).canonicalFilePath(),
                        build + QStringLiteral("/plugins.conf"));
            QFile conf(build + QStringLiteral("/firebird.conf"));
            if (conf.open(QIODevice::WriteOnly))
                conf.write("ServerMode = Classic\n");
            conf.close();
            // rename() does not replace a directory that has files in it, so a root that another
            // program finished meanwhile stays as it is and this copy is dropped.
            if (::rename(QFile::encodeName(build).constData(), QFile::encodeName(root).constData()) != 0)
                QDir(build).removeRecursively(); // another program was first
        }
        // Set whether the root was built just now or found ready, since the environment belongs to
        // this process alone.
        qputenv("FIREBIRD", QFile::encodeName(root));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(root + QStringLiteral("/lock")));
        return true;
    }();
    Q_UNUSED(done);
}

// The values an SQLite column holds, from its declared type as SQLite's own
// affinity rules read it (FoxPro's types included: NUMERIC(n,0) is whole).
QMetaType::Type sqliteValueType(const QString& declared)
{
    const QString t = declared.toUpper();
    // The order of the tests decides when a type matches several. Blobs come first, and "INT"
    // anywhere wins over the later names, so "BIGINT" and even "FLOATING POINT" are whole numbers,
    // as in SQLite.
    if (isBlobType(t))
        return QMetaType::QByteArray;
    if (t.contains(QStringLiteral("INT")))
        return QMetaType::LongLong;
    if (t.contains(QStringLiteral("CHAR")) || t.contains(QStringLiteral("TEXT")) ||
        t.contains(QStringLiteral("CLOB")) || t.isEmpty())
        return QMetaType::QString;
    if (t.startsWith(QStringLiteral("BOOL")))
        return QMetaType::Bool;
    // "NUMERIC(10,0)" ends here as a whole number, while "NUMERIC(10,2)" goes on to the loop and
    // becomes a Double.
    if (t.startsWith(QStringLiteral("NUMERIC")) && t.contains(QStringLiteral(",0)")))
        return QMetaType::LongLong;
    for (const char* real : {"REAL", "FLOA", "DOUB", "NUMERIC", "DECIMAL", "CURRENCY"}) {
        if (t.contains(QLatin1String(real)))
            return QMetaType::Double;
    }
    return QMetaType::QString; // dates and date-times are text here
}

} // namespace

// Makes the wildcards of LIKE stand for themselves: "50%_a" becomes "50\%\_a". The backslash is
// escaped as well, or one in the text would act on the character after it. SQLite has no default
// escape character, so the statement must say ESCAPE '\'.
QString likeEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (QChar ch : text) {
        if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return escaped;
}

// The outer percent signs are added after the escaping, so they stay wildcards: "5%" gives
// "%5\%%". An empty text gives "%%", which matches every value that is not null.
QString likeContains(const QString& text)
{
    return QLatin1Char('%') + likeEscaped(text) + QLatin1Char('%');
}

void prepareFirebird()
{
    ensureFirebirdRootOnce();
}

Connection::Connection()
    : m_state(std::make_shared<ConnectionState>())
{
    m_state->owner = this;
}

Connection::~Connection()
{
    close();
    // The state is shared and can outlive this object, so the pointer back is cleared for whoever
    // still holds it.
    m_state->owner = nullptr;
}

Status Connection::open(const QString& connectionString)
{
    // The earlier connection goes before the new string is even parsed. After a failed open() the
    // object is therefore closed, not back on its old database.
    close();

    auto parsed = ConnectionString::parse(connectionString);
    if (!parsed.ok())
        return parsed.error();
    ConnectionString cs = parsed.value();

    // "File Name" names a data-link file whose init string supplies the
    // properties; the others in the string add to it.
    const QString udlPath = localPath(cs.value(u"File Name"));
    if (cs.contains(u"File Name")) {
        if (udlPath.isEmpty())
            return makeError(QStringLiteral("the connection string has an empty \"File Name\""));
        const auto init = udl::read(udlPath);
        if (!init.ok())
            return init.error();
        auto fromFile = ConnectionString::parse(init.value());
        if (!fromFile.ok())
            return makeError(QStringLiteral("data link file %1: %2").arg(udlPath, fromFile.error().message));
        ConnectionString merged = fromFile.value();
        for (const auto& [key, value] : cs.items()) {
            // "File Name" is not carried over: the string kept in the state holds the resolved
            // properties in place of the link.
            if (key.compare(QStringLiteral("File Name"), Qt::CaseInsensitive) != 0)
                merged.set(key, value);
        }
        cs = merged;
    }

    const QString provider = cs.value(u"Provider").trimmed();
    const QString dataSource = cs.value(u"Data Source");
    const QString qtName = nextQtName();
    QSqlDatabase db;
    QString what;
    // Starts as the data source path. The FoxPro case replaces it with the folder and the ODBC
    // case with the DSN or driver name; the final value goes into the state, where tableName()
    // uses it in its messages.
    QString source = localPath(dataSource);
    Provider kind;

    if (providerStarts(provider, {"VFPOLEDB"})) {
        kind = Provider::Dbf;
    } else if (providerStarts(provider, {"Microsoft.Jet.OLEDB", "Microsoft.ACE.OLEDB"})) {
        // Jet reaches dBase folders as well; the table files decide.
        const QFileInfo info(source);
        // A folder or a .dbf file goes to the FoxPro reader. Any other path, even one that does
        // not exist, goes on as SQLite, whose case below checks the file and words the error.
        kind = (info.isDir() || info.suffix().compare(QStringLiteral("dbf"), Qt::CaseInsensitive) == 0)
                   ? Provider::Dbf
                   : Provider::Sqlite;
    } else if (providerStarts(provider, {"IBOLE", "LCPI.IBProvider", "SIBProvider", "Interbase", "Firebird"})) {
        kind = Provider::Firebird;
    } else if (providerStarts(provider, {"MSDASQL"}) ||
               (provider.isEmpty() && (cs.contains(u"DSN") || cs.contains(u"Driver")))) {
        // OLE DB falls back to its ODBC bridge, MSDASQL, when no provider is named, so a bare
        // "DSN=..." or "Driver=..." string lands here.
        kind = Provider::Odbc;
    } else if (provider.isEmpty()) {
        return makeError(QStringLiteral("the connection string names no provider"));
    } else {
        return makeError(QStringLiteral("the OLE DB provider \"%1\" is not supported on this system").arg(provider));
    }

    switch (kind) {
    case Provider::Dbf: {
        what = QStringLiteral("the FoxPro tables");
        if (source.isEmpty())
            return openError(what, source, QStringLiteral("no \"Data Source\" is given"));
        QFileInfo info(source);
        if (info.isFile() && info.suffix().compare(QStringLiteral("dbc"), Qt::CaseInsensitive) == 0)
            return openError(what, source, QStringLiteral("database containers (.dbc) are not supported"));
        if (!info.isDir() && !info.isFile())
            return openError(what, source, QStringLiteral("the folder does not exist"));
        // A single table file opens its whole folder: "/data/staff.dbf" gives "/data".
        const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), qtName);
        // SQLite serves as the SQL engine over the table files. This connection is opened here and
        // not at the common place below, because the module is registered on a live connection,
        // and that must come before the tables are attached.
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open()) {
            const QString detail = sqlError(db.lastError());
            // removeDatabase() expects that no QSqlDatabase object refers to the connection any
            // more, so the local handle is emptied first. The error text is read before that,
            // while the driver is still there.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(qtName);
            return openError(what, source, detail);
        }
        const Status registered = registerDbfModule(db, m_state->dbfTables);
        if (!registered.ok()) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(qtName);
            return openError(what, source, registered.error().message);
        }
        // A table that cannot be attached does not fail the open. Its lower-case name and the
        // reason are kept, and tableName() reports the reason when that table is asked for.
        m_state->brokenTables = attachNewDbfTables(db, folder);
        source = folder;
        break;
    }
    case Provider::Sqlite: {
        what = QStringLiteral("the database file");
        if (source.isEmpty())
            return openError(what, source, QStringLiteral("no \"Data Source\" is given"));
        // SQLite would create a missing file, so a mistyped path would give an empty new database
        // instead of an error.
        if (!QFileInfo(source).isFile())
            return openError(what, source, QStringLiteral("the file does not exist"));
        // The content decides, not the suffix: a file still named .mdb opens normally once it
        // holds an SQLite database.
        switch (fileKind(source)) {
        case FileKind::Sqlite:
            break;
        case FileKind::Access:
            return openError(what,
                             source,
                             QStringLiteral("it is a Microsoft Access file, and Access files cannot be opened on "
                                            "this system; convert it to an SQLite database"));
        case FileKind::Other:
            return openError(what, source, QStringLiteral("it is not a database file this system can open"));
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), qtName);
        db.setDatabaseName(source);
        // Several programs share roster files: wait for a lock instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        break;
    }
    case Provider::Firebird: {
        what = QStringLiteral("the Firebird database");
        if (source.isEmpty())
            return openError(what, source, QStringLiteral("no \"Data Source\" is given"));
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
            return openError(what, source, QStringLiteral("Qt's Firebird driver (QIBASE) is not installed"));
        // "host:path" reaches a server; a plain path opens the file in this process.
        QString target = dataSource.trimmed();
        // The host needs two characters or more, so a drive letter is not taken for one:
        // "C:\data\a.fdb" is a local path, while "server/3050:/data/a.fdb" is remote.
        static const QRegularExpression remote(QStringLiteral("^[A-Za-z0-9._-]{2,}(/\\d+)?:"));
        // Only a local path has its separators changed and its existence checked. A remote one is
        // passed on as written, as it follows the rules of the server's own system.
        if (!remote.match(target).hasMatch()) {
            target = localPath(target);
            if (!QFileInfo(target).isFile())
                return openError(what, target, QStringLiteral("the file does not exist"));
        }
        // Has to come before addDatabase(), which loads the driver and with it the client library.
        prepareFirebird();
        db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), qtName);
        db.setDatabaseName(target);
        // Embedded Firebird checks no password but wants a user name.
        const QString user = cs.value(u"User ID");
        db.setUserName(user.isEmpty() ? QStringLiteral("SYSDBA") : user);
        db.setPassword(cs.value(u"Password"));
        const QString charset = cs.value(u"Character Set");
        db.setConnectOptions(
            QStringLiteral("ISC_DPB_LC_CTYPE=%1").arg(charset.isEmpty() ? QStringLiteral("UTF8") : charset));
        break;
    }
    case Provider::Odbc: {
        what = QStringLiteral("the ODBC data source");
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            return openError(what, source, QStringLiteral("Qt's ODBC driver (QODBC) is not installed"));
        QString odbc;
        ConnectionString inner;
        // Under MSDASQL the ODBC string is nested in "Extended Properties", or the data source is
        // simply the DSN. Without a provider the whole string is already in ODBC's form and is
        // used as it stands.
        if (!provider.isEmpty()) {
            const QString extended = cs.value(u"Extended Properties");
            if (!extended.trimmed().isEmpty()) {
                auto p = ConnectionString::parse(extended);
                if (!p.ok())
                    return openError(what, source, p.error().message);
                inner = p.value();
            } else if (!dataSource.trimmed().isEmpty()) {
                inner.set(QStringLiteral("DSN"), dataSource.trimmed());
            } else {
                return openError(what, source, QStringLiteral("neither a DSN nor an ODBC driver string is given"));
            }
            // OLE DB's property names are translated to ODBC's, and a value in the nested string
            // wins: "User ID=anna" becomes "UID=anna" only if no UID is there.
            if (!cs.value(u"User ID").isEmpty() && !inner.contains(u"UID"))
                inner.set(QStringLiteral("UID"), cs.value(u"User ID"));
            if (!cs.value(u"Password").isEmpty() && !inner.contains(u"PWD"))
                inner.set(QStringLiteral("PWD"), cs.value(u"Password"));
        } else {
            inner = cs;
        }
        source = inner.contains(u"DSN") ? inner.value(u"DSN") : inner.value(u"Driver");
        // ODBC itself wants {} around values with ";", not OLE DB quotes.
        QStringList parts;
        for (const auto& [key, value] : inner.items()) {
            // "a;b" becomes "{a;b}". A value that already starts with a brace is taken as wrapped,
            // so it is not wrapped twice.
            const bool braces = value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('{'));
            parts << key + QLatin1Char('=') + (braces ? QLatin1Char('{') + value + QLatin1Char('}') : value);
        }
        odbc = parts.join(QLatin1Char(';'));
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), qtName);
        db.setDatabaseName(odbc);
        break;
    }
    }

    // The FoxPro case arrives here already open; the other three kinds are opened now, with the
    // options set above.
    if (!db.isOpen() && !db.open()) {
        const QString detail = sqlError(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(qtName);
        return openError(what, source, detail);
    }

    // Filled in only after the driver has opened, so the failures above leave the state without a
    // connection name.
    m_state->qtName = qtName;
    m_state->provider = kind;
    m_state->connectionString = cs.toString();
    m_state->redacted = cs.redacted();
    m_state->source = source;
    return success();
}

void Connection::close()
{
    m_state->brokenTables.clear();
    if (!m_state->isOpen())
        return;
    // Queries hold on to the driver connection, so they must end before it is closed and removed.
    m_state->closeQueries();
    const QString name = m_state->qtName;
    {
        // The block ends the life of the local handle before removeDatabase() runs. The false
        // argument keeps database() from opening the connection again just to close it.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // The provider and the strings are not reset here, so their getters still describe the last
    // connection. Code that depends on the provider therefore tests isOpen() as well.
    m_state->qtName.clear();
}

bool Connection::isOpen() const
{
    return m_state->isOpen();
}

Provider Connection::provider() const
{
    return m_state->provider;
}

QString Connection::connectionString() const
{
    return m_state->connectionString;
}

QString Connection::redactedConnectionString() const
{
    return m_state->redacted;
}

QSqlDatabase Connection::database() const
{
    return m_state->database();
}

Result<QStringList> Connection::tables() const
{
    if (!isOpen())
        return makeError(QStringLiteral("the connection is not open"));
    // Free tables that other programs wrote into the folder since it was opened.
    m_state->attachNewTables();
    // Views are listed with the tables, so tableName() and the lookups built on it accept them
    // too.
    QStringList names = database().tables(QSql::Tables);
    names += database().tables(QSql::Views);
    // SQLite lists its own bookkeeping tables among the user's.
    names.erase(
        std::remove_if(names.begin(),
                       names.end(),
                       [](const QString& n) { return n.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive); }),
        names.end());
    names.removeDuplicates();
    return names;
}

// Returns the catalogue's own spelling of a name, so "[staff]" may give "Staff". The list is read
// afresh on every call, which also finds tables added since the last one. If two names differ only
// in case, the first in the list wins.
Result<QString> Connection::tableName(const QString& name) const
{
    const auto all = tables();
    if (!all.ok())
        return all.error();
    const QString wanted = stripQuotes(name);
    for (const QString& t : all.value()) {
        if (t.compare(wanted, Qt::CaseInsensitive) == 0)
            return t;
    }
    // Looked at only after the live list, so a table attached in the meantime is found in spite of
    // an old entry here.
    const QString broken = m_state->brokenTables.value(wanted.toLower());
    if (!broken.isEmpty())
        return makeError(QStringLiteral("the table \"%1\" cannot be opened: %2").arg(wanted, broken));
    return makeError(QStringLiteral("the table \"%1\" does not exist in \"%2\"").arg(wanted, m_state->source));
}

bool Connection::refusesTable(const QString& name) const
{
    // The map lookup comes first because it is cheap; the full table list is read only for a name
    // recorded as broken. The second test lets through a table that can be found after all. A
    // table that simply does not exist gives false.
    return m_state->brokenTables.contains(stripQuotes(name).toLower()) && !tableName(name).ok();
}

Result<QString> Connection::quotedTable(const QString& name) const
{
    const auto t = tableName(name);
    if (!t.ok())
        return t.error();
    // The catalogue's spelling is quoted, not the caller's. Quoted names are case-sensitive in
    // Firebird, so "staff" has to become "STAFF" before the quotes go on.
    return quote(t.value());
}

Result<QList<Column>> Connection::columns(const QString& table) const
{
    const auto t = tableName(table);
    if (!t.ok())
        return t.error();
    const QSqlDatabase db = database();
    const QSqlRecord record = db.record(t.value());
    QList<Column> result;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField f = record.field(i);
        Column c;
        c.name = f.name();
        c.type = static_cast<QMetaType::Type>(f.metaType().id());
        c.length = f.length();
        c.isBlob = c.type == QMetaType::QByteArray;
        result.append(c);
    }
    if (m_state->provider == Provider::Sqlite || m_state->provider == Provider::Dbf) {
        // SQLite keeps the declared type; Qt's record reads only a few of them.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quote(t.value())))) {
            while (q.next()) {
                const QString name = q.value(1).toString();
                for (Column& c : result) {
                    if (c.name.compare(name, Qt::CaseInsensitive) == 0) {
                        c.declaredType = q.value(2).toString();
                        c.type = sqliteValueType(c.declaredType);
                        c.isBlob = c.type == QMetaType::QByteArray;
                    }
                }
            }
        }
    }
    // A successful result thus holds at least one column, and callers need not test for an empty
    // list.
    if (result.isEmpty())
        return makeError(QStringLiteral("the table \"%1\" has no columns").arg(t.value()));
    return result;
}

// Each call reads the table list and the column list again. To quote many columns of one table,
// call columns() once and pass the names it returns to quote().
Result<QString> Connection::quotedColumn(const QString& table, const QString& column) const
{
    const auto cols = columns(table);
    if (!cols.ok())
        return cols.error();
    const QString wanted = stripQuotes(column);
    for (const Column& c : cols.value()) {
        if (c.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return quote(c.name);
    }
    return makeError(
        QStringLiteral("the column \"%1\" does not exist in the table \"%2\"").arg(wanted, stripQuotes(table)));
}

QString Connection::quote(const QString& catalogName) const
{
    QChar open = QLatin1Char('"');
    QChar closing = QLatin1Char('"');
    if (m_state->provider == Provider::Odbc && isOpen()) {
        // The ODBC driver knows its own quote character.
        const QString probe = database().driver()->escapeIdentifier(QStringLiteral("x"), QSqlDriver::TableName);
        // Three characters mean one quote on each side: "[x]" gives the brackets and "`x`" two
        // backticks. With any other length the standard double quotes stay.
        if (probe.size() == 3) {
            open = probe.front();
            closing = probe.back();
        }
    }
    QString inner = catalogName;
    // A doubled closing character counts as part of the name: a"b becomes "a""b", and between
    // brackets a]b becomes [a]]b].
    inner.replace(closing, QString(closing) + closing);
    return open + inner + closing;
}

// Shares the checks and the error text between begin, commit and rollback; `step` is the
// QSqlDatabase method to call and `what` completes the sentence "cannot ...".
Status Connection::transactionStep(bool (QSqlDatabase::*step)(), const char* what)
{
    if (!isOpen())
        return makeError(QStringLiteral("the connection is not open"));
    // With some drivers a commit or rollback fails while a query is still active, so the cursors
    // are finished first.
    m_state->finishCursors();
    QSqlDatabase db = database();
    if (!(db.*step)())
        return makeError(QStringLiteral("cannot %1: %2").arg(QLatin1String(what), sqlError(db.lastError())));
    return success();
}

Status Connection::beginTransaction()
{
    // The files are written as each statement runs; nothing could be rolled back.
    if (m_state->provider == Provider::Dbf && isOpen())
        return makeError(QStringLiteral("FoxPro free tables cannot take part in a transaction"));
    return transactionStep(&QSqlDatabase::transaction, "start a transaction");
}

Status Connection::commit()
{
    return transactionStep(&QSqlDatabase::commit, "commit the transaction");
}

Status Connection::rollback()
{
    return transactionStep(&QSqlDatabase::rollback, "roll the transaction back");
}

Result<int> Connection::execute(const QString& sql, const QVariantList& values)
{
    if (!isOpen())
        return makeError(QStringLiteral("the connection is not open"));
    m_state->finishCursors();
    // Definitions get the first look. True means the statement has been carried out there;
    // execute() then returns 0 and does not use `values`. False sends it on to the driver.
    const auto definition = m_state->runDefinition(sql);
    if (!definition.ok())
        return makeError(QStringLiteral("the statement failed: %1").arg(definition.error().message));
    if (definition.value())
        return 0;
    QSqlQuery q(database());
    // The statement may name a table whose file appeared after the folder was opened. If attaching
    // finds new tables, it is prepared once more, and the error reported is that of the last
    // attempt.
    if (!q.prepare(sql) && !(m_state->attachNewTables() && q.prepare(sql)))
        return makeError(QStringLiteral("cannot prepare the statement: %1").arg(sqlError(q.lastError())));
    // Bound by position, so the values must follow the order of the placeholders in the statement.
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return makeError(QStringLiteral("the statement failed: %1").arg(sqlError(q.lastError())));
    // Qt gives -1 when the driver cannot tell the number of rows, so a negative count does not
    // mean that the statement failed.
    return q.numRowsAffected();
}

} // namespace platform::db
