/*
 * Reads the cells of old Excel workbooks out of the record stream kept inside a compound file.
 * BiffParser first walks the global records, which give the fonts, cell formats, number formats,
 * shared strings and sheet offsets, then jumps to a sheet's offset and turns its records into
 * cells. That order matters, because cell records hold little more than indexes into what the
 * globals collected. The same walk fills either a plain Sheet with the first worksheet's values or
 * a Book with all worksheets and their layout. When a step fails, its error is returned in place
 * of the partly filled result.
 */
#include "BiffReader.h"

#include "BiffRecords.h"
#include "CellText.h"
#include "CompoundFile.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace platform::sheetio {

namespace {

using namespace biff;

// A record's place in the stream. The body is not copied, so a Record means something only
// together with the bytes it was found in. Narrower ones are made by hand to give a string reader
// just the tail of a body.
struct Record
{
    quint16 type = 0;
    qsizetype offset = 0; // of the body
    quint16 length = 0;
};

Error damaged(const QString& what)
{
    return makeError(QStringLiteral("the workbook is damaged: ") + what);
}

// Reads a run of record bodies (a record and its CONTINUE records) as one
// stream. Characters of a string that cross into a CONTINUE record restart
// with a fresh option byte telling whether they are stored in one or two bytes.
class ContinuedReader
{
public:
    // Keeps only a reference to data, which must outlive the reader. The parts are read in the
    // order given.
    ContinuedReader(const QByteArray& data, std::vector<Record> parts)
        : m_data(data)
        , m_parts(std::move(parts))
    {}

    bool atEnd() const { return m_part >= m_parts.size(); }

    // Crosses into the next record without expecting an option byte there. That is right for
    // counts and sizes but not for characters, so unicodeChars() handles their boundaries itself.
    bool byte(quint8& out)
    {
        if (!settle())
            return false;
        out = static_cast<quint8>(m_data[m_parts[m_part].offset + m_pos]);
        ++m_pos;
        return true;
    }

    // Built from single bytes, so a value may lie half in one record and half in the next: 0x34
    // and then 0x12 give 0x1234.
    bool u16(quint16& out)
    {
        quint8 lo = 0, hi = 0;
        if (!byte(lo) || !byte(hi))
            return false;
        out = static_cast<quint16>(lo | (hi << 8));
        return true;
    }

    bool u32(quint32& out)
    {
        quint16 lo = 0, hi = 0;
        if (!u16(lo) || !u16(hi))
            return false;
        out = lo | (static_cast<quint32>(hi) << 16);
        return true;
    }

    // Steps over count bytes, record by record: with 10 to skip and 4 left in this record, it
    // takes 4 here and 6 from the next.
    bool skip(quint32 count)
    {
        while (count > 0) {
            if (!settle())
                return false;
            // settle() has just made sure that m_pos is below the length, so the subtraction
            // cannot wrap and every turn moves on.
            const quint32 here = std::min<quint32>(count, m_parts[m_part].length - m_pos);
            m_pos += here;
            count -= here;
        }
        return true;
    }

    // An XLUnicodeString body after its character count: option byte, rich
    // text runs and phonetic data sizes, the characters, then the skipped extras.
    bool unicodeChars(quint32 count, QString& out)
    {
        quint8 options = 0;
        if (!byte(options))
            return false;
        // Both sizes stand before the characters, and only when their option bit is set. They must
        // be read here in this order, or their bytes would be taken for text.
        quint16 runs = 0;
        quint32 extra = 0;
        if ((options & 0x08) && !u16(runs))
            return false;
        if ((options & 0x04) && !u32(extra))
            return false;
        bool wide = options & 0x01;
        out.clear();
        out.reserve(count);
        while (out.size() < static_cast<qsizetype>(count)) {
            // The boundary is tested before each character, because byte() would slip into the
            // next record and return its option byte as a character. With "Tot" at the end of one
            // record and "al" in the next, m_pos reaches the length after "t", the option byte is
            // read, and then "al".
            if (m_pos >= partLength()) {
                // The characters go on in the next CONTINUE record.
                if (++m_part >= m_parts.size())
                    return false;
                m_pos = 0;
                quint8 again = 0;
                if (!byte(again))
                    return false;
                // The width may change at the boundary, so the same string can go on in two-byte
                // characters after one-byte ones. The other option bits count only at the start of
                // the string.
                wide = again & 0x01;
                continue;
            }
            if (wide) {
                // A two-byte character is not split between records, so a single byte left over
                // here means damage.
                quint16 c = 0;
                if (m_pos + 2 > partLength() || !u16(c))
                    return false;
                out.append(QChar(c));
            } else {
                quint8 c = 0;
                if (!byte(c))
                    return false;
                out.append(QLatin1Char(static_cast<char>(c))); // 8-bit characters are Latin-1
            }
        }
        // Without this the next string of a shared table would be read from the middle of the
        // extras. A run takes 4 bytes, so 3 runs and 20 bytes of phonetic data skip 32.
        return skip(4u * runs) && skip(extra);
    }

private:
    // Zero once the parts are used up, so the boundary test in unicodeChars() fires and no index
    // goes past m_parts.
    quint32 partLength() const { return m_part < m_parts.size() ? m_parts[m_part].length : 0; }

