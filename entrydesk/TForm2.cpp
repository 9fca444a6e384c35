/*
 * Lets the operator combine one or two conditions into a where clause and shows the hits in the
 * main window. Each showing starts from empty boxes, with the second row disabled until a relation
 * is chosen. On OK the captions in the field boxes are first swapped for column names, then each
 * row is built into a statement with bound values, and the joined clause goes to TForm1. The field
 * map, database and table name are read from TForm1, which must therefore outlive the dialog. When
 * a row is incomplete, the captions are put back and the dialog stays open.
 */
#include "TForm2.h"

#include "NavigationRules.h"
#include "TForm1.h"

#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace entrydesk {

namespace {

using platform::ui::named;

const QString QueryCaption = QStringLiteral("查询提示");
// The two relation texts label the radio buttons and are also what RelationText returns, so
// btnOkClick compares against the same constants.
const QString RelationAnd = QStringLiteral("而且");
const QString RelationOr = QStringLiteral("或者");

} // namespace

TForm2::TForm2(TForm1& form1, platform::ui::MessageService& messages, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint)
    , m_form1(form1)
    , m_messages(messages)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("组合查询"));
    setModal(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("查询字段"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("操作符"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("查询值"), this), 0, 2);

    const auto fieldBox = [this](const char* name) {
        auto* box = named<QComboBox>(this, name);
        // ValidateAndSwapFields writes column names into these boxes, and setEditText works only
        // on an editable box. Typed text can also be a column name; NoInsert keeps it out of the
        // list.
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumContentsLength(10);
        return box;
    };
    // The operator boxes take no other text than their six entries.
    const auto operatorBox = [this](const char* name) {
        auto* box = named<QComboBox>(this, name);
        box->addItems({u"="_qs, u"LIKE"_qs, u">"_qs, u"<"_qs, u">="_qs, u"<="_qs});
        return box;
    };
    cbbSelectContent1 = fieldBox("cbbSelectContent1");
    cbbSelectCondition1 = operatorBox("cbbSelectCondition1");
    edtCompareContent1 = named<QLineEdit>(this, "edtCompareContent1");
    cbbSelectContent2 = fieldBox("cbbSelectContent2");
    cbbSelectCondition2 = operatorBox("cbbSelectCondition2");
    edtCompareContent2 = named<QLineEdit>(this, "edtCompareContent2");
    grid->addWidget(cbbSelectContent1, 1, 0);
    grid->addWidget(cbbSelectCondition1, 1, 1);
    grid->addWidget(edtCompareContent1, 1, 2);

    rbAnd = named<QRadioButton>(this, "rbAnd");
    rbAnd->setText(RelationAnd);
    rbOr = named<QRadioButton>(this, "rbOr");
    rbOr->setText(RelationOr);
    auto* relation = new QHBoxLayout;
    relation->addWidget(rbAnd);
    relation->addWidget(rbOr);
    relation->addStretch(1);
    grid->addLayout(relation, 2, 0, 1, 3);

    grid->addWidget(cbbSelectContent2, 3, 0);
    grid->addWidget(cbbSelectCondition2, 3, 1);
    grid->addWidget(edtCompareContent2, 3, 2);

    btnOk = named<QPushButton>(this, "btnOk");
    btnOk->setText(QStringLiteral("确定"));
    btnCancle = named<QPushButton>(this, "btnCancle");
    btnCancle->setText(QStringLiteral("退出"));
    // Enter acts only in the value boxes, through their own handlers.
    for (QPushButton* button : {btnOk, btnCancle}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancle);
    grid->addLayout(buttons, 4, 0, 1, 3);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancle, &QPushButton::clicked, this, [this] { btnCancleClick(); });
    // A radio button's click handler runs when the operator checks it.
    connect(rbAnd, &QRadioButton::clicked, this, [this] { rbAndClick(); });
    connect(rbOr, &QRadioButton::clicked, this, [this] { rbOrClick(); });
    connect(edtCompareContent1, &QLineEdit::returnPressed, this, [this] { edtCompareContent1KeyDown(); });
    connect(edtCompareContent2, &QLineEdit::returnPressed, this, [this] { edtCompareContent2KeyDown(); });
}

