#include "ReportPreview.h"

#include "Report.h"

#include "platform/ui/DialogRunner.h"

#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>

namespace platform::report {

void printReport(Report& report, QPrinter& printer)
{
    printer.setFullPage(true);
    report.print(printer);
}

int showPreview(Report& report, platform::ui::DialogRunner& dialogs, QWidget* parent, const PreviewOptions& options)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!options.pdfPath.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(options.pdfPath);
    }
    QPrintPreviewDialog preview(&printer, parent);
    // Maximised, and as large as the screen where no window manager maximises it.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        preview.setGeometry(screen->availableGeometry());
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    if (options.zoom > 0) {
        if (auto* pages = preview.findChild<QPrintPreviewWidget*>()) {
            pages->setZoomMode(QPrintPreviewWidget::CustomZoom);
            pages->setZoomFactor(options.zoom);
        }
    }
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&report](QPrinter* target) {
        printReport(report, *target);
    });
    return dialogs.showModal(preview);
}

} // namespace platform::report
