#include "platform/ui/DialogRunner.h"
#include "platform/ui/ScriptedDialogRunner.h"
#include "platform/ui/ScriptedFilePrompts.h"
#include "platform/ui/UnexpectedPrompt.h"

#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// A small rename dialog of the kind the forms show.
class NameDialog : public QDialog
{
public:
    NameDialog()
    {
        setObjectName(QStringLiteral("TfrmModiPicName"));
        setWindowTitle(QStringLiteral("修改像片名称"));
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edtPicName"));
    }
    QLineEdit* edit;
};

} // namespace

TEST(ScriptedDialogRunner, StepsPlayTheOperatorAndDialogsAreRecorded)
{
    ScriptedDialogRunner dialogs;
    dialogs.next([](QDialog& dialog) {
        EXPECT_TRUE(dialog.isVisible()) << "the dialog is shown as for the operator";
        dialog.findChild<QLineEdit*>(QStringLiteral("edtPicName"))->setText(QStringLiteral("张三"));
        dialog.accept();
        return dialog.result();
    });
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
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.isModal() || dialog.isVisible());
        dialog.done(7);
    });
    EXPECT_EQ(dialogs.showModal(dialog), 7);
}

TEST(ScriptedFilePrompts, AnswersInOrderAndChecksTheKind)
{
    using Kind = FilePrompt::Kind;
    ScriptedFilePrompts files;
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
