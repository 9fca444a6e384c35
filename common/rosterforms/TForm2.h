#pragma once

#include "common/rosterquery/RecordQuery.h"
#include "platform/ui/MessageService.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace platform::ui {
class AppShortcuts;
}

namespace common::rosterforms {

class QueryCaller;

// What Escape does in the dialog.
enum class EscapeKey
{
    // Clicks "退出" from every box and radio button, and as a hot key while
    // the dialog is shown (the sheet printer).
    Cancels,
    // Nothing: the dialog is left only by its buttons (the entry program).
    Ignored
};

// The combined query dialog "组合查询": up to two conditions on roster
// fields chosen by caption, joined by "而且" (and) or "或者" (or), run through
// the caller's record query. Enter in a value box clicks OK. Created once at
// start after the caller's window, shown modally by the caller; each showing
// starts from empty rows. User-interface thread only.
class TForm2 : public QDialog
{
    Q_OBJECT

public:
    TForm2(platform::ui::MessageService& messages, QueryCaller& caller, EscapeKey escape, QWidget* parent = nullptr);
    ~TForm2() override;

    void FormShow();
    void FormClose();
    void WMHotKey(int id);
    void btnOkClick();
    void btnCancleClick();
    void rbAndClick();
    void rbOrClick();

    // False (after its message) when both field boxes are empty; otherwise
    // each field box holding a caption shows that caption's column instead.
    bool ValidateAndSwapFields();
    // 0 built, 1 empty field, 2 empty value (each after its message).
    int BuildCondition(const QString& field,
                       const QString& op,
                       const QString& value,
                       QComboBox* fieldBox,
                       QLineEdit* valueBox,
                       common::rosterquery::Term& term);
    bool BuildFirstCondition(common::rosterquery::Term& term);
    bool BuildSecondCondition(common::rosterquery::Term& term);
    // False when no relation is chosen.
    bool RelationText(QString& relation) const;
    // -1 empty name, 0 found (caption set), 1 not found.
    int CaptionOfColumn(const QString& column, QString& caption) const;
    bool IsNumericField(const QString& column, int& numeric) const;
    // True when the dialog is to close.
    bool ApplyWhere(const common::rosterquery::Condition& condition);

    // ---- components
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
    // The dialog's message box, set up before every use.
    platform::ui::MessageRequest smsgdlg1;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void connectHandlers();
    void enableSecondRow(bool enabled);
    void showCaptionsAgain();
    bool buildRow(QComboBox* field, QComboBox* op, QLineEdit* value, common::rosterquery::Term& term);
    void inform(const QString& text);

    platform::ui::MessageService& m_messages;
    QueryCaller& m_caller;
    EscapeKey m_escape;
    platform::ui::AppShortcuts* m_hotKeys = nullptr;
};

} // namespace common::rosterforms