// Spontaneous show events come from the window system, for instance when a minimized window is
// restored. Resetting on those would wipe a half-entered query, so only a show from the program
// itself calls FormShow.
void TForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    // QDialog would close the dialog on Escape, so the key is accepted here and not passed on.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Puts the dialog back to its starting state. The field lists are refilled from the map each time,
// so a changed map shows up at the next opening.
void TForm2::FormShow()
{
    for (QComboBox* box : {cbbSelectContent1, cbbSelectContent2}) {
        box->clear();
        for (const common::roster::ANALYSEFIELD& entry : m_form1.fieldMap)
            box->addItem(entry.CF);
        // Adding the first item to an empty combo box selects it, so the selection is taken back
        // to leave the field unchosen.
        box->setCurrentIndex(-1);
        box->setEditText(QString());
    }
    edtCompareContent1->clear();
    edtCompareContent2->clear();
    cbbSelectCondition1->setCurrentIndex(0);
    cbbSelectCondition2->setCurrentIndex(0);
    // The second row opens only through rbAndClick or rbOrClick, since a second condition needs a
    // relation to join it.
    setRowTwoEnabled(false);
    // Cleared together, the exclusive group lets go of both.
    rbAnd->setAutoExclusive(false);
    rbOr->setAutoExclusive(false);
    rbAnd->setChecked(false);
    rbOr->setChecked(false);
    rbAnd->setAutoExclusive(true);
    rbOr->setAutoExclusive(true);
}

void TForm2::setRowTwoEnabled(bool enabled)
{
    cbbSelectContent2->setEnabled(enabled);
    cbbSelectCondition2->setEnabled(enabled);
    edtCompareContent2->setEnabled(enabled);
}

void TForm2::rbAndClick()
{
    setRowTwoEnabled(true);
}

void TForm2::rbOrClick()
{
    setRowTwoEnabled(true);
}

void TForm2::edtCompareContent1KeyDown()
{
    btnOk->click();
}

void TForm2::edtCompareContent2KeyDown()
{
    btnOk->click();
}

void TForm2::btnCancleClick()
{
    close();
}

void TForm2::showMessage(const QString& text)
{
    prepareMessage(smsgdlg1, QueryCaption, text, u"information"_qs, u"确定"_qs);
    showMessageDialog(m_messages, smsgdlg1, this);
}

// Both boxes are swapped, even when the second row is disabled. A text that matches no caption
// stays as typed, which lets a column name pass through. One filled box is enough here; an empty
// first field is refused later by BuildCondition.
bool TForm2::ValidateAndSwapFields()
{
    if (cbbSelectContent1->currentText().trimmed().isEmpty() && cbbSelectContent2->currentText().trimmed().isEmpty()) {
        showMessage(u"请选择字段并填入相应的内容，以方便查找！"_qs);
        return false;
    }
    for (QComboBox* box : {cbbSelectContent1, cbbSelectContent2}) {
        const QString text = box->currentText().trimmed();
        if (text.isEmpty())
            continue;
        for (const common::roster::ANALYSEFIELD& entry : m_form1.fieldMap) {
            if (entry.CF == text) {
                box->setEditText(entry.EF);
                // The first entry with the caption wins, so for duplicate captions the order of
                // the field map decides the column.
                break;
            }
        }
    }
    return true;
}

int TForm2::CaptionOfColumn(const QString& column, QString& caption) const
{
    if (column.isEmpty())
        return -1;
    for (const common::roster::ANALYSEFIELD& entry : m_form1.fieldMap) {
        if (entry.EF == column) {
            caption = entry.CF;
            return 0;
        }
    }
    return 1;
}

bool TForm2::IsNumericField(const QString& column, bool& numeric) const
{
    for (const common::roster::ANALYSEFIELD& entry : m_form1.fieldMap) {
        if (entry.EF == column) {
            numeric = entry.flag == 1;
            return true;
        }
    }
    numeric = false;
    return false;
}

