/*
 * Checks what the application object adds to Qt: exceptions thrown in event handlers end in a
 * message box and not in a crash, Qt's own dialogs appear in Chinese, and a window of fixed size
 * gets its size back after an outside resize. main creates one Application before the tests run,
 * and they reach it through application(). The message service set on it is therefore shared
 * state, and a test that installs its own has to take it away again.
 */
#include "platform/ui/Application.h"

#include "platform/ui/ScriptedMessageService.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QObject>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

using namespace platform::ui;

namespace {

// Stands for a form with a faulty handler. QEvent::User throws, and the next event number is
// counted in handled, which shows whether delivery goes on after a failure.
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
    // The cast is unchecked and relies on main having made the instance an Application.
    return static_cast<Application*>(QCoreApplication::instance());
}

} // namespace

TEST(Application, AnExceptionFromAHandlerIsShownAndTheProgramGoesOn)
{
    ScriptedMessageService messages;
    application()->setMessageService(&messages);
    Throwing receiver;

    QEvent failing(QEvent::User);
    // The exception must not reach this caller. The event counts as not handled, so sendEvent
    // returns false.
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &failing));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, QStringLiteral("数据库连接失败"));
    EXPECT_EQ(messages.last().icon, MessageIcon::Critical);
    EXPECT_EQ(messages.last().caption, QCoreApplication::applicationName());

    // Posted events and timers go through the same edge.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    // Events of equal priority are delivered in posting order, so this one waits behind the
    // failing one and is counted only if the queue survives the exception. postEvent takes
    // ownership, which is why these events are on the heap while the sent one is a local.
    QCoreApplication::postEvent(&receiver, new QEvent(static_cast<QEvent::Type>(QEvent::User + 1)));
    bool timerRan = false;
    QTimer::singleShot(0, [&] {
        timerRan = true;
        throw std::logic_error("timer failed");
    });
    // Two passes give both the posted events and the timer a chance to run, as one pass need not
    // reach them all.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.handled, 1) << "the event after the failing one was still delivered";
    EXPECT_TRUE(timerRan);
    // One box each for the sent event, the posted event and the timer, in that order, so index 2
    // is the timer's.
    ASSERT_EQ(messages.shown().size(), 3u);
    EXPECT_EQ(messages.shown()[2].text, QStringLiteral("timer failed"));
    // The service is a local of this test, so the application has to let go of it before it is
    // destroyed.
    application()->setMessageService(nullptr);
}

TEST(Application, WithoutAMessageServiceTheExceptionIsOnlyLogged)
{
    Throwing receiver;
    QEvent failing(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &failing));
}

namespace {

// One ideograph in the range 4E00 to 9FFF is enough, so a caption that mixes Chinese with a Latin
// shortcut letter passes, while an empty or purely English text fails.
bool hasChinese(const QString& text)
{
    return std::any_of(
        text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

// The visible texts of a dialog's labels and buttons, for a failure message.
QStringList textsOf(const QWidget& dialog)
{
    QStringList texts;
    for (const auto* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    for (const auto* button : dialog.findChildren<QAbstractButton*>())
        texts << button->text();
    texts.removeAll(QString());
    return texts;
}

} // namespace

TEST(Application, QtsOwnDialogsSpeakChinese)
{
    ASSERT_TRUE(application()->chineseInstalled()) << "Qt's Chinese translations are missing";

    QFileDialog files(nullptr, QStringLiteral("打开数据文件"));
    // A native dialog would have no Qt child widgets to search. The label names below are the
    // object names inside Qt's own file dialog.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setFileMode(QFileDialog::ExistingFile);
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
        const auto* label = files.findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(hasChinese(label->text())) << name << ": " << label->text().toStdString();
    }
    const auto* buttons = files.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    for (const auto* button : buttons->buttons())
        EXPECT_TRUE(hasChinese(button->text())) << button->text().toStdString();

    QPrinter printer;
    QPrintPreviewDialog preview(&printer);
    EXPECT_TRUE(hasChinese(preview.windowTitle())) << preview.windowTitle().toStdString();

    QPrintDialog print(&printer);
    const QStringList printTexts = textsOf(print);
    ASSERT_FALSE(printTexts.isEmpty());
    // Weaker than the checks above, because some texts here may rightly hold no Chinese. It only
    // makes sure that two English words are gone, and the assertion before it keeps an empty list
    // from passing.
    for (const QString& text : printTexts) {
        EXPECT_FALSE(text.contains(QStringLiteral("Printer")) || text.contains(QStringLiteral("Options")))
            << text.toStdString();
    }

    // The calendar of a date box names its month and days in Chinese.
    QCalendarWidget calendar;
    // A fixed page, May 1899, keeps the month shown independent of today's date.
    calendar.setCurrentPage(1899, 5);
    const auto* month = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_TRUE(hasChinese(month->text())) << month->text().toStdString();
}

TEST(Application, AWindowOfFixedSizeKeepsItWhenTheWindowSystemResizesIt)
{
    QWidget window;
    window.setFixedSize(300, 200);
    // The native window exists only once the widget is shown; before that windowHandle() may be
    // null.
    window.show();
    // What a display without a window manager lets through: the native
    // window resized from outside.
    window.windowHandle()->resize(500, 400);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Both sizes matter: the widget could report 300 by 200 while the native window stayed at 500
    // by 400.
    EXPECT_EQ(window.size(), QSize(300, 200));
    EXPECT_EQ(window.windowHandle()->size(), QSize(300, 200));

    // The counterpart without a fixed size, which shows that the correction does not undo every
    // outside resize.
    QWidget resizable;
    resizable.resize(300, 200);
    resizable.show();
    resizable.windowHandle()->resize(500, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(resizable.size(), QSize(500, 400)) << "a window that may be resized is left alone";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return RUN_ALL_TESTS();
    }
    // Created once, before any test body runs, and alive until the last one has finished. Widgets
    // can't be created without it.
    auto app = std::make_unique<Application>(argc, argv);
    return RUN_ALL_TESTS();
}
