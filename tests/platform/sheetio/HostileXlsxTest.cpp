/*
 * Builds small .xlsx files in memory and checks that readFirstSheet either reads them rightly or
 * refuses them with a message that gives the reason. workbook() wraps the given cells in three XML
 * parts, zipOf() deflates these into an archive, and the tests write the bytes to a temporary
 * file, since the reader takes a path. The refusal test also measures peak memory, so its archives
 * are built before the first measurement.
 */
#include "tests/support/TestData.h"

#include "platform/sheetio/Workbook.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace platform::sheetio;

namespace {

struct Member
{
    QByteArray name;
    QByteArray data;         // the member's content, deflated on the way in
    qint64 zeroesBehind = 0; // that many NUL bytes more, deflated without ever being held
};

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Fixes the byte order whatever the host's is: le32(0x04034b50) gives 50 4B 03 04, the "PK" mark
// that opens a local header.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A zip archive of deflated members, as workbook writers make them.
QByteArray zipOf(const std::vector<Member>& members)
{
    QByteArray out;
    QByteArray directory;
    for (const Member& m : members) {
        z_stream z{};
        // Negative window bits make raw deflate data without zlib's own header and checksum, which
        // is what method 8 in a zip holds.
        EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
        QByteArray packed;
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(m.data.constData()), static_cast<uInt>(m.data.size()));
        const QByteArray zeroes(1 << 20, '\0');
        qint64 left = m.zeroesBehind;
        auto feed = [&](const QByteArray& bytes, int flush) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
            z.avail_in = static_cast<uInt>(bytes.size());
            // A full chunk may mean that more output is waiting, so deflate runs again until it
            // leaves room; stopping earlier would lose bytes.
            do {
                char chunk[1 << 16];
                z.next_out = reinterpret_cast<Bytef*>(chunk);
                z.avail_out = sizeof chunk;
                deflate(&z, flush);
                packed.append(chunk, static_cast<qsizetype>(sizeof chunk - z.avail_out));
            } while (z.avail_out == 0);
        };
        feed(m.data, left > 0 ? Z_NO_FLUSH : Z_FINISH);
        // left drops before the piece is fed, so the last piece is the one that ends the stream.
        // For 100 MiB that makes 100 pieces of 1 MiB, the hundredth with Z_FINISH.
        while (left > 0) {
            const QByteArray part = zeroes.left(static_cast<qsizetype>(std::min<qint64>(left, zeroes.size())));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(part.constData()), static_cast<uInt>(part.size()));
            left -= part.size();
            feed(part, left > 0 ? Z_NO_FLUSH : Z_FINISH);
        }
        const quint32 size = static_cast<quint32>(m.data.size() + m.zeroesBehind);
        deflateEnd(&z);
        const QByteArray common = le16(20) + le16(0) + le16(8) + le32(0) + le32(static_cast<quint32>(crc)) +
                                  le32(static_cast<quint32>(packed.size())) + le32(size) +
                                  le16(static_cast<quint16>(m.name.size())) + le16(0);
        // Must run before out grows, because the entry stores the offset at which this member's
        // local header is about to begin.
        directory += le32(0x02014b50) + le16(20) + common + le16(0) + le16(0) + le16(0) + le32(0) +
                     le32(static_cast<quint32>(out.size())) + m.name;
        out += le32(0x04034b50) + common + m.name + packed;
    }
    const quint32 directoryOffset = static_cast<quint32>(out.size());
    out += directory;
    out += le32(0x06054b50) + le16(0) + le16(0) + le16(static_cast<quint16>(members.size())) +
           le16(static_cast<quint16>(members.size())) + le32(static_cast<quint32>(directory.size())) +
           le32(directoryOffset) + le16(0);
    return out;
}

// A one-sheet workbook around the given cells of row 1.
QByteArray workbook(const QByteArray& cells, qint64 zeroesBehindTheSheet = 0)
{
    // The sheet is found through rId1, whose target is relative to xl/. With no shared strings
    // part, text has to be inline. The zeroes follow the closing tag, so the XML is complete
    // before them.
    return zipOf({
        {"xl/workbook.xml", R"(<workbook><sheets><sheet name="s" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>",
         zeroesBehindTheSheet},
    });
}

// Puts text and address in unescaped, so a test can plant a bad reference in either. Without an
// address the cell has no r attribute, and its column follows from the cells before it.
QByteArray inlineCell(const QByteArray& text, const QByteArray& address = {})
{
    const QByteArray r = address.isEmpty() ? QByteArray() : " r=\"" + address + "\"";
    return "<c" + r + " t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

} // namespace

// Hexadecimal 4e2d and decimal 20013 are the same character, so both spellings must read alike.
// XFD is 24*676 + 6*26 + 4 = 16384, the last column allowed.
TEST(HostileXlsx, SoundReferencesAndAddressesRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sound.xlsx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(workbook(inlineCell("&#x4e2d;&amp;&#20013;&lt;") + inlineCell("last", "XFD1")));
    f.close();
    auto sheet = readFirstSheet(path);
    ASSERT_TRUE(sheet.ok()) << sheet.error().message.toStdString();
    EXPECT_EQ(sheet->text(1, 1), QString::fromUtf8("中&中<"));
    EXPECT_EQ(sheet->text(1, 16384), QStringLiteral("last"));
}

// A workbook is outside input: what it claims is bounded before it is
// believed, and a value it damages is never taken silently.
TEST(HostileXlsx, LyingWorkbooksAreRefusedWithAReason)
{
    // Cells without addresses count up from column 1, so the 16385th falls one past XFD.
    QByteArray pastXfd;
    for (int c = 0; c < 16385; ++c)
        pastXfd += "<c><v>1</v></c>";
    // clang-format off
    const struct { const char* name; QByteArray file; const char* reason; } cases[] = {
        {"cells run on past column XFD", workbook(pastXfd),                          "outside the sheet"},
        {"a reference to NUL",           workbook(inlineCell("a&#0;b")),             "&#0;"},
        {"a reference to a surrogate",   workbook(inlineCell("a&#xD800;b")),         "&#xD800;"},
        {"a reference past Unicode",     workbook(inlineCell("&#1114112;")),         "&#1114112;"},
        {"an entity XML does not know",  workbook(inlineCell("a&nbsp;b")),           "&nbsp;"},
        {"a bare ampersand",             workbook(inlineCell("Tom & Jerry")),        "invalid reference"},
        {"a bad reference in an address", workbook(inlineCell("x", "A&#0;1")),       "&#0;"},
        {"100 MB inflated from 100 KB",  workbook(inlineCell("x"), 100ll << 20),     "far more than a workbook holds"},
    };
    // clang-format on
    QTemporaryDir dir;
    const long before = testsupport::peakMemoryMiB();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("lying.xlsx"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        auto sheet = readFirstSheet(path);
        if (sheet.ok()) {
            ADD_FAILURE() << "read " << sheet->columnCount() << " columns";
            continue;
        }
        EXPECT_TRUE(sheet.error().message.contains(QString::fromUtf8(c.reason))) << sheet.error().message.toStdString();
    }
    // The bomb would inflate to 100 MiB, so a reader that held it whole would pass the limit of
    // 64.
    EXPECT_LT(testsupport::peakMemoryMiB() - before, 64) << "a zip bomb was inflated";
}
