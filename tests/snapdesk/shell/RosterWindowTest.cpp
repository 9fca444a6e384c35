/*
 * Drives the main window as an operator would and checks what it shows, writes and starts. The
 * tests follow the roster through its sources (data file, converted spreadsheet, data link, saved
 * settings), then browsing, searching, editing, the hand-over to the other programs and the card
 * reader. Results are read from the widgets, and stored data is read back over a connection of its
 * own. Some tests set a box's text and then call its handler directly. Messages pile up in one
 * list, so a test that counts them clears the list between steps.
 */
#include "RosterWindowFixture.h"
#include "snapdesk/settings/TaboutFrm.h"
#include "snapdesk/shell/AppForms.h"
#include "snapdesk/shell/TmainFrm.h"
#include "tests/snapdesk/shell/OneShotListener.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedLauncher.h"
#include "tests/support/TestData.h"

#include "common/roster/DataSourceFile.h"
#include "common/transfer/TransferProtocol.h"
#include "platform/cdsdk/cdsdk.h"
#include "platform/cdsdk/cdsdk_sim.h"
#include "platform/clock/VirtualClock.h"
#include "platform/db/Connection.h"
#include "platform/db/DataLinkDialog.h"
#include "platform/db/Query.h"
#include "platform/idcardapi/idcardapi_sim.h"
#include "platform/process/SystemLauncher.h"
#include "platform/profile/Profile.h"
#include "platform/sheetio/BookFile.h"
#include "platform/sheetio/CellText.h"
#include "platform/ui/ScriptedDialogRunner.h"
#include "platform/ui/ScriptedFilePrompts.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::ui::FilePrompt;
using rostertest::jpeg;
using rostertest::RosterWindow;
using snapdesk::AppForms;
using snapdesk::TmainFrm;
using testsupport::ProgramFolder;

namespace {

// The first text answers a failed conversion, the second a header refused before any conversion.
// Both are compared whole, so a change of wording in the program has to be repeated here.
const QString ConversionFailed = u"EXCEL文档转换失败,请检查该文档后重新打开!"_qs;
const QString HeaderRejected =
    u"该EXCEL文档表头中存在空格或+ - * . ( )等非法字符,请先去除这些字符并保证表头文字居左顶格后再重新打开!"_qs;

// Returns the permission bits alone, for instance 0600, or -1 when the file cannot be examined,
// which equals no mode a test expects.
int modeOf(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 0777);
}

// Lists the drop-down entries in their order. The text standing in the edit field is not included
// and may differ from all of them.
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// ---- the data-file road

TEST_F(RosterWindow, FoxProFileListsItsFolderShowsItsOwnTableAndFillsTheChoices)
{
    start();
    openFile(m_folder.filePath(u"sourcedata/roster.dbf"));
    TmainFrm& m = main();

    ASSERT_EQ(m_files.shown().size(), 1u);
    // The prompt opens in the program folder's sourcedata, where the fixture has put the roster.
    EXPECT_EQ(m_files.shown()[0].start, m_folder.path() + u"/sourcedata"_qs);
    EXPECT_TRUE(m_files.shown()[0].filter.startsWith(u"Access数据库文件(*.mdb);;Excel(*.xls *.xlsx)"_qs));
    EXPECT_EQ(m.cbTableName->currentText(), u"roster"_qs);
    // The list has "other" first, yet the box shows "roster": the table of the opened file is
    // chosen, not the first one listed.
    EXPECT_EQ(itemsOf(m.cbTableName), (QStringList{u"other"_qs, u"roster"_qs}));
    const QStringList columns{u"sfzh"_qs, u"xm"_qs, u"xb"_qs};
    for (QComboBox* box : {m.ComboBox1,
                           m.ComboBox2,
                           m.ComboBox3,
                           m.ComboBox4,
                           m.ComboBox5,
                           m.ComboBox6,
                           m.cbSelect,
                           m.cbImageStoreField}) {
        // Filling the lists chooses nothing, so the edit fields stay empty until the operator
        // picks a column.
        EXPECT_EQ(itemsOf(box), columns) << box->objectName().toStdString();
        EXPECT_TRUE(box->currentText().isEmpty());
    }
    EXPECT_EQ(gridRows(), 3);
    EXPECT_EQ(m.lblCount->text(), u"3"_qs);
    EXPECT_EQ(m.lblState->text(), u"数据文件打开成功,请选择相应数据表名!"_qs);
    EXPECT_EQ(m.rosterFileType, u"dbf"_qs);
    EXPECT_EQ(m.rosterFromDataLink, 0);
    EXPECT_TRUE(m.cbCanMody->isEnabled());
    EXPECT_TRUE(m.Label10->isHidden());
    EXPECT_TRUE(m.cbImageStoreField->isHidden());
    EXPECT_TRUE(m.lbRead->isHidden());
    EXPECT_TRUE(m_messages.shown().empty()) << messageTexts().join(u"|"_qs).toStdString();

    // Leaving the naming column binds the key edit: the person and the photo show.
    chooseFields();
    // The roster stands on its first row, so its number, name and sex appear, and the photo is
    // found as the number plus ".jpg".
    EXPECT_EQ(m.lblCode->text(), u"110101199001011234"_qs);
    EXPECT_EQ(m.lblName->text(), u"张三"_qs);
    EXPECT_EQ(m.lblSex->text(), u"男"_qs);
    EXPECT_EQ(m.lbPicName->text(), u"110101199001011234.jpg"_qs);
    EXPECT_FALSE(m.Image1->isHidden());
    EXPECT_EQ(m.lbRecIndex->text(), u"当前记录索引:1"_qs);
}

TEST_F(RosterWindow, CancelledOpenDialogOnlyHidesTheImageColumn)
{
    start();
    // Sets the state a data link would have left, so that the cancelled dialog can be seen to undo
    // it.
    main().rosterFromDataLink = 1;
    main().lbRead->show();
    m_files.cancelNext(FilePrompt::Kind::OpenFile);
    main().ToolButton1->click();
    EXPECT_EQ(main().rosterFromDataLink, 0);
    EXPECT_TRUE(main().lbRead->isHidden());
    EXPECT_TRUE(main().cbImageStoreField->isHidden());
    EXPECT_EQ(gridRows(), 0);
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_F(RosterWindow, AccessRoleFileShowsItsFirstTableAndListsAll)
{
    const QString path = m_folder.filePath(u"sourcedata/book.mdb");
    // Two tables are made and just one gets a row. The order in which they are listed is left open
    // below: the test asks that both are there and that the first listed one is shown.
    ASSERT_EQ(std::system(("sqlite3 '" + QFile::encodeName(path).toStdString() +
                           "' \"create table b (x text); create table a (sfzh text); insert into b values ('1');\"")
                              .c_str()),
              0);
    start();
    openFile(path);
    const QStringList tables = itemsOf(main().cbTableName);
    ASSERT_EQ(tables.size(), 2);
    EXPECT_TRUE(tables.contains(u"a"_qs) && tables.contains(u"b"_qs));
    EXPECT_EQ(main().cbTableName->currentText(), tables.first());
    EXPECT_EQ(main().rosterFileType, u"mdb"_qs);
    EXPECT_TRUE(main().cbCanMody->isEnabled());
    EXPECT_TRUE(main().DBGrid1->model()->columnCount() > 0);
}

// An Access file has no driver to install here: the data layer's reason is
// shown, in a box whose button reads "确定".
TEST_F(RosterWindow, FailedAccessConnectionsSayWhy)
{
    // A block of 2048 zero bytes with the 15 characters of "Standard Jet DB" written over bytes 4
    // to 18. Replacing 15 bytes by 15 keeps the size, and the mark is enough for the file to be
    // taken as a genuine Access file.
    QByteArray access(2048, '\0');
    access.replace(4, 15, "Standard Jet DB");
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"genuine Access file", access, "Microsoft Access"},
        {"no database at all", "this is no database", "not a database file"},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would find two messages and the count of one would fail.
        m_messages.clear();
        m_folder.writeFile(u"sourcedata/book.mdb", c.bytes);
        openFile(m_folder.filePath(u"sourcedata/book.mdb"));
        ASSERT_EQ(m_messages.shown().size(), 1u);
        EXPECT_TRUE(m_messages.last().text.contains(QString::fromUtf8(c.reason)))
            << messageTexts().join(u'|').toStdString();
        EXPECT_FALSE(m_messages.last().text.contains(u"JET"_qs));
        EXPECT_EQ(platform::ui::buttonCaptions(m_messages.last()), QStringList{u"确定"_qs});
        EXPECT_EQ(gridRows(), 0);
    }
}

// ---- spreadsheets through the converter

