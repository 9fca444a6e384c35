// The main window's roster commands: opening a roster from a data file or a
// data link, the table and field choices, saving and restoring them, record
// browsing, the photo of the current record, and the search box.

#include "RosterRules.h"
#include "TmainFrm.h"
#include "snapdesk/settings/TaboutFrm.h"

#include "common/roster/DataSourceFile.h"
#include "common/roster/FileSource.h"
#include "common/sheetimport/SheetToDbf.h"
#include "platform/db/DataLinkDialog.h"
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"
#include "platform/paths/Paths.h"
#include "platform/profile/Profile.h"
#include "platform/textfile/TextFile.h"
#include "platform/ui/DialogRunner.h"
#include "platform/ui/ExitWatcher.h"
#include "platform/ui/FilePrompts.h"
#include "platform/ui/MessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace snapdesk {

namespace {

using platform::db::Query;
using platform::ui::MessageIcon;

const QString MessageCaption = mainMessageCaption();
const QString ReadHint = QStringLiteral("(请先在屏幕右边查询区搜索需要显示的数据集！)");
const QString OpenTableFailed = QStringLiteral("没有安装相应数据驱动，或该数据文件正被另一个程序占用!");
const QString HeaderRejected = QStringLiteral(
    "该EXCEL文档表头中存在空格或+ - * . ( )等非法字符,请先去除这些字符并保证表头文字居左顶格后再重新打开!");
// A spreadsheet that could not be converted is never opened through an
// older conversion table.
const QString ConversionFailed = QStringLiteral("EXCEL文档转换失败,请检查该文档后重新打开!");
const QString DataLinkFailed = QStringLiteral("数据源链接失败,请检查数据链接的设置!");
// The spreadsheet converter writes its output to temp.dbf, so an xls roster is addressed by this
// bracketed name. The text in cbTableName is only what the operator sees for such a roster.
const QString SpreadsheetTable = QStringLiteral("[temp]");

// Cuts after whichever separator comes last, so mixed paths work: in C:\pics/12.jpg the slash at
// index 7 wins and 12.jpg is returned. With no separator both searches give -1, the cut starts at
// 0 and the whole text comes back.
QString fileNameOf(const QString& path)
{
    return path.mid(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
}

} // namespace

// Creates the labels, makes the boxes editable and puts the query model behind the grid. It has to
// run before connectRosterHandlers, because setModel gives the grid a new selection model and that
// function connects to the one in place at the time.
void TmainFrm::buildRosterControls()
{
    lblCount = new QLabel(QStringLiteral("0"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->setGeometry(430, 588, 80, 28);
    lbRecIndex = new QLabel(this);
    lbRecIndex->setObjectName(QStringLiteral("lbRecIndex"));
    lbRecIndex->setGeometry(514, 588, 200, 28);
    lbRead = new QLabel(ReadHint, this);
    lbRead->setObjectName(QStringLiteral("lbRead"));
    // Over the empty grid, where the operator looks for the rows.
    lbRead->setGeometry(16, 670, 690, 20);
    lbRead->hide();
    lblCon = new QLabel(this);
    lblCon->setObjectName(QStringLiteral("lblCon"));
    lblCon->setGeometry(722, 632, 180, 28);

    // The choices are typed or picked; a typed name never joins the lists.
    for (QComboBox* box :
         {cbTableName, ComboBox5, ComboBox6, ComboBox1, ComboBox2, ComboBox3, ComboBox4, cbSelect, cbImageStoreField}) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
    }

    rosterModel = new platform::db::QueryModel(this);
    DBGrid1->setModel(rosterModel);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    setGridEditing(false);
    // The model is a child widget's, so it outlives the roster member, which
    // hands it its last query (none) as the window is destroyed.
    roster.setQueryListener([model = rosterModel](Query* query) { model->setQuery(query); });
    // The grid's model hears every opening and closing of the roster query.
    connect(rosterModel, &QAbstractItemModel::modelReset, this, [this] { memo->setVisible(!roster.rosterOpen()); });
}

// Wires the operator's actions to the commands. textActivated and clicked fire for user actions
// only, so code may set the boxes' texts and the check state without starting a command.
void TmainFrm::connectRosterHandlers()
{
    // The table choice runs only when the operator picks or types a table;
    // lists filled by code do not run it.
    connect(cbTableName, &QComboBox::textActivated, this, &TmainFrm::cbTableNameChange);
    connect(cbImageStoreField, &QComboBox::textActivated, this, &TmainFrm::cbImageStoreFieldChange);
    connect(cbCanMody, &QCheckBox::clicked, this, &TmainFrm::cbCanModyClick);
    connect(suiEdit1, &QLineEdit::returnPressed, this, [this] { suiEdit1KeyDown(Qt::Key_Return); });
    platform::ui::onExit(ComboBox5, [this] { ComboBox5Exit(); });
    connect(DBGrid1->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            [this](const QModelIndex& current, const QModelIndex&) {
                Query* query = roster.query();
                // Grid rows count from 0 and record numbers from 1, so row 4 is record 5. The
                // equality test also ends the loop between grid and query: rosterMoved sets the
                // grid's row itself, this handler is called again, finds the query already there
                // and returns.
                if (!current.isValid() || !query || !query->isOpen() || query->recNo() == current.row() + 1)
                    return;
                if (query->moveTo(current.row() + 1))
                    rosterMoved();
            });
}

// ---- shared steps

void TmainFrm::showRosterMessage(const QString& text)
{
    m_services.messages.inform(MessageCaption, text, MessageIcon::Warning, this);
}

void TmainFrm::reportRosterError(const platform::Error& error)
{
    // What the framework's own error report would have shown.
    m_services.messages.inform(QCoreApplication::applicationName(), error.message, MessageIcon::Critical, this);
}

// The boxes that hold column names of the current table. cbTableName is left out because it holds
// a table name and is cleared and filled separately.
QList<QComboBox*> TmainFrm::columnBoxes() const
{
    return {ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox5, ComboBox6, cbSelect, cbImageStoreField};
}

// Empties the drop-down lists and, unless clearTexts is set, keeps what the operator typed. The
// text is read before clear() because clearing an editable box wipes its edit line too.
void TmainFrm::clearColumnBoxes(const QList<QComboBox*>& boxes, bool clearTexts)
{
    for (QComboBox* box : boxes) {
        const QSignalBlocker blocker(box);
        const QString text = box->currentText();
        box->clear();
        box->setEditText(clearTexts ? QString() : text);
    }
}

// Only enables, never disables. cbImageStoreField is not touched, since whether it is usable
// depends on the data source and is decided in showImageColumnForDataLink and the file-opening
// paths.
void TmainFrm::enableColumnBoxes(bool withAuxiliary3AndSearch)
{
    for (QComboBox* box : {ComboBox1, ComboBox2, ComboBox3, ComboBox5, ComboBox6})
        box->setEnabled(true);
    if (withAuxiliary3AndSearch) {
        ComboBox4->setEnabled(true);
        cbSelect->setEnabled(true);
    }
}

// Appends the names without clearing first, so callers empty the boxes beforehand or the lists
// would grow with each table. Adding items to an empty box selects the first one and overwrites
// the edit line, hence the text is saved and put back.
void TmainFrm::fillColumnBoxes(const QList<QComboBox*>& boxes, const QStringList& names)
{
    for (QComboBox* box : boxes) {
        const QSignalBlocker blocker(box);
        const QString text = box->currentText();
        box->addItems(names);
        box->setEditText(text);
    }
}

// Switches the model's flag and the view's triggers together, so the two do not disagree about
// whether a cell can be edited.
void TmainFrm::setGridEditing(bool on)
{
    rosterModel->setEditable(on);
    DBGrid1->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                      QAbstractItemView::AnyKeyPressed
                                : QAbstractItemView::NoEditTriggers);
}

QString TmainFrm::rosterTable() const
{
    return rosterFileType == u"xls" ? SpreadsheetTable : cbTableName->currentText().trimmed();
}

// The photo folder as typed in the settings window, or an empty text while that window does not
// exist. The server search joins a file name straight onto it, so the text has to end with its
// separator.
QString TmainFrm::targetFolder() const
{
    return m_forms.aboutFrm ? m_forms.aboutFrm->Edit1->text() : QString();
}

platform::Status TmainFrm::copyPrivately(const QString& from, const QString& to)
{
    // Data-link files and the settings may hold a password: owner only.
    auto bytes = platform::textfile::readBytes(from);
    // The source is read completely before the target is touched, so an unreadable source leaves
    // an existing target as it was.
    if (!bytes)
        return bytes.error();
    return platform::textfile::replacePrivateFile(to, *bytes);
}

void TmainFrm::openRosterQuery(const QString& table)
{
    // Unbinding comes first, so that the key edit does not look for the old table's column in the
    // new query. The binding stays empty and the edit disabled afterwards; a caller that wants
    // them back calls bindDBEdit1 and enables DBEdit1 once this has returned.
    bindDBEdit1(QString());
    DBEdit1->setEnabled(false);
    if (auto opened = roster.openRoster(table); !opened) {
        lblCount->setText(QStringLiteral("0"));
        reportRosterError(opened.error());
        return;
    }
    lblCount->setText(QString::number(roster.query()->recordCount()));
    rosterMoved();
}

// Sets the column the key edit follows and refreshes the display at once; an empty name unbinds
// it. Code that must change the column without a refresh, such as cbTableNameChange, assigns
// m_dbEdit1Field directly.
void TmainFrm::bindDBEdit1(const QString& field)
{
    m_dbEdit1Field = field;
    rosterMoved();
}

// The roster query stands on another record: the record index, the grid's
// current row, and the bound key edit, whose change shows the record. A move
// to the next person still pending after a shot is done by this one.
void TmainFrm::rosterMoved()
{
    cancelPendingMove();
    Query* query = roster.query();
    const bool open = query && query->isOpen();
    if (open) {
        ADOQuery1AfterScroll();
        // Record 1 is row 0. A record number of 0 gives -1, and the grid is then left alone.
        const int row = query->recNo() - 1;
        if (row >= 0 && DBGrid1->currentIndex().row() != row) {
            // The model may hold only the first part of the rows, and an index past them would be
            // invalid. Batches are fetched until the row exists, and canFetchMore ends the loop if
            // the model runs out before that.
            while (row >= rosterModel->rowCount() && rosterModel->canFetchMore())
                rosterModel->fetchMore();
            // Not under a signal blocker: the view repaints its highlight from
            // the selection model's signals. The grid's own row handler sees
            // the query already on this row and does nothing.
            DBGrid1->setCurrentIndex(rosterModel->index(row, std::max(DBGrid1->currentIndex().column(), 0)));
        }
    }
    const QString field = m_dbEdit1Field.trimmed();
    const QString value = open && !field.isEmpty() ? query->fieldByName(field).toString() : QString();
    {
        // The change signal is blocked and DBEdit1Change is called directly below. That way the
        // record is shown exactly once per move, even when two neighbouring records have the same
        // key text and setText would report no change.
        const QSignalBlocker blocker(DBEdit1);
        DBEdit1->setText(value);
    }
    if (open && !field.isEmpty())
        DBEdit1Change();
}

// Called when another photo or record comes on show, so the temporary original of a shot does not
// outlive the person it was taken for. Removing a file that is not there simply fails, and the
// result is ignored.
void TmainFrm::deleteShotOriginal()
{
    QFile::remove(exeDir + QString::fromUtf16(ShotOriginalTemp));
}

// Simple mode decides only whether the image column is visible here; whether it is usable follows
// the rbDb choice in the settings window. When photos are not kept in a field the text is cleared,
// so no leftover column name gets saved with the settings.
void TmainFrm::showImageColumnForDataLink()
{
    if (!simpleMode) {
        Label10->show();
        cbImageStoreField->show();
    }
    const bool byField = m_forms.aboutFrm && m_forms.aboutFrm->rbDb->isChecked();
    if (!byField)
        cbImageStoreField->setEditText(QString());
    Label10->setEnabled(byField);
    cbImageStoreField->setEnabled(byField);
}

// Lists the columns of the table into every column box. False, once the
// operator has been told, when the table cannot be opened (with
// `openFailure`, or the source's own reason when that is empty) or a
// spreadsheet roster's header holds a character no column name may hold.
bool TmainFrm::listRosterFields(const QString& table, bool auxiliary3Too, const QString& openFailure)
{
    auto names = roster.openFieldTable(table);
    if (!names) {
        if (openFailure.isEmpty())
            reportRosterError(names.error());
        else
            showRosterMessage(openFailure);
        return false;
    }
    // Only spreadsheets are checked, since their column names come from free text in the header
    // row. The names are already in the boxes when a header is rejected, and dropRejectedHeaders
    // takes them out of the choices again.
    const bool rejected = rosterFileType == u"xls" && std::any_of(names->begin(), names->end(), [](const QString& n) {
                              return CheckExcelHeader(n);
                          });
    fillColumnBoxes(columnBoxes(), *names);
    if (!rejected)
        return true;
    dropRejectedHeaders(auxiliary3Too);
    return false;
}

void TmainFrm::clearRosterLabels()
{
    lblCount->setText(QStringLiteral("0"));
    lbRecIndex->setText(QStringLiteral("当前记录索引:0"));
    for (QLabel* label : {lblCode, lblName, lblSex, lbl1, lbl2})
        label->clear();
}

// Tells the operator why the header was refused and then empties the table and column choices, so
// that none of the refused names stays selected. auxiliary3Too says whether ComboBox4 is cleared
// along with the others.
void TmainFrm::dropRejectedHeaders(bool auxiliary3Too)
{
    showRosterMessage(HeaderRejected);
    {
        const QSignalBlocker blocker(cbTableName);
        cbTableName->clear();
        cbTableName->setEditText(QString());
    }
    QList<QComboBox*> boxes{ComboBox1, ComboBox2, ComboBox3, ComboBox5, ComboBox6, cbSelect};
    if (auxiliary3Too)
        boxes.append(ComboBox4);
    clearColumnBoxes(boxes, true);
    cbImageStoreField->setEditText(QString());
}

// ---- opening a data file

void TmainFrm::ToolButton1Click()
{
    const QString filter = QStringLiteral(
        "Access数据库文件(*.mdb);;Excel(*.xls *.xlsx);;FoxPro数据文件(*.dbf);;Interbase数据库文件(*.gdb);;"
        "Access2007数据库文件(*.accdb)");
    // Puts the window into file mode. rosterFromDataLink matters most: with 0, table choices and
    // restores open the roster at once, while with 1 they depend on loadAllData.
    auto finish = [this] {
        Label10->hide();
        cbImageStoreField->hide();
        cbImageStoreField->setEnabled(false);
        rosterFromDataLink = 0;
        lbRead->hide();
    };

    QString path = m_services.files.openFile(QString(), exeDir + QStringLiteral("sourcedata"), filter, this);
    if (path.isEmpty()) {
        finish();
        return;
    }

    // The field table is closed before the connection it was opened on.
    roster.closeFieldTable();
    roster.disconnectFile();
    // The roster is closed from here on: nothing of it may stay on show
    // when the new one fails to open.
    clearRosterLabels();
    {
        const QSignalBlocker blocker(cbTableName);
        cbTableName->setEditText(QString());
    }
    rosterFromExcel = 0;

    // The source description drives everything below: its connection string, its file type, its
    // extension and whether it must be converted first. An empty connection string marks a file
    // type that cannot be a roster.
    const common::roster::FileSource source = common::roster::fileSourceFor(path, exeDirNoSlash);
    rosterFileType = source.fileType;
    if (source.connectionString.isEmpty()) {
        // A file no roster comes in: the roster stays closed.
        finish();
        return;
    }

    if (source.spreadsheet) {
        path = path.trimmed();
        if (!QFileInfo(path).isFile())
            return;
        // The header is checked before the converter runs, which would
        // refuse such a header in words of its own.
        if (spreadsheetHeaderRejected(path)) {
            dropRejectedHeaders(false);
            return;
        }
        const QString table = exeDir + QStringLiteral("temp.dbf");
        if (auto converted = runSheetConverter(m_services.launcher, path, table); !converted) {
            showRosterMessage(ConversionFailed);
            finish();
            return;
        }
        // Remembered only after a successful conversion. btnRefreshClick converts this path again,
        // and suiButton1Click stores it in the settings, so it has to name the spreadsheet and not
        // temp.dbf.
        dataFilePath = path;
        rosterFromExcel = 1;
    }

    if (auto connected = roster.connectFile(source.connectionString); !connected) {
        lblCount->setText(QStringLiteral("0"));
        // Access files have no driver to install here: the data layer says
        // why the file cannot be opened.
        if (source.extension == u"dbf")
            showRosterMessage(QStringLiteral("数据连接出错,请安装VFP驱动!!"));
        else if (source.extension == u"gdb")
            showRosterMessage(QStringLiteral("数据连接出错,请安装INTERBASE驱动!!"));
        else
            reportRosterError(connected.error());
        return;
    }
    lblCount->setText(QStringLiteral("0"));

    auto tables = roster.tables();
    if (!tables) {
        reportRosterError(tables.error());
        return;
    }
    QString fieldTable;
    {
        const QSignalBlocker blocker(cbTableName);
        cbTableName->clear();
        if (source.spreadsheet) {
            // The conversion table is temp, whatever else the program folder holds.
            const bool hasTemp = tables->contains(QStringLiteral("temp"), Qt::CaseInsensitive);
            if (hasTemp || !tables->isEmpty())
                fieldTable = QLatin1Char('[') + (hasTemp ? QStringLiteral("temp") : tables->first()) + QLatin1Char(']');
            // The operator sees the text worked out from the chosen file, while the queries below
            // use fieldTable. For a spreadsheet the two differ, so the box's text must not be
            // passed to the data layer.
            cbTableName->setEditText(source.tableText);
        } else {
            cbTableName->addItems(*tables);
            cbTableName->setEditText(source.extension == u"dbf" || tables->isEmpty() ? source.tableText
                                                                                     : tables->first());
        }
    }

    // Old lists and texts go before listRosterFields appends the new table's columns.
    clearColumnBoxes(columnBoxes(), true);
    enableColumnBoxes(false);
    lblState->setText(QStringLiteral("数据文件打开成功,请选择相应数据表名!"));

    if (cbTableName->currentText().trimmed().isEmpty()) {
        finish();
        return;
    }

    if (!source.spreadsheet)
        fieldTable = cbTableName->currentText();
    if (!listRosterFields(fieldTable, false, OpenTableFailed))
        return;

    openRosterQuery(source.spreadsheet ? fieldTable : cbTableName->currentText().trimmed());
    enableColumnBoxes(false);

    // Only dbf and mdb rosters can be edited in the grid. For them the operator's earlier tick is
    // kept and applied; for other files the box is cleared and locked, so that the tick and the
    // grid cannot contradict each other.
    if (source.extension == u"dbf" || source.extension == u"mdb") {
        cbCanMody->setEnabled(true);
        setGridEditing(cbCanMody->isChecked());
    } else {
        setGridEditing(false);
        cbCanMody->setChecked(false);
        cbCanMody->setEnabled(false);
    }
    finish();
}

// ---- opening a data link

void TmainFrm::ToolButton2Click()
{
    const QString udlPath = exeDir + QStringLiteral("xwdata.udl");
    QFile::remove(udlPath);
    // The template is empty, so that the copy counts as written only once
    // the dialog has saved a link into it.
    if (auto copied = copyPrivately(platform::paths::inProgramDir(u"dispPic/xwdata.udl"), udlPath); !copied) {
        reportRosterError(copied.error());
        return;
    }

    platform::db::DataLinkDialog dialog(udlPath, m_services.messages, this);
    dialog.setObjectName(QStringLiteral("dataLinkDialog"));
    // Timer2 follows the dialog as it followed the Windows one: it connects
    // once the file is written and stops when the dialog has gone without it.
    m_dataLinkDialogOpen = true;
    // The flag has to be set before the timer starts. Timer2Timer takes an empty file with no
    // dialog open as a cancelled link and would stop watching on its first tick.
    Timer2->start();
    m_services.dialogs.showModal(dialog);
    m_dataLinkDialogOpen = false;
    // Settles the outcome without waiting for another tick. If a tick already connected while the
    // dialog was open, Timer2 is stopped and this call returns at once; if nothing was written, it
    // stops the timer.
    Timer2Timer();
}

void TmainFrm::Timer1Timer()
{
    // The dialog is our own window: there is no other program's window to
    // find, so Timer1 hands over to Timer2 at once.
    Timer1->stop();
    Timer2->start();
}

// A missing file and an empty one both count as not written, because the template put there
// beforehand has no content.
bool TmainFrm::IsDataLinkFileWritten() const
{
    const QFileInfo info(exeDir + QStringLiteral("xwdata.udl"));
    return info.isFile() && info.size() != 0;
}

// Waits for the link file and then does the whole data-link opening: working copy, connection,
// print workspace, table list, column list and roster. It returns while Timer2 is inactive, so a
// direct call has an effect only after the timer was started.
void TmainFrm::Timer2Timer()
{
    if (!Timer2->isActive())
        return;
    if (!IsDataLinkFileWritten()) {
        if (!m_dataLinkDialogOpen)
            Timer2->stop();
        return;
    }
    // Stopped before the work starts, so that neither a further tick nor the closing call in
    // ToolButton2Click connects a second time.
    Timer2->stop();
    roster.closeFieldTable();

    showImageColumnForDataLink();

    // The old link is dropped before its working copy is deleted and rewritten. The connection
    // then runs on that copy under the system root, not on the file the dialog wrote.
    roster.disconnectDataLink();
    auto root = platform::paths::systemRoot();
    if (!root) {
        reportRosterError(root.error());
        return;
    }
    const QString workingCopy = *root + QStringLiteral("xwdata.udl");
    QFile::remove(workingCopy);
    if (auto copied = copyPrivately(exeDir + QStringLiteral("xwdata.udl"), workingCopy); !copied) {
        reportRosterError(copied.error());
        return;
    }
    if (auto connected = roster.connectDataLink(workingCopy); !connected) {
        showRosterMessage(DataLinkFailed);
        return;
    }
    // A data link has no file type. If xls were left over from an earlier roster, rosterTable
    // would return [temp] and the column names would go through the spreadsheet header check.
    rosterFileType.clear();
    // The workspace is renewed before its code table is opened. Either failure ends the opening
    // here, with the link connected but no tables listed.
    if (auto renewed = RenewPrintWorkspace(); !renewed) {
        reportRosterError(renewed.error());
        return;
    }
    if (auto opened = OpenPrintCodeTable(); !opened) {
        reportRosterError(opened.error());
        return;
    }

    lblCount->setText(QStringLiteral("0"));
    clearColumnBoxes({ComboBox1, ComboBox2, ComboBox3, ComboBox5, ComboBox6, cbSelect, cbImageStoreField}, true);
    enableColumnBoxes(false);
    cbSelect->setEnabled(true);

    auto tables = roster.tables();
    if (!tables) {
        reportRosterError(tables.error());
        return;
    }
    {
        const QSignalBlocker blocker(cbTableName);
        cbTableName->clear();
        cbTableName->addItems(*tables);
        cbTableName->setEditText(tables->isEmpty() ? QString() : tables->first());
    }
    lblState->setText(QStringLiteral("数据源链接成功,请选择相应数据表名!"));

    const QString table = cbTableName->currentText().trimmed();
    if (table.isEmpty())
        return;
    // Opens the field table directly and not through listRosterFields: the header check concerns
    // spreadsheets only, and ComboBox4 does not take part in this filling.
    auto names = roster.openFieldTable(table);
    if (!names) {
        reportRosterError(names.error());
        return;
    }
    fillColumnBoxes({ComboBox1, ComboBox2, ComboBox3, ComboBox5, ComboBox6, cbSelect, cbImageStoreField}, *names);
    rosterFromDataLink = 1;
    // With loadAllData the whole table is opened now. Without it the roster stays closed and
    // lbRead asks the operator to search first; SearchRecords then fetches only the matching rows.
    if (loadAllData) {
        openRosterQuery(table);
        cbCanMody->setEnabled(false);
        // Must follow openRosterQuery, which drops the binding and disables the key edit. Binding
        // here also shows the first record's person.
        bindDBEdit1(ComboBox5->currentText());
        DBEdit1->setEnabled(true);
        setGridEditing(false);
        lbRead->hide();
    } else {
        roster.closeRoster();
        lbRead->show();
    }
}

// ---- table choice and refresh

void TmainFrm::cbTableNameChange()
{
    DBEdit1->setEnabled(false);
    m_dbEdit1Field.clear();
    // The print workspace only waits here for the statistics: the table
    // choice goes on without it, which every rebuild renews anyway.
    if (auto opened = OpenPrintCodeTable(); !opened)
        qWarning("snapdesk: the print workspace's table XWCode did not open: %s",
                 qUtf8Printable(opened.error().message));
    lblCount->setText(QStringLiteral("0"));
    clearColumnBoxes(columnBoxes(), true);
    enableColumnBoxes(true);

    const QString text = cbTableName->currentText();
    if (text.trimmed().isEmpty())
        return;
    // A name the source does not hold is refused before anything is run.
    if (!listRosterFields(text, true, QString()))
        return;
    // A file roster opens its rows at once. A data link does so only with loadAllData, and
    // otherwise the rows come from a search.
    if (rosterFromDataLink == 0 || loadAllData)
        openRosterQuery(text.trimmed());
    lblCon->clear();
    enableColumnBoxes(true);
}

// Converts within this process and reduces the result to success or an error. Refresh and restore
// use it, while ToolButton1Click runs the converter through the launcher.
platform::Status TmainFrm::ConvertExcelToDbf(const QString& spreadsheetPath, const QString& dbfPath)
{
    auto converted = common::sheetimport::convertSpreadsheet(spreadsheetPath, dbfPath);
    if (!converted)
        return converted.error();
    return platform::success();
}

// Reads the roster again from its source and ends on the last record. A spreadsheet has to be
// converted, reconnected, listed and reopened, because temp.dbf is a copy that knows nothing of
// later changes to the document; other sources only repeat their query.
void TmainFrm::btnRefreshClick()
{
    if (!roster.rosterOpen())
        return;
    if (rosterFileType == u"xls") {
        // Convert first: when the spreadsheet cannot be converted the roster
        // stays as it was rather than reopening an older table.
        if (auto converted = ConvertExcelToDbf(dataFilePath, exeDir + QStringLiteral("temp.dbf")); !converted) {
            showRosterMessage(ConversionFailed);
            return;
        }
        // The table name and the bound column are noted before the reconnect, so the same table
        // can be reopened and the binding restored after it.
        const QString table = roster.rosterTable();
        const QString field = m_dbEdit1Field;
        if (auto connected = roster.connectFile(roster.fileConnectionString()); !connected) {
            reportRosterError(connected.error());
            return;
        }
        // The new connection lists the table's fields again, as the old one did.
        if (auto listed = roster.openFieldTable(table); !listed) {
            reportRosterError(listed.error());
            return;
        }
        if (auto opened = roster.openRoster(table); !opened) {
            reportRosterError(opened.error());
            return;
        }
        m_dbEdit1Field = field;
    } else if (auto requeried = roster.requery(); !requeried) {
        reportRosterError(requeried.error());
        return;
    }
    roster.query()->last();
    lblCount->setText(QString::number(roster.query()->recordCount()));
    rosterMoved();
}

// ---- data-source settings

void TmainFrm::suiButton1Click()
{
    if (!roster.fieldTableOpen()) {
        showRosterMessage(QStringLiteral("请连接需要的数据表!"));
        return;
    }
    QStringList lines;
    if (roster.road() == RosterSource::Road::DataLink) {
        // A data link needs neither a connection string nor a file type here, as the link itself
        // is copied to save.udl. The two blanks hold their places so that the table and column
        // lines keep their positions.
        lines << common::roster::SourceKindDataLink << QStringLiteral(" ") << QStringLiteral(" ");
        const QString saved = platform::paths::inProgramDir(u"dispPic/save.udl");
        QFile::remove(saved);
        if (auto copied = copyPrivately(exeDir + QStringLiteral("xwdata.udl"), saved); !copied) {
            reportRosterError(copied.error());
            return;
        }
    } else {
        // A spreadsheet also needs its path for the next conversion, so D:\a.xls is stored as
        // xls:D:\a.xls. The restore takes the first 3 characters as the type and everything from
        // index 4 as the path.
        QString fileType = rosterFileType;
        if (fileType == u"xls")
            fileType += QLatin1Char(':') + dataFilePath;
        lines << common::roster::SourceKindFile << roster.fileConnectionString() << fileType;
    }
    for (const QComboBox* box :
         {cbTableName, ComboBox5, ComboBox6, ComboBox1, ComboBox2, ComboBox3, ComboBox4, cbSelect, cbImageStoreField})
        lines << box->currentText();

    if (auto written = common::roster::writeDataSourceLines(common::roster::dataSourceSettingsPath(), lines);
        !written) {
        reportRosterError(written.error());
        return;
    }
    lblState->setText(QStringLiteral("设置保存成功"));
}

// Restores what suiButton1Click saved: the source is connected first, then tables, choices,
// columns and the roster follow. Most failures return without a message, so the saved source being
// unavailable does not hold up the operator.
void TmainFrm::ToolButton6Click()
{
    // Defaults an administrator put into UDLBAK win over what was saved.
    const QString backup = platform::paths::inProgramDir(u"UDLBAK");
    const QString settingsFolder = platform::paths::inProgramDir(u"dispPic");
    // A missing UDLBAK folder lists no entries, so nothing is copied. A file that cannot be copied
    // is skipped and the others still go through.
    for (const QFileInfo& entry : QDir(backup).entryInfoList(QDir::Files | QDir::Hidden))
        (void)copyPrivately(entry.filePath(), settingsFolder + QLatin1Char('/') + entry.fileName());

    roster.closeFieldTable();

    QStringList lines;
    // No settings file simply means nothing was saved yet, so ENOENT passes without a message.
    // Other read errors are reported, and the restore then goes on with no lines.
    if (auto read = common::roster::readDataSourceLines(common::roster::dataSourceSettingsPath())) {
        lines = *read;
    } else if (read.error().code != ENOENT) {
        m_services.messages.show({QStringLiteral("File Error"),
                                  QStringLiteral("读取INI文件失败!"),
                                  MessageIcon::None,
                                  platform::ui::MessageButtons::OkCancel,
                                  {}},
                                 this);
    }
    using platform::textfile::lineAt;
    using namespace common::roster;

    // One guarded sequence: a step that fails ends the restore, leaving the
    // choices as far as they got.
    const QString kind = lineAt(lines, LineSourceKind);
    if (kind == SourceKindFile) {
        Label10->hide();
        cbImageStoreField->hide();
        cbImageStoreField->setEnabled(false);
        if (!roster.connectFile(lineAt(lines, LineConnection)))
            return;
        rosterFromDataLink = 0;
    } else if (kind == SourceKindDataLink) {
        showImageColumnForDataLink();
        roster.disconnectDataLink();
        auto root = platform::paths::systemRoot();
        if (!root)
            return;
        const QString workingCopy = *root + QStringLiteral("xwdata.udl");
        QFile::remove(workingCopy);
        if (!copyPrivately(platform::paths::inProgramDir(u"dispPic/save.udl"), workingCopy))
            return;
        if (!roster.connectDataLink(workingCopy))
            return;
        rosterFromDataLink = 1;
        rosterFileType.clear();
    }

    lblCount->setText(QStringLiteral("0"));
    {
        const QSignalBlocker blocker(cbTableName);
        cbTableName->clear();
    }
    QStringList tables;
    if (kind == SourceKindFile || kind == SourceKindDataLink) {
        auto listed = roster.tables();
        if (!listed)
            return;
        tables = *listed;
    }

    const QString fileTypeLine = lineAt(lines, LineFileType);
    const bool spreadsheet = fileTypeLine.left(3) == u"xls";
    if (spreadsheet) {
        // Index 4 is the first character after xls and its colon. If the spreadsheet is no longer
        // at that path the restore ends here, before an old temp.dbf could be shown as its
        // content.
        const QString path = fileTypeLine.mid(4);
        if (!QFileInfo(path).isFile())
            return;
        if (!ConvertExcelToDbf(path, exeDir + QStringLiteral("temp.dbf"))) {
            showRosterMessage(ConversionFailed);
            return;
        }
        // The tables were attached before the conversion replaced the file.
        if (!roster.connectFile(lineAt(lines, LineConnection)))
            return;
        dataFilePath = path;
        const QSignalBlocker blocker(cbTableName);
        cbTableName->addItem(common::roster::baseNameOf(path));
        rosterFileType = QStringLiteral("xls");
    } else {
        const QSignalBlocker blocker(cbTableName);
        cbTableName->addItems(tables);
        if (kind == SourceKindFile)
            rosterFileType = fileTypeLine;
    }

    clearColumnBoxes(columnBoxes(), false);
    for (QComboBox* box : {ComboBox1, ComboBox2, ComboBox3, ComboBox5, ComboBox6, cbImageStoreField})
        box->setEditText(QString());
    enableColumnBoxes(false);

    {
        const QSignalBlocker blocker(cbTableName);
        cbTableName->setEditText(lineAt(lines, LineTable));
    }
    const QList<QComboBox*> restored{
        ComboBox5, ComboBox6, ComboBox1, ComboBox2, ComboBox3, ComboBox4, cbSelect, cbImageStoreField};
    // Relies on the boxes standing in the order they were saved in: i = 0 reads the key column
    // into ComboBox5, and i = 7 reads the last line into cbImageStoreField.
    for (int i = 0; i < restored.size(); ++i) {
        const QSignalBlocker blocker(restored[i]);
        restored[i]->setEditText(lineAt(lines, LineKeyColumn + i).trimmed());
    }

    auto names = roster.openFieldTable(spreadsheet ? SpreadsheetTable : cbTableName->currentText());
    if (!names)
        return;
    // The lists are filled after the texts were restored, which works because fillColumnBoxes puts
    // each box's text back after adding the names.
    fillColumnBoxes(columnBoxes(), *names);

    m_dbEdit1Field.clear();
    memo->hide();
    enableColumnBoxes(false);
    // Assigned directly because the roster is not open on the restored table yet. The rosterMoved
    // call below, after openRoster, fills the key edit from this column.
    m_dbEdit1Field = ComboBox5->currentText();

    const QString table = spreadsheet ? SpreadsheetTable : lineAt(lines, LineTable).trimmed();
    if (rosterFromDataLink == 0 || loadAllData) {
        if (auto opened = roster.openRoster(table); !opened)
            return;
        lblCount->setText(QString::number(roster.query()->recordCount()));
        lbRead->hide();
        DBEdit1->setEnabled(true);
        rosterMoved();
    } else {
        roster.closeRoster();
        lbRead->show();
    }

    const QString fileType = rosterFileType.left(3);
    // A restored roster starts read-only whatever was ticked before. The operator has to tick
    // cbCanMody, which is available for dbf and mdb only.
    setGridEditing(false);
    cbCanMody->setChecked(false);
    cbCanMody->setEnabled(fileType == u"dbf" || fileType == u"mdb");
}

// Takes the key column when the operator leaves the box, whether it was picked or typed. The
// reserved word is compared after trimming but in lower case only; it is bound like any other
// name, and the focus returns to the box so that it can be changed.
void TmainFrm::ComboBox5Exit()
{
    bindDBEdit1(ComboBox5->currentText());
    DBEdit1->setEnabled(true);
    if (ComboBox5->currentText().trimmed() == u"no") {
        showRosterMessage(QStringLiteral("no为关键字,容易引起程序出错,请修改字段名称!"));
        ComboBox5->setFocus();
    }
}

void TmainFrm::cbCanModyClick()
{
    setGridEditing(cbCanMody->isChecked());
}

// Posts a change only while the query is editing or inserting; in other states, or with no query,
// there is nothing to post and it returns without a message.
void TmainFrm::btnSaveClick()
{
    Query* query = roster.query();
    if (!query || (query->state() != Query::State::Edit && query->state() != Query::State::Insert))
        return;
    // No card on the reader may move the record while its change is posted
    // or its refusal shown.
    const IdPollPause pause = pauseIdPoll();
    if (!query->post()) {
        m_services.messages.show({QStringLiteral("信息"),
                                  QStringLiteral("无法保存数据,请确认数据的合法性"),
                                  MessageIcon::Warning,
                                  platform::ui::MessageButtons::Ok,
                                  {QStringLiteral("确定")}},
                                 this);
    }
}

void TmainFrm::cbImageStoreFieldChange()
{
    const QString name = cbImageStoreField->currentText().trimmed();
    if (name.isEmpty())
        return;
    // A name the table does not have gives no column and is refused in the same way as a column
    // that is not a blob.
    const auto column = roster.fieldTableColumn(name);
    if (column && column->isBlob)
        return;
    cbImageStoreField->setEditText(QString());
    showRosterMessage(QStringLiteral("该字段必须为IMAGE类型!"));
    cbImageStoreField->setEditText(QString());
}

// ---- browsing

void TmainFrm::ADOQuery1AfterScroll()
{
    LblCSSinfo->hide();
    const Query* query = roster.query();
    lbRecIndex->setText(QStringLiteral("当前记录索引:") + QString::number(query ? query->recNo() : 0));
}

// Shows the current record: the labels from the chosen columns, then the photo named after the
// key. Without a key column it changes nothing, since neither the person nor the photo could be
// identified.
void TmainFrm::DBEdit1Change()
{
    const QString keyColumn = ComboBox5->currentText().trimmed();
    if (keyColumn.isEmpty())
        return;
    const Query* query = roster.query();
    auto valueOf = [query](const QComboBox* box) {
        const QString column = box->currentText().trimmed();
        return query && !column.isEmpty() ? query->fieldByName(column).toString() : QString();
    };
    const QString key = valueOf(ComboBox5);
    lblCode->setText(key);
    // A label whose column is not chosen keeps its text, while a chosen column with an empty value
    // clears it. The same holds for the three labels below.
    if (!ComboBox6->currentText().trimmed().isEmpty())
        lblName->setText(valueOf(ComboBox6));
    if (!ComboBox1->currentText().trimmed().isEmpty())
        lblSex->setText(valueOf(ComboBox1));
    if (!ComboBox2->currentText().trimmed().isEmpty())
        lbl1->setText(valueOf(ComboBox2));
    if (!ComboBox3->currentText().trimmed().isEmpty())
        lbl2->setText(valueOf(ComboBox3));

    Image1->hide();
    // Only a plain file name can name a photo of the folder.
    const QString fileName = key.trimmed() + QStringLiteral(".jpg");
    const QString folder = targetFolder();
    const QString path =
        platform::paths::checkPlainFileName(key.trimmed()) ? platform::paths::findEntry(folder, fileName) : QString();
    // A key of 1001 looks for 1001.jpg in the photo folder. If it is there, the photo list's
    // cursor is moved to it as well, so btnPrevClick and btnNextClick continue from this person.
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        displayPhotoAtListWidth(path);
        lbPicName->setText(fileNameOf(path));
        photoList.Select(path);
        UpdatePhotoNavButtons();
    } else {
        lbPicName->clear();
    }
    deleteShotOriginal();
}

