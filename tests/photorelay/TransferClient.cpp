#include "TransferClient.h"

#include "common/transfer/ReplyParser.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <gtest/gtest.h>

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
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) {
    }
    if (closeAfterSending) {
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(timeoutMs);
        return result;
    }
    ReplyParser parser(command);
    for (;;) {
        const QByteArray got = socket.readAll();
        result.received += got;
        result.state = parser.feed(got);
        if (result.state != ParseState::NeedMore)
            break;
        if (socket.state() != QAbstractSocket::ConnectedState || !socket.waitForReadyRead(timeoutMs)) {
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

} // namespace relaytest
