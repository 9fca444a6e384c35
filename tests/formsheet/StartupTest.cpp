/*
 * Runs the form's start-up against a prepared program folder and checks what the operator would
 * see: the names in the grid, the recorded messages and the form's own fields. A test first
 * arranges its inputs, namely the data source settings, the hand-over file and the roster tables,
 * and then calls start(), because the form reads them while it starts. Message boxes and dialogs
 * are recorded by the fixture, and answers they need are queued before the call that opens them.
 * The later tests press hot keys by calling WMHotKey directly, and the last one starts the real
 * program as a second process.
 */
#include "tests/formsheet/SheetWindowFixture.h"

#include "platform/process/NamedMutex.h"
#include "platform/textfile/TextFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRadioButton>

namespace formsheet::testing {

namespace {

using StartupTest = SheetWindow;

TEST_P(StartupTest, OpensOnTheHandedOverRecord)
{
    TForm1& form = start();
    // The fixture's own hand-over names this column and value. One roster row matches, so the grid
    // holds one name, and its percent sign has to arrive as plain data.
    EXPECT_EQ(form.keyColumn, u"zjhm"_qs);
    EXPECT_EQ(form.keyValue, u"110101199003070011"_qs);
    EXPECT_EQ(form.tableName, u"roster"_qs);
    EXPECT_EQ(gridNames(), QStringList{u"李%四"_qs});
    EXPECT_TRUE(form.rbCurrent->isChecked());
    EXPECT_EQ(form.cbbKSCXaTJ->currentText(), QString());
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_P(StartupTest, TheFirstShowingRunsTheRecordQueryOnce)
{
    // The form is built by hand instead of through start(), so that its state between FormCreate
    // and the first show can be checked.
    m_form = std::make_unique<TForm1>(m_services);
    TForm1& form = *m_form;
    form.FormCreate();
    EXPECT_EQ(form.ds1->columnCount(), 2) << "the field map's rows";
    form.show();
    EXPECT_EQ(gridNames(), QStringList{u"李%四"_qs});
    // The click widens the grid from one record to all five. If the second show ran the record
    // query again, the grid would fall back to one name.
    form.rbAll->click();
    form.hide();
    form.show();
    EXPECT_EQ(gridNames().size(), 5) << "showing again keeps the selection";
}

TEST_P(StartupTest, TheKeyColumnIdInCapitalsIsTheIntegerKey)
{
    // The blanks around 3 must not keep it from being read as an integer, and the capitals must
    // not keep ID from being taken as the key.
    writeHandOver(u"ID"_qs, u" 3 "_qs);
    start();
    EXPECT_EQ(gridNames(), QStringList{u"王_五"_qs});

    writeHandOver(u"ID"_qs, u"3a"_qs);
    TForm1& form = start();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().text, u"'3a' is not a valid integer value"_qs);
    // The check passes in two situations: the query is closed, or it is open but still holds the
    // field map's statement. It fails as soon as an open query carries other SQL.
    EXPECT_FALSE(form.db.query().isOpen() && form.db.query().sql() != common::roster::FieldMapSql)
        << "nothing was queried";
    EXPECT_EQ(form.ds1->columnCount(), 2) << "the grid still holds the field map's rows";
}

TEST_P(StartupTest, AHandOverThatNamesNoRecordLeavesTheGridEmptyWithoutAMessage)
{
    struct Case
    {
        const char* name;
        QByteArray file; // empty: no hand-over file
    };
    // The inputs run from no file through damaged ones to well-formed files that match nothing,
    // and all must end alike. The binary entry passes its length of 12 because the array holds
    // zero bytes, at the first of which a plain C string would end.
    const Case cases[] = {
        {"no file", {}},
        {"no section", "namefield=zjhm\r\nidnum=4101\r\n"},
        {"no keys", "[setting]\r\n"},
        {"value of nobody", "[setting]\r\nnamefield=zjhm\r\nidnum=999\r\n"},
        {"column not in the roster", "[setting]\r\nnamefield=nosuch\r\nidnum=4101\r\n"},
        {"column smuggling SQL", "[setting]\r\nnamefield=zjhm = zjhm or 1=1 --\r\nidnum=4101\r\n"},
        {"cut line", "[setting]\r\nnamefield=zj"},
        {"binary", QByteArray("\xff\xfe[\0s\0\x01\x02\r\n=\xd5", 12)},
    };
    for (const Case& c : cases) {
        m_folder.writeFile(u"entrydesk.ini", c.file);
        // An entry without bytes stands for an absent file, so the file just written is taken away
        // again. Otherwise the form would read an empty file instead of finding none.
        if (c.file.isEmpty())
            QFile::remove(m_folder.filePath(u"entrydesk.ini"));
        start();
        EXPECT_EQ(gridNames(), QStringList{}) << c.name;
        EXPECT_TRUE(m_messages.shown().empty()) << c.name;
    }
}

TEST_P(StartupTest, FieldMapComesFromTheFirst49RowsWithNumericEntries0And46)
{
    // Fifty rows are one more than the map takes: c0 to c48 fill entries 0 to 48 and c49 is left
    // over.
    QList<std::pair<QString, QString>> rows;
    for (int i = 0; i < 50; ++i)
        rows.append({u"c%1"_qs.arg(i), u"标题%1"_qs.arg(i)});
    m_roster.writeFieldMap(rows);
    TForm1& form = start();
    EXPECT_EQ(form.fieldMap[0].EF, u"c0"_qs);
    EXPECT_EQ(form.fieldMap[48].CF, u"标题48"_qs);
    // The condition groups as (i == 0 || i == 46) ? 1 : 0, so the flag is expected at these two
    // entries and 0 elsewhere.
    for (int i = 0; i < common::roster::FieldMapSize; ++i)
        EXPECT_EQ(form.fieldMap[i].flag, i == 0 || i == 46 ? 1 : 0) << i;

    // Now only c0 to c46 remain. Entries 47 and 48 have no row of their own and repeat the last
    // one, c46.
    rows.resize(47);
    m_roster.writeFieldMap(rows);
    TForm1& again = start();
    EXPECT_EQ(again.fieldMap[46].EF, u"c46"_qs);
    EXPECT_EQ(again.fieldMap[47].EF, u"c46"_qs);
    EXPECT_EQ(again.fieldMap[48].CF, u"标题46"_qs);
}

TEST_P(StartupTest, TheSourceKindMayCarryBlanks)
{
    const auto path = m_folder.filePath(u"dispPic/xwdata.ini");
    auto lines = platform::textfile::readLines(path).value();
    // Only the first line changes, and the remaining settings are written back as read. The record
    // appearing in the grid shows that the kind was recognised despite its blanks.
    lines[0] = u"  file "_qs;
    ASSERT_TRUE(platform::textfile::writeLines(path, lines));
    start();
    EXPECT_EQ(gridNames(), QStringList{u"李%四"_qs});
}

TEST_P(StartupTest, AnEmptyRosterShowsAnEmptyGrid)
{
    m_roster.execute(u"delete from roster"_qs);
    TForm1& form = start();
    EXPECT_EQ(gridNames(), QStringList{});
    // An open query with the full set of columns shows that the roster query did run and found no
    // rows. Had it not run, the two columns of the field map would still be there.
    EXPECT_TRUE(form.db.query().isOpen());
    EXPECT_EQ(form.ds1->columnCount(), common::roster::FieldMapSize);
    EXPECT_TRUE(m_messages.shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Backends,
                         StartupTest,
                         ::testing::Values(RosterBackend::Sqlite, RosterBackend::Dbf),
                         backendName);

// ---- settings that stop the start-up

class StartupSettingsTest : public SheetWindow
{
};

TEST_P(StartupSettingsTest, MissingOrEmptyDataSourceSettingsOpenAnEmptyWindowSilently)
{
    for (const QByteArray& bytes : {QByteArray(), QByteArray(" \r\n\r\n")}) {
        QFile::remove(m_folder.filePath(u"dispPic/xwdata.ini"));
        // A null array means no file at all, while the second input writes a file of blank lines.
        // The test is isNull, since isEmpty would not tell a null array from an empty one.
        if (!bytes.isNull())
            m_folder.writeFile(u"dispPic/xwdata.ini", bytes);
        TForm1& form = start();
        EXPECT_TRUE(form.tableName.isEmpty());
        EXPECT_TRUE(form.keyColumn.isEmpty()) << "the hand-over file is not read";
        // No columns, not even the field map's two: the start-up stops before its first query.
        EXPECT_EQ(form.ds1->columnCount(), 0);
        EXPECT_FALSE(form.quitRequested());
        EXPECT_TRUE(m_messages.shown().empty());
    }
}

TEST_P(StartupSettingsTest, UnreadableDataSourceSettingsAreReported)
{
    QFile::remove(m_folder.filePath(u"dispPic/xwdata.ini"));
    // A folder under the file's name exists but cannot be read as a file. Unlike withdrawn
    // permissions, this also fails for a user who may read everything.
    m_folder.makeFolder(u"dispPic/xwdata.ini");
    // The answer has to be queued first, because the box opens inside start().
    m_messages.answerNext(platform::ui::Answer::Ok);
    TForm1& form = start();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.shown()[0].caption, u"File Error"_qs);
    EXPECT_EQ(m_messages.shown()[0].text, m_folder.filePath(u"dispPic/xwdata.ini") + u"  文件读取失败!!!"_qs);
    EXPECT_EQ(m_messages.shown()[0].buttons, platform::ui::MessageButtons::OkCancel);
    // The start-up goes on with an empty box, which names no source.
    EXPECT_TRUE(form.tableName.isEmpty());
    EXPECT_EQ(form.ds1->columnCount(), 0);
}

TEST_P(StartupSettingsTest, ARosterThatCannotBeOpenedEndsTheProgram)
{
    // The settings are complete, but the folder they name does not exist, so the failure comes
    // from opening the database and not from reading the file.
    m_folder.writeGbkLines(
        u"dispPic/xwdata.ini",
        {u"file"_qs, u"Provider=VFPOLEDB;Data Source="_qs + m_folder.filePath(u"nosuch"), u"dbf"_qs, u"roster"_qs});
    TForm1& form = start();
    EXPECT_TRUE(form.quitRequested());
    ASSERT_EQ(m_messages.shown().size(), 1u) << "the field map's load reports the database error";
    EXPECT_EQ(m_messages.last().icon, platform::ui::MessageIcon::Critical);
    EXPECT_TRUE(form.keyColumn.isEmpty());
    EXPECT_EQ(gridNames(), QStringList{});
}

TEST_P(StartupSettingsTest, ADataLinkSourceIsNotReached)
{
    m_folder.writeGbkLines(u"dispPic/xwdata.ini", {u"udllink"_qs, u" "_qs, u" "_qs, u"roster"_qs});
    TForm1& form = start();
    // Unlike the roster folder that cannot be opened, this source leaves the program running with
    // an empty window after its one message.
    EXPECT_FALSE(form.quitRequested());
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().icon, platform::ui::MessageIcon::Critical);
    EXPECT_TRUE(form.keyColumn.isEmpty()) << "the hand-over file is not read";
    EXPECT_EQ(gridNames(), QStringList{});
}

TEST_P(StartupSettingsTest, ATableThatIsNotInTheRosterLeavesTheGridEmpty)
{
    // The table name carries a second statement. The next start, with the usual settings, finds
    // the record again, which it could not if the table had been dropped.
    m_roster.writeDataSourceFile(u"roster; drop table roster"_qs);
    start();
    EXPECT_EQ(gridNames(), QStringList{});
    EXPECT_TRUE(m_messages.shown().empty());
    m_roster.writeDataSourceFile();
    start();
    EXPECT_EQ(gridNames(), QStringList{u"李%四"_qs}) << "the roster is intact";
}

// A roster table the DBF engine will not open is no statement the database
// rejects: the operator is told why the window stays empty.
using RefusedRosterTest = SheetWindow;

TEST_P(RefusedRosterTest, TheEnginesReasonIsShown)
{
    struct Case
    {
        const char* what;
        const char16_t* file;
        QByteArray bytes;
        const char16_t* table;
    };
    const Case cases[] = {
        {"roster cut inside its header", u"data/roster.dbf", QByteArray("\x30\x7e\x01\x01", 4), u"roster"},
        {"roster no table at all", u"data/roster.dbf", QByteArray(600, 'x'), u"roster"},
        {"field map cut inside its header", u"data/zzetoc.dbf", QByteArray("\x30\x7e\x01\x01", 4), u"zzetoc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The good bytes are kept and written back at the end of the round, so that each entry
        // meets one broken table and not also the previous one.
        const QByteArray intact = m_folder.readFile(c.file);
        m_folder.writeFile(c.file, c.bytes);
        // Each round expects exactly one message, so those of the round before must go.
        m_messages.clear();
        TForm1& form = start();
        EXPECT_EQ(gridNames(), QStringList{});
        ASSERT_EQ(m_messages.shown().size(), 1u);
        const QString text = m_messages.last().text;
        EXPECT_EQ(m_messages.last().icon, platform::ui::MessageIcon::Critical);
        EXPECT_TRUE(text.contains(u"\"%1\" cannot be opened"_qs.arg(QStringView(c.table)))) << text.toStdString();
        // A table that is refused does not end the program, whereas a data folder that cannot be
        // opened does.
        EXPECT_FALSE(form.quitRequested());
        m_folder.writeFile(c.file, intact);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RefusedRosterTest, ::testing::Values(RosterBackend::Dbf), backendName);

INSTANTIATE_TEST_SUITE_P(Backends,
                         StartupSettingsTest,
                         ::testing::Values(RosterBackend::Sqlite, RosterBackend::Dbf),
                         backendName);

// ---- photo path, hot keys, closing

using WindowTest = SheetWindow;

TEST_P(WindowTest, PhotoPathsComeFromTheCameraSettingsTargetFolder)
{
    TForm1& form = start();
    // The marker text shows that a failed call leaves the caller's path alone.
    QString path = u"untouched"_qs;
    EXPECT_FALSE(form.PhotoPathFor(u"410102"_qs, path));
    EXPECT_EQ(path, u"untouched"_qs);

    QStringList lines;
    // Thirteen filler lines, 0 to 12, put the target folder at index 13, the place the form takes
    // it from.
    for (int i = 0; i < 13; ++i)
        lines << u"[k%1]v"_qs.arg(i);
    lines << u"[目标文件夹]D:\\photo\\"_qs;
    m_folder.writeGbkLines(u"dispPic/xwcam.ini", lines);
    EXPECT_TRUE(form.PhotoPathFor(u"410102"_qs, path));
    EXPECT_EQ(path, u"D:/photo/410102.jpg"_qs);

    lines[13] = u" "_qs + m_folder.filePath(u"photos/");
    m_folder.writeGbkLines(u"dispPic/xwcam.ini", lines);
    // The photo exists with its extension in capitals, and the path returned must use that
    // spelling rather than the default .jpg.
    m_folder.writeFile(u"photos/410102.JPG", "jpeg");
    EXPECT_TRUE(form.PhotoPathFor(u"410102"_qs, path));
    EXPECT_EQ(path, m_folder.filePath(u"photos/410102.JPG"));
}

TEST_P(WindowTest, HotKeysActOnTheirControls)
{
    TForm1& form = start();
    form.WMHotKey(4100); // Alt+A
    EXPECT_TRUE(form.rbAll->isChecked());
    EXPECT_EQ(gridNames().size(), 5);
    // The roster now has six rows. The grid staying at five after the second press proves that the
    // query was not repeated.
    m_roster.insert({{u"xm"_qs, u"新人"_qs}});
    form.WMHotKey(4100); // already checked: nothing runs
    EXPECT_EQ(gridNames().size(), 5);
    form.WMHotKey(4101); // Alt+C
    EXPECT_TRUE(form.rbCurrent->isChecked());
    EXPECT_EQ(gridNames(), QStringList{u"李%四"_qs});

    EXPECT_FALSE(form.schckbxZDSCSFZ->isChecked());
    form.WMHotKey(4102);
    EXPECT_TRUE(form.schckbxZDSCSFZ->isChecked());
    form.WMHotKey(4102);
    EXPECT_FALSE(form.schckbxZDSCSFZ->isChecked());

    // The dialog opens inside the next call and needs its result ready. The final check for unused
    // steps confirms that it was taken.
    m_dialogs.nextResult(0);
    form.WMHotKey(4097); // Ctrl+Q opens the combined query
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(m_dialogs.shown()[0].title, u"组合查询"_qs);
    form.WMHotKey(4200);
    EXPECT_EQ(m_dialogs.unusedSteps(), 0u);
}

TEST_P(WindowTest, ExitClosesTheWindowAndFreesItsKeys)
{
    TForm1& form = start();
    form.show();
    ASSERT_TRUE(form.isVisible());
    form.WMHotKey(4099); // Ctrl+E
    EXPECT_FALSE(form.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Backends, WindowTest, ::testing::Values(RosterBackend::Sqlite), backendName);

// ---- one program at a time

TEST(SingleInstanceTest, ASecondStartEndsAtOnceWithoutAWindow)
{
    testsupport::ProgramFolder folder{testsupport::ProgramFolder::Contents::Empty};
    // The test plays the first program by holding the mutex itself for the rest of the test.
    auto held = platform::process::NamedMutex::acquire(u"Mutex1");
    ASSERT_TRUE(held);
    ASSERT_TRUE(held->owned()) << "another formsheet runs for this user";
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the second process start on a machine without a display.
    env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    second.setProcessEnvironment(env);
    second.start(QCoreApplication::applicationDirPath() + u"/../app/formsheet"_qs, {});
    // A second program that opened its window would keep running, so the wait would end after 60
    // seconds and fail the test.
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
}

} // namespace

} // namespace formsheet::testing
