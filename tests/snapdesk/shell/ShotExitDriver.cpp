// The program as it runs, its own start and message loop, driven as an
// operator would: once the main window is up it connects the camera the
// program folder's simulators offer, names photos automatically into the
// folder given as the first argument, shoots once and presses "退出系统".
// What the program then does at its end is what the test watches.
#include "snapdesk/shell/AppForms.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <cstdio>

namespace {

QString photoFolder;

template <typename Control> Control* control(const char* name)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* found = window->findChild<Control*>(QString::fromLatin1(name)))
            return found;
    }
    std::fprintf(stderr, "driver: no control %s\n", name);
    std::fflush(stderr);
    std::_Exit(3);
}

void operate()
{
    control<QLineEdit>("Edit1")->setText(photoFolder);
    control<QRadioButton>("rbAuto")->setChecked(true);
    control<QPushButton>("btnStart")->click();
    control<QPushButton>("btnShot")->click();
    control<QToolButton>("ToolButton5")->click();
}

void scheduleOperator()
{
    QTimer::singleShot(0, qApp, operate);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(scheduleOperator)

int main(int argc, char** argv)
{
    if (argc > 1)
        photoFolder = QString::fromLocal8Bit(argv[1]);
    return snapdesk::WinMain(argc, argv);
}
