#include "BiffReader.h"

#include "CellText.h"
#include "CompoundFile.h"

#include <QHash>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace platform::sheetio {

namespace {

enum RecordType : quint16 {
    Formula = 0x0006,
    Eof = 0x000A,
    FilePass = 0x002F,
    DateMode = 0x0022,
    Continue = 0x003C,
    BoundSheet = 0x0085,
    MulRk = 0x00BD,
    MulBlank = 0x00BE,
    Xf = 0x00E0,
    Sst = 0x00FC,
    LabelSst = 0x00FD,
    Blank = 0x0201,
    Number = 0x0203,
    Label = 0x0204,
    BoolErr = 0x0205,
    String = 0x0207,
    Rk = 0x027E,
    Format = 0x041E,
    Bof = 0x0809,
};

constexpr int BiffMaxRows = 65536;
constexpr int BiffMaxColumns = 256;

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
    ContinuedReader(const QByteArray& data, std::vector<Record> parts)
        : m_data(data)
        , m_parts(std::move(parts))
    {
    }

    bool atEnd() const { return m_part >= m_parts.size(); }

    bool byte(quint8& out)
    {
        if (!settle())
            return false;
        out = static_cast<quint8>(m_data[m_parts[m_part].offset + m_pos]);
        ++m_pos;
        return true;
    }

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

