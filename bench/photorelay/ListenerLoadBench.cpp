// Load on the listener: 200 clients on 127.0.0.1 each send ADD with a 60 KB
// photo at once, the listener pausing 0 ms after each reply. Reports requests
// per second and checks that every photo was stored byte for byte.
#include "photorelay/TransferListener.h"
#include "tests/photorelay/RelayDatabase.h"
#include "tests/photorelay/TransferClient.h"
#include "tests/support/ProgramFolder.h"

#include "platform/clock/Clock.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace common::transfer;
using namespace photorelay;
using namespace relaytest;

namespace {

constexpr int Clients = 200;
constexpr qsizetype PhotoSize = 60 * 1024;

QString identityNumber(int client)
{
    return QStringLiteral("3301011990%1").arg(client, 8, 10, QLatin1Char('0'));
}

QString personNumber(int client)
{
    return QStringLiteral("P%1").arg(client);
}

// Qt's SQL drivers and sockets want an application object; the benchmark main makes none.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_photorelay";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

void BM_ListenerParallelAdds(benchmark::State& state)
{
    ensureApplication();
    testsupport::ProgramFolder folder(testsupport::ProgramFolder::Contents::Empty);
    folder.makeFolder(u"transfer");
    auto db = makeSqliteDatabase(folder.path());
    db->createTables();
    for (int i = 0; i < Clients; ++i)
        db->addPerson(identityNumber(i), personNumber(i), QStringLiteral("Person %1").arg(i));
    writeDataLink(folder.filePath(u"cssodbc.udl"), db->odbcConnectionString());

    ListenerSettings settings;
    settings.port = 0;
    settings.pauseMs = 0;
    platform::clock::SystemClock clock;
    TransferListener listener(folder.path() + QLatin1Char('/'), settings, clock);
    if (!listener.start().ok()) {
        state.SkipWithError("the listener did not start");
        return;
    }

    std::vector<QByteArray> photos;
    int round = 0;
    std::atomic<int> failures = 0;
    for (auto _ : state) {
        ++round;
        photos.clear();
        for (int i = 0; i < Clients; ++i)
            photos.push_back(photoBytes(round * Clients + i, PhotoSize));
        std::vector<std::thread> clients;
        for (int i = 0; i < Clients; ++i) {
            clients.emplace_back([&, i] {
                const Exchange exchange =
                    sendRequest(listener.port(), makeRequest(CommandAdd, identityNumber(i), photos[i]));
                if (exchange.state != ParseState::Done || exchange.reply.statusCode != 0)
                    ++failures;
            });
        }
        for (auto& client : clients)
            client.join();
    }
    listener.stop();

    int mismatches = 0;
    for (int i = 0; i < Clients; ++i) {
        if (db->storedPhoto(personNumber(i)) != photos[i])
            ++mismatches;
    }
    state.counters["requests_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Clients, benchmark::Counter::kIsRate);
    state.counters["failed_requests"] = failures.load();
    state.counters["photos_not_stored_exactly"] = mismatches;
    if (failures > 0 || mismatches > 0)
        state.SkipWithError("some photos were not stored byte for byte");
}

BENCHMARK(BM_ListenerParallelAdds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
