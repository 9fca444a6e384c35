#pragma once

#include "common/transfer/TransferProtocol.h"
#include "common/transfer/WireReader.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

// A blocking transfer client as the capture program speaks the protocol: one
// connection per request on 127.0.0.1. Usable from any thread.
namespace relaytest {

struct Exchange
{
    common::transfer::ParseState state = common::transfer::ParseState::NeedMore; // Done: a whole reply came
    common::transfer::TransferReply reply;
    QByteArray received; // every byte the listener sent
    bool closedByListener = false;
};

// Sends the bytes (whole, or cut off and closed when closeAfterSending), reads
// the reply to `command` until it is complete or the listener closes.
Exchange exchangeBytes(quint16 port,
                       const QByteArray& bytes,
                       const QString& command,
                       bool closeAfterSending = false,
                       int timeoutMs = 20000);

// Encodes and sends a request, reads its reply.
Exchange sendRequest(quint16 port, const common::transfer::TransferRequest& request);

// A request as the capture program sends it; the path line and block only with a photo.
common::transfer::TransferRequest
makeRequest(const QString& command, const QString& key, std::optional<QByteArray> photo = std::nullopt);

// Recognisable photo bytes.
QByteArray photoBytes(int seed, qsizetype size = 20000);

// Waits for a condition the listener brings about on its own threads; the
// real-time limit only guards against a hang.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds realLimit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + realLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The descriptors a process holds (pid 0: this one), for watching the
// listener take and give back connections; -1 when they cannot be listed,
// as when the process has run out of them.
int descriptorCount(qint64 pid = 0);

// A plain blocking socket connected from `fromAddress` (a loopback address
// other than 127.0.0.1 stands for another machine) to the listener on
// 127.0.0.1; -1 when it cannot connect within timeoutMs. Its sends and
// receives give up after timeoutMs too.
int connectFrom(const char* fromAddress, quint16 port, int timeoutMs = 20000);

// One peer address flooding the listener with whole SEARCH requests on
// several threads, as fast as it can, until stopped, each thread sending at
// most `requestsPerThread` and stopping by itself after `longest`.
class Flood
{
public:
    enum class Style
    {
        HangsUp,   // closes as soon as the request is sent
        StaysOpen, // keeps its latest connections open without reading
    };

    Flood(quint16 port,
          const char* fromAddress,
          Style style,
          int threads,
          int requestsPerThread,
          std::chrono::milliseconds longest = std::chrono::seconds(60));
    ~Flood() { stop(); }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    void stop();
    // The requests sent whole so far.
    int requests() const { return m_requests; }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_requests = 0;
    std::vector<std::thread> m_threads;
};

// A peer on a plain socket, for what the capture program never does: sending
// part of a request, trickling it, or holding the connection silent. Closes
// its socket when destroyed.
class RawPeer
{
public:
    explicit RawPeer(quint16 port, const char* fromAddress = "127.0.0.1");
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    void send(const QByteArray& bytes);
    void close();

    // Reads until the listener closes the connection; false when it is still
    // open after realLimitMs, which only guards against a hang.
    bool waitClosedByListener(int realLimitMs = 20000);

    // True once the listener has closed the connection; never waits.
    bool closedByListener();

    int socket() const { return m_fd; }

    // Every byte the listener sent.
    QByteArray received;

private:
    int m_fd = -1;
    bool m_closed = false;
};

} // namespace relaytest
