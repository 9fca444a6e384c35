/*
 * Reads the first worksheet of an xlsx package into a Sheet. The workbook part and its
 * relationships lead to the sheet's part; the shared strings and the styles are loaded into
 * tables; then one pass over the sheet's XML resolves each cell against them. The order matters,
 * because cells refer to strings and styles by index and dates depend on the workbook's date
 * system.
 */
#include "XlsxReader.h"

#include "CellText.h"
#include "XmlScanner.h"
#include "ZipArchive.h"

#include <QHash>

#include <vector>

namespace platform::sheetio {

namespace {

constexpr int XlsxMaxRows = 1048576;
constexpr int XlsxMaxColumns = 16384;

Error damaged(const QString& what)
{
    return makeError(QStringLiteral("the workbook is damaged: ") + what);
}

Error xmlError(const QString& part, const XmlScanner& xml)
{
    return damaged(QStringLiteral("%1: %2").arg(part, xml.errorString()));
}

// The text of a string item whose content may be split into runs
// (<r><t>..</t></r>); phonetic hints (<rPh>) are not part of the value.
QString richText(XmlScanner& xml)
{
    QString text;
    // A self-closing item has no end tag to wait for; entering the loop would consume the elements
    // after it.
    if (xml.selfClosing())
        return text;
    // Counts the open elements, the item itself included. Text and phonetic elements are consumed
    // whole and leave it unchanged, so an item with the runs "ab" and "c" goes 1, 2, 1, 2, 1, 0
    // and gives "abc".
    int depth = 1;
    while (depth > 0) {
        switch (xml.next()) {
        case XmlScanner::Token::StartElement:
            if (xml.name() == "t")
                text += xml.elementText();
            else if (xml.name() == "rPh")
                xml.skipElement();
            else if (!xml.selfClosing())
                ++depth;
            break;
        case XmlScanner::Token::EndElement:
            --depth;
            break;
        case XmlScanner::Token::Text:
            break;
        case XmlScanner::Token::End:
        case XmlScanner::Token::Error:
            return text;
        }
    }
    return text;
}

// "BC12" -> row 12, column 55. False when the reference is not a cell address.
bool parseReference(QStringView ref, int& row, int& column)
{
    qsizetype i = 0;
    qint64 col = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        // Checked on each letter, so a long run of letters cannot overflow. XFD passes as 24 * 676
        // + 6 * 26 + 4 = 16384, while XFE is refused.
        if (col > XlsxMaxColumns)
            return false;
        ++i;
    }
    bool ok = false;
    const qint64 r = ref.sliced(i).toLongLong(&ok);
    // Letters without digits fail through ok, digits without letters through i. The outputs are
    // written on success alone, which lets the caller preset them with defaults.
    if (i == 0 || !ok || r < 1 || r > XlsxMaxRows)
        return false;
    row = static_cast<int>(r);
    column = static_cast<int>(col);
    return true;
}

// An integer literal as xlsx writers store exact whole numbers ("-12", "110101199001011234").
bool isIntegerLiteral(QStringView text)
{
    const QStringView digits = text.startsWith(QLatin1Char('-')) ? text.sliced(1) : text;
    if (digits.isEmpty() || digits.size() > 30)
        return false;
    for (QChar c : digits) {
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    }
    return true;
}

// Serves a single run(), as the tables are appended to and not cleared. It keeps a reference to
// the archive, which must outlive the parser.
class XlsxParser
{
public:
    explicit XlsxParser(const ZipArchive& zip)
        : m_zip(zip)
    {}

    Result<Sheet> run();

private:
    Result<QString> firstSheetPath();
    Result<QByteArray> optionalPart(const QString& name) const;
    Status sharedStrings();
    Status styles();
    Status sheetData(const QByteArray& xml, Sheet& out);
    Result<Cell> cellValue(QStringView type, int style, const QString& value, const QString& inlineText) const;

