#pragma once

#include "ByteBudget.h"
#include "ListenerSettings.h"
#include "PhotoStore.h"
#include "TcpServer.h"

#include "platform/base/Result.h"
#include "platform/clock/Clock.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace photorelay {

// The photo transfer listener without its window: accepts requests over TCP,
// serves each on a thread of its own, stores, removes and finds photos through
// PhotoStore, answers, and logs one line per request to log.log and to a line
// sink (the window's list).
//
// A request must arrive whole within the request time-out, and the bytes all
// connections hold for their requests stay under one bound; a connection that
// breaks either is closed without a reply.
//
// One lock serialises the shared state between connection threads: writing the
// key's temporary photo and the database operation, the log append with its
// line sink call, and deleting the temporary photo. It is never held while
// reading a request, writing a reply or pausing. Owned by the window; start()
// and stop() run on the window's thread.
class TransferListener
{
public:
    // Called under the lock, in log order; must queue the line, never wait.
    using LineSink = std::function<void(const QString& line)>;

    // programDir ends with "/"; it holds cssodbc.udl, log.log and the folder
    // "transfer". The clock dates the log lines, times the requests and must
    // outlive the listener.
    TransferListener(QString programDir, ListenerSettings settings, platform::clock::Clock& clock);
    ~TransferListener();

    void setLineSink(LineSink sink) { m_lineSink = std::move(sink); }

    // Binds the configured address and port and starts serving.
    platform::Status start();

    // The port bound, once started.
    quint16 port() const { return m_server.port(); }

    // Stops accepting, cuts pauses short and waits for every connection thread.
    void stop();

    // Serves one request on the connection's thread.
    void TCPServerExecute(TcpConnection& connection);

    // Appends the line and CR LF to the file in GBK, creating it when missing.
    // A file that cannot be opened loses the line silently: the list still shows it.
    static void AppendLog(const QString& path, const QString& line);

    // The log line's time text.
    static QString timeText(const QDateTime& time);

    // The line as logged: control characters, which could end the line early
    // or forge another, are written as \xHH.
    static QString logLine(const QString& line);

private:
    std::optional<common::transfer::TransferRequest> receiveRequest(TcpConnection& connection,
                                                                    ByteBudget::Lease& lease);
    void sendReply(TcpConnection& connection, const OperationResult& result, const QString& command);
    QString requestTime();
    void finishRequest(const QString& line);

    QString m_exeDir;
    ListenerSettings m_settings;
    PhotoStore m_store;
    LineSink m_lineSink;
    platform::clock::Clock& m_clock;
    ByteBudget m_buffered;
    std::mutex m_lock;
    std::mutex m_timeLock;
    TcpServer m_server;
};

} // namespace photorelay
