/*
 * Tests logging in and changing a password against a small user table in picrecord.mdb. The
 * LoginDialog fixture builds the dialog alone and counts its requests to end the program;
 * LoginInProgram builds all forms and keeps the dialog's own way of ending. A test creates the
 * database, queues what the operator does while the dialog is open, then calls showModalDialog, or
 * calls the click handlers directly on a dialog never shown. Outcomes are read from the messages,
 * currentUser and verifiedUser, the end count and the stored passwords.
 */
#include "RecordsDatabase.h"
#include "snapdesk/shell/AppForms.h"
#include "snapdesk/shell/PasswordHash.h"
#include "snapdesk/shell/TloginFrm.h"
#include "snapdesk/shell/TmainFrm.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedLauncher.h"

#include "platform/cdsdk/cdsdk.h"
#include "platform/cdsdk/cdsdk_sim.h"
#include "platform/clock/VirtualClock.h"
#include "platform/ui/ScriptedDialogRunner.h"
#include "platform/ui/ScriptedFilePrompts.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using platform::ui::MessageButtons;
using platform::ui::MessageIcon;
using snapdesk::PasswordHash;
using snapdesk::TloginFrm;
using snapdesktest::RecordsDatabase;
using testsupport::ProgramFolder;

namespace {

const QString WrongLogin = u"您输入的用户名或密码有误，请重新输入!"_qs;
const QString ChangeNeedsLogin = u"请先输入正确的用户名与密码，才能进行修改密码操作!"_qs;
// Belongs to saving a new password; a login with an empty name or password that does not match
// answers with WrongLogin instead.
const QString EmptyFields = u"用户名或密码不能为空，请重新输入!"_qs;
const QString Changed = u"密码修改完成!"_qs;
const QString ChangeFailed = u"密码修改失败!"_qs;

// A fresh program folder with its photo records database, scripted services,
// and the login dialog as start-up creates it. Ending the program is counted
// instead of done.
class LoginDialog : public ::testing::Test
{
protected:
    // Makes only the folder. Each test creates the database itself, or leaves it out on purpose.
    void SetUp() override { m_folder.makeFolder(u"dispPic"); }

    // Built on first use, so a test can prepare the database before the dialog exists. After
    // m_dialog.reset() the next call builds a new one, which stands for another run of the
    // program.
    TloginFrm& dialog()
    {
        if (!m_dialog) {
            m_dialog = std::make_unique<TloginFrm>(m_services, m_forms);
            m_dialog->endProgram = [this] { ++m_programEnds; };
        }
        return *m_dialog;
    }

    // The operator's typing.
    void type(const QString& name, const QString& password)
    {
        dialog().cbLoginName->setEditText(name);
        dialog().edtPws->setText(password);
    }

    // The texts of the messages shown, in order; every one in the main
    // window's box: its caption, one button, a warning, or the information
    // icon for the password change that succeeded.
    QStringList messages() const
    {
        QStringList texts;
        for (const auto& m : m_messages.shown()) {
            EXPECT_EQ(m.caption, u"提示框"_qs);
            EXPECT_EQ(m.buttons, MessageButtons::Ok);
            EXPECT_EQ(m.icon, m.text == Changed ? MessageIcon::Information : MessageIcon::Warning)
                << m.text.toStdString();
            texts.append(m.text);
        }
        return texts;
    }

    // The order of these members matters: m_db takes its path from m_folder, and m_services is
    // built from the five scripted services above it. m_dialog comes after them all, so it is
    // destroyed before anything it uses.
    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
    RecordsDatabase m_db{m_folder.filePath(u"dispPic/picrecord.mdb")};
    platform::ui::ScriptedMessageService m_messages;
    platform::ui::ScriptedDialogRunner m_dialogs;
    platform::ui::ScriptedFilePrompts m_files;
    testsupport::ScriptedLauncher m_launcher;
    platform::clock::VirtualClock m_clock;
    snapdesk::Services m_services{m_messages, m_dialogs, m_files, m_launcher, m_clock};
    snapdesk::Forms m_forms;
    std::unique_ptr<TloginFrm> m_dialog;
    int m_programEnds = 0;
};

} // namespace

