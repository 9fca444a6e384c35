#pragma once

#include "ReportTemplate.h"

#include "platform/base/Result.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace platform::report {

// A report ready to draw: a template, the rows of its data and the program's
// hook that sets named objects before each row is drawn. Every row's detail
// (or page) band starts again from the template's own objects, so nothing
// the hook set for one row can show on the next row's band or page; objects
// of the title and page-header bands keep what the program set.
// Owned by its caller; user-interface thread (it paints with QPainter).
class Report
{
public:
    // Called before the detail or page band of a row is drawn (row from 0).
    using RowHook = std::function<void(Report& report, int row)>;

    explicit Report(ReportTemplate report);

    // The data: field names, and one list of values per row in that order.
    void setData(QStringList fields, std::vector<QStringList> rows);
    void setRowHook(RowHook hook) { m_hook = std::move(hook); }

    // A named object of the kind given, or null. Inside the row hook it is
    // the object of the row's band about to be drawn.
    ReportObject* find(const QString& name, ReportObject::Kind kind);

    // The value of a field in a row; empty for an unknown field or row.
    QString value(int row, const QString& field) const;

    const ReportTemplate& layout() const { return m_template; }

    // Draws every page onto a paged device (a PDF writer or a printer whose
    // page origin is the paper's corner), setting its page size.
    void print(QPagedPaintDevice& device);

    // Writes the report as a PDF file at 300 dpi, replacing the file.
    Status exportPdf(const QString& path);

    // The pages as white images at the resolution given.
    std::vector<QImage> renderImages(double dpi);

    int pageCount();

    // The texts each page shows, page by page (the program's hook runs as
    // for drawing).
    std::vector<QStringList> pageTexts();

    // Where the pages go (inside the engine).
    class Sink;

private:
    void paint(Sink& sink);
    void drawBand(QPainter* painter, const ReportBand& band, double top, int row) const;
    void drawObject(QPainter& painter, const ReportObject& object, const QRectF& rect, int row) const;
    QString substitute(const QString& text, int row) const;
    void resetRowBand(ReportBand::Kind kind);
    ReportBand* workingBand(ReportBand::Kind kind);

    ReportTemplate m_template;
    std::vector<ReportBand> m_bands;
    QStringList m_fields;
    std::vector<QStringList> m_rows;
    RowHook m_hook;
    // While the page texts are gathered: the pages so far.
    std::vector<QStringList>* m_texts = nullptr;
};

} // namespace platform::report
