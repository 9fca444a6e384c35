/*
 * Shows a roster table in a grid, narrows it to the records the operator wants and prints those as
 * sheets. The radio buttons and the quick search build a Condition and pass it to RunWhere, which
 * runs it on the query of db. The grid model, the wheel handling and the printing share that query
 * and its current record. Printing reads its records into memory, stamps them and gives them to a
 * report, whose row hook has SheetFill fill each sheet. FormCreate opens the roster and has to run
 * before the first show, which already selects a record.
 */
#include "TForm1.h"

#include "PrintStamps.h"

#include "common/rosterforms/TForm2.h"
#include "platform/db/QueryModel.h"
#include "platform/paths/Paths.h"
#include "platform/profile/Profile.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/AppShortcuts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogRunner.h"
#include "platform/ui/MessageDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QWheelEvent>

namespace formsheet {

namespace {

using common::rosterquery::Compare;
using common::rosterquery::Condition;
using common::rosterquery::Term;
using platform::ui::clearRadios;
using platform::ui::MessageIcon;
using platform::ui::named;

// Hot-key identifiers, as registered.
enum HotKey : int
{
    // The ids must stay consecutive, here 4097 to 4102, because FormClose removes them by counting
    // from HotKeyQuery to HotKeyCardCopy. A new one belongs between those two.
    HotKeyQuery = 4097,
    HotKeyPrint,
    HotKeyExit,
    HotKeyAll,
    HotKeyCurrent,
    HotKeyCardCopy,
};

// Where the sheets print: the PDF file that "pdf" in section "output" of
// formsheet.ini names, or the printer when it names none.
QString printFile()
{
    const auto pdf = platform::profile::findString(platform::paths::inProgramDir(u"formsheet.ini"), u"output", u"pdf");
    if (!pdf || pdf->trimmed().isEmpty())
        return {};
    // A relative name is resolved against the program folder, not the current directory; an
    // absolute one is kept.
    return QDir(platform::paths::programDir()).absoluteFilePath(platform::paths::fromWindows(pdf->trimmed()));
}

QLabel* label(QWidget* parent, const QString& text, QRect geometry)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

} // namespace

TForm1::TForm1(Services& services, QWidget* parent)
    : RosterWindowBase(services.messages, common::rosterquery::RowReading::AsNeeded, parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(u"打印系统"_qs);
    setFixedSize(900, 600);
    // The message box until PrepareMessage sets it up.
    smsgdlg1.caption = u"suiDialog"_qs;
    smsgdlg1.buttonTexts = {u"OK"_qs};
    // The controls must exist before connectHandlers uses them, and the grid must have its model
    // by then, since setModel creates the selection model that is connected there.
    buildControls();
    connectHandlers();
    // The window's own sheet design until a template is loaded.
    if (auto design = platform::report::ReportTemplate::load(u":/formsheet/QiaoxunNoSFZ.fr3"_qs))
        sheetDesign = std::move(*design);
}

// ds1 is a child of the window, and Qt deletes children in the QWidget destructor, after the
// members of the derived classes are gone. Detaching it here keeps it from reaching for a query
// that no longer exists.
TForm1::~TForm1()
{
    // The model goes before the query it shows.
    ds1->setQuery(nullptr);
}

void TForm1::buildControls()
{
    sdbgrd1 = named<QTableView>(this, "sdbgrd1", {8, 8, 884, 480});
    ds1 = new platform::db::QueryModel(this);
    ds1->setQuery(&db.query());
    sdbgrd1->setModel(ds1);
    sdbgrd1->setSelectionBehavior(QAbstractItemView::SelectRows);
    sdbgrd1->setSelectionMode(QAbstractItemView::SingleSelection);
    sdbgrd1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sdbgrd1->verticalHeader()->setDefaultSectionSize(22);
    // Columns fit the screen's rows and a few screens more, not a thousand rows of a large roster.
    sdbgrd1->horizontalHeader()->setResizeContentsPrecision(100);
    // Wheel events arrive at the viewport of the table, not at the table itself, so the filter is
    // installed there.
    sdbgrd1->viewport()->installEventFilter(this);

    rbCurrent = named<QRadioButton>(this, "rbCurrent", {12, 500, 60, 26});
    rbCurrent->setText(u"当前"_qs);
    rbCurrent->setChecked(true);
    label(this, u"C"_qs, {72, 500, 14, 26});
    rbAll = named<QRadioButton>(this, "rbAll", {92, 500, 60, 26});
    rbAll->setText(u"全部"_qs);
    label(this, u"A"_qs, {152, 500, 14, 26});

    label(this, u"快速查询："_qs, {186, 500, 76, 26});
    cbbKSCXaTJ = named<QComboBox>(this, "cbbKSCXaTJ", {262, 500, 120, 26});
    cbbKSCXaTJ->setEditable(true);
    cbbKSCXaTJ->setInsertPolicy(QComboBox::NoInsert);
    // Except for 身份证号 and 编号, which btnKSCXClick maps itself, these texts find their column by
    // matching a caption of the field map.
    cbbKSCXaTJ->addItems(
        {u"身份证号"_qs, u"编号"_qs, u"社保编号"_qs, u"姓名"_qs, u"联系方式"_qs, u"户口所在地"_qs, u"通讯地址"_qs});
    // Filling an empty combo box selects its first entry, so the selection is taken back to start
    // with no field chosen.
    cbbKSCXaTJ->setCurrentIndex(-1);
    edtKSCXaZHI = named<QLineEdit>(this, "edtKSCXaZHI", {388, 500, 200, 26});
    btnKSCX = named<QPushButton>(this, "btnKSCX", {594, 499, 70, 28});
    btnKSCX->setText(u"查询"_qs);
    btnQuery = named<QPushButton>(this, "btnQuery", {760, 499, 130, 28});
    btnQuery->setText(u"查询[Q]"_qs);

    label(this, u"打印模版"_qs, {12, 552, 60, 26});
    cbbPrintTemplet = named<QComboBox>(this, "cbbPrintTemplet", {76, 552, 120, 26});
    cbbPrintTemplet->setEditable(true);
    cbbPrintTemplet->setInsertPolicy(QComboBox::NoInsert);
    cbbPrintTemplet->addItem(u"模板一"_qs);
    cbbPrintTemplet->setEditText(u"模板一"_qs);
    schckbxZDSCSFZ = named<QCheckBox>(this, "schckbxZDSCSFZ", {220, 552, 200, 26});
    schckbxZDSCSFZ->setText(u"自动生成身份证复印件 I"_qs);
    btnPrint = named<QPushButton>(this, "btnPrint", {620, 550, 130, 30});
    btnPrint->setText(u"打印采集表[P]"_qs);
    btnExit = named<QPushButton>(this, "btnExit", {760, 550, 130, 30});
    btnExit->setText(u"退出[E]"_qs);

    mmo1 = named<QPlainTextEdit>(this, "mmo1", {0, 0, 10, 10});
    mmo1->setVisible(false);
}

void TForm1::connectHandlers()
{
    // Uses clicked and not toggled, so setting or clearing the radio buttons from code runs no
    // query. WMHotKey therefore calls the handlers itself.
    connect(rbCurrent, &QRadioButton::clicked, this, [this] { rbCurrentClick(); });
    connect(rbAll, &QRadioButton::clicked, this, [this] { rbAllClick(); });
    connect(btnKSCX, &QPushButton::clicked, this, [this] { btnKSCXClick(); });
    // textActivated comes from a choice by the user alone; FormShow can reset the box without
    // moving the focus to the value field.
    connect(cbbKSCXaTJ, &QComboBox::textActivated, this, [this] { cbbKSCXaTJChange(); });
    connect(edtKSCXaZHI, &QLineEdit::returnPressed, btnKSCX, &QPushButton::click);
    connect(btnQuery, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
    // The grid is data-aware: the row the operator picks is the query's current record.
    connect(sdbgrd1->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            [this](const QModelIndex& current, const QModelIndex&) {
                // Grid rows count from 0 and records from 1, so row 4 is record 5. The comparison
                // ends the echo when showCurrentRecord selects the row of the record the query is
                // already on.
                platform::db::Query& query = db.query();
                if (current.isValid() && query.isOpen() && query.recNo() != current.row() + 1)
                    query.moveTo(current.row() + 1);
            });
}

// ---- start-up ----------------------------------------------------------------

void TForm1::FormCreate()
{
    RegisterHotKeys();
    // Without data-source settings the window opens empty, without a message.
    openRoster();
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window gets a show event each time it is shown again. The flag limits FormShow to the
    // first, so a later one does not replace the operator's selection.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// ---- message box ---------------------------------------------------------------

void TForm1::PrepareMessage(const QString& caption, const QString& text, const QString& kind, const QString& button)
{
    prepareMessage(smsgdlg1, caption, text, kind, button);
}

// Shows smsgdlg1 as it stands. Callers such as btnKSCXClick set the text alone, so caption, icon
// and buttons come from the last setup.
void TForm1::showMessageDialog()
{
    m_services.messages.show(smsgdlg1, this);
}

void TForm1::showConversionError(const platform::Error& error)
{
    m_services.messages.inform(QCoreApplication::applicationName(), error.message, MessageIcon::Critical, this);
}

// ---- hot keys and close ----------------------------------------------------------

void TForm1::RegisterHotKeys()
{
    // Created and connected once; a second connection would run each action twice per key press.
    if (!m_hotKeys) {
        m_hotKeys = new platform::ui::AppShortcuts(this);
        connect(m_hotKeys, &platform::ui::AppShortcuts::activated, this, [this](int id) { WMHotKey(id); });
    }
    m_hotKeys->add(HotKeyQuery, QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_hotKeys->add(HotKeyPrint, QKeySequence(Qt::CTRL | Qt::Key_P));
    m_hotKeys->add(HotKeyExit, QKeySequence(Qt::CTRL | Qt::Key_E));
    m_hotKeys->add(HotKeyAll, QKeySequence(Qt::ALT | Qt::Key_A));
    m_hotKeys->add(HotKeyCurrent, QKeySequence(Qt::ALT | Qt::Key_C));
    m_hotKeys->add(HotKeyCardCopy, QKeySequence(Qt::ALT | Qt::Key_I));
}

// The button actions go through click(), so a disabled button ignores its hot key as well.
void TForm1::WMHotKey(int id)
{
    switch (id) {
    case HotKeyQuery:
        btnQuery->click();
        break;
    case HotKeyPrint:
        btnPrint->click();
        break;
    case HotKeyExit:
        btnExit->click();
        break;
    case HotKeyAll:
        // setChecked emits no clicked signal, hence the direct call of the handler. A button that
        // is already chosen does not run its query again.
        if (!rbAll->isChecked()) {
            rbAll->setChecked(true);
            rbAllClick();
        }
        break;
    case HotKeyCurrent:
        if (!rbCurrent->isChecked()) {
            rbCurrent->setChecked(true);
            rbCurrentClick();
        }
        break;
    case HotKeyCardCopy:
        schckbxZDSCSFZ->toggle();
        break;
    default:
        break;
    }
}

void TForm1::FormClose()
{
    if (!m_hotKeys)
        return;
    for (int id = HotKeyQuery; id <= HotKeyCardCopy; ++id)
        m_hotKeys->remove(id);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TForm1::btnExitClick()
{
    // Closing comes first, so that closeEvent takes the hot keys away before quit() ends the event
    // loop.
    close();
    QCoreApplication::quit();
}

// ---- record selection -------------------------------------------------------------

bool TForm1::BuildSelect(const Condition& condition, common::rosterquery::Statement& statement)
{
    // The caller's statement is replaced on success alone. False stands both for a missing table
    // name and for a condition that could not be built, and RunWhere sorts out which message is
    // due.
    if (tableName.isEmpty())
        return false;
    auto built = common::rosterquery::BuildSelect(db.connection(), tableName, fieldMap, condition);
    if (!built)
        return false;
    statement = std::move(*built);
    return true;
}

// True means the statement ran and the grid stands on the query's current record. Without a table
// name the query is left untouched, while a condition that cannot be built closes it.
bool TForm1::RunWhere(const Condition& condition)
{
    if (tableName.isEmpty())
        return false;
    common::rosterquery::Statement statement;
    if (!BuildSelect(condition, statement)) {
        // As a statement the database rejects: the grid is empty afterwards.
        db.query().close();
        // A roster table the engine would not open is no rejected statement:
        // the operator is told why the grid stays empty.
        if (db.connection().isOpen() && db.connection().refusesTable(tableName))
            reportDbError(db.quotedTable(tableName).error());
        return false;
    }
    // A failed result and a false inside a good one are treated alike: the selection and the
    // column widths are not updated.
    const auto ran = db.RunSql(statement);
    if (!ran || !*ran)
        return false;
    showCurrentRecord();
    sdbgrd1->resizeColumnsToContents();
    return true;
}

// Moves the grid's selection to the query's current record, the opposite direction of the
// currentRowChanged handler. A closed query or a record number of 0 leaves the selection alone.
void TForm1::showCurrentRecord()
{
    const platform::db::Query& query = db.query();
    const int row = query.recNo() - 1;
    if (!query.isOpen() || row < 0)
        return;
    // The model loads its rows in portions, and a row not loaded yet has no index to select. For
    // record 250 this fetches until row 249 exists or nothing is left to fetch.
    while (row >= ds1->rowCount() && ds1->canFetchMore())
        ds1->fetchMore();
    // Keeps the operator's column; without a current cell the column is -1 and becomes 0.
    if (sdbgrd1->currentIndex().row() != row)
        sdbgrd1->setCurrentIndex(ds1->index(row, std::max(sdbgrd1->currentIndex().column(), 0)));
}

void TForm1::selectHandedOverRecord()
{
    edtKSCXaZHI->clear();
    Term term{keyColumn, Compare::Equal, keyValue.trimmed()};
    // The key column "ID" in exactly this spelling is the integer key.
    if (keyColumn == u"ID") {
        // A key that is no integer is reported and ends here, before RunWhere, so the grid keeps
        // what it showed.
        const auto id = common::rosterquery::integerValue(keyValue.trimmed());
        if (!id) {
            showConversionError(id.error());
            return;
        }
        term.value = *id;
    }
    RunWhere(Condition{{term}});
}

void TForm1::FormShow()
{
    // buildControls checks 当前, so the first show normally selects the handed-over record; with any
    // other choice the search fields and the grid stay as they are.
    if (!rbCurrent->isChecked())
        return;
    cbbKSCXaTJ->setCurrentIndex(-1);
    cbbKSCXaTJ->setEditText(QString());
    selectHandedOverRecord();
}

void TForm1::rbCurrentClick()
{
    selectHandedOverRecord();
}

void TForm1::rbAllClick()
{
    // A condition without terms sets no filter, which gives the whole table.
    RunWhere(Condition{});
    edtKSCXaZHI->clear();
}

void TForm1::btnKSCXClick()
{
    // A search belongs to neither 当前 nor 全部, so both are cleared. This happens before the checks
    // below, so an empty field or value leaves them cleared too.
    clearRadios({rbCurrent, rbAll});
    btnKSCX->setFocus();
    const QString field = cbbKSCXaTJ->currentText().trimmed();
    if (field.isEmpty()) {
        smsgdlg1.text = u"查询条件为空"_qs;
        showMessageDialog();
        return;
    }
    const QString value = edtKSCXaZHI->text().trimmed();
    if (value.isEmpty()) {
        smsgdlg1.text = u"查询值为空"_qs;
        showMessageDialog();
        return;
    }
    // Starts as a contains search with the column still open. For 编号 the whole term is replaced by
    // an exact integer comparison: 12 finds the record with id 12, while 12 under 联系方式 finds each
    // value that has 12 in it.
    Term term{QString(), Compare::Contains, value};
    if (field == u"身份证号") {
        term.column = u"zjhm"_qs;
    } else if (field == u"编号") {
        const auto id = common::rosterquery::integerValue(value);
        if (!id) {
            showConversionError(id.error());
            return;
        }
        term = Term{u"id"_qs, Compare::Equal, *id};
    } else {
        // A text that is no caption names no column: the query fails and the grid empties.
        for (const common::roster::ANALYSEFIELD& entry : fieldMap) {
            // The caption must match exactly, and the first entry that does wins.
            if (entry.CF == field) {
                term.column = entry.EF;
                break;
            }
        }
    }
    RunWhere(Condition{{term}});
}

void TForm1::cbbKSCXaTJChange()
{
    edtKSCXaZHI->clear();
    edtKSCXaZHI->setFocus();
}

void TForm1::btnQueryClick()
{
    btnQuery->setFocus();
    clearRadios({rbCurrent, rbAll});
    // No condition is built here; the selection is left to the dialog, and the quick search value
    // is cleared once it has closed.
    if (Form2)
        m_services.dialogs.showModal(*Form2);
    edtKSCXaZHI->clear();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Answering true keeps the wheel event from the table, which would otherwise scroll as well as
    // move the record.
    if (watched == sdbgrd1->viewport() && GridWindowProc(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool TForm1::GridWindowProc(QEvent* event)
{
    // With no open query the event goes on to the table's own handling.
    if (event->type() != QEvent::Wheel || !db.query().isOpen())
        return false;
    // Each turn of the wheel moves the current record by one, toward the
    // user to the next one; the ends of the records hold it.
    if (static_cast<QWheelEvent*>(event)->angleDelta().y() < 0)
        db.query().next();
    else
        db.query().prior();
    // The query moved without the grid knowing, so the selection is brought after it, loading
    // further rows where needed.
    showCurrentRecord();
    return true;
}

// ---- printing -------------------------------------------------------------------

int TForm1::SelectTemplate()
{
    const QString choice = cbbPrintTemplet->currentText().trimmed();
    if (choice.isEmpty()) {
        PrepareMessage(u"打印提示"_qs, u"请选择打印模板！"_qs, u"information"_qs, u"确定"_qs);
        showMessageDialog();
        return 0;
    }
    // Any other choice prints with the design the report holds.
    if (choice == u"模板一") {
        // The same check box that picks the template with the card copy makes frxrprt1BeforePrint
        // fill that block.
        const QString file =
            schckbxZDSCSFZ->isChecked() ? u"FastReport/QiaoxunHaveSFZ.fr3"_qs : u"FastReport/QiaoxunNoSFZ.fr3"_qs;
        auto loaded = platform::report::ReportTemplate::load(platform::paths::inProgramDir(file));
        // On failure sheetDesign keeps its former content and the 0 stops the print before
        // anything is stamped.
        if (!loaded) {
            reportDbError(loaded.error());
            return 0;
        }
        sheetDesign = std::move(*loaded);
    }
    return 1;
}

void TForm1::btnPrintClick()
{
    btnPrint->setFocus();
    // The template, the open query and the presence of records are settled before stampRecords,
    // because that call writes to the database.
    if (SelectTemplate() == 0)
        return;
    platform::db::Query& qry1 = db.query();
    if (!qry1.isOpen()) {
        reportDbError(platform::makeError(u"Cannot perform this operation on a closed dataset"_qs));
        return;
    }
    qry1.first();
    if (qry1.isEmpty()) {
        PrepareMessage(u"打印提示"_qs, u"打印记录不存在！"_qs, u"information"_qs, u"确定"_qs);
        showMessageDialog();
        return;
    }
    // The report reads the records by caption, as the query names its columns.
    SheetRecords records = readRecords(qry1);
    // Every record is stamped before the sheets are shown, printed or not;
    // the grid then shows the stamps written.
    const auto stamped = stampRecords(db, tableName, fieldMap, m_services.clock, records);
    // Runs before the result of the stamping is checked, so the grid also shows the stamps written
    // ahead of a failure.
    if (qry1.requery())
        qry1.first();
    showCurrentRecord();
    if (!stamped) {
        reportDbError(stamped.error());
        return;
    }

    // Made anew for each print, since it copies keyColumn. It is a member because the row hook
    // reaches it through this while the preview draws.
    m_fill = std::make_unique<SheetFill>(
        fieldMap,
        keyColumn,
        [this](const QString& key, QString& path) { return PhotoPathFor(key, path); },
        [this](const QString& caption, const QString& text, const QString& kind, const QString& button) {
            PrepareMessage(caption, text, kind, button);
            showMessageDialog();
        });
    frxrprt1 = std::make_unique<platform::report::Report>(sheetDesign);
    // The records are moved into the report, so neither the fields nor the rows may be read from
    // here on.
    frxrprt1->setData(std::move(records.fields), std::move(records.rows));
    frxrprt1->setRowHook([this](platform::report::Report& report, int row) { frxrprt1BeforePrint(report, row); });
    platform::report::PreviewOptions options;
    options.zoom = 1;
    options.pdfPath = printFile();
    options.files = &m_services.files;
    options.messages = &m_services.messages;
    platform::report::showPreview(*frxrprt1, m_services.dialogs, this, options);
}

void TForm1::frxrprt1BeforePrint(platform::report::Report& report, int row)
{
    if (!m_fill)
        return;
    // Read again for each sheet and set before fill(), which tests the flag as its last step.
    m_fill->setIdCardCopy(schckbxZDSCSFZ->isChecked());
    m_fill->fill(report, row);
}

} // namespace formsheet
