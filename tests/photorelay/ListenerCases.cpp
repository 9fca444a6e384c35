/*
 * Drives a running TransferListener over real sockets and checks the reply, the log line, the
 * database and the temporary folder after each exchange. The fixture builds a folder and database,
 * writes the data-link file the listener finds its database through, and collects log lines
 * through a sink shared with the listener under a lock. A typical test starts the listener, sends
 * a request, waits for its log line, stops the listener and only then reads the store. That order
 * matters, because the reply can reach the client before the listener has finished with the
 * request. The table from requestCases() feeds the parameterised test; the other tests cover
 * order, failures, limits, concurrency and stopping.
 */
#include "ListenerCases.h"

#include "platform/gbk/Gbk.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <thread>

using namespace common::transfer;
using namespace photorelay;
using namespace relaytest;

namespace relaytest {

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Turns a free-text case name into a gtest parameter name, which may hold only ASCII letters,
// digits and underscores: "add without a photo" becomes "add_without_a_photo". Names that differ
// only in punctuation would become equal, and gtest demands unique ones.
std::string testName(const char* text)
{
    std::string name;
    for (const char* p = text; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

} // namespace

// Builds the table for ListenerRequestTest. The columns follow RequestCase: name, command, key,
// photo sent, then the expected status, reply name, person to check, stored photo, row count,
// state and log tail. For the stored photo, nullopt means a row holding NULL, while an empty
// QByteArray together with 0 rows means no row at all. A sent photo of nullopt likewise differs
// from an empty one, which goes out as a block of length zero. Tails of "3秒" belong to unknown
// commands, whose log line ends with the time itself.
std::vector<RequestCase> requestCases()
{
    const QByteArray newPhoto = photoBytes(1);
    const QByteArray oldA("old photo A");
    const auto ok = TransferStatus::tsOk;
    const auto failed = TransferStatus::tsFailed;
    const char* a = PersonWithPhoto.identityNumber;
    // clang-format off
    return {
        {"add replaces the photo of the existing row", "ADD", a, newPhoto, ok, "张三", &PersonWithPhoto, newPhoto, 1, "3", "文件成功！"},
        {"add inserts a row for a person without one", "ADD", PersonWithoutPhoto.identityNumber, newPhoto, ok, "李四", &PersonWithoutPhoto, newPhoto, 1, "3", "文件成功！"},
        {"add keeps a state other than waiting or refused", "ADD", PersonOtherState.identityNumber, newPhoto, ok, "王五", &PersonOtherState, newPhoto, 1, "1", "文件成功！"},
        {"mod stores like add", "MOD", a, newPhoto, ok, "张三", &PersonWithPhoto, newPhoto, 1, "3", "文件成功！"},
        {"add for an unknown person", "ADD", UnknownIdentityNumber, newPhoto, failed, "", &PersonWithPhoto, oldA, 1, "0", "文件失败！"},
        {"add without a photo stores nothing", "ADD", a, std::nullopt, failed, "", &PersonWithPhoto, oldA, 1, "0", "文件失败！"},
        {"mod with an empty photo block stores nothing", "MOD", a, QByteArray(), failed, "", &PersonWithPhoto, oldA, 1, "0", "文件失败！"},
        {"del clears the photo", "DEL", a, std::nullopt, ok, "张三", &PersonWithPhoto, std::nullopt, 1, "0", "文件成功！"},
        {"del without a photo row", "DEL", PersonWithoutPhoto.identityNumber, std::nullopt, failed, "李四", &PersonWithoutPhoto, QByteArray(), 0, "2", "文件失败！"},
        {"search finds the name", "SEARCH", a, std::nullopt, ok, "张三", &PersonWithPhoto, oldA, 1, "0", "的用户信息成功！"},
        {"search for an unknown number", "SEARCH", UnknownIdentityNumber, std::nullopt, failed, "", &PersonWithPhoto, oldA, 1, "0", "的用户信息失败！"},
        {"lower case command is unknown", "add", a, newPhoto, failed, "", &PersonWithPhoto, oldA, 1, "0", "3秒"},
        {"unknown command", "PUT", a, std::nullopt, failed, "", &PersonWithPhoto, oldA, 1, "0", "3秒"},
        {"empty key", "DEL", "", std::nullopt, failed, "", &PersonWithPhoto, oldA, 1, "0", "文件失败！"},
        {"path like key", "ADD", "../110101199003071234", newPhoto, failed, "", &PersonWithPhoto, oldA, 1, "0", "文件失败！"},
        {"key with a drive colon", "MOD", "c:110101199003071234", newPhoto, failed, "", &PersonWithPhoto, oldA, 1, "0", "文件失败！"},
    };
    // clang-format on
}

// Leaves the backend out of the name: each instantiation has a single backend, so the case name
// alone keeps the names unique.
std::string requestCaseName(const ::testing::TestParamInfo<std::tuple<Backend, RequestCase>>& info)
{
    return testName(std::get<1>(info.param).name);
}

std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return testName(info.param.name);
}

// Prepares what startListener() needs; the tables must exist before the first request.
void ListenerFixture::setUpFolderAndDatabase(const Backend& backend)
{
    m_folder = std::make_unique<testsupport::ProgramFolder>(testsupport::ProgramFolder::Contents::Empty);
    m_folder->makeFolder(u"transfer");
    m_db = backend.make(m_folder->path());
    // The backends report trouble with ADD_FAILURE, which is not fatal. Asserting here makes it
    // fatal, so gtest skips the test body instead of running it against a half-built database.
    ASSERT_FALSE(::testing::Test::HasFailure());
    m_db->createTables();
    ASSERT_FALSE(::testing::Test::HasFailure());
}

// The listener goes first, since its line sink uses this fixture's lock and line list, and members
// declared after m_listener would otherwise be destroyed before it. The database closes its
// connection next, while the folder still exists. Both resets also work when set-up stopped early
// and left the pointers null.
void ListenerFixture::tearDownListener()
{
    m_listener.reset();
    m_db.reset();
}

// Port 0 lets the system pick a free port, so tests can run side by side; send() asks the listener
// which one it got.
ListenerSettings ListenerFixture::testSettings()
{
    ListenerSettings settings;
    settings.port = 0;
    settings.pauseMs = 0;
    return settings;
}

// Writes the data-link file, then starts the listener on the folder. An empty connection string
// selects the test's own database; a test passes another one to point the listener elsewhere while
// m_db stays usable for checks.
void ListenerFixture::startListener(ListenerSettings settings, const QString& connectionString)
{
    writeDataLink(m_folder->filePath(u"cssodbc.udl"),
                  connectionString.isEmpty() ? m_db->odbcConnectionString() : connectionString);
    m_listener = std::make_unique<TransferListener>(m_folder->path() + QLatin1Char('/'), settings, m_clock);
    // Set before start(), so that no line is missed. The lock guards m_lines against the test
    // thread, and is released before the notify so that a woken waiter need not block on it again.
    m_listener->setLineSink([this](const QString& line) {
        {
            std::lock_guard guard(m_linesLock);
            m_lines.push_back(line);
        }
        m_linesAdded.notify_all();
    });
    const auto started = m_listener->start();
    ASSERT_TRUE(started.ok()) << started.error().message.toStdString();
}

// Also called from several client threads at once; it only reads the port and changes nothing in
// the fixture.
Exchange ListenerFixture::send(const TransferRequest& request)
{
    return sendRequest(m_listener->port(), request);
}

// The count is the total since the fixture was made, not the number of new lines, so a test
// sending three requests in turn waits for 1, 2 and 3. Lines that are already there return at
// once. After 20 seconds it records a failure and returns what has arrived, which may be fewer
// than asked for. The result is a copy taken under the lock.
std::vector<QString> ListenerFixture::waitForLines(size_t count)
{
    std::unique_lock guard(m_linesLock);
    const bool arrived =
        m_linesAdded.wait_for(guard, std::chrono::seconds(20), [&] { return m_lines.size() >= count; });
    EXPECT_TRUE(arrived) << "expected " << count << " log lines, got " << m_lines.size();
    return m_lines;
}

// Where the photo for a key lies while its request is handled: key 110101199003071234 gives
// transfer/110101199003071234.jpg in the program folder.
QString ListenerFixture::transferFile(const QString& key) const
{
    return m_folder->filePath(QString(QStringLiteral("transfer/") + key + QStringLiteral(".jpg")));
}

// A missing log reads as empty, so a test that cares about the difference checks for the file
// itself.
QByteArray ListenerFixture::logBytes() const
{
    QFile file(m_folder->filePath(u"log.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace relaytest

TEST_P(ListenerRequestTest, AnswersAndLeavesTheStoreAsExpected)
{
    const RequestCase& c = std::get<1>(GetParam());
    startListener();
    const QString key = u8(c.key);
    const Exchange exchange = send(makeRequest(QString::fromLatin1(c.command), key, c.photo));

    ASSERT_EQ(exchange.state, ParseState::Done);
    EXPECT_EQ(exchange.reply.statusCode, static_cast<std::int32_t>(c.status));
    EXPECT_EQ(exchange.reply.replyNameLine, u8(c.replyName));
    // The reply can arrive before the log line does, hence the wait.
    const auto lines = waitForLines(1);
    ASSERT_EQ(lines.size(), 1u);
    // The fixture's virtual clock stands at 2026-01-05 09:07:03, and the log writes these numbers
    // without leading zeros.
    EXPECT_TRUE(lines[0].startsWith(u8("2026年1月5日9时7分3秒"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(u8(c.logTail))) << lines[0].toStdString();
    // Stopping ends the work still going on for the connection, so the store and the folder no
    // longer change while they are checked.
    m_listener->stop();

    const QString number = QString::fromLatin1(c.person->number);
    bool hasRow = false;
    EXPECT_EQ(m_db->storedPhoto(number, &hasRow), c.expected);
    // storedPhoto() gives empty bytes both for no row and for an empty photo; the row count tells
    // them apart.
    EXPECT_EQ(m_db->photoRows(number), c.photoRows);
    EXPECT_EQ(m_db->photoState(number), QString::fromLatin1(c.state));
    // Every other person is left as it was.
    for (const Person* other : {&PersonWithPhoto, &PersonWithoutPhoto, &PersonOtherState}) {
        if (other == c.person)
            continue;
        const QString otherNumber = QString::fromLatin1(other->number);
        // A person without a photo has no row, which storedPhoto() reports as empty bytes.
        EXPECT_EQ(m_db->storedPhoto(otherNumber), other->photo ? QByteArray(other->photo) : QByteArray());
        EXPECT_EQ(m_db->photoState(otherNumber), QString::fromLatin1(other->state));
    }
    // The temporary photo is gone, and no key reached a file outside the folder "transfer".
    EXPECT_EQ(QDir(m_folder->filePath(u"transfer")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // With the key ../110101199003071234 the path transfer/../110101199003071234.jpg would land
    // here, beside the folder "transfer".
    EXPECT_FALSE(m_folder->exists(u"110101199003071234.jpg"));
}

// Each request waits for its line before the next is sent, because separate connections would not
// otherwise log in a fixed order. The lower case "search" is an unknown command, so the third line
// is the time alone.
TEST_P(ListenerTest, LogLinesAreGbkWithCrLfInRequestOrder)
{
    startListener();
    send(makeRequest(CommandSearch, u8(UnknownIdentityNumber)));
    waitForLines(1);
    send(makeRequest(CommandAdd, u8(PersonWithPhoto.identityNumber), photoBytes(2)));
    waitForLines(2);
    send(makeRequest(QStringLiteral("search"), u8(PersonWithPhoto.identityNumber)));
    waitForLines(3);
    m_listener->stop();

    // The clock does not move, so all three lines start with the same bytes.
    const QByteArray time = QByteArray::fromHex("32303236c4ea31d4c235c8d539cab137b7d633c3eb");
    const QByteArray searchFailed = QByteArray::fromHex("a3bac0b4d7d44950cac73132372e302e302e31b5c4bfcdbba7b6cbd3c3bba7"
                                                        "b2e9d5d2c9edb7ddd6a4bac5ceaa5b31313031303131393630"
                                                        "30313031333333335db5c4d3c3bba7d0c5cfa2caa7b0dca3a1");
    const QByteArray uploadFrom =
        QByteArray::fromHex("a3bac0b4d7d44950cac73132372e302e302e31b5c4bfcdbba7b6cbd3c3bba7c9cfb4ab5b");
    const QByteArray fileDone = QByteArray::fromHex("5dcec4bcfeb3c9b9a6a3a1");
    // UTF-8 and GBK agree on ASCII, so this form fits a folder path made of ASCII characters.
    const QByteArray photoPath = (m_folder->path() + QStringLiteral("/transfer/110101199003071234.jpg")).toUtf8();
    const QByteArray expected =
        time + searchFailed + "\r\n" + time + uploadFrom + photoPath + fileDone + "\r\n" + time + "\r\n";
    // Compared as spaced hex, so that a mismatch shows the differing bytes rather than unreadable
    // text.
    EXPECT_EQ(logBytes().toHex(' ').toStdString(), expected.toHex(' ').toStdString());
}

// Only the listener gets the unreachable string. m_db keeps its own connection, which is how the
// last check can still read the old photo.
TEST_P(ListenerTest, UnreachableDatabaseAnswersNoDatabase)
{
    startListener(testSettings(), m_db->unreachableConnectionString());
    for (const QString& command : {CommandAdd, CommandDel, CommandSearch}) {
        SCOPED_TRACE(command.toStdString());
        const Exchange exchange = send(makeRequest(command, u8(PersonWithPhoto.identityNumber), photoBytes(3)));
        ASSERT_EQ(exchange.state, ParseState::Done);
        EXPECT_EQ(exchange.reply.statusCode, static_cast<std::int32_t>(TransferStatus::tsNoDatabase));
        EXPECT_TRUE(exchange.reply.replyNameLine.isEmpty());
    }
    // A data-link file that is missing altogether reaches no database either.
    ASSERT_TRUE(QFile::remove(m_folder->filePath(u"cssodbc.udl")));
    EXPECT_EQ(send(makeRequest(CommandSearch, u8(PersonWithPhoto.identityNumber))).reply.statusCode,
              static_cast<std::int32_t>(TransferStatus::tsNoDatabase));
    // Three commands and the request without a data-link file make four lines; index 0 is the add
    // and index 2 the search.
    const auto lines = waitForLines(4);
    EXPECT_TRUE(lines[0].endsWith(u8("文件失败！")));
    EXPECT_TRUE(lines[2].endsWith(u8("的用户信息失败！")));
    m_listener->stop();
    EXPECT_EQ(m_db->storedPhoto(QString::fromLatin1(PersonWithPhoto.number)), QByteArray("old photo A"));
}

// Dropping AZ20 breaks only the state update. The name comes from CC_AC01, so the reply still
// carries it although the status is a failure. The person chosen has no photo row at first, so a
// count of 0 proves that the insert was undone.
TEST_P(ListenerTest, FailedStatementRollsBackAndKeepsTheNameRead)
{
    // The photo's row is written before the state update fails: the whole
    // operation must be undone, not leave a photo without its state.
    m_db->dropTable(QStringLiteral("AZ20"));
    startListener();
    const Exchange exchange = send(makeRequest(CommandAdd, u8(PersonWithoutPhoto.identityNumber), photoBytes(6)));
    ASSERT_EQ(exchange.state, ParseState::Done);
    EXPECT_EQ(exchange.reply.statusCode, static_cast<std::int32_t>(TransferStatus::tsFailed));
    EXPECT_EQ(exchange.reply.replyNameLine, u8("李四"));
    EXPECT_TRUE(waitForLines(1).at(0).endsWith(u8("文件失败！")));
    m_listener->stop();
    EXPECT_EQ(m_db->photoRows(QString::fromLatin1(PersonWithoutPhoto.number)), 0);
    EXPECT_EQ(m_db->storedPhoto(QString::fromLatin1(PersonWithPhoto.number)), QByteArray("old photo A"));
}

// Sends malformed byte streams one after another to the same listener, then a valid one to show
// that none of them harmed it.
TEST_P(ListenerTest, BrokenOrOversizeRequestsCloseWithoutReplyOrTrace)
{
    ListenerSettings settings = testSettings();
    settings.maxPhotoBytes = 1000;
    startListener(settings);
    const QByteArray tail = QByteArray("\r\n") + PersonWithPhoto.identityNumber + "\r\nADD\r\n";
    // The whole request on the wire: path line, block length, photo bytes, line end, key line,
    // command line. Its block is exactly at the limit of 1000, while the oversize case below uses
    // 1001.
    const QByteArray complete = "p.jpg\r\n" + encodeInt32(1000) + QByteArray(1000, 'x') + tail;
    const struct
    {
        const char* name;
        QByteArray bytes;
        // True when the client hangs up itself. Otherwise the listener must be the one to close,
        // and without sending a byte.
        bool peerCloses;
    } cases[] = {
        {"peer closes inside the block", complete.first(200), true},
        {"peer closes before the command line ends", complete.chopped(2), true},
        {"peer closes before sending anything", QByteArray(), true},
        {"block over the limit", "p.jpg\r\n" + encodeInt32(1001) + QByteArray(1001, 'x') + tail, false},
        {"negative block", "p.jpg\r\n" + encodeInt32(-5) + tail, false},
        {"line over the limit", QByteArray(MaxLineBytes + 1, 'p') + "\r\n" + encodeInt32(1) + "x" + tail, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Exchange exchange = exchangeBytes(m_listener->port(), c.bytes, CommandAdd, c.peerCloses);
        if (!c.peerCloses) {
            EXPECT_TRUE(exchange.closedByListener);
            EXPECT_TRUE(exchange.received.isEmpty());
        }
    }
    // The listener still serves, and the request at the limit stores its photo.
    const Exchange good = exchangeBytes(m_listener->port(), complete, CommandAdd);
    ASSERT_EQ(good.state, ParseState::Done);
    EXPECT_EQ(good.reply.statusCode, 0);
    waitForLines(1);
    m_listener->stop();
    EXPECT_EQ(m_db->storedPhoto(QString::fromLatin1(PersonWithPhoto.number)), QByteArray(1000, 'x'));
    EXPECT_EQ(logBytes().count("\r\n"), 1) << "only the good request is logged";
    EXPECT_EQ(QDir(m_folder->filePath(u"transfer")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// No log line is expected, so there is nothing to wait for. The log lies beside "transfer" and not
// in it, so the missing folder alone does not explain its absence.
TEST_P(ListenerTest, MissingTransferFolderEndsWithoutReplyOrStore)
{
    ASSERT_TRUE(QDir(m_folder->filePath(u"transfer")).removeRecursively());
    startListener();
    const Exchange exchange = send(makeRequest(CommandAdd, u8(PersonWithPhoto.identityNumber), photoBytes(4)));
    EXPECT_TRUE(exchange.closedByListener);
    EXPECT_TRUE(exchange.received.isEmpty());
    m_listener->stop();
    EXPECT_EQ(m_db->storedPhoto(QString::fromLatin1(PersonWithPhoto.number)), QByteArray("old photo A"));
    EXPECT_FALSE(m_folder->exists(u"log.log"));
}

// Requests for one key share one temporary file name, so they would overwrite each other's photo
// if their handling overlapped. Even clients add and odd ones modify.
TEST_P(ListenerTest, ConcurrentRequestsForOneKeyEachStoreTheirPhoto)
{
    startListener();
    constexpr int Clients = 8;
    std::vector<QByteArray> photos;
    for (int i = 0; i < Clients; ++i)
        photos.push_back(photoBytes(10 + i, 30000 + i));
    // Each thread writes only its own element, so no lock is needed; -1 marks an exchange without
    // a complete reply.
    std::vector<std::int32_t> statuses(Clients, -1);
    std::vector<std::thread> clients;
    for (int i = 0; i < Clients; ++i) {
        clients.emplace_back([&, i] {
            const Exchange exchange =
                send(makeRequest(i % 2 ? CommandMod : CommandAdd, u8(PersonWithPhoto.identityNumber), photos[i]));
            statuses[i] = exchange.state == ParseState::Done ? exchange.reply.statusCode : -1;
        });
    }
    for (auto& client : clients)
        client.join();
    waitForLines(Clients);
    m_listener->stop();

    EXPECT_EQ(statuses, std::vector<std::int32_t>(Clients, 0)) << "no request lost its photo to another";
    const auto stored = m_db->storedPhoto(QString::fromLatin1(PersonWithPhoto.number));
    ASSERT_TRUE(stored.has_value());
    // Which client comes last is not fixed, so any of the eight photos will do.
    EXPECT_NE(std::find(photos.begin(), photos.end(), *stored), photos.end()) << "the store holds one whole photo";
    EXPECT_EQ(m_db->photoRows(QString::fromLatin1(PersonWithPhoto.number)), 1);
    EXPECT_FALSE(QFile::exists(transferFile(u8(PersonWithPhoto.identityNumber))));
}

TEST_P(ListenerTest, StopCutsThePauseShortAndStillRemovesTheTemporaryPhoto)
{
    ListenerSettings settings = testSettings();
    // One hour, far beyond the 20 seconds waitForLines() allows, so only stop() can end the pause
    // within the test.
    settings.pauseMs = 3600 * 1000;
    startListener(settings);
    const QString key = u8(PersonWithPhoto.identityNumber);
    // A peer that stays after its reply, so that its pause runs until the stop.
    RawPeer peer(m_listener->port());
    peer.send(encodeRequest(makeRequest(CommandAdd, key, photoBytes(5))).value());
    waitForLines(1);
    EXPECT_TRUE(QFile::exists(transferFile(key))) << "the temporary photo lives through the pause";
    // The file is checked without a further wait, so stop() must not return before the temporary
    // photo is removed.
    m_listener->stop();
    EXPECT_TRUE(peer.waitClosedByListener());
    EXPECT_FALSE(QFile::exists(transferFile(key)));
}
