/*
 * Starts the program: takes the mutex, builds the application and services, then creates the form
 * and runs the event loop.
 */
#include "EntryApp.h"

#include "TForm1.h"

#include "platform/clock/Clock.h"
#include "platform/process/NamedMutex.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogRunner.h"
#include "platform/ui/QtMessageService.h"

#include <QtDebug>

namespace entrydesk {

int WinMain(int argc, char** argv)
{
    auto mutex = platform::process::NamedMutex::acquire(u"Mutex");
    if (mutex.ok() && !mutex->owned())
        return 0;
    // A mutex that cannot be obtained only causes a warning; the program still starts.
    if (!mutex.ok())
        qWarning("entrydesk: cannot make sure it runs once: %s", qUtf8Printable(mutex.error().message));

    platform::ui::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("entrydesk"));
    platform::ui::QtMessageService messages;
    app.setMessageService(&messages);
    platform::ui::QtDialogRunner dialogs;
    platform::clock::SystemClock clock;
    // The services are declared before the form that uses them, so they are destroyed after it.
    Services services{{messages, dialogs}, clock};

    TForm1 form(services);
    QObject::connect(&form, &TForm1::quitRequestedSignal, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.FormCreate();
    form.show();
    // A quit requested during FormCreate skips the event loop altogether.
    if (!form.quitRequested())
        app.exec();
    return 0;
}

} // namespace entrydesk
