// libgridbook.so through its exports, loaded with dlopen as a caller loads
// it, in a process with a QApplication: books written and read back by our
// reader and by xlrd, workbooks of xlwt, lying and truncated files.
#include "GridBookApi.h"
#include "tests/support/LibraryExports.h"
#include "tests/support/XlsOracle.h"

#include "platform/sheetio/BookFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

using gridbooktest::GridBookApi;

// Its count is compared with the export list, so the C side and the C++ list have to agree.
extern "C" size_t xw_c_gridbook_exports(void);

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

std::string json(const QJsonValue& value)
{
    // QJsonDocument takes only an array or an object at its top, so the value is wrapped in an
    // array: [2,0,1] becomes "[[2,0,1]]". Expected and actual values go through the same wrapping,
    // and a failed comparison prints both as text.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file, so callers assert
    // that the bytes are not empty before relying on them.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // ASSERT_TRUE returns from this helper only, which therefore has to be void. The calling test
    // goes on after the recorded failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed when the object goes out of scope, so the bytes are written out before
    // the library opens the same path.
    file.write(bytes);
}

// One export call with the value expected when it fails. The common int64_t result lets numbers,
// flags and text lengths share one table.
struct FailureCase
{
    const char* name;
    std::function<int64_t()> call;
    int64_t failure;
};

int64_t textLength(const char* text)
{
    // Text exports are judged by length, so an empty text counts as failure 0. The pointer must
    // not be null, which strlen cannot take.
    return static_cast<int64_t>(std::strlen(text));
}

// Every cell getter at (column, row) with the value it gives on failure.
std::vector<FailureCase> cellGetters(GridBookApi& api, int column, int row)
{
    // The lambdas run after this function has returned. Column and row are therefore copied into
    // them, while api may be a reference because the object lives as long as the process.
    const auto text = textLength;
    // Numbers fail with -1 because 0 can be a real answer, such as the end column of cell (0, 0).
    // Flags fail with 0 and texts with an empty string.
    return {
        {"GetCellText", [=, &api] { return text(api.GetCellText(column, row)); }, 0},
        {"GetCellDisplayText", [=, &api] { return text(api.GetCellDisplayText(column, row)); }, 0},
        {"GetCellEndCol", [=, &api] { return api.GetCellEndCol(column, row); }, -1},
        {"GetCellEndRow", [=, &api] { return api.GetCellEndRow(column, row); }, -1},
        {"GetFontName", [=, &api] { return text(api.GetFontName(column, row)); }, 0},
        {"GetFontSize", [=, &api] { return api.GetFontSize(column, row); }, -1},
        {"GetFontColor", [=, &api] { return api.GetFontColor(column, row); }, -1},
        {"GetCharset", [=, &api] { return api.GetCharset(column, row); }, -1},
        {"GetBold", [=, &api] { return api.GetBold(column, row); }, 0},
        {"GetItalic", [=, &api] { return api.GetItalic(column, row); }, 0},
        {"GetUnderline", [=, &api] { return api.GetUnderline(column, row); }, 0},
        {"GetStrikeOut", [=, &api] { return api.GetStrikeOut(column, row); }, 0},
        {"GetWordBreak", [=, &api] { return api.GetWordBreak(column, row); }, 0},
        {"GetHorzTextAlign", [=, &api] { return api.GetHorzTextAlign(column, row); }, -1},
        {"GetVertTextAlign", [=, &api] { return api.GetVertTextAlign(column, row); }, -1},
        {"GetLeftBorder", [=, &api] { return api.GetLeftBorder(column, row); }, -1},
        {"GetTopBorder", [=, &api] { return api.GetTopBorder(column, row); }, -1},
        {"GetRightBorder", [=, &api] { return api.GetRightBorder(column, row); }, -1},
        {"GetBottomBorder", [=, &api] { return api.GetBottomBorder(column, row); }, -1},
        {"GetLeftColor", [=, &api] { return api.GetLeftColor(column, row); }, -1},
        {"GetTopColor", [=, &api] { return api.GetTopColor(column, row); }, -1},
        {"GetRightColor", [=, &api] { return api.GetRightColor(column, row); }, -1},
        {"GetBottomColor", [=, &api] { return api.GetBottomColor(column, row); }, -1},
        {"GetFillStyle", [=, &api] { return api.GetFillStyle(column, row); }, -1},
        {"GetBackgroundColor", [=, &api] { return api.GetBackgroundColor(column, row); }, -1},
        {"GetForegroundColor", [=, &api] { return api.GetForegroundColor(column, row); }, -1},
    };
}

// Sets every attribute of a cell through its setter: 宋体 14 pt in red, GBK,
// bold, italic, underlined, struck out, wrapped, centred at the top, lines
// thin, medium, dash-dot and double in blue, green, 8 and 20, a solid
// yellow fill.
void setEveryAttribute(GridBookApi& api, int column, int row)
{
    api.SetFontName(column, row, "宋体");
    api.SetFontSize(column, row, 14);
    // Colours are passed as decimal text holding a colour index, while the getters return the
    // index as a number.
    api.SetFontColor(column, row, "10");
    api.SetCharset(column, row, 134);
    api.SetBold(column, row, 1);
    api.SetItalic(column, row, 1);
    api.SetUnderline(column, row, 1);
    api.SetStrikeOut(column, row, 1);
    api.SetWordBreak(column, row, 1);
    api.SetHorzTextAlign(column, row, GRIDBOOK_HA_CENTER);
    api.SetVertTextAlign(column, row, GRIDBOOK_VA_TOP);
    // The four sides get four different styles, and below four different colours, so that a mix-up
    // of two sides shows in the comparison.
    api.SetLeftBorder(column, row, 1);
    api.SetTopBorder(column, row, 2);
    api.SetRightBorder(column, row, 9);
    api.SetBottomBorder(column, row, 6);
    api.SetLeftColor(column, row, "12");
    api.SetTopColor(column, row, "17");
    api.SetRightColor(column, row, "8");
    api.SetBottomColor(column, row, "20");
    // No fill style is set here. The tests that expect GRIDBOOK_FS_SOLID afterwards rely on the
    // background colour alone making the fill solid.
    api.SetBackgroundColor(column, row, "13"); // a solid fill in yellow
}

