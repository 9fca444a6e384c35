// Speed of the roster operations on a 100 000-row, 40-column GBK roster: as a
// Visual FoxPro table (through the DBF virtual tables), as a native SQLite
// file, and as the same SQLite file through ODBC. After the runs each figure
// is printed with its ratio to native SQLite's and, where the roster work has
// a goal, to that goal.

#include "bench/support/QuotedRuns.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/dbf/DbfTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace platform;

namespace {

// Fills two tables with the same generated rows, then times opening, searching, moving, updating
// and appending on them through three connection strings. The benchmark argument 0, 1 or 2 picks
// the connection in connectionString and its name in sourceName; that name becomes the run's
// label, under which RatioReporter files the figures. main builds the tables before it starts the
// benchmarks, so the build is in no timing. The benchmarks share these tables, and several expect
// exactly Rows records, so the one that adds rows has to run last.
constexpr int Rows = 100000;
constexpr int ExtraColumns = 35; // with id, xm, sfzh, xb and lrsj: 40 columns

const QStringList Surnames = {QStringLiteral("张"),
                              QStringLiteral("王"),
                              QStringLiteral("李"),
                              QStringLiteral("赵"),
                              QStringLiteral("刘"),
                              QStringLiteral("陈"),
                              QStringLiteral("杨"),
                              QStringLiteral("黄")};
const QStringList Given = {QStringLiteral("伟"),
                           QStringLiteral("芳"),
                           QStringLiteral("娜"),
                           QStringLiteral("秀英"),
                           QStringLiteral("敏"),
                           QStringLiteral("静"),
                           QStringLiteral("丽"),
                           QStringLiteral("强"),
                           QStringLiteral("磊"),
                           QStringLiteral("军")};

// Pads the index to eight digits behind a fixed ten-digit prefix, which fills the 18 characters of
// the sfzh column: 7 gives 110101199000000007. Different indexes of up to eight digits give
// different values.
QString sfzh(int i)
{
    return QStringLiteral("1101011990%1").arg(i, 8, 10, QLatin1Char('0'));
}

// Values stand in the tables' column order, because the inserts bind them by position. The same i
// gives the same row, so both tables hold equal data. Row 1066 gets 李 (1066 % 8 = 2), 秀英 (133 % 10
// = 3) and 96 (1066 % 97); every third row, starting with row 0, has a null lrsj.
QVariantList rowValues(int i)
{
    QVariantList v;
    v << QVariant() // id: from the insert
      << Surnames[i % Surnames.size()] + Given[(i / 8) % Given.size()] + QString::number(i % 97) << sfzh(i)
      << (i % 2 ? QStringLiteral("男") : QStringLiteral("女"))
      << (i % 3 ? QVariant(QStringLiteral("2024/01/02 9:05:00")) : QVariant());
    for (int c = 0; c < ExtraColumns; ++c)
        v << QStringLiteral("字段%1值%2").arg(c).arg(i % 1000);
    return v;
}

QStringList extraNames()
{
    QStringList names;
    for (int c = 0; c < ExtraColumns; ++c)
        names << QStringLiteral("f%1").arg(c);
    return names;
}

// The two rosters, built once per run in a private folder.
struct Rosters
{
    QTemporaryDir dir;
    QString dbfConnection;
    QString sqliteConnection;
    QString odbcConnection;

