#include "Application.h"

#include "MessageService.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QWidget>
#include <QtDebug>

#include <exception>

namespace platform::ui {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Qt's own texts (month and day names, dialog labels, standard buttons)
    // follow the default locale and the installed translation; both are
    // Chinese whatever the machine's locale is.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    m_chineseInstalled =
        m_qtTranslator.load(
            chinese, QStringLiteral("qt"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        installTranslator(&m_qtTranslator);
    if (!m_chineseInstalled)
        qWarning() << "Qt's Chinese translations were not found: Qt's own dialogs speak English";
    installEventFilter(this);
}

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

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        const QSize fixed = window->minimumSize();
        if (window->isWindow() && fixed == window->maximumSize() && window->size() != fixed) {
            // Later, so that the resize the window system reported is over.
            QTimer::singleShot(0, window, [window] {
                if (window->minimumSize() == window->maximumSize())
                    window->resize(window->minimumSize());
            });
        }
    }
    return QApplication::eventFilter(watched, event);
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
