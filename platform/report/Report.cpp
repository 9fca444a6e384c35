/*
 * Lays out a report's bands page by page and sends them to one of several outputs. Printing,
 * images, page texts and the page count each build a sink and run the same paint pass, so page
 * breaks and hook calls follow the same rules for them all. For each row paint restores the row's
 * band from the template, runs the hook and passes the band to drawBand, which gathers texts or
 * draws objects. What is set on title and page-header objects stays from one pass to the next.
 */
#include "Report.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>

#include <memory>

namespace platform::report {

// Where the pages go: the painter of the page just begun, or null while the
// pages are only counted.
class Report::Sink
{
public:
    virtual ~Sink() = default;
    virtual QPainter* newPage() = 0;
    // paint calls this once after the last page, so that an open painter is ended before the
    // results are used.
    virtual void finish() {}
};

namespace {

constexpr double MmPerInch = 25.4;

class CountingSink final : public Report::Sink
{
public:
    QPainter* newPage() override
    {
        ++pages;
        return nullptr;
    }
    int pages = 0;
};

// Draws nothing: the texts of each page are gathered instead.
class TextSink final : public Report::Sink
{
public:
    QPainter* newPage() override
    {
        texts.emplace_back();
        return nullptr;
    }
    std::vector<QStringList> texts;
};

class PagedSink final : public Report::Sink
{
public:
    explicit PagedSink(QPagedPaintDevice& device)
        : m_device(device)
    {}
    QPainter* newPage() override
    {
        // Beginning to paint already opens the device's first page, so newPage is called from the
        // second page on; calling it at once would leave a blank sheet in front. If the device
        // refuses to begin, the null painter makes drawBand skip its drawing.
        if (!m_painter.isActive())
            m_painter.begin(&m_device);
        else
            m_device.newPage();
        return m_painter.isActive() ? &m_painter : nullptr;
    }
    void finish() override
    {
        if (m_painter.isActive())
            m_painter.end();
    }

private:
    QPagedPaintDevice& m_device;
    QPainter m_painter;
};

class ImageSink final : public Report::Sink
{
public:
    ImageSink(QSize size, double dpi)
        : m_size(size)
        , m_dotsPerMeter(qRound(dpi / MmPerInch * 1000))
    {}
    QPainter* newPage() override
    {
        m_painter.reset();
        QImage page(m_size, QImage::Format_RGB32);
        // drawBand takes its scale from the device's logical resolution, which QImage derives from
        // these values; without them the objects would not match the size of the image. For 300
        // dpi the value is 300 / 25.4 * 1000 = 11811.
        page.setDotsPerMeterX(m_dotsPerMeter);
        page.setDotsPerMeterY(m_dotsPerMeter);
        page.fill(Qt::white);
        images.push_back(std::move(page));
        m_painter = std::make_unique<QPainter>(&images.back());
        return m_painter.get();
    }
    void finish() override { m_painter.reset(); }
    // The painter of a page always ends before the vector grows.
    std::vector<QImage> images;

private:
    QSize m_size;
    int m_dotsPerMeter;
    std::unique_ptr<QPainter> m_painter;
};

} // namespace

// m_bands is the working copy that the program and its hook change, while m_template keeps the
// bands as loaded. The copy is made from m_template, which must stay declared before m_bands.
Report::Report(ReportTemplate report)
    : m_template(std::move(report))
    , m_bands(m_template.bands)
{}

void Report::setData(QStringList fields, std::vector<QStringList> rows)
{
    m_fields = std::move(fields);
    m_rows = std::move(rows);
}

// Looks through the working bands and returns the first match. The objects of a row's band are
// overwritten before the next row, so a pointer to one must not be kept from one hook call to the
// next.
ReportObject* Report::find(const QString& name, ReportObject::Kind kind)
{
    if (name.isEmpty())
        return nullptr;
    for (ReportBand& band : m_bands) {
        for (ReportObject& o : band.objects) {
            if (o.kind == kind && o.name == name)
                return &o;
        }
    }
    return nullptr;
}

// A row may be shorter than the field list; its missing cells read as empty.
QString Report::value(int row, const QString& field) const
{
    const auto index = m_fields.indexOf(field);
    if (row < 0 || row >= int(m_rows.size()) || index < 0 || index >= m_rows[size_t(row)].size())
        return {};
    return m_rows[size_t(row)][index];
}

ReportBand* Report::workingBand(ReportBand::Kind kind)
{
    for (ReportBand& band : m_bands) {
        if (band.kind == kind)
            return &band;
    }
    return nullptr;
}

// Assigns in place, so the title and header pointers that paint holds into m_bands stay valid.
void Report::resetRowBand(ReportBand::Kind kind)
{
    ReportBand* working = workingBand(kind);
    const ReportBand* pristine = m_template.band(kind);
    if (working && pristine)
        *working = *pristine;
}

// Puts the row's values in place of [field] marks. With a field "no" of value 7, "[no]: [x]"
// becomes "7: [x]", as an unknown name keeps its brackets. Inserted values are not searched again.
// A negative row returns the text unchanged, which is how title and header bands are drawn.
QString Report::substitute(const QString& text, int row) const
{
    static const QRegularExpression field(QStringLiteral("\\[([^\\[\\]]+)\\]"));
    if (row < 0 || !text.contains(u'['))
        return text;
    QString out;
    qsizetype last = 0;
    for (auto it = field.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        out += m_fields.contains(name) ? value(row, name) : match.captured(0);
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// Positions are in millimetres from the paper's top edge. The hook runs anew in every pass, even
// when pages are only counted.
void Report::paint(Sink& sink)
{
    const double top = m_template.margin;
    const double bottom = m_template.pageHeight - m_template.margin;
    const int rows = int(m_rows.size());

    if (workingBand(ReportBand::Kind::Page)) {
        // One whole page per row; a report without rows still shows its form.
        for (int row = 0; row < std::max(rows, 1); ++row) {
            QPainter* painter = sink.newPage();
            if (row < rows) {
                resetRowBand(ReportBand::Kind::Page);
                if (m_hook)
                    m_hook(*this, row);
            }
            // Without rows the band is drawn with row -1, so its field marks stay visible, and the
            // hook is not called.
            drawBand(painter, *workingBand(ReportBand::Kind::Page), top, row < rows ? row : -1);
        }
        sink.finish();
        return;
    }

    const ReportBand* title = workingBand(ReportBand::Kind::Title);
    const ReportBand* header = workingBand(ReportBand::Kind::PageHeader);
    // The first page begins before any row is looked at, so a report without rows still has one
    // page.
    QPainter* painter = sink.newPage();
    double y = top;
    if (title) {
        drawBand(painter, *title, y, -1);
        y += title->height;
    }
    if (header) {
        drawBand(painter, *header, y, -1);
        y += header->height;
    }
    if (m_template.band(ReportBand::Kind::Detail)) {
        for (int row = 0; row < rows; ++row) {
            resetRowBand(ReportBand::Kind::Detail);
            if (m_hook)
                m_hook(*this, row);
            const ReportBand& detail = *workingBand(ReportBand::Kind::Detail);
            // A band of no height would never fill a page; it draws nothing.
            if (detail.height <= 0)
                continue;
            // The allowance keeps rounding in the summed heights from breaking a page too early.
            // With a bottom of 287 and a header ending at 37, 25 rows of 10 mm end at 287 and fit;
            // the 26th goes to a new page.
            if (y + detail.height > bottom + 0.001) {
                painter = sink.newPage();
                y = top;
                if (header) {
                    drawBand(painter, *header, y, -1);
                    y += header->height;
                }
            }
            drawBand(painter, detail, y, row);
            y += detail.height;
        }
    }
    sink.finish();
}

void Report::drawBand(QPainter* painter, const ReportBand& band, double top, int row) const
{
    // Texts are gathered before the painter is checked, because the text sink gives no painter.
    if (m_texts && !m_texts->empty()) {
        for (const ReportObject& o : band.objects) {
            if (o.visible && o.kind == ReportObject::Kind::Text)
                m_texts->back() << substitute(o.text, row);
        }
    }
    if (!painter)
        return;
    // Device units per millimetre, used for both axes: at 300 dpi this is 11.81, so an object at x
    // = 20 with a margin of 10 starts at 30 * 11.81 = 354.
    const double scale = painter->device()->logicalDpiX() / MmPerInch;
    for (const ReportObject& o : band.objects) {
        if (!o.visible)
            continue;
        const QRectF mm = o.rect.translated(m_template.margin, top);
        const QRectF px(mm.x() * scale, mm.y() * scale, mm.width() * scale, mm.height() * scale);
        painter->save();
        QPen pen(Qt::black);
        // At least one device unit, so that thin lines stay visible: 0.2 mm at 96 dpi would be
        // only 0.76.
        pen.setWidthF(std::max(o.lineWidth * scale, 1.0));
        painter->setPen(pen);
        drawObject(*painter, o, px, row);
        painter->restore();
    }
}

void Report::drawObject(QPainter& painter, const ReportObject& o, const QRectF& rect, int row) const
{
    switch (o.kind) {
    case ReportObject::Kind::Line:
        // The line is the rectangle's diagonal; a height of zero makes it horizontal and a width
        // of zero vertical.
        painter.drawLine(rect.topLeft(), rect.bottomRight());
        break;
    case ReportObject::Kind::Text: {
        if (o.frame)
            painter.drawRect(rect);
        // A font without a family gives the device's default; Qt's preview
        // recorder cannot store a font whose family is empty.
        QFont font = painter.font();
        if (!o.fontFamily.isEmpty())
            font.setFamily(o.fontFamily);
        font.setPointSizeF(o.fontSize);
        font.setBold(o.bold);
        painter.setFont(font);
        // Text keeps clear of its frame by half a millimetre.
        const double inset = rect.width() > 0 ? std::min(rect.width() / 4, painter.device()->logicalDpiX() / 50.8) : 0;
        painter.drawText(
            rect.adjusted(inset, 0, -inset, 0), o.alignment | (o.wrap ? Qt::TextWordWrap : 0), substitute(o.text, row));
        break;
    }
    case ReportObject::Kind::Picture:
        if (!o.picture.isNull()) {
            // Fits the picture inside the rectangle without distortion and centres it: 400 x 300
            // in a box of 200 x 200 becomes 200 x 150, with 25 free above and below.
            const QSizeF fitted = QSizeF(o.picture.size()).scaled(rect.size(), Qt::KeepAspectRatio);
            QRectF target(QPointF(), fitted);
            target.moveCenter(rect.center());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, o.picture);
        }
        if (o.frame)
            painter.drawRect(rect);
        break;
    case ReportObject::Kind::CheckBox: {
        const double side = std::min(rect.width(), rect.height());
        // A square of the shorter side at the top left corner; the tick's points are fractions of
        // that side and scale with it.
        const QRectF box(rect.topLeft(), QSizeF(side, side));
        painter.drawRect(box);
        if (o.checked) {
            painter.drawLine(QPointF(box.left() + side * 0.2, box.top() + side * 0.5),
                             QPointF(box.left() + side * 0.45, box.bottom() - side * 0.2));
            painter.drawLine(QPointF(box.left() + side * 0.45, box.bottom() - side * 0.2),
                             QPointF(box.right() - side * 0.15, box.top() + side * 0.2));
        }
        break;
    }
    }
}

void Report::print(QPagedPaintDevice& device)
{
    device.setPageSize(QPageSize(
        QSizeF(m_template.pageWidth, m_template.pageHeight), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    // The device adds no margins of its own, since drawBand already adds the template's margin.
    device.setPageMargins(QMarginsF(), QPageLayout::Millimeter);
    PagedSink sink(device);
    paint(sink);
}

Status Report::exportPdf(const QString& path)
{
    // The data goes to a temporary file that takes the final name on commit, so a failed export
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return makeError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    {
        // The writer lives in its own scope so that it is finished with the file before commit.
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("report"));
        print(writer);
    }
    if (!file.commit())
        return makeError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return success();
}

std::vector<QImage> Report::renderImages(double dpi)
{
    const double perMm = dpi / MmPerInch;
    // An A4 page at 96 dpi becomes 794 x 1123 pixels (793.7 and 1122.5, rounded).
    ImageSink sink(QSize(qRound(m_template.pageWidth * perMm), qRound(m_template.pageHeight * perMm)), dpi);
    paint(sink);
    return std::move(sink.images);
}

std::vector<QStringList> Report::pageTexts()
{
    TextSink sink;
    // Points drawBand at the local sink for this pass only; it is set back to null before the sink
    // goes, and other outputs gather nothing.
    m_texts = &sink.texts;
    paint(sink);
    m_texts = nullptr;
    return std::move(sink.texts);
}

// The count is not stored; each call lays out the whole report again.
int Report::pageCount()
{
    CountingSink sink;
    paint(sink);
    return sink.pages;
}

} // namespace platform::report
