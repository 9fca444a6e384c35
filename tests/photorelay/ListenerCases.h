#pragma once

#include "RelayDatabase.h"
#include "TransferClient.h"
#include "photorelay/TransferListener.h"
#include "tests/support/ProgramFolder.h"

#include "common/transfer/TransferProtocol.h"
#include "platform/clock/VirtualClock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// The listener's cases, written once and run against every database backing:
// each test executable instantiates the suites below with its backend.
namespace relaytest {

struct Backend
{
    const char* name;
    std::unique_ptr<RelayDatabase> (*make)(const QString& folder);
};

// One request and what it must leave behind.
struct RequestCase
{
    const char* name;
    const char* command;
    const char* key;
    std::optional<QByteArray> photo; // sent with the request (nullopt: empty path line)
    common::transfer::TransferStatus status;
    const char* replyName;
    const Person* person;               // whose rows are checked afterwards
    std::optional<QByteArray> expected; // BAC200 afterwards; nullopt: NULL
    int photoRows;
    const char* state;
    const char* logTail; // how the log line ends
};

std::vector<RequestCase> requestCases();
std::string requestCaseName(const ::testing::TestParamInfo<std::tuple<Backend, RequestCase>>& info);
std::string backendName(const ::testing::TestParamInfo<Backend>& info);

// A program folder with its "transfer" folder, a fresh database, and a
// listener on a free port of 127.0.0.1 that does not pause.
class ListenerFixture
{
protected:
    void setUpFolderAndDatabase(const Backend& backend);
    void tearDownListener();

    static photorelay::ListenerSettings testSettings();
    void startListener(photorelay::ListenerSettings settings = testSettings(), const QString& connectionString = {});

    Exchange send(const common::transfer::TransferRequest& request);
    // The lines logged so far, once there are at least `count` of them.
    std::vector<QString> waitForLines(size_t count);
    QString transferFile(const QString& key) const;
    QByteArray logBytes() const;

    std::unique_ptr<testsupport::ProgramFolder> m_folder;
    std::unique_ptr<RelayDatabase> m_db;
    std::unique_ptr<photorelay::TransferListener> m_listener;
    platform::clock::VirtualClock m_clock{QDateTime(QDate(2026, 1, 5), QTime(9, 7, 3))};

private:
    std::mutex m_linesLock;
    std::condition_variable m_linesAdded;
    std::vector<QString> m_lines;
};

class ListenerTest : public ListenerFixture, public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override { setUpFolderAndDatabase(GetParam()); }
    void TearDown() override { tearDownListener(); }
};

class ListenerRequestTest : public ListenerFixture, public ::testing::TestWithParam<std::tuple<Backend, RequestCase>>
{
protected:
    void SetUp() override { setUpFolderAndDatabase(std::get<0>(GetParam())); }
    void TearDown() override { tearDownListener(); }
};

} // namespace relaytest

#define XW_INSTANTIATE_LISTENER_CASES(prefix, backend)                                                                 \
    INSTANTIATE_TEST_SUITE_P(prefix, ListenerTest, ::testing::Values(backend), ::relaytest::backendName);              \
    INSTANTIATE_TEST_SUITE_P(                                                                                          \
        prefix,                                                                                                        \
        ListenerRequestTest,                                                                                           \
        ::testing::Combine(::testing::Values(backend), ::testing::ValuesIn(::relaytest::requestCases())),              \
        ::relaytest::requestCaseName)

namespace relaytest {

// Test names carry the case names; gtest need not print the parameters' bytes.
inline void PrintTo(const Backend& backend, std::ostream* os)
{
    *os << backend.name;
}

inline void PrintTo(const RequestCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace relaytest
