#pragma once

#include "snapdesk/core/TForm.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace snapdesk {

// The rename dialog "修改像片名称": the operator confirms or changes the file
// name of a new photo, and is asked before an existing photo is overwritten.
// The caller sets picName and picFolder, shows the dialog modally, and takes
// picName when accepted is set. Created once at start-up; user-interface
// thread only.
class TfrmModiPicName : public TForm
{
    Q_OBJECT

public:
    TfrmModiPicName(Services& services, Forms& forms);
    ~TfrmModiPicName() override;

    // Handlers.
    void FormShow();
    void btnOKClick();
    void btnCancelClick();

    QLabel* nameLabel;
    QLineEdit* edtPicName;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // In: the proposed file name with ".jpg"; out: the chosen one.
    QString picName;
    // In: the folder of the photo, ending in "/".
    QString picFolder;
    // Out: a name was confirmed with "确定" in this showing.
    bool accepted = false;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void tell(const QString& text);
};

} // namespace snapdesk
