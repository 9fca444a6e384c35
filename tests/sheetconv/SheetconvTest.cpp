/*
 * Checks the spreadsheet-to-table converter at three levels: the command line parser alone, the
 * window inside the test process, and the finished program as a separate process. The window tests
 * build a TForm1 on a question-mark command line, show it, and wait until the job ends or a
 * message is left standing. Messages are answered from a script, and a wrapper around that script
 * can photograph the window before each answer. Results are then read from the exit code, the
 * recorded messages and the table file in a temporary folder.
 */
#include "sheetconv/CommandLine.h"
#include "sheetconv/TForm1.h"
#include "tests/support/TestData.h"

#include "platform/dbf/DbfTable.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace sheetconv;
using platform::ui::Answer;
using platform::ui::ScriptedMessageService;

TEST(ConversionCommandLine, SplitsAtTheFirstTwoQuestionMarks)
{
    // clang-format off
    const struct { QStringList args; bool ok; const char* spreadsheet; const char* table; } cases[] = {
        {{QStringLiteral("?/data/名单.xls?/app/temp.dbf")}, true, "/data/名单.xls", "/app/temp.dbf"},
        {{QStringLiteral("?/my"), QStringLiteral("data/a.xlsx?/app/temp.dbf")}, true, "/my data/a.xlsx", "/app/temp.dbf"},
        {{QStringLiteral("?/a.xls?/odd?name.dbf")}, true, "/a.xls", "/odd?name.dbf"}, // the rest of the line is the table path
        {{QStringLiteral("/a.xls?/app/temp.dbf")}, false, "", ""},
        {{QStringLiteral("?/a.xls?")}, false, "", ""},
        {{QStringLiteral("?" "?/app/temp.dbf")}, false, "", ""}, // nothing between the marks
        {{}, false, "", ""},
        {{QStringLiteral("?") + QString(1024, QLatin1Char('a')) + QStringLiteral("?/t.dbf")}, false, "", ""},
        {{QStringLiteral("?") + QString(1023, QLatin1Char('a')) + QStringLiteral("?/t.dbf")}, true, nullptr, "/t.dbf"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Shortened to 40 characters, or the cases with about a thousand letters would flood a
        // failure message.
        SCOPED_TRACE(c.args.join(QLatin1Char('|')).left(40).toStdString());
        auto paths = parseCommandLine(c.args);
        ASSERT_EQ(paths.ok(), c.ok);
        // A refused line holds no paths, so there is nothing to read below.
        if (!c.ok)
            continue;
        // Null marks the 1023-letter case, where only acceptance and the table path are checked.
        if (c.spreadsheet) {
            EXPECT_EQ(paths->spreadsheet, QString::fromUtf8(c.spreadsheet));
        }
        EXPECT_EQ(paths->table, QString::fromUtf8(c.table));
    }
}

namespace {

class ConverterWindow : public ::testing::Test
{
protected:
    // The table does not exist until a test or the converter creates it, so its presence is
    // evidence in itself.
    QString table() const { return m_dir.filePath(QStringLiteral("temp.dbf")); }
    QString fixture(const char* name) const
    {
        return testsupport::fixturePath(QStringLiteral("sheetio/") + QLatin1String(name));
    }
    QStringList commandLine(const QString& spreadsheet) const
    {
        return {QLatin1Char('?') + spreadsheet + QLatin1Char('?') + table()};
    }

    // Shows the window as the program does and lets the job run until it
    // ends, or until the window shows a message while it waits.
    static void run(TForm1& form, const ScriptedMessageService& messages)
    {
        form.show();
        // A bad command line never sets finished() by itself, since the window stays open for the
        // operator; the wait then ends once its message was shown. Otherwise it ends with the job,
        // after 60 seconds at the latest.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return form.finished() || (form.exitCode() == TForm1::BadCommandLine && !messages.shown().empty()); },
            60000));
    }

    QTemporaryDir m_dir;
    ScriptedMessageService m_messages;
};

// Message boxes answered from a script; each box first takes a picture of
// what the converter's window shows on the screen at that moment.
class ScreenAtEachBox final : public platform::ui::MessageService
{
public:
    explicit ScreenAtEachBox(ScriptedMessageService& answers)
        : m_answers(answers)
    {}

    Answer show(const platform::ui::MessageRequest& request, QWidget* parent) override
    {
        // A box may come without a parent or from another window; then an empty picture is stored,
        // so that screens keeps one entry for each box.
        const TForm1* form = parent ? qobject_cast<const TForm1*>(parent->window()) : nullptr;
        // The picture must be taken before the answer is given, because the job goes on as soon as
        // show() returns.
        screens.push_back(form ? QGuiApplication::primaryScreen()->grabWindow(form->winId()).toImage() : QImage());
        return m_answers.show(request, parent);
    }

    // True when the window's picture has ink inside the area of `widget`.
    static bool inked(const QImage& screen, const QWidget& widget)
    {
        // The widget's area is moved into window coordinates, as the picture covers the whole
        // window.
        const QRect area(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
        // The loops also stop at the picture's edge, so an empty picture counts as having no ink.
        for (int y = area.top(); y <= area.bottom() && y < screen.height(); ++y) {
            for (int x = area.left(); x <= area.right() && x < screen.width(); ++x) {
                // Grey runs from 0 (black) to 255 (white); below 100 is taken as ink.
                if (qGray(screen.pixel(x, y)) < 100)
                    return true;
            }
        }
        return false;
    }

    std::vector<QImage> screens;

private:
    ScriptedMessageService& m_answers;
};

} // namespace