// Keeps the label's width and fits the height to the picture. At a width of 300, a 600 by 800
// picture gets 300 * 800 / 600 = 400; multiplying first matters, as 800 / 600 in whole numbers is
// 1. A picture that fails to load leaves the label hidden, and the width test prevents a division
// by zero.
void TmainFrm::displayPhotoAtListWidth(const QString& path)
{
    Image1->hide();
    QPixmap picture;
    if (!picture.load(path) || picture.width() == 0)
        return;
    Image1->setPixmap(picture);
    const int width = Image1->width();
    Image1->setGeometry(Image1->x(), Image1->y(), width, width * picture.height() / picture.width());
    Image1->show();
}

// Shows a photo 336 wide. A landscape picture keeps its proportions and sits lower: 800 by 400
// becomes 336 by 168 at y 98. Portrait and square pictures get the fixed 336 by 446 area from the
// top, whatever their own height.
void TmainFrm::displayPhotoAt336(const QString& path)
{
    Image1->hide();
    QPixmap picture;
    if (!picture.load(path) || picture.width() == 0)
        return;
    Image1->setPixmap(picture);
    const int w = picture.width();
    const int h = picture.height();
    const int height = static_cast<int>(336 * (static_cast<float>(h) / static_cast<float>(w)));
    if (w > h)
        Image1->setGeometry(Image1->x(), 98, 336, height);
    else
        Image1->setGeometry(Image1->x(), 0, 336, 446);
    Image1->show();
}

