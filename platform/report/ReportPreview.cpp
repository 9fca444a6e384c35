/*
 * Shows a report in Qt's print preview, prints it and, when both services are supplied, adds
 * buttons for PDF export and text search. showPreview sets up one printer that the preview and the
 * print dialog share. Each time the preview needs its pages, printReport lays the report out again
 * on the printer handed to it. The handlers keep references to the report, the printer and the
 * dialog runner, so these must outlive the preview.
 */
#include "ReportPreview.h"

#include "Report.h"

#include "platform/ui/DialogRunner.h"
#include "platform/ui/FilePrompts.h"
#include "platform/ui/MessageService.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>

namespace platform::report {

namespace {

const QString ExportCaption = QStringLiteral("导出PDF");
const QString FindCaption = QStringLiteral("查找");

// The toolbar's print action of Qt's preview.
QAction* printAction(QPrintPreviewDialog& preview)
{
    // The action is recognised by its label, so the label is looked up in the translation context
    // of Qt's own dialog and matches in any installed language.
    const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* action : preview.findChildren<QAction*>()) {
        if (action->text() == print)
            return action;
    }
    return nullptr;
}

// Printing from the preview through the print dialog, which leaves the
// preview open; export to a PDF file and find.
void addOperatorButtons(QPrintPreviewDialog& preview,
                        QPrinter& printer,
                        Report& report,
                        platform::ui::DialogRunner& dialogs,
                        const PreviewOptions& options)
{
    auto* pages = preview.findChild<QPrintPreviewWidget*>();
    auto* tools = preview.findChild<QToolBar*>();
    QAction* print = printAction(preview);
    // Checked before anything is changed: if one of the parts is not found, the preview keeps Qt's
    // own printing and gets no extra buttons.
    if (!pages || !tools || !print)
        return;
    // Removes Qt's own handler, which would otherwise open a second print dialog. This has to come
    // before the connect below, whose receiver is the preview too and which would be removed with
    // it.
    QObject::disconnect(print, &QAction::triggered, &preview, nullptr);
    QObject::connect(print, &QAction::triggered, &preview, [&preview, &printer, &dialogs, pages] {
        // The dialog edits the printer the preview was built on, so the choices made there apply
        // to pages->print(), which asks for the pages again through paintRequested.
        QPrintDialog dialog(&printer, &preview);
        if (dialogs.showModal(dialog) == QDialog::Accepted)
            pages->print();
    });

    tools->addSeparator();
    QAction* exportPdf = tools->addAction(ExportCaption);
    exportPdf->setObjectName(QStringLiteral("actExportPdf"));
    // The options are copied into the handler, while the report is held by reference, so the
    // export shows its state at the time of the click.
    QObject::connect(exportPdf, &QAction::triggered, &preview, [&preview, &report, options] {
        const platform::ui::FilePrompt prompt{platform::ui::FilePrompt::Kind::SaveFile,
                                              ExportCaption,
                                              options.pdfPath,
                                              QStringLiteral("PDF 文件 (*.pdf)"),
                                              QStringLiteral("pdf"),
                                              true};
        const QString path = options.files->ask(prompt, &preview);
        if (path.isEmpty())
            return;
        if (const Status written = report.exportPdf(path); !written)
            options.messages->inform(ExportCaption,
                                     QStringLiteral("导出PDF文件失败，文件没有写成。\n") + written.error().message,
                                     platform::ui::MessageIcon::Warning,
                                     &preview);
    });

    QAction* find = tools->addAction(FindCaption);
    find->setObjectName(QStringLiteral("actFind"));
    QObject::connect(find, &QAction::triggered, &preview, [&preview, &report, &dialogs, pages, options] {
        QInputDialog ask(&preview);
        ask.setWindowTitle(FindCaption);
        ask.setLabelText(QStringLiteral("查找内容："));
        if (dialogs.showModal(ask) != QDialog::Accepted || ask.textValue().trimmed().isEmpty())
            return;
        const QString text = ask.textValue().trimmed();
        // From the page after the one shown, round to the page shown.
        const std::vector<QStringList> texts = report.pageTexts();
        const int count = int(texts.size());
        for (int step = 1; step <= count; ++step) {
            // currentPage counts from 1 and the list from 0. With five pages and page 4 shown, the
            // steps give the indexes 4, 0, 1, 2, 3, that is pages 5, 1, 2, 3, 4. Without pages the
            // loop does not run, so there is no division by zero.
            const int page = (pages->currentPage() - 1 + step) % count;
            for (const QString& shown : texts[std::size_t(page)]) {
                // Upper and lower case differ, and each text object is searched by itself: a
                // phrase split over two objects is not found.
                if (shown.contains(text)) {
                    pages->setCurrentPage(page + 1);
                    return;
                }
            }
        }
        options.messages->inform(
            FindCaption, QStringLiteral("没有找到“%1”。").arg(text), platform::ui::MessageIcon::Information, &preview);
    });
}

} // namespace

void printReport(Report& report, QPrinter& printer)
{
    // Moves the origin from the corner of the printable area to that of the paper. Report adds the
    // template's margin itself, so without this the page would be shifted by the printer's margin
    // as well.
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
    // Raised when the preview builds its pages and again for printing, so the row hook runs each
    // time and must be able to repeat its work.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&report](QPrinter* target) {
        printReport(report, *target);
    });
    if (options.files && options.messages)
        addOperatorButtons(preview, printer, report, dialogs, options);
    return dialogs.showModal(preview);
}

} // namespace platform::report