TEST_F(RosterWindow, SpreadsheetIsConvertedByTheRealConverterAndOpenedAsTheConversionTable)
{
    const QString book = startWithSpreadsheet();
    TmainFrm& m = main();
    EXPECT_TRUE(m_messages.shown().empty()) << messageTexts().join(u"|"_qs).toStdString();
    EXPECT_EQ(m.cbTableName->currentText(), u"people"_qs);
    // The name is just text in the edit field. The list stays empty, because a workbook opened
    // this way offers no tables to choose from.
    EXPECT_EQ(m.cbTableName->count(), 0);
    EXPECT_EQ(m.rosterFileType, u"xls"_qs);
    EXPECT_EQ(m.rosterFromExcel, 1);
    EXPECT_EQ(m.dataFilePath, book);
    EXPECT_EQ(gridRows(), 3);
    EXPECT_EQ(itemsOf(m.ComboBox5), (QStringList{u"sfzh"_qs, u"xm"_qs, u"xb"_qs}));
    // The rows shown come from the conversion table and not from the workbook, and cell editing
    // stays disabled.
    EXPECT_FALSE(m.cbCanMody->isEnabled());
    EXPECT_TRUE(m_folder.exists(u"temp.dbf"));

    // Saved, the source names the spreadsheet after the file type.
    chooseFields();
    m.suiButton1->click();
    auto lines = common::roster::readDataSourceLines(m_folder.filePath(u"dispPic/xwdata.ini"));
    ASSERT_TRUE(lines);
    // The line that reads "dbf" for a FoxPro roster carries "xls:" and the full path here, which
    // lets a later session find the book and convert it again.
    EXPECT_EQ(lines->at(2), u"xls:"_qs + book);
    EXPECT_EQ(lines->at(3), u"people"_qs);
}

TEST_F(RosterWindow, StaleConversionTableIsNeverOpenedAfterAFailedConversion)
{
    // The empty folder name stands for the program folder itself, so this creates temp.dbf exactly
    // where a conversion would put its table.
    foxPro(QString(), {u"CREATE TABLE temp (stale Character(10))"_qs});
    const QByteArray stale = m_folder.readFile(u"temp.dbf");
    m_folder.writeFile(u"sourcedata/people.xlsx", "not converted");
    start();

    // Exit status 1 and a time-out. The launcher that cannot start anything follows after the loop
    // as the third way to fail.
    const platform::process::RunOutcome outcomes[] = {{false, false, 1}, {true, true, -1}};
    for (const auto& outcome : outcomes) {
        m_messages.clear();
        m_scripted.setOutcome(outcome);
        openFile(m_folder.filePath(u"sourcedata/people.xlsx"));
        EXPECT_EQ(messageTexts(), QStringList{ConversionFailed});
        EXPECT_EQ(gridRows(), 0);
        EXPECT_EQ(main().ComboBox5->count(), 0);
        // Byte for byte the table from before: the failed run neither opened it nor changed it.
        EXPECT_EQ(m_folder.readFile(u"temp.dbf"), stale);
    }
    m_messages.clear();
    m_scripted.setFailure(u"no converter"_qs);
    openFile(m_folder.filePath(u"sourcedata/people.xlsx"));
    EXPECT_EQ(messageTexts(), QStringList{ConversionFailed});
    EXPECT_EQ(gridRows(), 0);
}

// A spreadsheet whose header the roster cannot take is refused with the
// header message before the converter runs.
TEST_F(RosterWindow, SpreadsheetHeaderIsCheckedBeforeTheConversion)
{
    start();
    for (const char* header : {"出生 日期", "a-b", "(x)", "x.y"}) {
        SCOPED_TRACE(header);
        m_messages.clear();
        platform::sheetio::Book book;
        // The reference points into the book's sheet list. Adding another sheet could move the
        // list and leave it dangling.
        platform::sheetio::BookSheet& sheet = book.sheets.emplace_back();
        sheet.name = u"名单"_qs;
        // Row 0 is the header, with a good name in the first column and the tested one in the
        // second, so one bad column is enough for a refusal.
        sheet.at(0, 0).value = platform::sheetio::textCell(u"sfzh"_qs);
        sheet.at(0, 1).value = platform::sheetio::textCell(QString::fromUtf8(header));
        sheet.at(1, 0).value = platform::sheetio::textCell(u"110101199001011234"_qs);
        const QString path = m_folder.filePath(u"sourcedata/heads.xls");
        ASSERT_TRUE(platform::sheetio::saveXlsBook(book, path));
        openFile(path);
        EXPECT_EQ(messageTexts(), QStringList{HeaderRejected});
        EXPECT_EQ(m_messages.last().caption, u"提示框"_qs);
        EXPECT_EQ(platform::ui::buttonCaptions(m_messages.last()), QStringList{u"确定"_qs});
        // Waited calls are the converter's kind. The scripted launcher records its calls, so a run
        // would show up here.
        for (const auto& call : m_scripted.calls())
            EXPECT_NE(call.kind, testsupport::ScriptedLauncher::Kind::Waited) << "the converter never runs";
        EXPECT_TRUE(main().cbTableName->currentText().isEmpty());
        EXPECT_EQ(main().ComboBox5->count(), 0);
        EXPECT_EQ(gridRows(), 0);
    }
}

// A failed open leaves nothing of the roster before it on show.
TEST_F(RosterWindow, AFailedOpenClearsTheCountIndexAndRecordLabels)
{
    m_folder.writeFile(u"sourcedata/broken.mdb", "this is no database");
    m_folder.writeFile(u"sourcedata/people.xlsx", "not converted");
    // Matters for the spreadsheet alone; the broken database fails in the data layer without any
    // process.
    m_scripted.setOutcome({false, false, 1});
    const char* files[] = {"sourcedata/broken.mdb", "sourcedata/people.xlsx"};
    start();
    for (const char* file : files) {
        SCOPED_TRACE(file);
        openRoster();
        TmainFrm& m = main();
        // Moving to the second record makes name and index differ from what a fresh opening shows,
        // so leftovers would be noticed.
        m.btnNextRec->click();
        ASSERT_EQ(m.lblName->text(), u"李四"_qs);
        ASSERT_EQ(m.lbRecIndex->text(), u"当前记录索引:2"_qs);
        m_messages.clear();
        openFile(m_folder.filePath(QString::fromUtf8(file)));
        EXPECT_EQ(m_messages.shown().size(), 1u);
        EXPECT_EQ(gridRows(), 0);
        EXPECT_EQ(m.lblCount->text(), u"0"_qs);
        // Record indexes are shown from 1, so 0 means that there is no record.
        EXPECT_EQ(m.lbRecIndex->text(), u"当前记录索引:0"_qs);
        for (const QLabel* label : {m.lblCode, m.lblName, m.lblSex, m.lbl1, m.lbl2})
            EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString();
    }
}

// A spreadsheet that does not exist is neither converted nor reported: the window just stays
// without a roster.
TEST_F(RosterWindow, MissingSpreadsheetEndsQuietly)
{
    start();
    openFile(m_folder.filePath(u"sourcedata/gone.xls"));
    for (const auto& call : m_scripted.calls())
        EXPECT_NE(call.kind, testsupport::ScriptedLauncher::Kind::Waited);
    EXPECT_TRUE(m_messages.shown().empty());
    EXPECT_EQ(gridRows(), 0);
}

// ---- table choice and refresh

TEST_F(RosterWindow, ChoosingATableListsItsColumnsAndAnUnknownNameRunsNothing)
{
    start();
    openRoster();
    TmainFrm& m = main();
    m.cbTableName->setEditText(u"other"_qs);
    m.cbTableNameChange();
    // The column lists are replaced, not extended: the roster's three names are gone. With the key
    // column cleared as well, the key edit is disabled.
    EXPECT_EQ(itemsOf(m.ComboBox5), (QStringList{u"bh"_qs, u"mc"_qs}));
    EXPECT_TRUE(m.ComboBox5->currentText().isEmpty());
    EXPECT_EQ(gridRows(), 1);
    EXPECT_EQ(m.lblCount->text(), u"1"_qs);
    EXPECT_FALSE(m.DBEdit1->isEnabled());

    // The text names no table of the source, so it is quoted back in a message and the column
    // lists are emptied.
    m.cbTableName->setEditText(u"other; delete from other"_qs);
    m.cbTableNameChange();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_TRUE(m_messages.last().text.contains(u"other; delete from other"_qs));
    EXPECT_EQ(m.ComboBox5->count(), 0);

    // A fresh connection reads the file itself: the single row of "other" is still there, so no
    // part of the typed text was executed.
    platform::db::Connection c;
    ASSERT_TRUE(c.open(u"Provider=VFPOLEDB;Data Source="_qs + m_folder.filePath(u"sourcedata")));
    platform::db::Query q(c);
    q.setSql(u"select * from other"_qs);
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.recordCount(), 1);
}

