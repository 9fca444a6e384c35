// What an operator waits for at the login button: one check of a password
// against its stored hash at the default iteration count (the hash is made
// once, outside the timing), and the check of a password still in clear.
// OpenSSL's own PBKDF2-HMAC-SHA256 for the same password, salt length and
// iteration count, measured in turn with the check, is the reference the
// check is held to.

#include "snapdesk/shell/PasswordHash.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <openssl/evp.h>

using snapdesk::PasswordHash;

namespace {

void CheckHashedPassword(benchmark::State& state)
{
    const QString stored = PasswordHash::make(QStringLiteral("123456"));
    for (auto _ : state)
        benchmark::DoNotOptimize(PasswordHash::verify(QStringLiteral("123456"), stored));
    state.SetLabel("iterations " + std::to_string(PasswordHash::DefaultIterations));
}
BENCHMARK(CheckHashedPassword)->Unit(benchmark::kMillisecond);

// The check and OpenSSL's own PBKDF2 for the same password, salt length and
// iteration count, taken in turn in every iteration so that both see the same
// load of the machine; reports both times and their ratio.
void CheckAgainstOpenSslReference(benchmark::State& state)
{
    const QString stored = PasswordHash::make(QStringLiteral("123456"));
    const char password[] = "123456";
    const std::array<unsigned char, PasswordHash::SaltBytes> salt{};
    std::array<unsigned char, PasswordHash::KeyBytes> key{};
    std::chrono::duration<double, std::milli> check{0};
    std::chrono::duration<double, std::milli> reference{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PasswordHash::verify(QStringLiteral("123456"), stored));
        const auto between = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PKCS5_PBKDF2_HMAC(password,
                                                   sizeof password - 1,
                                                   salt.data(),
                                                   salt.size(),
                                                   PasswordHash::DefaultIterations,
                                                   EVP_sha256(),
                                                   key.size(),
                                                   key.data()));
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        check += between - start;
        reference += end - between;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["check_ms"] = check.count() / iterations;
    state.counters["openssl_ms"] = reference.count() / iterations;
    state.counters["check_to_openssl"] = check / reference;
    state.SetLabel("iterations " + std::to_string(PasswordHash::DefaultIterations));
}
BENCHMARK(CheckAgainstOpenSslReference)->Unit(benchmark::kMillisecond)->Iterations(10);

void CheckPasswordInClear(benchmark::State& state)
{
    const QString stored = QStringLiteral("123456");
    for (auto _ : state)
        benchmark::DoNotOptimize(PasswordHash::verify(QStringLiteral("123456"), stored));
}
BENCHMARK(CheckPasswordInClear)->Unit(benchmark::kMicrosecond);

} // namespace
