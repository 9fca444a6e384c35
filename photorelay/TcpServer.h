#pragma once

#include "TcpConnection.h"

#include "platform/base/Result.h"
#include "platform/clock/Clock.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <thread>
#include <unordered_map>

namespace photorelay {

// A TCP server on one IPv4 address that serves every accepted connection on a
// thread of its own, by blocking calls, up to a number of connections at once
// and a smaller number from any one peer address; one more is closed as soon
// as it is accepted. A supervising thread accepts,
// joins the threads of finished connections as they finish, and cuts off
// connections whose deadline (on the given clock) has passed. When accepting
// fails for want of descriptors or memory it waits before trying again, for
// finished connections to free them. The threads are owned here and joined by
// stop(); nothing is detached.
class TcpServer : private platform::clock::ClockWaiter
{
public:
    // Runs on the connection's thread; the connection closes when it returns.
    using Handler = std::function<void(TcpConnection&)>;

    // The clock must outlive the server.
    TcpServer(Handler handler, platform::clock::Clock& clock, int maxConnections, int maxConnectionsPerAddress);
    ~TcpServer() override;
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Binds the address (dotted IPv4 text) and port (0: any free port) and
    // starts accepting. Fails when the address is not local or the port is taken.
    platform::Status listen(const QString& address, quint16 port);

    // The port bound, once listening.
    quint16 port() const { return m_port; }

    // Stops accepting, ends the reads of open connections and joins every
    // thread. Handlers still running finish first. Safe to call twice.
    void stop();

private:
    struct Worker
    {
        std::shared_ptr<TcpConnection> connection;
        std::uint32_t peer = 0; // the peer's IPv4 address
        std::thread thread;
        std::atomic<bool> done = false;
        bool cutOff = false; // the supervisor's own mark
    };

    void clockAdvanced() override { wake(); }
    void wake();
    void superviseLoop();
    void acceptPending();
    void startWorker(int fd, std::uint32_t peer);
    bool reapFinished();
    std::uint64_t cutOffOverdue();

    Handler m_handler;
    platform::clock::Clock& m_clock;
    const int m_maxConnections;
    const int m_maxConnectionsPerAddress;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_supervisor;
    // Touched by the supervising thread only, and by stop() once it has ended.
    std::list<Worker> m_workers;
    std::unordered_map<std::uint32_t, int> m_workersPerPeer;
    std::chrono::milliseconds m_backOff{0};
    std::chrono::steady_clock::time_point m_backOffEnd;
};

} // namespace photorelay