TEST_F(RosterWindow, RefreshShowsRowsAnotherProgramAddedAndStandsOnTheLast)
{
    start();
    openRoster();
    const QString table = m_folder.filePath(u"sourcedata/roster.dbf");
    // The row is appended by a separate Python process using its dbf module. The script stands in
    // double quotes for the shell, which is why its own strings use single quotes.
    const std::string script = "import dbf\n"
                               "t = dbf.Table('" +
                               QFile::encodeName(table).toStdString() +
                               "')\n"
                               "t.open(dbf.READ_WRITE)\n"
                               "t.append(('220102200001010011', '赵六', '女'))\n"
                               "t.close()\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str()), 0);
    main().btnRefresh->click();
    // Three rows plus the new one. The refresh ends on the last record, which is the one just
    // appended.
    EXPECT_EQ(gridRows(), 4);
    EXPECT_EQ(main().lblName->text(), u"赵六"_qs);
    EXPECT_EQ(main().lbRecIndex->text(), u"当前记录索引:4"_qs);
    EXPECT_TRUE(m_messages.shown().empty()) << messageTexts().join(u"|"_qs).toStdString();
}

// ---- browsing

TEST_F(RosterWindow, RecordButtonsStopAtBothEndsAndThePhotoFollows)
{
    start();
    openRoster();
    TmainFrm& m = main();
    const QString shotOriginal = u"_temp_shotoriginal_pic.jpg"_qs;

    // The file serves as a probe: a move to another record deletes the shot's temporary, while a
    // button that does nothing leaves it alone.
    m_folder.writeFile(shotOriginal, "shot");
    m.btnPrevRec->click(); // already on the first record: nothing happens
    EXPECT_EQ(m.lbRecIndex->text(), u"当前记录索引:1"_qs);
    EXPECT_TRUE(m_folder.exists(shotOriginal));

    m.btnNextRec->click(); // 李四 has no photo
    EXPECT_EQ(m.lblName->text(), u"李四"_qs);
    EXPECT_TRUE(m.lbPicName->text().isEmpty());
    EXPECT_TRUE(m.Image1->isHidden());
    EXPECT_FALSE(m_folder.exists(shotOriginal));

    m.btnLast->click(); // A003: its photo is a003.JPG
    EXPECT_EQ(m.lblCode->text(), u"A003"_qs);
    EXPECT_EQ(m.DBGrid1->currentIndex().row(), 2);
    EXPECT_TRUE(m.DBGrid1->selectionModel()->isRowSelected(2, QModelIndex())) << "the grid highlights the record";
    EXPECT_EQ(m.lbPicName->text(), u"a003.JPG"_qs);
    EXPECT_FALSE(m.Image1->isHidden());
    // Written again, since the moves before have deleted it. It must survive the next click
    // because the roster already stands on the last record.
    m_folder.writeFile(shotOriginal, "shot");
    m.btnNextRec->click();
    EXPECT_EQ(m.lbRecIndex->text(), u"当前记录索引:3"_qs);
    EXPECT_TRUE(m_folder.exists(shotOriginal));

    m.btnFirst->click();
    EXPECT_EQ(m.lblName->text(), u"张三"_qs);
    EXPECT_EQ(m.DBGrid1->currentIndex().row(), 0);

    // The grid moves the roster too.
    m.DBGrid1->setCurrentIndex(m.DBGrid1->model()->index(1, 0));
    // Grid and roster are tied both ways: the buttons move the grid's row, and choosing row 1 here
    // moves the record.
    EXPECT_EQ(m.lblName->text(), u"李四"_qs);
}

TEST_F(RosterWindow, PhotoButtonsWalkTheFolderAndMoveTheRosterToThePerson)
{
    start();
    TmainFrm& m = main();
    // Before any roster is open the window stands on the first of the two photos, so there is a
    // next one and no previous one.
    EXPECT_FALSE(m.btnPrev->isEnabled());
    EXPECT_TRUE(m.btnNext->isEnabled());
    openRoster();
    // Goes to the third person, whose photo is the second and last file. The steps below therefore
    // start from the end of the folder.
    m.btnLast->click();
    ASSERT_EQ(m.lblCode->text(), u"A003"_qs);

    // The photo leads here and the roster follows: the file name without its extension is looked
    // up in the key column.
    m.btnPrev->click(); // from a003.JPG to the first photo
    EXPECT_EQ(m.lbPicName->text(), u"110101199001011234.jpg"_qs);
    EXPECT_EQ(m.lblName->text(), u"张三"_qs);
    EXPECT_FALSE(m.btnPrev->isEnabled());
    EXPECT_TRUE(m.btnNext->isEnabled());

    m.btnNext->click(); // the name matches A003 ignoring case
    EXPECT_EQ(m.lbPicName->text(), u"a003.JPG"_qs);
    EXPECT_EQ(m.lblCode->text(), u"A003"_qs);
    EXPECT_TRUE(m.btnPrev->isEnabled());
    EXPECT_FALSE(m.btnNext->isEnabled());
}

// ---- search

TEST_F(RosterWindow, LoadedRowsAreSearchedByWholeValue)
{
    start();
    openRoster();
    TmainFrm& m = main();

    // The blanks around the text are dropped before comparing.
    search(u" 李四 "_qs);
    EXPECT_EQ(m.lblCode->text(), u"11010119851231567X"_qs);
    EXPECT_TRUE(m_messages.shown().empty());

    // The first character alone equals no whole name, so the search reports nothing found and the
    // current record stays.
    search(u"李"_qs);
    EXPECT_EQ(messageTexts(), QStringList{u"未找到满足条件的记录!"_qs});
    EXPECT_EQ(m.lblCode->text(), u"11010119851231567X"_qs);
    EXPECT_EQ(m_messages.last().caption, u"提示框"_qs);

    m_messages.clear();
    m.cbSelect->setEditText(u"sfzh"_qs);
    // Entered with the Return key instead of the button. The lower-case "a003" finds "A003", so
    // case is ignored.
    m.suiEdit1->setText(u"a003"_qs);
    m.suiEdit1KeyDown(Qt::Key_Return);
    EXPECT_EQ(m.lblName->text(), u"王五"_qs);

    // A column name made of blanks counts as none chosen, and the search asks for a field before
    // it looks at the text.
    m.cbSelect->setEditText(u" "_qs);
    search(u"王五"_qs);
    EXPECT_EQ(messageTexts(), QStringList{u"请选择查询字段!"_qs});
}

TEST_F(RosterWindow, WithoutARosterTheSearchLooksForAPhotoFile)
{
    start();
    TmainFrm& m = main();
    // No roster is open, so the text plus ".jpg" is looked for in the target folder. The hit
    // becomes the current photo, at position 0 of the photo list.
    search(u"110101199001011234"_qs);
    EXPECT_EQ(m.lbPicName->text(), u"110101199001011234.jpg"_qs);
    EXPECT_FALSE(m.Image1->isHidden());
    EXPECT_EQ(m.photoList.Cursor(), 0);

    // The second text would lead back to a photo that exists, yet it gets the same answer as an
    // unknown name: a text with a path in it is not followed.
    for (const QString& text : {u"nobody"_qs, u"../photos/110101199001011234"_qs}) {
        m_messages.clear();
        search(text);
        EXPECT_EQ(messageTexts(),
                  QStringList{u"没找到需要的像片，或像片路径不对，或可能是您打开数据库链接时的数据加载方式不对! "_qs})
            << text.toStdString();
    }
}

