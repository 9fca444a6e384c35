// The listener against peers that hold connections, trickle, flood it or send
// text meant to forge log lines: it must keep serving honest clients.
#include "ListenerCases.h"

#include "common/transfer/ReplyParser.h"
#include "platform/gbk/Gbk.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace common::transfer;
using namespace photorelay;
using namespace relaytest;

namespace {

using std::chrono::milliseconds;

// Leaves this process `spare` free descriptor numbers until restored.
class DescriptorLimit
{
public:
    // Counts up from 0 until it has seen the wanted number of unused descriptors; F_GETFD fails
    // for one that is not open. The limit ends one past the last of them, since RLIMIT_NOFILE is
    // one above the highest number allowed. With 0 to 9 open and spare 6 it is 16, leaving 10 to
    // 15; a gap lower down counts as one of the six.
    explicit DescriptorLimit(int spare)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlim_t limit = 0;
        for (int free = 0; free < spare; ++limit) {
            if (::fcntl(static_cast<int>(limit), F_GETFD) < 0)
                ++free;
        }
        // Lowers the soft limit alone. The hard limit stays, so an unprivileged process may raise
        // the soft one again in restore.
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~DescriptorLimit() { restore(); }
    // May run twice, once by hand and once from the destructor; the second call sets the same
    // values again.
    void restore() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    const rlimit& saved() const { return m_saved; }

private:
    rlimit m_saved{};
};

// An upload cut off inside its photo block, and what completes it.
QByteArray partOfAdd(std::int32_t count, qsizetype present)
{
    // count is the length announced in the request and present the bytes really sent:
    // partOfAdd(100, 40) leaves the listener waiting for 60 more.
    return QByteArray("p.jpg\r\n") + encodeInt32(count) + QByteArray(present, 'j');
}

// Here present is the missing remainder. It must add up with the first part to the announced
// count, as 30000 and 10000 do for 40000, or the key would be read from the wrong place.
QByteArray restOfAdd(const char* key, qsizetype present)
{
    return QByteArray(present, 'j') + "\r\n" + key + "\r\nADD\r\n";
}

// SetUp prepares the folder and the database but starts no listener; the tests do that themselves,
// with settings suited to their case.
class HostilePeerTest : public ListenerFixture, public ::testing::Test
{
protected:
    void SetUp() override { setUpFolderAndDatabase(Backend{"SqliteOdbc", makeSqliteDatabase}); }
    void TearDown() override { tearDownListener(); }

    // An honest upload still gets through and is stored whole.
    void expectHonestUploadServed(int seed)
    {
        // Uploads for the same person replace each other, so a test that calls this twice needs
        // two seeds; otherwise the earlier photo would satisfy the check.
        const QByteArray photo = photoBytes(seed);
        const Exchange exchange =
            send(makeRequest(CommandAdd, QString::fromLatin1(PersonWithPhoto.identityNumber), photo));
        ASSERT_EQ(exchange.state, ParseState::Done);
        EXPECT_EQ(exchange.reply.statusCode, 0);
        EXPECT_EQ(m_db->storedPhoto(QString::fromLatin1(PersonWithPhoto.number)), photo);
    }
};

} // namespace

TEST_F(HostilePeerTest, FinishedConnectionsGiveBackTheirDescriptorsWithoutANewClient)
{
    startListener();
    const int before = descriptorCount();
    {
        std::vector<std::unique_ptr<RawPeer>> peers;
        for (int i = 0; i < 20; ++i)
            peers.push_back(std::make_unique<RawPeer>(m_listener->port()));
        // Each peer's socket and the listener's end of it.
        ASSERT_TRUE(waitUntil([&] { return descriptorCount() == before + 2 * std::ssize(peers); }));
    }
    // The wait opens no connection, so the listener has to notice the hang-ups by itself rather
    // than at its next accept.
    EXPECT_TRUE(waitUntil([&] { return descriptorCount() == before; }))
        << "descriptors held: " << descriptorCount() << ", before: " << before;
}

