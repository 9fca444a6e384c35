#pragma once

#include "QtHostScope.h"

#include "platform/winmsg/Target.h"

#include <QObject>

namespace platform::winmsg {

// A message target served by the Qt event loop of the thread that creates it
// (normally the user-interface thread): posted messages arrive through the
// event loop in the order posted; a send from another thread blocks until the
// handler has run on this thread. Give it the widget as parent so it goes
// with the widget; after destruction the handler is never called again.
class QtMessageTarget : public QObject
{
    Q_OBJECT

public:
    explicit QtMessageTarget(Target::Handler handler, QObject* parent = nullptr);
    ~QtMessageTarget() override;

    HWND handle() const { return m_target.handle(); }

private:
    QtHostScope m_host;
    Target m_target;
};

} // namespace platform::winmsg
