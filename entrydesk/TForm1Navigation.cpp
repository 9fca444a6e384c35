// The navigation list and its scopes, previous and next, the quick and the
// combined query, adding and deleting records.

#include "EntryControls.h"
#include "RecordRules.h"
#include "TForm1.h"

#include "common/rosterforms/TForm2.h"
#include "common/rosterquery/RecordQuery.h"
#include "platform/ui/DialogRunner.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace entrydesk {

// ---- navigation list -----------------------------------------------------------

platform::Status TForm1::BuildNavigationList(const Statement& statement)
{
    const auto ran = db.RunSql(statement);
    if (!ran)
        return ran.error();
    // False means nothing was run, so db.query() does not hold rows of this statement and must not
    // be read into the list.
    if (!*ran)
        return platform::success();
    return fillNavigationList(db.query(), navigationList);
}

// Works from the text of the scope box, so a caller that wants another scope sets the box first.
// currentPosition and currentId are not touched here; the callers have to bring them in line with
// the new list.
bool TForm1::RebuildNavigationList()
{
    // Emptied before the statement is even built, so a failure does not leave the former scope's
    // ids to step through.
    navigationList.clear();
    const auto statement = scopeStatement(db, tableName, cbbLRXZ->currentText());
    platform::Status listed = statement ? BuildNavigationList(*statement) : platform::Status(statement.error());
    if (!listed) {
        reportFailure(Failure::List, listed.error());
        return false;
    }
    return true;
}

void TForm1::showRecordById(int id)
{
    const auto statement = recordById(id);
    if (!statement) {
        reportFailure(Failure::Read, statement.error());
        return;
    }
    LoadAndShowRecord(*statement);
}

// ---- scopes --------------------------------------------------------------------

bool TForm1::FindStartRecord(int& id)
{
    const auto statement = startRecordStatement(db, tableName, keyColumn, keyValue);
    if (!statement) {
        reportFailure(Failure::Read, statement.error());
        return false;
    }
    const auto ran = db.RunSql(*statement);
    if (!ran) {
        reportFailure(Failure::Read, ran.error());
        return false;
    }
    if (!*ran || db.query().isEmpty())
        return false;
    // Read at once, because db.query() is shared and the next statement replaces its rows. The
    // caller's id is written only on success.
    id = db.query().fieldByName(QStringLiteral("id")).toInt();
    return true;
}

void TForm1::ShowStartRecord()
{
    showComboText(cbbLRXZ, ScopeCurrent);
    if (!RebuildNavigationList())
        return;
    int id = 0;
    if (!FindStartRecord(id)) {
        ClearForm();
        showComboText(cbbLRXZ, ScopeCurrent);
        return;
    }
    // A start record that is not in the list ends here, with the form, currentId and
    // currentPosition as they were.
    const auto position = PositionOfId(navigationList, id);
    if (!position)
        return;
    currentId = id;
    currentPosition = *position;
    // Shown by its own key: the record whose place the list now holds.
    showRecordById(id);
}

namespace {

// Stepping needs a list that belongs to the shown record: the quick query switches the buttons
// off, while the combined query and the scopes opened below switch them on again.
void enableStepping(TForm1& form, bool enabled)
{
    form.btnUpItem->setEnabled(enabled);
    form.btnDownItem->setEnabled(enabled);
}

} // namespace

void TForm1::OpenScopeAll()
{
    enableStepping(*this, true);
    if (!RebuildNavigationList())
        return;
    // FindPosition takes a place counted from 1 and gives back the id found there, not a place.
    // PositionOfId is the opposite lookup.
    currentId = FindPosition(navigationList, 1);
    showRecordById(currentId);
}

void TForm1::OpenScopeNotEntered()
{
    enableStepping(*this, true);
    if (!RebuildNavigationList())
        return;
    const int id = FindPosition(navigationList, 1);
    // An empty scope keeps the former currentId here, whereas OpenScopeAll takes over the 0 and
    // passes it to showRecordById.
    if (id == 0) {
        ClearForm();
        return;
    }
    currentId = id;
    showRecordById(id);
}

