#include "XlsxReader.h"

#include "CellText.h"
#include "ZipArchive.h"

#include <QHash>
#include <QXmlStreamReader>

#include <vector>

namespace platform::sheetio {

namespace {

constexpr int XlsxMaxRows = 1048576;
constexpr int XlsxMaxColumns = 16384;

Error damaged(const QString& what)
{
    return makeError(QStringLiteral("the workbook is damaged: ") + what);
}

Error xmlError(const QString& part, const QXmlStreamReader& xml)
{
    return damaged(QStringLiteral("%1: %2 (line %3)").arg(part, xml.errorString()).arg(xml.lineNumber()));
}

// The text of an element whose content may be split into runs (<r><t>..</t></r>);
// phonetic runs (<rPh>) are not part of the value.
QString richText(QXmlStreamReader& xml)
{
    QString text;
    const QStringView end = xml.name();
    const QString endName = end.toString();
    int skipDepth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (skipDepth || xml.name() == u"rPh")
                ++skipDepth;
            else if (xml.name() == u"t")
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (skipDepth)
                --skipDepth;
            else if (xml.name() == endName)
                break;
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
        if (col > XlsxMaxColumns)
            return false;
        ++i;
    }
    bool ok = false;
    const qint64 r = ref.sliced(i).toLongLong(&ok);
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

class XlsxParser
{
public:
    explicit XlsxParser(const ZipArchive& zip)
        : m_zip(zip)
    {
    }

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
    std::vector<bool> m_styleIsDate;
    bool m_date1904 = false;
};

Result<QString> XlsxParser::firstSheetPath()
{
    auto workbook = m_zip.read(QStringLiteral("xl/workbook.xml"));
    if (!workbook)
        return workbook.error();
    QString relationId;
    QXmlStreamReader xml(workbook.value());
    while (!xml.atEnd() && relationId.isEmpty()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"workbookPr") {
            const auto v = xml.attributes().value(QStringLiteral("date1904"));
            m_date1904 = v == u"1" || v == u"true";
        } else if (xml.name() == u"sheet") {
            for (const auto& a : xml.attributes()) {
                if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                    relationId = a.value().toString();
            }
            if (relationId.isEmpty())
                relationId = xml.attributes().value(QStringLiteral("r:id")).toString();
        }
    }
    if (xml.hasError())
        return xmlError(QStringLiteral("workbook"), xml);
    if (relationId.isEmpty())
        return makeError(QStringLiteral("the workbook has no worksheet"));

    auto rels = m_zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!rels)
        return rels.error();
    QXmlStreamReader relXml(rels.value());
    while (!relXml.atEnd()) {
        relXml.readNext();
        if (relXml.isStartElement() && relXml.name() == u"Relationship"
            && relXml.attributes().value(QStringLiteral("Id")) == relationId) {
            QString target = relXml.attributes().value(QStringLiteral("Target")).toString();
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    if (relXml.hasError())
        return xmlError(QStringLiteral("workbook relationships"), relXml);
    return damaged(QStringLiteral("the first sheet's part is not named"));
}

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
    if (data->isEmpty())
        return success();
    QXmlStreamReader xml(data.value());
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si")
            m_strings.push_back(richText(xml));
    }
    if (xml.hasError())
        return xmlError(QStringLiteral("shared strings"), xml);
    return success();
}

Status XlsxParser::styles()
{
    auto data = optionalPart(QStringLiteral("xl/styles.xml"));
    if (!data)
        return data.error();
    if (data->isEmpty())
        return success();
    QHash<int, bool> customIsDate;
    bool inCellXfs = false;
    QXmlStreamReader xml(data.value());
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"numFmt") {
                const int id = xml.attributes().value(QStringLiteral("numFmtId")).toInt();
                customIsDate.insert(id, isDateFormat(xml.attributes().value(QStringLiteral("formatCode"))));
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == u"xf") {
                const int id = xml.attributes().value(QStringLiteral("numFmtId")).toInt();
                const auto custom = customIsDate.constFind(id);
                m_styleIsDate.push_back(custom != customIsDate.constEnd() ? *custom : isDateFormat(id));
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    if (xml.hasError())
        return xmlError(QStringLiteral("styles"), xml);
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
    if (value.isEmpty())
        return Cell{};
    const bool isDate = style >= 0 && style < static_cast<int>(m_styleIsDate.size()) && m_styleIsDate[style];
    if (!isDate && isIntegerLiteral(value)) {
        Cell cell{CellKind::Number, value, value.toDouble()};
        // Drop leading zeros the writer may have kept, as the number shows without them.
        if (value.size() < 16)
            cell.text = numberText(cell.number);
        return cell;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return textCell(value);
    return numberCell(number, isDate, m_date1904);
}

Status XlsxParser::sheetData(const QByteArray& data, Sheet& out)
{
    QXmlStreamReader xml(data);
    int currentRow = 0;
    int nextColumn = 1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            bool ok = false;
            const int r = xml.attributes().value(QStringLiteral("r")).toInt(&ok);
            currentRow = ok && r >= 1 && r <= XlsxMaxRows ? r : currentRow + 1;
            nextColumn = 1;
            continue;
        }
        if (xml.name() != u"c")
            continue;
        const auto attrs = xml.attributes();
        int row = currentRow;
        int column = nextColumn;
        const auto ref = attrs.value(QStringLiteral("r"));
        if (!ref.isEmpty() && !parseReference(ref, row, column))
            return damaged(QStringLiteral("the cell address \"%1\" is not valid").arg(ref.toString()));
        if (row < 1 || row > XlsxMaxRows)
            return damaged(QStringLiteral("a cell lies outside the sheet"));
        const QString type = attrs.value(QStringLiteral("t")).toString();
        const int style = attrs.hasAttribute(QStringLiteral("s")) ? attrs.value(QStringLiteral("s")).toInt() : -1;
        QString value;
        QString inlineText;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == u"c")
                break;
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"v")
                value = xml.readElementText();
            else if (xml.name() == u"is")
                inlineText = richText(xml);
        }
        auto cell = cellValue(type, style, value, inlineText);
        if (!cell)
            return cell.error();
        out.setCell(row, column, std::move(cell.value()));
        currentRow = row;
        nextColumn = column + 1;
    }
    if (xml.hasError())
        return xmlError(QStringLiteral("sheet"), xml);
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
    return XlsxParser(zip.value()).run();
}

} // namespace platform::sheetio
