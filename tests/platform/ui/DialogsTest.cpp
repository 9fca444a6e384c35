/*
 * Checks how dialogs and file prompts are run, both for real and from a script, and where a dialog
 * is placed on the screen. The scripted versions take the operator's part: a test queues steps or
 * answers first, the code then shows its dialog or prompt, and each showing uses up the next entry
 * and is recorded. A showing with no entry, or a file prompt of another kind than the queued one,
 * throws UnexpectedPrompt, so a test stops with a message and does not wait for a person.
 * Placement centres a dialog over its owner and then keeps it inside the screen.
 */
#include "platform/ui/DialogRunner.h"
#include "platform/ui/Placement.h"
#include "platform/ui/ScriptedDialogRunner.h"
#include "platform/ui/ScriptedFilePrompts.h"
#include "platform/ui/UnexpectedPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// A small rename dialog of the kind the forms show.
class NameDialog : public QDialog
{
public:
    // The object names are what the tests work with: the runner records the dialog's name, and a
    // step finds the edit by its own.
    NameDialog()
    {
        setObjectName(QStringLiteral("TfrmModiPicName"));
        setWindowTitle(QStringLiteral("修改像片名称"));
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edtPicName"));
    }
    // Owned by the dialog through its parent, so it is not deleted here.
    QLineEdit* edit;
};

} // namespace

TEST(ScriptedDialogRunner, StepsPlayTheOperatorAndDialogsAreRecorded)
{
    ScriptedDialogRunner dialogs;
    // The step runs while the dialog is visible, and what it returns becomes the result of
    // showModal. accept() stores Accepted and hides the dialog, so returning dialog.result()
    // passes on what a real click would have given.
    dialogs.next([](QDialog& dialog) {
        EXPECT_TRUE(dialog.isVisible()) << "the dialog is shown as for the operator";
        dialog.findChild<QLineEdit*>(QStringLiteral("edtPicName"))->setText(QStringLiteral("张三"));
        dialog.accept();
        return dialog.result();
    });
    // A shorthand for a step that touches nothing and only gives a result.
    dialogs.nextResult(QDialog::Rejected);

    NameDialog first;
    EXPECT_EQ(dialogs.showModal(first), QDialog::Accepted);
    EXPECT_EQ(first.edit->text(), QStringLiteral("张三"));
    EXPECT_FALSE(first.isVisible());
    NameDialog second;
    EXPECT_EQ(dialogs.showModal(second), QDialog::Rejected);

    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].objectName, QStringLiteral("TfrmModiPicName"));
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("修改像片名称"));
    EXPECT_EQ(dialogs.unusedSteps(), 0u);
}