TEST_F(LoginDialog, ShowsTheUsersOfTheDatabaseWithTheChangeButtonOnly)
{
    ASSERT_TRUE(m_db.create({{u"王五"_qs, u"1"_qs}, {u"admin"_qs, u"2"_qs}}));
    TloginFrm& d = dialog();
    EXPECT_EQ(d.objectName(), u"loginFrm"_qs);
    EXPECT_EQ(d.windowTitle(), u"用户登录"_qs);
    const std::pair<QWidget*, QString> captions[] = {
        {d.LblName, u"用户名"_qs},
        {d.Lblpsw, u"密   码"_qs},
        {d.btnLogin, u"登录"_qs},
        {d.btnModifyPsw, u"修改密码"_qs},
        {d.btnSavePsw, u"保存密码"_qs},
    };
    for (const auto& [control, caption] : captions) {
        // Whatever is not a label is cast to a push button without a check, so the table above may
        // hold only these two kinds.
        const QString text = qobject_cast<QLabel*>(control) ? static_cast<QLabel*>(control)->text()
                                                            : static_cast<QPushButton*>(control)->text();
        EXPECT_EQ(text, caption) << control->objectName().toStdString();
    }
    EXPECT_EQ(d.edtPws->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(d.cbLoginName->isEditable());

    // Visibility is checked inside the lambda because isVisible() is true for a child only while
    // its dialog is on screen.
    m_dialogs.next([&](QDialog&) {
        EXPECT_FALSE(d.btnSavePsw->isVisible());
        EXPECT_TRUE(d.btnModifyPsw->isVisible());
        EXPECT_FALSE(d.edtPws1->isVisible());
        QStringList items;
        for (int i = 0; i < d.cbLoginName->count(); ++i)
            items.append(d.cbLoginName->itemText(i));
        EXPECT_EQ(items, (QStringList{u"王五"_qs, u"admin"_qs}));
        EXPECT_EQ(d.cbLoginName->currentText(), QString()) << "the operator picks or types the name";
        type(u"admin"_qs, u"2"_qs);
        d.btnLogin->click();
        // Returns what the click itself left as the dialog's result, so the Accepted below comes
        // from the login and not from the script.
        return d.result();
    });
    EXPECT_EQ(d.showModalDialog(), int(QDialog::Accepted));
    EXPECT_EQ(m_dialogs.shown().size(), 1u);

    // Shown again, the list holds each user once.
    m_dialogs.next([&](QDialog&) {
        // The list is refilled, not extended: two users after two showings, not four.
        EXPECT_EQ(d.cbLoginName->count(), 2);
        return int(QDialog::Rejected);
    });
    d.showModalDialog();
    // The second showing was closed with Rejected, but the login from the first still counts.
    EXPECT_EQ(m_programEnds, 0) << "a user had logged in";
}

TEST_F(LoginDialog, TheRightPasswordLogsInAndAPasswordInClearIsHashedOnTheWay)
{
    // The user admin is installed with the password 123456 in clear, which the checks on the
    // stored value below rely on.
    ASSERT_TRUE(m_db.createAsInstalled());
    TloginFrm& d = dialog();
    m_dialogs.next([&](QDialog&) {
        type(u"admin"_qs, u"123456"_qs);
        QTest::mouseClick(d.btnLogin, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible()) << "the dialog closed itself";
        return d.result();
    });
    EXPECT_EQ(d.showModalDialog(), int(QDialog::Accepted));
    EXPECT_EQ(d.currentUser, u"admin"_qs);
    EXPECT_EQ(d.loginDone, 1);
    EXPECT_EQ(m_programEnds, 0);
    EXPECT_TRUE(messages().isEmpty());

    // A failed query becomes an empty list, so the size check fails instead of front() being
    // called on nothing.
    const QList<QVariant> stored = m_db.passwords(u"admin"_qs).value_or(QList<QVariant>{});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(PasswordHash::isHashed(stored.front().toString())) << stored.front().toString().toStdString();

    // The next run logs in against the hash.
    m_dialog.reset();
    m_dialogs.next([&](QDialog&) {
        type(u"admin"_qs, u"123456"_qs);
        dialog().btnLogin->click();
        return dialog().result();
    });
    EXPECT_EQ(dialog().showModalDialog(), int(QDialog::Accepted));
    EXPECT_EQ(dialog().currentUser, u"admin"_qs);
}

TEST_F(LoginDialog, AWrongNameOrPasswordKeepsTheDialogOpen)
{
    // The second user's stored password is empty, so an empty typed password would match if the
    // name were ignored. One password is already hashed, so a correct comparison has no reason to
    // rewrite the table.
    ASSERT_TRUE(m_db.create({{u"admin"_qs, PasswordHash::make(u"pw"_qs, 1000)}, {u"blank"_qs, u""_qs}}));
    const QStringList before = m_db.dump();
    struct Case
    {
        const char* what;
        QString name;
        QString password;
    };
    const Case cases[] = {
        {"wrong password", u"admin"_qs, u"pw2"_qs},
        {"unknown user", u"nobody"_qs, u"pw"_qs},
        {"empty name", QString(), u"pw"_qs},
        {"empty password", u"admin"_qs, QString()},
        {"both empty", QString(), QString()},
        {"quote in the name", u"admin'"_qs, u"pw"_qs},
        {"always-true condition", u"' OR '1'='1"_qs, u"' OR '1'='1"_qs},
        {"comment after the name", u"admin' --"_qs, u"x"_qs},
        {"second statement", u"x'; UPDATE tb_user SET paw = ''; --"_qs, QString()},
    };
    TloginFrm& d = dialog();
    m_dialogs.next([&](QDialog&) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Messages pile up over the loop; without clearing, the second case would see two.
            m_messages.clear();
            type(c.name, c.password);
            d.btnLoginClick();
            EXPECT_EQ(messages(), QStringList{WrongLogin});
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.currentUser, QString());
            EXPECT_EQ(d.loginDone, 0);
        }
        return int(QDialog::Rejected);
    });
    d.showModalDialog();
    // The dump also shows that a refused login leaves stored passwords as they were, the clear
    // ones included.
    EXPECT_EQ(m_db.dump(), before) << "no typed text ran as SQL";
    // Nine refused attempts ask for no end; only closing the dialog does, and just once.
    EXPECT_EQ(m_programEnds, 1) << "closed without a login";
}

