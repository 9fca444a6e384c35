#include "TransferClient.h"

#include "common/transfer/ReplyParser.h"
#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"
#include "platform/winmsg/MessageLoop.h"

#include <QByteArray>
#include <QCursor>
#include <QGuiApplication>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace snapdesk {

using common::transfer::ParseState;
using common::transfer::TransferStatus;

namespace {

using Deadline = std::chrono::steady_clock::time_point;

// Milliseconds left until the deadline, at least 0.
int msLeft(Deadline deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the socket to become ready for `events` before the deadline.
bool waitFor(int fd, short events, Deadline deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int left = msLeft(deadline);
        const int n = ::poll(&p, 1, left);
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// A TCP socket, non-blocking, closed when it goes.
struct Socket
{
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// What the exchange thread leaves for the caller.
struct Outcome
{
    bool reached = false;
    ParseState state = ParseState::NeedMore;
    common::transfer::TransferReply reply;
};

// Connects to the listener before `connectBy`; false when it cannot.
bool connectTo(Socket& socket, const QString& host, quint16 port, Deadline connectBy)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray portText = QByteArray::number(port);
    if (::getaddrinfo(host.toUtf8().constData(), portText.constData(), &hints, &found) != 0 || !found)
        return false;
    const sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::freeaddrinfo(found);

    socket.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket.fd < 0)
        return false;
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS || !waitFor(socket.fd, POLLOUT, connectBy))
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// One whole exchange: connect, send the request, read the reply, each step
// bounded by the call's deadline.
void runExchange(Outcome& outcome,
                 const QString& host,
                 quint16 port,
                 const QByteArray& request,
                 const QString& command,
                 const TransferTimeouts& timeouts)
{
    const auto start = std::chrono::steady_clock::now();
    const Deadline deadline = start + std::chrono::milliseconds(timeouts.callMs);
    const Deadline connectBy = std::min(deadline, start + std::chrono::milliseconds(timeouts.connectMs));

    Socket socket;
    if (!connectTo(socket, host, port, connectBy))
        return;
    outcome.reached = true;

    qsizetype sent = 0;
    while (sent < request.size()) {
        if (!waitFor(socket.fd, POLLOUT, deadline))
            return;
        const ssize_t n =
            ::send(socket.fd, request.constData() + sent, static_cast<size_t>(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return;
        if (n > 0)
            sent += n;
    }

    common::transfer::ReplyParser parser(command);
    char buffer[16 * 1024];
    while (parser.state() == ParseState::NeedMore) {
        if (!waitFor(socket.fd, POLLIN, deadline))
            break;
        const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            break;
        }
        parser.feed(QByteArrayView(buffer, n));
    }
    outcome.state = parser.state();
    outcome.reply = parser.reply();
}

// While an exchange is under way on a thread with windows, the thread keeps
// painting and running its timers, but the operator's input is refused
// (dropped, not kept for later), so that no other road starts meanwhile and
// no window closes; the cursor says that the program is busy.
class InputRefusal : public QObject
{
public:
    InputRefusal()
        : m_gui(qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    {
        if (!m_gui)
            return;
        m_gui->installEventFilter(this);
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }

    ~InputRefusal() override
    {
        if (!m_gui)
            return;
        QGuiApplication::restoreOverrideCursor();
        m_gui->removeEventFilter(this);
    }

    InputRefusal(const InputRefusal&) = delete;
    InputRefusal& operator=(const InputRefusal&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        case QEvent::Close:
            // An eaten close event would count as accepted.
            event->ignore();
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    QGuiApplication* m_gui;
};

} // namespace

TransferClient::TransferClient(TransferTimeouts timeouts)
    : m_timeouts(timeouts)
{}

TransferStatus TransferClient::exchange(const QString& host,
                                        const QString& port,
                                        const common::transfer::TransferRequest& request,
                                        QString& name,
                                        const ReplyHandler& onReply)
{
    name.clear();
    if (m_connected)
        return TransferStatus::tsFailed;

    bool portOk = false;
    const uint portNumber = port.trimmed().toUInt(&portOk);
    if (!portOk || portNumber == 0 || portNumber > 65535)
        return TransferStatus::tsNoServer;

    auto bytes = common::transfer::encodeRequest(request);
    if (!bytes)
        return TransferStatus::tsFailed;

    m_connected = true;
    struct Disconnect
    {
        bool& connected;
        ~Disconnect() { connected = false; }
    } disconnect{m_connected};

    // The exchange thread ends by the deadline; the wait for it serves the
    // messages other threads send to this one, paints and runs the timers,
    // while the operator's input is refused.
    static platform::clock::SystemClock realTime;
    platform::sync::Event done(realTime, platform::sync::Event::Mode::ManualReset);
    Outcome outcome;
    std::thread worker([&, hostName = host.trimmed(), timeouts = m_timeouts] {
        runExchange(outcome, hostName, static_cast<quint16>(portNumber), *bytes, request.commandLine, timeouts);
        done.set();
    });
    {
        const InputRefusal refusal;
        platform::winmsg::waitPumping(done);
    }
    worker.join();

    if (!outcome.reached)
        return TransferStatus::tsNoServer;
    name = outcome.reply.replyNameLine;
    if (outcome.state == ParseState::Done && onReply)
        onReply(outcome.reply);
    return static_cast<TransferStatus>(outcome.reply.statusCode);
}

QString TransferOutcomeText(QStringView action, common::transfer::TransferStatus status, const QString& name)
{
    using common::transfer::TransferStatus;
    if (status == TransferStatus::tsNoServer)
        return QStringLiteral("连接服务器监听失败");
    if (status == TransferStatus::tsNoDatabase)
        return QStringLiteral("连接数据库监听失败");
    const QString outcome = status == TransferStatus::tsOk ? QStringLiteral("成功") : QStringLiteral("失败");
    return name + QStringLiteral("照片") + action.toString() + outcome;
}

} // namespace snapdesk
