#pragma once

#include <QByteArray>
#include <QString>

#include <thread>

namespace testsupport {

// A transfer listener for one request: accepts one connection on 127.0.0.1,
// reads one whole request, answers with the given bytes (or keeps silent
// until the client gives up) and closes. Its own thread serves it, so the
// client under test may block the test's thread.
class OneShotListener
{
public:
    explicit OneShotListener(QByteArray reply, bool answer = true);
    ~OneShotListener();
    OneShotListener(const OneShotListener&) = delete;
    OneShotListener& operator=(const OneShotListener&) = delete;

    QString port() const { return QString::number(m_port); }
    // Every byte the client sent; read it after the exchange.
    QByteArray received() const { return m_received; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    QByteArray m_received;
};

} // namespace testsupport