TEST_F(RosterWindow, ServerSearchShowsTheNameAndStoresTheOfferedPhoto)
{
    const QByteArray photo = jpeg(358, 441);
    common::transfer::TransferReply reply{0, u"孙七"_qs, u"Y"_qs, photo};
    // The listener has its whole answer ready before the window sends anything; the status 0 and
    // the "Y" come with a photo.
    testsupport::OneShotListener listener(*common::transfer::encodeReply(reply, common::transfer::CommandSearch));
    start();
    about().cbOpenCss->setChecked(true);
    about().sEdtIP->setText(u"127.0.0.1"_qs);
    // The port is read from the listener, so the window must be told after the listener exists and
    // before the search.
    about().sEdtPort->setText(listener.port());

    search(u"330101"_qs);
    TmainFrm& m = main();
    EXPECT_EQ(m.LblCSSinfo->text(), u"孙七"_qs);
    EXPECT_FALSE(m.LblCSSinfo->isHidden());
    EXPECT_EQ(m.foundOnServer, 1);
    // The photo is stored byte for byte as sent, not encoded anew, under the search text plus
    // ".jpg".
    EXPECT_EQ(m_folder.readFile(u"photos/330101.jpg"), photo);
    EXPECT_EQ(m.lbPicName->text(), u"330101.jpg"_qs);
    EXPECT_FALSE(m.Image1->isHidden());
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_F(RosterWindow, AnOfferedPhotoForASearchTextThatIsNoPlainFileNameIsNotKeptAndTheOperatorToldWhy)
{
    common::transfer::TransferReply reply{0, u"孙七"_qs, u"Y"_qs, jpeg(358, 441)};
    testsupport::OneShotListener listener(*common::transfer::encodeReply(reply, common::transfer::CommandSearch));
    start();
    about().cbOpenCss->setChecked(true);
    about().sEdtIP->setText(u"127.0.0.1"_qs);
    about().sEdtPort->setText(listener.port());

    // From the photos folder this text would lead one level up, to 330101.jpg in the program
    // folder itself. That is the place checked below.
    search(u"../330101"_qs);
    EXPECT_EQ(main().LblCSSinfo->text(), u"孙七"_qs);
    // The name is shown although the photo was not kept, but the search does not count as found on
    // the server.
    EXPECT_EQ(main().foundOnServer, 0);
    EXPECT_FALSE(m_folder.exists(u"330101.jpg"));
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().caption, u"提示框"_qs);
    EXPECT_TRUE(m_messages.last().text.startsWith(u"服务器中的照片不能保存到本地"_qs));
    EXPECT_TRUE(m_messages.last().text.contains(u"../330101"_qs));
}

TEST_F(RosterWindow, ServerSearchThatCannotConnectClearsThePhoto)
{
    QString port;
    {
        // The listener lives just long enough to give a port number; when the search runs, nobody
        // listens there any more.
        testsupport::OneShotListener gone{QByteArray()};
        port = gone.port();
    }
    start();
    about().cbOpenCss->setChecked(true);
    about().sEdtIP->setText(u"127.0.0.1"_qs);
    about().sEdtPort->setText(port);
    // Set as if an earlier search had succeeded, so that the failed one can be seen to take it
    // back.
    main().foundOnServer = 1;
    search(u"330101"_qs);
    EXPECT_EQ(main().LblCSSinfo->text(), u"连接服务器监听失败"_qs);
    EXPECT_EQ(main().foundOnServer, 0);
    EXPECT_TRUE(main().Image1->pixmap().isNull());
}

// ---- the data link

TEST_F(RosterWindow, DataLinkToAnOdbcSourceConnectsOnceTheLinkIsWritten)
{
    const QString source = odbcRoster();
    start();
    linkThroughDialog(source);
    TmainFrm& m = main();

    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(m_dialogs.shown()[0].title, u"数据链接属性"_qs);
    // The link is connected by the time the click returns: Timer2 has stopped and the tables are
    // listed, so the test need not wait.
    EXPECT_FALSE(m.Timer2->isActive());
    EXPECT_EQ(m.lblState->text(), u"数据源链接成功,请选择相应数据表名!"_qs);
    EXPECT_EQ(itemsOf(m.cbTableName), (QStringList{u"people"_qs, u"extra"_qs}));
    EXPECT_EQ(m.cbTableName->currentText(), u"people"_qs);
    // The link lists the key column in id, sfzh, xm, zp order, the BLOB column included, which is
    // the kind the image column asks for.
    EXPECT_EQ(itemsOf(m.ComboBox5), (QStringList{u"id"_qs, u"sfzh"_qs, u"xm"_qs, u"zp"_qs}));
    EXPECT_EQ(gridRows(), 3);
    EXPECT_EQ(m.ComboBox4->count(), 0) << "the third auxiliary column is not listed";
    EXPECT_EQ(m.rosterFromDataLink, 1);
    EXPECT_TRUE(m.rosterFileType.isEmpty());
    EXPECT_FALSE(m.cbImageStoreField->isHidden());
    EXPECT_FALSE(m.cbCanMody->isEnabled());

    const QString workingCopy = m_folder.filePath(u"sysroot/xwdata.udl");
    // The copy in sysroot equals the link file and can be read and written by its owner alone,
    // since a connection string may carry a password.
    EXPECT_EQ(m_folder.readFile(u"sysroot/xwdata.udl"), m_folder.readFile(u"xwdata.udl"));
    EXPECT_EQ(modeOf(workingCopy), 0600);
    EXPECT_TRUE(m_messages.shown().empty()) << messageTexts().join(u"|"_qs).toStdString();

    m.cbTableName->setEditText(u"extra"_qs);
    m.cbTableNameChange();
    // The table "extra" has one column and no rows, so an empty grid is its correct content here
    // and no failure.
    EXPECT_EQ(gridRows(), 0);
    EXPECT_EQ(itemsOf(m.ComboBox4), QStringList{u"a"_qs}) << "a table choice lists every column box";

    // Saved as a link: blank source lines and a copy of the link.
    m.suiButton1->click();
    auto lines = common::roster::readDataSourceLines(m_folder.filePath(u"dispPic/xwdata.ini"));
    ASSERT_TRUE(lines);
    // The first four lines are the marker for a link, two lines of a single blank in place of
    // connection and file type, and the table name. The connection itself goes into save.udl.
    EXPECT_EQ(lines->mid(0, 4), (QStringList{u"udllink"_qs, u" "_qs, u" "_qs, u"extra"_qs}));
    EXPECT_EQ(m_folder.readFile(u"dispPic/save.udl"), m_folder.readFile(u"xwdata.udl"));
}

TEST_F(RosterWindow, DataLinkRenewsThePrintWorkspaceAndTableChoicesOpenItsCodeTable)
{
    const QString source = odbcRoster();
    start();
    TmainFrm& m = main();
    EXPECT_FALSE(m.ADOConnection2.isOpen()) << "start-up points the print connection without opening it";
    EXPECT_TRUE(m.printWorkspaceConnection.endsWith(u"/temp.mdb;Persist Security Info=False"_qs))
        << m.printWorkspaceConnection.toStdString();
    // A stale working copy with rows of an earlier rebuild.
    ASSERT_TRUE(QFile::copy(m_folder.filePath(u"dispPic/temp.mdb"), m_folder.filePath(u"temp.mdb")));
    {
        // The block closes this connection before the link is made, so it does not hold the file
        // while the working copy is renewed.
        platform::db::Connection stale;
        ASSERT_TRUE(stale.open(m.printWorkspaceConnection));
        ASSERT_TRUE(stale.execute(u"INSERT INTO XWCode (fld0) VALUES ('old')"_qs));
    }

    linkThroughDialog(source);
    ASSERT_TRUE(m.ADOConnection2.isOpen());
    // The pointer is tested before it is used, because the table object exists only once it has
    // been opened.
    ASSERT_TRUE(m.ADOTable4 && m.ADOTable4->isOpen());
    EXPECT_EQ(m.ADOTable4->recordCount(), 0) << "the working copy is the template again";
    EXPECT_TRUE(m_messages.shown().empty()) << messageTexts().join(u"|"_qs).toStdString();

    // Each table choice opens the code table afresh.
    m.ADOTable4.reset();
    m.cbTableName->setEditText(u"extra"_qs);
    m.cbTableNameChange();
    ASSERT_TRUE(m.ADOTable4 && m.ADOTable4->isOpen());
}

TEST_F(RosterWindow, ThePlaceholderCoversTheGridWhileNoRosterIsOpen)
{
    start();
    TmainFrm& m = main();
    EXPECT_FALSE(m.memo->isHidden()) << "no roster at start";
    // The placeholder has exactly the grid's geometry, so showing it hides the grid completely.
    EXPECT_EQ(m.memo->geometry(), m.DBGrid1->geometry());
    openFile(m_folder.filePath(u"sourcedata/roster.dbf"));
    EXPECT_TRUE(m.memo->isHidden());
    // Closing the source directly, without any window command, is enough to bring the placeholder
    // back.
    m.roster.closeRoster();
    EXPECT_FALSE(m.memo->isHidden());
}

TEST_F(RosterWindow, CancelledDataLinkDialogLeavesTheRosterAsItWas)
{
    odbcRoster();
    start();
    openRoster();
    m_dialogs.nextResult(QDialog::Rejected);
    main().ToolButton2->click();
    EXPECT_FALSE(main().Timer2->isActive());
    EXPECT_FALSE(main().Timer1->isActive());
    EXPECT_EQ(main().cbTableName->currentText(), u"roster"_qs);
    EXPECT_EQ(gridRows(), 3);
    // The working copy of the link is written after the dialog is accepted, so a cancelled one
    // leaves none behind.
    EXPECT_FALSE(m_folder.exists(u"sysroot/xwdata.udl"));
    main().Timer2Timer(); // a late tick does nothing either
    EXPECT_EQ(gridRows(), 3);
}