    bool skip(quint32 count)
    {
        while (count > 0) {
            if (!settle())
                return false;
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
            if (m_pos >= partLength()) {
                // The characters go on in the next CONTINUE record.
                if (++m_part >= m_parts.size())
                    return false;
                m_pos = 0;
                quint8 again = 0;
                if (!byte(again))
                    return false;
                wide = again & 0x01;
                continue;
            }
            if (wide) {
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
        return skip(4u * runs) && skip(extra);
    }

private:
    quint32 partLength() const { return m_part < m_parts.size() ? m_parts[m_part].length : 0; }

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
    quint32 m_pos = 0;
};

class BiffParser
{
public:
    explicit BiffParser(const QByteArray& data)
        : m_data(data)
    {
    }

    Result<Sheet> run();

private:
    Result<std::vector<Record>> records(qsizetype from);
    Status globals(const std::vector<Record>& recs, qsizetype& firstSheet);
    Status sheet(const std::vector<Record>& recs, Sheet& out);
    bool isDateXf(quint16 xf) const;
    void setNumber(Sheet& out, quint16 row, quint16 col, quint16 xf, double value) const;
    static double rkValue(quint32 rk);
    const char* body(const Record& r) const { return m_data.constData() + r.offset; }

    const QByteArray& m_data;
    std::vector<QString> m_sst;
    QHash<int, bool> m_formatIsDate;
    std::vector<quint16> m_xfFormat;
    bool m_date1904 = false;
};

Result<std::vector<Record>> BiffParser::records(qsizetype from)
{
    // The records of one substream, from its BOF to its EOF.
    std::vector<Record> out;
    qsizetype pos = from;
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

Status BiffParser::globals(const std::vector<Record>& recs, qsizetype& firstSheet)
{
    if (recs.empty() || recs.front().type != Bof || recs.front().length < 4)
        return damaged(QStringLiteral("no start record"));
    if (qFromLittleEndian<quint16>(body(recs.front())) != 0x0600)
        return makeError(QStringLiteral("only Excel 97 and later workbooks (.xls) can be read"));

    firstSheet = -1;
    for (size_t i = 0; i < recs.size(); ++i) {
        const Record& r = recs[i];
        const char* b = body(r);
        switch (r.type) {
        case FilePass:
            return makeError(QStringLiteral("the workbook is protected by a password"));
        case DateMode:
            if (r.length >= 2)
                m_date1904 = qFromLittleEndian<quint16>(b) == 1;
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
            m_formatIsDate.insert(index, isDateFormat(code));
            break;
        }
        case Xf:
            if (r.length < 4)
                return damaged(QStringLiteral("a cell format record is too short"));
            m_xfFormat.push_back(qFromLittleEndian<quint16>(b + 2));
            break;
        case BoundSheet:
            // The first sheet entry of type worksheet (0); charts and macros are not sheets of cells.
            if (r.length < 6)
                return damaged(QStringLiteral("a sheet entry is too short"));
            if (firstSheet < 0 && static_cast<quint8>(b[5]) == 0)
                firstSheet = qFromLittleEndian<quint32>(b);
            break;
        case Sst: {
            if (r.length < 8)
                return damaged(QStringLiteral("the shared string table is too short"));
            const quint32 unique = qFromLittleEndian<quint32>(b + 4);
            std::vector<Record> parts{Record{r.type, r.offset + 8, static_cast<quint16>(r.length - 8)}};
            for (size_t j = i + 1; j < recs.size() && recs[j].type == Continue; ++j)
                parts.push_back(recs[j]);
            ContinuedReader reader(m_data, std::move(parts));
            // A lying count cannot make us reserve more than the data can hold.
            m_sst.reserve(std::min<quint32>(unique, static_cast<quint32>(m_data.size() / 3)));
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
    if (firstSheet < 0)
        return makeError(QStringLiteral("the workbook has no worksheet"));
    return success();
}

bool BiffParser::isDateXf(quint16 xf) const
{
    if (xf >= m_xfFormat.size())
        return false;
    const int format = m_xfFormat[xf];
    const auto custom = m_formatIsDate.constFind(format);
    return custom != m_formatIsDate.constEnd() ? *custom : isDateFormat(format);
}

double BiffParser::rkValue(quint32 rk)
{
    double value = 0;
    if (rk & 0x02) {
        value = static_cast<double>(static_cast<qint32>(rk) >> 2);
    } else {
        const quint64 bits = static_cast<quint64>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100.0 : value;
}

void BiffParser::setNumber(Sheet& out, quint16 row, quint16 col, quint16 xf, double value) const
{
    out.setCell(row + 1, col + 1, numberCell(value, isDateXf(xf), m_date1904));
}

Status BiffParser::sheet(const std::vector<Record>& recs, Sheet& out)
{
    const auto tooShort = [](const char* what) {
        return damaged(QStringLiteral("a %1 record is too short").arg(QLatin1String(what)));
    };
    for (size_t i = 0; i < recs.size(); ++i) {
        const Record& r = recs[i];
        const char* b = body(r);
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
            out.setCell(row + 1, col + 1, textCell(m_sst[index]));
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
            out.setCell(row + 1, col + 1, textCell(std::move(text)));
            break;
        }
        case Number:
            if (r.length < 14)
                return tooShort("number");
            setNumber(out, row, col, xf, qFromLittleEndian<double>(b + 6));
            break;
        case Rk:
            if (r.length < 10)
                return tooShort("number");
            setNumber(out, row, col, xf, rkValue(qFromLittleEndian<quint32>(b + 6)));
            break;
        case MulRk: {
            if (r.length < 6 || (r.length - 6) % 6 != 0)
                return tooShort("number row");
            const int count = (r.length - 6) / 6;
            for (int k = 0; k < count; ++k) {
                const char* p = b + 4 + 6 * k;
                setNumber(out, row, static_cast<quint16>(col + k), qFromLittleEndian<quint16>(p),
                          rkValue(qFromLittleEndian<quint32>(p + 2)));
            }
            break;
        }
        case BoolErr:
            if (r.length < 8)
                return tooShort("logical value");
            if (b[7])
                out.setCell(row + 1, col + 1, errorCell(biffErrorText(static_cast<quint8>(b[6]))));
            else
                out.setCell(row + 1, col + 1, boolCell(b[6] != 0));
            break;
        case Formula: {
            if (r.length < 20)
                return tooShort("formula");
            const char* result = b + 6;
            if (static_cast<quint8>(result[6]) == 0xFF && static_cast<quint8>(result[7]) == 0xFF) {
                switch (static_cast<quint8>(result[0])) {
                case 0: { // text result, in the STRING record that follows
                    size_t j = i + 1;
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
                        out.setCell(row + 1, col + 1, textCell(std::move(text)));
                    } else {
                        out.touch(row + 1, col + 1);
                    }
                    break;
                }
                case 1:
                    out.setCell(row + 1, col + 1, boolCell(result[2] != 0));
                    break;
                case 2:
                    out.setCell(row + 1, col + 1, errorCell(biffErrorText(static_cast<quint8>(result[2]))));
                    break;
                default:
                    out.touch(row + 1, col + 1);
                    break;
                }
            } else {
                setNumber(out, row, col, xf, qFromLittleEndian<double>(result));
            }
            break;
        }
        case Blank:
            if (r.length < 6)
                return tooShort("blank cell");
            out.touch(row + 1, col + 1);
            break;
        case MulBlank:
            if (r.length < 6)
                return tooShort("blank cells");
            out.touch(row + 1, col + 1 + (r.length - 6) / 2 - 1);
            break;
        default:
            break;
        }
        if (out.rowCount() > BiffMaxRows || out.columnCount() > BiffMaxColumns)
            return damaged(QStringLiteral("a cell lies outside the sheet"));
    }
    return success();
}

Result<Sheet> BiffParser::run()
{
    auto global = records(0);
    if (!global)
        return global.error();
    qsizetype firstSheet = -1;
    if (auto ok = globals(global.value(), firstSheet); !ok)
        return ok.error();
    if (firstSheet >= m_data.size())
        return damaged(QStringLiteral("the first sheet lies outside the file"));
    auto sheetRecords = records(firstSheet);
    if (!sheetRecords)
        return sheetRecords.error();
    if (sheetRecords.value().front().type != Bof)
        return damaged(QStringLiteral("the first sheet has no start record"));
    Sheet out;
    if (auto ok = sheet(sheetRecords.value(), out); !ok)
        return ok.error();
    return out;
}

} // namespace

Result<Sheet> readBiffFirstSheet(const QByteArray& workbookStream)
{
    return BiffParser(workbookStream).run();
}

Result<Sheet> readXls(QByteArray fileBytes)
{
    auto container = CompoundFile::parse(std::move(fileBytes));
    if (!container)
        return container.error();
    auto stream = container.value().stream(QStringLiteral("Workbook"));
    if (!stream) {
        if (container.value().stream(QStringLiteral("Book")).ok())
            return makeError(QStringLiteral("only Excel 97 and later workbooks (.xls) can be read"));
        if (container.value().stream(QStringLiteral("EncryptedPackage")).ok())
            return makeError(QStringLiteral("the workbook is protected by a password"));
        return stream.error();
    }
    return readBiffFirstSheet(stream.value());
}

} // namespace platform::sheetio