void TmainFrm::btnFirstClick()
{
    if (roster.rosterOpen()) {
        roster.query()->first();
        rosterMoved();
    }
}

void TmainFrm::btnPrevRecClick()
{
    if (!roster.rosterOpen() || roster.query()->recNo() <= 1)
        return;
    roster.query()->prior();
    rosterMoved();
}

void TmainFrm::btnNextRecClick()
{
    // The pointer may be null here; it is used only after rosterOpen has been tested. At the last
    // record the step is refused, so the query does not run past the end.
    Query* query = roster.query();
    if (!roster.rosterOpen() || query->recNo() >= query->recordCount())
        return;
    query->next();
    rosterMoved();
}

void TmainFrm::btnLastClick()
{
    if (roster.rosterOpen()) {
        roster.query()->last();
        rosterMoved();
    }
}

void TmainFrm::btnPrevClick()
{
    stepPhoto(photoList.Prev());
}

void TmainFrm::btnNextClick()
{
    stepPhoto(photoList.Next());
}

// Shows the photo the list's cursor moved to, and the person it is named after.
void TmainFrm::stepPhoto(std::optional<QString> path)
{
    // No path means the list had no photo to step to. A file deleted since the list was made is
    // passed over as well, leaving the photo and person on show.
    if (!path || !QFileInfo(*path).isFile())
        return;
    UpdatePhotoNavButtons();
    displayPhotoAtListWidth(*path);
    const QString name = fileNameOf(*path);
    lbPicName->setText(name);
    deleteShotOriginal();
    // Dropping the last four characters removes the extension, so 1001.jpg searches for key 1001.
    // If nobody has that key the photo stays on show and the roster does not move; if somebody
    // does, rosterMoved brings the labels into line.
    if (roster.rosterOpen() && roster.query()->locate(ComboBox5->currentText().trimmed(),
                                                      name.left(name.size() - 4),
                                                      platform::db::LocateOption::CaseInsensitive))
        rosterMoved();
}

