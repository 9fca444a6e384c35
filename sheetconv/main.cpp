/*
 * Runs one form on the arguments that follow the program name and returns its exit code after the
 * event loop ends.
 */
#include "sheetconv/TForm1.h"

#include "platform/ui/Application.h"
#include "platform/ui/QtMessageService.h"

int main(int argc, char** argv)
{
    platform::ui::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("sheetconv"));
    platform::ui::QtMessageService messages;
    app.setMessageService(&messages);

    QStringList arguments = app.arguments();
    arguments.removeFirst();
    sheetconv::TForm1 form(messages, arguments);
    // Queued, so a job that ends before exec() starts still stops the loop: quit() has no effect
    // until a loop is running.
    QObject::connect(&form, &sheetconv::TForm1::jobEnded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    app.exec();
    return form.exitCode();
}
