/*
 * Builds a modal dialog that turns up to two rows of field, operator and value into a Condition
 * and hands it to the caller to run. Each showing blanks the rows and refills the field boxes with
 * the captions of the caller's field map. OK first replaces captions by column names in the boxes
 * themselves, then builds one term, and a second when a relation is checked. Since the boxes hold
 * column names during that work, a step that fails puts the captions back and leaves the dialog
 * open.
 */
#include "TForm2.h"

#include "QueryCaller.h"

#include "platform/ui/AppShortcuts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace common::rosterforms {

namespace {

using common::rosterquery::Compare;
using common::rosterquery::Condition;
using common::rosterquery::Relation;
using common::rosterquery::Term;
using platform::ui::clearRadios;
using platform::ui::named;

constexpr int HotKeyCancel = 4103;

const QString MessageCaption = QStringLiteral("查询提示");

} // namespace

TForm2::TForm2(platform::ui::MessageService& messages, QueryCaller& caller, EscapeKey escape, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint)
    , m_messages(messages)
    , m_caller(caller)
    , m_escape(escape)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(u"组合查询"_qs);
    setFixedSize(520, 200);
    // The controls must exist before the handlers are connected, because the connections use the
    // button pointers set here.
    buildControls();
    connectHandlers();
}

TForm2::~TForm2() = default;

void TForm2::buildControls()
{
    (new QLabel(u"查询字段"_qs, this))->setGeometry(20, 12, 150, 22);
    (new QLabel(u"操作符"_qs, this))->setGeometry(180, 12, 90, 22);
    (new QLabel(u"查询值"_qs, this))->setGeometry(280, 12, 220, 22);

    // These texts must be the ones compareOf recognises, as BuildCondition takes an unknown one
    // for "=". The first entry is the one FormShow selects, so it is also the default comparison.
    const QStringList operators{u"="_qs, u"LIKE"_qs, u">"_qs, u"<"_qs, u">="_qs, u"<="_qs};
    // Both rows use the x positions of the headings above (20, 180 and 280); only y differs, 38
    // for the first row and 104 for the second.
    const auto row = [&](const char* field, const char* op, const char* value, int y) {
        auto* fieldBox = named<QComboBox>(this, field, {20, y, 150, 26});
        fieldBox->setEditable(true);
        // Text typed by the user is not added to the list on Enter, so the list keeps to the field
        // map's captions.
        fieldBox->setInsertPolicy(QComboBox::NoInsert);
        // The operator box takes only its own entries.
        auto* opBox = named<QComboBox>(this, op, {180, y, 90, 26});
        opBox->addItems(operators);
        auto* valueBox = named<QLineEdit>(this, value, {280, y, 220, 26});
        return std::tuple{fieldBox, opBox, valueBox};
    };
    std::tie(cbbSelectContent1, cbbSelectCondition1, edtCompareContent1) =
        row("cbbSelectContent1", "cbbSelectCondition1", "edtCompareContent1", 38);
    rbAnd = named<QRadioButton>(this, "rbAnd", {20, 74, 80, 24});
    rbAnd->setText(u"而且"_qs);
    rbOr = named<QRadioButton>(this, "rbOr", {110, 74, 80, 24});
    rbOr->setText(u"或者"_qs);
    std::tie(cbbSelectContent2, cbbSelectCondition2, edtCompareContent2) =
        row("cbbSelectContent2", "cbbSelectCondition2", "edtCompareContent2", 104);

    btnOk = named<QPushButton>(this, "btnOk", {300, 156, 95, 30});
    btnOk->setText(u"确定"_qs);
    btnCancle = named<QPushButton>(this, "btnCancle", {405, 156, 95, 30});
    btnCancle->setText(u"退出"_qs);
    // Enter and Esc act through the key handlers of the boxes, not as the
    // dialog's default keys.
    for (QPushButton* button : {btnOk, btnCancle}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    for (QWidget* box : std::initializer_list<QWidget*>{cbbSelectContent1,
                                                        cbbSelectContent2,
                                                        cbbSelectCondition1,
                                                        cbbSelectCondition2,
                                                        edtCompareContent1,
                                                        edtCompareContent2,
                                                        rbAnd,
                                                        rbOr})
        box->installEventFilter(this);
    // Keys typed into an editable box reach its line edit first.
    cbbSelectContent1->lineEdit()->installEventFilter(this);
    cbbSelectContent2->lineEdit()->installEventFilter(this);
}

void TForm2::connectHandlers()
{
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancle, &QPushButton::clicked, this, [this] { btnCancleClick(); });
    connect(rbAnd, &QRadioButton::clicked, this, [this] { rbAndClick(); });
    connect(rbOr, &QRadioButton::clicked, this, [this] { rbOrClick(); });
}

