#include "QtHostScope.h"

#include "platform/winmsg/MessageLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <limits>

namespace platform::winmsg {

namespace {

// Lives on its thread; the queue calls wake() from any thread.
class QtThreadHost final : public QObject, public QueueHost
{
public:
    void wake() override
    {
        // One wake-up event in flight is enough: it runs everything queued by then.
        if (!m_pending.exchange(true))
            QCoreApplication::postEvent(this, new QEvent(wakeType()));
    }

    void pump(clock::Milliseconds realLimit) override
    {
        const Busy busy(m_busy);
        QTimer limit;
        if (realLimit != clock::infinite) {
            limit.setSingleShot(true);
            limit.start(static_cast<int>(
                std::min<clock::Milliseconds::rep>(realLimit.count(), std::numeric_limits<int>::max())));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

    bool event(QEvent* event) override
    {
        if (event->type() != wakeType())
            return QObject::event(event);
        m_pending = false;
        const Busy busy(m_busy);
        pumpPending();
        return true;
    }

    // A handler run from inside the host may drop the thread's last scope;
    // the host then goes once control has left it.
    bool busy() const { return m_busy > 0; }

private:
    static QEvent::Type wakeType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    struct Busy
    {
        explicit Busy(int& counter)
            : depth(counter)
        {
            ++depth;
        }
        ~Busy() { --depth; }
        int& depth;
    };

    std::atomic<bool> m_pending{false};
    int m_busy = 0;
};

thread_local QtThreadHost* threadHost = nullptr;
thread_local int threadScopes = 0;

} // namespace

QtHostScope::QtHostScope()
{
    if (threadScopes++ == 0) {
        threadHost = new QtThreadHost;
        setThreadHost(threadHost);
        // Messages queued before the host existed.
        threadHost->wake();
    }
}

QtHostScope::~QtHostScope()
{
    if (--threadScopes == 0) {
        setThreadHost(nullptr);
        if (threadHost->busy())
            threadHost->deleteLater();
        else
            delete threadHost;
        threadHost = nullptr;
    }
}

} // namespace platform::winmsg
