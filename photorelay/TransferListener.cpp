#include "TransferListener.h"

#include "common/transfer/RequestParser.h"
#include "platform/gbk/Gbk.h"
#include "platform/paths/Paths.h"

#include <QFile>
#include <QSaveFile>

namespace photorelay {

using namespace common::transfer;

namespace {

bool writePhoto(const QString& path, const QByteArray& photo)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(photo) == photo.size() && file.commit();
}

QString logMessage(const QString& command, const QString& peer, const QString& photoPath, const QString& key, bool ok)
{
    const QString from = QString::fromUtf8("：来自IP是") + peer;
    if (command == CommandSearch)
        return from + QString::fromUtf8("的客户端用户查找身份证号为[") + key + QLatin1Char(']') +
               (ok ? QString::fromUtf8("的用户信息成功！") : QString::fromUtf8("的用户信息失败！"));
    QString verb;
    if (command == CommandAdd)
        verb = QString::fromUtf8("的客户端用户上传[");
    else if (command == CommandMod)
        verb = QString::fromUtf8("的客户端用户修改[");
    else if (command == CommandDel)
        verb = QString::fromUtf8("的客户端用户删除[");
    else
        return {};
    return from + verb + photoPath + QLatin1Char(']') +
           (ok ? QString::fromUtf8("文件成功！") : QString::fromUtf8("文件失败！"));
}

} // namespace

TransferListener::TransferListener(QString programDir, ListenerSettings settings, platform::clock::Clock& clock)
    : m_exeDir(std::move(programDir))
    , m_settings(std::move(settings))
    , m_store(m_exeDir + QLatin1String("cssodbc.udl"))
    , m_clock(clock)
    , m_buffered(m_settings.maxBufferedBytes)
    , m_server([this](TcpConnection& connection) { TCPServerExecute(connection); },
               clock,
               m_settings.maxConnections,
               m_settings.maxConnectionsPerAddress)
{}

TransferListener::~TransferListener()
{
    stop();
}

platform::Status TransferListener::start()
{
    return m_server.listen(m_settings.address, m_settings.port);
}

void TransferListener::stop()
{
    // Cutting the connections off also ends their pauses.
    m_server.stop();
}

QString TransferListener::timeText(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return QString::fromUtf8("%1年%2月%3日%4时%5分%6秒")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second());
}

void TransferListener::AppendLog(const QString& path, const QString& line)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(platform::gbk::toGbkLossy(line) + "\r\n");
}

QString TransferListener::logLine(const QString& line)
{
    QString logged;
    logged.reserve(line.size());
    for (const QChar c : line) {
        if (c.category() == QChar::Other_Control)
            logged += QStringLiteral("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        else
            logged += c;
    }
    return logged;
}

std::optional<TransferRequest> TransferListener::receiveRequest(TcpConnection& connection, ByteBudget::Lease& lease)
{
    RequestParser parser(m_settings.maxPhotoBytes);
    // One deadline for the whole request: a peer that trickles its bytes
    // cannot hold the connection longer than one that sends nothing.
    connection.setDeadline(m_clock.deadlineAfter(std::chrono::milliseconds(m_settings.requestTimeoutMs)));
    while (parser.state() == ParseState::NeedMore) {
        const auto bytes = connection.readSome();
        // A peer that closes early, runs out of time, sends what breaks a
        // limit or more than the listener can hold gets no reply, and nothing
        // is stored or logged.
        if (!bytes || bytes->isEmpty() || !lease.take(bytes->size()))
            return std::nullopt;
        parser.feed(*bytes);
    }
    connection.setDeadline(platform::clock::noDeadline);
    if (parser.state() != ParseState::Done)
        return std::nullopt;
    return parser.request();
}

void TransferListener::TCPServerExecute(TcpConnection& connection)
{
    ByteBudget::Lease lease(m_buffered);
    std::optional<TransferRequest> received = receiveRequest(connection, lease);
    if (!received)
        return;

    TransferRequest& request = *received;
    const QString& command = request.commandLine;
    const QString& key = request.personKeyLine;
    const QString time = requestTime();
    const QString photoPath = m_exeDir + QLatin1String("transfer/") + key + QLatin1String(".jpg");
    const bool storing = command == CommandAdd || command == CommandMod;
    const bool known = storing || command == CommandDel || command == CommandSearch;
    // The key names a file in the folder "transfer": a key that could reach
    // another folder is refused before anything is written or looked up.
    const bool plainKey = platform::paths::checkPlainFileName(key).ok();

    OperationResult result;
    if (known && plainKey) {
        std::lock_guard guard(m_lock);
        if (storing) {
            // A request without photo bytes is refused rather than storing an
            // empty photo over the person's real one.
            if (!request.photoFileLine.isEmpty() && !request.photoBlock.isEmpty()) {
                if (!writePhoto(photoPath, request.photoBlock))
                    return;
                result = m_store.StorePhoto(photoPath, key);
            }
        } else if (command == CommandDel) {
            result = m_store.DeletePhoto(key);
        } else {
            result = m_store.FindPerson(key);
        }
    }
    // The photo is on disk or not needed: its bytes go back to the budget now,
    // not after the pause.
    request.photoBlock = QByteArray();
    lease.release();

    sendReply(connection, result, command);

    finishRequest(time +
                  logMessage(command, connection.peerAddress(), photoPath, key, result.status == TransferStatus::tsOk));
    // The connection stays open for the pause, but a peer that has gone
    // gives its slot back at once.
    connection.waitWhilePeerStays(std::chrono::milliseconds(m_settings.pauseMs));
    if (!request.photoFileLine.isEmpty() && plainKey) {
        std::lock_guard guard(m_lock);
        QFile::remove(photoPath);
    }
}

void TransferListener::sendReply(TcpConnection& connection, const OperationResult& result, const QString& command)
{
    TransferReply reply{static_cast<std::int32_t>(result.status), result.name, {}, {}};
    auto replyBytes = encodeReply(reply, command);
    if (!replyBytes) {
        // A name the database holds in characters GBK lacks cannot travel; the status still does.
        reply.replyNameLine.clear();
        replyBytes = encodeReply(reply, command);
    }
    // A peer that takes no bytes is cut off as one that sends none; a peer
    // that has gone misses its reply. The request is logged either way.
    connection.setDeadline(m_clock.deadlineAfter(std::chrono::milliseconds(m_settings.requestTimeoutMs)));
    (void)connection.writeAll(replyBytes.value());
    connection.setDeadline(platform::clock::noDeadline);
}

QString TransferListener::requestTime()
{
    // Local time goes through the C library's process-wide time-zone state
    // (tzset), which ThreadSanitizer cannot see locked; connection threads take
    // their times one at a time.
    std::lock_guard guard(m_timeLock);
    return timeText(m_clock.currentDateTime());
}

void TransferListener::finishRequest(const QString& line)
{
    const QString logged = logLine(line);
    std::lock_guard guard(m_lock);
    AppendLog(m_exeDir + QLatin1String("log.log"), logged);
    if (m_lineSink)
        m_lineSink(logged);
}

} // namespace photorelay
