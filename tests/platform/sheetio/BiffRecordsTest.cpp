/*
 * Feeds hand-made BIFF streams to readBiffFirstSheet and checks the cell texts or the refusal that
 * comes back. Biff appends records to a byte array, and workbook wraps a test's own records in the
 * frame of a globals part followed by one sheet. A test supplies two callbacks, one for records
 * among the globals and one for cells, and the sheet's offset is filled in between them. Record
 * bodies are raw little-endian bytes, so field order and widths in the helpers must stay as they
 * are.
 */
#include "platform/sheetio/BiffReader.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <initializer_list>

using namespace platform::sheetio;

namespace {

// Builds a workbook stream record by record, for the cases the fixture
// writers cannot make: cached formula results, strings split across
// CONTINUE records, encryption.
class Biff
{
public:
    // A record is a 16-bit type, a 16-bit body length and the body. The length is narrowed to 16
    // bits, so a body has to stay below 65,536 bytes.
    Biff& record(quint16 type, const QByteArray& body)
    {
        put16(m_data, type);
        put16(m_data, static_cast<quint16>(body.size()));
        m_data += body;
        return *this;
    }
    // This is also the offset at which the next record will start, which workbook uses to locate
    // the sheet.
    qsizetype size() const { return m_data.size(); }
    QByteArray& data() { return m_data; }

    static void put16(QByteArray& b, quint16 v)
    {
        char raw[2];
        qToLittleEndian(v, raw);
        b.append(raw, 2);
    }
    static void put32(QByteArray& b, quint32 v)
    {
        char raw[4];
        qToLittleEndian(v, raw);
        b.append(raw, 4);
    }
    // Takes ints so that values such as 0xFF can be listed without a narrowing error where char is
    // signed.
    static QByteArray bytes(std::initializer_list<int> values)
    {
        QByteArray b;
        for (int v : values)
            b.append(static_cast<char>(v));
        return b;
    }

private:
    QByteArray m_data;
};

// The body is 16 bytes long. workbook passes 0x0005 for the globals and 0x0010 for the sheet.
QByteArray bof(quint16 kind)
{
    QByteArray b;
    Biff::put16(b, 0x0600);
    Biff::put16(b, kind);
    b += QByteArray(12, '\0');
    return b;
}

// Row and column count from zero. The column's low byte lands at offset 2, which the formula test
// overwrites to move a cell.
QByteArray cellHeader(quint16 row, quint16 col, quint16 xf = 0)
{
    QByteArray b;
    Biff::put16(b, row);
    Biff::put16(b, col);
    Biff::put16(b, xf);
    return b;
}

// A workbook whose globals hold `globals` and whose first sheet holds `cells`.
QByteArray workbook(const std::function<void(Biff&)>& globals, const std::function<void(Biff&)>& cells)
{
    Biff biff;
    biff.record(0x0809, bof(0x0005));
    globals(biff);
    // The 4 skips the record's own type and length, so this points at the offset field in its
    // body. With no extra globals the opening record takes 4 + 16 = 20 bytes, which puts the field
    // at 24.
    const qsizetype boundSheetAt = biff.size() + 4;
    QByteArray boundSheet;
    Biff::put32(boundSheet, 0); // patched below
    boundSheet += Biff::bytes({0, 0, 1, 0, 'S'});
    biff.record(0x0085, boundSheet);
    biff.record(0x000A, {});
    // Must come after the globals' closing record and before the sheet's first one, because only
    // then is the size the sheet's start. With no extra globals that is 20 + 13 + 4 = 37.
    qToLittleEndian(static_cast<quint32>(biff.size()), biff.data().data() + boundSheetAt);
    biff.record(0x0809, bof(0x0010));
    cells(biff);
    biff.record(0x000A, {});
    return biff.data();
}

// Expects exactly eight result bytes, the width of the double that a numeric formula stores in the
// same place.
QByteArray formulaResult(std::initializer_list<int> result)
{
    QByteArray b = cellHeader(0, 0);
    b += Biff::bytes(result);
    b += QByteArray(6, '\0'); // flags and chn
    Biff::put16(b, 0);        // no parsed expression
    return b;
}

} // namespace

