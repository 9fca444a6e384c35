// What an operator waits for at the login button: one check of a password
// against its stored hash at the default iteration count (the hash is made
// once, outside the timing), and the check of a password still in clear.
// OpenSSL's own PBKDF2-HMAC-SHA256 for the same password, salt and iteration
// count, measured in the same run, is the reference the check is held to.

#include "snapdesk/shell/PasswordHash.h"

#include <benchmark/benchmark.h>

#include <array>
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

void OpenSslPbkdf2Reference(benchmark::State& state)
{
    const char password[] = "123456";
    const std::array<unsigned char, PasswordHash::SaltBytes> salt{};
    std::array<unsigned char, PasswordHash::KeyBytes> key{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(PKCS5_PBKDF2_HMAC(password,
                                                   sizeof password - 1,
                                                   salt.data(),
                                                   salt.size(),
                                                   PasswordHash::DefaultIterations,
                                                   EVP_sha256(),
                                                   key.size(),
                                                   key.data()));
        benchmark::ClobberMemory();
    }
    state.SetLabel("iterations " + std::to_string(PasswordHash::DefaultIterations));
}
BENCHMARK(OpenSslPbkdf2Reference)->Unit(benchmark::kMillisecond);

void CheckPasswordInClear(benchmark::State& state)
{
    const QString stored = QStringLiteral("123456");
    for (auto _ : state)
        benchmark::DoNotOptimize(PasswordHash::verify(QStringLiteral("123456"), stored));
}
BENCHMARK(CheckPasswordInClear)->Unit(benchmark::kMicrosecond);

} // namespace