void TForm1::cbbLRXZChange()
{
    // A new scope drops unsaved changes without asking.
    counters.clear();
    // OpenScopeAll and OpenScopeNotEntered show the first entry and rely on this reset;
    // ShowStartRecord replaces it with the start record's own place.
    currentPosition = 1;
    const QString scope = cbbLRXZ->currentText();
    if (scope == ScopeCurrent)
        ShowStartRecord();
    else if (scope == ScopeAll)
        OpenScopeAll();
    else if (scope == ScopeNotEntered)
        OpenScopeNotEntered();
    edtSHI->setFocus();
}

// Has to come before RebuildNavigationList where both are used, since the rebuild reads the box.
// Other scopes, and the blank box after a query, stay as they are.
void TForm1::WidenCurrentScope()
{
    if (cbbLRXZ->currentText().trimmed() == ScopeCurrent)
        showComboText(cbbLRXZ, ScopeAll);
}

// ---- previous and next ---------------------------------------------------------

std::optional<int> TForm1::PreviousId() const
{
    if (currentPosition <= 1)
        return std::nullopt;
    return FindPosition(navigationList, currentPosition - 1);
}

// With 5 entries, place 4 leads to the fifth and place 5 to nothing. Place 0 leads to the first
// entry, which MoveAfterDelete relies on. The cast keeps the comparison signed, as the place can
// fall below zero there.
std::optional<int> TForm1::NextId() const
{
    // Past the end of the list there is nothing to go on to either.
    if (currentPosition >= static_cast<int>(navigationList.size()))
        return std::nullopt;
    return FindPosition(navigationList, currentPosition + 1);
}

void TForm1::GoPrevious()
{
    stepTo(PreviousId(), -1, u"没有前驱记录！"_qs);
}

void TForm1::GoNext()
{
    stepTo(NextId(), 1, u"没有后继记录！"_qs);
}

// The id was looked up from the old currentPosition, so step must match the direction of that
// lookup. Without an id the place does not move.
void TForm1::stepTo(std::optional<int> id, int step, const QString& noneText)
{
    if (!id) {
        PrepareMessage(QString(), noneText, u"information"_qs, u"确定"_qs);
        showMessageDialog();
        return;
    }
    currentPosition += step;
    showRecordById(*id);
}

void TForm1::btnUpItemClick()
{
    // Asked before anything changes: a failed save leaves the scope, the place and the shown
    // record alone.
    if (!AskToSave())
        return;
    WidenCurrentScope();
    GoPrevious();
}

void TForm1::btnDownItemClick()
{
    if (!AskToSave())
        return;
    WidenCurrentScope();
    GoNext();
}

// ---- quick query ---------------------------------------------------------------

bool TForm1::CheckQuickQueryInput()
{
    QString problem;
    if (cbbKSCXaTJ->currentText().trimmed().isEmpty())
        problem = u"查询条件为空"_qs;
    else if (edtKSCXaZHI->text().trimmed().isEmpty())
        problem = u"查询值为空"_qs;
    else
        return true;
    PrepareMessage(u"查询提示"_qs, problem, u"information"_qs, u"确定"_qs);
    showMessageDialog();
    return false;
}

void TForm1::btnKSCXClick()
{
    if (!AskToSave())
        return;
    // The hit is shown without entering navigationList, so no scope is named and stepping is
    // switched off.
    showComboText(cbbLRXZ, QString());
    enableStepping(*this, false);
    if (!CheckQuickQueryInput())
        return;
    const auto statement = quickQueryStatement(
        db, tableName, fieldMap, cbbKSCXaTJ->currentText().trimmed(), edtKSCXaZHI->text().trimmed());
    if (!statement) {
        reportFailure(Failure::Query, statement.error());
        return;
    }
    IDINFORMATION record;
    if (!LoadRecord(*statement, record))
        return;
    // Taken before the form is filled, while db.query() still holds this statement's rows.
    const bool found = !db.query().isEmpty();
    DisplayRecord(record);
    TakeChangeBaseline();
    if (!found) {
        PrepareMessage(u"快速查询"_qs, u"记录不存在！"_qs, u"information"_qs, u"确定"_qs);
        showMessageDialog();
    }
    edtSHI->setFocus();
}

void TForm1::cbbKSCXaTJChange()
{
    edtKSCXaZHI->clear();
    edtKSCXaZHI->setFocus();
}

