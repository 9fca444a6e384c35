// demophotos <program folder> <portrait> <ID photo>: cuts the demo's ID photo
// out of a portrait as a shot with automatic head extraction would.
// demophotos <program folder>: gives a demo folder without head-crop settings
// the factory settings with automatic head extraction on.
#include "DemoPhotos.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2 && arguments.size() != 4) {
        std::fprintf(stderr, "usage: demophotos <program folder> [<portrait> <ID photo>]\n");
        return 2;
    }
    const auto absolute = [](const QString& path) { return QFileInfo(path).absoluteFilePath(); };
    const platform::Status done =
        arguments.size() == 2
            ? snapdesk::demo::switchOnHeadExtraction(absolute(arguments[1]))
            : snapdesk::demo::makeIdPhoto(absolute(arguments[1]), absolute(arguments[2]), absolute(arguments[3]));
    if (!done) {
        std::fprintf(stderr, "demophotos: %s\n", qUtf8Printable(done.error().message));
        return 1;
    }
    return 0;
}
