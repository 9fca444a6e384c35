/*
 * Serves one loopback TCP exchange for a client under test. The constructor binds and listens
 * before it starts the thread, so the port is known and a client can queue as soon as the object
 * exists. The thread then accepts, parses the request, replies as the mode says and closes the
 * connection. The destructor sets the stop flag, wakes a pending accept, joins, and only then
 * closes the listening socket.
 */
#include "OneShotListener.h"

#include "common/transfer/RequestParser.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

OneShotListener::OneShotListener(QByteArray reply, Reply mode)
{
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_socket, 1);
    // The port was left at 0, so the kernel chose a free one, and it has to be read back here.
    socklen_t size = sizeof address;
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this, reply = std::move(reply), mode] {
        const int peer = ::accept(m_socket, nullptr, nullptr);
        if (peer < 0)
            return;
        common::transfer::RequestParser parser;
        char buffer[4096];
        while (parser.state() == common::transfer::ParseState::NeedMore) {
            const ssize_t n = ::read(peer, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_received.append(buffer, n);
            parser.feed(QByteArrayView(buffer, n));
        }
        if (mode == Reply::Answer) {
            (void)::write(peer, reply.constData(), static_cast<size_t>(reply.size()));
        } else if (mode == Reply::Silent) {
            (void)::read(peer, buffer, sizeof buffer); // until the client gives up
        } else {
            // The reply's bytes and then a name line that never ends, one
            // byte every 50 ms, until the client has gone.
            for (qsizetype i = 0; !m_stopping; ++i) {
                const char byte = i < reply.size() ? reply[i] : 'x';
                // MSG_NOSIGNAL turns a vanished client into a failed send; a SIGPIPE would end the
                // whole test process.
                if (::send(peer, &byte, 1, MSG_NOSIGNAL) != 1)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        ::close(peer);
    });
}

OneShotListener::~OneShotListener()
{
    m_stopping = true;
    ::shutdown(m_socket, SHUT_RDWR);
    m_thread.join();
    ::close(m_socket);
}

} // namespace testsupport