TEST_F(HostilePeerTest, RunningOutOfDescriptorsIsWaitedOut)
{
    ListenerSettings settings = testSettings();
    // High enough that descriptors run out long before the connection cap is reached.
    settings.maxConnections = 1000;
    startListener(settings);
    // One request served beforehand, so that nothing the listener does for
    // the first time (the sanitizers' type checks of a new thread among
    // them) needs a descriptor during the shortage.
    const int idle = descriptorCount();
    expectHonestUploadServed(4);
    ASSERT_TRUE(waitUntil([&] { return descriptorCount() == idle; }));
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    // Includes the four pipe ends. The parent closes two of them after the fork, hence before - 2
    // at the end.
    const int before = descriptorCount();
    const quint16 port = m_listener->port();

    // Silent peers in a process of their own, so that the descriptors run
    // out in the listener's process alone.
    DescriptorLimit limit(6);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has just the forking thread, so it keeps to plain system calls and leaves through
    // _exit, which skips the exit handlers and destructors inherited from the parent. It first
    // takes back the saved limit, as 40 sockets would not fit in the lowered one.
    if (child == 0) {
        ::setrlimit(RLIMIT_NOFILE, &limit.saved());
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int peers[40];
        for (int& fd : peers) {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            // A connect succeeds once the kernel has queued it, even if the listener has no
            // descriptor left to accept with.
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
                ::_exit(1);
        }
        char signal = 'r';
        // The r says that all 40 peers are connected; the read then holds them open until the
        // parent has seen the shortage.
        if (::write(ready[1], &signal, 1) != 1 || ::read(go[0], &signal, 1) != 1)
            ::_exit(1);
        for (int fd : peers)
            ::close(fd);
        ::_exit(::write(ready[1], "d", 1) == 1 ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char signal = 0;
    // Since the parent closed its own write end, a child that died early makes this read return 0
    // instead of blocking for good.
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    EXPECT_TRUE(waitUntil([] { return descriptorCount() < 0; })) << "the listener took peers until none were left";

    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    // The peers are gone: every descriptor they held comes back while the
    // limit still holds, and no new client is needed to bring that about.
    EXPECT_TRUE(waitUntil([&] { return descriptorCount() == before - 2; }))
        << "descriptors held: " << descriptorCount() << ", expected: " << before - 2;
    limit.restore();
    ::close(ready[0]);
    ::close(go[1]);
    expectHonestUploadServed(1);
}

TEST_F(HostilePeerTest, ConnectionsOverTheCapAreClosedAtOnce)
{
    ListenerSettings settings = testSettings();
    settings.maxConnections = 3;
    startListener(settings);
    const int before = descriptorCount();
    {
        std::vector<std::unique_ptr<RawPeer>> held;
        for (int i = 0; i < settings.maxConnections; ++i)
            held.push_back(std::make_unique<RawPeer>(m_listener->port()));
        // Connected last, so it is the fourth against a cap of three. It must be closed without a
        // reply.
        RawPeer extra(m_listener->port());
        EXPECT_TRUE(extra.waitClosedByListener());
        EXPECT_TRUE(extra.received.isEmpty());
        EXPECT_FALSE(held.front()->closedByListener()) << "the connections within the cap stay open";
    }
    // Once the held connections end their slots are free again.
    ASSERT_TRUE(waitUntil([&] { return descriptorCount() == before; }));
    expectHonestUploadServed(2);
}

TEST_F(HostilePeerTest, RequestMustArriveWithinOneDeadline)
{
    constexpr int Timeout = 30000;
    const QByteArray search = QByteArray("\r\n\r\n") + PersonWithPhoto.identityNumber + "\r\nSEARCH\r\n";
    const QByteArray add = partOfAdd(100, 40);
    struct Step
    {
        QByteArray bytes;
        int advanceMs; // virtual time that passes after the bytes are sent
    };
    // The deadline is set before the first byte and later bytes do not extend it: 29 + 29 and 29 +
    // 2 seconds both pass 30. The first and fourth cases end at exactly 30 seconds, which already
    // counts as too late.
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        bool served;
    } cases[] = {
        {"silent peer", {{{}, Timeout}}, false},
        {"one byte every 29 seconds", {{search.first(1), 29000}, {search.sliced(1, 1), 29000}}, false},
        {"bytes just now, but the request began 31 seconds ago",
         {{search.first(3), 29000}, {search.sliced(3, 3), 2000}},
         false},
        {"stalls inside the photo block", {{add, 10000}, {QByteArray(20, 'j'), 20000}}, false},
        {"slow but whole within the deadline", {{search.first(5), 29000}, {search.sliced(5), 0}}, true},
    };
    ListenerSettings settings = testSettings();
    settings.requestTimeoutMs = Timeout;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh listener per case, so that the one deadline the clock waits
        // for is this peer's.
        startListener(settings);
        RawPeer peer(m_listener->port());
        // Without this wait the clock could advance before the listener has set its deadline,
        // which would then start from the later time and not expire.
        ASSERT_TRUE(m_clock.waitForBlocked(1)) << "the listener set the request's deadline";
        for (const Step& step : c.steps) {
            if (!step.bytes.isEmpty())
                peer.send(step.bytes);
            m_clock.advance(milliseconds(step.advanceMs));
        }
        ASSERT_TRUE(peer.waitClosedByListener());
        if (c.served) {
            ReplyParser reply(CommandSearch);
            EXPECT_EQ(reply.feed(peer.received), ParseState::Done);
            EXPECT_EQ(reply.reply().statusCode, 0);
        } else {
            EXPECT_TRUE(peer.received.isEmpty());
        }
        m_listener->stop();
    }
    // Five listeners in turn wrote to the same log; the four requests that timed out left no line.
    EXPECT_EQ(logBytes().count("\r\n"), 1) << "only the whole request is logged";
}

