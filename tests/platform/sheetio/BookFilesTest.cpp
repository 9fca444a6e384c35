// Whole workbooks written by our BIFF8 writer and read back by our reader and
// by an independent one (xlrd); workbooks of xlwt read by ours; damaged files.
#include "tests/support/TestData.h"
#include "tests/support/XlsOracle.h"

#include "platform/sheetio/BiffReader.h"
#include "platform/sheetio/BiffWriter.h"
#include "platform/sheetio/BookFile.h"
#include "platform/sheetio/CellText.h"
#include "platform/sheetio/CompoundFile.h"
#include "platform/sheetio/CompoundFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::sheetio;

namespace {

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QJsonDocument holds only an array or an object at its root, so the value is wrapped in an array.
// Both sides of a comparison go through here, and a mismatch prints as readable text.
std::string json(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Serves as the expected value for our reader, for xlrd and for the styled.xls fixture. A change
// here also has to be made in the literal numbers of the xlrd test and in that fixture.
CellFormat headingFormat()
{
    CellFormat f;
    f.font.name = utf8("宋体");
    f.font.height = 280;
    f.font.weight = 700;
    f.font.italic = true;
    f.font.colour = 10;
    f.font.charset = 134;
    f.horizontal = 2;
    f.vertical = 1;
    f.wrap = true;
    // The order is that of the edges, which BottomEdge and its like index. Each edge has a
    // different line style, so two swapped edges would be noticed.
    f.borders = {CellBorder{1, 12}, CellBorder{2, 17}, CellBorder{3, 12}, CellBorder{6, 20}};
    f.pattern = 1;
    f.patternColour = 13;
    return f;
}

// Two sheets with every kind of cell, two formats, widths, heights and a merge.
Book sampleBook()
{
    Book book;
    BookSheet& first = book.sheets.emplace_back();
    first.name = utf8("名单");
    // Cells hold an index into the book's formats, not a format of their own, so the format is
    // registered first.
    const int heading = book.formatIndex(headingFormat());
    first.at(0, 0) = BookCell{textCell(utf8("标题 Title")), heading};
    first.at(0, 1).format = heading; // formatted blanks inside the merged area
    first.at(0, 2).format = heading;
    // First row, last row, first column, last column, all inclusive: rows 0 to 1 and columns 0 to
    // 2.
    first.merged.push_back(CellRange{0, 1, 0, 2});
    first.at(2, 0).value = textCell(utf8("张三"));
    first.at(2, 1).value = numberCell(12.5, false, false);
    // Eighteen digits are more than a double can hold exactly, so this has to survive as text.
    first.at(2, 2).value = textCell(QStringLiteral("110101199001011234"));
    first.at(2, 3).value = boolCell(true);
    first.at(2, 4).value = errorCell(QStringLiteral("#DIV/0!"));
    first.at(5, 0).value = textCell(utf8("张三")); // a repeated text shares its string
    first.columnWidths[0] = 5000;
    first.columnWidths[3] = 300;
    first.rowHeights[2] = 600;
    first.rowHeights[40] = 0; // a row of no cells keeps its height too
    // Adding a sheet may move the earlier ones in memory, so the reference first must not be used
    // from here on.
    BookSheet& second = book.sheets.emplace_back();
    second.name = QStringLiteral("Second");
    second.at(4, 5).value = textCell(utf8("第二页"));
    book.activeSheet = 1;
    return book;
}

// GoogleTest builds a new fixture for each test, so each gets its own temporary folder and can
// reuse a file name such as book.xls.
class BookFiles : public ::testing::Test
{
protected:
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(BookFiles, WrittenBooksReadBackWithOurReader)
{
    const Book written = sampleBook();
    ASSERT_TRUE(saveXlsBook(written, path("book.xls")).ok());
    auto read = loadXlsBook(path("book.xls"));
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();

    ASSERT_EQ(read->sheets.size(), 2u);
    EXPECT_EQ(read->activeSheet, 1);
    const BookSheet& first = read->sheets[0];
    EXPECT_EQ(first.name, utf8("名单"));
    // The last cell is in row 5, so the count is 6; row 40, which has a height but no cells, does
    // not add to it.
    EXPECT_EQ(first.rowCount(), 6);
    EXPECT_EQ(first.columnCount(), 5);
    // Only the first pair names its type; the braces after it are converted to that type.
    for (const auto& [row, column] : {std::pair{0, 0}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {5, 0}}) {
        SCOPED_TRACE(testing::Message() << "cell " << row << "," << column);
        ASSERT_NE(first.cell(row, column), nullptr);
        const Cell& expected = written.sheets[0].cell(row, column)->value;
        EXPECT_EQ(first.cell(row, column)->value.kind, expected.kind);
        EXPECT_EQ(first.cell(row, column)->value.text, expected.text);
    }
    // Formats are compared by content, since a cell's index may differ between the written book
    // and the one read.
    EXPECT_EQ(read->format(first.cell(0, 0)->format), headingFormat());
    EXPECT_EQ(read->format(first.cell(0, 2)->format), headingFormat());
    EXPECT_EQ(read->format(first.cell(2, 0)->format), CellFormat{});
    EXPECT_EQ(first.merged, std::vector<CellRange>{(CellRange{0, 1, 0, 2})});
    EXPECT_EQ(first.columnWidth(0), 5000);
    EXPECT_EQ(first.columnWidth(3), 300);
    EXPECT_EQ(first.columnWidth(1), BookSheet::DefaultColumnWidth);
    EXPECT_EQ(first.rowHeight(2), 600);
    // A height of 0 is a stored value and must not be mistaken for a row without one, such as row
    // 3 below.
    EXPECT_EQ(first.rowHeight(40), 0);
    EXPECT_EQ(first.rowHeight(3), BookSheet::DefaultRowHeight);
    EXPECT_EQ(read->sheets[1].cell(4, 5)->value.text, utf8("第二页"));
}

// A mistake made alike in our writer and our reader would cancel out in the test above; an
// independent reader exposes it.
TEST_F(BookFiles, WrittenBooksReadBackWithXlrd)
{
    ASSERT_TRUE(saveXlsBook(sampleBook(), path("book.xls")).ok());
    const QJsonObject book = testsupport::readWithXlrd(path("book.xls"));
    const QJsonArray sheets = book.value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 2);
    const QJsonObject first = sheets[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("name")).toString(), utf8("名单"));
    EXPECT_EQ(first.value(QStringLiteral("selected")).toInt(), 0);
    EXPECT_EQ(sheets[1].toObject().value(QStringLiteral("selected")).toInt(), 1);

    const QJsonObject title = testsupport::xlrdCell(first, 0, 0);
    EXPECT_EQ(title.value(QStringLiteral("value")).toString(), utf8("标题 Title"));
    const QJsonObject format = title.value(QStringLiteral("format")).toObject();
    // The weight of 700 and the italic flag arrive as the two ones after the height of 280.
    EXPECT_EQ(json(format.value(QStringLiteral("font")).toArray()),
              json(QJsonArray({utf8("宋体"), 280, 1, 1, 0, 0, 10, 134})));
    EXPECT_EQ(json(format.value(QStringLiteral("align")).toArray()), json(QJsonArray({2, 1, 1})));
    EXPECT_EQ(json(format.value(QStringLiteral("borders")).toArray()), json(QJsonArray({1, 2, 3, 6})));
    EXPECT_EQ(json(format.value(QStringLiteral("borderColours")).toArray()), json(QJsonArray({12, 17, 12, 20})));
    EXPECT_EQ(format.value(QStringLiteral("fill")).toArray().first().toInt(), 1);
    EXPECT_EQ(format.value(QStringLiteral("fill")).toArray()[1].toInt(), 13);

    EXPECT_EQ(testsupport::xlrdCell(first, 2, 0).value(QStringLiteral("value")).toString(), utf8("张三"));
    EXPECT_EQ(testsupport::xlrdCell(first, 2, 1).value(QStringLiteral("value")).toDouble(), 12.5);
    EXPECT_EQ(testsupport::xlrdCell(first, 2, 2).value(QStringLiteral("value")).toString(),
              QStringLiteral("110101199001011234"));
    EXPECT_EQ(testsupport::xlrdCell(first, 2, 3).value(QStringLiteral("type")).toInt(), 4); // boolean
    // xlrd gives an error cell as its numeric code, not as the text "#DIV/0!".
    EXPECT_EQ(testsupport::xlrdCell(first, 2, 4).value(QStringLiteral("value")).toInt(), 0x07);
    // xlrd's ends are exclusive, so the inclusive range 0 to 1, 0 to 2 comes out as 0, 2, 0, 3.
    EXPECT_EQ(json(first.value(QStringLiteral("merged")).toArray()), json(QJsonArray({QJsonArray({0, 2, 0, 3})})));
    EXPECT_EQ(first.value(QStringLiteral("widths")).toObject().value(QStringLiteral("0")).toInt(), 5000);
    EXPECT_EQ(first.value(QStringLiteral("heights")).toObject().value(QStringLiteral("2")).toInt(), 600);
}

TEST_F(BookFiles, SharedStringsRunOnAcrossContinueRecords)
{
    // Thousands of strings, narrow and wide, one far longer than a record.
    Book book;
    BookSheet& sheet = book.sheets.emplace_back();
    sheet.name = QStringLiteral("S");
    // At two bytes a character this takes about 40,000 bytes. The ending shows that nothing was
    // lost at the tail.
    const QString longWide = QString(20000, QChar(0x4E2D)) + QStringLiteral("end");
    for (int r = 0; r < 3000; ++r)
        sheet.at(r, 0).value = textCell(r % 2 ? QStringLiteral("row %1").arg(r) : utf8("第%1行").arg(r));
    sheet.at(1500, 1).value = textCell(longWide);
    ASSERT_TRUE(saveXlsBook(book, path("strings.xls")).ok());

    auto read = loadXlsBook(path("strings.xls"));
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    // An odd step visits odd and even rows in turn, so both the narrow and the wide texts are
    // sampled.
    for (int r = 0; r < 3000; r += 7)
        EXPECT_EQ(read->sheets[0].cell(r, 0)->value.text, sheet.cell(r, 0)->value.text);
    EXPECT_EQ(read->sheets[0].cell(1500, 1)->value.text, longWide);

    const QJsonObject xlrdSheet =
        testsupport::readWithXlrd(path("strings.xls")).value(QStringLiteral("sheets")).toArray()[0].toObject();
    EXPECT_EQ(testsupport::xlrdCell(xlrdSheet, 2999, 0).value(QStringLiteral("value")).toString(),
              QStringLiteral("row 2999"));
    EXPECT_EQ(testsupport::xlrdCell(xlrdSheet, 1500, 1).value(QStringLiteral("value")).toString(), longWide);
}

TEST_F(BookFiles, LargeBooksReadBackWithXlrd)
{
    // 10 000 x 40 texts: a file of more than 7 MB, whose allocation table
    // needs index sectors beyond the header's.
    Book book;
    BookSheet& sheet = book.sheets.emplace_back();
    sheet.name = QStringLiteral("big");
    for (int r = 0; r < 10000; ++r) {
        for (int c = 0; c < 40; ++c)
            sheet.at(r, c).value = textCell(utf8("值%1-%2").arg(r).arg(c));
    }
    ASSERT_TRUE(saveXlsBook(book, path("big.xls")).ok());
    // The header lists 109 allocation sectors, each with 128 entries, and each entry stands for a
    // sector of 512 bytes. Only a file larger than that product, 7,143,424 bytes, makes the writer
    // use index sectors.
    ASSERT_GT(QFileInfo(path("big.xls")).size(), 109 * 128 * 512);
    const QJsonObject read =
        testsupport::summaryWithXlrd(path("big.xls")).value(QStringLiteral("sheets")).toArray()[0].toObject();
    EXPECT_EQ(read.value(QStringLiteral("rows")).toInt(), 10000);
    EXPECT_EQ(read.value(QStringLiteral("cols")).toInt(), 40);
    EXPECT_EQ(read.value(QStringLiteral("last")).toString(), utf8("值9999-39"));
}

TEST(CompoundFileWriter, SmallAndLargeStreamsReadBack)
{
    // 8 MB needs more allocation sectors than the header can list.
    for (const qsizetype size : {qsizetype{10}, qsizetype{4096}, qsizetype{8 * 1024 * 1024 + 3}}) {
        SCOPED_TRACE(size);
        // The sizes fall below the 4096-byte limit of the mini stream, exactly on it, and far
        // above it with 3 bytes over, so that the last sector is only partly filled.
        QByteArray stream(size, '\0');
        // i * 7 alone repeats every 256 bytes and would make all 512-byte sectors equal. Adding i
        // / 511 sets them apart: byte 0 is 0 while byte 512 is 1, so neighbouring sectors put back
        // in the wrong order fail the comparison.
        for (qsizetype i = 0; i < size; ++i)
            stream[i] = static_cast<char>(i * 7 + i / 511);
        auto file = CompoundFile::parse(writeCompoundFile(QStringLiteral("Workbook"), stream));
        ASSERT_TRUE(file.ok()) << file.error().message.toStdString();
        auto back = file->stream(QStringLiteral("Workbook"));
        ASSERT_TRUE(back.ok());
        // Only the first size bytes are compared, as a short stream comes back longer than it went
        // in.
        EXPECT_EQ(back->left(size), stream);
        EXPECT_GE(back->size(), 4096) << "short streams are padded out of the mini stream";
    }
}

TEST_F(BookFiles, RefusesBooksTheFormatCannotHold)
{
    // Each change spoils one thing in a fresh copy of the sample book, which is valid before it.
    struct Case
    {
        const char* what;
        std::function<void(Book&)> change;
    };
    const Case cases[] = {
        {"no sheet", [](Book& b) { b.sheets.clear(); }},
        {"empty name", [](Book& b) { b.sheets[0].name.clear(); }},
        {"32-character name", [](Book& b) { b.sheets[0].name = QString(32, QLatin1Char('x')); }},
        {"slash in a name", [](Book& b) { b.sheets[0].name = QStringLiteral("a/b"); }},
        {"bracket in a name", [](Book& b) { b.sheets[0].name = QStringLiteral("a[1]"); }},
        {"repeated name", [](Book& b) { b.sheets[1].name = b.sheets[0].name; }},
        {"repeated name in another case",
         [](Book& b) {
             b.sheets[1].name = QStringLiteral("second");
             b.sheets[0].name = QStringLiteral("SECOND");
         }},
        {"text too long",
         [](Book& b) { b.sheets[0].at(0, 0).value = textCell(QString(MaxCellTextLength + 1, QLatin1Char('a'))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Book book = sampleBook();
        c.change(book);
        // A good file is put in place first, so the failing save has something to damage: a
        // refusal must happen before the target is touched.
        ASSERT_TRUE(saveXlsBook(sampleBook(), path("kept.xls")).ok());
        const QByteArray before = bytesOf(path("kept.xls"));
        EXPECT_FALSE(saveXlsBook(book, path("kept.xls")).ok());
        EXPECT_EQ(bytesOf(path("kept.xls")), before) << "the old file stays";
    }
    // The largest values allowed, one below the refused cases: 31 characters for a name and
    // MaxCellTextLength for a text. Wide characters are used to show that the limit counts
    // characters, not bytes.
    Book longest = sampleBook();
    longest.sheets[0].name = QString(31, QLatin1Char('x'));
    longest.sheets[0].at(0, 0).value = textCell(QString(MaxCellTextLength, QChar(0x4E2D)));
    EXPECT_TRUE(saveXlsBook(longest, path("longest.xls")).ok());
    EXPECT_EQ(loadXlsBook(path("longest.xls"))->sheets[0].cell(0, 0)->value.text.size(), MaxCellTextLength);
}

TEST(BookReader, ReadsEveryAttributeOfAnXlwtWorkbook)
{
    auto book = loadXlsBook(testsupport::fixturePath(QStringLiteral("sheetio/styled.xls")));
    ASSERT_TRUE(book.ok()) << book.error().message.toStdString();
    ASSERT_EQ(book->sheets.size(), 2u);
    EXPECT_EQ(book->sheets[0].name, utf8("格式"));
    EXPECT_EQ(book->sheets[1].name, QStringLiteral("Second"));
    EXPECT_EQ(book->activeSheet, 1);
    const BookSheet& sheet = book->sheets[0];
    EXPECT_EQ(sheet.cell(0, 0)->value.text, utf8("标题 Title"));
    // xlwt gives every cell format its own "General" number format.
    CellFormat heading = headingFormat();
    // Comparing formats includes the number format, which headingFormat leaves at its default.
    heading.numberFormat = 164;
    EXPECT_EQ(book->numberFormats.at(164), QStringLiteral("General"));
    EXPECT_EQ(book->format(sheet.cell(0, 0)->format), heading);
    EXPECT_EQ(sheet.merged, std::vector<CellRange>{(CellRange{0, 1, 0, 2})});

    // This cell covers attributes the heading leaves alone, such as underline, strike-out and the
    // pattern's background.
    const CellFormat& striped = book->format(sheet.cell(2, 0)->format);
    EXPECT_EQ(striped.font.underline, 1);
    EXPECT_TRUE(striped.font.strikeOut);
    EXPECT_EQ(striped.font.colour, 0x11);
    EXPECT_EQ(striped.horizontal, 3);
    EXPECT_EQ(striped.vertical, 0);
    EXPECT_EQ(striped.pattern, 11);
    EXPECT_EQ(striped.patternColour, 10);
    EXPECT_EQ(striped.patternBackground, 13);
    EXPECT_EQ(sheet.cell(2, 1)->value.text, QStringLiteral("12.5"));
    EXPECT_EQ(sheet.cell(2, 2)->value.text, QStringLiteral("110101199001011234"));
    EXPECT_EQ(book->format(sheet.cell(3, 3)->format).borders[BottomEdge].line, 5);
    EXPECT_EQ(sheet.columnWidth(0), 5000);
    EXPECT_EQ(sheet.columnWidth(3), 300);
    EXPECT_EQ(sheet.rowHeight(2), 600);
    EXPECT_EQ(book->sheets[1].cell(4, 5)->value.text, utf8("第二页"));
}

TEST(BookReader, TruncatedAndLyingWorkbooksFailCleanly)
{
    auto written = writeXlsBook(sampleBook());
    ASSERT_TRUE(written.ok());
    const QByteArray file = written.value();
    // Since 97 shares no factor with the 512-byte sector size, the cuts fall at changing places
    // within a sector. The complete file is never reached.
    for (qsizetype cut = 0; cut < file.size(); cut += 97)
        EXPECT_FALSE(readXlsBook(file.left(cut)).ok()) << "cut at " << cut;

    auto stream = writeBiffBook(sampleBook());
    ASSERT_TRUE(stream.ok());
    // Works on the bare record stream, so the damage gets past the container's checks and reaches
    // the record parser. The result is ignored because either outcome is accepted.
    for (qsizetype cut = 0; cut < stream->size(); cut += 13)
        (void)readBiffBook(stream->left(cut)); // must neither crash nor read outside the data
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
    QRandomGenerator random(20261217);
    for (int round = 0; round < 400; ++round) {
        // Starts again from the intact stream, so no more than four bytes are ever changed at
        // once.
        QByteArray lying = stream.value();
        for (int k = 0; k < 4; ++k)
            lying[random.bounded(static_cast<int>(lying.size()))] = static_cast<char>(random.bounded(256));
        (void)readBiffBook(lying);
    }
}

TEST(BookReader, RefusesLyingLayoutRecords)
{
    auto stream = writeBiffBook(sampleBook());
    ASSERT_TRUE(stream.ok());
    // The merged cells record: its count says more areas than it holds, or an area runs off the sheet.
    const qsizetype merged = stream->indexOf(QByteArray::fromHex("e5000a000100"));
    ASSERT_GT(merged, 0);
    QByteArray tooMany = stream.value();
    // Two areas would need 2 + 2 * 8 = 18 bytes, but the record still says 10.
    tooMany[merged + 4] = 2;
    EXPECT_FALSE(readBiffBook(tooMany).ok());
    QByteArray offSheet = stream.value();
    // Low byte first, 0x00 0x01 reads as 256, one past the last column a sheet can have.
    offSheet[merged + 12] = 0x00;
    offSheet[merged + 13] = 0x01; // last column 256
    EXPECT_FALSE(readBiffBook(offSheet).ok());
    QByteArray backwards = stream.value();
    backwards[merged + 6] = 5; // first row 5, last row 1
    EXPECT_FALSE(readBiffBook(backwards).ok());
}
