#pragma once

#include "TcpConnection.h"

#include "platform/base/Result.h"

#include <QString>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace photorelay {

// A TCP server on one IPv4 address that serves every accepted connection on a
// thread of its own, by blocking calls. The accept thread and the connection
// threads are owned here and joined by stop(); nothing is detached.
class TcpServer
{
public:
    // Runs on the connection's thread; the connection closes when it returns.
    using Handler = std::function<void(TcpConnection&)>;

    explicit TcpServer(Handler handler);
    ~TcpServer();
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
        std::thread thread;
        std::atomic<bool> done = false;
    };

    void acceptLoop();
    void startWorker(int fd, QString peerAddress);
    void reapFinished();

    Handler m_handler;
    int m_listenFd = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    quint16 m_port = 0;
    std::thread m_acceptThread;
    std::mutex m_workersLock;
    std::list<Worker> m_workers;
};

} // namespace photorelay