// Gives each test a new book and a temporary folder of its own. The exports take no handle and
// work on the one current book of the process, so SetUp has to create it before any other call.
// TearDown frees it, and a test that has already freed it does no harm, since the export then just
// returns 0.
class GridBookTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(api.CreateObject(), 1); }
    void TearDown() override { api.FreeObject(); }

    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // The caller passes constData() of this temporary straight to an export, which works because
    // the temporary lives until the whole call has ended.
    QByteArray pathBytes(const char* name) const { return path(name).toUtf8(); }

    // The returned text is copied into a QString at once, so that several results can be compared
    // with each other.
    QString cellText(int column, int row) const { return GridBookApi::text(api.GetCellText(column, row)); }
    QString caption(int index) const { return GridBookApi::text(api.GetSheetCaption(index)); }

    // The first sheet of a workbook as xlrd reads it.
    QJsonObject xlrdSheet(const char* name, int index = 0) const
    {
        // xlrd reads the saved file independently of the library, so a mistake made alike by the
        // library's writer and reader is still noticed.
        return testsupport::readWithXlrd(path(name)).value(QStringLiteral("sheets")).toArray()[index].toObject();
    }

    GridBookApi& api = GridBookApi::get();
    QTemporaryDir m_dir;
};

} // namespace

TEST(GridBookExports, AreExactlyTheSeventyFunctions)
{
    const std::set<std::string> exported = testsupport::exportedFunctions("libgridbook.so");
    const std::set<std::string> expected(std::begin(gridbooktest::GridBookExports),
                                         std::end(gridbooktest::GridBookExports));
    // The expected names form a set, so a name listed twice would bring the count below 70.
    EXPECT_EQ(expected.size(), 70u);
    EXPECT_EQ(xw_c_gridbook_exports(), expected.size()) << "the header compiles as C";
    // Comparing whole sets fails in both directions, for an export that is not listed and for a
    // listed one that is not exported.
    EXPECT_EQ(exported, expected);
}

TEST(GridBookWithoutWindow, EveryExportFailsWithItsFailureValue)
{
    GridBookApi& api = GridBookApi::get();
    // An earlier test may or may not have left a window, so this result is ignored. The 0 from the
    // second call proves that none is left.
    api.FreeObject();
    EXPECT_EQ(api.FreeObject(), 0);
    QTemporaryDir dir;
    const QByteArray file = dir.filePath(QStringLiteral("book.xls")).toUtf8();

    const auto text = textLength;
    // The sheet count fails with 0, but the active index and the column and row counts fail with
    // -1, since 0 is a valid index and also the count of an empty sheet.
    std::vector<FailureCase> cases = {
        {"showObject", [&] { return api.showObject(); }, 0},
        {"LoadFromExcel", [&] { return api.LoadFromExcel(file.constData()); }, 0},
        {"GetSheetCount", [&] { return api.GetSheetCount(); }, 0},
        {"GetActiveSheetIndex", [&] { return api.GetActiveSheetIndex(); }, -1},
        {"GetSheetCaption", [&] { return text(api.GetSheetCaption(0)); }, 0},
        {"InsertSheet", [&] { return api.InsertSheet("x"); }, 0},
        {"GetColCount", [&] { return api.GetColCount(0); }, -1},
        {"GetRowCount", [&] { return api.GetRowCount(0); }, -1},
        {"GetColWidth", [&] { return api.GetColWidth(0); }, -1},
        {"GetRowHeight", [&] { return api.GetRowHeight(0); }, -1},
        {"MyOpenDialog", [&] { return text(api.MyOpenDialog("/tmp", "t", "All|*.*", "xls", 1)); }, 0},
    };
    // The cell getters join the same table. They are moved out of the temporary vector, which is
    // why the loop variable is not const.
    for (FailureCase& c : cellGetters(api, 0, 0))
        cases.push_back(std::move(c));
    for (const FailureCase& c : cases)
        EXPECT_EQ(c.call(), c.failure) << c.name;

    // The functions without a result do nothing, and nothing of what they did shows afterwards.
    api.SaveToExcel(file.constData());
    // These calls return nothing, so their effect is looked for later: the book created below must
    // have one sheet, no used columns and no bold cell.
    api.SetActiveSheetIndex(0);
    api.SetSheetCaption(0, "x");
    api.DeleteSheet(0);
    api.DeleteAllSheet();
    api.SetColWidth(0, 3, 100);
    api.SetRowHeight(0, 3, 100);
    api.SetCellText(0, 0, "x");
    api.SetCellEndColRow(0, 0, 1, 1);
    setEveryAttribute(api, 0, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("book.xls"))));
    ASSERT_EQ(api.CreateObject(), 1);
    EXPECT_EQ(api.GetSheetCount(), 1);
    EXPECT_EQ(api.GetColCount(0), 0);
    EXPECT_EQ(api.GetBold(0, 0), 0);
    // The 1 confirms that there was a window to free, and the process is left without one.
    EXPECT_EQ(api.FreeObject(), 1);
}

