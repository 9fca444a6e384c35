/*
 * Takes the named mutex, then builds the application object, the services and the two windows in
 * the order in which they depend on one another, and runs the event loop until a quit is asked
 * for.
 */
#include "SheetApp.h"

#include "TForm1.h"

#include "common/rosterforms/TForm2.h"
#include "platform/clock/Clock.h"
#include "platform/process/NamedMutex.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogRunner.h"
#include "platform/ui/FilePrompts.h"
#include "platform/ui/QtMessageService.h"

#include <QtDebug>

namespace formsheet {

int WinMain(int argc, char** argv)
{
    auto mutex = platform::process::NamedMutex::acquire(u"Mutex1");
    // A mutex owned elsewhere ends the start quietly; a failure to get one is just logged and the
    // start goes on.
    if (mutex.ok() && !mutex->owned())
        return 0;
    if (!mutex.ok())
        qWarning("formsheet: cannot make sure it runs once: %s", qUtf8Printable(mutex.error().message));

    platform::ui::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("formsheet"));
    platform::ui::QtMessageService messages;
    app.setMessageService(&messages);
    platform::ui::QtDialogRunner dialogs;
    platform::clock::SystemClock clock;
    platform::ui::QtFilePrompts files;
    Services services{{messages, dialogs}, clock, files};

    TForm1 Form1(services);
    QObject::connect(&Form1, &TForm1::quitRequestedSignal, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    Form1.FormCreate();
    // Built from Form1, so it is declared after it and destroyed before it.
    common::rosterforms::TForm2 Form2(messages, Form1, common::rosterforms::EscapeKey::Cancels, &Form1);
    Form1.setQueryDialog(&Form2);
    Form1.show();
    // A quit already asked for during FormCreate or show skips the loop.
    if (!Form1.quitRequested())
        app.exec();
    return 0;
}

} // namespace formsheet
