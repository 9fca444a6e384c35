/*
 * Turns Qt focus-out events into calls of a handler, through an event filter made a child of the
 * watched widget so that both are destroyed together.
 */
#include "ExitWatcher.h"

#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

namespace platform::ui {

namespace {

class ExitFilter final : public QObject
{
public:
    ExitFilter(QObject* parent, std::function<void()> handler)
        : QObject(parent)
        , m_handler(std::move(handler))
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_handler();
        }
        // The event is not consumed, so the widget still handles its own focus loss after the
        // handler has run.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_handler;
};

} // namespace

void onExit(QWidget* widget, std::function<void()> handler)
{
    // Filters add up: a second call for the same widget runs both handlers.
    widget->installEventFilter(new ExitFilter(widget, std::move(handler)));
}

} // namespace platform::ui
