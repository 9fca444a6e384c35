#include "ReportPreview.h"

#include "Report.h"

#include "platform/ui/DialogRunner.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

namespace platform::report {

void printReport(Report& report, QPrinter& printer)
{
    printer.setFullPage(true);
    report.print(printer);
}

int showPreview(Report& report, platform::ui::DialogRunner& dialogs, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&report](QPrinter* target) {
        printReport(report, *target);
    });
    return dialogs.showModal(preview);
}

} // namespace platform::report
