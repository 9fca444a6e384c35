// The roster windows on a 100 000-row roster, driven offscreen as an operator
// drives them: the main program opening a roster file (query, count, the
// grid's first screen), the sheet printer's "全部", and the entry program's
// navigation list over the whole roster. Each figure is printed with its
// ratio to its goal afterwards.

#include "bench/support/QuotedRuns.h"
#include "entrydesk/Services.h"
#include "entrydesk/TForm1.h"
#include "formsheet/Services.h"
#include "formsheet/TForm1.h"
#include "snapdesk/core/Services.h"
#include "snapdesk/shell/AppForms.h"
#include "snapdesk/shell/TmainFrm.h"
#include "tests/entrydesk/EntryRoster.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedLauncher.h"

#include "common/rosterforms/TForm2.h"
#include "platform/cdsdk/cdsdk.h"
#include "platform/cdsdk/cdsdk_sim.h"
#include "platform/clock/VirtualClock.h"
#include "platform/db/Connection.h"
#include "platform/db/DataLinkDialog.h"
#include "platform/db/QueryModel.h"
#include "platform/ui/ScriptedDialogRunner.h"
#include "platform/ui/ScriptedFilePrompts.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

using namespace platform;

namespace {

// The goals in goalMs are fixed times, so changing this number changes what the printed ratios
// mean. The open and navigation list benchmarks also compare their result with it.
constexpr int Rows = 100000;
// MainWindowOpen builds exactly this many columns; EntryFolder uses it only as an upper limit on
// the columns it fills.
constexpr int Columns = 40;

// The values are the benchmarks' arguments, so the DenseRange bounds at the registrations depend
// on this numbering.
enum Source
{
    Dbf = 0,
    Sqlite = 1,
    Odbc = 2 // the SQLite file through a data link to the SQLite ODBC driver
};

// The name becomes the run's label, by which GoalReporter tells apart the runs of one benchmark.
const char* sourceName(int source)
{
    return source == Dbf ? "dbf" : source == Sqlite ? "sqlite" : "odbc";
}

// Ends the whole program, so that no figure is taken on a roster that is only partly set up.
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "roster set-up failed: %s\n", what);
        std::abort();
    }
}

// Row 0, column 1 gives 张值1-0, and row 1000 gives 王值1-0, since 1000 % 3 is 1. The values repeat
// every 3000 rows. The longest, such as 张值39-999, has 8 characters and fits the 20 that
// MainWindowOpen declares.
QString text(int row, int column)
{
    static const QStringList names = {QStringLiteral("张"), QStringLiteral("王"), QStringLiteral("李")};
    return names[row % names.size()] + QStringLiteral("值%1-%2").arg(column).arg(row % 1000);
}

// Fills the table with rows, values for the given text columns.
void fill(const QString& connectionString, const QString& table, const QStringList& columns)
{
    db::Connection c;
    check(c.open(connectionString).ok(), "open");
    // One placeholder per column; the values below are bound by position, so they must follow the
    // order of the columns.
    const QStringList marks(columns.size(), QStringLiteral("?"));
    const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    (void)c.beginTransaction(); // DBF folders write at once
    for (int row = 0; row < Rows; ++row) {
        QVariantList values;
        // An sfzh is ten fixed digits and the row padded to eight: row 42 gives
        // 110101199000000042, 18 characters and different for each row. The other columns repeat
        // their values.
        for (int i = 0; i < columns.size(); ++i)
            values << (columns[i] == QStringLiteral("sfzh")
                           ? QVariant(QStringLiteral("1101011990%1").arg(row, 8, 10, QLatin1Char('0')))
                           : QVariant(text(row, i)));
        check(c.execute(sql, values).ok(), "insert");
    }
    (void)c.commit();
}

// Expects the bare function name, without the argument suffix (MainWindowOpen, not
// MainWindowOpen/0). Any other name gets 500, so a new benchmark needs its own case here if its
// goal differs.
double goalMs(const std::string& name)
{
    return name == "MainWindowOpen" ? 300 : 500;
}

// ---- the main program