    const ZipArchive& m_zip;
    std::vector<QString> m_strings;
    // Indexed by a cell's style number, with one flag per xf in cellXfs.
    std::vector<bool> m_styleIsDate;
    bool m_date1904 = false;
};

Result<QString> XlsxParser::firstSheetPath()
{
    auto workbook = m_zip.read(QStringLiteral("xl/workbook.xml"));
    if (!workbook)
        return workbook.error();
    QString relationId;
    XmlScanner xml(workbook.value());
    // Stops at the first sheet that has a relationship id. The date system is picked up on the
    // way, as workbookPr precedes the sheets in the workbook schema.
    for (auto token = xml.next(); token != XmlScanner::Token::End && relationId.isEmpty(); token = xml.next()) {
        if (token == XmlScanner::Token::Error)
            return xmlError(QStringLiteral("workbook"), xml);
        if (token != XmlScanner::Token::StartElement)
            continue;
        if (xml.name() == "workbookPr") {
            const QString v = xml.attribute("date1904");
            m_date1904 = v == u"1" || v == u"true";
        } else if (xml.name() == "sheet") {
            relationId = xml.attribute("id");
        }
    }
    if (relationId.isEmpty())
        return makeError(QStringLiteral("the workbook has no worksheet"));

    auto rels = m_zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!rels)
        return rels.error();
    XmlScanner relXml(rels.value());
    for (auto token = relXml.next(); token != XmlScanner::Token::End; token = relXml.next()) {
        if (token == XmlScanner::Token::Error)
            return xmlError(QStringLiteral("workbook relationships"), relXml);
        if (token == XmlScanner::Token::StartElement && relXml.name() == "Relationship" &&
            relXml.attribute("Id") == relationId) {
            // A leading slash counts from the package root, anything else from xl/:
            // "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" both give
            // "xl/worksheets/sheet1.xml".
            const QString target = relXml.attribute("Target");
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    return damaged(QStringLiteral("the first sheet's part is not named"));
}

// An absent part gives empty bytes, not an error; one that is present but cannot be read still
// fails.
Result<QByteArray> XlsxParser::optionalPart(const QString& name) const
{
    // A workbook without text cells or formats may leave these parts out.
    if (!m_zip.contains(name))
        return QByteArray();
    return m_zip.read(name);
}

Status XlsxParser::sharedStrings()
{
    auto data = optionalPart(QStringLiteral("xl/sharedStrings.xml"));
    if (!data)
        return data.error();
    XmlScanner xml(data.value());
    for (auto token = xml.next(); token != XmlScanner::Token::End; token = xml.next()) {
        if (token == XmlScanner::Token::Error)
            return xmlError(QStringLiteral("shared strings"), xml);
        // Empty items are stored too, since cells refer to strings by position.
        if (token == XmlScanner::Token::StartElement && xml.name() == "si")
            m_strings.push_back(richText(xml));
    }
    return success();
}

Status XlsxParser::styles()
{
    auto data = optionalPart(QStringLiteral("xl/styles.xml"));
    if (!data)
        return data.error();
    QHash<int, bool> customIsDate;
    // Other lists such as cellStyleXfs hold xf elements too, but a cell's style number counts
    // those in cellXfs alone.
    bool inCellXfs = false;
    XmlScanner xml(data.value());
    for (auto token = xml.next(); token != XmlScanner::Token::End; token = xml.next()) {
        if (token == XmlScanner::Token::Error)
            return xmlError(QStringLiteral("styles"), xml);
        if (token == XmlScanner::Token::StartElement) {
            if (xml.name() == "numFmt") {
                customIsDate.insert(xml.attribute("numFmtId").toInt(), isDateFormat(xml.attribute("formatCode")));
            } else if (xml.name() == "cellXfs") {
                inCellXfs = !xml.selfClosing();
            } else if (inCellXfs && xml.name() == "xf") {
                const int id = xml.attribute("numFmtId").toInt();
                // The file's own formats win over the built-in ids. They must have been read by
                // now, which holds because the styles schema puts numFmts before cellXfs.
                const auto custom = customIsDate.constFind(id);
                m_styleIsDate.push_back(custom != customIsDate.constEnd() ? *custom : isDateFormat(id));
            }
        } else if (token == XmlScanner::Token::EndElement && xml.name() == "cellXfs") {
            inCellXfs = false;
        }
    }
    return success();
}

Result<Cell> XlsxParser::cellValue(QStringView type, int style, const QString& value, const QString& inlineText) const
{
    if (type == u"s") {
        bool ok = false;
        const qsizetype index = value.toLongLong(&ok);
        if (!ok || index < 0 || index >= static_cast<qsizetype>(m_strings.size()))
            return damaged(QStringLiteral("a text cell points past the shared strings"));
        return textCell(m_strings[index]);
    }
    if (type == u"inlineStr")
        return textCell(inlineText);
    if (type == u"str")
        return textCell(value);
    if (type == u"b")
        return boolCell(value.trimmed() == u"1" || value.trimmed() == u"true");
    if (type == u"e")
        return errorCell(value);
    // Numbers reach this point with type "n" or none. A cell with formatting but no value becomes
    // an empty cell, which still widens the used range when stored.
    if (value.isEmpty())
        return Cell{};
    const bool isDate = style >= 0 && style < static_cast<int>(m_styleIsDate.size()) && m_styleIsDate[style];
    // Long whole numbers keep their literal, because a double cannot hold every digit:
    // "110101199001011234" stays as text while the number becomes 110101199001011232. Literals
    // under 16 characters are exact in a double, so their text can be rebuilt from the number.
    if (!isDate && isIntegerLiteral(value)) {
        Cell cell{CellKind::Number, value, value.toDouble()};
        // Drop leading zeros the writer may have kept, as the number shows without them.
        if (value.size() < 16)
            cell.text = numberText(cell.number);
        return cell;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    // A value that does not parse as a number, such as an ISO date, is kept as text.
    if (!ok)
        return textCell(value);
    return numberCell(number, isDate, m_date1904);
}

Status XlsxParser::sheetData(const QByteArray& data, Sheet& out)
{
    XmlScanner xml(data);
    int currentRow = 0;
    int nextColumn = 1;
    for (auto token = xml.next(); token != XmlScanner::Token::End; token = xml.next()) {
        if (token == XmlScanner::Token::Error)
            return xmlError(QStringLiteral("sheet"), xml);
        if (token != XmlScanner::Token::StartElement)
            continue;
        if (xml.name() == "row") {
            bool ok = false;
            const int r = xml.attribute("r").toInt(&ok);
            // A row without a usable number follows the one before; as the count starts at 0, a
            // first such row is row 1.
            currentRow = ok && r >= 1 && r <= XlsxMaxRows ? r : currentRow + 1;
            nextColumn = 1;
            continue;
        }
        if (xml.name() != "c")
            continue;
        // Defaults for a cell without an address. A valid address replaces both, even where it
        // disagrees with the enclosing row. After B5, an unaddressed cell in the same row lands in
        // C5.
        int row = currentRow;
        int column = nextColumn;
        const QString ref = xml.attribute("r");
        if (!ref.isEmpty() && !parseReference(ref, row, column))
            return damaged(QStringLiteral("the cell address \"%1\" is not valid").arg(ref));
        // Cells without an address follow the one before: past column XFD
        // or row 1048576 they lie outside any sheet.
        if (row < 1 || row > XlsxMaxRows || column < 1 || column > XlsxMaxColumns)
            return damaged(QStringLiteral("a cell lies outside the sheet"));
        const QString type = xml.attribute("t");
        bool hasStyle = false;
        const QString styleText = xml.attribute("s", &hasStyle);
        const int style = hasStyle ? styleText.toInt() : -1;
        QString value;
        QString inlineText;
        if (!xml.selfClosing()) {
            // Runs to the cell's own end tag, so each child must be consumed whole. Formula
            // elements are skipped, which leaves the result stored beside them as the value.
            for (auto inner = xml.next(); !(inner == XmlScanner::Token::EndElement && xml.name() == "c");
                 inner = xml.next()) {
                if (inner == XmlScanner::Token::Error || inner == XmlScanner::Token::End)
                    return inner == XmlScanner::Token::Error ? xmlError(QStringLiteral("sheet"), xml)
                                                             : damaged(QStringLiteral("the sheet ends inside a cell"));
                if (inner != XmlScanner::Token::StartElement)
                    continue;
                if (xml.name() == "v")
                    value = xml.elementText();
                else if (xml.name() == "is")
                    inlineText = richText(xml);
                else
                    xml.skipElement();
            }
        }
        auto cell = cellValue(type, style, value, inlineText);
        if (!cell)
            return cell.error();
        out.setCell(row, column, std::move(cell.value()));
        // Unaddressed cells and unnumbered rows that follow continue from the cell just stored,
        // not from the row element.
        currentRow = row;
        nextColumn = column + 1;
    }
    return success();
}

Result<Sheet> XlsxParser::run()
{
    auto path = firstSheetPath();
    if (!path)
        return path.error();
    if (auto ok = sharedStrings(); !ok)
        return ok.error();
    if (auto ok = styles(); !ok)
        return ok.error();
    auto data = m_zip.read(path.value());
    if (!data)
        return data.error();
    Sheet out;
    if (auto ok = sheetData(data.value(), out); !ok)
        return ok.error();
    return out;
}

} // namespace

Result<Sheet> readXlsx(QByteArray fileBytes)
{
    auto zip = ZipArchive::parse(std::move(fileBytes));
    if (!zip)
        return zip.error();
    // The archive stays alive in this scope while the temporary parser refers to it.
    return XlsxParser(zip.value()).run();
}

} // namespace platform::sheetio
