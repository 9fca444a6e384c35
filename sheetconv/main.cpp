#include "platform/ui/Application.h"
#include "platform/ui/QtMessageService.h"
#include "sheetconv/TForm1.h"

int main(int argc, char** argv)
{
    platform::ui::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("sheetconv"));
    platform::ui::QtMessageService messages;
    app.setMessageService(&messages);

    QStringList arguments = app.arguments();
    arguments.removeFirst();
    sheetconv::TForm1 form(messages, arguments);
    if (!form.finished())
        app.exec();
    return form.exitCode();
}