TEST_F(GridBookTest, CellGettersFailOffTheSheetAndWithoutSheets)
{
    // With a text at (0, 0), a getter that pulled a bad position back to the first cell would
    // return length 1 instead of 0.
    api.SetCellText(0, 0, "x");
    // Columns run from 0 to 255 and rows from 0 to 65535, so 256 and 65536 are the first ones
    // outside. The last pair tries both ends of the integer range.
    for (const auto& [column, row] : {std::pair{-1, 0}, {0, -1}, {256, 0}, {0, 65536}, {INT32_MIN, INT32_MAX}}) {
        for (const FailureCase& c : cellGetters(api, column, row))
            EXPECT_EQ(c.call(), c.failure) << c.name << " at " << column << "," << row;
    }
    // Without a sheet even (0, 0), valid a moment ago, has to give the failure values.
    api.DeleteAllSheet();
    for (const FailureCase& c : cellGetters(api, 0, 0))
        EXPECT_EQ(c.call(), c.failure) << c.name << " without sheets";
}

TEST_F(GridBookTest, ANewBookHasOneEmptySheetAndAWindowToShow)
{
    EXPECT_EQ(api.GetSheetCount(), 1);
    EXPECT_EQ(caption(0), QStringLiteral("Sheet1"));
    EXPECT_EQ(api.GetActiveSheetIndex(), 0);
    // Both counts are 0 although the cells can already be asked for their font: an untouched cell
    // answers with the defaults, here Arial in 10 points.
    EXPECT_EQ(api.GetColCount(0), 0);
    EXPECT_EQ(api.GetRowCount(0), 0);
    // The std::string on the right makes this compare characters. Two char pointers would be
    // compared by address.
    EXPECT_EQ(api.GetFontName(0, 0), std::string("Arial"));
    EXPECT_EQ(api.GetFontSize(0, 0), 10);
    EXPECT_EQ(api.showObject(), 1);
    // A second window replaces the first, with a new book.
    api.SetCellText(0, 0, "old");
    // Called without FreeObject first: the old book goes with its window, and its text must not
    // show in the new one.
    EXPECT_EQ(api.CreateObject(), 1);
    EXPECT_EQ(cellText(0, 0), QString());
}

TEST_F(GridBookTest, SheetsAreInsertedActivatedRenamedAndDeleted)
{
    EXPECT_EQ(api.InsertSheet("名单"), 1);
    EXPECT_EQ(api.InsertSheet("third"), 1);
    EXPECT_EQ(api.GetSheetCount(), 3);
    // A new sheet goes to the end and becomes the active one, so after two insertions the index is
    // 2.
    EXPECT_EQ(api.GetActiveSheetIndex(), api.GetSheetCount() - 1);
    EXPECT_EQ(caption(1), utf8("名单"));

    api.SetActiveSheetIndex(1);
    EXPECT_EQ(api.GetActiveSheetIndex(), 1);
    // With three sheets, 3 and -1 are just outside the range, and both calls must leave sheet 1
    // active.
    api.SetActiveSheetIndex(3);
    api.SetActiveSheetIndex(-1);
    EXPECT_EQ(api.GetActiveSheetIndex(), 1);
    // Cell calls work on the active sheet. This text marks the sheet so that it can be recognised
    // after its index has changed.
    api.SetCellText(0, 0, "on the second sheet");

    // Captions the file format cannot hold are refused, also for renaming.
    for (const char* bad :
         {"", "a/b", "a\\b", "a:b", "a?b", "a*b", "a[b]", "0123456789012345678901234567890x", "THIRD", "Sheet1"}) {
        SCOPED_TRACE(bad);
        // The long caption has 32 characters, one more than the 31 allowed. "THIRD" is refused
        // because "third" exists and case does not count, and "Sheet1" because the first sheet
        // bears it.
        EXPECT_EQ(api.InsertSheet(bad), 0);
        api.SetSheetCaption(1, bad);
        EXPECT_EQ(caption(1), utf8("名单"));
    }
    EXPECT_EQ(GridBookApi::text(api.GetSheetCaption(3)), QString());
    api.SetSheetCaption(1, "花名册");
    EXPECT_EQ(caption(1), utf8("花名册"));
    api.SetSheetCaption(1, "花名册"); // its own caption again is fine
    EXPECT_EQ(caption(1), utf8("花名册"));

    // Removing sheet 0 moves the active sheet from index 1 to 0, and the marker text proves that
    // it is still the same sheet.
    api.DeleteSheet(0);
    EXPECT_EQ(api.GetSheetCount(), 2);
    EXPECT_EQ(caption(0), utf8("花名册"));
    EXPECT_EQ(api.GetActiveSheetIndex(), 0) << "the active sheet stays the same sheet";
    EXPECT_EQ(cellText(0, 0), QStringLiteral("on the second sheet"));
    api.DeleteSheet(5);
    EXPECT_EQ(api.GetSheetCount(), 2);

    api.DeleteAllSheet();
    EXPECT_EQ(api.GetSheetCount(), 0);
    EXPECT_EQ(api.GetActiveSheetIndex(), -1);
    EXPECT_EQ(api.GetColCount(0), -1);
    EXPECT_EQ(cellText(0, 0), QString());
    EXPECT_EQ(api.GetFontSize(0, 0), -1);
    EXPECT_EQ(api.GetBold(0, 0), 0);
    EXPECT_EQ(api.GetCellEndCol(0, 0), -1);
    // A book emptied of its sheets can be used again: the inserted sheet becomes active at index
    // 0.
    EXPECT_EQ(api.InsertSheet("new"), 1);
    EXPECT_EQ(api.GetActiveSheetIndex(), 0);
}