TEST_F(ConverterWindow, ConvertsAtOnceAndEnds)
{
    TForm1 form(m_messages, commandLine(fixture("roster.xlsx")));
    run(form, m_messages);
    EXPECT_TRUE(form.finished());
    EXPECT_EQ(form.exitCode(), TForm1::Converted);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("数据转换中"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lbl1"))->text(), QString::fromUtf8("导入完成!"));
    EXPECT_EQ(form.findChild<QProgressBar*>(QStringLiteral("progressBar1"))->value(), 100);
    EXPECT_TRUE(m_messages.shown().empty());
    auto converted = platform::dbf::Table::open(table(), true);
    ASSERT_TRUE(converted.ok()) << converted.error().message.toStdString();
    // Reopening the written file proves the result on disk, not just the window's own report.
    EXPECT_EQ(converted.value()->recordCount(), 4u);
}

TEST_F(ConverterWindow, AWrongCommandLineIsShownAndTheWindowWaits)
{
    ScreenAtEachBox screen(m_messages);
    // The form talks to the wrapper, which passes each request on, so m_messages still records
    // what was shown.
    TForm1 form(screen, {QStringLiteral("no question marks")});
    run(form, m_messages);
    EXPECT_FALSE(form.finished());
    EXPECT_EQ(form.exitCode(), TForm1::BadCommandLine);
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().icon, platform::ui::MessageIcon::Critical);
    // The window itself says why, and said it on the screen before the box came.
    EXPECT_EQ(form.lbl1->text(), m_messages.last().text);
    EXPECT_TRUE(m_messages.last().text.contains(QString::fromUtf8("命令行")));
    ASSERT_EQ(screen.screens.size(), 1u);
    EXPECT_TRUE(ScreenAtEachBox::inked(screen.screens[0], *form.lbl1));
    // A click on the label ends the waiting window.
    form.lbl1Click();
    EXPECT_TRUE(form.finished());
}

TEST_F(ConverterWindow, AsksBeforeCuttingALongHeaderAndStopsOnNo)
{
    // The first sheet of the fixture has the header "出生日期" (8 bytes) and
    // "备注": fine. A CSV with an 11-byte header asks.
    const QString csv = m_dir.filePath(QStringLiteral("long.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The second header has 11 bytes, one more than the 10 that a field name keeps, while "xm"
    // fits. Only one question may come.
    f.write("xm,abcdefghijk\r\n1,2\r\n");
    f.close();

    m_messages.answerNext(Answer::No);
    ScreenAtEachBox screen(m_messages);
    TForm1 form(screen, commandLine(csv));
    run(form, m_messages);
    EXPECT_TRUE(form.finished());
    EXPECT_EQ(form.exitCode(), TForm1::CancelledByOperator);
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().caption, QString::fromUtf8("系统提示"));
    EXPECT_EQ(
        m_messages.last().text,
        QString::fromUtf8("字段名abcdefghijk太长，如继续操作，系统将自动\n截取前10个字符作为字段名，是否继续操作？"));
    // Answering no must leave no table behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(table()));
    // While the job asked, its window was on the screen with its text and progress.
    ASSERT_EQ(screen.screens.size(), 1u);
    EXPECT_TRUE(ScreenAtEachBox::inked(screen.screens[0], *form.lbl1)) << "正在导入...";
    EXPECT_TRUE(ScreenAtEachBox::inked(screen.screens[0], *form.progressBar1)) << "0%";
}

TEST_F(ConverterWindow, AFailedConversionIsShownAndReportedInTheExitCode)
{
    // Puts a table from an earlier run in the way, to show that a failed conversion leaves it
    // untouched.
    QFile old(table());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older table");
    old.close();

    TForm1 form(m_messages, commandLine(fixture("not-a-workbook.xls")));
    run(form, m_messages);
    EXPECT_TRUE(form.finished());
    EXPECT_EQ(form.exitCode(), TForm1::ConversionFailed);
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_TRUE(m_messages.last().text.contains(QStringLiteral("not-a-workbook.xls")));
    // Opens the file anew by its path, so this reads what the converter left there.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("older table"));
}

TEST_F(ConverterWindow, TheProgramConvertsWhenStartedAsTheMainProgramStartsIt)
{
    QProcess converter;
    // Runs the built program from the application folder, so its own main function and argument
    // handling are covered too.
    converter.setProgram(QDir(testsupport::appTemplateDir()).filePath(QStringLiteral("sheetconv")));
    converter.setArguments(commandLine(fixture("roster.xls")));
    converter.start();
    ASSERT_TRUE(converter.waitForFinished(60000)) << converter.errorString().toStdString();
    EXPECT_EQ(converter.exitStatus(), QProcess::NormalExit);
    // Exit code 0 is what the calling program sees for success; the error output is added to the
    // message on failure.
    EXPECT_EQ(converter.exitCode(), 0) << converter.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(table()));
}
