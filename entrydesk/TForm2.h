#pragma once

#include "common/rosterquery/RosterDatabase.h"
#include "platform/ui/MessageService.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;

namespace entrydesk {

using common::rosterquery::RosterDatabase;
using common::rosterquery::Statement;

class TForm1;

// The combined query dialog "组合查询": up to two conditions, each a field
// (picked by its caption from the main window's field map), an operator and
// a value, joined by "而且" (and) or "或者" (or). OK lists the records that
// meet them in the main window. Created once with the main window, which
// shows it modally; user-interface thread only.
class TForm2 : public QDialog
{
    Q_OBJECT

public:
    TForm2(TForm1& form1, platform::ui::MessageService& messages, QWidget* parent = nullptr);

    void FormShow();
    void btnOkClick();
    void btnCancleClick();
    void rbAndClick();
    void rbOrClick();
    // Enter in a value box clicks OK.
    void edtCompareContent1KeyDown();
    void edtCompareContent2KeyDown();

    // False (with a message) when both field boxes are empty; otherwise each
    // field box that names a caption shows that caption's column name.
    bool ValidateAndSwapFields();
    // 0 built, 1 empty field, 2 empty value (each with its message).
    int BuildCondition(const QString& field,
                       const QString& op,
                       const QString& value,
                       QComboBox* fieldBox,
                       QLineEdit* valueBox,
                       Statement& condition);
    bool BuildFirstCondition(Statement& condition);
    bool BuildSecondCondition(Statement& condition);
    // The relation chosen, "或者" before "而且"; false when none is.
    bool RelationText(QString& relation) const;
    // -1 empty name, 0 found, 1 not found.
    int CaptionOfColumn(const QString& column, QString& caption) const;
    // The numeric flag of the column's first field map entry; false when no
    // entry names it.
    bool IsNumericField(const QString& column, bool& numeric) const;
    // Lists the records of the condition in the main window; true when the
    // dialog is to close.
    bool ApplyWhere(const Statement& condition);

    QComboBox* cbbSelectContent1 = nullptr;
    QComboBox* cbbSelectContent2 = nullptr;
    QComboBox* cbbSelectCondition1 = nullptr;
    QComboBox* cbbSelectCondition2 = nullptr;
    QLineEdit* edtCompareContent1 = nullptr;
    QLineEdit* edtCompareContent2 = nullptr;
    QRadioButton* rbAnd = nullptr;
    QRadioButton* rbOr = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancle = nullptr;
    platform::ui::MessageRequest smsgdlg1;

protected:
    void showEvent(QShowEvent* event) override;
    // The dialog has no key of its own for leaving it: Escape does nothing.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setRowTwoEnabled(bool enabled);
    bool buildRow(QComboBox* field, QComboBox* op, QLineEdit* value, Statement& condition);
    void fieldsBackToCaptions();
    void showMessage(const QString& text);

    TForm1& m_form1;
    platform::ui::MessageService& m_messages;
};

} // namespace entrydesk