// Returning true consumes the key, so neither the box nor the dialog acts on it a second time. The
// keys go through click() and thus take the same path as the mouse.
bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool valueBox = watched == edtCompareContent1 || watched == edtCompareContent2;
        if (key == Qt::Key_Escape && m_escape == EscapeKey::Cancels) {
            btnCancle->click();
            return true;
        }
        if (valueBox && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            btnOk->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog rejects itself on Escape. Accepting the key here stops that when Escape is to do
// nothing; otherwise the base class handles it.
void TForm2::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_escape == EscapeKey::Ignored) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- showing and closing -----------------------------------------------------------

void TForm2::showEvent(QShowEvent* event)
{
    // Centres the dialog on the usable part of its screen. With an area from (0, 0) to (1919,
    // 1039) the centre is (959, 519), the centre of the 520 by 200 dialog is (259, 99), and the
    // dialog moves to (700, 420).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
    FormShow();
}

// OK, the exit button and the window's close button all end in a hide, so the hot key is given up
// whichever of them ends the dialog.
void TForm2::hideEvent(QHideEvent* event)
{
    FormClose();
    QDialog::hideEvent(event);
}

void TForm2::FormShow()
{
    // The captions are read at each showing and not in the constructor, so a field map filled
    // after the dialog was created is picked up.
    QStringList captions;
    for (const common::roster::ANALYSEFIELD& entry : m_caller.queryFieldMap())
        captions << entry.CF;
    for (QComboBox* box : {cbbSelectContent1, cbbSelectContent2}) {
        box->clear();
        box->addItems(captions);
        // Adding items to an empty combo box makes the first one current, which would preselect a
        // field; index -1 and an empty text leave the row blank.
        box->setCurrentIndex(-1);
        box->setEditText(QString());
    }
    edtCompareContent1->clear();
    edtCompareContent2->clear();
    cbbSelectCondition1->setCurrentIndex(0);
    cbbSelectCondition2->setCurrentIndex(0);
    enableSecondRow(false);
    // A relation still checked from the last showing would make btnOkClick demand a second term
    // while that row is disabled.
    clearRadios({rbAnd, rbOr});
    if (m_escape != EscapeKey::Cancels)
        return;
    // The object is created at the first showing that needs it and then kept, so its signal is
    // connected once; connecting at each showing would run WMHotKey several times for one key
    // press.
    if (!m_hotKeys) {
        m_hotKeys = new platform::ui::AppShortcuts(this);
        connect(m_hotKeys, &platform::ui::AppShortcuts::activated, this, [this](int id) { WMHotKey(id); });
    }
    m_hotKeys->add(HotKeyCancel, QKeySequence(Qt::Key_Escape));
}

void TForm2::FormClose()
{
    // Stays null when Escape is ignored, since FormShow then returns before creating it.
    if (m_hotKeys)
        m_hotKeys->remove(HotKeyCancel);
}

void TForm2::WMHotKey(int id)
{
    if (id == HotKeyCancel)
        btnCancle->click();
}

void TForm2::btnCancleClick()
{
    reject();
}

void TForm2::enableSecondRow(bool enabled)
{
    for (QWidget* control : std::initializer_list<QWidget*>{cbbSelectContent2, cbbSelectCondition2, edtCompareContent2})
        control->setEnabled(enabled);
}

void TForm2::rbAndClick()
{
    enableSecondRow(true);
}

void TForm2::rbOrClick()
{
    enableSecondRow(true);
}

// ---- the condition ------------------------------------------------------------

void TForm2::inform(const QString& text)
{
    prepareMessage(smsgdlg1, MessageCaption, text, u"information"_qs, u"确定"_qs);
    m_messages.show(smsgdlg1, this);
}

// One named field in either row is enough to pass; whether the row actually used has its field is
// left to BuildCondition. With a map entry of caption "A" and column "b", a typed " A " becomes
// "b". If captions repeat, the first entry wins.
bool TForm2::ValidateAndSwapFields()
{
    if (cbbSelectContent1->currentText().trimmed().isEmpty() && cbbSelectContent2->currentText().trimmed().isEmpty()) {
        inform(u"请选择字段并填入相应的内容，以方便查找！"_qs);
        return false;
    }
    for (QComboBox* box : {cbbSelectContent1, cbbSelectContent2}) {
        const QString text = box->currentText().trimmed();
        if (text.isEmpty())
            continue;
        // A text that is no caption stays as typed.
        for (const common::roster::ANALYSEFIELD& entry : m_caller.queryFieldMap()) {
            if (entry.CF == text) {
                box->setEditText(entry.EF);
                break;
            }
        }
    }
    return true;
}

