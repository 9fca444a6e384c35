#include "printcard/CardPrint.h"

#include "platform/paths/Paths.h"

#include <QApplication>

#include <cstdio>

// Prints one card from "Card.xcc" and "picprintset.ini" in the program
// folder, as snapdesk's card print starts it. It shows no window: failures go
// to standard error and the exit status (0 printed, 1 not printed, 2 wrong
// arguments), which snapdesk does not read.
int main(int argc, char** argv)
{
    // No window is ever shown, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    const auto options = printcard::parseArguments(arguments);
    if (!options) {
        std::fprintf(stderr, "printcard: %s\n", qUtf8Printable(options.error().message));
        return 2;
    }
    if (const auto printed = printcard::printCard(platform::paths::programDir(), *options); !printed) {
        std::fprintf(stderr, "printcard: %s\n", qUtf8Printable(printed.error().message));
        return 1;
    }
    return 0;
}