TEST_F(GridBookTest, CellTextsKeepEveryCharacterAndNumbersStayExact)
{
    // A text is to be stored as a number only if the number gives back the same text. "18" and
    // "-2.5" do, but "0123" would return as 123 and "1.50" as 1.5. The 18-digit text has more
    // digits than a double can keep exactly, and " 7" would lose its blank.
    struct Case
    {
        const char* text;
        int xlrdType; // 1 text, 2 number
    };
    // clang-format off
    const Case cases[] = {
        {"张三", 1}, {"18", 2}, {"-2.5", 2}, {"0123", 1}, {"1.50", 1},
        {"110101199001011234", 1}, {" 7", 1}, {"两端 空格 ", 1}, {"第一行\n第二行", 1},
    };
    // clang-format on
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        api.SetCellText(1, i, cases[i].text);
        EXPECT_EQ(cellText(1, i), utf8(cases[i].text));
        EXPECT_EQ(GridBookApi::text(api.GetCellDisplayText(1, i)), utf8(cases[i].text));
    }
    // The count is the last used index plus one. Column 0 is still empty, but texts in column 1
    // make it 2.
    EXPECT_EQ(api.GetColCount(0), 2);
    EXPECT_EQ(api.GetRowCount(0), static_cast<int>(std::size(cases)));
    // The last cell of a sheet, at the highest valid column and row.
    api.SetCellText(255, 65535, "corner");
    EXPECT_EQ(cellText(255, 65535), QStringLiteral("corner"));
    for (const auto& [column, row] : {std::pair{-1, 0}, {0, -1}, {256, 0}, {0, 65536}}) {
        api.SetCellText(column, row, "outside");
        EXPECT_EQ(cellText(column, row), QString());
    }
    // 32768 characters are one more than the 32767 a cell can hold. The text is refused as a whole
    // and not shortened, so the cell stays empty.
    api.SetCellText(0, 0, QByteArray(32768, 'a').constData());
    EXPECT_EQ(cellText(0, 0), QString()) << "longer than a cell holds";

    // A returned text stays readable until the next function that returns text.
    const char* held = api.GetCellText(1, 0);
    // One of these calls returns a number and the other nothing, so neither may disturb the held
    // text, although the second changes the very cell it came from.
    api.GetColWidth(3);
    api.SetCellText(1, 0, "changed");
    EXPECT_EQ(QString::fromUtf8(held), utf8("张三"));

    // Puts the first text back, because the comparison of the saved file below expects it.
    api.SetCellText(1, 0, "张三");
    api.SaveToExcel(pathBytes("texts.xls").constData());
    auto read = platform::sheetio::loadXlsBook(path("texts.xls"));
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    const QJsonObject sheet = xlrdSheet("texts.xls");
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].text);
        // The reader's cell() takes the row first, as does xlrdCell, whereas the exports take the
        // column first. Column 1 and row i are therefore swapped here.
        EXPECT_EQ(read->sheets[0].cell(i, 1)->value.text, utf8(cases[i].text));
        const QJsonObject cell = testsupport::xlrdCell(sheet, i, 1);
        EXPECT_EQ(cell.value(QStringLiteral("type")).toInt(), cases[i].xlrdType);
        // Numbers are compared as doubles, since xlrd returns the value and not its text. Texts
        // must match character for character, including blanks and the line break.
        if (cases[i].xlrdType == 1)
            EXPECT_EQ(cell.value(QStringLiteral("value")).toString(), utf8(cases[i].text));
        else
            EXPECT_EQ(cell.value(QStringLiteral("value")).toDouble(), utf8(cases[i].text).toDouble());
    }
}

