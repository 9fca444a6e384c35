/*
 * Drives the listener's main window through loopback connections and compares the lines in its
 * list with the log file, the scroll position and the state of the port. The fixture builds one
 * window per test over its own program folder, and tests ask TCPServer for the port before they
 * connect. Requests go out from the test's thread with the blocking client, so the event loop has
 * to run afterwards before the list is read.
 */
#include "photorelay/TFrmMain.h"

#include "TransferClient.h"
#include "tests/support/ProgramFolder.h"

#include "platform/clock/Clock.h"
#include "platform/gbk/Gbk.h"

#include <QGroupBox>
#include <QHostAddress>
#include <QListWidget>
#include <QScrollBar>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace common::transfer;
using namespace photorelay;
using namespace relaytest;

namespace {

class TFrmMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.makeFolder(u"transfer");
        ListenerSettings settings;
        // Port 0 lets the system pick a free port, so a test does not depend on a fixed one being
        // unused.
        settings.port = 0;
        settings.pauseMs = 0;
        m_form = std::make_unique<TFrmMain>(m_folder.path() + QLatin1Char('/'), settings, m_clock);
        ASSERT_TRUE(m_form->bindingStatus().ok());
    }

    QStringList listLines() const
    {
        QStringList lines;
        const auto* list = m_form->findChild<QListWidget*>(QStringLiteral("sListBox"));
        for (int i = 0; list && i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }

    testsupport::ProgramFolder m_folder{testsupport::ProgramFolder::Contents::Empty};
    platform::clock::SystemClock m_clock;
    // Declared last and so destroyed first, while the folder and the clock it was given still
    // exist.
    std::unique_ptr<TFrmMain> m_form;
};

} // namespace

TEST_F(TFrmMainTest, CaptionsBeforeAndAfterShowing)
{
    const auto* frame = m_form->findChild<QGroupBox*>(QStringLiteral("sFrmMain"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(m_form->windowTitle(), QString::fromUtf8("传输监听"));
    EXPECT_EQ(frame->title(), QString::fromUtf8("传输监听"));
    m_form->show();
    EXPECT_EQ(m_form->windowTitle(), QString::fromUtf8("正在监听客户端..."));
    EXPECT_EQ(frame->title(), QString::fromUtf8("正在监听客户端..."));
}

TEST_F(TFrmMainTest, ListShowsTheLogLinesInLogOrder)
{
    // No data-link file: each request is answered without a database, and logged.
    const quint16 port = m_form->TCPServer->port();
    for (const QString& command : {CommandSearch, QStringLiteral("NOP"), CommandDel, CommandSearch}) {
        const Exchange exchange = sendRequest(port, makeRequest(command, QStringLiteral("110101199003071234")));
        EXPECT_EQ(exchange.state, ParseState::Done);
    }
    // A reply can be complete before the window has handled its log line, so events are processed
    // until all four lines are there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listLines().size() == 4; }, 20000)) << listLines().size();

    const QString log = platform::gbk::fromGbkLossy(m_folder.readFile(u"log.log"));
    // The log ends each line with CR LF; without SkipEmptyParts the split would add an empty fifth
    // entry after the fourth line.
    EXPECT_EQ(listLines(), log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    EXPECT_TRUE(listLines().at(0).endsWith(QString::fromUtf8("的用户信息失败！")));
}

TEST_F(TFrmMainTest, TheListFollowsTheNewestLineUnlessScrolledUp)
{
    m_form->show();
    auto* list = m_form->findChild<QListWidget*>(QStringLiteral("sListBox"));
    const quint16 port = m_form->TCPServer->port();
    const auto requests = [&](int count) {
        const qsizetype before = listLines().size();
        for (int i = 0; i < count; ++i)
            sendRequest(port, makeRequest(CommandSearch, QStringLiteral("110101199003071234")));
        // A failed ASSERT leaves only this lambda, and the test itself goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return listLines().size() == before + count; }, 20000));
        QCoreApplication::processEvents();
    };
    // visualItemRect is in viewport coordinates, so a row scrolled out of view does not intersect
    // the viewport; a partly visible row counts as shown.
    const auto shown = [&](int row) {
        return list->viewport()->rect().intersects(list->visualItemRect(list->item(row)));
    };

    // Forty lines have to overflow the viewport: row 0 being out of view shows that the list
    // really scrolled.
    requests(40);
    EXPECT_TRUE(shown(list->count() - 1)) << "the newest line";
    EXPECT_FALSE(shown(0));

    // Scrolled up, the operator keeps reading where they are.
    list->verticalScrollBar()->setValue(0);
    requests(3);
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(list->count() - 1));

    // Back at the end, the list follows again.
    list->scrollToBottom();
    requests(3);
    EXPECT_TRUE(shown(list->count() - 1));
}

TEST_F(TFrmMainTest, ClosingTheWindowStopsListening)
{
    const quint16 port = m_form->TCPServer->port();
    m_form->show();
    m_form->close();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(socket.waitForConnected(5000));
}

TEST_F(TFrmMainTest, PortInUseIsReportedAtCreation)
{
    ListenerSettings settings;
    settings.port = m_form->TCPServer->port();
    // The fixture's window still holds this port, so the second one cannot bind it.
    TFrmMain second(m_folder.path() + QLatin1Char('/'), settings, m_clock);
    ASSERT_FALSE(second.bindingStatus().ok());
    EXPECT_TRUE(second.bindingStatus().error().message.contains(QString::number(settings.port)));
}
