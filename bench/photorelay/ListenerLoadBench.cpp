// Load on the listener, which runs in a process of its own started from this
// program: 200 clients on 127.0.0.1 each send ADD with a 60 KB photo at once,
// the listener pausing 0 ms after each reply and serving all of them although
// they share one address (they stand for 200 desks). The first benchmark runs such
// rounds alone; the second alternates a round alone with a round beside 300
// silent connections and 50 peers that trickle a request claiming the largest
// photo block, and reports the uploads per second of both and their ratio.
// The third, with the shipped settings, alternates a desk
// uploading one photo after another alone with the same desk beside a flood
// of whole requests from another address (127.0.0.2), and reports its
// uploads per second both ways and the uploads it kept beside the flood.
// All check that every photo was stored byte for byte and report the
// listener's peak resident memory.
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
constexpr int DeskUploads = 40;
constexpr int FloodThreads = 4;
constexpr int FloodRequestsPerThread = 200000;
const char* const ServeOption = "--serve-listener";
// The shipped limits, but no pause after the reply, and the clients of a
// round, which share 127.0.0.1, all served at once.
const QStringList ManyDesksAtOnce{QStringLiteral("PauseMs=0"), QStringLiteral("MaxConnectionsPerAddress=600")};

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

// Connections that hold the listener: silent ones, and trickling ones that
// claim the largest photo and send one byte of it every TrickleEvery.
class Attack
{
public:
    explicit Attack(quint16 port)
    {
        for (int i = 0; i < SilentPeers; ++i)
            m_silent.push_back(connectFrom("127.0.0.1", port));
        const QByteArray claim = QByteArray("p.jpg\r\n") + encodeInt32(static_cast<std::int32_t>(DefaultMaxPhotoBytes));
        for (int i = 0; i < TricklingPeers; ++i) {
            const int fd = connectFrom("127.0.0.1", port);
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

// The program folder with its persons, and the listener serving it in a
// process of its own.
class ListenerProcess
{
public:
    // `settings`: lines of section [listener] beside any free port.
    explicit ListenerProcess(const QStringList& settings)
    {
        m_folder.makeFolder(u"transfer");
        m_db = makeSqliteDatabase(m_folder.path());
        m_db->createTables();
        for (int i = 0; i < Clients; ++i)
            m_db->addPerson(identityNumber(i), personNumber(i), QStringLiteral("Person %1").arg(i));
        writeDataLink(m_folder.filePath(u"cssodbc.udl"), m_db->odbcConnectionString());
        m_folder.writeGbkLines(u"photorelay.ini",
                               QStringList{QStringLiteral("[listener]"), QStringLiteral("Port=0")} + settings);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ServeOption), m_folder.path()});
        if (m_process.waitForReadyRead(30000))
            m_port = static_cast<quint16>(m_process.readLine().trimmed().toUInt());
        m_idle = descriptorCount(pid());
    }

    ~ListenerProcess()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(30000);
    }

    bool started() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }

    // Waits until the listener holds no more than `held` connections (those
    // of the previous round end after their replies).
    void settle(int held) const
    {
        waitUntil([&] { return descriptorCount(pid()) <= m_idle + held; }, LongestSettle);
    }

    // 200 uploads at once; returns how long they took, counts those that
    // failed or were not stored byte for byte.
    std::chrono::duration<double> uploadRound(benchmark::State& state, int& failures, int& mismatches)
    {
        ++m_round;
        std::vector<QByteArray> photos;
        for (int i = 0; i < Clients; ++i)
            photos.push_back(photoBytes(m_round * Clients + i, PhotoSize));
        std::atomic<int> failed = 0;
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int i = 0; i < Clients; ++i) {
            clients.emplace_back([&, i] {
                const Exchange exchange = sendRequest(m_port, makeRequest(CommandAdd, identityNumber(i), photos[i]));
                if (exchange.state != ParseState::Done || exchange.reply.statusCode != 0)
                    ++failed;
            });
        }
        for (auto& client : clients)
            client.join();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        failures += failed;
        for (int i = 0; i < Clients; ++i) {
            if (m_db->storedPhoto(personNumber(i)) != photos[i])
                ++mismatches;
        }
        state.ResumeTiming();
        return took;
    }

    // One desk's uploads, one after another; returns how long they took,
    // counts those that failed or were not stored byte for byte.
    std::chrono::duration<double> deskRound(benchmark::State& state, int& failures, int& mismatches)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < DeskUploads; ++i) {
            const QByteArray photo = photoBytes(++m_round, PhotoSize);
            const Exchange exchange = sendRequest(m_port, makeRequest(CommandAdd, identityNumber(0), photo));
            state.PauseTiming();
            if (exchange.state != ParseState::Done || exchange.reply.statusCode != 0)
                ++failures;
            else if (m_db->storedPhoto(personNumber(0)) != photo)
                ++mismatches;
            state.ResumeTiming();
        }
        return std::chrono::steady_clock::now() - start;
    }

