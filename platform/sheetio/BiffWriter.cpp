/*
 * Writes a Book as an old Excel workbook: a run of global records, then one run for each sheet,
 * wrapped in a compound file at the end. Texts are collected first, because the shared string
 * table stands before the cells that refer to it by number. Fonts and formats are numbered before
 * the cells in the same way. A sheet's position is not known when its entry is written, so a zero
 * holds the place until the sheet begins. Everything goes through one RecordStream, in which a
 * record must be ended before the next one begins.
 */
#include "BiffWriter.h"

#include "BiffRecords.h"
#include "CellText.h"
#include "CompoundFileWriter.h"

#include <QHash>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace platform::sheetio {

namespace {

using namespace biff;

// Style formats take the XF places 0 to 14, so the book's format n becomes XF 15 + n, and format 2
// is XF 17. formats() writes them in that order and cell() counts on it.
constexpr int StyleXfCount = FirstCellXf;
constexpr quint16 DefaultPaletteForeground = 0x40;

// Appends records to the stream; a record's length is filled in when it ends.
class RecordStream
{
public:
    // Writes a length of 0 and remembers its place for end(). Only one place is kept, so records
    // cannot be nested.
    void begin(quint16 type)
    {
        u16(type);
        m_lengthAt = m_data.size();
        u16(0);
    }
    void end()
    {
        // The length field itself does not count: with a body of 4 bytes the data ends 6 bytes
        // after m_lengthAt, and 6 - 2 gives 4. Splitting longer data into several records is up to
        // the caller.
        const qsizetype length = m_data.size() - m_lengthAt - 2;
        Q_ASSERT(length <= MaxRecordBody);
        qToLittleEndian(static_cast<quint16>(length), m_data.data() + m_lengthAt);
    }
    // Means something only between begin() and end(); sharedStrings() uses it to see how much room
    // is left.
    qsizetype bodySize() const { return m_data.size() - m_lengthAt - 2; }

    void u8(quint8 v) { m_data.append(static_cast<char>(v)); }
    void u16(quint16 v)
    {
        char raw[2];
        qToLittleEndian(v, raw);
        m_data.append(raw, 2);
    }
    void u32(quint32 v)
    {
        char raw[4];
        qToLittleEndian(v, raw);
        m_data.append(raw, 4);
    }
    void f64(double v)
    {
        char raw[8];
        qToLittleEndian(v, raw);
        m_data.append(raw, 8);
    }
    void zeros(int count) { m_data.append(count, '\0'); }

    // One character above U+00FF makes the whole text take two bytes a character: "Total" needs 5
    // bytes, but 12 with a Greek letter added. An empty text counts as compressible.
    static bool isCompressible(const QString& text)
    {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    }
    // Set compressed only if isCompressible() holds for the whole text, or the upper bytes are
    // lost. Taking a view lets sharedStrings() write a string in pieces.
    void chars(QStringView text, bool compressed)
    {
        const qsizetype at = m_data.size();
        m_data.resize(at + text.size() * (compressed ? 1 : 2));
        char* out = m_data.data() + at;
        for (QChar c : text) {
            if (compressed) {
                *out++ = static_cast<char>(c.unicode());
            } else {
                qToLittleEndian(c.unicode(), out);
                out += 2;
            }
        }
    }
    // An XLUnicodeString with a one-byte or two-byte character count.
    void unicodeString(const QString& text, bool shortCount)
    {
        // The short count reaches no further than 255, which is why check() limits the length of
        // font names.
        if (shortCount)
            u8(static_cast<quint8>(text.size()));
        else
            u16(static_cast<quint16>(text.size()));
        const bool compressed = isCompressible(text);
        u8(compressed ? 0x00 : 0x01);
        chars(text, compressed);
    }

    void record(quint16 type, std::initializer_list<quint16> words)
    {
        begin(type);
        for (quint16 w : words)
            u16(w);
        end();
    }