// The match is exact, including case, and the first entry wins when several share a column. The
// caption is written only when 0 is returned.
int TForm2::CaptionOfColumn(const QString& column, QString& caption) const
{
    if (column.isEmpty())
        return -1;
    for (const common::roster::ANALYSEFIELD& entry : m_caller.queryFieldMap()) {
        if (entry.EF == column) {
            caption = entry.CF;
            return 0;
        }
    }
    return 1;
}

// The answer is in numeric; the return value is true in every case. A column outside the field map
// gives 0, so its value is compared as text.
bool TForm2::IsNumericField(const QString& column, int& numeric) const
{
    numeric = 0;
    for (const common::roster::ANALYSEFIELD& entry : m_caller.queryFieldMap()) {
        if (entry.EF == column) {
            numeric = entry.flag;
            break;
        }
    }
    return true;
}

// Reverses the swap of ValidateAndSwapFields. Text that matches no column stays as it is, so free
// text and a box BuildCondition has already restored are normally unaffected.
void TForm2::showCaptionsAgain()
{
    for (QComboBox* box : {cbbSelectContent1, cbbSelectContent2}) {
        QString caption;
        if (CaptionOfColumn(box->currentText().trimmed(), caption) == 0)
            box->setEditText(caption);
    }
}

// The two boxes are used only to restore the caption and set the focus when the value is empty.
// The term is written only when 0 is returned.
int TForm2::BuildCondition(
    const QString& field, const QString& op, const QString& value, QComboBox* fieldBox, QLineEdit* valueBox, Term& term)
{
    if (field.isEmpty()) {
        inform(u"查询字段为空，请选择查询字段!"_qs);
        return 1;
    }
    const Compare compare = common::rosterquery::compareOf(op).value_or(Compare::Equal);
    // LIKE matches text, so this returns before the numeric lookup and the term's numeric flag
    // stays false even for a numeric column. An empty value falls through to the check below, as
    // LIKE with nothing to look for would match any text.
    if (compare == Compare::Contains && !value.isEmpty()) {
        term = Term{field, Compare::Contains, value};
        return 0;
    }
    if (value.isEmpty()) {
        QString caption;
        // The caption goes back before the message appears, so the column name is not left showing
        // behind it. A field unknown to the map is cleared.
        fieldBox->setEditText(CaptionOfColumn(field, caption) == 0 ? caption : QString());
        valueBox->setFocus();
        inform(u"请输入查询值!"_qs);
        return 2;
    }
    int numeric = 0;
    IsNumericField(field, numeric);
    // Only a flag of exactly 1 makes the comparison numeric. The value remains text here: "12" is
    // stored as typed and converted when the SQL is built.
    term = Term{field, compare, value, numeric == 1};
    return 0;
}

bool TForm2::buildRow(QComboBox* field, QComboBox* op, QLineEdit* value, Term& term)
{
    return BuildCondition(field->currentText().trimmed(),
                          op->currentText().trimmed(),
                          value->text().trimmed(),
                          field,
                          value,
                          term) == 0;
}

bool TForm2::BuildFirstCondition(Term& term)
{
    return buildRow(cbbSelectContent1, cbbSelectCondition1, edtCompareContent1, term);
}

bool TForm2::BuildSecondCondition(Term& term)
{
    return buildRow(cbbSelectContent2, cbbSelectCondition2, edtCompareContent2, term);
}

// btnOkClick compares this text to choose between Or and And, so the wording must be changed in
// both places together.
bool TForm2::RelationText(QString& relation) const
{
    if (rbOr->isChecked())
        relation = u"或者"_qs;
    else if (rbAnd->isChecked())
        relation = u"而且"_qs;
    else
        return false;
    return true;
}

// Returns true even after the message, so a query that fails also closes the dialog.
bool TForm2::ApplyWhere(const Condition& condition)
{
    if (!m_caller.RunWhere(condition))
        inform(u"查询规则有误!"_qs);
    return true;
}

void TForm2::btnOkClick()
{
    if (!ValidateAndSwapFields())
        return;
    Condition condition;
    Term first;
    if (!BuildFirstCondition(first)) {
        showCaptionsAgain();
        return;
    }
    condition.terms << first;
    // The checked relation decides whether the second row counts, not what the row contains. Once
    // a relation is checked, an incomplete second row stops the whole query.
    if (QString relation; RelationText(relation)) {
        Term second;
        if (!BuildSecondCondition(second)) {
            showCaptionsAgain();
            return;
        }
        condition.terms << second;
        condition.relation = relation == u"或者" ? Relation::Or : Relation::And;
    }
    // The field boxes still hold column names when the dialog closes; the next FormShow clears
    // them.
    if (ApplyWhere(condition))
        accept();
}

} // namespace common::rosterforms