TEST_F(GridBookTest, CellAttributesReachTheFileAndComeBack)
{
    api.SetCellText(0, 0, "标题");
    setEveryAttribute(api, 0, 0);
    // A patterned cell: 50 % grey dots in red on blue.
    api.SetFillStyle(1, 0, 2);
    // In a patterned cell the foreground colours the dots and the background the area behind them.
    api.SetForegroundColor(1, 0, "10");
    api.SetBackgroundColor(1, 0, "12");
    api.SaveToExcel(pathBytes("styles.xls").constData());

    const QJsonObject sheet = xlrdSheet("styles.xls");
    const QJsonObject title = testsupport::xlrdCell(sheet, 0, 0).value(QStringLiteral("format")).toObject();
    // The list holds name, height, bold, italic, underline, strike-out, colour and charset. The
    // height is in twentieths of a point, so 14 points become 280.
    EXPECT_EQ(json(title.value(QStringLiteral("font"))), json(QJsonArray({utf8("宋体"), 280, 1, 1, 1, 1, 10, 134})));
    // Horizontal alignment, vertical alignment and wrapping: 2 is centred, 0 is top and 1 is
    // wrapped.
    EXPECT_EQ(json(title.value(QStringLiteral("align"))), json(QJsonArray({2, 0, 1})));
    // The sides come as left, top, right and bottom, in the order in which setEveryAttribute sets
    // them.
    EXPECT_EQ(json(title.value(QStringLiteral("borders"))), json(QJsonArray({1, 2, 9, 6})));
    EXPECT_EQ(json(title.value(QStringLiteral("borderColours"))), json(QJsonArray({12, 17, 8, 20})));
    EXPECT_EQ(title.value(QStringLiteral("fill")).toArray()[0].toInt(), 1);
    // The fill list holds style, foreground and background, as the dotted cell below shows with 2,
    // 10 and 12. In a solid fill the visible colour sits in the foreground place, so the 13 set as
    // background is found at index 1. After loading, GetBackgroundColor must give 13 again.
    EXPECT_EQ(title.value(QStringLiteral("fill")).toArray()[1].toInt(), 13);
    const QJsonObject dots = testsupport::xlrdCell(sheet, 0, 1).value(QStringLiteral("format")).toObject();
    EXPECT_EQ(json(dots.value(QStringLiteral("fill"))), json(QJsonArray({2, 10, 12})));

    // Read back into a fresh book, every attribute as it was set.
    ASSERT_EQ(api.CreateObject(), 1);
    ASSERT_EQ(api.LoadFromExcel(pathBytes("styles.xls").constData()), 1);
    EXPECT_EQ(GridBookApi::text(api.GetFontName(0, 0)), utf8("宋体"));
    EXPECT_EQ(api.GetFontSize(0, 0), 14);
    EXPECT_EQ(api.GetFontColor(0, 0), 10);
    EXPECT_EQ(api.GetCharset(0, 0), 134);
    EXPECT_EQ(api.GetBold(0, 0), 1);
    EXPECT_EQ(api.GetItalic(0, 0), 1);
    EXPECT_EQ(api.GetUnderline(0, 0), 1);
    EXPECT_EQ(api.GetStrikeOut(0, 0), 1);
    EXPECT_EQ(api.GetWordBreak(0, 0), 1);
    EXPECT_EQ(api.GetHorzTextAlign(0, 0), GRIDBOOK_HA_CENTER);
    EXPECT_EQ(api.GetVertTextAlign(0, 0), GRIDBOOK_VA_TOP);
    EXPECT_EQ(api.GetLeftBorder(0, 0), 1);
    EXPECT_EQ(api.GetTopBorder(0, 0), 2);
    EXPECT_EQ(api.GetRightBorder(0, 0), 9);
    EXPECT_EQ(api.GetBottomBorder(0, 0), 6);
    EXPECT_EQ(api.GetLeftColor(0, 0), 12);
    EXPECT_EQ(api.GetTopColor(0, 0), 17);
    EXPECT_EQ(api.GetRightColor(0, 0), 8);
    EXPECT_EQ(api.GetBottomColor(0, 0), 20);
    EXPECT_EQ(api.GetFillStyle(0, 0), GRIDBOOK_FS_SOLID);
    EXPECT_EQ(api.GetBackgroundColor(0, 0), 13);
    EXPECT_EQ(api.GetFillStyle(1, 0), 2);
    EXPECT_EQ(api.GetForegroundColor(1, 0), 10);
    EXPECT_EQ(api.GetBackgroundColor(1, 0), 12);
    // An untouched cell: no fill (solid in the window's background), no lines, bottom aligned.
    EXPECT_EQ(api.GetBackgroundColor(5, 5), 65);
    // Cell (5, 5) was never written, so these values are the defaults and not something read from
    // the file.
    EXPECT_EQ(api.GetLeftBorder(5, 5), GRIDBOOK_LS_DEFAULT);
    EXPECT_EQ(api.GetVertTextAlign(5, 5), GRIDBOOK_VA_BOTTOM);
}

TEST_F(GridBookTest, StyleBitsAreSetAndClearedOneByOne)
{
    api.SetBold(2, 2, 1);
    api.SetItalic(2, 2, 1);
    EXPECT_EQ(api.GetBold(2, 2), 1);
    // Bold is cleared while italic is still set. Italic has to survive, so the setter may change
    // only its own flag.
    api.SetBold(2, 2, 0);
    EXPECT_EQ(api.GetBold(2, 2), 0);
    EXPECT_EQ(api.GetItalic(2, 2), 1);
    // Only the low byte of a flag counts.
    api.SetStrikeOut(2, 2, 0x100);
    EXPECT_EQ(api.GetStrikeOut(2, 2), 0);
    // 0x100 has a low byte of 0 and switches the flag off, while 0x101 has a low byte of 1 and
    // switches it on.
    api.SetStrikeOut(2, 2, 0x101);
    EXPECT_EQ(api.GetStrikeOut(2, 2), 1);
    // The low byte of 0x186 is 0x86, the charset 134 used in the other tests.
    api.SetCharset(2, 2, 0x186);
    EXPECT_EQ(api.GetCharset(2, 2), 0x86);
    api.SetLeftBorder(2, 2, 0x105);
    EXPECT_EQ(api.GetLeftBorder(2, 2), 5);
    // Setting no line reads back as the default style, so callers cannot tell a removed line from
    // one that was never set.
    api.SetLeftBorder(2, 2, GRIDBOOK_LS_NONE);
    EXPECT_EQ(api.GetLeftBorder(2, 2), GRIDBOOK_LS_DEFAULT) << "no line either way";
}