TEST_F(LoginDialog, AnEmptyPasswordLogsInAUserWhoseStoredPasswordIsEmpty)
{
    ASSERT_TRUE(m_db.create({{u"blank"_qs, u""_qs}}));
    // An empty password is not refused for being empty: it is compared like any other, and here it
    // matches.
    type(u"blank"_qs, QString());
    dialog().btnLoginClick();
    EXPECT_EQ(dialog().currentUser, u"blank"_qs);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(LoginDialog, ClosingWithoutALoginEndsTheProgramWhateverClosedIt)
{
    ASSERT_TRUE(m_db.createAsInstalled());
    // Accepted without a login must end the program as well: what counts is whether a user logged
    // in, not the result code.
    for (const int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        m_programEnds = 0;
        m_dialogs.nextResult(result);
        dialog().showModalDialog();
        EXPECT_EQ(m_programEnds, 1) << result;
    }
}

TEST_F(LoginDialog, WithoutADatabaseTheListIsEmptyAndLoginsDoNothing)
{
    // Missing, or a file that is no database at all.
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "not a database" : "missing");
        // Each pass needs a new dialog, built only after the file for that pass has been written
        // or left out.
        m_dialog.reset();
        m_programEnds = 0;
        if (present)
            m_folder.writeFile(u"dispPic/picrecord.mdb", "MSISAM Database, or so it says");
        TloginFrm& d = dialog();
        m_dialogs.next([&](QDialog&) {
            EXPECT_EQ(d.cbLoginName->count(), 0);
            type(u"admin"_qs, u"123456"_qs);
            d.btnLoginClick();
            EXPECT_TRUE(d.isVisible());
            // Without a readable user table nobody can be verified, so the dialog stays out of the
            // change mode.
            d.btnModifyPswClick();
            EXPECT_TRUE(d.btnModifyPsw->isVisible());
            EXPECT_FALSE(d.btnSavePsw->isVisible());
            return int(QDialog::Rejected);
        });
        d.showModalDialog();
        // An unreadable database stays silent, unlike a wrong password, which would show
        // WrongLogin or ChangeNeedsLogin.
        EXPECT_TRUE(messages().isEmpty());
        EXPECT_EQ(d.currentUser, QString());
        EXPECT_EQ(m_programEnds, 1);
        EXPECT_EQ(m_folder.exists(u"dispPic/picrecord.mdb"), present) << "nothing is created";
    }
}