TEST_F(RosterWindow, DataLinkThatFailsToConnectSaysSo)
{
    odbcRoster();
    start();
    // The link text is complete but names a driver that does not exist, so the dialog is accepted
    // and the failure comes when connecting.
    linkThroughDialog(u"DRIVER={NoSuchDriver};DATABASE=/nowhere"_qs);
    EXPECT_EQ(messageTexts(), QStringList{u"数据源链接失败,请检查数据链接的设置!"_qs});
    EXPECT_FALSE(main().Timer2->isActive());
    EXPECT_EQ(main().cbTableName->count(), 0);
}

TEST_F(RosterWindow, DataLinkSearchRunsInTheDatabaseWithWildcardsAsText)
{
    const QString source = odbcRoster();
    start();
    // Has to be set before the link is made. With it off, choosing a table lists the columns but
    // loads no rows, and lbRead stays visible until a search has run.
    main().loadAllData = 0;
    linkThroughDialog(source);
    TmainFrm& m = main();
    m.cbTableName->setEditText(u"people"_qs);
    m.cbTableNameChange();
    EXPECT_FALSE(m.lbRead->isHidden());
    EXPECT_EQ(gridRows(), 0);

    m.cbSelect->setEditText(u"xm"_qs);
    m.ComboBox5->setEditText(u"sfzh"_qs);
    // As plain text the percent sign occurs in one row, whose number is "2". As a wildcard it
    // would bring all three.
    search(u"%"_qs);
    EXPECT_EQ(gridRows(), 1);
    EXPECT_EQ(m.lblCount->text(), u"1"_qs);
    EXPECT_EQ(m.lblCode->text(), u"2"_qs);
    EXPECT_TRUE(m.lbRead->isHidden());

    // "50" occurs in the second and in the third name, once before the percent sign and once at
    // the start.
    search(u"50"_qs);
    EXPECT_EQ(gridRows(), 2);
    // An empty text sets no condition and loads the whole table.
    search(QString());
    EXPECT_EQ(gridRows(), 3);

    // The column text has to name a real column, so this one ends in a message instead of a
    // condition that is true for all rows.
    m.cbSelect->setEditText(u"xm or 1=1"_qs);
    m_messages.clear();
    search(u"x"_qs);
    EXPECT_EQ(m_messages.shown().size(), 1u);
}

// ---- the data-source settings

TEST_F(RosterWindow, SavedSettingsAreWrittenExactlyAndRestoredInANewSession)
{
    start();
    TmainFrm& m = main();
    // With no table open there is nothing to save: the operator is told so and no file appears.
    m.suiButton1->click();
    EXPECT_EQ(messageTexts(), QStringList{u"请连接需要的数据表!"_qs});
    EXPECT_FALSE(m_folder.exists(u"dispPic/xwdata.ini"));

    openRoster();
    m.suiButton1->click();
    EXPECT_EQ(m.lblState->text(), u"设置保存成功"_qs);
    const QString folder = m_folder.filePath(u"sourcedata");
    // The connection string as the connection reports it.
    const QByteArray expected = "file\r\n"
                                "Provider=VFPOLEDB;Data Source=" +
                                QFile::encodeName(folder) +
                                ";Password=;Collating Sequence=\r\n"
                                "dbf\r\nroster\r\nsfzh\r\nxm\r\nxb\r\n\r\n\r\n\r\nxm\r\n\r\n";
    EXPECT_EQ(m_folder.readFile(u"dispPic/xwdata.ini").toStdString(), expected.toStdString());
    EXPECT_EQ(modeOf(m_folder.filePath(u"dispPic/xwdata.ini")), 0600);

    // The forms are destroyed before new ones are built, as at a real program end. The folder
    // stays, so the new session knows just what was written.
    m_app.reset();
    start();
    TmainFrm& again = main();
    EXPECT_EQ(gridRows(), 0);
    // The second round restores on top of an open roster and must give the same result, with no
    // entry listed twice.
    for (int i = 0; i < 2; ++i) {
        again.ToolButton6->click();
        EXPECT_EQ(again.cbTableName->currentText(), u"roster"_qs);
        EXPECT_EQ(itemsOf(again.cbTableName), (QStringList{u"other"_qs, u"roster"_qs}));
        EXPECT_EQ(again.ComboBox5->currentText(), u"sfzh"_qs);
        EXPECT_EQ(again.ComboBox6->currentText(), u"xm"_qs);
        EXPECT_EQ(again.cbSelect->currentText(), u"xm"_qs);
        EXPECT_EQ(itemsOf(again.ComboBox1), (QStringList{u"sfzh"_qs, u"xm"_qs, u"xb"_qs}));
        EXPECT_EQ(gridRows(), 3);
        EXPECT_EQ(again.lblName->text(), u"张三"_qs);
        EXPECT_TRUE(again.cbCanMody->isEnabled());
        EXPECT_FALSE(again.cbCanMody->isChecked());
        EXPECT_EQ(again.rosterFileType, u"dbf"_qs);
    }
    // The one message is still the refusal from the start, so neither saving nor restoring said
    // anything.
    EXPECT_TRUE(m_messages.shown().size() == 1u);
}

TEST_F(RosterWindow, DefaultsInTheBackupFolderWinOverWhatWasSaved)
{
    start();
    openRoster();
    main().suiButton1->click();
    // The backup names another table than the saved file does, and its key column has blanks
    // around it that are trimmed on restoring.
    m_folder.writeGbkLines(u"UDLBAK/xwdata.ini", sourceLines(u"other"_qs, u" bh "_qs));
    main().ToolButton6->click();
    EXPECT_EQ(main().cbTableName->currentText(), u"other"_qs);
    EXPECT_EQ(main().ComboBox5->currentText(), u"bh"_qs);
    EXPECT_EQ(gridRows(), 1);
    // The defaults also replace the saved settings on disk, not just the choices on screen.
    EXPECT_EQ(m_folder.readFile(u"dispPic/xwdata.ini"), m_folder.readFile(u"UDLBAK/xwdata.ini"));
}

TEST_F(RosterWindow, RestoringAMissingTableStopsWithTheChoicesFilledIn)
{
    // A valid settings file whose table does not exist in the folder. The stored names are put
    // into the edit fields, but with no table to read, the column lists and the grid stay empty
    // and no message comes up.
    m_folder.writeGbkLines(u"dispPic/xwdata.ini", sourceLines(u"gone"_qs, u"sfzh"_qs));
    start();
    main().ToolButton6->click();
    EXPECT_EQ(main().cbTableName->currentText(), u"gone"_qs);
    EXPECT_EQ(main().ComboBox5->currentText(), u"sfzh"_qs);
    EXPECT_EQ(main().ComboBox5->count(), 0);
    EXPECT_EQ(gridRows(), 0);
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_F(RosterWindow, FieldGuardsWarnAboutNoAndNonBlobImageColumns)
{
    start();
    openRoster();
    TmainFrm& m = main();
    // "NO" passes while " no " is reported: the check trims the text but compares it in lower case
    // only.
    m.ComboBox5->setEditText(u"NO"_qs);
    m.ComboBox5Exit();
    EXPECT_TRUE(m_messages.shown().empty());
    m.ComboBox5->setEditText(u" no "_qs);
    m.ComboBox5Exit();
    EXPECT_EQ(messageTexts(), QStringList{u"no为关键字,容易引起程序出错,请修改字段名称!"_qs});

    m_messages.clear();
    // The column exists but holds text. The choice is reported and taken back, so it cannot be
    // used for storing pictures.
    m.cbImageStoreField->setEditText(u"xm"_qs);
    m.cbImageStoreFieldChange();
    EXPECT_EQ(messageTexts(), QStringList{u"该字段必须为IMAGE类型!"_qs});
    EXPECT_TRUE(m.cbImageStoreField->currentText().isEmpty());
}

} // namespace

