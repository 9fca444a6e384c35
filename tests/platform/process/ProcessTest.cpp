/*
 * Runs a real helper executable through SystemLauncher and checks exit codes, time-outs, failed
 * starts and detached starts, then checks that NamedMutex gives a name to one owner at a time,
 * within a process and between processes. The helper's first argument picks what it does, and the
 * tests watch it from outside: by its exit code, by files it writes into a folder, by its output
 * or by its process id. Launcher tests share a fixture that holds a folder and a launcher. Mutex
 * tests build their names from the process id and let go of a name before they expect it to be
 * free.
 */
#include "tests/support/ProgramFolder.h"

#include "platform/process/NamedMutex.h"
#include "platform/process/SystemLauncher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace std::chrono_literals;
using process::Command;
using process::NamedMutex;
using process::SystemLauncher;
using testsupport::ProgramFolder;

namespace {

const QString Helper = QStringLiteral(XW_PROCESS_HELPER);

// Polls a condition that another process makes true.
bool eventually(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(10s);
    // The condition is tested before the deadline, so one that already holds returns without a
    // sleep. False means that about ten seconds went by.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a polling caller can treat "not there yet"
    // and "still empty" alike.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A name no other test run uses.
QString uniqueName(const char* base)
{
    // With process id 4321, uniqueName("Mutex") gives "Mutex-4321". Tests in one run are kept
    // apart only by their base text.
    return QStringLiteral("%1-%2").arg(QString::fromLatin1(base)).arg(QCoreApplication::applicationPid());
}

// GoogleTest builds a new fixture object for each test, so no test finds files that another one
// left in the folder.
class LauncherTest : public ::testing::Test
{
protected:
    ProgramFolder folder{ProgramFolder::Contents::Empty};
    SystemLauncher launcher;
};

} // namespace

TEST_F(LauncherTest, RunAndWaitReportsHowTheProgramEnded)
{
    struct Case
    {
        const char* label;
        QStringList arguments;
        int exitCode;
        bool crashed;
    };
    // A crashed program has no exit code of its own: the table expects -1 together with crashed.
    const Case cases[] = {
        {"success", {QStringLiteral("exit"), QStringLiteral("0")}, 0, false},
        {"failure", {QStringLiteral("exit"), QStringLiteral("3")}, 3, false},
        {"crash", {QStringLiteral("crash")}, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<process::RunOutcome> outcome =
            launcher.runAndWait(Command{Helper, c.arguments, {}}, process::NoTimeout);
        // This has to be fatal, because the lines below reach through the result to a value that a
        // failed start does not have.
        ASSERT_TRUE(outcome.ok()) << outcome.error().message.toStdString();
        EXPECT_FALSE(outcome->timedOut);
        EXPECT_EQ(outcome->exitCode, c.exitCode);
        EXPECT_EQ(outcome->crashed, c.crashed);
    }
}

TEST_F(LauncherTest, ArgumentsReachTheProgramAsTheyAreWithoutAShell)
{
    const QString record = folder.filePath(u"args.txt");
    // A shell would change each of the last four: it expands "?", runs "$(...)" and splits at ";",
    // strips leading blanks and drops an empty argument.
    const QStringList arguments{QStringLiteral("record"),
                                record,
                                QStringLiteral("?C:\\名单 1.xls?/app/temp.dbf"),
                                QStringLiteral("$(touch pwned); echo x"),
                                QStringLiteral("  1"),
                                QString()};
    const Result<process::RunOutcome> outcome =
        launcher.runAndWait(Command{Helper, arguments, folder.path()}, std::chrono::milliseconds(10000));
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome->exitCode, 0);
    // The helper records its working folder first and then one argument per line. The empty last
    // argument shows up as the empty line at the end.
    EXPECT_EQ(QString::fromUtf8(contentOf(record)),
              folder.path() + QStringLiteral("\n?C:\\名单 1.xls?/app/temp.dbf\n$(touch pwned); echo x\n  1\n\n"));
    // The command names the folder as working folder, so a shell that ran the touch would have
    // left its file here.
    EXPECT_FALSE(folder.exists(u"pwned"));
}

TEST_F(LauncherTest, ATimeOutKillsTheProgramAndWhatItStarted)
{
    const QString pidFile = folder.filePath(u"child.pid");
    const Result<process::RunOutcome> outcome =
        launcher.runAndWait(Command{Helper, {QStringLiteral("group-sleep"), pidFile}, {}}, 300ms);
    ASSERT_TRUE(outcome.ok());
    // A program killed for the time-out also counts as crashed, so timedOut is what tells the two
    // apart.
    EXPECT_TRUE(outcome->timedOut);
    EXPECT_TRUE(outcome->crashed);

    const pid_t child = contentOf(pidFile).toInt();
    // An unreadable pid file gives 0, and kill() takes 0 as the caller's own process group, so the
    // poll below would test the wrong thing.
    ASSERT_GT(child, 0);
    // Signal 0 delivers nothing and only asks whether the process exists. The check is repeated
    // because a killed process stays visible until it is reaped.
    EXPECT_TRUE(eventually([&] { return ::kill(child, 0) != 0 && errno == ESRCH; }));
}

TEST_F(LauncherTest, AProgramThatEndsInTimeIsNotKilled)
{
    const Result<process::RunOutcome> outcome =
        launcher.runAndWait(Command{Helper, {QStringLiteral("exit"), QStringLiteral("4")}, {}}, 10s);
    ASSERT_TRUE(outcome.ok());
    EXPECT_FALSE(outcome->timedOut);
    EXPECT_EQ(outcome->exitCode, 4);
}

TEST_F(LauncherTest, WhatCannotStartIsAnErrorAndNothingRuns)
{
    struct Case
    {
        const char* label;
        Command command;
        const char* reason;
    };
    const Case cases[] = {
        {"missing program", Command{folder.filePath(u"sheetconv"), {}, {}}, "No such file"},
        {"not in PATH", Command{QStringLiteral("xw-no-such-program"), {}, {}}, "not found"},
        {"missing working folder",
         Command{Helper, {QStringLiteral("exit"), QStringLiteral("0")}, folder.filePath(u"nope")},
         "No such file"},
        {"not executable", Command{folder.filePath(u"data.txt"), {}, {}}, "Permission denied"},
        {"no program", Command{}, "no program"},
        {"relative path", Command{QStringLiteral("./sheetconv"), {}, folder.path()}, "not absolute"},
    };
    // The file must exist before the loop runs, or the "not executable" case would fail with "No
    // such file" instead of "Permission denied".
    folder.writeFile(u"data.txt", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<process::RunOutcome> waited = launcher.runAndWait(c.command, 1s);
        ASSERT_FALSE(waited.ok());
        EXPECT_TRUE(waited.error().message.contains(QString::fromUtf8(c.reason)))
            << waited.error().message.toStdString();
        // The same command goes through the detached path, which must also know about the failure
        // before it returns.
        const Status detached = launcher.startDetached(c.command);
        ASSERT_FALSE(detached.ok());
        EXPECT_TRUE(detached.error().message.contains(QString::fromUtf8(c.reason)));
    }
    // Every child of the failed starts has been reaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(LauncherTest, ADetachedProgramRunsOnItsOwnAndLeavesNoZombie)
{
    const QString record = folder.filePath(u"detached.txt");
    ASSERT_TRUE(
        launcher
            .startDetached(Command{Helper, {QStringLiteral("record"), record, QStringLiteral("a b")}, folder.path()})
            .ok());
    // Waiting for the last line, not just for the file, keeps a half-written record from being
    // compared.
    ASSERT_TRUE(eventually([&] { return contentOf(record).endsWith("a b\n"); }));
    EXPECT_EQ(QString::fromUtf8(contentOf(record)), folder.path() + QStringLiteral("\na b\n"));
    // The program is no child of ours: nothing is left to reap.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD says that there is no child at all, and tells this -1 from one with another cause.
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(LauncherTest, DocumentsOpenWithTheDesktopHandler)
{
    const QString opened = folder.filePath(u"opened.txt");
    folder.writeFile(u"help/pictarohelp.html", "<html/>");
    // The opener inherits this environment, so the variable must be set before openDocument. The
    // helper writes the path it was given into the file named here.
    qputenv("XW_TEST_OPENED", QFile::encodeName(opened));
    SystemLauncher withOpener(Helper);
    const Status status = withOpener.openDocument(folder.filePath(u"help/pictarohelp.html"));
    EXPECT_TRUE(status.ok());
    EXPECT_TRUE(eventually([&] { return !contentOf(opened).isEmpty(); }));
    EXPECT_EQ(contentOf(opened), QFile::encodeName(folder.filePath(u"help/pictarohelp.html")));

    const Status missingDocument = withOpener.openDocument(folder.filePath(u"help/none.html"));
    EXPECT_FALSE(missingDocument.ok());
    SystemLauncher noHandler(QStringLiteral("xw-no-such-opener"));
    // The document exists this time, so the failure can only come from the handler.
    const Status missingHandler = noHandler.openDocument(folder.filePath(u"help/pictarohelp.html"));
    ASSERT_FALSE(missingHandler.ok());
    EXPECT_TRUE(missingHandler.error().message.contains(QStringLiteral("no program to open it")));
    qunsetenv("XW_TEST_OPENED");
}

TEST(NamedMutexTest, OneHolderAtATimeInOneProcess)
{
    const QString name = uniqueName("Mutex1");
    EXPECT_FALSE(NamedMutex::exists(name));
    {
        Result<NamedMutex> first = NamedMutex::acquire(name);
        ASSERT_TRUE(first.ok()) << first.error().message.toStdString();
        EXPECT_TRUE(first->owned());
        EXPECT_TRUE(NamedMutex::exists(name));
        Result<NamedMutex> second = NamedMutex::acquire(name);
        // A name that is already held is no error: the call succeeds and owned() is false, so a
        // caller has to look at both.
        ASSERT_TRUE(second.ok());
        EXPECT_FALSE(second->owned());
        EXPECT_FALSE(NamedMutex::exists(uniqueName("Mutex")));
    }
    // The end of the block destroyed both objects, and with them the hold on the name.
    EXPECT_FALSE(NamedMutex::exists(name));
    EXPECT_TRUE(NamedMutex::acquire(name)->owned());
}

TEST(NamedMutexTest, AHolderInAnotherProcessIsSeen)
{
    const QString name = uniqueName("Mutex");
    QProcess holder;
    holder.start(Helper, {QStringLiteral("hold-mutex"), name});
    // The helper prints its answer after it has tried the name, so once this line arrives the
    // outcome is settled and the checks below do not race with it.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    EXPECT_EQ(holder.readLine().trimmed(), QByteArray("owned"));
    EXPECT_TRUE(NamedMutex::exists(name));
    EXPECT_FALSE(NamedMutex::acquire(name)->owned());

    // The end of its input tells the helper to finish. The wait makes sure the process is gone
    // before the name is checked.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_FALSE(NamedMutex::exists(name));

    // And the other way round.
    Result<NamedMutex> mine = NamedMutex::acquire(name);
    ASSERT_TRUE(mine->owned());
    QProcess second;
    second.start(Helper, {QStringLiteral("hold-mutex"), name});
    ASSERT_TRUE(second.waitForReadyRead(10000));
    EXPECT_EQ(second.readLine().trimmed(), QByteArray("exists"));
    second.closeWriteChannel();
    EXPECT_TRUE(second.waitForFinished(10000));
}

TEST(NamedMutexTest, AStartedProgramDoesNotKeepTheName)
{
    const QString name = uniqueName("Mutex-inherit");
    SystemLauncher launcher;
    Result<NamedMutex> mine = NamedMutex::acquire(name);
    ASSERT_TRUE(mine->owned());
    // The program sleeps for a second and so still runs when the name is checked. A lock handle
    // passed on to it could keep the name taken after the release.
    ASSERT_TRUE(launcher.startDetached(Command{Helper, {QStringLiteral("sleep"), QStringLiteral("1")}, {}}).ok());
    mine->release();
    EXPECT_FALSE(NamedMutex::exists(name));
}

TEST(NamedMutexTest, RefusesALockFileThatIsALink)
{
    const QString name = uniqueName("Mutex-link");
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    folder.writeFile(u"victim", "keep");
    const QString lock = NamedMutex::lockPath(name);
    // The link sits where the lock file belongs and points at the victim, so an acquire that
    // followed it would open the victim as its lock.
    ASSERT_TRUE(QFile::link(folder.filePath(u"victim"), lock));
    const Result<NamedMutex> mutex = NamedMutex::acquire(name);
    QFile::remove(lock);
    EXPECT_FALSE(mutex.ok());
    EXPECT_EQ(folder.readFile(u"victim"), QByteArray("keep"));
}
