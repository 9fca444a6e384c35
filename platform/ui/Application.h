#pragma once

#include "platform/winmsg/qt/QtHostScope.h"

#include <QApplication>
#include <QTranslator>

#include <exception>

namespace platform::ui {

class MessageService;

// The application object of every program with forms. Its notify() is the
// one catch-all at the edge of the event loop: an exception that escapes a
// handler is shown (through the message service) and the program keeps
// running, as the forms framework of the Windows programs did. It also joins
// the user-interface thread's event loop to its window-message queue, and
// makes Qt's own dialogs (file and print dialogs, the calendar, standard
// buttons) speak Chinese, as the operator's desk does throughout.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    ~Application() override;

    // Where escaped exceptions are shown; without one they are only logged.
    // The service must outlive its use here.
    void setMessageService(MessageService* messages) { m_messages = messages; }

    bool notify(QObject* receiver, QEvent* event) override;
    // Keeps every window of fixed size at that size: without a window
    // manager nothing else stops the display from stretching it.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Shows an exception that escaped a handler: caption the application's
    // name, the exception's text, error icon. Returns what was shown.
    QString reportEscaped(std::exception_ptr failure);

    // Whether Qt's Chinese translations were found and installed.
    bool chineseInstalled() const { return m_chineseInstalled; }

private:
    platform::winmsg::QtHostScope m_host;
    QTranslator m_qtTranslator;
    bool m_chineseInstalled = false;
    MessageService* m_messages = nullptr;
};

} // namespace platform::ui