namespace {

TEST_F(RosterWindow, PersonOfTheLastCardIsEnteredWhenTheSearchFindsNobody)
{
    const QString path = m_folder.filePath(u"sourcedata/cards.mdb");
    ASSERT_EQ(std::system(("sqlite3 '" + QFile::encodeName(path).toStdString() +
                           "' \"create table people (id integer primary key, sfzh text, xm text, xb text, mz text, "
                           "csrq text, zz text, fzjg text, qsrq text, yxqz text)\"")
                              .c_str()),
              0);
    // Names the columns for two of the card's details that have no box in the window: the issuing
    // authority goes to fzjg and the end of validity to yxqz.
    m_folder.writeGbkLines(u"idcardfield.ini", {u"[setting]"_qs, u"xwqfjg=fzjg"_qs, u"zzyxq=yxqz"_qs});
    start();
    about().cbAutoInDB->setChecked(true);
    openFile(path);
    TmainFrm& m = main();
    const std::pair<QComboBox*, const char16_t*> choices[] = {{m.ComboBox6, u"xm"},
                                                              {m.ComboBox1, u"xb"},
                                                              {m.ComboBox2, u"mz"},
                                                              {m.ComboBox3, u"csrq"},
                                                              {m.ComboBox4, u"zz"},
                                                              {m.cbSelect, u"sfzh"},
                                                              {m.ComboBox5, u"sfzh"}};
    // The boxes are filled in this order with the key column last, then its exit handler runs once
    // with the other choices in place.
    for (const auto& [box, column] : choices)
        box->setEditText(QString::fromUtf16(column));
    m.ComboBox5Exit();
    // The fields are set as a card read would leave them: name, number, sex, nationality, birth,
    // address, authority, start and end of validity. The number's check digit is not valid, which
    // shows that it is judged when a card is read and not on entering the person.
    m.idCardFields = {u"周八"_qs,
                      u"330102199901010011"_qs,
                      u"男"_qs,
                      u"汉"_qs,
                      u"19990101"_qs,
                      u"杭州市西湖区"_qs,
                      u"杭州市公安局"_qs,
                      u"20200101"_qs,
                      u"20400101"_qs};

    // Nobody in the empty table has this number, so the search enters the person instead of
    // reporting that nothing was found.
    search(u"330102199901010011"_qs);
    EXPECT_TRUE(m_messages.shown().empty()) << messageTexts().join(u"|"_qs).toStdString();

    // Reads the file over a connection of its own, so the rows are those really stored and not
    // those held by the window.
    auto readBack = [&] {
        platform::db::Connection c;
        EXPECT_TRUE(c.open(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_qs + path));
        platform::db::Query q(c);
        q.setSql(u"select sfzh, xm, xb, mz, csrq, zz, fzjg, qsrq, yxqz from people"_qs);
        EXPECT_TRUE(q.open());
        QList<QStringList> rows;
        for (q.first(); !q.eof(); q.next()) {
            QStringList row;
            for (int i = 0; i < q.fieldCount(); ++i)
                row.append(q.value(i).toString());
            rows.append(row);
        }
        return rows;
    };
    const QList<QStringList> rows = readBack();
    ASSERT_EQ(rows.size(), 1);
    // No column is named for the start of validity, so it is not stored.
    EXPECT_EQ(rows[0],
              (QStringList{u"330102199901010011"_qs,
                           u"周八"_qs,
                           u"男"_qs,
                           u"汉"_qs,
                           u"19990101"_qs,
                           u"杭州市西湖区"_qs,
                           u"杭州市公安局"_qs,
                           QString(),
                           u"20400101"_qs}));

    // With a naming column the grid does not show, a search without result does nothing.
    m.ComboBox5->setEditText(u"nosuch"_qs);
    search(u"999"_qs);
    EXPECT_TRUE(m_messages.shown().empty());
    // The card fields are still filled at this point, and yet no second row has been added.
    EXPECT_EQ(readBack().size(), 1);
}

} // namespace

namespace {

TEST_F(RosterWindow, TickedEditingPostsAnEditedCellAndARefusedValueIsReported)
{
    start();
    openRoster();
    TmainFrm& m = main();
    QAbstractItemModel* grid = m.DBGrid1->model();
    // Row 0, column 1: the first person's name.
    const QModelIndex name = grid->index(0, 1);
    EXPECT_FALSE(grid->flags(name) & Qt::ItemIsEditable);

    m.cbCanMody->click();
    ASSERT_TRUE(grid->flags(name) & Qt::ItemIsEditable);
    ASSERT_TRUE(grid->setData(name, u"张三丰"_qs));
    // setData() has only put the row into edit; the button posts it, and the connection below then
    // sees the new name in the file.
    m.btnSave->click();
    EXPECT_TRUE(m_messages.shown().empty()) << messageTexts().join(u"|"_qs).toStdString();
    {
        platform::db::Connection c;
        ASSERT_TRUE(c.open(u"Provider=VFPOLEDB;Data Source="_qs + m_folder.filePath(u"sourcedata")));
        platform::db::Query q(c);
        q.setSql(u"select xm from roster where sfzh = ?"_qs);
        q.setParams({u"110101199001011234"_qs});
        ASSERT_TRUE(q.open());
        EXPECT_EQ(q.fieldByName(u"xm"_qs).toString(), u"张三丰"_qs);
    }

    // A name the file's code page cannot hold is refused, and the row stays in edit.
    ASSERT_TRUE(grid->setData(name, u"张😀"_qs));
    m.btnSave->click();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().caption, u"信息"_qs);
    EXPECT_EQ(m_messages.last().text, u"无法保存数据,请确认数据的合法性"_qs);
    // The refused value is still in the pending edit, so the operator can correct it instead of
    // typing the row again.
    EXPECT_EQ(m.roster.query()->state(), platform::db::Query::State::Edit);
}

TEST_F(RosterWindow, SpreadsheetRefreshConvertsAgainAndAFailedConversionKeepsTheRoster)
{
    const QString book = startWithSpreadsheet();
    chooseFields();
    ASSERT_EQ(gridRows(), 3);

    // QFile::copy would refuse to replace the book, and the refresh would then convert the old one
    // again.
    QFile::remove(book);
    QFile::copy(testsupport::fixturePath(u"roster/people-more.xlsx"_qs), book);
    main().btnRefresh->click();
    EXPECT_EQ(gridRows(), 4);
    EXPECT_EQ(main().lblName->text(), u"钱九"_qs);
    EXPECT_EQ(main().lbRecIndex->text(), u"当前记录索引:4"_qs);

    // Saved and restored, the spreadsheet is converted again and opened as the conversion table.
    main().suiButton1->click();
    m_app.reset();
    // With the conversion table gone, the restored roster can come from nowhere but a new
    // conversion.
    QFile::remove(m_folder.filePath(u"temp.dbf"));
    start();
    main().ToolButton6->click();
    // After a restore the book's name is in the list as well; a freshly opened spreadsheet shows
    // it in the edit field alone.
    EXPECT_EQ(itemsOf(main().cbTableName), QStringList{u"people"_qs});
    EXPECT_EQ(main().rosterFileType, u"xls"_qs);
    EXPECT_EQ(gridRows(), 4);
    EXPECT_EQ(main().lblName->text(), u"张三"_qs);

    m_folder.writeFile(u"sourcedata/people.xlsx", "no longer a workbook");
    main().btnRefresh->click();
    EXPECT_EQ(messageTexts(), QStringList{ConversionFailed});
    // Unlike opening, which clears the window when the conversion fails, a failed refresh leaves
    // the four rows as they were.
    EXPECT_EQ(gridRows(), 4);
}

} // namespace

namespace {

TEST_F(RosterWindow, UnreadableSettingsAreReportedAndRestoreNothing)
{
    // One byte more than a settings file may have, which makes the reading fail whatever the
    // content is.
    m_folder.writeFile(u"dispPic/xwdata.ini", QByteArray(common::roster::MaxDataSourceFileSize + 1, 'x'));
    start();
    // The box offers OK and Cancel, and the answer has to be queued before the click that brings
    // it up.
    m_messages.answerNext(platform::ui::Answer::Cancel);
    main().ToolButton6->click();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().caption, u"File Error"_qs);
    EXPECT_EQ(m_messages.last().text, u"读取INI文件失败!"_qs);
    EXPECT_EQ(m_messages.last().buttons, platform::ui::MessageButtons::OkCancel);
    EXPECT_EQ(main().cbTableName->count(), 0);
    EXPECT_EQ(gridRows(), 0);
}

