#include "ListenerSettings.h"
#include "TFrmMain.h"

#include "platform/clock/Clock.h"
#include "platform/paths/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtMessageService.h"

#include <QDir>

int main(int argc, char** argv)
{
    platform::ui::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("photorelay"));
    platform::ui::QtMessageService messages;
    app.setMessageService(&messages);

    const QString exeDir = platform::paths::exeDir();
    // The listener serves from its program folder: a data link that names its
    // database by a relative path (the demo store's does) means a file there.
    QDir::setCurrent(exeDir);
    const auto settings = photorelay::readListenerSettings(exeDir + QStringLiteral("photorelay.ini"));
    platform::clock::SystemClock clock;
    photorelay::TFrmMain form(exeDir, settings, clock);
    if (!form.bindingStatus().ok()) {
        // The listener is useless without its binding: say why and end.
        messages.inform(
            app.applicationName(), form.bindingStatus().error().message, platform::ui::MessageIcon::Critical);
        return 1;
    }
    form.show();
    return app.exec();
}