TEST_F(GridBookTest, SettersRefuseValuesOutOfRangeAndChangeNothing)
{
    // Gives the cell a known colour that differs from the failure value, so that each refused text
    // below can be seen to change nothing.
    api.SetFontColor(0, 0, "12");
    EXPECT_EQ(api.GetFontColor(0, 0), 12);
    // Only plain decimal digits from 0 to 32767 are accepted. Both hexadecimal notations, a
    // fraction, a sign and an inner blank are refused, as is 32768, the first number too large.
    for (const char* bad : {"abc", "", "12.5", "-1", "32768", "0x10", "$10", "1 2"}) {
        SCOPED_TRACE(bad);
        api.SetFontColor(0, 0, bad);
        EXPECT_EQ(api.GetFontColor(0, 0), 12);
        api.SetLeftColor(0, 0, bad);
        api.SetBackgroundColor(0, 0, bad);
        api.SetForegroundColor(0, 0, bad);
    }
    api.SetFontColor(0, 0, nullptr);
    EXPECT_EQ(api.GetFontColor(0, 0), 12);
    api.SetFontColor(0, 0, "32767");
    EXPECT_EQ(api.GetFontColor(0, 0), 32767);
    // Border and fill colours have a smaller range than font colours. 128 and 200 are valid
    // numbers but read back as 64, while the font keeps even 32767.
    api.SetLeftColor(0, 0, "128");
    EXPECT_EQ(api.GetLeftColor(0, 0), 64);
    api.SetForegroundColor(0, 0, "200");
    EXPECT_EQ(api.GetForegroundColor(0, 0), 64);

    // Pairs a setter call that must be refused with the getter that would show a change.
    struct Case
    {
        const char* what;
        std::function<void()> set;
        std::function<int()> get;
    };
    // The values lie outside what a cell can take: a size of 0 or above 409 points, alignments,
    // line and fill styles without a meaning, and font names that are empty or longer than 31
    // characters.
    const Case cases[] = {
        {"font size 0", [&] { api.SetFontSize(0, 0, 0); }, [&] { return api.GetFontSize(0, 0); }},
        {"font size 410", [&] { api.SetFontSize(0, 0, 410); }, [&] { return api.GetFontSize(0, 0); }},
        {"horizontal 6", [&] { api.SetHorzTextAlign(0, 0, 6); }, [&] { return api.GetHorzTextAlign(0, 0); }},
        {"horizontal -1", [&] { api.SetHorzTextAlign(0, 0, -1); }, [&] { return api.GetHorzTextAlign(0, 0); }},
        {"vertical 4", [&] { api.SetVertTextAlign(0, 0, 4); }, [&] { return api.GetVertTextAlign(0, 0); }},
        {"line style 15", [&] { api.SetTopBorder(0, 0, 15); }, [&] { return api.GetTopBorder(0, 0); }},
        {"fill style 18", [&] { api.SetFillStyle(0, 0, 18); }, [&] { return api.GetFillStyle(0, 0); }},
        {"empty font name",
         [&] { api.SetFontName(0, 0, ""); },
         [&] { return int(std::strlen(api.GetFontName(0, 0))); }},
        {"long font name",
         [&] { api.SetFontName(0, 0, "0123456789012345678901234567890x"); },
         [&] { return int(std::strlen(api.GetFontName(0, 0))); }},
    };
    for (const Case& c : cases) {
        // The value is read before the call, so the table needs no expected defaults, and earlier
        // settings on this cell do not matter.
        const int before = c.get();
        c.set();
        EXPECT_EQ(c.get(), before) << c.what;
    }
    // Equal values before and after could also come from a getter that failed twice with -1. The
    // real size of 10 rules that out.
    EXPECT_EQ(api.GetFontSize(0, 0), 10);
}

TEST_F(GridBookTest, MergedAreasEndWhereTheyWereMerged)
{
    // The last two arguments are the end column and row, both included: columns 2 to 4 and rows 1
    // to 3.
    api.SetCellEndColRow(2, 1, 4, 3); // three columns, three rows
    EXPECT_EQ(api.GetCellEndCol(2, 1), 4);
    EXPECT_EQ(api.GetCellEndRow(2, 1), 3);
    // Only the top-left cell reports the end of the area. A covered cell reports its own position,
    // just like a cell that is not merged.
    EXPECT_EQ(api.GetCellEndCol(3, 2), 3) << "inside, not at the top-left";
    EXPECT_EQ(api.GetCellEndRow(3, 2), 2);
    EXPECT_EQ(api.GetCellEndCol(0, 0), 0) << "not merged";
    EXPECT_EQ(api.GetCellEndCol(256, 0), -1);

    // Rectangles that are not rectangles change nothing.
    api.SetCellEndColRow(6, 6, 5, 6);
    api.SetCellEndColRow(6, 6, 6, 65536);
    // The first call ends one column before it starts and the second one row below the sheet, so
    // the cell still ends at itself.
    EXPECT_EQ(api.GetCellEndCol(6, 6), 6);

    api.SetCellEndColRow(0, 10, 1, 10);
    api.SaveToExcel(pathBytes("merged.xls").constData());
    const QJsonObject sheet = xlrdSheet("merged.xls");
    // xlrd gives rows before columns, and each end is one past the last. Columns 2 to 4 with rows
    // 1 to 3 become 1, 4, 2, 5, and the merge in row 10 becomes 10, 11, 0, 2.
    EXPECT_EQ(json(sheet.value(QStringLiteral("merged"))),
              json(QJsonArray({QJsonArray({1, 4, 2, 5}), QJsonArray({10, 11, 0, 2})})));

    // A merge over an area undoes it; a one-cell merge only undoes.
    api.SetCellEndColRow(3, 3, 5, 3);
    // The new area covers columns 3 to 5 of row 3 and overlaps the first one at columns 3 and 4.
    // The first is dissolved as a whole, so (2, 1) ends at itself again.
    EXPECT_EQ(api.GetCellEndCol(2, 1), 2);
    EXPECT_EQ(api.GetCellEndCol(3, 3), 5);
    // Cell (4, 3) lies inside the area that starts at (3, 3). Merging it with itself removes that
    // area and creates none.
    api.SetCellEndColRow(4, 3, 4, 3);
    EXPECT_EQ(api.GetCellEndCol(3, 3), 3);
}

