/*
 * Runs one supervising thread that sleeps in poll on the listening socket and an eventfd. Each
 * pass joins finished workers, shuts down overdue connections, then sleeps until the next
 * deadline, the end of a back-off, a client or a wake. Workers, deadline changes, the clock and
 * stop() all reach it through wake(), after first changing the state it will look at. The worker
 * list and the per-address counts therefore need no lock; only the done flag, the stop flag and
 * the deadlines are atomic.
 */
#include "TcpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace photorelay {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The first and the longest wait after accepting failed for want of resources.
constexpr milliseconds FirstBackOff{10};
constexpr milliseconds LongestBackOff{1000};

// Connections taken in one round before finished ones are joined and deadlines
// looked at again, so that a flood of connections cannot starve either.
constexpr int AcceptsPerRound = 64;

void closeFd(int& fd)
{
    // Resetting to -1 makes a second call harmless, which lets stop() run twice.
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int pollTimeout(milliseconds wait)
{
    // poll takes a negative timeout as no limit, so only infinite may become -1; a wait of -5 ms
    // is clamped to 0.
    if (wait == platform::clock::infinite)
        return -1;
    return static_cast<int>(std::clamp<milliseconds::rep>(wait.count(), 0, INT_MAX));
}

} // namespace

TcpServer::TcpServer(Handler handler, platform::clock::Clock& clock, int maxConnections, int maxConnectionsPerAddress)
    : m_handler(std::move(handler))
    , m_clock(clock)
    , m_maxConnections(maxConnections)
    , m_maxConnectionsPerAddress(maxConnectionsPerAddress)
{}

TcpServer::~TcpServer()
{
    // The threads use this object's members, so they must be joined before those are destroyed.
    stop();
}

platform::Status TcpServer::listen(const QString& address, quint16 port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &addr.sin_addr) != 1)
        return platform::makeError(QStringLiteral("\"%1\" is not an IPv4 address").arg(address));

    // Non-blocking, so that a connection the peer abandons between poll and
    // accept cannot hold the supervisor up.
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0)
        return lastSocketError(QStringLiteral("socket"));
    const int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const QString where = QStringLiteral("%1:%2").arg(address).arg(port);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, SOMAXCONN) != 0) {
        // The error is taken before closeFd, whose close could change errno.
        const platform::Error error = lastSocketError(QStringLiteral("cannot listen on ") + where);
        closeFd(m_listenFd);
        return error;
    }
    socklen_t length = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &length);
    // With port 0 the system picks the port, so it is read back from the bound socket.
    m_port = ntohs(addr.sin_port);

    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        const platform::Error error = lastSocketError(QStringLiteral("eventfd"));
        closeFd(m_listenFd);
        return error;
    }
    // Started last, because the loop uses both descriptors from its first pass.
    m_supervisor = std::thread([this] { superviseLoop(); });
    return platform::success();
}

void TcpServer::wake()
{
    // The eventfd keeps its count until read, so a wake sent while the supervisor is not in poll
    // makes the next poll return at once.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

void TcpServer::superviseLoop()
{
    bool subscribed = false;
    while (!m_stopping) {
        // A connection that has finished frees its slot and descriptor now,
        // not when the next client comes; after a shortage that is the moment
        // to try accepting again.
        if (reapFinished())
            m_backOffEnd = steady_clock::now();
        const std::uint64_t next = cutOffOverdue();
        if (next != platform::clock::noDeadline) {
            // A clock that moves other than by real time passing calls clockAdvanced, which wakes
            // the poll below to compare deadlines again.
            m_clock.subscribe(this, next);
            subscribed = true;
        } else if (subscribed) {
            m_clock.unsubscribe(this);
            subscribed = false;
        }

        milliseconds wait = m_clock.realTimeUntil(next);
        const bool backingOff = steady_clock::now() < m_backOffEnd;
        if (backingOff)
            wait = std::min(wait, std::chrono::ceil<milliseconds>(m_backOffEnd - steady_clock::now()));
        // poll skips a negative descriptor. During a back-off the waiting client would otherwise
        // keep the listening socket readable and the loop would spin.
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {backingOff ? -1 : m_listenFd, POLLIN, 0}};
        if (::poll(fds, 2, pollTimeout(wait)) < 0)
            continue; // EINTR; nothing else can fail on these descriptors
        if (fds[0].revents != 0) {
            // One read resets the count, however many wakes came. It precedes the next look at
            // workers and deadlines, so a later wake is not lost.
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        }
        if (fds[1].revents != 0 && !m_stopping)
            acceptPending();
    }
    if (subscribed)
        m_clock.unsubscribe(this);
}

