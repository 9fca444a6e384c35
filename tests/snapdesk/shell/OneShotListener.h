#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

namespace testsupport {

// A transfer listener for one request: accepts one connection on 127.0.0.1,
// reads one whole request, answers with the given bytes, keeps silent or
// trickles the reply a byte at a time, without end, until the client gives
// up, and closes. Its own thread serves it, so the client under test may
// block the test's thread.
class OneShotListener
{
public:
    enum class Reply
    {
        Answer,
        Silent,
        Trickle,
    };

    explicit OneShotListener(QByteArray reply, Reply mode = Reply::Answer);
    OneShotListener(QByteArray reply, bool answer)
        : OneShotListener(std::move(reply), answer ? Reply::Answer : Reply::Silent)
    {}
    ~OneShotListener();
    OneShotListener(const OneShotListener&) = delete;
    OneShotListener& operator=(const OneShotListener&) = delete;

    QString port() const { return QString::number(m_port); }
    // Every byte the client sent; read it after the exchange.
    QByteArray received() const { return m_received; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
    QByteArray m_received;
};

} // namespace testsupport
