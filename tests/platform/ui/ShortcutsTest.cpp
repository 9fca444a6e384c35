/*
 * Checks that application shortcuts report presses by the identifier they were registered under,
 * in whichever window of the program is active. The fixture registers two keys on a main window
 * and records the activated signal; the tests then send synthetic key clicks and compare the
 * recorded identifiers. Qt matches shortcuts against the active window, so a window has to be
 * shown and active before a key is sent.
 */
#include "platform/ui/AppShortcuts.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

constexpr int helpKey = 1;
constexpr int shotKey = 2;

class ShortcutsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(200, 100);
        ASSERT_TRUE(shortcuts.add(helpKey, QKeySequence(Qt::Key_F1)));
        ASSERT_TRUE(shortcuts.add(shotKey, QKeySequence(Qt::Key_F11)));
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QMainWindow window;
    AppShortcuts shortcuts{&window};
    // Declared after shortcuts because it connects to that object, and so also destroyed before
    // it.
    QSignalSpy activated{&shortcuts, &AppShortcuts::activated};
};

std::vector<int> ids(const QSignalSpy& spy)
{
    std::vector<int> out;
    for (const auto& args : spy)
        out.push_back(args.at(0).toInt());
    return out;
}

} // namespace

TEST_F(ShortcutsTest, KeysDispatchByIdentifier)
{
    QTest::keyClick(&window, Qt::Key_F11);
    QTest::keyClick(&window, Qt::Key_F1);
    // F2 was not registered, so it must add nothing to the record.
    QTest::keyClick(&window, Qt::Key_F2);
    EXPECT_EQ(ids(activated), (std::vector<int>{shotKey, helpKey}));
}

TEST_F(ShortcutsTest, KeysActInEveryWindowOfTheProgram)
{
    QDialog other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(&other, Qt::Key_F1);
    EXPECT_EQ(ids(activated), (std::vector<int>{helpKey}));
}

TEST_F(ShortcutsTest, DuplicatesAreRefusedAndRemovedKeysGoQuiet)
{
    EXPECT_FALSE(shortcuts.add(helpKey, QKeySequence(Qt::Key_F5))) << "identifier taken";
    // Identifier 9 is unused here, so the key alone causes the refusal.
    EXPECT_FALSE(shortcuts.add(9, QKeySequence(Qt::Key_F1))) << "key taken";
    EXPECT_FALSE(shortcuts.add(9, QKeySequence())) << "no key";
    EXPECT_TRUE(shortcuts.remove(helpKey));
    EXPECT_FALSE(shortcuts.remove(helpKey));
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_TRUE(activated.isEmpty());
    EXPECT_TRUE(shortcuts.add(9, QKeySequence(Qt::Key_F1))) << "a removed key is free again";
    shortcuts.clear();
    QTest::keyClick(&window, Qt::Key_F1);
    QTest::keyClick(&window, Qt::Key_F11);
    EXPECT_TRUE(activated.isEmpty());
}
