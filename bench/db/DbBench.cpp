// Speed of the roster operations on a 100 000-row, 40-column GBK roster,
// once as a Visual FoxPro table (through the DBF virtual tables) and once as
// a native SQLite file. After the runs the DBF figures are printed as a
// ratio to SQLite's.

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

QString sfzh(int i)
{
    return QStringLiteral("1101011990%1").arg(i, 8, 10, QLatin1Char('0'));
}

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

    Rosters()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("dbf")));
        dbf::FieldDef id{QStringLiteral("id"), 'I', 4};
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
        QFile(file).open(QIODevice::WriteOnly);
        sqliteConnection = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(file);
        db::Connection c;
        if (!c.open(sqliteConnection).ok())
            std::abort();
        QStringList columns = {QStringLiteral("id integer primary key autoincrement"),
                               QStringLiteral("xm varchar(20)"),
                               QStringLiteral("sfzh varchar(18)"),
                               QStringLiteral("xb varchar(2)"),
                               QStringLiteral("lrsj varchar(20)")};
        QStringList marks(5, QStringLiteral("?"));
        for (const QString& n : extraNames()) {
            columns << n + QStringLiteral(" varchar(20)");
            marks << QStringLiteral("?");
        }
        c.execute(QStringLiteral("create table roster (%1)").arg(columns.join(QStringLiteral(", "))));
        c.beginTransaction();
        const QString insert = QStringLiteral("insert into roster values (%1)").arg(marks.join(QStringLiteral(", ")));
        for (int i = 0; i < Rows; ++i)
            c.execute(insert, rowValues(i));
        c.commit();
    }
};

Rosters& rosters()
{
    static Rosters r;
    return r;
}

const QString& connectionString(int source)
{
    return source == 0 ? rosters().dbfConnection : rosters().sqliteConnection;
}

void label(benchmark::State& state)
{
    state.SetLabel(state.range(0) == 0 ? "dbf" : "sqlite");
}

void OpenAndCount(benchmark::State& state)
{
    const QString& cs = connectionString(static_cast<int>(state.range(0)));
    for (auto _ : state) {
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
    db::Connection c;
    c.open(connectionString(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        db::Query q(c);
        q.setSql(QStringLiteral("select * from roster"));
        if (!q.open().ok() || q.recordCount() < Rows)
            state.SkipWithError("roster query failed");
    }
    label(state);
}

void Locate(benchmark::State& state)
{
    db::Connection c;
    c.open(connectionString(static_cast<int>(state.range(0))));
    db::Query q(c);
    q.setSql(QStringLiteral("select * from roster"));
    q.open();
    q.recordCount();
    const QString wanted = sfzh(Rows - 7);
    for (auto _ : state) {
        if (!q.locate(QStringLiteral("SFZH"), wanted))
            state.SkipWithError("not found");
    }
    label(state);
}

void LikeSearch(benchmark::State& state)
{
    db::Connection c;
    c.open(connectionString(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        db::Query q(c);
        q.setSql(QStringLiteral("select * from roster where xm like ?"));
        q.addParam(QStringLiteral("%秀英96%"));
        if (!q.open().ok() || q.recordCount() == 0)
            state.SkipWithError("search failed");
    }
    label(state);
}

void UpdateOneField(benchmark::State& state)
{
    db::Connection c;
    c.open(connectionString(static_cast<int>(state.range(0))));
    int i = 0;
    for (auto _ : state) {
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
    QStringList names = {QStringLiteral("xm"), QStringLiteral("sfzh"), QStringLiteral("xb"), QStringLiteral("lrsj")};
    names += extraNames();
    QStringList marks(names.size(), QStringLiteral("?"));
    const QString sql = QStringLiteral("insert into roster (%1) values (%2)")
                            .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    int i = Rows;
    for (auto _ : state) {
        QVariantList v = rowValues(i++);
        v.removeFirst();
        if (!c.execute(sql, v).ok())
            state.SkipWithError("append failed");
    }
    label(state);
}

BENCHMARK(OpenAndCount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenRosterQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Locate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LikeSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateOneField)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(AppendOneRow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Prints the usual table, then each DBF figure over SQLite's.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const std::string name = r.run_name.function_name;
            const double ms = r.GetAdjustedRealTime();
            if (r.report_label == "dbf")
                m_dbf[name] = ms;
            else
                m_sqlite[name] = ms;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nDBF against native SQLite (%d rows, %d columns)\n", Rows, ExtraColumns + 5);
        for (const auto& [name, dbfMs] : m_dbf) {
            const auto it = m_sqlite.find(name);
            if (it != m_sqlite.end() && it->second > 0)
                std::printf("  %-16s dbf %10.3f ms   sqlite %10.3f ms   ratio %6.2f\n",
                            name.c_str(),
                            dbfMs,
                            it->second,
                            dbfMs / it->second);
        }
    }

private:
    std::map<std::string, double> m_dbf;
    std::map<std::string, double> m_sqlite;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    rosters();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
