// The program folder the build assembles holds the listener's demo store and
// its data link: a listener serving that folder, as the program does from it,
// stores the demo roster's photos.
#include "TransferClient.h"
#include "photorelay/TransferListener.h"
#include "tests/support/ProgramFolder.h"

#include "platform/clock/VirtualClock.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

using namespace common::transfer;
using namespace photorelay;
using namespace relaytest;

namespace {

// The photo the store holds for the person number, read straight from the file.
QByteArray storedPhoto(const QString& store, const QString& number)
{
    // Stays empty when the query fails or finds no row, which the comparison with the sent photo
    // then reports.
    QByteArray photo;
    {
        // The inner block ends the lives of db and query before removeDatabase, as Qt requires: a
        // connection still in use there draws a warning and leaves its queries broken. The name
        // keeps it apart from Qt's default connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo-store"));
        db.setDatabaseName(store);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT BAC200 FROM AC30 WHERE AAC001 = ?"));
        query.addBindValue(number);
        if (query.exec() && query.next())
            photo = query.value(0).toByteArray();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demo-store"));
    return photo;
}

} // namespace

TEST(DemoStore, TheBuiltProgramFolderStoresTheDemoRostersPhotos)
{
    testsupport::ProgramFolder folder;
    ASSERT_TRUE(folder.exists(u"cssodbc.udl"));
    ASSERT_TRUE(folder.exists(u"relaystore.db"));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));

    platform::clock::VirtualClock clock{QDateTime(QDate(2026, 1, 5), QTime(9, 7, 3))};
    ListenerSettings settings;
    // Port 0 lets the system pick a free port; listener.port() tells which.
    settings.port = 0;
    settings.pauseMs = 0;
    TransferListener listener(folder.path() + QLatin1Char('/'), settings, clock);
    ASSERT_TRUE(listener.start().ok());
    const struct
    {
        const char* identityNumber;
        const char* number;
        const char* name;
    } people[] = {
        {"110101199001011237", "D0001", "张三"},
        {"110101198512315676", "D0002", "李四"},
        {"110108200002290012", "D0005", "孙七"},
    };
    // A new seed per person gives each upload its own photo, so one stored under the wrong person
    // would be noticed.
    int seed = 0;
    for (const auto& person : people) {
        SCOPED_TRACE(person.identityNumber);
        const QByteArray photo = photoBytes(++seed);
        const Exchange exchange =
            sendRequest(listener.port(), makeRequest(CommandAdd, QString::fromLatin1(person.identityNumber), photo));
        ASSERT_EQ(exchange.state, ParseState::Done);
        EXPECT_EQ(exchange.reply.statusCode, static_cast<std::int32_t>(TransferStatus::tsOk));
        EXPECT_EQ(exchange.reply.replyNameLine, QString::fromUtf8(person.name));
        // The request names the identity number, but the store is keyed by the other number, so
        // this also checks the lookup between them.
        EXPECT_EQ(storedPhoto(folder.filePath(u"relaystore.db"), QString::fromLatin1(person.number)), photo);
    }
    listener.stop();
    // The working directory belongs to the whole process, so later tests need the old one back.
    QDir::setCurrent(previous);
}
