/*
 * Reads a report template from XML into page measures and bands of objects, and refuses malformed
 * input or values out of bounds. load limits the file's size and passes the bytes to parse, which
 * runs a fresh Parser. The root element gives the page and the default font; readBand and
 * readObject then read the nested elements, each leaving the stream at the end of its own. The
 * first error is kept and handed up to the caller.
 */
#include "ReportTemplate.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cmath>
#include <optional>

namespace platform::report {

namespace {

// Bounds a template must keep: a sheet larger than a metre, a font larger than
// a page or more objects than any form holds is a damaged or lying file.
constexpr double MaxPageMm = 1000;
constexpr double MaxFontPt = 200;
constexpr double MaxLineMm = 10;
constexpr size_t MaxObjects = 5000;
constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;

// Good for one run only: the stream position, the object count and the first error are not reset.
class Parser
{
public:
    explicit Parser(const QByteArray& xml)
        : m_xml(xml)
    {}

    Result<ReportTemplate> run()
    {
        ReportTemplate t;
        if (!m_xml.readNextStartElement() || m_xml.name() != u"report")
            return fail(QStringLiteral("the file is no report template"));
        // The root's attributes are available only while the stream stands on its start tag, so
        // they are all read before the loop moves on to the bands.
        const auto width = number("width", 210, 1, MaxPageMm);
        const auto height = number("height", 297, 1, MaxPageMm);
        const auto margin = number("margin", 10, 0, MaxPageMm);
        m_font = m_xml.attributes().value(QLatin1String("font")).toString();
        const auto size = number("size", 10, 1, MaxFontPt);
        if (!width || !height || !margin || !size)
            return failure();
        t.pageWidth = *width;
        t.pageHeight = *height;
        t.margin = *margin;
        m_fontSize = *size;
        // Both margins together must be smaller than the shorter side: a page 210 wide accepts a
        // margin of 104 but not 105.
        if (2 * t.margin >= std::min(t.pageWidth, t.pageHeight))
            return fail(QStringLiteral("the margins leave no room on the page"));

        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"band")
                return fail(QStringLiteral("unknown element <%1>").arg(m_xml.name()));
            auto band = readBand(t);
            if (!band)
                return failure();
            // Bands are looked up by kind and the first match is taken, so a second band of one
            // kind would never be drawn.
            for (const ReportBand& b : t.bands) {
                if (b.kind == band->kind)
                    return fail(QStringLiteral("a band kind appears twice"));
            }
            t.bands.push_back(std::move(*band));
        }
        // The loop ends in the same way at the closing tag and at broken XML; only this check
        // tells them apart.
        if (m_xml.hasError())
            return fail(m_xml.errorString());
        // Nothing may follow the root element but the end of the document.
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            return fail(m_xml.errorString());
        const bool pageBand = t.band(ReportBand::Kind::Page) != nullptr;
        // The paint pass draws nothing else once it finds a page band, so other bands would vanish
        // without a word.
        if (pageBand && t.bands.size() > 1)
            return fail(QStringLiteral("a page band cannot be mixed with other bands"));
        return t;
    }

private:
    // Keeps the first error and ignores later ones, so callers can fail again on the way out
    // without hiding the cause. The position in the message is where the stream stood at that
    // first failure.
    Error fail(const QString& why)
    {
        if (!m_error)
            m_error = makeError(QStringLiteral("report template, line %1: %2").arg(m_xml.lineNumber()).arg(why));
        return *m_error;
    }
    // Used after a helper has returned nothing and has normally recorded the reason; the general
    // text is only a fallback.
    Error failure() { return m_error ? *m_error : fail(QStringLiteral("invalid template")); }

