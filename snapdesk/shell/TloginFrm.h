#pragma once

#include "PhotoRecords.h"
#include "snapdesk/core/TForm.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace snapdesk {

// The login dialog "用户登录": operators pick their name, type their password
// and log in, or change their password, against the users of the photo
// records database. Created once at start-up and shown modally whenever a
// login is due; the name of the operator who logged in stays in
// `currentUser` for the rest of the run. The take log writes through the same
// connection and query. User-interface thread only.
class TloginFrm : public TForm
{
    Q_OBJECT

public:
    TloginFrm(Services& services, Forms& forms);
    ~TloginFrm() override;

    // Shows the dialog modally, centred on the main window, with its show and
    // close handlers around the run. Returns the dialog's result.
    int showModalDialog();

    // Handlers.
    void FormShow();
    void btnLoginClick();
    void btnModifyPswClick();
    void edtPws1MouseDown();
    void btnSavePswClick();
    void FormClose();

    // Ends the program when the dialog closes without a login (tests put in
    // their own). Inside the message loop it closes the main window and ends
    // the loop; before the loop runs it leaves the end to WinMain, through
    // endRequested().
    std::function<void()> endProgram;
    bool endRequested() const { return m_endRequested; }

    // The take log's row for a saved photo, through the dialog's connection,
    // dated by the services' clock.
    platform::Status writeTakeLog(const QString& photoName, const QString& loginName);

    QLabel* LblName;
    QLabel* Lblpsw;
    QComboBox* cbLoginName;
    QLineEdit* edtPws;
    QLineEdit* edtPws1;
    QPushButton* btnLogin;
    QPushButton* btnModifyPsw;
    QPushButton* btnSavePsw;

    platform::db::Connection ADOConnLogin;
    platform::db::Query ADOQryLogin{ADOConnLogin};

    // The photo records database's connection string, for the program folder.
    QString recordsConnectionString;
    // The operator who logged in; empty until a login succeeds.
    QString currentUser;
    int loginDone = 0;
    // The user whose name and password the password change checked.
    QString verifiedUser;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void warn(const QString& text);
    // Checks the name and password typed. A wrong pair shows `refusal`; a
    // database failure shows nothing (the reason is logged). True on a match.
    bool checkTypedLogin(const QString& refusal);

    PhotoRecords m_records;
    bool m_endRequested = false;
};

} // namespace snapdesk
