#include "TcpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace photorelay {

namespace {

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

TcpServer::TcpServer(Handler handler)
    : m_handler(std::move(handler))
{}

TcpServer::~TcpServer()
{
    stop();
}

platform::Status TcpServer::listen(const QString& address, quint16 port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &addr.sin_addr) != 1)
        return platform::makeError(QStringLiteral("\"%1\" is not an IPv4 address").arg(address));

    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return lastSocketError(QStringLiteral("socket"));
    const int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const QString where = QStringLiteral("%1:%2").arg(address).arg(port);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listenFd, 128) != 0) {
        const platform::Error error = lastSocketError(QStringLiteral("cannot listen on ") + where);
        closeFd(m_listenFd);
        return error;
    }
    socklen_t length = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &length);
    m_port = ntohs(addr.sin_port);

    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        const platform::Error error = lastSocketError(QStringLiteral("pipe"));
        closeFd(m_listenFd);
        return error;
    }
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return platform::success();
}

void TcpServer::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0)
            continue; // the peer gave up before we took it, or a transient shortage
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        reapFinished();
        startWorker(fd, QString::fromLatin1(text));
    }
}

void TcpServer::startWorker(int fd, QString peerAddress)
{
    std::lock_guard guard(m_workersLock);
    Worker& worker = m_workers.emplace_back();
    worker.connection = std::make_shared<TcpConnection>(fd, std::move(peerAddress));
    worker.thread = std::thread([this, &worker] {
        m_handler(*worker.connection);
        worker.connection->shutdown();
        worker.done = true;
    });
}

void TcpServer::reapFinished()
{
    std::list<Worker> finished;
    {
        std::lock_guard guard(m_workersLock);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            auto next = std::next(it);
            if (it->done)
                finished.splice(finished.end(), m_workers, it);
            it = next;
        }
    }
    for (Worker& worker : finished)
        worker.thread.join();
}

void TcpServer::stop()
{
    if (m_acceptThread.joinable()) {
        const char wake = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite, &wake, 1);
        m_acceptThread.join();
    }
    std::list<Worker> workers;
    {
        std::lock_guard guard(m_workersLock);
        for (Worker& worker : m_workers)
            worker.connection->shutdown();
        workers.swap(m_workers);
    }
    for (Worker& worker : workers)
        worker.thread.join();
    closeFd(m_listenFd);
    closeFd(m_wakeRead);
    closeFd(m_wakeWrite);
}

} // namespace photorelay
