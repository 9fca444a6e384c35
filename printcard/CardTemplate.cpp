/*
 * Reads a card template from XML into the items of its front and back. The bytes are checked for
 * size and then walked once by a streaming parser, from the card to its sides to their items. The
 * parser's helpers return false after storing a reason, which the top level turns into an error
 * with a line number. Unknown elements and values out of range refuse the whole template, so a
 * caller never gets part of a card.
 */
#include "CardTemplate.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cmath>

namespace printcard {

namespace {

using platform::makeError;

// Good for a single run, because the reader only moves forward. Each helper relies on where the
// reader stands: attributes can be read only on a start element, and a finished element must leave
// the reader on its end tag.
class Parser
{
public:
    explicit Parser(const QByteArray& bytes)
        : m_xml(bytes)
    {}

    platform::Result<CardTemplate> run()
    {
        CardTemplate card;
        if (!m_xml.readNextStartElement())
            return fail(QStringLiteral("no card element"));
        if (m_xml.name() != u"card")
            return fail(QStringLiteral("the root element is not <card>"));
        if (!number("width", 1, CardTemplate::MaxMillimetres, card.width) ||
            !number("height", 1, CardTemplate::MaxMillimetres, card.height))
            return fail(m_problem);
        bool seenFront = false;
        bool seenBack = false;
        while (m_xml.readNextStartElement()) {
            const bool front = m_xml.name() == u"front";
            if (!front && m_xml.name() != u"back")
                return fail(QStringLiteral("unknown element <%1>").arg(m_xml.name()));
            // The sides may come in either order and either may be absent, which leaves its item
            // list untouched.
            bool& seen = front ? seenFront : seenBack;
            if (seen)
                return fail(QStringLiteral("a second <%1>").arg(m_xml.name()));
            seen = true;
            if (!side(front ? card.front : card.back))
                return fail(m_problem);
        }
        // The loop also ends on malformed XML, so its end alone does not show that </card> was
        // reached.
        if (m_xml.hasError())
            return fail(m_xml.errorString());
        // Nothing but comments and blanks may follow the card.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement() || (m_xml.isCharacters() && !m_xml.isWhitespace()))
                return fail(QStringLiteral("content after </card>"));
        }
        // Input that ends inside the card has already been refused above, so a premature end
        // reported here lies after </card> and is let through.
        if (m_xml.hasError() && m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return fail(m_xml.errorString());
        return card;
    }

private:
    platform::Error fail(const QString& problem) const
    {
        // The line is where the reader stands now, which for a text spanning several lines is its
        // end, not its start tag.
        return makeError(QStringLiteral("card template, line %1: %2").arg(m_xml.lineNumber()).arg(problem));
    }

    // An attribute that must be a finite number in [low, high]; `value` keeps
    // its default when the attribute is missing.
    bool number(const char* attribute, double low, double high, double& value)
    {
        const QLatin1String name(attribute);
        const auto attributes = m_xml.attributes();
        if (!attributes.hasAttribute(name))
            return true;
        bool ok = false;
        const double read = attributes.value(name).toDouble(&ok);
        // The finite test is needed beside the range: a NaN compares false with both bounds and
        // would pass them.
        if (!ok || !std::isfinite(read) || read < low || read > high) {
            m_problem = QStringLiteral("%1=\"%2\" is not a number from %3 to %4")
                            .arg(name, attributes.value(name))
                            .arg(low)
                            .arg(high);
            return false;
        }
        value = read;
        return true;
    }

    // A missing attribute and an empty one both give an empty string and succeed, so a caller that
    // requires a value must test for it.
    bool text(const char* attribute, QString& value)
    {
        const QLatin1String name(attribute);
        value = m_xml.attributes().value(name).toString();
        if (value.size() > CardTemplate::MaxTextLength) {
            m_problem = QStringLiteral("%1 is longer than %2 characters").arg(name).arg(CardTemplate::MaxTextLength);
            return false;
        }
        return true;
    }

