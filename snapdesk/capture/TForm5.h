#pragma once

#include "snapdesk/core/TForm.h"
#include "snapdesk/shell/TmainFrm.h"

#include "common/idcheck/cCheckIdCard.h"

#include <QString>

#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace snapdesk {

// The manual naming dialog "手工命名": the operator types the new photo's name,
// or lays an identity card on the reader so that its number fills the name,
// and picks the person's certificate type, which also travels to the photo
// server with every transfer. A name under "身份证" must pass the identity
// number check, and every name must be a plain file name GBK can hold. The
// shot command sets `targetFolder`, shows it modally and reads
// `chosenFileName` (empty: cancelled). Created once at start-up; the main
// window's card poll is held while it is shown. User-interface thread only.
class TForm5 : public TForm
{
    Q_OBJECT

public:
    TForm5(Services& services, Forms& forms);
    ~TForm5() override;

    // FormShow, the modal run, FormClose. Returns the dialog's result.
    int showModalDialog();

    // Handlers.
    void FormShow();
    void btnOKClick();
    void btnCancelClick();
    void TmrID1Timer();
    void FormClose();
    void cmbCardTypeChange();

    // One read of the card on the reader into the six texts (name, number,
    // sex, nation, birth date, address); left empty when nothing was read.
    void ReadIdCard(std::array<QString, 6>& fields);

    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* edtName;
    QLabel* LblShowID;
    QLabel* lblShowMsg;
    QComboBox* cmbCardType;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QTimer* TmrID1;

    // In: the folder the photo is saved into, ending in "/".
    QString targetFolder;
    // Out: the file name chosen; empty when the dialog was cancelled.
    QString chosenFileName;
    // Out: the certificate type of the last "确定"; kept between showings.
    QString cardTypeText;
    std::array<QString, 6> cardFields;
    QString programFolder;
    QString rememberedCardType;
    common::idcheck::cCheckIdCard idCheck;
    int closedByOk = 0;

private:
    bool ask(const QString& text);
    QString certificateTypeFile() const;

    std::optional<TmainFrm::IdPollPause> m_pollPause;
};

} // namespace snapdesk