    qsizetype size() const { return m_data.size(); }
    // Overwrites 4 bytes that are already there; at counts from the start of the stream, not of a
    // record.
    void patch32(qsizetype at, quint32 v) { qToLittleEndian(v, m_data.data() + at); }
    QByteArray& data() { return m_data; }

private:
    QByteArray m_data;
    qsizetype m_lengthAt = 0;
};

// Opens a run of records that the caller must close with an Eof record. The reader tests the first
// word and refuses any other version.
void bof(RecordStream& s, quint16 kind)
{
    s.begin(Bof);
    s.u16(Biff8Version);
    s.u16(kind);
    s.u16(0x0DBB); // build
    s.u16(0x07CC); // year
    s.u32(0);      // file history
    s.u32(Biff8Version);
    s.end();
}

// Asks biffErrorText() for the text of each known code, so the texts are kept in one place only. A
// text that matches none is written as 0x2A.
int errorCode(const QString& text)
{
    for (int code : {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A}) {
        if (biffErrorText(code) == text)
            return code;
    }
    return 0x2A;
}

// Builds the whole stream in one call of run(). An object serves once, since run() moves the data
// out and the tables are not cleared. The book is held by reference and must not change between
// collecting the strings and writing the cells.
class BookWriter
{
public:
    explicit BookWriter(const Book& book)
        : m_book(book)
    {}

    Result<QByteArray> run();

private:
    Status check() const;
    // May be called only after check() has refused a book without sheets, since the upper limit
    // would otherwise be -1.
    int activeSheet() const { return std::clamp(m_book.activeSheet, 0, static_cast<int>(m_book.sheets.size()) - 1); }
    void collectStrings();
    void fonts();
    void formats();
    void sharedStrings();
    void sheet(const BookSheet& sheet, bool active);
    void cell(int row, int column, const BookCell& cell);