TEST(ScriptedDialogRunner, AnUnscriptedDialogFailsInsteadOfBlocking)
{
    ScriptedDialogRunner dialogs;
    NameDialog dialog;
    // The exception is caught by hand so that its text can be checked: it has to name the dialog's
    // title, or a failing test would not tell which dialog was missing from the script.
    try {
        dialogs.showModal(dialog);
        ADD_FAILURE() << "no exception";
    } catch (const UnexpectedPrompt& e) {
        EXPECT_NE(std::string(e.what()).find("修改像片名称"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(dialog.isVisible());
}

TEST(QtDialogRunner, RunsTheDialogModally)
{
    QtDialogRunner dialogs;
    NameDialog dialog;
    // showModal blocks in its own event loop, so the closing action has to be queued beforehand
    // and runs inside that loop. The result 7 is neither Accepted nor Rejected, which shows that
    // any code passed to done comes back unchanged.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.isModal() || dialog.isVisible());
        dialog.done(7);
    });
    EXPECT_EQ(dialogs.showModal(dialog), 7);
}

TEST(Placement, ADialogOpensOverItsOwnerAndInsideTheScreen)
{
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    const QSize dialogSize(400, 300);
    struct Case
    {
        const char* what;
        QRect owner;
    };
    // The second and third owners force a correction. The one at the bottom right has its centre
    // about on the screen's corner, so a centred dialog of 400 by 300 would stick out by about 200
    // and 150 pixels. The one at the top left would put it about 100 pixels too far left and 75
    // too high.
    const Case cases[] = {
        {"owner in the middle", QRect(area.center() - QPoint(250, 200), QSize(500, 400))},
        {"owner at the bottom right", QRect(area.bottomRight() - QPoint(150, 100), QSize(300, 200))},
        {"owner at the top left", QRect(area.topLeft(), QSize(200, 150))},
        {"owner smaller than the dialog", QRect(area.center(), QSize(120, 80))},
    };
    for (const Case& c : cases) {
        QWidget owner;
        owner.setGeometry(c.owner);
        QDialog dialog;
        dialog.resize(dialogSize);
        placeOverOwner(dialog, &owner);
        const QRect placed(dialog.pos(), dialogSize);
        EXPECT_TRUE(area.contains(placed)) << c.what;
        // Centred over the owner wherever the screen leaves room.
        const QPoint offCentre = placed.center() - owner.frameGeometry().center();
        if (area.contains(QRect(QPoint(), dialogSize)
                              .translated(owner.frameGeometry().center() - QRect(QPoint(), dialogSize).center()))) {
            // Checked only where the centred dialog fits on the screen, since elsewhere it has to
            // move off centre. The tolerance of 2 covers the rounding of centres to whole pixels
            // in both directions.
            EXPECT_LE(offCentre.manhattanLength(), 2) << c.what;
        }
    }
}

TEST(Placement, TheOwnerIsTheParentsWindowElseTheActiveWindow)
{
    QWidget mainWindow;
    QWidget* panel = new QWidget(&mainWindow);
    QDialog child(panel);
    // The direct parent is only a panel, so the owner is found by going up to the window that
    // holds it.
    EXPECT_EQ(ownerOf(child), &mainWindow);

    QDialog parentless;
    mainWindow.show();
    // Makes the window active for Qt directly, so the test does not depend on the window system
    // giving it focus.
    QApplication::setActiveWindow(&mainWindow);
    EXPECT_EQ(ownerOf(parentless), &mainWindow);
    EXPECT_EQ(ownerOf(mainWindow), nullptr) << "an active window is not its own owner";
}

TEST(ScriptedDialogRunner, ShowsTheDialogOverTheActiveWindow)
{
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    QWidget mainWindow;
    // Near the corner on purpose, so a dialog centred on the screen would not pass on an ordinary
    // display. There is still room: 200 by 100 centred over 300 by 250 leaves 50 pixels at the
    // sides and 75 above and below.
    mainWindow.setGeometry(QRect(area.topLeft() + QPoint(10, 10), QSize(300, 250)));
    mainWindow.show();
    QApplication::setActiveWindow(&mainWindow);
    NameDialog dialog;
    dialog.resize(200, 100);
    ScriptedDialogRunner dialogs;
    QPoint centre;
    // The centre is taken inside the step, while the dialog is on the screen and its frame can be
    // measured.
    dialogs.next([&centre](QDialog& shown) {
        centre = shown.frameGeometry().center();
        return QDialog::Rejected;
    });
    dialogs.showModal(dialog);
    // The frame's width is not known before the first showing.
    EXPECT_LE((centre - mainWindow.frameGeometry().center()).manhattanLength(), 4);
    // The same dialog again: its frame is now known, so the tolerance drops from 4 to 1.
    dialogs.next([&centre](QDialog& shown) {
        centre = shown.frameGeometry().center();
        return QDialog::Rejected;
    });
    dialogs.showModal(dialog);
    EXPECT_LE((centre - mainWindow.frameGeometry().center()).manhattanLength(), 1) << "shown again";
}

TEST(ScriptedFilePrompts, AnswersInOrderAndChecksTheKind)
{
    using Kind = FilePrompt::Kind;
    ScriptedFilePrompts files;
    // Each answer carries the kind of prompt it is meant for, and the prompts have to come in this
    // order. A cancelled prompt returns an empty string, just as Qt's own file dialogs do.
    files.answerNext(Kind::OpenFile, QStringLiteral("/data/roster.xls"));
    files.cancelNext(Kind::SaveFile);
    files.answerNext(Kind::ChooseFolder, QStringLiteral("/photos"));

    EXPECT_EQ(files.openFile(QStringLiteral("打开"), QStringLiteral("/data"), QStringLiteral("Excel (*.xls)")),
              QStringLiteral("/data/roster.xls"));
    EXPECT_EQ(files.saveFile(QStringLiteral("另存为"), QStringLiteral("/photos/a.jpg"), QStringLiteral("JPEG (*.jpg)")),
              QString());
    EXPECT_EQ(files.chooseFolder(QStringLiteral("选择文件夹"), QStringLiteral("/")), QStringLiteral("/photos"));
    ASSERT_EQ(files.shown().size(), 3u);
    EXPECT_EQ(files.shown()[1].title, QStringLiteral("另存为"));
    EXPECT_EQ(files.shown()[1].start, QStringLiteral("/photos/a.jpg"));
    EXPECT_EQ(files.shown()[0].filter, QStringLiteral("Excel (*.xls)"));
}

TEST(ScriptedFilePrompts, UnscriptedOrMismatchedPromptsFail)
{
    using Kind = FilePrompt::Kind;
    ScriptedFilePrompts files;
    EXPECT_THROW(files.chooseFolder(QStringLiteral("选择文件夹"), QString()), UnexpectedPrompt);
    // An answer is queued, but for the wrong kind. The message has to name both the prompt that
    // came and the one the script expected.
    files.answerNext(Kind::OpenFile, QStringLiteral("/a"));
    try {
        files.saveFile(QStringLiteral("另存为"), QString(), QString());
        ADD_FAILURE() << "no exception";
    } catch (const UnexpectedPrompt& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("save-file"), std::string::npos) << what;
        EXPECT_NE(what.find("open-file"), std::string::npos) << what;
    }
}
