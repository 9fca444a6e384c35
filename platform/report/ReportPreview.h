#pragma once

class QPrinter;
class QWidget;

namespace platform::ui {
class DialogRunner;
}

namespace platform::report {

class Report;

// Opens Qt's print preview of a report, maximised, through the program's
// dialog runner; the operator prints from the preview (CUPS, or a PDF file
// through Qt's print dialog). Returns the dialog's result.
int showPreview(Report& report, platform::ui::DialogRunner& dialogs, QWidget* parent = nullptr);

// Prints a report on a printer, with the paper's corner as the page origin.
void printReport(Report& report, QPrinter& printer);

} // namespace platform::report