// Undoes the swap of ValidateAndSwapFields when a row is refused, so the operator goes on with
// captions. A text that is no column in the field map stays as it is.
void TForm2::fieldsBackToCaptions()
{
    for (QComboBox* box : {cbbSelectContent1, cbbSelectContent2}) {
        QString caption;
        if (CaptionOfColumn(box->currentText().trimmed(), caption) == 0)
            box->setEditText(caption);
    }
}

int TForm2::BuildCondition(const QString& field,
                           const QString& op,
                           const QString& value,
                           QComboBox* fieldBox,
                           QLineEdit* valueBox,
                           Statement& condition)
{
    if (field.isEmpty()) {
        showMessage(u"查询字段为空，请选择查询字段!"_qs);
        return 1;
    }
    if (value.isEmpty()) {
        QString caption;
        CaptionOfColumn(field, caption);
        fieldBox->setEditText(caption);
        valueBox->setFocus();
        showMessage(u"请输入查询值!"_qs);
        return 2;
    }
    // LIKE compares text patterns, so its value is treated as text even for a numeric column; the
    // map is asked only for the other operators.
    bool numeric = false;
    if (op != u"LIKE")
        IsNumericField(field, numeric);
    // A field that is no column of the roster, or a value that is no number
    // for a numeric column, gives a condition that cannot run.
    auto built = comparison(m_form1.db, m_form1.tableName, field, op, value, numeric);
    // A failed comparison leaves an empty statement but still returns 0. Callers have to test
    // condition.sql as well as the return code.
    condition = built ? *built : Statement{};
    return 0;
}

bool TForm2::BuildFirstCondition(Statement& condition)
{
    return buildRow(cbbSelectContent1, cbbSelectCondition1, edtCompareContent1, condition);
}

bool TForm2::BuildSecondCondition(Statement& condition)
{
    return buildRow(cbbSelectContent2, cbbSelectCondition2, edtCompareContent2, condition);
}

// Takes the trimmed texts of one row and folds the nonzero codes of BuildCondition into false; the
// message has been shown by then.
bool TForm2::buildRow(QComboBox* field, QComboBox* op, QLineEdit* value, Statement& condition)
{
    return BuildCondition(field->currentText().trimmed(),
                          op->currentText().trimmed(),
                          value->text().trimmed(),
                          field,
                          value,
                          condition) == 0;
}

bool TForm2::RelationText(QString& relation) const
{
    if (rbOr->isChecked())
        relation = RelationOr;
    else if (rbAnd->isChecked())
        relation = RelationAnd;
    else
        return false;
    return true;
}

void TForm2::btnOkClick()
{
    if (!ValidateAndSwapFields())
        return;
    Statement first;
    if (!BuildFirstCondition(first)) {
        fieldsBackToCaptions();
        return;
    }
    // Once " where " is in front, the text is no longer empty even if the condition is, so
    // runnable records that separately. Values are appended in the order of their conditions to
    // match the placeholders: conditions A and B joined by or give " where A or B order by id",
    // with the values of A before those of B.
    Statement where{u" where "_qs + first.sql, first.values};
    bool runnable = !first.sql.isEmpty();
    QString relation;
    // With neither radio button checked, the second row is ignored and the first condition runs
    // alone.
    if (RelationText(relation)) {
        Statement second;
        if (!BuildSecondCondition(second)) {
            fieldsBackToCaptions();
            return;
        }
        runnable = runnable && !second.sql.isEmpty();
        where.sql += (relation == RelationOr ? u" or "_qs : u" and "_qs) + second.sql;
        where.values += second.values;
    }
    where.sql += u" order by id"_qs;
    if (!runnable) {
        // Refused before it reached the database, as the database would refuse it.
        showMessage(u"查询规则有误!"_qs);
        close();
        return;
    }
    if (ApplyWhere(where))
        close();
}

// True means the dialog may close, not that the query worked: a failed query shows its message and
// still returns true. Only an empty condition gives false.
bool TForm2::ApplyWhere(const Statement& condition)
{
    if (condition.sql.isEmpty())
        return false;
    if (const auto shown = m_form1.showQueryHits(condition); !shown)
        showMessage(u"查询规则有误!"_qs);
    return true;
}

} // namespace entrydesk