// ---- search

void TmainFrm::suiEdit1KeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        suiButton7Click();
}

// Searches the photo server when cbOpenCss is ticked in the settings window, and otherwise the
// roster or the photo folder through SearchRecords.
void TmainFrm::suiButton7Click()
{
    const TaboutFrm* about = m_forms.aboutFrm;
    if (!about || !about->cbOpenCss->isChecked()) {
        SearchRecords();
        return;
    }
    using common::transfer::TransferStatus;
    QString name;
    const TransferStatus status =
        SendTransferCommand(QString(), cardTypeText(), suiEdit1->text(), common::transfer::CommandSearch, name);
    QString text;
    if (status == TransferStatus::tsOk) {
        text = name;
    } else {
        Image1->clear();
        Image1->hide();
        if (status == TransferStatus::tsNoServer)
            text = QStringLiteral("连接服务器监听失败");
        else if (status == TransferStatus::tsNoDatabase)
            text = QStringLiteral("连接数据库监听失败");
        else
            text = QStringLiteral("查无此人");
    }
    LblCSSinfo->setText(text);
    LblCSSinfo->show();
    // A successful exchange alone does not mean there is a photo to show. foundOnServer is set
    // inside SendTransferCommand only once a photo offered by the server has been accepted, so
    // both are tested before the local file is displayed.
    if (status == TransferStatus::tsOk && foundOnServer) {
        UpdatePhotoNavButtons();
        const QString path = targetFolder() + suiEdit1->text() + QStringLiteral(".jpg");
        displayPhotoAt336(path);
        lbPicName->setText(fileNameOf(path));
        deleteShotOriginal();
    }
}