void TcpServer::acceptPending()
{
    for (int round = 0; round < AcceptsPerRound; ++round) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        // The accepted socket does not inherit the listener's non-blocking mode, so
        // TcpConnection's calls block as intended.
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // These concern the one connection, which is gone.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            // Out of descriptors or memory: trying again at once would only
            // spin. Waiting lets finished connections free what they hold.
            m_backOff = m_backOff.count() == 0 ? FirstBackOff : std::min(m_backOff * 2, LongestBackOff);
            // Repeated failures wait 10, 20, 40 ms and so on up to 640, then 1000, since 1280 is
            // over the limit.
            m_backOffEnd = steady_clock::now() + m_backOff;
            return;
        }
        m_backOff = milliseconds{0};
        const std::uint32_t address = peer.sin_addr.s_addr;
        const auto held = m_workersPerPeer.find(address);
        // Finished workers count here until reapFinished removes them. With a limit of 2 per
        // address, a third connection from one address is closed while both others are still
        // listed.
        if (static_cast<qsizetype>(m_workers.size()) >= m_maxConnections ||
            (held != m_workersPerPeer.end() && held->second >= m_maxConnectionsPerAddress)) {
            ::close(fd);
            continue;
        }
        startWorker(fd, address);
    }
}

void TcpServer::startWorker(int fd, std::uint32_t peer)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer, text, sizeof text);
    // A list keeps its elements in place, so the reference the thread captures stays valid while
    // other workers come and go.
    Worker& worker = m_workers.emplace_back();
    worker.peer = peer;
    worker.connection = std::make_shared<TcpConnection>(fd, QString::fromLatin1(text), [this] { wake(); });
    try {
        // shutdown lets the peer see the end at once, though the descriptor closes only when the
        // worker is erased. done is set before wake so that the woken supervisor finds it.
        worker.thread = std::thread([this, &worker] {
            m_handler(*worker.connection);
            worker.connection->shutdown();
            worker.done = true;
            wake();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the connection closes unserved, and accepting
        // waits as it does when descriptors run out.
        m_workers.pop_back();
        // acceptPending has just reset the back-off to zero, so this gives 10 ms.
        m_backOff = std::max(m_backOff, FirstBackOff);
        m_backOffEnd = steady_clock::now() + m_backOff;
        return;
    }
    // Counted only once the thread runs, since reapFinished takes one off for each worker it
    // joins.
    ++m_workersPerPeer[peer];
}

bool TcpServer::reapFinished()
{
    bool reaped = false;
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->done) {
            // Join comes before erase: the thread still refers to its worker, and destroying a
            // joinable std::thread ends the program.
            it->thread.join();
            if (const auto held = m_workersPerPeer.find(it->peer); --held->second == 0)
                m_workersPerPeer.erase(held);
            it = m_workers.erase(it);
            reaped = true;
        } else {
            ++it;
        }
    }
    return reaped;
}

std::uint64_t TcpServer::cutOffOverdue()
{
    const std::uint64_t now = m_clock.elapsedMs();
    std::uint64_t next = platform::clock::noDeadline;
    for (Worker& worker : m_workers) {
        // A worker already cut off stays listed until its handler returns; its past deadline must
        // not be acted on again or set the next wake-up.
        if (worker.cutOff || worker.done)
            continue;
        const std::uint64_t deadline = worker.connection->deadline();
        // A deadline equal to now has passed: at 5000, deadlines of 5000 and 7000 cut off the
        // first and return 7000.
        if (deadline <= now) {
            worker.connection->shutdown();
            worker.cutOff = true;
        } else {
            next = std::min(next, deadline);
        }
    }
    return next;
}

void TcpServer::stop()
{
    if (m_supervisor.joinable()) {
        // The flag goes first, so the wake finds it set. Once the supervisor is joined, this
        // thread alone may touch the worker list.
        m_stopping = true;
        wake();
        m_supervisor.join();
    }
    for (Worker& worker : m_workers)
        worker.connection->shutdown();
    // Every connection was shut down before the first join, so the handlers wind up side by side
    // instead of one after another.
    for (Worker& worker : m_workers)
        worker.thread.join();
    m_workers.clear();
    m_workersPerPeer.clear();
    closeFd(m_listenFd);
    // Closed after the joins, because each worker's last act is a write to this descriptor.
    closeFd(m_wakeFd);
}

} // namespace photorelay