void MainWindowOpen(benchmark::State& state)
{
    const int source = static_cast<int>(state.range(0));
    CdSdkSim_Reset();
    testsupport::ProgramFolder folder;
    folder.makeFolder(u"sourcedata");
    QStringList columns = {QStringLiteral("sfzh"), QStringLiteral("xm"), QStringLiteral("xb")};
    // Starts at 3, after the named columns, so the fillers are f3 to f39 and the table has 40
    // columns.
    for (int i = columns.size(); i < Columns; ++i)
        columns << QStringLiteral("f%1").arg(i);
    QStringList definitions;
    for (const QString& c : columns)
        definitions << c + (source == Dbf ? QStringLiteral(" Character(20)") : QStringLiteral(" varchar(20)"));
    // file answers the file prompt, while connectionString is used here to create and fill the
    // table. With Odbc the table is filled the same way as with Sqlite; only the timed opening
    // goes through link.
    QString file;
    QString connectionString;
    QString link; // the data link's source
    if (source == Dbf) {
        file = folder.filePath(u"sourcedata/roster.dbf");
        connectionString = QStringLiteral("Provider=VFPOLEDB;Data Source=") + folder.filePath(u"sourcedata");
    } else {
        file = folder.filePath(u"sourcedata/roster.mdb");
        // An empty file is a valid new SQLite database, so the table can be created in it.
        folder.writeFile(u"sourcedata/roster.mdb", QByteArray());
        connectionString = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file;
        if (source == Odbc) {
            folder.writeFile(u"dispPic/xwdata.udl", QByteArray());
            link = QStringLiteral("DRIVER={SQLite3};DATABASE=") + file;
        }
    }
    {
        // The block destroys this connection before fill opens its own on the same data.
        db::Connection c;
        check(c.open(connectionString).ok(), "open");
        check(c.execute(QStringLiteral("create table roster (%1)").arg(definitions.join(QStringLiteral(", ")))).ok(),
              "create");
    }
    fill(connectionString, QStringLiteral("roster"), columns);

    ui::ScriptedMessageService messages;
    ui::ScriptedDialogRunner dialogs;
    ui::ScriptedFilePrompts files;
    testsupport::ScriptedLauncher launcher;
    clock::VirtualClock clock;
    snapdesk::Services services{messages, dialogs, files, launcher, clock};
    for (auto _ : state) {
        state.PauseTiming();
        // Fresh forms in each iteration, so that no opening gains from rows or windows left by the
        // one before. Building them is not timed.
        auto app = std::make_unique<snapdesk::AppForms>(services);
        snapdesk::TmainFrm& main = *app->forms().mainFrm;
        main.show();
        // Handles the events that showing the window left pending, which would otherwise fall into
        // the timed part.
        QCoreApplication::processEvents();
        // The answers are queued before the click, because nobody is there to give them while it
        // runs. Both are queued for each source; link stays empty unless the source is Odbc.
        files.answerNext(ui::FilePrompt::Kind::OpenFile, file);
        dialogs.next([link](QDialog& dialog) {
            // The cast to a reference throws std::bad_cast if another kind of dialog comes up, so
            // a wrong dialog cannot be filled in unnoticed.
            auto& linkDialog = dynamic_cast<db::DataLinkDialog&>(dialog);
            linkDialog.providerCombo()->setCurrentIndex(
                linkDialog.providerCombo()->findData(QStringLiteral("MSDASQL.1")));
            linkDialog.dataSourceEdit()->setText(link);
            linkDialog.accept();
            return linkDialog.result();
        });
        state.ResumeTiming();
        (source == Odbc ? main.ToolButton2 : main.ToolButton1)->click();
        // grab() renders the widget at once instead of leaving it to a later paint event, so the
        // painting counts in the time.
        benchmark::DoNotOptimize(main.DBGrid1->grab()); // the grid's first screen, painted
        state.PauseTiming();
        // Compares the label's exact text, so 100000 must appear without a thousands separator.
        if (main.lblCount->text() != QString::number(Rows))
            state.SkipWithError("the count shown is wrong");
        app.reset();
        CdSdk_FinishSdk();
        CdSdkSim_Reset();
        state.ResumeTiming();
    }
    state.SetLabel(sourceName(source));
}

// ---- the sheet printer and the entry program, on the entry program's roster

// A program folder with the entry program's roster of Rows people.
struct EntryFolder
{
    // Must stay declared before roster: members are initialised in this order, and roster's
    // constructor is given the folder.
    testsupport::ProgramFolder folder{testsupport::ProgramFolder::Contents::Empty};
    entrydesk::testing::EntryRoster roster;

    // Any source but Dbf gets the SQLite backend, so Odbc would be measured as Sqlite under the
    // label odbc.
    explicit EntryFolder(int source)
        : roster(folder, source == Dbf ? testsupport::RosterBackend::Dbf : testsupport::RosterBackend::Sqlite)
    {
        roster.writeDataSourceFile();
        folder.writeGbkLines(
            u"entrydesk.ini",
            {QStringLiteral("[setting]"), QStringLiteral("namefield=sfzh"), QStringLiteral("idnum=1")});
        db::Connection c;
        check(c.open(roster.connectionString()).ok(), "open");
        const auto all = c.columns(QStringLiteral("roster"));
        check(all.ok(), "columns");
        QStringList columns;
        // The table already exists here, so its columns are read back rather than listed. id and
        // lrsj are left out in any letter case, and the insert then names neither.
        for (const db::Column& column : all.value()) {
            if (column.name.compare(QStringLiteral("id"), Qt::CaseInsensitive) != 0 &&
                column.name.compare(QStringLiteral("lrsj"), Qt::CaseInsensitive) != 0 && columns.size() < Columns)
                columns << column.name;
        }
        c.close();
        fill(roster.connectionString(), QStringLiteral("roster"), columns);
    }
};

