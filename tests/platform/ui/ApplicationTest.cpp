#include "platform/ui/Application.h"

#include "platform/ui/ScriptedMessageService.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

using namespace platform::ui;

namespace {

class Throwing : public QObject
{
public:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("数据库连接失败");
        if (event->type() == QEvent::User + 1)
            ++handled;
        return QObject::event(event);
    }
    int handled = 0;
};

Application* application()
{
    return static_cast<Application*>(QCoreApplication::instance());
}

} // namespace

TEST(Application, AnExceptionFromAHandlerIsShownAndTheProgramGoesOn)
{
    ScriptedMessageService messages;
    application()->setMessageService(&messages);
    Throwing receiver;

    QEvent failing(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &failing));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, QStringLiteral("数据库连接失败"));
    EXPECT_EQ(messages.last().icon, MessageIcon::Critical);
    EXPECT_EQ(messages.last().caption, QCoreApplication::applicationName());

    // Posted events and timers go through the same edge.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&receiver, new QEvent(static_cast<QEvent::Type>(QEvent::User + 1)));
    bool timerRan = false;
    QTimer::singleShot(0, [&] {
        timerRan = true;
        throw std::logic_error("timer failed");
    });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.handled, 1) << "the event after the failing one was still delivered";
    EXPECT_TRUE(timerRan);
    ASSERT_EQ(messages.shown().size(), 3u);
    EXPECT_EQ(messages.shown()[2].text, QStringLiteral("timer failed"));
    application()->setMessageService(nullptr);
}

TEST(Application, WithoutAMessageServiceTheExceptionIsOnlyLogged)
{
    Throwing receiver;
    QEvent failing(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &failing));
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return RUN_ALL_TESTS();
    }
    auto app = std::make_unique<Application>(argc, argv);
    return RUN_ALL_TESTS();
}