TEST_F(LoginDialog, APasswordChangeChecksTheUserThenStoresTheNewPasswordHashed)
{
    ASSERT_TRUE(m_db.create({{u"admin"_qs, u"123456"_qs}, {u"clerk"_qs, u"clerk1"_qs}}));
    TloginFrm& d = dialog();
    m_dialogs.next([&](QDialog&) {
        // The places are noted before the change mode starts, because the hint box and the save
        // button must later appear exactly where these two were.
        const QRect passwordPlace = d.edtPws->geometry();
        const QRect changePlace = d.btnModifyPsw->geometry();

        type(u"admin"_qs, u"wrong"_qs);
        d.btnModifyPsw->click();
        EXPECT_EQ(messages(), QStringList{ChangeNeedsLogin});
        EXPECT_TRUE(d.btnModifyPsw->isVisible());
        EXPECT_FALSE(d.btnSavePsw->isVisible());
        EXPECT_EQ(d.verifiedUser, QString());
        m_messages.clear();

        type(u"admin"_qs, u"123456"_qs);
        d.btnModifyPsw->click();
        EXPECT_TRUE(messages().isEmpty());
        EXPECT_EQ(d.verifiedUser, u"admin"_qs);
        // The old password is cleared, and edtPws1 lies over the emptied box as a hint. Clicking
        // the hint hides it and moves the focus to the real password box.
        EXPECT_EQ(d.edtPws->text(), QString());
        EXPECT_TRUE(d.edtPws1->isVisible());
        EXPECT_EQ(d.edtPws1->text(), u"请输入新密码"_qs);
        EXPECT_EQ(d.edtPws1->geometry(), passwordPlace);
        EXPECT_FALSE(d.btnModifyPsw->isVisible());
        EXPECT_TRUE(d.btnSavePsw->isVisible());
        EXPECT_EQ(d.btnSavePsw->geometry(), changePlace);

        QTest::mouseClick(d.edtPws1, Qt::LeftButton);
        EXPECT_FALSE(d.edtPws1->isVisible());
        EXPECT_EQ(d.focusWidget(), d.edtPws);

        // The operator types the new password, and then another user's name.
        QTest::keyClicks(d.edtPws, u"n3w"_qs);
        // The Chinese part is inserted as text rather than sent as key presses; the new password
        // is then the two parts joined, n3w密码.
        d.edtPws->insert(u"密码"_qs);
        // The name box now shows clerk, but the save must go to verifiedUser, the user whose old
        // password was checked.
        d.cbLoginName->setEditText(u"clerk"_qs);
        d.btnSavePsw->click();
        EXPECT_EQ(messages(), QStringList{Changed});
        EXPECT_TRUE(d.btnModifyPsw->isVisible());
        EXPECT_FALSE(d.btnSavePsw->isVisible());
        EXPECT_EQ(d.currentUser, QString()) << "a change is no login";
        return int(QDialog::Rejected);
    });
    d.showModalDialog();

    const QString admin = m_db.passwords(u"admin"_qs).value_or(QList<QVariant>{}).value(0).toString();
    EXPECT_EQ(PasswordHash::verify(u"n3w密码"_qs, admin), PasswordHash::Verdict::Match) << admin.toStdString();
    // The clerk's password is still in clear, so the change did not hash other rows on its way
    // either.
    EXPECT_EQ(m_db.passwords(u"clerk"_qs).value_or(QList<QVariant>{}), QList<QVariant>{u"clerk1"_qs})
        << "only the checked user's password changed";
}

TEST_F(LoginDialog, AnEmptyNameOrNewPasswordIsNeverSaved)
{
    ASSERT_TRUE(m_db.create({{u"admin"_qs, u"123456"_qs}}));
    TloginFrm& d = dialog();
    type(u"admin"_qs, u"123456"_qs);
    // Enters the change mode without showing the dialog.
    d.btnModifyPswClick();
    // Taken after the old password was checked, so the comparison covers the refused saves alone.
    const QStringList verified = m_db.dump();
    for (const auto& [name, password] :
         {std::pair{QString(), u"n3w"_qs}, std::pair{u"admin"_qs, QString()}, std::pair{QString(), QString()}}) {
        m_messages.clear();
        type(name, password);
        d.btnSavePswClick();
        EXPECT_EQ(messages(), QStringList{EmptyFields});
        EXPECT_EQ(m_db.dump(), verified);
        // The dialog was never shown, so isVisible() would be false for every control; isHidden()
        // tells whether the button itself was hidden.
        EXPECT_TRUE(d.btnModifyPsw->isHidden()) << "still changing";
    }
}