    // Items are kept in document order, which is also the order they are painted in.
    bool side(std::vector<CardItem>& items)
    {
        while (m_xml.readNextStartElement()) {
            // Tested only once another element has started, so a side with exactly the largest
            // number of items is still accepted.
            if (items.size() == CardTemplate::MaxItemsPerSide) {
                m_problem = QStringLiteral("more than %1 items on a side").arg(CardTemplate::MaxItemsPerSide);
                return false;
            }
            CardItem item;
            // This is a view into the reader's data, so it is used up before item_() moves the
            // reader on.
            const QStringView name = m_xml.name();
            if (name == u"photo")
                item.kind = CardItem::Kind::Photo;
            else if (name == u"text")
                item.kind = CardItem::Kind::Text;
            else if (name == u"field")
                item.kind = CardItem::Kind::Field;
            else if (name == u"frame")
                item.kind = CardItem::Kind::Frame;
            else {
                m_problem = QStringLiteral("unknown element <%1>").arg(name);
                return false;
            }
            if (!item_(item))
                return false;
            items.push_back(std::move(item));
        }
        if (m_xml.hasError()) {
            m_problem = m_xml.errorString();
            return false;
        }
        return true;
    }

    // Fills in the item from the element the reader stands on. The attributes must all be read
    // before the element's text, because reading the text leaves the start tag and its attributes
    // behind.
    bool item_(CardItem& item)
    {
        constexpr double Max = CardTemplate::MaxMillimetres;
        double x = 0;
        double y = 0;
        // Texts without a size reach to the card's edge; the painter clips.
        double width = Max;
        double height = 0;
        double bold = 0;
        if (!number("x", 0, Max, x) || !number("y", 0, Max, y) || !number("width", 0, Max, width) ||
            !number("height", 0, Max, height) || !number("size", 1, CardTemplate::MaxFontPoints, item.fontSize) ||
            !number("bold", 0, 1, bold) || !text("column", item.column) || !text("role", item.role))
            return false;
        // Fractions between 0 and 1 are accepted, and all but 0 mean bold.
        item.bold = bold != 0;
        // A missing or zero height becomes one and a half times the font size, converted from
        // points to millimetres: 12 points are 4.23 mm, which gives 6.35 mm.
        if (height == 0)
            height = item.fontSize * 25.4 / 72 * 1.5;
        item.box = QRectF(x, y, width, height);
        if ((item.kind == CardItem::Kind::Photo || item.kind == CardItem::Kind::Frame) &&
            !m_xml.attributes().hasAttribute(QLatin1String("width"))) {
            m_problem = QStringLiteral("<%1> needs a width and a height").arg(m_xml.name());
            return false;
        }
        if (item.kind == CardItem::Kind::Field && item.column.isEmpty() && item.role.isEmpty()) {
            m_problem = QStringLiteral("<field> names no column and no role");
            return false;
        }
        // Reads through to the item's end tag, where the loop in side() needs the reader to be; a
        // child element inside the item is an error.
        const QString content = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError()) {
            m_problem = m_xml.errorString();
            return false;
        }
        if (content.size() > CardTemplate::MaxTextLength) {
            m_problem = QStringLiteral("a text longer than %1 characters").arg(CardTemplate::MaxTextLength);
            return false;
        }
        item.text = content;
        return true;
    }

    QXmlStreamReader m_xml;
    QString m_problem;
};

} // namespace

platform::Result<CardTemplate> CardTemplate::parse(const QByteArray& bytes)
{
    if (bytes.size() > MaxFileBytes)
        return makeError(QStringLiteral("card template: larger than %1 bytes").arg(MaxFileBytes));
    return Parser(bytes).run();
}

platform::Result<CardTemplate> CardTemplate::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return makeError(QStringLiteral("card template %1: %2").arg(path, file.errorString()));
    // One byte more than the limit is enough for parse() to refuse an oversized file without the
    // rest being read.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    auto parsed = parse(bytes);
    // The path is added here because parse() sees only bytes and cannot name the file.
    if (!parsed)
        return makeError(QStringLiteral("%1 (%2)").arg(parsed.error().message, path));
    return parsed;
}

} // namespace printcard
