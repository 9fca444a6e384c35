/*
 * Runs the login dialog on top of PhotoRecords, which works through the dialog's own connection
 * and query. showModalDialog wraps the modal run between FormShow, which fills the name list, and
 * FormClose, which ends the program if nobody has logged in. Login and password change share one
 * check of the typed pair. A password change takes two steps: the old password is verified and its
 * user remembered, then the same field takes the new one.
 */
#include "TloginFrm.h"

#include "TmainFrm.h"

#include "platform/clock/Clock.h"
#include "platform/paths/Paths.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogRunner.h"
#include "platform/ui/MessageService.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

namespace snapdesk {

using platform::ui::named;
using platform::ui::namedText;

namespace {

// The main window's message box caption.

} // namespace

// m_records refers to the connection and query and copies the string, so those three members must
// stay declared before it in the class.
TloginFrm::TloginFrm(Services& services, Forms& forms)
    : TForm(services, forms, u"loginFrm"_qs, u"用户登录"_qs)
    , recordsConnectionString(PhotoRecords::connectionString(platform::paths::inProgramDir(u"dispPic/picrecord.mdb")))
    , m_records(ADOConnLogin, ADOQryLogin, recordsConnectionString)
{
    buildControls();
    connect(btnLogin, &QPushButton::clicked, this, &TloginFrm::btnLoginClick);
    connect(btnModifyPsw, &QPushButton::clicked, this, &TloginFrm::btnModifyPswClick);
    connect(btnSavePsw, &QPushButton::clicked, this, &TloginFrm::btnSavePswClick);
    // A line edit has no clicked signal, so presses on the prompt are caught in eventFilter.
    edtPws1->installEventFilter(this);

    endProgram = [this] {
        m_endRequested = true;
        // At start-up no message loop runs yet, and WinMain ends the program
        // instead of starting one. Later the loop takes the request once the
        // handler that showed the dialog has returned: the main window
        // closes, and every loop ends.
        if (QThread::currentThread()->loopLevel() == 0)
            return;
        // Queued, so the windows close after the current handler has returned and not underneath
        // it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The main window may not exist, so it is checked when the request runs.
                if (m_forms.mainFrm)
                    m_forms.mainFrm->close();
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
    };
}

TloginFrm::~TloginFrm() = default;

void TloginFrm::buildControls()
{
    setFixedSize(300, 180);
    LblName = namedText<QLabel>(this, "LblName", u"用户名"_qs, {30, 30, 60, 22});
    Lblpsw = namedText<QLabel>(this, "Lblpsw", u"密   码"_qs, {30, 72, 60, 22});
    cbLoginName = named<QComboBox>(this, "cbLoginName", {95, 28, 175, 26});
    cbLoginName->setEditable(true);
    cbLoginName->setInsertPolicy(QComboBox::NoInsert);
    edtPws = named<QLineEdit>(this, "edtPws", {95, 70, 175, 26});
    edtPws->setEchoMode(QLineEdit::Password);
    edtPws->setStyleSheet(u"QLineEdit { lineedit-password-character: 42; }"_qs);
    // Lies exactly over edtPws. It carries the prompt for a new password in readable text, which
    // the password field would mask.
    edtPws1 = named<QLineEdit>(this, "edtPws1", {95, 70, 175, 26});
    edtPws1->hide();
    btnLogin = namedText<QPushButton>(this, "btnLogin", u"登录"_qs, {40, 122, 100, 32});
    btnLogin->setDefault(true);
    btnModifyPsw = namedText<QPushButton>(this, "btnModifyPsw", u"修改密码"_qs, {160, 122, 100, 32});
    // Shares the place of btnModifyPsw; the handlers show one and hide the other.
    btnSavePsw = namedText<QPushButton>(this, "btnSavePsw", u"保存密码"_qs, {160, 122, 100, 32});
}

int TloginFrm::showModalDialog()
{
    FormShow();
    const int result = m_services.dialogs.showModal(*this);
    // Runs after the modal loop has ended, so the handlers must have set currentUser by then.
    FormClose();
    return result;
}

void TloginFrm::FormShow()
{
    btnSavePsw->hide();
    cbLoginName->clear();
    const auto names = m_records.loginNames();
    if (!names) {
        // The operator sees an empty list; the reason is for the log.
        qWarning("snapdesk: the login list stays empty: %s", qUtf8Printable(names.error().message));
        return;
    }
    cbLoginName->addItems(*names);
    // Filling an empty combo box selects its first item; this undoes it, so the operator starts
    // without a preselected name.
    cbLoginName->setCurrentIndex(-1);
}

bool TloginFrm::checkTypedLogin(const QString& refusal)
{
    // Three outcomes: an error is logged, a mismatch shows the refusal, and a match returns true.
    // A match may also replace a password stored in clear by its hash.
    const auto matched = m_records.checkLogin(cbLoginName->currentText(), edtPws->text());
    if (!matched) {
        // Nothing for the operator to act on: the dialog just stays as it is.
        qWarning("snapdesk: the login could not be checked: %s", qUtf8Printable(matched.error().message));
        return false;
    }
    if (!*matched)
        warn(refusal);
    return *matched;
}

void TloginFrm::btnLoginClick()
{
    if (!checkTypedLogin(u"您输入的用户名或密码有误，请重新输入!"_qs))
        return;
    // Set before accept(), because FormClose takes an empty currentUser as a dialog closed without
    // a login.
    currentUser = cbLoginName->currentText();
    loginDone = 1;
    accept();
}

void TloginFrm::btnModifyPswClick()
{
    if (!checkTypedLogin(u"请先输入正确的用户名与密码，才能进行修改密码操作!"_qs))
        return;
    // Remembers who passed the check, since the name box stays editable until the new password is
    // saved.
    verifiedUser = cbLoginName->currentText();
    // From here on the field takes the new password, so the old one must not remain in it.
    edtPws->clear();
    edtPws1->setGeometry(edtPws->geometry());
    edtPws1->setText(u"请输入新密码"_qs);
    edtPws1->show();
    edtPws1->raise();
    btnModifyPsw->hide();
    btnSavePsw->setGeometry(btnModifyPsw->geometry());
    btnSavePsw->show();
}

void TloginFrm::edtPws1MouseDown()
{
    // Uncovers the password field and moves the focus there, so typing goes into it at once.
    edtPws1->hide();
    edtPws->setFocus();
}

void TloginFrm::btnSavePswClick()
{
    if (cbLoginName->currentText().isEmpty() || edtPws->text().isEmpty()) {
        warn(u"用户名或密码不能为空，请重新输入!"_qs);
        return;
    }
    // Writes to the verified user, not to the name now in the box, so changing the name after the
    // check cannot redirect the new password to another account.
    if (const auto saved = m_records.setPassword(verifiedUser, edtPws->text()); !saved) {
        qWarning("snapdesk: the new password was not stored: %s", qUtf8Printable(saved.error().message));
        warn(u"密码修改失败!"_qs);
        // The save button stays visible, so the operator can try again.
        return;
    }
    m_services.messages.inform(mainMessageCaption(), u"密码修改完成!"_qs, platform::ui::MessageIcon::Information, this);
    btnModifyPsw->show();
    btnSavePsw->hide();
}

platform::Status TloginFrm::writeTakeLog(const QString& photoName, const QString& loginName)
{
    return m_records.writeTakeLog(m_services.clock.currentDateTime(), photoName, loginName);
}

void TloginFrm::FormClose()
{
    // Calling an empty std::function would throw, hence the second test. With a name in
    // currentUser, closing the dialog leaves the program running.
    if (currentUser.isEmpty() && endProgram)
        endProgram();
}

bool TloginFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtPws1 && event->type() == QEvent::MouseButtonPress)
        edtPws1MouseDown();
    // The press is passed on after the prompt is hidden; the base class decides whether it is
    // consumed.
    return TForm::eventFilter(watched, event);
}

void TloginFrm::warn(const QString& text)
{
    m_services.messages.inform(mainMessageCaption(), text, platform::ui::MessageIcon::Warning, this);
}

} // namespace snapdesk