    // Reads an attribute of the current element. An absent one gives the fallback, which is not
    // checked against the bounds; a bad one records an error and gives nullopt, so callers can
    // read several values and test them together.
    std::optional<double> number(const char* name, double fallback, double lowest, double highest)
    {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        const auto text = attributes.value(QLatin1String(name));
        if (text.isNull())
            return fallback;
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < lowest || v > highest) {
            fail(QStringLiteral("attribute %1=\"%2\" is out of range").arg(QLatin1String(name), text));
            return std::nullopt;
        }
        return v;
    }

    // Only the exact value 1 switches a flag on; "true" counts as off, like an absent attribute.
    bool flag(const char* name) const { return m_xml.attributes().value(QLatin1String(name)) == u"1"; }

    std::optional<ReportBand> readBand(const ReportTemplate& t)
    {
        ReportBand band;
        const QXmlStreamAttributes attributes = m_xml.attributes();
        const auto kind = attributes.value(QLatin1String("kind"));
        if (kind == u"title")
            band.kind = ReportBand::Kind::Title;
        else if (kind == u"pageheader")
            band.kind = ReportBand::Kind::PageHeader;
        else if (kind == u"detail")
            band.kind = ReportBand::Kind::Detail;
        else if (kind == u"page")
            band.kind = ReportBand::Kind::Page;
        else {
            fail(QStringLiteral("unknown band kind \"%1\"").arg(kind));
            return std::nullopt;
        }
        const double room = t.printableHeight();
        if (band.kind == ReportBand::Kind::Page) {
            // A page band takes all the printable height, and a height attribute on it is not
            // read.
            band.height = room;
        } else {
            const auto height = number("height", -1, 0, room);
            if (!height)
                return std::nullopt;
            // number refuses a height below 0 from the file, so a negative value can only be the
            // fallback -1 of an absent attribute.
            if (*height < 0) {
                fail(QStringLiteral("a band needs its height"));
                return std::nullopt;
            }
            band.height = *height;
        }
        while (m_xml.readNextStartElement()) {
            // The count runs on through all bands of the template. The 5000th object is still read
            // and the 5001st refused.
            if (m_objects++ >= MaxObjects) {
                fail(QStringLiteral("too many objects"));
                return std::nullopt;
            }
            auto object = readObject(t.printableWidth(), band.height);
            if (!object)
                return std::nullopt;
            band.objects.push_back(std::move(*object));
        }
        if (m_xml.hasError()) {
            fail(m_xml.errorString());
            return std::nullopt;
        }
        return band;
    }

    // The width and height are those of the band, and the object's position is measured from the
    // band's top left corner.
    std::optional<ReportObject> readObject(double width, double height)
    {
        ReportObject o;
        const auto element = m_xml.name();
        if (element == u"text")
            o.kind = ReportObject::Kind::Text;
        else if (element == u"picture")
            o.kind = ReportObject::Kind::Picture;
        else if (element == u"line")
            o.kind = ReportObject::Kind::Line;
        else if (element == u"checkbox")
            o.kind = ReportObject::Kind::CheckBox;
        else {
            fail(QStringLiteral("unknown object <%1>").arg(element));
            return std::nullopt;
        }
        const auto x = number("x", 0, 0, width);
        const auto y = number("y", 0, 0, height);
        const auto w = number("w", 0, 0, width);
        const auto h = number("h", 0, 0, height);
        // An object without its own size takes the one from the root element.
        const auto size = number("size", m_fontSize, 1, MaxFontPt);
        const auto lineWidth = number("linewidth", 0.2, 0, MaxLineMm);
        if (!x || !y || !w || !h || !size || !lineWidth)
            return std::nullopt;
        // Each value is within bounds by itself, but the sums may not be: x = 150 and w = 50 reach
        // 200 in a band 190 wide and are refused. The small allowance absorbs rounding of decimal
        // fractions.
        if (*x + *w > width + 0.001 || *y + *h > height + 0.001) {
            fail(QStringLiteral("an object lies outside its band"));
            return std::nullopt;
        }
        o.rect = QRectF(*x, *y, *w, *h);
        o.fontSize = *size;
        o.lineWidth = *lineWidth;
        const auto attributes = m_xml.attributes();
        o.name = attributes.value(QLatin1String("name")).toString();
        // An absent font takes the template's, while one that is present but empty is kept as
        // empty and so leaves the device's default family in use.
        o.fontFamily = attributes.hasAttribute(QLatin1String("font"))
                           ? attributes.value(QLatin1String("font")).toString()
                           : m_font;
        o.bold = flag("bold");
        o.frame = flag("frame");
        o.wrap = flag("wrap");
        o.checked = flag("checked");
        // The reverse of the other flags: an object is visible unless the value is exactly 0.
        o.visible = attributes.value(QLatin1String("visible")) != u"0";
        const auto align = attributes.value(QLatin1String("align"));
        o.alignment = Qt::AlignVCenter | (align == u"center"  ? Qt::AlignHCenter
                                          : align == u"right" ? Qt::AlignRight
                                                              : Qt::AlignLeft);
        // Moves the stream past the object's end tag, so the attributes have to be read before it.
        // It runs for every kind of object, and a nested element inside any of them is an error.
        o.text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError()) {
            fail(m_xml.errorString());
            return std::nullopt;
        }
        return o;
    }

    QXmlStreamReader m_xml;
    QString m_font;
    double m_fontSize = 10;
    size_t m_objects = 0;
    std::optional<Error> m_error;
};

} // namespace

// Null when the template has no such band. The pointer leads into bands and lasts only as long as
// that vector is unchanged.
const ReportBand* ReportTemplate::band(ReportBand::Kind kind) const
{
    for (const ReportBand& b : bands) {
        if (b.kind == kind)
            return &b;
    }
    return nullptr;
}

Result<ReportTemplate> ReportTemplate::parse(const QByteArray& xml)
{
    return Parser(xml).run();
}

Result<ReportTemplate> ReportTemplate::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return makeError(QStringLiteral("cannot open the report template %1: %2").arg(path, file.errorString()));
    // Checked before reading, so that an oversized file is not loaded into memory first.
    if (file.size() > MaxFileBytes)
        return makeError(QStringLiteral("the report template %1 is too large").arg(path));
    auto parsed = parse(file.readAll());
    // The parser knows only the XML, so the path is added to its message here.
    if (!parsed)
        return makeError(QStringLiteral("%1: %2").arg(path, parsed.error().message));
    return parsed;
}

} // namespace platform::report
