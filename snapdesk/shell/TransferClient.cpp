#include "TransferClient.h"

#include "common/transfer/ReplyParser.h"

#include <QTcpSocket>

namespace snapdesk {

using common::transfer::ParseState;
using common::transfer::TransferStatus;

TransferClient::TransferClient(TransferTimeouts timeouts)
    : m_timeouts(timeouts)
{}

TransferStatus TransferClient::exchange(const QString& host,
                                        const QString& port,
                                        const common::transfer::TransferRequest& request,
                                        QString& name,
                                        const ReplyHandler& onReply)
{
    name.clear();
    if (m_connected)
        return TransferStatus::tsFailed;

    bool portOk = false;
    const uint portNumber = port.trimmed().toUInt(&portOk);
    if (!portOk || portNumber == 0 || portNumber > 65535)
        return TransferStatus::tsNoServer;

    auto bytes = common::transfer::encodeRequest(request);
    if (!bytes)
        return TransferStatus::tsFailed;

    QTcpSocket socket;
    m_connected = true;
    struct Disconnect
    {
        QTcpSocket& socket;
        bool& connected;
        ~Disconnect()
        {
            socket.abort();
            connected = false;
        }
    } disconnect{socket, m_connected};

    socket.connectToHost(host.trimmed(), static_cast<quint16>(portNumber));
    if (!socket.waitForConnected(m_timeouts.connectMs))
        return TransferStatus::tsNoServer;

    socket.write(*bytes);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(m_timeouts.exchangeMs))
            return TransferStatus::tsFailed;
    }

    common::transfer::ReplyParser parser(request.commandLine);
    while (parser.state() == ParseState::NeedMore) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(m_timeouts.exchangeMs))
            break;
        parser.feed(socket.readAll());
    }
    const common::transfer::TransferReply& reply = parser.reply();
    name = reply.replyNameLine;
    if (parser.state() == ParseState::Done && onReply)
        onReply(reply);
    return static_cast<TransferStatus>(reply.statusCode);
}

QString TransferOutcomeText(QStringView action, common::transfer::TransferStatus status, const QString& name)
{
    using common::transfer::TransferStatus;
    if (status == TransferStatus::tsNoServer)
        return QStringLiteral("连接服务器监听失败");
    if (status == TransferStatus::tsNoDatabase)
        return QStringLiteral("连接数据库监听失败");
    const QString outcome = status == TransferStatus::tsOk ? QStringLiteral("成功") : QStringLiteral("失败");
    return name + QStringLiteral("照片") + action.toString() + outcome;
}

} // namespace snapdesk
