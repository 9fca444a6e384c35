#pragma once

#include "Services.h"
#include "SheetFill.h"

#include "common/roster/FieldMap.h"
#include "common/rosterforms/QueryCaller.h"
#include "common/rosterforms/RosterWindowBase.h"
#include "common/rosterquery/RecordQuery.h"
#include "common/rosterquery/RosterDatabase.h"
#include "platform/report/ReportTemplate.h"
#include "platform/ui/MessageService.h"

#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace platform::db {
class QueryModel;
}
namespace platform::report {
class Report;
}
namespace platform::ui {
class AppShortcuts;
}

namespace common::rosterforms {
class TForm2;
}

namespace formsheet {

// The sheet printer's only window "打印系统": the grid of the selected roster
// records, the selection controls (handed-over record, all records, quick
// query, combined query) and the print controls. It owns the program's one
// connection and query and the roster field map. Created once at start;
// FormCreate runs the start-up, FormShow the first record query.
// User-interface thread only.
class TForm1 : public common::rosterforms::RosterWindowBase, public common::rosterforms::QueryCaller
{
    Q_OBJECT

public:
    explicit TForm1(Services& services, QWidget* parent = nullptr);
    ~TForm1() override;

    // The combined query dialog, created after the window.
    void setQueryDialog(common::rosterforms::TForm2* dialog) { Form2 = dialog; }

    // ---- start-up and close
    void FormCreate();
    void FormShow();
    void FormClose();
    void btnExitClick();
    void RegisterHotKeys();
    void WMHotKey(int id);

    // ---- messages
    void PrepareMessage(const QString& caption, const QString& text, const QString& kind, const QString& button);

    // ---- record selection
    // The statement for the condition; false (statement untouched) when no
    // table is known or the statement cannot be built.
    bool BuildSelect(const common::rosterquery::Condition& condition, common::rosterquery::Statement& statement);
    bool RunWhere(const common::rosterquery::Condition& condition) override;
    const common::roster::FieldMap& queryFieldMap() const override { return fieldMap; }

    void rbCurrentClick();
    void rbAllClick();
    void btnKSCXClick();
    void cbbKSCXaTJChange();
    void btnQueryClick();
    // True when the grid message was handled here (the wheel moves the record).
    bool GridWindowProc(QEvent* event);

    // ---- printing
    // Stamps every record of the query with the print time and count, then
    // previews one collection sheet per record, from which the operator prints.
    void btnPrintClick();
    // 0 when no template is chosen (the operator is told) or the chosen
    // template cannot be loaded (the error is shown); else 1 with the sheet
    // design in place.
    int SelectTemplate();
    // The report's request to fill the sheet of a row before drawing it.
    void frxrprt1BeforePrint(platform::report::Report& report, int row);

    // ---- components
    QTableView* sdbgrd1 = nullptr;
    QRadioButton* rbCurrent = nullptr;
    QRadioButton* rbAll = nullptr;
    QComboBox* cbbKSCXaTJ = nullptr;
    QLineEdit* edtKSCXaZHI = nullptr;
    QPushButton* btnKSCX = nullptr;
    QPushButton* btnQuery = nullptr;
    QComboBox* cbbPrintTemplet = nullptr;
    QCheckBox* schckbxZDSCSFZ = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnExit = nullptr;
    // The window's message box, set up by PrepareMessage before most uses.
    platform::ui::MessageRequest smsgdlg1;
    // The records of qry1 as the grid shows them.
    platform::db::QueryModel* ds1 = nullptr;
    // The collection sheets of the last print, built from the sheet design
    // over the records (frxdbdtst1); null before the first print.
    std::unique_ptr<platform::report::Report> frxrprt1;
    // The sheet design the next print uses: the built-in one, or the
    // template loaded last.
    platform::report::ReportTemplate sheetDesign;

    // ---- state
    common::rosterforms::TForm2* Form2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void connectHandlers();
    void showMessageDialog();
    void showConversionError(const platform::Error& error);
    void selectHandedOverRecord();
    void showCurrentRecord();

    Services& m_services;
    platform::ui::AppShortcuts* m_hotKeys = nullptr;
    bool m_shown = false;
    std::unique_ptr<SheetFill> m_fill;
};

} // namespace formsheet