    // Moves on to the next part that has an unread byte, passing over empty bodies. After true,
    // m_parts[m_part] exists and m_pos is below its length, which byte() and skip() need before
    // they index.
    bool settle()
    {
        while (m_part < m_parts.size() && m_pos >= m_parts[m_part].length) {
            ++m_part;
            m_pos = 0;
        }
        return m_part < m_parts.size();
    }

    const QByteArray& m_data;
    std::vector<Record> m_parts;
    size_t m_part = 0;
    // Counts from the start of the current part, not of the stream, and goes back to 0 whenever
    // m_part moves on.
    quint32 m_pos = 0;
};

// Holds the tables from the globals and the target of the sheet being read. An object serves one
// call of firstSheet() or book(): the tables only grow, so reading the globals again would enter
// every font, format and sheet twice. The data is held by reference and must outlive the parser.
class BiffParser
{
public:
    explicit BiffParser(const QByteArray& data)
        : m_data(data)
    {}

    Result<Sheet> firstSheet();
    Result<Book> book();

private:
    struct SheetEntry
    {
        // Counted from the start of the workbook stream, not from the entry.
        quint32 offset = 0;
        QString name;
    };

    Result<std::vector<Record>> records(qsizetype from);
    Status readGlobals();
    Status globals(const std::vector<Record>& recs);
    Status font(const Record& r);
    Status xf(const Record& r);
    Status sheet(const std::vector<Record>& recs, Sheet* values, BookSheet* book);
    Status sheetLayout(const Record& r, BookSheet& book) const;
    Status sheetAt(quint32 offset, Sheet* values, BookSheet* book);
    bool isDateXf(quint16 xf) const;
    void put(quint16 row, quint16 col, quint16 xf, Cell cell);
    void blank(quint16 row, quint16 col, quint16 xf);
    void setNumber(quint16 row, quint16 col, quint16 xf, double value);
    int bookFormat(quint16 xf);
    static double rkValue(quint32 rk);
    const char* body(const Record& r) const { return m_data.constData() + r.offset; }

    const QByteArray& m_data;
    // In file order, because text cells refer to a string by its position.
    std::vector<QString> m_sst;
    // Whether a number format defined in the file shows a date, by format index. An index missing
    // here is taken as a built-in one.
    QHash<int, bool> m_formatIsDate;
    std::map<int, QString> m_formatCodes;
    // In file order and without a gap for the unused index 4; xf() does the conversion.
    std::vector<CellFont> m_fonts;
    std::vector<CellFormat> m_xfs;
    std::vector<SheetEntry> m_sheets;
    int m_activeTab = 0;
    bool m_date1904 = false;