TEST_F(GridBookTest, ColumnWidthsAndRowHeightsBySpan)
{
    const int defaultWidth = api.GetColWidth(3);
    // A span that ends before it starts is not turned round. It sets nothing, so all three columns
    // keep the default.
    api.SetColWidth(5, 3, 1000);
    for (int c = 3; c <= 5; ++c)
        EXPECT_EQ(api.GetColWidth(c), defaultWidth);
    // Both ends of a span are included, so columns 2, 3 and 4 change.
    api.SetColWidth(2, 4, 3000);
    for (int c = 2; c <= 4; ++c)
        EXPECT_EQ(api.GetColWidth(c), 3000);
    // The loop stops at the first column that cannot be set and keeps the earlier ones.
    api.SetColWidth(254, 257, 1500);
    EXPECT_EQ(api.GetColWidth(254), 1500);
    EXPECT_EQ(api.GetColWidth(255), 1500);
    EXPECT_EQ(api.GetColWidth(256), -1);
    // 65536 is one more than 16 bits can hold and is refused, while 65535, the largest width, is
    // taken exactly.
    api.SetColWidth(0, 0, 65536);
    EXPECT_EQ(api.GetColWidth(0), defaultWidth);
    api.SetColWidth(0, 0, 65535);
    EXPECT_EQ(api.GetColWidth(0), 65535);

    const int defaultHeight = api.GetRowHeight(7);
    api.SetRowHeight(1, 2, 600);
    // A negative height is refused, so row 3 keeps the default read above.
    api.SetRowHeight(3, 3, -5);
    EXPECT_EQ(api.GetRowHeight(1), 600);
    EXPECT_EQ(api.GetRowHeight(3), defaultHeight);
    EXPECT_EQ(api.GetRowHeight(65536), -1);
    api.SetRowHeight(65535, 65535, 32767);
    EXPECT_EQ(api.GetRowHeight(65535), 32767);

    api.SaveToExcel(pathBytes("sizes.xls").constData());
    const QJsonObject sheet = xlrdSheet("sizes.xls");
    // The sizes are keyed by column or row index written as text, so "2" is the first column of
    // the span set to 3000.
    EXPECT_EQ(sheet.value(QStringLiteral("widths")).toObject().value(QStringLiteral("2")).toInt(), 3000);
    EXPECT_EQ(sheet.value(QStringLiteral("heights")).toObject().value(QStringLiteral("1")).toInt(), 600);
    // No new book is created first: a successful load replaces the current one. Column 5 shows
    // that untouched widths still give the default afterwards.
    ASSERT_EQ(api.LoadFromExcel(pathBytes("sizes.xls").constData()), 1);
    EXPECT_EQ(api.GetColWidth(4), 3000);
    EXPECT_EQ(api.GetColWidth(5), defaultWidth);
    EXPECT_EQ(api.GetRowHeight(2), 600);
    EXPECT_EQ(api.GetRowHeight(65535), 32767);
}

TEST_F(GridBookTest, OpensAWorkbookWrittenByXlwt)
{
    const QByteArray fixture = testsupport::fixturePath(QStringLiteral("sheetio/styled.xls")).toUtf8();
    // The fixture did not come from the library's own writer, so this checks the reader alone.
    ASSERT_EQ(api.LoadFromExcel(fixture.constData()), 1);
    EXPECT_EQ(api.GetSheetCount(), 2);
    // The active sheet is taken from the file. The text at (5, 4) is therefore read from the
    // second sheet before the test changes to the first.
    EXPECT_EQ(api.GetActiveSheetIndex(), 1);
    EXPECT_EQ(GridBookApi::text(api.GetCellText(5, 4)), utf8("第二页"));
    api.SetActiveSheetIndex(0);
    EXPECT_EQ(caption(0), utf8("格式"));
    EXPECT_EQ(cellText(0, 0), utf8("标题 Title"));
    EXPECT_EQ(cellText(1, 2), QStringLiteral("12.5"));
    EXPECT_EQ(cellText(2, 2), QStringLiteral("110101199001011234"));
    EXPECT_EQ(api.GetCellEndCol(0, 0), 2);
    EXPECT_EQ(api.GetCellEndRow(0, 0), 1);
    EXPECT_EQ(GridBookApi::text(api.GetFontName(0, 0)), utf8("宋体"));
    EXPECT_EQ(api.GetFontSize(0, 0), 14);
    EXPECT_EQ(api.GetFontColor(0, 0), 10);
    EXPECT_EQ(api.GetCharset(0, 0), 134);
    EXPECT_EQ(api.GetBold(0, 0), 1);
    EXPECT_EQ(api.GetItalic(0, 0), 1);
    EXPECT_EQ(api.GetWordBreak(0, 0), 1);
    EXPECT_EQ(api.GetHorzTextAlign(0, 0), GRIDBOOK_HA_CENTER);
    EXPECT_EQ(api.GetVertTextAlign(0, 0), GRIDBOOK_VA_CENTER);
    EXPECT_EQ(api.GetBottomBorder(0, 0), 6);
    EXPECT_EQ(api.GetRightColor(0, 0), 12);
    EXPECT_EQ(api.GetBackgroundColor(0, 0), 13);
    EXPECT_EQ(api.GetFillStyle(0, 2), 12) << "thin horizontal stripes";
    EXPECT_EQ(api.GetForegroundColor(0, 2), 10);
    EXPECT_EQ(api.GetBackgroundColor(0, 2), 13);
    EXPECT_EQ(api.GetUnderline(0, 2), 1);
    EXPECT_EQ(api.GetStrikeOut(0, 2), 1);
    EXPECT_EQ(api.GetHorzTextAlign(0, 2), GRIDBOOK_HA_RIGHT);
    EXPECT_EQ(api.GetColWidth(0), 5000);
    EXPECT_EQ(api.GetRowHeight(2), 600);

    // Edited and written again, it keeps what it had.
    api.SetCellText(3, 5, "新");
    // The whole book is written again after one edit, so the old title, the new text and the
    // merged area must all be found in the new file.
    api.SaveToExcel(pathBytes("again.xls").constData());
    const QJsonObject sheet = xlrdSheet("again.xls");
    EXPECT_EQ(testsupport::xlrdCell(sheet, 0, 0).value(QStringLiteral("value")).toString(), utf8("标题 Title"));
    EXPECT_EQ(testsupport::xlrdCell(sheet, 5, 3).value(QStringLiteral("value")).toString(), utf8("新"));
    // Rows 0 to 1 and columns 0 to 2 with ends one past the last, which matches the end column 2
    // and end row 1 read above.
    EXPECT_EQ(json(sheet.value(QStringLiteral("merged"))), json(QJsonArray({QJsonArray({0, 2, 0, 3})})));
}