// The two launchers hand the current record over through entrydesk.ini and
// start their program from the program folder, without waiting for it.
TEST_F(RosterWindow, LaunchersHandTheCurrentRecordOverAndStartTheirProgram)
{
    start();
    m_folder.writeGbkLines(u"entrydesk.ini", {u"[other]"_qs, u"kept=1"_qs});
    const QString handOver = m_folder.filePath(u"entrydesk.ini");
    // The fallback "-" tells a key that is missing from one that is there with an empty value.
    auto handedOver = [&](QStringView key) {
        return platform::profile::getString(handOver, u"setting", key, u"-", 100);
    };
    auto lastStarted = [&] { return m_scripted.calls().back(); };

    // No key column yet: the last hand-over stays for the program to find.
    const size_t before = m_scripted.calls().size();
    main().btn2->click();
    ASSERT_EQ(m_scripted.calls().size(), before + 1);
    EXPECT_EQ(lastStarted().kind, testsupport::ScriptedLauncher::Kind::Detached);
    EXPECT_EQ(lastStarted().command.program, m_folder.filePath(u"entrydesk"));
    EXPECT_TRUE(lastStarted().command.arguments.isEmpty());
    // Nothing was written: the program is started all the same, but the hand-over has no name
    // field yet.
    EXPECT_EQ(handedOver(u"namefield"), u"-"_qs);

    // The first record, as the roster opens on it, then the next.
    openRoster();
    main().btn1->click();
    EXPECT_EQ(lastStarted().command.program, m_folder.filePath(u"formsheet"));
    EXPECT_EQ(handedOver(u"namefield"), u"sfzh"_qs);
    EXPECT_EQ(handedOver(u"idnum"), u"110101199001011234"_qs);
    main().btnNextRec->click();
    main().btn1->click();
    EXPECT_EQ(handedOver(u"idnum"), u"11010119851231567X"_qs);
    // The section that belongs to others survives the writing of the hand-over.
    EXPECT_EQ(platform::profile::getString(handOver, u"other", u"kept", u"", 10), u"1"_qs);

    // A program that cannot be started shows nothing; the hand-over is written.
    m_scripted.setFailure(u"not installed"_qs);
    // The move to the third record makes the number differ from the last one handed over, so it
    // proves that the file was written before the failed start.
    main().btnNextRec->click();
    main().btn2->click();
    EXPECT_EQ(handedOver(u"idnum"), u"A003"_qs);
    EXPECT_TRUE(m_messages.shown().empty());

    // A key column the roster lacks hands over an empty value, never the
    // last person's.
    main().ComboBox5->setEditText(u"nosuch"_qs);
    main().btn1->click();
    EXPECT_EQ(handedOver(u"namefield"), u"nosuch"_qs);
    // Empty and not "-": the key is present without a value, so the third person's number has been
    // overwritten.
    EXPECT_EQ(handedOver(u"idnum"), QString());
}

} // namespace

namespace {

// ---- identity cards on the reader

// The FoxPro roster with one more person whose identity number passes the
// check, a simulated reader on USB port 1001, and card reading switched on
// in the tools dialog. The roster is searched by its identity number column.
class CardReaderWindow : public RosterWindow
{
protected:
    void SetUp() override
    {
        // The base class makes the folder and the roster of three that the next steps add to. The
        // simulated reader must be in place before a test switches card reading on, because that
        // is when its port is looked for.
        RosterWindow::SetUp();
        SynSim_Reset();
        platform::db::Connection c;
        ASSERT_TRUE(c.open(u"Provider=VFPOLEDB;Data Source="_qs + m_folder.filePath(u"sourcedata")));
        ASSERT_TRUE(c.execute(u"insert into roster (sfzh, xm, xb) values (?, ?, ?)"_qs,
                              {u"11010519491231002X"_qs, u"钱九"_qs, u"女"_qs}));
        SynSim_SetReader(1001);
    }

    void TearDown() override
    {
        // The forms are destroyed here, while the simulated reader is still set up; it is reset
        // afterwards.
        RosterWindow::TearDown();
        SynSim_Reset();
    }

    // Starts with card reading on and the roster open, searched by `searchColumn`.
    void startReading(const QString& searchColumn = u"sfzh"_qs)
    {
        start();
        about().cbSynIDCard->setChecked(true);
        openRoster();
        // Set after openRoster(), which chooses xm as the search column and would overwrite an
        // earlier choice.
        main().cbSelect->setEditText(searchColumn);
    }

    static SynSimCard card(const char* name, const char* number)
    {
        // Value-initialised, so that a member not assigned below is empty instead of undefined.
        // Codes and dates are given in the card's own raw form; the tests check what the window
        // makes of them.
        SynSimCard c{};
        c.name = name;
        c.sexCode = "2";
        c.nationCode = "01";
        c.born = "19491231";
        c.address = "北京市朝阳区建国路88号";
        c.idNumber = number;
        c.grantDept = "北京市公安局朝阳分局";
        c.userLifeBegin = "20100101";
        c.userLifeEnd = "长期";
        return c;
    }

    static void lay(const SynSimCard& c) { ASSERT_EQ(SynSim_PutCard(&c), 1); }

    // Lets `seconds` of virtual time pass; the poll timer fires once a second
    // while it runs.
    void pass(int seconds)
    {
        // Time is moved by hand: the clock goes forward by one interval and the timer's signal is
        // raised directly. The clock also advances while the timer is stopped, so a held poll
        // still sees time pass.
        for (int i = 0; i < seconds; ++i) {
            m_clock.advance(std::chrono::milliseconds(main().TmrID->interval()));
            if (main().TmrID->isActive())
                QMetaObject::invokeMethod(main().TmrID, "timeout");
        }
    }

    // The roster's rows as the file holds them: identity number, name, sex.
    QList<QStringList> rosterRows()
    {
        platform::db::Connection c;
        EXPECT_TRUE(c.open(u"Provider=VFPOLEDB;Data Source="_qs + m_folder.filePath(u"sourcedata")));
        platform::db::Query q(c);
        q.setSql(u"select sfzh, xm, xb from roster"_qs);
        EXPECT_TRUE(q.open());
        QList<QStringList> rows;
        for (q.first(); !q.eof(); q.next())
            rows.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toString()});
        return rows;
    }

    QString messages() const { return messageTexts().join(u"|"_qs); }

    // Nine empty strings, the state of the fields when no card has been read.
    const std::array<QString, 9> NoCard{};
};

TEST_F(CardReaderWindow, CardFillsTheFieldsAndFindsItsPerson)
{
    startReading();
    TmainFrm& m = main();
    // The port the simulator was given has been found, and the poll and its label run because of
    // it.
    EXPECT_EQ(m.idReaderPort, 1001);
    EXPECT_TRUE(m.TmrID->isActive());
    EXPECT_FALSE(m.LblShowID->isHidden());

    lay(card("钱九", "11010519491231002X"));
    pass(1);
    const std::array<QString, 9> expected{u"钱九"_qs,
                                          u"11010519491231002X"_qs,
                                          u"女"_qs,
                                          u"汉"_qs,
                                          u"1949-12-31"_qs,
                                          u"北京市朝阳区建国路88号"_qs,
                                          u"北京市公安局朝阳分局"_qs,
                                          u"2010.01.01"_qs,
                                          u"长期"_qs};
    // The raw values are translated on the way: sex code "2" and nation code "01" become words,
    // "19491231" becomes "1949-12-31", "20100101" becomes "2010.01.01", and an end of validity
    // that is no date is taken as it is.
    EXPECT_EQ(m.idCardFields, expected);
    EXPECT_EQ(m.suiEdit1->text(), u"11010519491231002X"_qs);
    EXPECT_EQ(m.lblName->text(), u"钱九"_qs);
    EXPECT_EQ(m.lblCode->text(), u"11010519491231002X"_qs);
    EXPECT_TRUE(m_messages.shown().empty()) << messages().toStdString();
    EXPECT_EQ(SynSim_OpenPortCount(), 0) << "the port is closed after every read";
    EXPECT_TRUE(m.TmrID->isActive()) << "the poll goes on";

    // The card taken away: the next tick empties the fields and searches nothing.
    SynSim_RemoveCard();
    m.suiEdit1->setText(u"typed"_qs);
    pass(1);
    EXPECT_EQ(m.idCardFields, NoCard);
    EXPECT_EQ(m.suiEdit1->text(), u"typed"_qs);
    // One read for each of the two seconds: the second took place and found no card.
    EXPECT_EQ(SynSim_CallCount("Syn_ReadMsg"), 2u);
}

// A card left on the reader is searched for again every second; its person is
// entered into the roster once, whichever column the search looks in.
class NewPersonEntry : public CardReaderWindow, public ::testing::WithParamInterface<const char16_t*>
{
};

TEST_P(NewPersonEntry, IsEnteredOnceWhileTheCardStays)
{
    startReading(QString::fromUtf16(GetParam()));
    about().cbAutoInDB->setChecked(true);
    lay(card("周八", "330102199901010018"));
    // Three ticks mean three reads and three searches. When the search column is xm, the number
    // matches no name at all, so entering after each miss would give seven rows instead of the
    // five expected.
    pass(3);
    EXPECT_TRUE(m_messages.shown().empty()) << messages().toStdString();
    EXPECT_EQ(SynSim_CallCount("Syn_ReadMsg"), 3u);
    const QList<QStringList> rows = rosterRows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.last(), (QStringList{u"330102199901010018"_qs, u"周八"_qs, u"女"_qs}));
    EXPECT_EQ(gridRows(), 5);
    EXPECT_EQ(main().lblCode->text(), u"330102199901010018"_qs);
}