TEST_F(HostilePeerTest, BytesHeldForRequestsStayUnderTheBound)
{
    ListenerSettings settings = testSettings();
    // Either upload alone needs a little over 40000 bytes and fits in 50000. With 30000 photo
    // bytes each, the two together hold over 60000, so the bound is passed before either is
    // complete.
    settings.maxPhotoBytes = 40000;
    settings.maxBufferedBytes = 50000;
    startListener(settings);
    // Two uploads that each fit, but not together: whichever passes the
    // bound is closed, the other goes on.
    const char* key = PersonWithPhoto.identityNumber;
    RawPeer first(m_listener->port());
    RawPeer second(m_listener->port());
    first.send(partOfAdd(40000, 30000));
    second.send(partOfAdd(40000, 30000));
    ASSERT_TRUE(waitUntil([&] { return first.closedByListener() || second.closedByListener(); }));
    // Which one loses depends on the order of arrival, so the roles are given out afterwards.
    RawPeer& refused = first.closedByListener() ? first : second;
    RawPeer& kept = &refused == &first ? second : first;
    EXPECT_TRUE(refused.received.isEmpty());
    kept.send(restOfAdd(key, 10000));
    ASSERT_TRUE(kept.waitClosedByListener());
    ReplyParser reply(CommandAdd);
    EXPECT_EQ(reply.feed(kept.received), ParseState::Done);
    EXPECT_EQ(reply.reply().statusCode, 0);
    EXPECT_EQ(m_db->storedPhoto(QString::fromLatin1(PersonWithPhoto.number)), QByteArray(40000, 'j'));
    // The bytes of finished requests are given back.
    expectHonestUploadServed(3);
}

TEST_F(HostilePeerTest, ControlCharactersOfAKeyCannotForgeLogLines)
{
    // The NUL case passes its length, 4 + 1 + 14 = 19, because a plain C string would end at the
    // NUL. Its literal is in two pieces since \0 followed directly by 01 would be one octal
    // escape.
    const struct
    {
        const char* name;
        QByteArray key;
        QString logged;
    } cases[] = {
        {"carriage return",
         QByteArray("110101199003071234\r2026年1月5日9时7分3秒：来自IP是10.0.0.1"),
         QString::fromUtf8("110101199003071234\\x0D2026年1月5日9时7分3秒：来自IP是10.0.0.1")},
        {"NUL",
         QByteArray("1101\0"
                    "01199003071234",
                    19),
         QStringLiteral("1101\\x0001199003071234")},
        {"escape and delete", QByteArray("\x1b[2J\x7f"), QStringLiteral("\\x1B[2J\\x7F")},
    };
    startListener();
    size_t logged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray request = "\r\n\r\n" + platform::gbk::toGbkLossy(QString::fromUtf8(c.key)) + "\r\nSEARCH\r\n";
        const Exchange exchange = exchangeBytes(m_listener->port(), request, CommandSearch);
        ASSERT_EQ(exchange.state, ParseState::Done);
        EXPECT_EQ(exchange.reply.statusCode, static_cast<std::int32_t>(TransferStatus::tsFailed));
        const auto lines = waitForLines(++logged);
        EXPECT_TRUE(lines.back().contains(QStringLiteral("[%1]").arg(c.logged))) << lines.back().toStdString();
    }
    m_listener->stop();
    const QByteArray log = logBytes();
    EXPECT_EQ(log.count("\r\n"), std::ssize(cases));
    // Together with the count above, this ties each carriage return to a line end.
    EXPECT_EQ(log.count('\r'), std::ssize(cases)) << "no carriage return but the line ends";
    EXPECT_FALSE(log.contains('\0'));
    EXPECT_FALSE(log.contains('\x1b'));
}