TEST(BiffRecords, FormulaCellsGiveTheirCachedResults)
{
    const QByteArray stream = workbook([](Biff&) {},
                                       [](Biff& b) {
                                           QByteArray number = cellHeader(0, 0);
                                           double v = 42.25;
                                           char raw[8];
                                           qToLittleEndian(v, raw);
                                           number.append(raw, 8);
                                           number += QByteArray(8, '\0');
                                           b.record(0x0006, number);

                                           // 0xFF 0xFF at the end marks a result that is not a
                                           // number, and the first byte tells which: 0 for text, 1
                                           // for a boolean, 2 for an error. Text does not fit in
                                           // the eight bytes and follows in a record of its own.
                                           QByteArray text = formulaResult({0, 0, 0, 0, 0, 0, 0xFF, 0xFF});
                                           text[2] = 1; // column B
                                           b.record(0x0006, text);
                                           QByteArray str;
                                           Biff::put16(str, 3);
                                           str += Biff::bytes({0, 'a', 'b', 'c'});
                                           b.record(0x0207, str);

                                           QByteArray boolean = formulaResult({1, 0, 1, 0, 0, 0, 0xFF, 0xFF});
                                           boolean[2] = 2;
                                           b.record(0x0006, boolean);

                                           QByteArray error = formulaResult({2, 0, 0x2A, 0, 0, 0, 0xFF, 0xFF});
                                           error[2] = 3;
                                           b.record(0x0006, error);
                                       });
    auto sheet = readBiffFirstSheet(stream);
    ASSERT_TRUE(sheet.ok()) << sheet.error().message.toStdString();
    // The sheet counts from one, so the cell written at 0, 0 is read at 1, 1.
    EXPECT_EQ(sheet->text(1, 1), QStringLiteral("42.25"));
    EXPECT_EQ(sheet->text(1, 2), QStringLiteral("abc"));
    EXPECT_EQ(sheet->text(1, 3), QStringLiteral("True"));
    EXPECT_EQ(sheet->text(1, 4), QStringLiteral("#N/A"));
    EXPECT_EQ(sheet->columnCount(), 4);
}

TEST(BiffRecords, SharedStringsContinueAcrossRecordsAndChangeWidth)
{
    // "ab" + "中文": the first two characters in the SST record as 8-bit
    // characters, the rest in a CONTINUE record that switches to 16-bit.
    const QByteArray stream = workbook(
        [](Biff& b) {
            QByteArray sst;
            Biff::put32(sst, 2);
            Biff::put32(sst, 2);
            // Announces four characters although only two follow in this record; the reader has to
            // carry the remaining two over.
            Biff::put16(sst, 4);
            sst += Biff::bytes({0, 'a', 'b'});
            b.record(0x00FC, sst);
            // A string that is continued starts the new record with a fresh width flag, here 1 for
            // 16-bit characters.
            QByteArray cont = Biff::bytes({1});
            Biff::put16(cont, 0x4E2D);
            Biff::put16(cont, 0x6587);
            Biff::put16(cont, 1); // second string: one character, 8-bit
            cont += Biff::bytes({0, 'z'});
            b.record(0x003C, cont);
        },
        [](Biff& b) {
            QByteArray first = cellHeader(2, 1);
            Biff::put32(first, 0);
            b.record(0x00FD, first);
            QByteArray second = cellHeader(2, 2);
            Biff::put32(second, 1);
            b.record(0x00FD, second);
        });
    auto sheet = readBiffFirstSheet(stream);
    ASSERT_TRUE(sheet.ok()) << sheet.error().message.toStdString();
    EXPECT_EQ(sheet->text(3, 2), QString::fromUtf8("ab中文"));
    EXPECT_EQ(sheet->text(3, 3), QStringLiteral("z"));
}

TEST(BiffRecords, RefusesEncryptedAndDamagedStreams)
{
    const QByteArray encrypted = workbook([](Biff& b) { b.record(0x002F, QByteArray(6, '\0')); }, [](Biff&) {});
    auto locked = readBiffFirstSheet(encrypted);
    ASSERT_FALSE(locked.ok());
    EXPECT_TRUE(locked.error().message.contains(QStringLiteral("password")));

    const QByteArray badIndex = workbook([](Biff&) {},
                                         [](Biff& b) {
                                             QByteArray cell = cellHeader(0, 0);
                                             Biff::put32(cell, 7); // no shared strings at all
                                             b.record(0x00FD, cell);
                                         });
    EXPECT_FALSE(readBiffFirstSheet(badIndex).ok());

    // The body ends after the six header bytes, leaving no value to read.
    const QByteArray shortRecord = workbook([](Biff&) {}, [](Biff& b) { b.record(0x0203, cellHeader(0, 0)); });
    EXPECT_FALSE(readBiffFirstSheet(shortRecord).ok());

    QByteArray cut = workbook([](Biff&) {}, [](Biff& b) { b.record(0x0201, cellHeader(0, 0)); });
    // The closing record is four bytes long, so one byte of it is left and not even its type can
    // be read whole.
    cut.chop(3);
    EXPECT_FALSE(readBiffFirstSheet(cut).ok());
}
