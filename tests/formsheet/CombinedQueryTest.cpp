/*
 * Plays an operator in the combined query dialog and checks which records the window then shows.
 * Each test queues its actions as a step for the next dialog, presses the window's query button,
 * and reads the dialog's state or result together with the names in the grid. The cases cover
 * conditions that select records, conditions the database refuses, incomplete rows, the state at
 * each opening and the keys. The records come from the fixture, and every test runs on both roster
 * kinds.
 */
#include "tests/formsheet/SheetWindowFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTest>

#include <functional>

namespace formsheet::testing {

namespace {

// One row of the dialog as the operator fills it.
struct Row
{
    QString field;
    // The default matches the operator a fresh dialog shows, so an omitted Row stands for a second
    // row left untouched.
    QString op = QStringLiteral("=");
    QString value;
};

class CombinedQueryTest : public SheetWindow
{
protected:
    void SetUp() override
    {
        SheetWindow::SetUp();
        start();
    }

    // Opens the dialog from "查询[Q]", lets `act` play the operator, and
    // gives the dialog's result.
    int query(const std::function<void(TForm2&)>& act)
    {
        // The step must be queued before the click, because the dialog opens and closes within it.
        // An open dialog can report 0, which equals Rejected, so a dialog left visible is given as
        // -1; the same -1 remains if no dialog opened.
        int result = -1;
        m_dialogs.next([&](QDialog& dialog) {
            act(static_cast<TForm2&>(dialog));
            result = dialog.isVisible() ? -1 : dialog.result();
            return dialog.result();
        });
        m_form->btnQuery->click();
        return result;
    }

    static void fill(QComboBox* field, QComboBox* op, QLineEdit* value, const Row& row)
    {
        field->setEditText(row.field);
        op->setCurrentText(row.op);
        value->setText(row.value);
    }