    // Where the cells of the sheet being read go: the values of the first
    // sheet, or one sheet of a whole book.
    Sheet* m_values = nullptr;
    // Exactly one of m_values and m_bookSheet is set while a sheet is read: put() and blank() test
    // m_values and otherwise use this pointer unchecked.
    BookSheet* m_bookSheet = nullptr;
    Book* m_book = nullptr;
    // The book's format index for each XF, or -1 while no cell has asked for it.
    std::vector<int> m_xfToFormat;
    // Set by put() and blank(), which return no status. It stays set until sheet() has seen it
    // after the current record.
    bool m_outside = false;
};

// On success the list holds at least the end record, so callers may use front(), and every body
// lies wholly inside the data. Contents are not looked at, so whoever reads a record must check
// its length before using body().
Result<std::vector<Record>> BiffParser::records(qsizetype from)
{
    // The records of one substream, from its BOF to its EOF.
    std::vector<Record> out;
    qsizetype pos = from;
    // A type and a length take 4 bytes; a shorter rest cannot be a record and leads to the error
    // after the loop.
    while (pos + 4 <= m_data.size()) {
        Record r;
        r.type = qFromLittleEndian<quint16>(m_data.constData() + pos);
        r.length = qFromLittleEndian<quint16>(m_data.constData() + pos + 2);
        r.offset = pos + 4;
        if (r.offset + r.length > m_data.size())
            return damaged(QStringLiteral("a record runs past the end of the file"));
        out.push_back(r);
        pos = r.offset + r.length;
        if (r.type == Eof)
            return out;
    }
    return damaged(QStringLiteral("the workbook ends before its end record"));
}

// The font's position in m_fonts is what xf() looks up, so each font is kept, used or not.
Status BiffParser::font(const Record& r)
{
    if (r.length < 16)
        return damaged(QStringLiteral("a font record is too short"));
    const char* b = body(r);
    CellFont f;
    const quint16 flags = qFromLittleEndian<quint16>(b + 2);
    f.height = qFromLittleEndian<quint16>(b);
    f.italic = flags & 0x02;
    f.strikeOut = flags & 0x08;
    f.colour = qFromLittleEndian<quint16>(b + 4);
    f.weight = qFromLittleEndian<quint16>(b + 6);
    f.underline = static_cast<quint8>(b[10]);
    f.family = static_cast<quint8>(b[11]);
    f.charset = static_cast<quint8>(b[12]);
    const quint8 count = static_cast<quint8>(b[14]);
    // The name's character count is byte 14 and its option byte is byte 15, where the reader
    // starts. The length check above guarantees that byte, so the subtraction cannot wrap.
    ContinuedReader reader(m_data, {Record{r.type, r.offset + 15, static_cast<quint16>(r.length - 15)}});
    if (!reader.unicodeChars(count, f.name))
        return damaged(QStringLiteral("a font name is cut short"));
    m_fonts.push_back(std::move(f));
    return success();
}

// Takes apart the bits that BookWriter::formats() packs, so a change to the layout belongs in
// both. The font is copied in, which is why the font records must come first.
Status BiffParser::xf(const Record& r)
{
    if (r.length < 20)
        return damaged(QStringLiteral("a cell format record is too short"));
    const char* b = body(r);
    CellFormat x;
    // Font 4 does not exist: the fifth font record is font 5.
    const quint16 fontIndex = qFromLittleEndian<quint16>(b);
    const size_t font = fontIndex >= 4 ? fontIndex - 1u : fontIndex;
    // An index past the fonts read so far leaves the default font in place and is not an error.
    if (font < m_fonts.size())
        x.font = m_fonts[font];
    x.numberFormat = qFromLittleEndian<quint16>(b + 2);
    // Three settings share this byte: 0x1A gives horizontal 2, wrap on and vertical 1.
    const quint8 align = static_cast<quint8>(b[6]);
    x.horizontal = align & 0x07;
    x.wrap = align & 0x08;
    x.vertical = (align >> 4) & 0x07;
    // Four bits of line style a side, from the low end left, right, top and bottom: 0x1211 gives
    // 1, 1, 2 and 1. Colours take 7 bits each, left and right in sideColours, top and bottom in
    // more.
    const quint16 lines = qFromLittleEndian<quint16>(b + 10);
    const quint16 sideColours = qFromLittleEndian<quint16>(b + 12);
    const quint32 more = qFromLittleEndian<quint32>(b + 14);
    const quint16 fill = qFromLittleEndian<quint16>(b + 18);
    x.borders[LeftEdge] = {static_cast<quint8>(lines & 0x0F), static_cast<quint8>(sideColours & 0x7F)};
    x.borders[RightEdge] = {static_cast<quint8>((lines >> 4) & 0x0F), static_cast<quint8>((sideColours >> 7) & 0x7F)};
    x.borders[TopEdge] = {static_cast<quint8>((lines >> 8) & 0x0F), static_cast<quint8>(more & 0x7F)};
    x.borders[BottomEdge] = {static_cast<quint8>((lines >> 12) & 0x0F), static_cast<quint8>((more >> 7) & 0x7F)};
    x.pattern = static_cast<quint8>((more >> 26) & 0x3F);
    x.patternColour = fill & 0x7F;
    x.patternBackground = (fill >> 7) & 0x7F;
    m_xfs.push_back(std::move(x));
    return success();
}

// Goes through the global records once, in file order, and passes over types it has no case for.
// Success means that m_sheets has at least one entry, which firstSheet() and book() rely on.
Status BiffParser::globals(const std::vector<Record>& recs)
{
    if (recs.empty() || recs.front().type != Bof || recs.front().length < 4)
        return damaged(QStringLiteral("no start record"));
    // Tested before any other record is used, since everything below is taken apart by the BIFF8
    // layout.
    if (qFromLittleEndian<quint16>(body(recs.front())) != Biff8Version)
        return makeError(QStringLiteral("only Excel 97 and later workbooks (.xls) can be read"));

    for (size_t i = 0; i < recs.size(); ++i) {
        const Record& r = recs[i];
        const char* b = body(r);
        switch (r.type) {
        // What follows this record is encrypted, so going on would only read noise.
        case FilePass:
            return makeError(QStringLiteral("the workbook is protected by a password"));
        // The value 1 selects the 1904 date system, in which the same day number means a later
        // date. A record that is too short leaves the 1900 system.
        case DateMode:
            if (r.length >= 2)
                m_date1904 = qFromLittleEndian<quint16>(b) == 1;
            break;
        case Window1:
            if (r.length >= 12)
                m_activeTab = qFromLittleEndian<quint16>(b + 10);
            break;
        case Format: {
            if (r.length < 5)
                return damaged(QStringLiteral("a number format record is too short"));
            const quint16 index = qFromLittleEndian<quint16>(b);
            const quint16 count = qFromLittleEndian<quint16>(b + 2);
            ContinuedReader reader(m_data, {Record{r.type, r.offset + 4, static_cast<quint16>(r.length - 4)}});
            QString code;
            if (!reader.unicodeChars(count, code))
                return damaged(QStringLiteral("a number format is cut short"));
            // The test has to come before the move, which takes the text out of code. A later
            // record with the same index replaces the earlier one in both tables.
            m_formatIsDate.insert(index, isDateFormat(code));
            m_formatCodes[index] = std::move(code);
            break;
        }
        case Font:
            if (auto ok = font(r); !ok)
                return ok;
            break;
        case Xf:
            if (auto ok = xf(r); !ok)
                return ok;
            break;
        case BoundSheet: {
            // Worksheets only (type 0); charts and macros are not sheets of cells.
            if (r.length < 8)
                return damaged(QStringLiteral("a sheet entry is too short"));
            if (static_cast<quint8>(b[5]) != 0)
                break;
            SheetEntry entry;
            entry.offset = qFromLittleEndian<quint32>(b);
            ContinuedReader reader(m_data, {Record{r.type, r.offset + 7, static_cast<quint16>(r.length - 7)}});
            if (!reader.unicodeChars(static_cast<quint8>(b[6]), entry.name))
                return damaged(QStringLiteral("a sheet name is cut short"));
            m_sheets.push_back(std::move(entry));
            break;
        }
        case Sst: {
            if (r.length < 8)
                return damaged(QStringLiteral("the shared string table is too short"));
            // A string takes at least 3 bytes, two for its count and one for its options, hence
            // the division by 3 in the limit below.
            const quint32 unique = qFromLittleEndian<quint32>(b + 4);
            // The strings start after two 4-byte counts and run on through the CONTINUE records
            // that follow directly. The outer loop meets those records again and passes over them.
            std::vector<Record> parts{Record{r.type, r.offset + 8, static_cast<quint16>(r.length - 8)}};
            for (size_t j = i + 1; j < recs.size() && recs[j].type == Continue; ++j)
                parts.push_back(recs[j]);
            ContinuedReader reader(m_data, std::move(parts));
            // A lying count cannot make us reserve more than the data can hold.
            m_sst.reserve(std::min<quint32>(unique, static_cast<quint32>(m_data.size() / 3)));
            // Empty strings are entered too, so that a text cell's index stays equal to the
            // position in m_sst.
            for (quint32 s = 0; s < unique && !reader.atEnd(); ++s) {
                quint16 count = 0;
                QString text;
                if (!reader.u16(count) || !reader.unicodeChars(count, text))
                    return damaged(QStringLiteral("the shared string table is cut short"));
                m_sst.push_back(std::move(text));
            }
            break;
        }
        default:
            break;
        }
    }
    if (m_sheets.empty())
        return makeError(QStringLiteral("the workbook has no worksheet"));
    return success();
}

Status BiffParser::readGlobals()
{
    auto global = records(0);
    if (!global)
        return global.error();
    return globals(global.value());
}

// A format code from the file goes before the built-in meaning of its index. An XF past the table
// makes the value a plain number.
bool BiffParser::isDateXf(quint16 xf) const
{
    if (xf >= m_xfs.size())
        return false;
    const int format = m_xfs[xf].numberFormat;
    const auto custom = m_formatIsDate.constFind(format);
    return custom != m_formatIsDate.constEnd() ? *custom : isDateFormat(format);
}

// Unpacks the 4-byte short form of a number. With bit 1 set the upper 30 bits are a signed
// integer, otherwise they are the top bits of a double whose other bits are zero; bit 0 divides by
// 100. 49383 is 12345 * 4 + 3 and gives 123.45, while 0x3FF00000 gives 1.0.
double BiffParser::rkValue(quint32 rk)
{
    double value = 0;
    if (rk & 0x02) {
        // The cast to a signed type comes before the shift, so negative numbers keep their sign:
        // 0xFFFFFFFE gives -1.
        value = static_cast<double>(static_cast<qint32>(rk) >> 2);
    } else {
        const quint64 bits = static_cast<quint64>(rk & 0xFFFFFFFCu) << 32;
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100.0 : value;
}

// Asks the book only once for each XF and remembers the answer, so XFs that no cell uses are not
// asked for at all. An XF past the table or a negative answer gives format 0.
int BiffParser::bookFormat(quint16 xf)
{
    if (xf >= m_xfs.size())
        return 0;
    if (m_xfToFormat[xf] < 0)
        m_xfToFormat[xf] = std::max(0, m_book->formatIndex(m_xfs[xf]));
    return m_xfToFormat[xf];
}

// The file and BookSheet count rows and columns from 0 but Sheet from 1, so only that branch adds
// one. The row needs no check, as 16 bits end at the last row, 65535.
void BiffParser::put(quint16 row, quint16 col, quint16 xf, Cell cell)
{
    if (col >= MaxColumns) {
        m_outside = true;
        return;
    }
    if (m_values) {
        m_values->setCell(row + 1, col + 1, std::move(cell));
        return;
    }
    BookCell& target = m_bookSheet->at(row, col);
    target.value = std::move(cell);
    target.format = bookFormat(xf);
}

// An empty cell has no value to store, but in a book it still carries its format, such as borders
// or a fill.
void BiffParser::blank(quint16 row, quint16 col, quint16 xf)
{
    if (col >= MaxColumns) {
        m_outside = true;
        return;
    }
    if (m_values)
        m_values->touch(row + 1, col + 1);
    else
        m_bookSheet->at(row, col).format = bookFormat(xf);
}

// Dates have no record type of their own, so the cell's number format decides whether the value is
// one.
void BiffParser::setNumber(quint16 row, quint16 col, quint16 xf, double value)
{
    put(row, col, xf, numberCell(value, isDateXf(xf), m_date1904));
}

// Handles the records that shape a sheet rather than fill its cells. It runs only when a book is
// built, so a bad column or merge record does not stop firstSheet().
Status BiffParser::sheetLayout(const Record& r, BookSheet& book) const
{
    const char* b = body(r);
    switch (r.type) {
    // The record counts whole characters and the book 1/256 of a character: 8 becomes 2048.
    case DefColWidth:
        if (r.length >= 2)
            book.defaultColumnWidth = qFromLittleEndian<quint16>(b) * 256;
        break;
    // The top bit is masked off as not belonging to the height. Row records are compared with this
    // value, so it must be known before they come.
    case DefaultRowHeight:
        if (r.length >= 4)
            book.defaultRowHeight = qFromLittleEndian<quint16>(b + 2) & 0x7FFF;
        break;
    case ColInfo: {
        if (r.length < 10)
            return damaged(QStringLiteral("a column record is too short"));
        const int first = qFromLittleEndian<quint16>(b);
        // A last column past the sheet is cut to 255, not refused. A range that starts beyond that
        // runs the loop zero times.
        const int last = std::min<int>(qFromLittleEndian<quint16>(b + 2), MaxColumns - 1);
        for (int c = first; c <= last; ++c)
            book.columnWidths[c] = qFromLittleEndian<quint16>(b + 4);
        break;
    }
    case Row: {
        if (r.length < 16)
            return damaged(QStringLiteral("a row record is too short"));
        const int height = qFromLittleEndian<quint16>(b + 6) & 0x7FFF;
        const bool custom = qFromLittleEndian<quint16>(b + 12) & 0x40;
        // With a default of 255, an unmarked row of height 300 is kept and an unmarked one of 255
        // is left out, as it says nothing new.
        if (custom || height != book.defaultRowHeight)
            book.rowHeights[qFromLittleEndian<quint16>(b)] = height;
        break;
    }
    case MergedCells: {
        if (r.length < 2)
            return damaged(QStringLiteral("a merged cells record is too short"));
        const int count = qFromLittleEndian<quint16>(b);
        // Checked before the loop reads any area: 2 areas need 2 + 8 * 2 = 18 bytes.
        if (2 + 8 * count > r.length)
            return damaged(QStringLiteral("a merged cells record is cut short"));
        for (int k = 0; k < count; ++k) {
            const char* p = b + 2 + 8 * k;
            CellRange range{qFromLittleEndian<quint16>(p),
                            qFromLittleEndian<quint16>(p + 2),
                            qFromLittleEndian<quint16>(p + 4),
                            qFromLittleEndian<quint16>(p + 6)};
            // An area with swapped ends is refused as well, so in a finished book the first row
            // and column are never above the last.
            if (range.lastRow < range.firstRow || range.lastColumn < range.firstColumn ||
                range.lastColumn >= MaxColumns)
                return damaged(QStringLiteral("a merged area lies outside the sheet"));
            book.merged.push_back(range);
        }
        break;
    }
    default:
        break;
    }
    return success();
}

// Turns one sheet's records into cells of values or of book; the caller passes exactly one of the
// two, the other null.
Status BiffParser::sheet(const std::vector<Record>& recs, Sheet* values, BookSheet* book)
{
    m_values = values;
    m_bookSheet = book;
    m_outside = false;
    const auto tooShort = [](const char* what) {
        return damaged(QStringLiteral("a %1 record is too short").arg(QLatin1String(what)));
    };
    for (size_t i = 0; i < recs.size(); ++i) {
        const Record& r = recs[i];
        const char* b = body(r);
        // The cell records begin with these three fields. One too short for them gives zeros here
        // and is then refused in its own case; for other types the values are not used.
        const quint16 row = r.length >= 2 ? qFromLittleEndian<quint16>(b) : 0;
        const quint16 col = r.length >= 4 ? qFromLittleEndian<quint16>(b + 2) : 0;
        const quint16 xf = r.length >= 6 ? qFromLittleEndian<quint16>(b + 4) : 0;
        switch (r.type) {
        case FilePass:
            return makeError(QStringLiteral("the workbook is protected by a password"));
        case LabelSst: {
            if (r.length < 10)
                return tooShort("text cell");
            const quint32 index = qFromLittleEndian<quint32>(b + 6);
            if (index >= m_sst.size())
                return damaged(QStringLiteral("a text cell points past the shared strings"));
            put(row, col, xf, textCell(m_sst[index]));
            break;
        }
        case Label: {
            if (r.length < 9)
                return tooShort("text cell");
            const quint16 count = qFromLittleEndian<quint16>(b + 6);
            ContinuedReader reader(m_data, {Record{r.type, r.offset + 8, static_cast<quint16>(r.length - 8)}});
            QString text;
            if (!reader.unicodeChars(count, text))
                return damaged(QStringLiteral("a text cell is cut short"));
            put(row, col, xf, textCell(std::move(text)));
            break;
        }
        case Number:
            if (r.length < 14)
                return tooShort("number");
            setNumber(row, col, xf, qFromLittleEndian<double>(b + 6));
            break;
        case Rk:
            if (r.length < 10)
                return tooShort("number");
            setNumber(row, col, xf, rkValue(qFromLittleEndian<quint32>(b + 6)));
            break;
        case MulRk: {
            // Between the 4 bytes of row and first column and the 2 of the last column lie 6 bytes
            // a cell, its XF and its number. A length of 24 thus holds 3 cells, at bytes 4, 10 and
            // 16.
            if (r.length < 6 || (r.length - 6) % 6 != 0)
                return tooShort("number row");
            const int count = (r.length - 6) / 6;
            for (int k = 0; k < count; ++k) {
                const char* p = b + 4 + 6 * k;
                // A run that leaves the sheet sets m_outside at its first cell beyond column 255,
                // before col + k could wrap at 16 bits.
                setNumber(row,
                          static_cast<quint16>(col + k),
                          qFromLittleEndian<quint16>(p),
                          rkValue(qFromLittleEndian<quint32>(p + 2)));
            }
            break;
        }
        case BoolErr:
            if (r.length < 8)
                return tooShort("logical value");
            // Byte 7 tells whether byte 6 is an error code or a logical value.
            if (b[7])
                put(row, col, xf, errorCell(biffErrorText(static_cast<quint8>(b[6]))));
            else
                put(row, col, xf, boolCell(b[6] != 0));
            break;
        case Formula: {
            if (r.length < 20)
                return tooShort("formula");
            const char* result = b + 6;
            // Two top bytes of 0xFF would make the double not a number, so that pattern marks a
            // result of another kind, named by its first byte.
            if (static_cast<quint8>(result[6]) == 0xFF && static_cast<quint8>(result[7]) == 0xFF) {
                switch (static_cast<quint8>(result[0])) {
                case 0: { // text result, in the STRING record that follows
                    size_t j = i + 1;
                    // Other records, such as a shared formula, may stand in between, so up to four
                    // records after the formula are looked at. Another formula ends the search, or
                    // its text could be given to this cell.
                    while (j < recs.size() && recs[j].type != String && recs[j].type != Formula && j - i < 4)
                        ++j;
                    if (j < recs.size() && recs[j].type == String && recs[j].length >= 3) {
                        const quint16 count = qFromLittleEndian<quint16>(body(recs[j]));
                        std::vector<Record> parts{
                            Record{String, recs[j].offset + 2, static_cast<quint16>(recs[j].length - 2)}};
                        for (size_t c = j + 1; c < recs.size() && recs[c].type == Continue; ++c)
                            parts.push_back(recs[c]);
                        ContinuedReader reader(m_data, std::move(parts));
                        QString text;
                        if (!reader.unicodeChars(count, text))
                            return damaged(QStringLiteral("a formula's text result is cut short"));
                        put(row, col, xf, textCell(std::move(text)));
                    } else {
                        // A missing text leaves a blank cell and does not fail the workbook.
                        blank(row, col, xf);
                    }
                    break;
                }
                case 1:
                    put(row, col, xf, boolCell(result[2] != 0));
                    break;
                case 2:
                    put(row, col, xf, errorCell(biffErrorText(static_cast<quint8>(result[2]))));
                    break;
                default:
                    blank(row, col, xf);
                    break;
                }
            } else {
                setNumber(row, col, xf, qFromLittleEndian<double>(result));
            }
            break;
        }
        case Blank:
            if (r.length < 6)
                return tooShort("blank cell");
            blank(row, col, xf);
            break;
        case MulBlank: {
            if (r.length < 6)
                return tooShort("blank cells");
            // Laid out like MulRk but with 2 bytes a cell: a length of 12 holds (12 - 6) / 2 = 3
            // cells.
            const int count = (r.length - 6) / 2;
            for (int k = 0; k < count; ++k)
                blank(row, static_cast<quint16>(col + k), qFromLittleEndian<quint16>(b + 4 + 2 * k));
            break;
        }
        default:
            if (book) {
                if (auto ok = sheetLayout(r, *book); !ok)
                    return ok;
            }
            break;
        }
        if (m_outside)
            return damaged(QStringLiteral("a cell lies outside the sheet"));
    }
    return success();
}

// The offset comes from the file and is checked before records() starts there. That call never
// succeeds with an empty list, so front() can be used.
Status BiffParser::sheetAt(quint32 offset, Sheet* values, BookSheet* book)
{
    if (offset >= static_cast<quint64>(m_data.size()))
        return damaged(QStringLiteral("a sheet lies outside the file"));
    auto sheetRecords = records(offset);
    if (!sheetRecords)
        return sheetRecords.error();
    if (sheetRecords.value().front().type != Bof)
        return damaged(QStringLiteral("a sheet has no start record"));
    return sheet(sheetRecords.value(), values, book);
}

// Takes the first worksheet in the order of the sheet list, whichever sheet is active.
Result<Sheet> BiffParser::firstSheet()
{
    if (auto ok = readGlobals(); !ok)
        return ok.error();
    Sheet out;
    if (auto ok = sheetAt(m_sheets.front().offset, &out, nullptr); !ok)
        return ok.error();
    return out;
}

Result<Book> BiffParser::book()
{
    if (auto ok = readGlobals(); !ok)
        return ok.error();
    Book out;
    out.date1904 = m_date1904;
    out.numberFormats = m_formatCodes;
    // The file's default cell format (XF 15) is the book's format 0, the one new cells take.
    if (m_xfs.size() > FirstCellXf)
        out.setFormats({m_xfs[FirstCellXf]});
    // bookFormat() needs the book and a table as long as m_xfs, so both are set before the first
    // sheet is read.
    m_book = &out;
    m_xfToFormat.assign(m_xfs.size(), -1);
    out.sheets.reserve(m_sheets.size());
    for (const SheetEntry& entry : m_sheets) {
        BookSheet& sheet = out.sheets.emplace_back();
        sheet.name = entry.name;
        if (auto ok = sheetAt(entry.offset, nullptr, &sheet); !ok)
            return ok.error();
    }
    // The number comes from the file and may be too high. globals() has refused a workbook without
    // worksheets, so the upper limit is never -1.
    out.activeSheet = std::clamp(m_activeTab, 0, static_cast<int>(out.sheets.size()) - 1);
    return out;
}

// Hands the workbook stream out through stream; the callers use the returned container only to see
// whether that worked. If the stream is missing, other names tell why: "Book" belongs to older
// Excel versions, "EncryptedPackage" to newer files with a password. Otherwise the lookup's own
// error is passed on.
Result<CompoundFile> workbookContainer(QByteArray fileBytes, QByteArray& stream)
{
    auto container = CompoundFile::parse(std::move(fileBytes));
    if (!container)
        return container.error();
    auto found = container.value().stream(QStringLiteral("Workbook"));
    if (!found) {
        if (container.value().stream(QStringLiteral("Book")).ok())
            return makeError(QStringLiteral("only Excel 97 and later workbooks (.xls) can be read"));
        if (container.value().stream(QStringLiteral("EncryptedPackage")).ok())
            return makeError(QStringLiteral("the workbook is protected by a password"));
        return found.error();
    }
    stream = std::move(found.value());
    return container;
}

} // namespace

Result<Sheet> readBiffFirstSheet(const QByteArray& workbookStream)
{
    return BiffParser(workbookStream).firstSheet();
}

Result<Book> readBiffBook(const QByteArray& workbookStream)
{
    return BiffParser(workbookStream).book();
}

Result<Sheet> readXls(QByteArray fileBytes)
{
    QByteArray stream;
    auto container = workbookContainer(std::move(fileBytes), stream);
    if (!container)
        return container.error();
    return readBiffFirstSheet(stream);
}

Result<Book> readXlsBook(QByteArray fileBytes)
{
    QByteArray stream;
    auto container = workbookContainer(std::move(fileBytes), stream);
    if (!container)
        return container.error();
    return readBiffBook(stream);
}

} // namespace platform::sheetio
