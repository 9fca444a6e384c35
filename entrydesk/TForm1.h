#pragma once

#include "ChangeCounters.h"
#include "IDINFORMATION.h"
#include "NavigationRules.h"
#include "Services.h"

#include "common/roster/FieldMap.h"
#include "common/rosterforms/QueryCaller.h"
#include "common/rosterforms/RosterWindowBase.h"
#include "common/rosterquery/RosterDatabase.h"
#include "platform/ui/MessageService.h"

#include <QString>
#include <QWidget>

#include <map>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace common::rosterforms {
class TForm2;
}
namespace platform::ui {
class AppShortcuts;
}

namespace entrydesk {

using common::rosterquery::RosterDatabase;
using common::rosterquery::Statement;

// The entry program's main window "数据录入": one roster record at a time in
// entry controls, the person's photo and scanned document picture beside
// them, and the buttons that save it and move through the roster. It owns the
// program's one connection and query and the window's state. Created once
// at start; FormCreate runs the start-up. User-interface thread only.
class TForm1 : public common::rosterforms::RosterWindowBase, public common::rosterforms::QueryCaller
{
    Q_OBJECT

public:
    explicit TForm1(Services& services, QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- start-up and close
    void FormCreate();
    // False when the window must stay open (see AskToSave).
    bool FormClose();
    void btnExitClick();
    void ClearForm();
    void RegisterHotKeys();
    void UnregisterHotKeys();
    void WMHotKey(int id);

    // ---- messages
    void PrepareMessage(const QString& caption, const QString& text, const QString& kind, const QString& button);
    void PrepareQuestion(const QString& caption,
                         const QString& text,
                         const QString& kind,
                         const QString& firstButton,
                         const QString& secondButton);

    // ---- records
    bool LoadRecord(const Statement& statement, IDINFORMATION& record);
    void LoadAndShowRecord(const Statement& statement);
    void DisplayRecord(const IDINFORMATION& record);
    void ShowRecord(const IDINFORMATION& record);
    void ShowPhotos();
    void ShowStatus();
    void TakeChangeBaseline();
    // False only when the operator chose to save and the save failed; the
    // question is then asked again before the next change of record.
    bool AskToSave();
    IDINFORMATION CollectRecord();
    bool SaveRecord(const IDINFORMATION& record);
    void btnSaveClick();

    // ---- navigation list and scopes
    // Replaces nothing: appends the ids of the statement's rows (callers
    // empty the list first). An empty statement runs nothing.
    platform::Status BuildNavigationList(const Statement& statement);
    // The list of the scope box's scope; false when its statement failed
    // (the error was reported).
    bool RebuildNavigationList();
    // The handed-over person's record; false when there is none (or its
    // statement failed, which was reported).
    bool FindStartRecord(int& id);
    void ShowStartRecord();
    void OpenScopeAll();
    void OpenScopeNotEntered();
    void cbbLRXZChange();
    void WidenCurrentScope();
    std::optional<int> PreviousId() const;
    std::optional<int> NextId() const;
    void GoPrevious();
    void GoNext();
    void btnUpItemClick();
    void btnDownItemClick();

    // ---- queries, adding and deleting
    bool CheckQuickQueryInput();
    void btnKSCXClick();
    void cbbKSCXaTJChange();
    void edtKSCXaZHIKeyDown();
    void btnQueryClick();
    // The combined query's hits become the list, and the first is shown
    // (without hits the form is cleared). An error when the condition's
    // statement failed; the list is then empty.
    platform::Status showQueryHits(const Statement& condition);
    // The combined query dialog's run: its condition in id order becomes
    // the list of hits; false when its statement could not be built or run.
    bool RunWhere(const common::rosterquery::Condition& condition) override;
    const common::roster::FieldMap& queryFieldMap() const override { return fieldMap; }
    void btnInsertClick();
    void btnDelClick();
    void MoveAfterDelete();

    // ---- checks when the focus leaves a box: they warn and put the focus
    // back, and never keep a value from being saved
    // The trimmed text's length in GBK bytes beyond the limit.
    void CheckFieldLength(QLineEdit* box, int limit, const QString& message);
    void CheckIdNumberField(QLineEdit* box);
    void edtYZBMExit();
    void edtZJHMExit();
    void edtJHRSFZHExit();
    void edtDLRSFZHExit();

    // ---- document picture: zoom, drag and scroll
    void btnFDClick();
    void btnSXClick();
    // Points in the panel's own coordinates.
    void imgSLTMouseDown(int x, int y);
    void imgSLTMouseMove(Qt::MouseButtons buttons, int x, int y);
    void FormMouseWheel(int delta);

    // The statement for one record of the roster table by its id.
    platform::Result<Statement> recordById(int id) const;

    // ---- components
    QComboBox* cbbLRXZ = nullptr;
    QComboBox* cbbKSCXaTJ = nullptr;
    QLineEdit* edtKSCXaZHI = nullptr;
    QPushButton* btnKSCX = nullptr;
    QLabel* lblZTXS = nullptr;
    QScrollArea* scrlbx1 = nullptr;
    QLabel* imgSLT = nullptr;
    QPushButton* btnFD = nullptr;
    QPushButton* btnSX = nullptr;
    QLabel* imgPicture = nullptr;

    QLineEdit* edtSHI = nullptr;
    QLineEdit* edtXQ = nullptr;
    QLineEdit* edtXZ = nullptr;
    QLineEdit* edtCZ = nullptr;
    QLineEdit* edtXM = nullptr;
    QComboBox* cbbXB = nullptr;
    QComboBox* cbbMZ = nullptr;
    QComboBox* cbbZJLX = nullptr;
    QDateEdit* dtpCSRQ = nullptr;
    QLineEdit* edtZJHM = nullptr;
    QDateEdit* dtpZZYXQ = nullptr;
    QComboBox* cbbHYZK = nullptr;
    QLineEdit* edtYZBM = nullptr;
    QLineEdit* edtXZDZ = nullptr;
    QLineEdit* edtTXDZ = nullptr;
    QLineEdit* edtLXFS = nullptr;
    QComboBox* cbbRYLB = nullptr;
    QLineEdit* edtDZYJaQZ = nullptr;
    QComboBox* cbbDZYJaHZ = nullptr;
    QLineEdit* edtSBBH = nullptr;
    QComboBox* cbbRYZT = nullptr;
    QComboBox* cbbHKXZ = nullptr;
    QLineEdit* edtHKSZD = nullptr;
    QLineEdit* edtHKSZDXZQHM = nullptr;
    QLineEdit* edtXZQHM = nullptr;
    QLineEdit* edtGRBH = nullptr;
    QLineEdit* edtGJ = nullptr;
    QLineEdit* edtDWMC = nullptr;
    QLineEdit* edtDWBM = nullptr;
    QLineEdit* edtGRSF = nullptr;
    QComboBox* cbbWHCD = nullptr;
    QLineEdit* edtSXZY = nullptr;
    QLineEdit* edtJHRXM = nullptr;
    QLineEdit* edtJHGX = nullptr;
    QLineEdit* edtJHRSFZH = nullptr;
    QLineEdit* edtJHRLXDH = nullptr;
    QLineEdit* edtDLRXM = nullptr;
    QLineEdit* edtDLGX = nullptr;
    QLineEdit* edtDLRSFZH = nullptr;
    QLineEdit* edtDLRLXDH = nullptr;
    QLineEdit* edtJBR = nullptr;
    QLineEdit* edtJBDW = nullptr;
    QLineEdit* edtSLDW = nullptr;

    QPushButton* btnUpItem = nullptr;
    QPushButton* btnDownItem = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnDel = nullptr;
    QPushButton* btnInsert = nullptr;
    QPushButton* btnQuery = nullptr;
    QPushButton* btnExit = nullptr;

    // The window's message box, set up by PrepareMessage or PrepareQuestion
    // before every use.
    platform::ui::MessageRequest smsgdlg1;

    // ---- state
    NavigationList navigationList;
    int currentPosition = 1;
    int currentId = 0;
    bool recordSaved = false;
    ChangeCounters counters;
    float zoomFactor = 1.5f;
    int dragStartX = 0;
    int dragStartY = 0;
    int thumbBaseWidth = 0;
    int thumbBaseHeight = 0;

    // The combined query dialog, made with the window.
    common::rosterforms::TForm2* Form2 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct EntryControl
    {
        QWidget* widget;
        int field;
    };

    void buildTopBar();
    void buildPictures();
    void buildEntryControls();
    void buildButtons();
    void connectChangeCounters();
    void connectFieldChecks();
    void connectPictureEvents();
    // What failed, in the operator's words (which also say what was kept),
    // followed by the database's reason.
    enum class Failure : std::size_t
    {
        Read,
        List,
        Query,
        Save,
        Insert,
        Delete
    };
    void reportFailure(Failure what, const platform::Error& error);
    // An error the operator reads in the window's error box.
    void showError(const QString& text);
    // Shows a failed check's message and puts the focus back into the box.
    void reportCheck(QLineEdit* box, const QString& text);
    // The panel's new size; where the operator dragged it stays.
    void resizePanel(int width, int height);
    // The answer of smsgdlg1 as the skinned dialog's result: 1 or 2, 0 when
    // it was closed without a button.
    int showMessageDialog();
    // Loads and shows the record with the id (none for id 0: an empty form
    // with the number 0).
    void showRecordById(int id);
    // Moves by `step` in the list to the record with the id, or says that
    // there is none.
    void stepTo(std::optional<int> id, int step, const QString& noneText);
    void setDatePicker(QDateEdit* picker, int field, const QString& text);
    QString dateField(QDateEdit* picker, int field) const;

    Services& m_services;
    platform::ui::AppShortcuts* m_hotKeys = nullptr;
    // Every edit box and combo box of a field, in counter order.
    std::vector<EntryControl> m_entryControls;
    // A stored date text that could not be shown, kept so that a save does
    // not replace it unless the operator sets that date.
    std::map<int, QString> m_unshownDates;
    bool m_closed = false;
    // Set while a failed check puts the focus back: the box left by that
    // move was not left by the operator.
    bool m_refocusing = false;
};

} // namespace entrydesk