private:
    testsupport::ProgramFolder m_folder{testsupport::ProgramFolder::Contents::Empty};
    std::unique_ptr<RelayDatabase> m_db;
    QProcess m_process;
    quint16 m_port = 0;
    int m_idle = 0;
    int m_round = 0;
};

void report(benchmark::State& state, int failures, int mismatches, double peakMb)
{
    state.counters["failed_requests"] = failures;
    state.counters["photos_not_stored_exactly"] = mismatches;
    state.counters["listener_peak_rss_mb"] = peakMb;
    if (failures > 0 || mismatches > 0)
        state.SkipWithError("some photos were not stored byte for byte");
}

void BM_ListenerParallelAdds(benchmark::State& state)
{
    ListenerProcess listener(ManyDesksAtOnce);
    if (!listener.started()) {
        state.SkipWithError("the listener did not start");
        return;
    }
    int failures = 0;
    int mismatches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        listener.settle(0);
        state.ResumeTiming();
        listener.uploadRound(state, failures, mismatches);
    }
    state.counters["requests_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Clients, benchmark::Counter::kIsRate);
    report(state, failures, mismatches, peakResidentMb(listener.pid()));
}

// Each iteration runs one round alone and one beside the attackers, so that
// both see the same load of the machine and their ratio is fair.
void BM_ListenerParallelAddsUnderAttack(benchmark::State& state)
{
    ListenerProcess listener(ManyDesksAtOnce);
    if (!listener.started()) {
        state.SkipWithError("the listener did not start");
        return;
    }
    constexpr int Attackers = SilentPeers + TricklingPeers;
    int failures = 0;
    int mismatches = 0;
    int heldOpen = Attackers;
    std::chrono::duration<double> alone{0};
    std::chrono::duration<double> attacked{0};
    for (auto _ : state) {
        state.PauseTiming();
        listener.settle(0);
        state.ResumeTiming();
        alone += listener.uploadRound(state, failures, mismatches);

        // The attackers connect first, so the listener takes them before
        // any honest client of the round.
        state.PauseTiming();
        listener.settle(0);
        auto attack = std::make_unique<Attack>(listener.port());
        state.ResumeTiming();
        attacked += listener.uploadRound(state, failures, mismatches);

        state.PauseTiming();
        heldOpen = std::min(heldOpen, attack->held());
        attack.reset();
        state.ResumeTiming();
    }
    const double rounds = static_cast<double>(state.iterations()) * Clients;
    state.counters["alone_per_second"] = rounds / alone.count();
    state.counters["under_attack_per_second"] = rounds / attacked.count();
    state.counters["alone_to_attacked_ratio"] = attacked.count() / alone.count();
    state.counters["attackers_held_open"] = heldOpen;
    report(state, failures, mismatches, peakResidentMb(listener.pid()));
}

// Each iteration runs the desk alone and then beside the flood.
void BM_DeskBesideAFlood(benchmark::State& state)
{
    ListenerProcess listener({});
    if (!listener.started()) {
        state.SkipWithError("the listener did not start");
        return;
    }
    int failuresAlone = 0;
    int failuresBeside = 0;
    int mismatches = 0;
    int floodRequests = 0;
    std::chrono::duration<double> alone{0};
    std::chrono::duration<double> beside{0};
    for (auto _ : state) {
        alone += listener.deskRound(state, failuresAlone, mismatches);

        state.PauseTiming();
        auto flood = std::make_unique<Flood>(
            listener.port(), "127.0.0.2", Flood::Style::HangsUp, FloodThreads, FloodRequestsPerThread, LongestAttack);
        waitUntil([&] { return flood->requests() >= 1000; });
        state.ResumeTiming();
        const int before = flood->requests();
        const std::chrono::duration<double> took = listener.deskRound(state, failuresBeside, mismatches);
        beside += took;
        state.PauseTiming();
        floodRequests += flood->requests() - before;
        flood.reset();
        listener.settle(0);
        state.ResumeTiming();
    }
    const double uploads = static_cast<double>(state.iterations()) * DeskUploads;
    state.counters["desk_alone_per_second"] = uploads / alone.count();
    state.counters["desk_beside_flood_per_second"] = uploads / beside.count();
    state.counters["flood_requests_per_second"] = floodRequests / beside.count();
    state.counters["desk_uploads_kept_beside_flood"] = uploads - failuresBeside;
    state.counters["desk_uploads_tried_beside_flood"] = uploads;
    report(state, failuresAlone + failuresBeside, mismatches, peakResidentMb(listener.pid()));
}

BENCHMARK(BM_ListenerParallelAdds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ListenerParallelAddsUnderAttack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DeskBesideAFlood)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], ServeOption) == 0)
        return serveListener(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