TEST_F(HostilePeerTest, APeerThatHangsUpGivesItsSlotBackAtOnceOneThatStaysIsPaused)
{
    ListenerSettings settings = testSettings();
    settings.pauseMs = 60000;
    settings.maxConnections = 1;
    startListener(settings);
    const int before = descriptorCount();
    const QByteArray search = QByteArray("\r\n\r\n") + PersonWithPhoto.identityNumber + "\r\nSEARCH\r\n";
    const auto replied = [](RawPeer& peer) {
        return waitUntil([&] {
            // Called for the bytes it moves into received; its answer is ignored. A new parser
            // reads them from the start on every round.
            peer.closedByListener();
            return ReplyParser(CommandSearch).feed(peer.received) == ParseState::Done;
        });
    };
    {
        RawPeer staying(m_listener->port());
        staying.send(search);
        ASSERT_TRUE(replied(staying));
        // Real time, in which a listener that ignored the pause would have closed the connection.
        std::this_thread::sleep_for(milliseconds(200));
        EXPECT_FALSE(staying.closedByListener()) << "the pause after the reply is kept while the peer stays";
    }
    // The peer has gone: the only slot is free for the next one at once,
    // long before the pause would have ended.
    const auto slotFreed = [&] { return waitUntil([&] { return descriptorCount() == before; }, milliseconds(5000)); };
    ASSERT_TRUE(slotFreed()) << "the slot of the peer that hung up is still held";
    RawPeer next(m_listener->port());
    next.send(search);
    EXPECT_TRUE(replied(next));
    // next lives to the end of the test and would otherwise keep the only slot from the upload
    // below.
    next.close();
    ASSERT_TRUE(slotFreed());
    expectHonestUploadServed(5);
}

TEST_F(HostilePeerTest, OnePeerAddressHoldsOnlyItsShareOfTheSlots)
{
    ListenerSettings settings = testSettings();
    settings.maxConnections = 10;
    settings.maxConnectionsPerAddress = 2;
    startListener(settings);
    std::vector<std::unique_ptr<RawPeer>> held;
    for (int i = 0; i < settings.maxConnectionsPerAddress; ++i)
        held.push_back(std::make_unique<RawPeer>(m_listener->port(), "127.0.0.2"));
    // The third from this address while eight of the ten slots are free, so the refusal can come
    // only from the share per address. Linux treats the whole 127 block as loopback, so the second
    // address needs no setup.
    RawPeer extra(m_listener->port(), "127.0.0.2");
    EXPECT_TRUE(extra.waitClosedByListener());
    EXPECT_TRUE(extra.received.isEmpty());
    EXPECT_FALSE(held.front()->closedByListener()) << "the connections within the address's share stay open";
    // Another address still has the rest of the slots.
    expectHonestUploadServed(6);
    EXPECT_FALSE(held.back()->closedByListener());
}

TEST_F(HostilePeerTest, ADeskKeepsItsUploadsBesideAFloodFromAnotherAddress)
{
    // A desk uploading every 100 ms (every 0.5 s in the field) beside a peer
    // on 127.0.0.2 that floods the listener with whole requests; the shipped
    // limits scaled down with the pause.
    constexpr int Uploads = 20;
    constexpr auto UploadEvery = milliseconds(100);
    ListenerSettings settings = testSettings();
    settings.pauseMs = 3000;
    settings.maxConnections = 40;
    // The flooding address can hold 8 of the 40 slots, which leaves 32 for others such as the
    // desk.
    settings.maxConnectionsPerAddress = 8;
    const struct
    {
        const char* name;
        Flood::Style style;
    } cases[] = {{"hangs up after each request", Flood::Style::HangsUp},
                 {"stays after each request", Flood::Style::StaysOpen}};
    int seed = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startListener(settings);
        Flood flood(m_listener->port(), "127.0.0.2", c.style, 2, 50000, milliseconds(20000));
        // Uploads start after 100 flood requests; otherwise the first could be served before the
        // flood has any effect.
        ASSERT_TRUE(waitUntil([&] { return flood.requests() >= 100; })) << "the flood is under way";
        int kept = 0;
        for (int i = 0; i < Uploads; ++i) {
            const QByteArray photo = photoBytes(++seed);
            const Exchange exchange =
                send(makeRequest(CommandAdd, QString::fromLatin1(PersonWithPhoto.identityNumber), photo));
            if (exchange.state == ParseState::Done && exchange.reply.statusCode == 0)
                ++kept;
            std::this_thread::sleep_for(UploadEvery);
        }
        flood.stop();
        // One of the twenty uploads may be lost, so 19 suffice.
        EXPECT_GE(kept, Uploads - 1) << "flood requests sent: " << flood.requests();
        m_listener->stop();
    }
}