common::transfer::TransferStatus TmainFrm::SendTransferCommand(
    const QString& photoPath, const QString& cardType, const QString& key, const QString& command, QString& name)
{
    using common::transfer::TransferStatus;
    name.clear();
    const bool search = common::transfer::isSearchCommand(command);
    // Only a search resets the result of the last search; other commands leave it as it is.
    if (search)
        foundOnServer = 0;

    common::transfer::TransferRequest request{photoPath, {}, cardType, key, command};
    // Without a path, as in a search, the request carries no photo block. A photo that cannot be
    // read ends the command before the server is contacted.
    if (!photoPath.isEmpty()) {
        auto photo = platform::textfile::readBytes(photoPath);
        if (!photo)
            return TransferStatus::tsFailed;
        request.photoBlock = *photo;
    }

    const TaboutFrm* about = m_forms.aboutFrm;
    const QString host = about ? about->sEdtIP->text().trimmed() : QString();
    const QString port = about ? about->sEdtPort->text().trimmed() : QString();
    // The exchange may last until its deadline: the window says so meanwhile
    // (the caller then writes the outcome), and no card moves the record.
    const IdPollPause pause = pauseIdPoll();
    LblCSSinfo->setText(QStringLiteral("正在与照片传输服务通信，请稍候……"));
    LblCSSinfo->show();
    // The handler refers to this function's arguments and locals, so it may run only during the
    // exchange. It stores an offered photo locally, and each early return leaves foundOnServer at
    // 0.
    return transferClient.exchange(host, port, request, name, [&](const common::transfer::TransferReply& reply) {
        if (!search || !common::transfer::offersPhoto(reply.photoOfferLine))
            return;
        // The key becomes a file name in the photo folder: only a plain one,
        // and the operator is told why the offered photo is not kept.
        if (const platform::Status plain = platform::paths::checkPlainFileName(key); !plain) {
            showRosterMessage(QStringLiteral("服务器中的照片不能保存到本地: ") + plain.error().message);
            return;
        }
        const QString localPath = targetFolder() + key + QStringLiteral(".jpg");
        // An existing local photo is replaced only with the operator's consent. Declining still
        // counts as found, so the caller shows the local photo; only a failed write after consent
        // leaves the result at 0.
        if (QFileInfo::exists(localPath)) {
            const auto answer =
                m_services.messages.show({QStringLiteral("提示信息"),
                                          QStringLiteral("本地照片已存在，是否用服务器中的照片替换本地的？"),
                                          MessageIcon::Information,
                                          platform::ui::MessageButtons::OkCancel,
                                          {QStringLiteral("替换"), QStringLiteral("取消")}},
                                         this);
            if (answer == platform::ui::Answer::Ok &&
                !platform::textfile::replaceFile(localPath, reply.offeredPhotoBlock))
                return;
        } else if (!platform::textfile::replaceFile(localPath, reply.offeredPhotoBlock)) {
            return;
        }
        foundOnServer = 1;
    });
}