void SheetPrinterAll(benchmark::State& state)
{
    const int source = static_cast<int>(state.range(0));
    EntryFolder entry(source);
    ui::ScriptedMessageService messages;
    ui::ScriptedDialogRunner dialogs;
    // A set starting moment, so that the form sees the same date and time in every run.
    clock::VirtualClock clock{QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7))};
    ui::ScriptedFilePrompts files;
    formsheet::Services services{messages, dialogs, clock, files};
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<formsheet::TForm1>(services);
        form->FormCreate();
        auto dialog = std::make_unique<common::rosterforms::TForm2>(
            messages, *form, common::rosterforms::EscapeKey::Cancels, form.get());
        // The form gets a plain pointer; the unique_ptr here still owns the dialog.
        form->setQueryDialog(dialog.get());
        form->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        form->rbAll->click();
        benchmark::DoNotOptimize(form->sdbgrd1->grab());
        state.PauseTiming();
        // Asks only for some rows, not for the full count as MainWindowOpen does.
        if (form->ds1->rowCount() == 0)
            state.SkipWithError("the grid shows nothing");
        // The dialog was given a reference to the form, so it has to go first.
        dialog.reset();
        form.reset();
        state.ResumeTiming();
    }
    state.SetLabel(sourceName(source));
}

void EntryNavigationList(benchmark::State& state)
{
    const int source = static_cast<int>(state.range(0));
    EntryFolder entry(source);
    ui::ScriptedMessageService messages;
    ui::ScriptedDialogRunner dialogs;
    clock::VirtualClock clock{QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7))};
    entrydesk::Services services{{messages, dialogs}, clock};
    // One form serves all iterations, unlike in the other two benchmarks, so from the second
    // iteration on the list is rebuilt over a filled one.
    auto form = std::make_unique<entrydesk::TForm1>(services);
    form->FormCreate();
    form->show();
    for (auto _ : state) {
        const QString scope = QStringLiteral("所有");
        form->cbbLRXZ->setEditText(scope);
        // setEditText changes only the text. QComboBox sends textActivated when a user picks an
        // entry, so the signal is emitted by hand to start the work.
        emit form->cbbLRXZ->textActivated(scope);
        if (form->navigationList.size() != static_cast<size_t>(Rows))
            state.SkipWithError("the list is not the whole roster");
    }
    state.SetLabel(sourceName(source));
}

// The fixed iteration count spares the trial runs the library would make to find one; each of
// those would fill the 100 000 rows again.
BENCHMARK(MainWindowOpen)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);
// Stops at 1 because EntryFolder offers only the DBF and SQLite backends.
BENCHMARK(SheetPrinterAll)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(EntryNavigationList)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5);

// Prints the usual table, then each figure over its goal.
class GoalReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (!benchsupport::isQuotedRun(r))
                continue;
            // The adjusted times are per iteration in the run's own unit. They can be set against
            // goalMs only because all the benchmarks here are registered in milliseconds.
            const Line line{r.run_name.function_name, r.report_label, r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
            // A later run with the same name and source replaces the earlier one in its place, so
            // each pair gets one line, showing its last run.
            const auto same = std::find_if(m_lines.begin(), m_lines.end(), [&line](const Line& l) {
                return l.name == line.name && l.source == line.source;
            });
            if (same != m_lines.end())
                *same = line;
            else
                m_lines.push_back(line);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nAgainst the goals (%d rows)\n", Rows);
        // A ratio above 1 misses the goal: 450 ms for MainWindowOpen against 300 prints 1.50.
        for (const auto& [name, source, ms, cpuMs] : m_lines)
            std::printf("  %-20s %-6s %9.1f ms (cpu %9.1f)   / goal %.0f ms: %5.2f (cpu %5.2f)\n",
                        name.c_str(),
                        source.c_str(),
                        ms,
                        cpuMs,
                        goalMs(name),
                        ms / goalMs(name),
                        cpuMs / goalMs(name));
    }

private:
    // Finalize unpacks the members by position. ms and cpuMs have the same type, so swapping them
    // would still compile but exchange the printed figures.
    struct Line
    {
        std::string name;
        std::string source;
        double ms;
        double cpuMs;
    };
    std::vector<Line> m_lines;
};

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which chooses its platform plugin while it is
    // constructed. It replaces any value set by the caller.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Here a value set by the caller is kept; the folder compiled in is only the default.
    if (!qEnvironmentVariableIsSet("XW_APP_TEMPLATE_DIR"))
        qputenv("XW_APP_TEMPLATE_DIR", XW_BENCH_APP_DIR);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