// The column name becomes the ending of the test's name. gtest accepts only letters, digits and
// underscores there, and the endings must differ.
INSTANTIATE_TEST_SUITE_P(CardReaderWindow, NewPersonEntry, ::testing::Values(u"sfzh", u"xm"), [](const auto& test) {
    return QString::fromUtf16(test.param).toStdString();
});

TEST_F(CardReaderWindow, NoReaderNoPoll)
{
    // Port 0 means no reader, so switching card reading on finds nothing and starts no poll.
    SynSim_SetReader(0);
    startReading();
    TmainFrm& m = main();
    EXPECT_EQ(m.idReaderPort, 0);
    EXPECT_FALSE(m.TmrID->isActive());
    EXPECT_TRUE(m.LblShowID->isHidden());
    EXPECT_TRUE(m_messages.shown().empty());
    // Called directly, as a late tick would be: without a reader port it must not even try to open
    // one.
    m.TmrIDTimer();
    EXPECT_EQ(SynSim_CallCount("Syn_OpenPort"), 0u);
}

// No card, a card that cannot be read, a port that does not open: the fields
// stay empty and the tick does nothing more; the port is closed each time.
TEST_F(CardReaderWindow, ReadsThatFailLeaveTheFieldsEmpty)
{
    startReading();
    TmainFrm& m = main();
    // 44 bytes in place of a card's data. The lambda below takes them by reference, so the array
    // has to stay alive until the cases have run.
    const QByteArray cut = QByteArray::fromHex("0001ff00") + QByteArray(40, 'x');
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        // 2 when the port opened but no card could be read, 3 when the port itself did not open.
        int status;
    };
    const Case cases[] = {
        {"no card", [] { SynSim_RemoveCard(); }, 2},
        {"read error", [] { SynSim_FailCall("Syn_ReadMsg", 1); }, 2},
        {"cut card data",
         [&cut] { SynSim_PutChip(reinterpret_cast<const uint8_t*>(cut.constData()), static_cast<size_t>(cut.size())); },
         2},
        {"port does not open", [] { SynSim_FailCall("Syn_OpenPort", 1); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with a good card on the reader and then spoils one thing, so nothing
        // but that one thing explains the outcome.
        lay(card("钱九", "11010519491231002X"));
        c.arrange();
        std::array<QString, 9> fields;
        EXPECT_EQ(m.ReadIdCard(fields), c.status);
        // Counted after the direct call above, so the one further close expected below belongs to
        // the tick. It is expected even where opening the port failed.
        const uint32_t closes = SynSim_CallCount("Syn_ClosePort");
        m.suiEdit1->setText(u"typed"_qs);
        pass(1);
        EXPECT_EQ(m.idCardFields, NoCard);
        EXPECT_EQ(m.suiEdit1->text(), u"typed"_qs);
        EXPECT_EQ(SynSim_CallCount("Syn_ClosePort"), closes + 1);
        EXPECT_EQ(SynSim_OpenPortCount(), 0);
        // The failures stay switched on until they are cleared, which let both the direct call and
        // the tick meet them. Here they are lifted for the next case.
        SynSim_FailCall("Syn_ReadMsg", 0);
        SynSim_FailCall("Syn_OpenPort", 0);
    }
    EXPECT_TRUE(m_messages.shown().empty()) << messages().toStdString();
    EXPECT_EQ(rosterRows().size(), 4);
}

// A number that fails the identity number check is a misread: it is neither
// searched for nor entered, also when the reader leaves its fields without
// their terminating zero.
TEST_F(CardReaderWindow, CardWhoseNumberFailsTheCheckIsIgnored)
{
    startReading();
    about().cbAutoInDB->setChecked(true);
    TmainFrm& m = main();
    m.suiEdit1->setText(u"typed"_qs);

    // The check digit is wrong: the weighted sum of the first 17 digits is 169, and 169 mod 11 = 4
    // calls for a final 8, not 2.
    lay(card("周八", "330102199901010012"));
    pass(1);
    EXPECT_EQ(m.idCardFields, NoCard);
    EXPECT_EQ(m.suiEdit1->text(), u"typed"_qs);

    // The same person with the correct final 8, so this time the missing terminator alone makes
    // the read useless.
    lay(card("周八", "330102199901010018"));
    SynSim_SetUnterminated(1);
    pass(1);
    EXPECT_EQ(m.idCardFields, NoCard);
    EXPECT_EQ(m.suiEdit1->text(), u"typed"_qs);
    EXPECT_EQ(rosterRows().size(), 4);
    EXPECT_TRUE(m_messages.shown().empty()) << messages().toStdString();

    // Without a card read, a search that finds nobody enters nobody.
    search(u"nobody"_qs);
    EXPECT_EQ(messageTexts(), QStringList{u"未找到满足条件的记录!"_qs});
    EXPECT_EQ(rosterRows().size(), 4);
}

// Names and addresses with characters beyond GB 2312 and an address that
// fills its field go into the roster as the card holds them.
TEST_F(CardReaderWindow, GbkTextsOfTheCardReachTheRoster)
{
    startReading();
    about().cbAutoInDB->setChecked(true);
    const QString address = u"新疆维吾尔自治区乌鲁木齐市天山区喆镕路一二三四五六七八九十一二三四五号"_qs;
    // Guards the test itself: 35 characters are what it takes to fill the address field, and an
    // edited text would otherwise pass unnoticed.
    ASSERT_EQ(address.size(), 35);
    SynSimCard c = card("朱镕喆", "65010219800202001X");
    // Kept in a variable because constData() points into it; a temporary would be gone before the
    // card is laid.
    const QByteArray utf8Address = address.toUtf8();
    c.address = utf8Address.constData();
    c.nationCode = "29";
    lay(c);
    pass(1);
    TmainFrm& m = main();
    EXPECT_EQ(m.idCardFields[0], u"朱镕喆"_qs);
    EXPECT_EQ(m.idCardFields[3], u"柯尔克孜"_qs);
    EXPECT_EQ(m.idCardFields[5], address);
    EXPECT_TRUE(m_messages.shown().empty()) << messages().toStdString();
    const QList<QStringList> rows = rosterRows();
    // The four persons of the fixture plus the new one, which stands last.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.last().mid(0, 2), (QStringList{u"65010219800202001X"_qs, u"朱镕喆"_qs}));
}

// While a shot, a naming dialog or a save holds the poll, no card moves the
// current record; the poll comes back when the last hold ends, unless card
// reading was switched off meanwhile. A tick that shows a message box holds
// the poll itself while the box is open.
TEST_F(CardReaderWindow, HeldPollReadsNoCard)
{
    startReading();
    TmainFrm& m = main();
    lay(card("钱九", "11010519491231002X"));
    {
        // The returned object is the hold itself, and its destruction ends it. It needs a name: a
        // discarded result would release the poll at once.
        const auto shot = m.pauseIdPoll();
        {
            const auto naming = m.pauseIdPoll();
            EXPECT_FALSE(m.TmrID->isActive());
        }
        // The inner hold is gone but the outer one still counts, so the poll stays off.
        EXPECT_FALSE(m.TmrID->isActive());
        // A tick called by hand does nothing either, so the hold does not rest on the stopped
        // timer alone.
        m.TmrIDTimer();
        pass(2);
        EXPECT_EQ(SynSim_CallCount("Syn_ReadMsg"), 0u);
        EXPECT_EQ(m.lblName->text(), u"张三"_qs);
    }
    EXPECT_TRUE(m.TmrID->isActive());
    // The card has lain there all the time; the first tick after the hold reads it and moves the
    // roster to its person.
    pass(1);
    EXPECT_EQ(m.lblName->text(), u"钱九"_qs);

    {
        const auto save = m.pauseIdPoll();
        // Switched off during the hold. When the hold ends it must not restart a poll nobody wants
        // any more, and the reader port is forgotten too.
        about().cbSynIDCard->setChecked(false);
    }
    EXPECT_FALSE(m.TmrID->isActive());
    EXPECT_EQ(m.idReaderPort, 0);

    about().cbSynIDCard->setChecked(true);
    // This person is not in the roster, and entering new persons is not switched on in this test,
    // so the tick ends in the message box.
    lay(card("周八", "330102199901010018"));
    pass(1);
    EXPECT_EQ(messageTexts(), QStringList{u"未找到满足条件的记录!"_qs});
    EXPECT_TRUE(m.TmrID->isActive()) << "the poll is back after the box";
}

} // namespace
