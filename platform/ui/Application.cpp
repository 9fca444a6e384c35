#include "Application.h"

#include "MessageService.h"

#include <QtDebug>

#include <exception>

namespace platform::ui {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{}

Application::~Application() = default;

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportEscaped(std::current_exception());
    }
    return false;
}

QString Application::reportEscaped(std::exception_ptr failure)
{
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    qWarning().noquote() << "unhandled exception in an event handler:" << text;
    if (m_messages) {
        // A failing message service must not take the program down with it.
        try {
            m_messages->inform(applicationName(), text, MessageIcon::Critical);
        } catch (...) {
            qWarning() << "the message service failed to show the exception";
        }
    }
    return text;
}

} // namespace platform::ui
