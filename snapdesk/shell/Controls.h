#pragma once

#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

// Building forms in code: a control with its fixed name as objectName, placed
// at a fixed position, as the fixed-size forms lay them out.
namespace snapdesk::controls {

template <typename W> W* make(QWidget* parent, const char* name, QRect geometry)
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

template <typename W> W* makeText(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    W* w = make<W>(parent, name, geometry);
    w->setText(text);
    return w;
}

// Runs `handler` when the focus leaves `widget` for another control of its
// window (VCL's OnExit). A message box or the widget's own drop-down list
// taking the focus is no exit: a handler that shows a box would otherwise run
// again for its own box.
inline void onExit(QWidget* widget, std::function<void()> handler)
{
    class ExitWatcher final : public QObject
    {
    public:
        ExitWatcher(QObject* parent, std::function<void()> onExit)
            : QObject(parent)
            , m_onExit(std::move(onExit))
        {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::FocusOut) {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                    m_onExit();
            }
            return QObject::eventFilter(watched, event);
        }

    private:
        std::function<void()> m_onExit;
    };
    widget->installEventFilter(new ExitWatcher(widget, std::move(handler)));
}

} // namespace snapdesk::controls
