/*
 * Reads workbooks in .xls, .xlsx and CSV through readFirstSheet and compares cell text, kinds and
 * sheet size with expected values. The two roster files share one table, so both formats must give
 * the same text. Failing input comes from ready-made fixtures or from files made in a temporary
 * folder, among them cut and damaged copies, and is judged by its error message. Tests check ok()
 * before they touch the sheet or the error.
 */
#include "platform/sheetio/Workbook.h"
#include "tests/support/TestData.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::sheetio;

namespace {

QString fixture(const char* name)
{
    return testsupport::fixturePath(QStringLiteral("sheetio/") + QLatin1String(name));
}

// Loads the whole fixture so that tests can cut or damage copies of it. The check is EXPECT
// because ASSERT cannot be used in a function that returns a value.
QByteArray fixtureBytes(const char* name)
{
    QFile f(fixture(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Rows and columns count from 1. The text is UTF-8, and an empty one is expected where a cell has
// nothing to show.
struct Expected
{
    int row;
    int column;
    const char* text;
};

// clang-format off
const Expected rosterCells[] = {
    {1, 1, "xm"}, {1, 2, "姓名"}, {1, 7, ""}, {1, 8, "备注"},
    {2, 1, "A001"}, {2, 2, "张三"}, {2, 3, "110101199001011234"}, {2, 4, "1990/01/01"},
    {2, 5, "34"}, {2, 6, "1234.5"}, {2, 7, "hidden"}, {2, 8, "O'Brien"},
    {3, 1, ""}, {3, 8, ""},
    {4, 4, "1985/12/31 8:30:05"}, {4, 5, "-7"}, {4, 6, "0.1"}, {4, 8, "  两端空格  "},
    {5, 3, ""}, {5, 5, "1E+16"}, {5, 6, "123456789012345"}, {5, 8, "第一行\n第二行"},
    {6, 1, "合并"}, {6, 2, ""},
};
// clang-format on

class RosterWorkbook : public ::testing::TestWithParam<const char*>
{};

} // namespace

TEST_P(RosterWorkbook, ReadsTheFirstSheetCellByCell)
{
    auto sheet = readFirstSheet(fixture(GetParam()));
    ASSERT_TRUE(sheet.ok()) << sheet.error().message.toStdString();
    EXPECT_EQ(sheet->rowCount(), 6);
    EXPECT_EQ(sheet->columnCount(), 8);
    for (const auto& c : rosterCells) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        EXPECT_EQ(sheet->text(c.row, c.column), QString::fromUtf8(c.text));
    }
    // The text alone would not tell a real date or number from a string that looks like one.
    EXPECT_EQ(sheet->cell(2, 4).kind, CellKind::Date);
    EXPECT_EQ(sheet->cell(2, 5).kind, CellKind::Number);
}

INSTANTIATE_TEST_SUITE_P(Formats, RosterWorkbook, ::testing::Values("roster.xls", "roster.xlsx"));

TEST(Workbooks, XlsxKeepsEveryDigitOfAWholeNumberItStoresExactly)
{
    // Stored as a double, an 18-digit number has lost its last digits already;
    // stored as an integer literal, every digit is kept.
    auto asDouble = readFirstSheet(fixture("roster.xlsx"));
    ASSERT_TRUE(asDouble.ok());
    // The value is above 2^53, where doubles no longer hold every whole number; the text stops at
    // 15 significant digits.
    EXPECT_EQ(asDouble->text(6, 3), QStringLiteral("1.10101199001011E+17"));
    auto exact = readFirstSheet(fixture("exact-digits.xlsx"));
    ASSERT_TRUE(exact.ok()) << exact.error().message.toStdString();
    EXPECT_EQ(exact->text(6, 3), QStringLiteral("110101199001011234"));
}

TEST(Workbooks, XlsxSharedStringsRunsAndCachedResults)
{
    // In the 1904 system serial 0 is 1904/01/01, so the last cell in the table shows serial 1.5, a
    // day and a half later.
    auto sheet = readFirstSheet(fixture("shared-strings.xlsx"));
    ASSERT_TRUE(sheet.ok()) << sheet.error().message.toStdString();
    // clang-format off
    const Expected cells[] = {
        {1, 1, "xm"}, {1, 2, "张 三"},   // runs joined, the phonetic hint left out
        {1, 3, ""}, {1, 4, "a&b<c"},
        {3, 1, "xm!"}, {3, 2, "True"}, {3, 3, "#DIV/0!"},
        {3, 4, "1904/01/01"},           // a custom Chinese date format in the 1904 system
        {3, 5, "1904/01/02 12:00:00"},
    };
    // clang-format on
    for (const auto& c : cells) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        EXPECT_EQ(sheet->text(c.row, c.column), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(sheet->rowCount(), 3);
    EXPECT_EQ(sheet->columnCount(), 5);
}

TEST(Workbooks, LargeSheetsAreReadWhole)
{
    for (const char* name : {"large.xls", "large.xlsx"}) {
        SCOPED_TRACE(name);
        auto sheet = readFirstSheet(fixture(name));
        ASSERT_TRUE(sheet.ok()) << sheet.error().message.toStdString();
        // Row 2 holds record 0, so record 9999 is in row 10001; a reader that stopped early would
        // miss it.
        EXPECT_EQ(sheet->rowCount(), 10001);
        EXPECT_EQ(sheet->columnCount(), 5);
        EXPECT_EQ(sheet->text(2, 2), QString::fromUtf8("姓名0"));
        EXPECT_EQ(sheet->text(10001, 1), QStringLiteral("P09999"));
        EXPECT_EQ(sheet->text(10001, 3), QStringLiteral("110101199000009999"));
        EXPECT_EQ(sheet->text(10001, 5), QStringLiteral("4999.5"));
    }
}

TEST(Workbooks, CsvInGbkWithQuotesAndLineEnds)
{
    auto sheet = readFirstSheet(fixture("roster-gbk.csv"));
    ASSERT_TRUE(sheet.ok()) << sheet.error().message.toStdString();
    // The line break inside the quoted cell at 3,3 must not start a fourth row.
    EXPECT_EQ(sheet->rowCount(), 3);
    EXPECT_EQ(sheet->columnCount(), 3);
    EXPECT_EQ(sheet->text(1, 2), QString::fromUtf8("姓名"));
    EXPECT_EQ(sheet->text(2, 3), QString::fromUtf8("逗号,和\"引号\""));
    EXPECT_EQ(sheet->text(3, 3), QString::fromUtf8("两\r\n行"));
}

TEST(Workbooks, RefusesWhatIsNotAWorkbookWithAClearMessage)
{
    auto notBook = readFirstSheet(fixture("not-a-workbook.xls"));
    ASSERT_FALSE(notBook.ok());
    EXPECT_TRUE(notBook.error().message.contains(QStringLiteral("is not a spreadsheet")));

    auto missing = readFirstSheet(fixture("no-such-file.xlsx"));
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().message.contains(QStringLiteral("cannot open")));

    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("open.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The quote opens in the second field and swallows the line end, so the file ends inside it.
    f.write("a,\"never closed\r\n");
    f.close();
    auto unterminated = readFirstSheet(csv);
    ASSERT_FALSE(unterminated.ok());
    EXPECT_TRUE(unterminated.error().message.contains(QStringLiteral("quoted")));
}

namespace {

// QFile's destructor flushes and closes the file on return, so the reader finds what was written.
// Opening truncates, which lets loops reuse one name; dir must outlive the use of the path.
QString writeTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

} // namespace

TEST(Workbooks, LyingXlsxPartsAreRefused)
{
    // clang-format off
    const struct { const char* file; const char* message; } cases[] = {
        {"lying-string-index.xlsx", "past the shared strings"},
        {"lying-address.xlsx", "\"A0\" is not valid"},
        {"lying-row.xlsx", "is not valid"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto sheet = readFirstSheet(fixture(c.file));
        ASSERT_FALSE(sheet.ok());
        EXPECT_TRUE(sheet.error().message.contains(QString::fromUtf8(c.message))) << sheet.error().message.toStdString();
    }
}

TEST(Workbooks, TruncatedFilesFailCleanly)
{
    QTemporaryDir dir;
    for (const char* name : {"roster.xls", "roster.xlsx"}) {
        const QByteArray whole = fixtureBytes(name);
        // The cuts run from a bare start of the file to one missing byte, which in a zip damages
        // the end record. The fixtures must be longer than 600 bytes: left(600) of a shorter one
        // would be the whole file, and reading it would succeed.
        for (qsizetype cut : {qsizetype(8), qsizetype(100), qsizetype(600), whole.size() / 2, whole.size() - 1}) {
            SCOPED_TRACE(testing::Message() << name << " cut at " << cut);
            auto sheet = readFirstSheet(writeTemp(dir, QString::fromUtf8(name), whole.left(cut)));
            ASSERT_FALSE(sheet.ok());
            EXPECT_FALSE(sheet.error().message.isEmpty());
        }
    }
}

TEST(Workbooks, LyingBytesNeverCrashTheReaders)
{
    // Damaged copies either read or fail with a message; under AddressSanitizer
    // this also shows that no reader looks outside its buffer.
    QTemporaryDir dir;
    // The fixed seed makes each run damage the same bytes. Both files draw from one sequence, so
    // changing the first fixture or its rounds also changes what the second gets.
    QRandomGenerator random(20261217);
    for (const char* name : {"roster.xls", "roster.xlsx"}) {
        const QByteArray whole = fixtureBytes(name);
        for (int round = 0; round < 300; ++round) {
            QByteArray damaged = whole;
            // One to eight bytes, as bounded(8) gives 0 to 7. A place may be hit twice or get its
            // old value back, so a successful read is allowed too.
            const int flips = 1 + random.bounded(8);
            for (int i = 0; i < flips; ++i) {
                const int at = random.bounded(static_cast<int>(damaged.size()));
                damaged[at] = static_cast<char>(random.bounded(256));
            }
            auto sheet = readFirstSheet(writeTemp(dir, QString::fromUtf8(name), damaged));
            if (!sheet.ok()) {
                EXPECT_FALSE(sheet.error().message.isEmpty());
            }
        }
    }
}