    // Fills the rows (a second row with its relation) and clicks OK.
    int query(const Row& first, const QString& relation = {}, const Row& second = {})
    {
        // The relation is chosen before the second row is filled, as an operator has to, since
        // that row is off until then. The second row is filled even without a relation, which lets
        // a case check that it is ignored.
        return query([&](TForm2& d) {
            fill(d.cbbSelectContent1, d.cbbSelectCondition1, d.edtCompareContent1, first);
            if (relation == u"而且")
                d.rbAnd->click();
            else if (relation == u"或者")
                d.rbOr->click();
            fill(d.cbbSelectContent2, d.cbbSelectCondition2, d.edtCompareContent2, second);
            d.btnOk->click();
        });
    }
};

TEST_P(CombinedQueryTest, ConditionsSelectRecords)
{
    struct Case
    {
        const char* name;
        Row first;
        QString relation;
        Row second;
        QStringList expected;
    };
    // Some names hold characters that mean something in SQL. As wildcards, % would match every
    // name and _ every name with a character in it, so a single match proves that they are
    // compared as text. Number 3 is entered with blanks around it, and a column name works in
    // place of its caption, also in upper case.
    const Case cases[] = {
        {"name contains", {u"姓名"_qs, u"LIKE"_qs, u"张"_qs}, {}, {}, {u"张三"_qs, u"张小"_qs}},
        {"contains % itself", {u"姓名"_qs, u"LIKE"_qs, u"%"_qs}, {}, {}, {u"李%四"_qs}},
        {"contains _ itself", {u"姓名"_qs, u"LIKE"_qs, u"_"_qs}, {}, {}, {u"王_五"_qs}},
        {"apostrophe as text", {u"姓名"_qs, u"="_qs, u"O'Brien"_qs}, {}, {}, {u"O'Brien"_qs}},
        {"numeric entry 0", {u"编号"_qs, u"="_qs, u" 3 "_qs}, {}, {}, {u"王_五"_qs}},
        {"numeric entry 0 from", {u"编号"_qs, u">="_qs, u"4"_qs}, {}, {}, {u"O'Brien"_qs, u"张小"_qs}},
        {"column name typed", {u"XM"_qs, u"="_qs, u"张三"_qs}, {}, {}, {u"张三"_qs}},
        {"and", {u"年龄"_qs, u"="_qs, u"30"_qs}, u"而且"_qs, {u"身份证号"_qs, u"LIKE"_qs, u"4101"_qs}, {u"张三"_qs}},
        {"or",
         {u"年龄"_qs, u"="_qs, u"30"_qs},
         u"或者"_qs,
         {u"身份证号"_qs, u"LIKE"_qs, u"4101"_qs},
         {u"张三"_qs, u"王_五"_qs, u"O'Brien"_qs, u"张小"_qs}},
        {"second row ignored without a relation",
         {u"姓名"_qs, u"LIKE"_qs, u"王"_qs},
         {},
         {u"xm"_qs, u"="_qs, u"x"_qs},
         {u"王_五"_qs}},
    };
    for (const Case& c : cases) {
        // Selecting the current record first gives each case the same start and a checked button,
        // so the checks below show that the query itself unchecks it.
        m_form->rbCurrent->click();
        EXPECT_EQ(query(c.first, c.relation, c.second), QDialog::Accepted) << c.name;
        EXPECT_EQ(gridNames(), c.expected) << c.name;
        EXPECT_FALSE(m_form->rbCurrent->isChecked()) << c.name;
        EXPECT_FALSE(m_form->rbAll->isChecked()) << c.name;
    }
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_P(CombinedQueryTest, ConditionsTheDatabaseCannotRunCloseTheDialogWithAMessage)
{
    // An unknown field, a word where a number belongs, and SQL text typed as a field. Spliced into
    // a statement, the third would be true for each record that has a name; here it must end like
    // the other two, with the message and an empty grid.
    const Row rows[] = {
        {u"no such field"_qs, u"="_qs, u"1"_qs},
        {u"编号"_qs, u"="_qs, u"abc"_qs},
        {u"xm = xm or 1=1 --"_qs, u"="_qs, u"1"_qs},
    };
    for (const Row& row : rows) {
        m_messages.clear();
        // The dialog closes as accepted even when the query fails; the failure is told by the
        // message and the empty grid.
        EXPECT_EQ(query(row), QDialog::Accepted) << row.field.toStdString();
        ASSERT_EQ(m_messages.shown().size(), 1u);
        EXPECT_EQ(m_messages.last().text, u"查询规则有误!"_qs);
        EXPECT_EQ(m_messages.last().caption, u"查询提示"_qs);
        EXPECT_EQ(m_messages.last().icon, platform::ui::MessageIcon::Information);
        EXPECT_EQ(m_messages.last().buttonTexts, QStringList{u"确定"_qs});
        EXPECT_EQ(gridNames(), QStringList{});
    }
}

TEST_P(CombinedQueryTest, MissingFieldsAndValuesKeepTheDialogOpen)
{
    struct Case
    {
        const char* name;
        Row first;
        QString relation;
        Row second;
        const char* message;
        const char* field1After; // the field boxes show captions again
        const char* field2After;
    };
    // Fields are checked before values: the second row with neither gets the message about the
    // field. A value of blanks counts as empty, and a field text that fits no caption is gone from
    // the box afterwards.
    const Case cases[] = {
        {"both fields empty",
         {QString(), u"="_qs, u"1"_qs},
         {},
         {QString(), u"="_qs, u"2"_qs},
         "请选择字段并填入相应的内容，以方便查找！",
         "",
         ""},
        {"first field empty",
         {QString(), u"="_qs, u"1"_qs},
         u"而且"_qs,
         {u"姓名"_qs, u"="_qs, u"2"_qs},
         "查询字段为空，请选择查询字段!",
         "",
         "姓名"},
        {"second field empty with a relation",
         {u"年龄"_qs, u"="_qs, u"30"_qs},
         u"而且"_qs,
         {},
         "查询字段为空，请选择查询字段!",
         "年龄",
         ""},
        {"first value empty", {u"姓名"_qs, u"LIKE"_qs, u" "_qs}, {}, {}, "请输入查询值!", "姓名", ""},
        {"second value empty",
         {u"姓名"_qs, u"="_qs, u"x"_qs},
         u"或者"_qs,
         {u"身份证号"_qs, u">"_qs, QString()},
         "请输入查询值!",
         "姓名",
         "身份证号"},
        {"no caption, no value", {u"nosuch"_qs, u"="_qs, QString()}, {}, {}, "请输入查询值!", "", ""},
    };
    for (const Case& c : cases) {
        m_messages.clear();
        int queries = 0;
        QString field1;
        QString field2;
        query([&](TForm2& d) {
            fill(d.cbbSelectContent1, d.cbbSelectCondition1, d.edtCompareContent1, c.first);
            if (c.relation == u"而且")
                d.rbAnd->click();
            else if (c.relation == u"或者")
                d.rbOr->click();
            fill(d.cbbSelectContent2, d.cbbSelectCondition2, d.edtCompareContent2, c.second);
            // The statement text is compared around the click, so a changed one reveals that a
            // query ran although the rows were incomplete.
            const QString sql = m_form->db.query().sql();
            d.btnOk->click();
            queries += m_form->db.query().sql() != sql;
            EXPECT_TRUE(d.isVisible()) << c.name;
            field1 = d.cbbSelectContent1->currentText();
            field2 = d.cbbSelectContent2->currentText();
            // The boxes are read first, then the dialog is cancelled, since OK has left it open
            // and the step has to end it.
            d.btnCancle->click();
        });
        ASSERT_EQ(m_messages.shown().size(), 1u) << c.name;
        EXPECT_EQ(m_messages.last().text, QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(m_messages.last().caption, u"查询提示"_qs) << c.name;
        EXPECT_EQ(queries, 0) << c.name;
        EXPECT_EQ(field1, QString::fromUtf8(c.field1After)) << c.name;
        EXPECT_EQ(field2, QString::fromUtf8(c.field2After)) << c.name;
        EXPECT_EQ(gridNames(), QStringList{u"李%四"_qs}) << c.name << ": the records stay";
    }
}

TEST_P(CombinedQueryTest, EachShowingStartsFromEmptyRowsWithTheSecondRowOff)
{
    // The matches of both rows come in record order, not grouped by row: the name matching the
    // second row stands between the two matching the first.
    query(Row{u"姓名"_qs, u"LIKE"_qs, u"张"_qs}, u"或者"_qs, Row{u"姓名"_qs, u"LIKE"_qs, u"王"_qs});
    EXPECT_EQ(gridNames(), (QStringList{u"张三"_qs, u"王_五"_qs, u"张小"_qs}));
    query([](TForm2& d) {
        EXPECT_EQ(d.cbbSelectContent1->count(), common::roster::FieldMapSize);
        EXPECT_EQ(d.cbbSelectContent1->itemText(0), u"编号"_qs);
        EXPECT_EQ(d.cbbSelectContent2->itemText(2), u"身份证号"_qs);
        for (QComboBox* box : {d.cbbSelectContent1, d.cbbSelectContent2})
            EXPECT_TRUE(box->currentText().isEmpty());
        for (QComboBox* box : {d.cbbSelectCondition1, d.cbbSelectCondition2})
            EXPECT_EQ(box->currentText(), u"="_qs);
        EXPECT_TRUE(d.edtCompareContent1->text().isEmpty());
        // Qt does not let a click uncheck a radio button in an exclusive group, so the dialog has
        // to clear the relation itself when it opens again.
        EXPECT_FALSE(d.rbAnd->isChecked() || d.rbOr->isChecked());
        EXPECT_FALSE(d.cbbSelectContent2->isEnabled());
        EXPECT_FALSE(d.edtCompareContent2->isEnabled());
        EXPECT_TRUE(d.edtCompareContent1->isEnabled());
        d.rbAnd->click();
        EXPECT_TRUE(d.cbbSelectCondition2->isEnabled());
        EXPECT_EQ(d.findChildren<QShortcut*>().size(), 1) << "Esc is a hot key while the dialog is open";
        d.btnCancle->click();
        EXPECT_TRUE(d.findChildren<QShortcut*>().isEmpty());
    });
}

TEST_P(CombinedQueryTest, KeysOfTheBoxes)
{
    m_form->edtKSCXaZHI->setText(u"typed"_qs);
    // Esc in a value box closes the dialog and the records stay; Enter runs the query.
    const auto keyInValueBox = [this](Qt::Key key) {
        return query([key](TForm2& d) {
            d.cbbSelectContent1->setEditText(u"姓名"_qs);
            d.edtCompareContent1->setText(u"张三"_qs);
            QTest::keyClick(d.edtCompareContent1, key);
        });
    };
    EXPECT_EQ(keyInValueBox(Qt::Key_Escape), QDialog::Rejected);
    EXPECT_EQ(gridNames(), QStringList{u"李%四"_qs});
    // The text typed before is gone after the dialog was used, even though it was cancelled.
    EXPECT_TRUE(m_form->edtKSCXaZHI->text().isEmpty());
    EXPECT_EQ(keyInValueBox(Qt::Key_Return), QDialog::Accepted);
    EXPECT_EQ(gridNames(), QStringList{u"张三"_qs});

    // Esc in a field box, an operator box or a radio button, and the hot key.
    const std::function<void(TForm2&)> escapes[] = {
        [](TForm2& d) { QTest::keyClick(d.cbbSelectContent1->lineEdit(), Qt::Key_Escape); },
        [](TForm2& d) { QTest::keyClick(d.cbbSelectCondition1, Qt::Key_Escape); },
        [](TForm2& d) { QTest::keyClick(d.rbOr, Qt::Key_Escape); },
        [](TForm2& d) { d.WMHotKey(4103); },
    };
    for (const auto& escape : escapes) {
        // The name 王 with the default = would match no record, so an unchanged 张三 in the grid
        // shows that none of these keys ran the query.
        EXPECT_EQ(query([&](TForm2& d) {
                      d.cbbSelectContent1->setEditText(u"姓名"_qs);
                      d.edtCompareContent1->setText(u"王"_qs);
                      escape(d);
                  }),
                  QDialog::Rejected);
        EXPECT_EQ(gridNames(), QStringList{u"张三"_qs});
    }
    EXPECT_TRUE(m_messages.shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Backends,
                         CombinedQueryTest,
                         ::testing::Values(RosterBackend::Sqlite, RosterBackend::Dbf),
                         backendName);

} // namespace

} // namespace formsheet::testing
