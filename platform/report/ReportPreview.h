#pragma once

#include <QString>

class QPrinter;
class QWidget;

namespace platform::ui {
class DialogRunner;
class FilePrompts;
class MessageService;
} // namespace platform::ui

namespace platform::report {

class Report;

// How the preview opens.
struct PreviewOptions
{
    // The page's zoom factor (1: actual size); 0 fits the page's width.
    double zoom = 0;
    // Where printing goes: the default printer when empty, else this PDF
    // file, which the print dialog offers first.
    QString pdfPath;
    // With both services the preview stays open after printing, so that a
    // copy prints again from it, and offers export to a PDF file ("导出PDF",
    // asked through the file prompts) and a search for a text on the pages
    // ("查找"); failures and a text not found are told through the messages.
    platform::ui::FilePrompts* files = nullptr;
    platform::ui::MessageService* messages = nullptr;
};

// Opens Qt's print preview of a report, maximised, through the program's
// dialog runner; the operator prints from the preview (CUPS, or a PDF file
// through Qt's print dialog). Returns the dialog's result.
int showPreview(Report& report,
                platform::ui::DialogRunner& dialogs,
                QWidget* parent = nullptr,
                const PreviewOptions& options = {});

// Prints a report on a printer, with the paper's corner as the page origin.
void printReport(Report& report, QPrinter& printer);

} // namespace platform::report