    const Book& m_book;
    RecordStream m_out;
    std::vector<CellFont> m_fonts; // file order; index 4 is skipped when written
    std::vector<int> m_formatFont; // file font index of each book format
    QHash<QString, quint32> m_stringIndex;
    std::vector<QString> m_strings; // shared with the cells: Qt's strings share their data
    // Counts every text cell, while m_strings holds each text once: three cells with "Yes" and one
    // with "No" make 4 uses and 2 strings.
    quint32 m_stringUses = 0;
};

// Runs before anything is written, because the later steps rely on these rules and do not test
// them again.
Status BookWriter::check() const
{
    if (m_book.sheets.empty())
        return makeError(QStringLiteral("a workbook needs at least one sheet"));
    QSet<QString> names;
    for (const BookSheet& sheet : m_book.sheets) {
        if (!isValidSheetName(sheet.name))
            return makeError(QStringLiteral("\"%1\" cannot be a sheet name").arg(sheet.name));
        // Names that differ only in case count as the same, so "Data" and "DATA" cannot stand in
        // one workbook.
        const QString folded = sheet.name.toCaseFolded();
        if (names.contains(folded))
            return makeError(QStringLiteral("two sheets are named \"%1\"").arg(sheet.name));
        names.insert(folded);
    }
    for (const CellFormat& format : m_book.formats()) {
        if (format.font.name.isEmpty() || format.font.name.size() > 255)
            return makeError(QStringLiteral("a font name must have 1 to 255 characters"));
    }
    return success();
}

// Numbers the texts in the order they first appear. sharedStrings() writes them in that order, and
// cell() looks the number up again.
void BookWriter::collectStrings()
{
    for (const BookSheet& sheet : m_book.sheets) {
        for (const BookSheet::Row& row : sheet.rows()) {
            for (const auto& [column, cell] : row) {
                if (cell.value.kind != CellKind::Text)
                    continue;
                ++m_stringUses;
                if (!m_stringIndex.contains(cell.value.text)) {
                    m_stringIndex.insert(cell.value.text, static_cast<quint32>(m_strings.size()));
                    m_strings.push_back(cell.value.text);
                }
            }
        }
    }
}

void BookWriter::fonts()
{
    // The default font fills the four first places, as spreadsheet programs write it.
    m_fonts.assign(4, m_book.format(0).font);
    // The search returns the first match, so formats with the default font get index 0 and not one
    // of its copies. Formats with equal fonts share one entry.
    for (const CellFormat& format : m_book.formats()) {
        auto it = std::find(m_fonts.begin(), m_fonts.end(), format.font);
        if (it == m_fonts.end())
            it = m_fonts.insert(m_fonts.end(), format.font);
        const int index = static_cast<int>(it - m_fonts.begin());
        // The file has no font 4: position 3 stays 3 and position 4 becomes 5. BiffParser::xf()
        // does the reverse.
        m_formatFont.push_back(index >= 4 ? index + 1 : index);
    }
    for (const CellFont& font : m_fonts) {
        m_out.begin(Font);
        m_out.u16(static_cast<quint16>(font.height));
        // Bit 0 repeats the weight for readers that look at the flags only.
        m_out.u16((font.weight >= 700 ? 0x01 : 0) | (font.italic ? 0x02 : 0) | (font.strikeOut ? 0x08 : 0));
        m_out.u16(font.colour);
        m_out.u16(font.weight);
        m_out.u16(0);
        m_out.u8(font.underline);
        m_out.u8(font.family);
        m_out.u8(font.charset);
        m_out.u8(0);
        m_out.unicodeString(font.name, true);
        m_out.end();
    }
}

// Needs the font indexes that fonts() has worked out. The bits are packed the way BiffParser::xf()
// takes them apart.
void BookWriter::formats()
{
    for (const auto& [index, code] : m_book.numberFormats) {
        m_out.begin(Format);
        m_out.u16(static_cast<quint16>(index));
        m_out.unicodeString(code.left(255), false);
        m_out.end();
    }
    const auto xfRecord = [this](const CellFormat& f, int font, bool style) {
        m_out.begin(Xf);
        m_out.u16(static_cast<quint16>(font));
        m_out.u16(f.numberFormat);
        m_out.u16(style ? 0xFFF5 : 0x0001); // style: locked, parent none; cell: locked, parent style 0
        // Horizontal 1 without wrap and vertical 2 give 1 + 32 = 0x21.
        m_out.u8(static_cast<quint8>((f.horizontal & 0x07) | (f.wrap ? 0x08 : 0) | ((f.vertical & 0x07) << 4)));
        m_out.u8(0);
        m_out.u8(0);
        m_out.u8(style ? 0x00 : 0xFC); // a cell format sets every attribute itself
        const auto& b = f.borders;
        // Four bits a side, left lowest: a left line of 2 and lines of 1 on the other sides give
        // 0x1112.
        m_out.u16(static_cast<quint16>((b[LeftEdge].line & 0x0F) | ((b[RightEdge].line & 0x0F) << 4) |
                                       ((b[TopEdge].line & 0x0F) << 8) | ((b[BottomEdge].line & 0x0F) << 12)));
        m_out.u16(static_cast<quint16>((b[LeftEdge].colour & 0x7F) | ((b[RightEdge].colour & 0x7F) << 7)));
        // Unsigned arithmetic is needed here, as a pattern of 32 or more reaches the top bit after
        // the shift by 26.
        m_out.u32((b[TopEdge].colour & 0x7Fu) | ((b[BottomEdge].colour & 0x7Fu) << 7) |
                  (static_cast<quint32>(f.pattern & 0x3F) << 26));
        m_out.u16(static_cast<quint16>((f.patternColour & 0x7F) | ((f.patternBackground & 0x7F) << 7)));
        m_out.end();
    };
    // These copies of format 0 fill the places below 15, so that the cell formats start at
    // FirstCellXf.
    for (int i = 0; i < StyleXfCount; ++i)
        xfRecord(m_book.format(0), 0, true);
    for (size_t i = 0; i < m_book.formats().size(); ++i)
        xfRecord(m_book.formats()[i], m_formatFont[i], false);
    // The built-in "Normal" style on style format 0.
    m_out.record(Style, {0x8000, 0xFF00});
}

void BookWriter::sharedStrings()
{
    // Strings run on into CONTINUE records; a string's count and option byte
    // never split, and its characters restart a record with a fresh option byte.
    m_out.begin(Sst);
    m_out.u32(m_stringUses);
    m_out.u32(static_cast<quint32>(m_strings.size()));
    for (const QString& text : m_strings) {
        const bool compressed = RecordStream::isCompressible(text);
        const int width = compressed ? 1 : 2;
        // A string starts here only if its count, option byte and at least one character fit.
        // After 8220 bytes, one-byte characters just fit with 8224, while two-byte ones would need
        // 8225 and open a new record.
        if (m_out.bodySize() + 3 + width > MaxRecordBody) {
            m_out.end();
            m_out.begin(Continue);
        }
        m_out.u16(static_cast<quint16>(text.size()));
        m_out.u8(compressed ? 0x00 : 0x01);
        QStringView rest(text);
        for (;;) {
            // A first string of 10000 one-byte characters finds 8 + 3 = 11 bytes used, so 8213 go
            // in here and 1787 into a CONTINUE record. The division drops an odd byte, so a
            // two-byte character is never split.
            const qsizetype room = (MaxRecordBody - m_out.bodySize()) / width;
            const qsizetype here = std::min(room, rest.size());
            m_out.chars(rest.first(here), compressed);
            rest = rest.sliced(here);
            if (rest.isEmpty())
                break;
            m_out.end();
            m_out.begin(Continue);
            m_out.u8(compressed ? 0x00 : 0x01);
        }
    }
    m_out.end();
}

// The header opens the record with the cell's place and format, each case adds the value, and the
// end() after the switch closes it for all kinds.
void BookWriter::cell(int row, int column, const BookCell& cell)
{
    const auto header = [&](quint16 type) {
        m_out.begin(type);
        m_out.u16(static_cast<quint16>(row));
        m_out.u16(static_cast<quint16>(column));
        m_out.u16(static_cast<quint16>(StyleXfCount + cell.format));
    };
    switch (cell.value.kind) {
    case CellKind::Text:
        header(LabelSst);
        m_out.u32(m_stringIndex.value(cell.value.text));
        break;
    case CellKind::Number:
    // A date is stored as its plain number; on reading, the number format of its XF marks it as a
    // date.
    case CellKind::Date:
        header(Number);
        m_out.f64(cell.value.number);
        break;
    case CellKind::Bool:
        header(BoolErr);
        // The value comes first and then a flag, 0 for a logical value and 1 for an error, as the
        // reader expects.
        m_out.u8(cell.value.number != 0 ? 1 : 0);
        m_out.u8(0);
        break;
    case CellKind::Error:
        header(BoolErr);
        m_out.u8(static_cast<quint8>(errorCode(cell.value.text)));
        m_out.u8(1);
        break;
    case CellKind::Empty:
        // An empty cell is still written, for the format it carries.
        header(Blank);
        break;
    }
    m_out.end();
}

// run() has just put the stream's size into the sheet's entry as its position, so the start record
// must be the first thing written here.
void BookWriter::sheet(const BookSheet& sheet, bool active)
{
    bof(m_out, BofWorksheet);
    m_out.record(DefaultRowHeight, {0, static_cast<quint16>(sheet.defaultRowHeight)});
    // From 1/256 of a character to whole characters: 2048 becomes 8.
    m_out.record(DefColWidth, {static_cast<quint16>(sheet.defaultColumnWidth / 256)});
    for (const auto& [column, width] : sheet.columnWidths) {
        m_out.record(ColInfo,
                     {static_cast<quint16>(column),
                      static_cast<quint16>(column),
                      static_cast<quint16>(width),
                      static_cast<quint16>(StyleXfCount),
                      0,
                      0});
    }
    const int rowCount = sheet.rowCount();
    const int columnCount = sheet.columnCount();
    m_out.begin(Dimensions);
    m_out.u32(0);
    // Rows and columns are given from 0 to one past the last, so the counts fit as they are.
    m_out.u32(static_cast<quint32>(rowCount));
    m_out.u16(0);
    m_out.u16(static_cast<quint16>(columnCount));
    m_out.u16(0);
    m_out.end();

    // Rows in blocks of 32: the block's row records, then its cells.
    const std::vector<BookSheet::Row>& rows = sheet.rows();
    // A row may have a height but no cells: cells in rows 0 to 4 and a height on row 9 give 9.
    // This relies on rowHeights being sorted by row. A sheet with neither gives -1, and the loop
    // below does not run.
    int lastRow = rowCount - 1;
    if (!sheet.rowHeights.empty())
        lastRow = std::max(lastRow, sheet.rowHeights.rbegin()->first);
    // Null for a row past the list or without cells, so front() and back() are used only on rows
    // that have some.
    const auto cellsOf = [&](int r) -> const BookSheet::Row* {
        return static_cast<size_t>(r) < rows.size() && !rows[r].empty() ? &rows[r] : nullptr;
    };
    // With 40 rows this writes the row records 0 to 31 and their cells, then the row records 32 to
    // 39 and theirs.
    for (int first = 0; first <= lastRow; first += 32) {
        const int last = std::min(lastRow, first + 31);
        for (int r = first; r <= last; ++r) {
            const BookSheet::Row* cells = cellsOf(r);
            const auto height = sheet.rowHeights.find(r);
            const bool custom = height != sheet.rowHeights.end();
            if (!cells && !custom)
                continue;
            m_out.begin(Row);
            m_out.u16(static_cast<quint16>(r));
            // The first column used and one past the last: cells in columns 2 to 5 give 2 and 6.
            // The cells of a row must therefore be sorted by column.
            m_out.u16(static_cast<quint16>(cells ? cells->front().first : 0));
            m_out.u16(static_cast<quint16>(cells ? cells->back().first + 1 : 0));
            m_out.u16(static_cast<quint16>(custom ? height->second : sheet.defaultRowHeight));
            m_out.u32(0);
            m_out.u16(custom ? 0x0140 : 0x0100); // 0x40: the height was set, not fitted to the contents
            m_out.u16(static_cast<quint16>(StyleXfCount));
            m_out.end();
        }
        for (int r = first; r <= last; ++r) {
            if (const BookSheet::Row* cells = cellsOf(r)) {
                for (const auto& [column, c] : *cells)
                    cell(r, column, c);
            }
        }
    }

    m_out.begin(Window2);
    // Only the sheet that Window1 names as active gets the extra bits 0x0600.
    m_out.u16(active ? 0x06B6 : 0x00B6);
    m_out.u16(0);
    m_out.u16(0);
    m_out.u16(DefaultPaletteForeground);
    m_out.zeros(10);
    m_out.end();

    // A full record takes 2 + 8 * 1026 = 8210 bytes, which stays within MaxRecordBody. 2000 areas
    // become two records, of 1026 and 974.
    constexpr size_t MergesPerRecord = 1026;
    for (size_t start = 0; start < sheet.merged.size(); start += MergesPerRecord) {
        const size_t count = std::min(MergesPerRecord, sheet.merged.size() - start);
        m_out.begin(MergedCells);
        m_out.u16(static_cast<quint16>(count));
        for (size_t k = start; k < start + count; ++k) {
            const CellRange& m = sheet.merged[k];
            m_out.u16(static_cast<quint16>(m.firstRow));
            m_out.u16(static_cast<quint16>(m.lastRow));
            m_out.u16(static_cast<quint16>(m.firstColumn));
            m_out.u16(static_cast<quint16>(m.lastColumn));
        }
        m_out.end();
    }
    m_out.record(Eof, {});
}

// The order is fixed by what each step needs: collectStrings() before the string table, fonts()
// before formats(), and the sheet entries before the sheets whose positions are filled into them.
Result<QByteArray> BookWriter::run()
{
    if (auto ok = check(); !ok)
        return ok.error();
    collectStrings();

    bof(m_out, BofGlobals);
    m_out.record(CodePage, {1200}); // UTF-16
    m_out.record(Window1, {0, 0, 0x4000, 0x2000, 0x0038, static_cast<quint16>(activeSheet()), 0, 1, 0x0258});
    m_out.record(DateMode, {static_cast<quint16>(m_book.date1904 ? 1 : 0)});
    fonts();
    formats();
    std::vector<qsizetype> sheetOffsets;
    for (const BookSheet& sheet : m_book.sheets) {
        m_out.begin(BoundSheet);
        // Taken after begin(), so it is the place of the position field and not of the record.
        sheetOffsets.push_back(m_out.size());
        m_out.u32(0); // where the sheet starts, filled in below
        m_out.u16(0); // visible worksheet
        m_out.unicodeString(sheet.name, true);
        m_out.end();
    }
    sharedStrings();
    m_out.record(Eof, {});

    for (size_t i = 0; i < m_book.sheets.size(); ++i) {
        m_out.patch32(sheetOffsets[i], static_cast<quint32>(m_out.size()));
        sheet(m_book.sheets[i], static_cast<int>(i) == activeSheet());
    }
    return std::move(m_out.data());
}

} // namespace

// Looks at one name alone; check() makes sure that no two sheets share it.
bool isValidSheetName(const QString& name)
{
    if (name.isEmpty() || name.size() > MaxSheetNameLength)
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return QStringView(u":\\/?*[]").contains(c); });
}

// sharedStrings() writes a text's length in 16 bits, so the limit is tested before anything is
// built. The length counts UTF-16 units, so a character outside the basic plane counts as two.
Result<QByteArray> writeBiffBook(const Book& book)
{
    for (const BookSheet& sheet : book.sheets) {
        for (const BookSheet::Row& row : sheet.rows()) {
            for (const auto& [column, cell] : row) {
                if (cell.value.text.size() > MaxCellTextLength)
                    return makeError(QStringLiteral("a cell text is longer than %1 characters").arg(MaxCellTextLength));
            }
        }
    }
    return BookWriter(book).run();
}

Result<QByteArray> writeXlsBook(const Book& book)
{
    auto stream = writeBiffBook(book);
    if (!stream)
        return stream.error();
    // The reader looks for the stream by this very name.
    return writeCompoundFile(QStringLiteral("Workbook"), std::move(stream.value()));
}

} // namespace platform::sheetio