TEST_F(GridBookTest, LyingAndTruncatedFilesLeaveTheBookAsItWas)
{
    api.SetCellText(0, 0, "kept");
    api.InsertSheet("second");
    api.SaveToExcel(pathBytes("good.xls").constData());
    const QByteArray good = bytesOf(path("good.xls"));
    ASSERT_FALSE(good.isEmpty());

    // A refused load must return 0 and leave both sheets in place. Checking the caption as well
    // shows that the old book was not replaced by another with two sheets.
    const auto refused = [&](const QByteArray& file) {
        EXPECT_EQ(api.LoadFromExcel(file.constData()), 0);
        EXPECT_EQ(api.GetSheetCount(), 2);
        EXPECT_EQ(caption(1), QStringLiteral("second"));
    };
    refused(pathBytes("missing.xls"));
    refused(QByteArray(""));
    refused(testsupport::fixturePath(QStringLiteral("sheetio/not-a-workbook.xls")).toUtf8());
    // A workbook in the newer xlsx format is refused too, since this library reads xls.
    refused(testsupport::fixturePath(QStringLiteral("sheetio/roster.xlsx")).toUtf8());
    EXPECT_EQ(api.LoadFromExcel(nullptr), 0);
    // The cuts start at an empty file and grow by 211 bytes. As 512 is no multiple of 211, they
    // fall at varying places within the file's 512-byte blocks.
    for (qsizetype cut = 0; cut < good.size(); cut += 211) {
        SCOPED_TRACE(cut);
        writeBytes(path("cut.xls"), good.left(cut));
        refused(pathBytes("cut.xls"));
    }
    // The fixed seed gives the same damage in each run, so a failure can be repeated.
    QRandomGenerator random(1217);
    // Each round starts from the good file and overwrites three bytes. Positions begin at 512,
    // which leaves the header of the container file intact, so the damage gets past the first
    // check and reaches the structures behind it.
    for (int round = 0; round < 200; ++round) {
        QByteArray lying = good;
        for (int k = 0; k < 3; ++k)
            lying[512 + random.bounded(static_cast<int>(lying.size() - 512))] = static_cast<char>(random.bounded(256));
        writeBytes(path("lying.xls"), lying);
        // A changed byte may fall where the format still allows it, for instance inside a text.
        // Such a load succeeds and replaces the book, so the expected one has to be built again.
        if (api.LoadFromExcel(pathBytes("lying.xls").constData()) == 1) {
            api.CreateObject(); // a lie the reader could not see: start again from a fresh book
            api.SetCellText(0, 0, "kept");
            api.InsertSheet("second");
        }
    }
    // InsertSheet left "second" active, while "kept" stands on the first sheet. Without this call
    // the empty cell of the second sheet would be read.
    api.SetActiveSheetIndex(0);
    EXPECT_EQ(cellText(0, 0), QStringLiteral("kept"));
}

TEST_F(GridBookTest, FailedSavesLeaveNoTraceAndKeepTheOldFile)
{
    api.SetCellText(0, 0, "first");
    api.SaveToExcel(pathBytes("book.xls").constData());
    // The bytes of the first good save serve as the reference. Later saves that fail may not alter
    // even one of them.
    const QByteArray before = bytesOf(path("book.xls"));
    ASSERT_FALSE(before.isEmpty());

    api.SaveToExcel(pathBytes("no-such-folder/book.xls").constData());
    EXPECT_FALSE(QFile::exists(path("no-such-folder/book.xls")));
    // A null path must be ignored, just like the folder that does not exist.
    api.SaveToExcel(nullptr);
    api.DeleteAllSheet();
    api.SaveToExcel(pathBytes("book.xls").constData()); // a book without sheets is no workbook
    EXPECT_EQ(bytesOf(path("book.xls")), before);
    // The folder holds nothing but the book, so a failed save leaves no temporary file beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("book.xls")});
}

TEST_F(GridBookTest, FreeObjectEndsTheWindowOnce)
{
    EXPECT_EQ(api.showObject(), 1);
    EXPECT_EQ(api.FreeObject(), 1);
    // The second call finds no window and returns 0, so the result tells a caller whether there
    // was something to free.
    EXPECT_EQ(api.FreeObject(), 0);
    EXPECT_EQ(api.GetSheetCount(), 0);
}
