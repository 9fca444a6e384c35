// Load on the listener, which runs in a process of its own started from this
// program: 200 clients on 127.0.0.1 each send ADD with a 60 KB photo at once,
// the listener pausing 0 ms after each reply, first alone and then alongside
// 300 silent connections and 50 peers that trickle a request claiming the
// largest photo block. Reports requests per second and the listener's peak
// resident memory, checks that every photo was stored byte for byte, and
// prints the ratio of the two throughputs.
#include "photorelay/ListenerSettings.h"
#include "photorelay/TransferListener.h"
#include "tests/photorelay/RelayDatabase.h"
#include "tests/photorelay/TransferClient.h"
#include "tests/support/ProgramFolder.h"

#include "platform/clock/Clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace common::transfer;
using namespace photorelay;
using namespace relaytest;

namespace {

constexpr int Clients = 200;
constexpr qsizetype PhotoSize = 60 * 1024;
constexpr int SilentPeers = 300;
constexpr int TricklingPeers = 50;
constexpr auto TrickleEvery = std::chrono::milliseconds(100);
// The trickle stops by itself after this long, whatever happens to the run.
constexpr auto LongestAttack = std::chrono::seconds(120);
constexpr auto LongestSettle = std::chrono::seconds(30);
const char* const ServeOption = "--serve-listener";

QString identityNumber(int client)
{
    return QStringLiteral("3301011990%1").arg(client, 8, 10, QLatin1Char('0'));
}

QString personNumber(int client)
{
    return QStringLiteral("P%1").arg(client);
}

// The listener's process: serves the program folder until its input closes.
int serveListener(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
    platform::clock::SystemClock clock;
    TransferListener listener(folder, readListenerSettings(folder + QStringLiteral("photorelay.ini")), clock);
    if (!listener.start().ok())
        return 1;
    std::printf("%d\n", listener.port());
    std::fflush(stdout);
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    listener.stop();
    return 0;
}

// The peak resident memory of a process, in MB (VmHWM).
double peakResidentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

int connectTo(quint16 port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Connections that hold the listener: silent ones, and trickling ones that
// claim the largest photo and send one byte of it every TrickleEvery.
class Attack
{
public:
    explicit Attack(quint16 port)
    {
        for (int i = 0; i < SilentPeers; ++i)
            m_silent.push_back(connectTo(port));
        const QByteArray claim = QByteArray("p.jpg\r\n") + encodeInt32(static_cast<std::int32_t>(DefaultMaxPhotoBytes));
        for (int i = 0; i < TricklingPeers; ++i) {
            const int fd = connectTo(port);
            if (fd >= 0)
                ::send(fd, claim.constData(), static_cast<size_t>(claim.size()), MSG_NOSIGNAL);
            m_trickling.push_back(fd);
        }
        m_trickle = std::thread([this] {
            const auto end = std::chrono::steady_clock::now() + LongestAttack;
            while (!m_stop && std::chrono::steady_clock::now() < end) {
                for (int fd : m_trickling) {
                    if (fd >= 0)
                        ::send(fd, "j", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                std::this_thread::sleep_for(TrickleEvery);
            }
        });
    }

    ~Attack()
    {
        m_stop = true;
        m_trickle.join();
        for (int fd : m_silent)
            ::close(fd);
        for (int fd : m_trickling)
            ::close(fd);
    }

    // The attackers' connections the listener still holds open.
    int held() const
    {
        const auto open = [](int fd) {
            pollfd p{fd, POLLIN, 0};
            return fd >= 0 && ::poll(&p, 1, 0) == 0;
        };
        return static_cast<int>(std::count_if(m_silent.begin(), m_silent.end(), open) +
                                std::count_if(m_trickling.begin(), m_trickling.end(), open));
    }

private:
    std::vector<int> m_silent;
    std::vector<int> m_trickling;
    std::atomic<bool> m_stop = false;
    std::thread m_trickle;
};

// Requests per second of the runs, by whether attackers were present.
double g_throughput[2] = {0, 0};

void runUploads(benchmark::State& state, bool underAttack)
{
    testsupport::ProgramFolder folder(testsupport::ProgramFolder::Contents::Empty);
    folder.makeFolder(u"transfer");
    auto db = makeSqliteDatabase(folder.path());
    db->createTables();
    for (int i = 0; i < Clients; ++i)
        db->addPerson(identityNumber(i), personNumber(i), QStringLiteral("Person %1").arg(i));
    writeDataLink(folder.filePath(u"cssodbc.udl"), db->odbcConnectionString());
    // The shipped limits, but any free port and no pause after the reply.
    folder.writeGbkLines(u"photorelay.ini",
                         {QStringLiteral("[listener]"), QStringLiteral("Port=0"), QStringLiteral("PauseMs=0")});

    QProcess listener;
    listener.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    listener.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ServeOption), folder.path()});
    if (!listener.waitForReadyRead(30000)) {
        state.SkipWithError("the listener did not start");
        return;
    }
    const auto port = static_cast<quint16>(listener.readLine().trimmed().toUInt());

    const qint64 pid = listener.processId();
    std::unique_ptr<Attack> attack;
    if (underAttack) {
        const int before = descriptorCount(pid);
        attack = std::make_unique<Attack>(port);
        waitUntil([&] { return descriptorCount(pid) >= before + SilentPeers + TricklingPeers; }, LongestSettle);
    }
    // What the listener holds between rounds: the attackers' connections.
    const int idle = descriptorCount(pid);

    std::vector<QByteArray> photos;
    int round = 0;
    std::atomic<int> failures = 0;
    std::chrono::duration<double> elapsed{0};
    for (auto _ : state) {
        // The previous round's connections end after their replies; each
        // round starts with the listener holding only the attackers.
        state.PauseTiming();
        waitUntil([&] { return descriptorCount(pid) <= idle; }, LongestSettle);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        ++round;
        photos.clear();
        for (int i = 0; i < Clients; ++i)
            photos.push_back(photoBytes(round * Clients + i, PhotoSize));
        std::vector<std::thread> clients;
        for (int i = 0; i < Clients; ++i) {
            clients.emplace_back([&, i] {
                const Exchange exchange = sendRequest(port, makeRequest(CommandAdd, identityNumber(i), photos[i]));
                if (exchange.state != ParseState::Done || exchange.reply.statusCode != 0)
                    ++failures;
            });
        }
        for (auto& client : clients)
            client.join();
        elapsed += std::chrono::steady_clock::now() - start;
    }
    const double peakMb = peakResidentMb(pid);
    const int attackers = attack ? attack->held() : 0;
    attack.reset();
    listener.closeWriteChannel();
    listener.waitForFinished(30000);

    int mismatches = 0;
    for (int i = 0; i < Clients; ++i) {
        if (db->storedPhoto(personNumber(i)) != photos[i])
            ++mismatches;
    }
    g_throughput[underAttack ? 1 : 0] = static_cast<double>(round) * Clients / elapsed.count();
    state.counters["requests_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Clients, benchmark::Counter::kIsRate);
    state.counters["failed_requests"] = failures.load();
    state.counters["photos_not_stored_exactly"] = mismatches;
    state.counters["attackers_held_open"] = attackers;
    state.counters["listener_peak_rss_mb"] = peakMb;
    if (failures > 0 || mismatches > 0)
        state.SkipWithError("some photos were not stored byte for byte");
}

void BM_ListenerParallelAdds(benchmark::State& state)
{
    runUploads(state, false);
}

void BM_ListenerParallelAddsUnderAttack(benchmark::State& state)
{
    runUploads(state, true);
}

BENCHMARK(BM_ListenerParallelAdds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ListenerParallelAddsUnderAttack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], ServeOption) == 0)
        return serveListener(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_throughput[0] > 0 && g_throughput[1] > 0)
        std::printf("\nhonest uploads per second: %.1f alone, %.1f under attack, ratio %.2f\n",
                    g_throughput[0],
                    g_throughput[1],
                    g_throughput[0] / g_throughput[1]);
    return 0;
}