void TForm1::edtKSCXaZHIKeyDown()
{
    // Goes through the button, so Qt ignores the key while the button is disabled.
    btnKSCX->click();
}

// ---- combined query ------------------------------------------------------------

void TForm1::btnQueryClick()
{
    if (!AskToSave())
        return;
    enableStepping(*this, true);
    showComboText(cbbLRXZ, QString());
    m_services.dialogs.showModal(*Form2);
}

// The order clause is appended to the finished condition, so the hits are listed and stepped
// through by id. An error is not reported here; the caller learns of it only through false.
bool TForm1::RunWhere(const common::rosterquery::Condition& condition)
{
    auto where = common::rosterquery::BuildWhere(db.connection(), tableName, condition);
    if (!where)
        return false;
    where->sql += u" order by id"_qs;
    return bool(showQueryHits(*where));
}

platform::Status TForm1::showQueryHits(const Statement& condition)
{
    navigationList.clear();
    const auto statement = listStatement(db, tableName, condition);
    if (!statement)
        return statement.error();
    if (auto built = BuildNavigationList(*statement); !built)
        return built;
    // Set before the test for hits, so that after an empty result both PreviousId and NextId find
    // nothing.
    currentPosition = 1;
    const int id = FindPosition(navigationList, 1);
    if (id == 0) {
        ClearForm();
        return platform::success();
    }
    currentId = id;
    showRecordById(id);
    // Success speaks for the list only; showRecordById returns no result and reports a statement
    // it cannot build itself.
    return platform::success();
}

// ---- adding and deleting -------------------------------------------------------

void TForm1::btnInsertClick()
{
    if (!AskToSave())
        return;
    WidenCurrentScope();
    const auto id = db.insertRecord(tableName);
    if (!id) {
        reportFailure(Failure::Insert, id.error());
        return;
    }
    currentId = *id;
    showRecordById(currentId);
    // The list is rebuilt after the insert so that it can contain the new id. If the current scope
    // does not list the record, currentPosition stays unchanged.
    if (!RebuildNavigationList())
        return;
    if (const auto position = PositionOfId(navigationList, currentId))
        currentPosition = *position;
}

void TForm1::btnDelClick()
{
    if (!AskToSave())
        return;
    PrepareQuestion(u"删除提示"_qs, u"您确认要删除当前记录吗！"_qs, u"information"_qs, u"是"_qs, u"否"_qs);
    // Both the second button (2) and closing the box (0) cancel the deletion.
    if (showMessageDialog() != 1)
        return;
    WidenCurrentScope();

    // The shown record goes, by its own key. A form without a record has
    // no number to delete by.
    const QString number = currentNumberOf(lblZTXS->text());
    bool isNumber = false;
    number.toInt(&isNumber);
    if (!isNumber) {
        showError(u"窗口中没有记录，没有删除任何记录。"_qs);
        return;
    }
    const int id = currentId;
    if (id == 0)
        return;
    const auto table = db.quotedTable(tableName);
    if (!table) {
        reportFailure(Failure::Delete, table.error());
        return;
    }
    // Deleted first: a record that could not be deleted keeps its place.
    if (const auto deleted = db.ExecSql({u"delete from %1 where id=?"_qs.arg(*table), {id}}); !deleted) {
        reportFailure(Failure::Delete, deleted.error());
        return;
    }
    // A record outside the list, such as a quick query's hit, leaves the place alone, and
    // MoveAfterDelete then comes back to the entry at that place.
    if (const auto position = PositionOfId(navigationList, id)) {
        currentPosition = *position;
        RemoveListEntry(navigationList, *position);
    }
    CompactNavigationList(navigationList);
    MoveAfterDelete();
}

// Steps back one place so that GoNext lands on the entry that moved up. Deleting place 2 of 5
// gives 1, then 2, the former third. Deleting place 5 gives 4, which equals the new size, so it
// drops to 3 and GoNext shows the new last entry, 4. Deleting the only entry gives -1, which
// passes the check in NextId, so no message about a missing next record appears.
void TForm1::MoveAfterDelete()
{
    --currentPosition;
    if (currentPosition == static_cast<int>(navigationList.size()))
        --currentPosition;
    GoNext();
}

} // namespace entrydesk