    Rosters()
    {
        // The DBF connection string names this folder, not the table file, so the table gets a
        // folder of its own.
        QDir().mkpath(dir.filePath(QStringLiteral("dbf")));
        dbf::FieldDef id{QStringLiteral("id"), 'I', 4};
        // rowValues leaves id null, so the table has to number the rows itself.
        id.autoIncrement = true;
        QList<dbf::FieldDef> fields = {id,
                                       {QStringLiteral("xm"), 'C', 20},
                                       {QStringLiteral("sfzh"), 'C', 18},
                                       {QStringLiteral("xb"), 'C', 2},
                                       {QStringLiteral("lrsj"), 'C', 20}};
        for (const QString& n : extraNames())
            fields.append({n, 'C', 20});
        const QString table = dir.filePath(QStringLiteral("dbf/roster.dbf"));
        if (!dbf::Table::create(table, fields).ok())
            std::abort();
        auto t = dbf::Table::open(table);
        for (int i = 0; i < Rows; ++i) {
            if (!t.value()->append(rowValues(i)).ok())
                std::abort();
        }
        dbfConnection = QStringLiteral("Provider=VFPOLEDB;Data Source=%1").arg(dir.filePath(QStringLiteral("dbf")));

        const QString file = dir.filePath(QStringLiteral("roster.mdb"));
        // Leaves an empty file behind: the temporary QFile closes it at the end of the statement.
        // SQLite takes a file of zero length as an empty database.
        QFile(file).open(QIODevice::WriteOnly);
        sqliteConnection = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(file);
        // Points at the very file the native connection fills below, so these two sources differ
        // only in the way they reach the data.
        odbcConnection =
            QStringLiteral("Provider=MSDASQL.1;Extended Properties=\"DRIVER={SQLite3};DATABASE=%1\"").arg(file);
        db::Connection c;
        if (!c.open(sqliteConnection).ok())
            std::abort();
        QStringList columns = {QStringLiteral("id integer primary key autoincrement"),
                               QStringLiteral("xm varchar(20)"),
                               QStringLiteral("sfzh varchar(18)"),
                               QStringLiteral("xb varchar(2)"),
                               QStringLiteral("lrsj varchar(20)")};
        // Starts with one mark for each fixed column; the loop adds one with every extra column,
        // so marks and columns stay equal in number, 40 each.
        QStringList marks(5, QStringLiteral("?"));
        for (const QString& n : extraNames()) {
            columns << n + QStringLiteral(" varchar(20)");
            marks << QStringLiteral("?");
        }
        c.execute(QStringLiteral("create table roster (%1)").arg(columns.join(QStringLiteral(", "))));
        // One transaction spans all the inserts; without it SQLite would commit each of the 100
        // 000 rows on its own, and the build would take far longer.
        c.beginTransaction();
        const QString insert = QStringLiteral("insert into roster values (%1)").arg(marks.join(QStringLiteral(", ")));
        for (int i = 0; i < Rows; ++i)
            c.execute(insert, rowValues(i));
        c.commit();
    }
};

Rosters& rosters()
{
    // Built on the first call and kept until the program exits, when the QTemporaryDir removes the
    // folder with both tables.
    static Rosters r;
    return r;
}

const QString& connectionString(int source)
{
    // The numbering must agree with sourceName and with the DenseRange(0, 2) of the registrations;
    // a mismatch would print figures under the wrong source.
    return source == 0 ? rosters().dbfConnection : source == 1 ? rosters().sqliteConnection : rosters().odbcConnection;
}

const char* sourceName(int source)
{
    // RatioReporter looks up "sqlite" by this exact spelling to find the base of its ratios.
    return source == 0 ? "dbf" : source == 1 ? "sqlite" : "odbc";
}

void label(benchmark::State& state)
{
    state.SetLabel(sourceName(static_cast<int>(state.range(0))));
}

// Takes the first number after VmRSS:, which Linux gives in kB, and divides it by 1024, so 204800
// kB gives 200. Returns 0 when the file or the line can't be read, and the reporter then prints no
// memory figure.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// What the main window does when it opens a roster: the query, its count,
// and the grid's first screen of values.
void openRoster(db::Query& q, benchmark::State& state)
{
    q.setSql(QStringLiteral("select * from roster"));
    // Checking the count against Rows makes sure that each source is timed on the full roster, not
    // on a partial or empty result.
    if (!q.open().ok() || q.recordCount() != Rows)
        state.SkipWithError("roster query failed");
    for (int row = 0; row < 30; ++row) {
        for (int f = 0; f < q.fieldCount(); ++f)
            benchmark::DoNotOptimize(q.valueAt(row, f));
    }
}

void OpenAndCount(benchmark::State& state)
{
    const QString& cs = connectionString(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The connection is made inside the loop, so connecting and closing count towards the time
        // as well as the query.
        db::Connection c;
        if (!c.open(cs).ok())
            state.SkipWithError("open failed");
        db::Query q(c);
        q.setSql(QStringLiteral("select count(*) from roster"));
        if (!q.open().ok() || q.value(0).toInt() != Rows)
            state.SkipWithError("count failed");
    }
    label(state);
}

void OpenRosterQuery(benchmark::State& state)
{
    // Connected once outside the loop, so only creating, opening, reading and destroying the query
    // is timed.
    db::Connection c;
    c.open(connectionString(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        db::Query q(c);
        openRoster(q, state);
    }
    label(state);
    state.counters["resident_MB"] = residentMb();
}

// The main window's Locate and search box: any case, past most of the roster.
void Locate(benchmark::State& state)
{
    db::Connection c;
    c.open(connectionString(static_cast<int>(state.range(0))));
    db::Query q(c);
    openRoster(q, state);
    // Index 99993 is record 99994, as recNo counts from 1; hence the + 1 in the check below.
    const QString wanted = sfzh(Rows - 7);
    for (auto _ : state) {
        // Puts the cursor back at the start, so that an iteration doesn't begin on the record the
        // one before it found.
        q.first();
        if (!q.locate(QStringLiteral("SFZH"), wanted, db::LocateOption::CaseInsensitive) || q.recNo() != Rows - 7 + 1)
            state.SkipWithError("not found");
    }
    label(state);
}

// The search of a data-link roster: the roster again, narrowed by a bound pattern.
void LikeSearch(benchmark::State& state)
{
    db::Connection c;
    c.open(connectionString(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        db::Query q(c);
        // The doubled backslash is C++ escaping; the SQL text holds a single one as the escape
        // character.
        q.setSql(QStringLiteral("select * from roster where xm like ? escape '\\'"));
        // Only rows with (i / 8) % 10 = 3 and i % 97 = 96 match, such as row 1066, 李秀英96. That is
        // 8 in every 7760 rows, or about 100 in the roster.
        q.addParam(db::likeContains(QStringLiteral("秀英96")));
        if (!q.open().ok() || q.recordCount() == 0)
            state.SkipWithError("search failed");
        benchmark::DoNotOptimize(q.value(0));
    }
    label(state);
}

// From a freshly opened roster to its last record's values.
void MoveToLast(benchmark::State& state)
{
    db::Connection c;
    c.open(connectionString(static_cast<int>(state.range(0))));
    db::Query q(c);
    openRoster(q, state);
    for (auto _ : state) {
        state.PauseTiming();
        // Requeries with the clock stopped, so each timed part starts from a newly run query and
        // not from the last record reached before.
        q.requery();
        state.ResumeTiming();
        q.last();
        if (q.fieldByName(QStringLiteral("sfzh")).toString() != sfzh(Rows - 1))
            state.SkipWithError("wrong last record");
    }
    label(state);
}

void UpdateOneField(benchmark::State& state)
{
    db::Connection c;
    c.open(connectionString(static_cast<int>(state.range(0))));
    int i = 0;
    for (auto _ : state) {
        // Steps through the ids in a scattered order: 1, 7920, 15839 and so on. As 7919 and 100
        // 000 share no factor, no id comes up twice within 100 000 updates. The 1 + keeps ids in 1
        // to Rows, and the check for one changed row would catch an id that isn't there.
        const auto n = c.execute(QStringLiteral("update roster set lrsj = ? where id = ?"),
                                 {QStringLiteral("2025/01/01 8:00:%1").arg(i % 60), 1 + (i * 7919) % Rows});
        if (!n.ok() || n.value() != 1)
            state.SkipWithError("update failed");
        ++i;
    }
    label(state);
}

void AppendOneRow(benchmark::State& state)
{
    db::Connection c;
    c.open(connectionString(static_cast<int>(state.range(0))));
    // Leaves out id, so the statement has 39 columns and 39 marks, and the table assigns the id.
    QStringList names = {QStringLiteral("xm"), QStringLiteral("sfzh"), QStringLiteral("xb"), QStringLiteral("lrsj")};
    names += extraNames();
    QStringList marks(names.size(), QStringLiteral("?"));
    const QString sql = QStringLiteral("insert into roster (%1) values (%2)")
                            .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    int i = Rows;
    for (auto _ : state) {
        QVariantList v = rowValues(i++);
        // Drops the null id that rowValues puts first; otherwise every value would be bound one
        // column too far along.
        v.removeFirst();
        if (!c.execute(sql, v).ok())
            state.SkipWithError("append failed");
    }
    label(state);
}

BENCHMARK(OpenAndCount)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// The fixed count runs the loop exactly five times instead of letting the library choose a number.
BENCHMARK(OpenRosterQuery)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Locate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(LikeSearch)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(MoveToLast)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateOneField)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// Has to stay last: the appended rows remain in the tables, and after them the checks for Rows
// records and for the last sfzh would fail.
BENCHMARK(AppendOneRow)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The goals of the roster work, in milliseconds (none: no goal).
double goalMs(const std::string& name)
{
    // The keys must equal the benchmark function names, since the reporter looks them up by
    // function_name. A name not listed, such as OpenAndCount, gives 0, and its goal column is left
    // out.
    static const std::map<std::string, double> goals = {
        {"OpenRosterQuery", 300}, {"Locate", 50}, {"LikeSearch", 50}, {"MoveToLast", 50}};
    const auto it = goals.find(name);
    return it == goals.end() ? 0 : it->second;
}

// Prints the usual table, then each figure over native SQLite's and over its goal.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (!benchsupport::isQuotedRun(r))
                continue;
            // function_name comes without the argument, so the three sources of one benchmark meet
            // under one key and the label tells them apart. A later quoted run with the same two
            // keys overwrites the earlier one.
            auto& figure = m_figures[r.run_name.function_name][r.report_label];
            // Adjusted times are per iteration in the benchmark's own unit. They are milliseconds
            // only because every registration above sets kMillisecond; a new benchmark needs the
            // same unit.
            figure.realMs = r.GetAdjustedRealTime();
            figure.cpuMs = r.GetAdjustedCPUTime();
            const auto rss = r.counters.find("resident_MB");
            if (rss != r.counters.end())
                figure.residentMb = rss->second.value;
        }
    }
    // Ratios wait until all runs are in, because dbf runs before the sqlite figure it is divided
    // by exists.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nAgainst native SQLite and the goal (%d rows, %d columns; real time, cpu time in brackets)\n",
                    Rows,
                    ExtraColumns + 5);
        for (const auto& [name, bySource] : m_figures) {
            const auto sqlite = bySource.find("sqlite");
            for (const auto& [source, f] : bySource) {
                std::printf("  %-16s %-6s %10.3f ms (%8.3f)", name.c_str(), source.c_str(), f.realMs, f.cpuMs);
                // No ratio is printed if sqlite was not run, for instance when a filter left it
                // out, or if its time is zero. With dbf at 12 ms and sqlite at 8 ms the ratio is
                // 1.50.
                if (sqlite != bySource.end() && sqlite->second.realMs > 0 && source != "sqlite")
                    std::printf("   / sqlite %6.2f (cpu %6.2f)",
                                f.realMs / sqlite->second.realMs,
                                f.cpuMs / sqlite->second.cpuMs);
                // A ratio below 1 is within the goal: 240 ms against 300 prints 0.80.
                if (goalMs(name) > 0)
                    std::printf("   / goal %.0f ms: %5.2f (cpu %5.2f)",
                                goalMs(name),
                                f.realMs / goalMs(name),
                                f.cpuMs / goalMs(name));
                if (f.residentMb > 0)
                    std::printf("   resident %.0f MB / goal 100 MB: %4.2f", f.residentMb, f.residentMb / 100);
                std::printf("\n");
            }
        }
    }

private:
    struct Figure
    {
        double realMs = 0;
        double cpuMs = 0;
        double residentMb = 0;
    };
    std::map<std::string, std::map<std::string, Figure>> m_figures;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Builds the tables now; otherwise the first benchmark to ask for a connection string would
    // trigger the build.
    rosters();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