// Searches in one of three ways. A data link without loadAllData runs a query for the matching
// rows, an open roster moves to the matching record, and with no roster open the text is taken as
// the name of a photo.
void TmainFrm::SearchRecords()
{
    const QString text = suiEdit1->text();
    if (rosterFromDataLink == 1 && loadAllData == 0) {
        // The key edit is released before the search replaces the query under it, and is bound
        // again once the new rows are there. If the search fails it stays unbound and disabled.
        DBEdit1->setEnabled(false);
        bindDBEdit1(QString());
        if (auto found =
                roster.searchRoster(cbTableName->currentText().trimmed(), cbSelect->currentText().trimmed(), text);
            !found) {
            reportRosterError(found.error());
            return;
        }
        cbCanMody->setEnabled(false);
        bindDBEdit1(ComboBox5->currentText());
        DBEdit1->setEnabled(true);
        setGridEditing(false);
        lblCount->setText(QString::number(roster.query()->recordCount()));
        lbRead->hide();
        return;
    }

    auto focusSearchBox = [this] {
        suiEdit1->setFocus();
        suiEdit1->selectAll();
    };

    if (roster.rosterOpen()) {
        const QString column = cbSelect->currentText().trimmed();
        if (column.isEmpty()) {
            showRosterMessage(QStringLiteral("请选择查询字段!"));
            focusSearchBox();
            return;
        }
        Query* query = roster.query();
        if (query->locate(column, text.trimmed(), platform::db::LocateOption::CaseInsensitive)) {
            rosterMoved();
        } else if (m_forms.aboutFrm && m_forms.aboutFrm->cbAutoInDB->isChecked() && !idCardFields[1].isEmpty()) {
            // The card's idCardFields[1] becomes the key of the new record, so the chosen key
            // column must exist in the query; otherwise no one is entered.
            const QString keyColumn = ComboBox5->currentText().trimmed();
            if (keyColumn.isEmpty() || query->fieldIndex(keyColumn) < 0)
                return;
            // A card left on the reader is searched for again every second: its
            // person is entered once, then found by the key.
            if (query->locate(keyColumn, idCardFields[1], platform::db::LocateOption::CaseInsensitive)) {
                rosterMoved();
                return;
            }
            if (!query->append())
                return;
            (void)query->setFieldValue(keyColumn, idCardFields[1]);
            // Pairs each chosen column with an index into idCardFields. Index 1 is missing because
            // it was just written as the key, and boxes without a column are passed over.
            const std::pair<QComboBox*, int> chosen[] = {
                {ComboBox6, 0}, {ComboBox1, 2}, {ComboBox2, 3}, {ComboBox3, 4}, {ComboBox4, 5}};
            for (const auto& [box, field] : chosen) {
                if (!box->currentText().trimmed().isEmpty())
                    (void)query->setFieldValue(box->currentText().trimmed(), idCardFields[field]);
            }
            const QString map = platform::paths::inProgramDir(u"idcardfield.ini");
            // Three more card values go to columns named in idcardfield.ini. An entry that is
            // absent or empty yields an empty name, and its value is not written.
            const std::pair<const char16_t*, int> mapped[] = {{u"xwqfjg", 6}, {u"qzyxq", 7}, {u"zzyxq", 8}};
            for (const auto& [iniKey, field] : mapped) {
                const QString target = platform::profile::getString(map, u"setting", iniKey, u"", 100);
                if (!target.isEmpty())
                    (void)query->setFieldValue(target, idCardFields[field]);
            }
            // The new record is posted through the button. click() does nothing on a disabled
            // button, so btnSave has to be enabled whenever a card can enter a person.
            btnSave->click();
            DBGrid1->setFocus();
            DBGrid1->setCurrentIndex(rosterModel->index(std::max(query->recNo() - 1, 0), 0));
            return;
        } else {
            showRosterMessage(QStringLiteral("未找到满足条件的记录!"));
        }
        // Reached both after a hit and after a failed search. The text is left selected, so the
        // next search term typed replaces it.
        focusSearchBox();
        return;
    }

    // The text names a file of the folder, never one elsewhere.
    const QString path = searchedPhotoPath(targetFolder(), text);
    // The path is already built, but the file is looked at only if the trimmed text is a plain
    // name. Text with a folder part therefore ends in the same message as a missing photo.
    const bool plain = static_cast<bool>(platform::paths::checkPlainFileName(text.trimmed()));
    if (!plain || !QFileInfo(path).isFile()) {
        showRosterMessage(
            QStringLiteral("没找到需要的像片，或像片路径不对，或可能是您打开数据库链接时的数据加载方式不对! "));
        return;
    }
    displayPhotoAt336(path);
    lbPicName->setText(fileNameOf(path));
    // Moves the photo list's cursor to the found file before the navigation buttons are updated,
    // since their state follows that cursor.
    photoList.Select(path);
    UpdatePhotoNavButtons();
    deleteShotOriginal();
    focusSearchBox();
}

} // namespace snapdesk
