/*
 * Plays the listener's peers over loopback TCP. exchangeBytes and sendRequest work with a blocking
 * QTcpSocket and hand what arrives to a ReplyParser until the reply is decided or the connection
 * gives no more. Flood and RawPeer use plain sockets from connectFrom, which binds a chosen source
 * address before connecting. A failed connection is a test failure in exchangeBytes and RawPeer,
 * while connectFrom only returns -1 and Flood moves on to its next request.
 */
#include "TransferClient.h"

#include "RelayDatabase.h"

#include "common/transfer/ReplyParser.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace relaytest {

using namespace common::transfer;

Exchange
exchangeBytes(quint16 port, const QByteArray& bytes, const QString& command, bool closeAfterSending, int timeoutMs)
{
    Exchange result;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(timeoutMs)) {
        ADD_FAILURE() << "cannot connect to the listener: " << socket.errorString().toStdString();
        return result;
    }
    socket.write(bytes);
    // write only queues the bytes, and no event loop runs here to send them, so they are pushed
    // out by waiting. A failed wait ends the loop.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) {
    }
    if (closeAfterSending) {
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(timeoutMs);
        return result;
    }
    ReplyParser parser(command);
    // Each pass reads before it waits, so bytes that came in during sending are parsed without
    // another arrival being needed.
    for (;;) {
        const QByteArray got = socket.readAll();
        result.received += got;
        result.state = parser.feed(got);
        if (result.state != ParseState::NeedMore)
            break;
        if (socket.state() != QAbstractSocket::ConnectedState || !socket.waitForReadyRead(timeoutMs)) {
            // The close can arrive together with the last bytes, so the buffer is read once more.
            // closedByListener then tells a closed connection from a silent one; it stays false
            // when the parser decides before this point.
            const QByteArray rest = socket.readAll();
            result.received += rest;
            result.state = parser.feed(rest);
            result.closedByListener = socket.state() != QAbstractSocket::ConnectedState;
            break;
        }
    }
    result.reply = parser.reply();
    return result;
}

Exchange sendRequest(quint16 port, const TransferRequest& request)
{
    const auto bytes = encodeRequest(request);
    if (!bytes) {
        ADD_FAILURE() << bytes.error().message.toStdString();
        return {};
    }
    return exchangeBytes(port, bytes.value(), request.commandLine);
}

QByteArray photoBytes(int seed, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // i * 31 alone repeats every 256 bytes; adding i / 251 breaks the repetition, so a shifted or
    // missing block shows. With seed 1, byte 0 is 7, while byte 256 is 7936 + 7 + 1 = 7944, whose
    // low byte is 8.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xFF);
    return bytes;
}

TransferRequest makeRequest(const QString& command, const QString& key, std::optional<QByteArray> photo)
{
    TransferRequest r;
    if (photo) {
        r.photoFileLine = QStringLiteral("D:\\photos\\") + key + QStringLiteral(".jpg");
        r.photoBlock = *photo;
    }
    r.cardTypeLine = QString::fromUtf8("身份证");
    r.personKeyLine = key;
    r.commandLine = command;
    return r;
}

int descriptorCount(qint64 pid)
{
    // For this process the count includes the descriptor that opendir itself holds, so counts
    // should be compared with each other.
    const QByteArray folder = pid == 0 ? QByteArray("/proc/self/fd") : "/proc/" + QByteArray::number(pid) + "/fd";
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    return count;
}

int connectFrom(const char* fromAddress, quint16 port, int timeoutMs)
{
    // The source port stays 0, so the system picks a free one for each connection.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, fromAddress, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000. On Linux the
    // send limit also bounds connect.
    const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Flood::Flood(quint16 port,
             const char* fromAddress,
             Style style,
             int threads,
             int requestsPerThread,
             std::chrono::milliseconds longest)
{
    const QByteArray search = "\r\n\r\n" + QByteArray(PersonWithPhoto.identityNumber) + "\r\nSEARCH\r\n";
    const auto end = std::chrono::steady_clock::now() + longest;
    for (int t = 0; t < threads; ++t) {
        // The request and the end time are captured by value, because the threads outlive the
        // constructor's locals. The object is captured by address, so it has to stay in place
        // until they are joined.
        m_threads.emplace_back([=, this] {
            // The connections a peer that stays keeps open, the oldest closed first.
            constexpr size_t KeptOpen = 64;
            std::vector<int> open;
            for (int i = 0; i < requestsPerThread && !m_stop && std::chrono::steady_clock::now() < end; ++i) {
                // The short limit also bounds how long stop() can wait for a thread caught in a
                // connect or send.
                const int fd = connectFrom(fromAddress, port, 1000);
                if (fd < 0)
                    continue;
                if (::send(fd, search.constData(), static_cast<size_t>(search.size()), MSG_NOSIGNAL) == search.size())
                    ++m_requests;
                if (style == Style::HangsUp) {
                    ::close(fd);
                    continue;
                }
                open.push_back(fd);
                // The 65th connection pushes out the first, which leaves 64 open.
                if (open.size() > KeptOpen) {
                    ::close(open.front());
                    open.erase(open.begin());
                }
            }
            for (int fd : open)
                ::close(fd);
        });
    }
}

// Sets the flag before joining, so the threads end at their next check. The list is emptied, so a
// second call, such as the destructor's after an explicit stop, does nothing.
void Flood::stop()
{
    m_stop = true;
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
}

RawPeer::RawPeer(quint16 port, const char* fromAddress)
{
    m_fd = connectFrom(fromAddress, port);
    if (m_fd < 0)
        ADD_FAILURE() << "cannot connect to the listener: " << std::strerror(errno);
}

RawPeer::~RawPeer()
{
    close();
}

void RawPeer::send(const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, so the loop goes on from there. MSG_NOSIGNAL turns
        // writing to a closed connection into an error, where SIGPIPE would end the test program.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ADD_FAILURE() << "send: " << std::strerror(errno);
            return;
        }
        sent += n;
    }
}

// Setting the descriptor to -1 makes a repeated call, including the destructor's, do nothing. poll
// ignores a negative descriptor, so closedByListener keeps its last answer afterwards.
void RawPeer::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RawPeer::closedByListener()
{
    // Drains whatever is there, since data sent before a close is read ahead of it. A recv of 0 is
    // an orderly close, and an error such as a reset counts as closed too.
    while (!m_closed) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        char chunk[4096];
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            m_closed = true;
        else
            received.append(chunk, got);
    }
    return true;
}

bool RawPeer::waitClosedByListener(int realLimitMs)
{
    pollfd p{m_fd, POLLIN, 0};
    // poll wakes for data as well as for a close, so closedByListener decides after each wake-up
    // which it was and stores the data.
    while (!closedByListener()) {
        if (::poll(&p, 1, realLimitMs) == 0)
            return false;
    }
    return true;
}

} // namespace relaytest