TEST_F(LoginDialog, AChangeTheDatabaseRefusesIsReportedAndNothingChanges)
{
    ASSERT_TRUE(m_db.create({{u"admin"_qs, u"123456"_qs}}));
    // The trigger aborts each UPDATE of the user table but leaves reading alone, so the old
    // password can still be checked while the save fails.
    ASSERT_TRUE(m_db.execute(u"CREATE TRIGGER keep BEFORE UPDATE ON tb_user BEGIN "
                             "SELECT RAISE(ABORT, 'the user table is read-only'); END"_qs));
    TloginFrm& d = dialog();
    type(u"admin"_qs, u"123456"_qs);
    d.btnModifyPswClick();
    EXPECT_EQ(d.verifiedUser, u"admin"_qs) << "the check itself reads only";
    type(u"admin"_qs, u"n3w"_qs);
    d.btnSavePswClick();
    EXPECT_EQ(messages(), QStringList{ChangeFailed});
    EXPECT_EQ(m_db.dump(), QStringList{u"admin=123456"_qs});
    EXPECT_TRUE(d.btnModifyPsw->isHidden());
    EXPECT_FALSE(d.btnSavePsw->isHidden()) << "the operator may try again";

    // The login itself still holds on a database that cannot be written.
    m_messages.clear();
    // This password is stored in clear, so the login would normally replace it with a hash. The
    // trigger refuses that update, and the login must succeed all the same.
    type(u"admin"_qs, u"123456"_qs);
    d.btnLoginClick();
    EXPECT_EQ(d.currentUser, u"admin"_qs);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(LoginDialog, AChangeOfAUserRemovedMeanwhileFails)
{
    ASSERT_TRUE(m_db.create({{u"admin"_qs, u"123456"_qs}}));
    TloginFrm& d = dialog();
    type(u"admin"_qs, u"123456"_qs);
    d.btnModifyPswClick();
    // The user goes away between the check and the save. The update then matches no row, which is
    // no SQL error, yet it must be reported as a failed change.
    ASSERT_TRUE(m_db.execute(u"DELETE FROM tb_user"_qs));
    type(u"admin"_qs, u"n3w"_qs);
    d.btnSavePswClick();
    EXPECT_EQ(messages(), QStringList{ChangeFailed});
}

namespace {

// The program as it starts, with the dialog's own way of ending it.
class LoginInProgram : public LoginDialog
{
protected:
    void SetUp() override
    {
        LoginDialog::SetUp();
        // The camera simulator keeps its state outside the fixture, so it is reset before the
        // forms are created and again at the end.
        CdSdkSim_Reset();
    }
    void TearDown() override
    {
        // The forms are destroyed first, while the SDK is still open and the services they were
        // given still exist; then the SDK is closed and the simulator cleared for the next test.
        m_app.reset();
        CdSdk_FinishSdk();
        CdSdkSim_Reset();
    }

    // Creates the forms as the program does and shows the main window.
    void start()
    {
        ASSERT_TRUE(m_db.createAsInstalled());
        m_app = std::make_unique<snapdesk::AppForms>(m_services);
        main().show();
    }
    // Both accessors need start() to have run, since m_app is null before it.
    snapdesk::TmainFrm& main() { return *m_app->forms().mainFrm; }
    TloginFrm& login() { return *m_app->forms().loginFrm; }

    std::unique_ptr<snapdesk::AppForms> m_app;
};

} // namespace

TEST_F(LoginInProgram, ClosingTheDialogWithoutALoginClosesTheMainWindowAndEndsTheMessageLoop)
{
    start();
    ASSERT_TRUE(main().captureEvent);

    m_dialogs.nextResult(QDialog::Rejected);
    // The zero timer fires only once exec() runs, so the dialog is shown and closed inside a
    // running message loop, which its request can then end.
    QTimer::singleShot(0, &login(), [this] { login().showModalDialog(); });
    // Only a guard: the dialog's request ends the loop long before.
    QTimer guard;
    guard.setSingleShot(true);
    // If nothing ends the loop, exec() returns 1 after a minute and the check for 0 fails, instead
    // of the test hanging.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(60000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(main().isVisible());
    EXPECT_FALSE(main().captureEvent) << "the main window's close handling ran";
}

TEST_F(LoginInProgram, BeforeTheMessageLoopRunsARefusedLoginOnlyAsksForTheEnd)
{
    start();
    EXPECT_FALSE(login().endRequested());
    m_dialogs.nextResult(QDialog::Rejected);
    login().showModalDialog();
    EXPECT_TRUE(login().endRequested());
    // Delivers whatever the dialog may have posted. The window must still be visible afterwards,
    // since without a running loop the request is only recorded in endRequested().
    QCoreApplication::processEvents();
    EXPECT_TRUE(main().isVisible()) << "the program's entry closes it instead of starting the loop";
}
