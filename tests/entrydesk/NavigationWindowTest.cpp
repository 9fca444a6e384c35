/*
 * Drives the entry window through its scopes, stepping, queries, adding and deleting, once on a
 * SQLite and once on a DBF roster. SetUp adds three people, and start() then shows the second,
 * whom the hand-over file names. The helpers work the controls as an operator would, and the tests
 * compare the shown record, the status label and the navigation list. These three can differ: a
 * quick query changes the shown record but not the list. The combined query runs in a dialog that
 * is scripted before the button is clicked.
 */
#include "tests/entrydesk/EntryWindowFixture.h"

#include "common/rosterforms/TForm2.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace entrydesk;
using common::rosterforms::TForm2;
using entrydesk::testing::Backend;
using entrydesk::testing::EntryWindow;
using platform::ui::Answer;
using platform::ui::MessageIcon;

namespace {

// The fixture's SetUp writes this same value into the hand-over file. If the two differ, start()
// finds nobody and the tests that expect 李二 fail.
const QString Key = u"410102199001011234"_qs;

QString status(const QString& scope, int id)
{
    return u"  录入范围：%1    当前编号：%2"_qs.arg(scope).arg(id);
}

QString noScopeStatus(int id)
{
    // There is one blank more here than in status() and in the text for no record. The comparison
    // is exact, so the two helpers cannot be merged into one.
    return u"  录入范围：无     当前编号：%1"_qs.arg(id);
}

// The same cases on a SQLite and on a DBF roster: three people, the second
// handed over.
class NavigationWindow : public EntryWindow, public ::testing::WithParamInterface<Backend>
{
protected:
    NavigationWindow()
        : EntryWindow(GetParam())
    {}

    void SetUp() override
    {
        // The settings files must be written first by the base. The people then get rising ids in
        // the order of the inserts, on which the expected lists rely.
        EntryWindow::SetUp();
        // The three differ on purpose: the first alone has an entry time, so 未录入 lists the second
        // and third, and 张 matches the first and third.
        m_ids[0] = m_roster.insert({{u"sfzh"_qs, u"a1"_qs}, {u"xm"_qs, u"张一"_qs}, {u"LRSJ"_qs, u"2020/01/01"_qs}});
        m_ids[1] = m_roster.insert({{u"sfzh"_qs, Key}, {u"xm"_qs, u"李二"_qs}});
        m_ids[2] = m_roster.insert({{u"sfzh"_qs, u"a3"_qs}, {u"xm"_qs, u"张三"_qs}, {u"zjhm"_qs, u"110101"_qs}});
    }

    // The operator picks a scope.
    void chooseScope(TForm1& form, const QString& scope)
    {
        form.cbbLRXZ->setEditText(scope);
        // Setting the text sends no textActivated, so the pick is completed by hand; the signal is
        // what makes the window load the scope.
        emit form.cbbLRXZ->textActivated(scope);
    }

    void quickQuery(TForm1& form, const QString& condition, const QString& value)
    {
        form.cbbKSCXaTJ->setEditText(condition);
        form.edtKSCXaZHI->setText(value);
        form.btnKSCX->click();
    }

    // Runs the combined query dialog as the operator fills it; true when
    // the dialog closed.
    bool combinedQuery(TForm1& form, const std::function<void(TForm2&)>& fill)
    {
        bool closed = false;
        // The script must be queued before the click, because the dialog runs inside click(). By
        // the time click() returns, closed has been set. The cast throws if the window opens a
        // dialog of another type.
        m_dialogs.next([&](QDialog& dialog) {
            auto& query = dynamic_cast<TForm2&>(dialog);
            fill(query);
            // The dialog hides itself when OK or Cancel goes through, so one that is still visible
            // has refused the input.
            closed = !query.isVisible();
            return 0;
        });
        form.btnQuery->click();
        return closed;
    }

    static void
    setRow(QComboBox* field, QComboBox* op, QLineEdit* value, const QString& f, const QString& o, const QString& v)
    {
        // The field box takes free text, which lets a case enter a name that is not on the list,
        // such as nosuch.
        field->setEditText(f);
        op->setCurrentText(o);
        value->setText(v);
    }

    std::vector<int> listedIds(const TForm1& form) const
    {
        std::vector<int> ids;
        // Positions must run 1, 2, 3 and so on, so each comparison of ids also checks the
        // numbering.
        int expected = 1;
        for (const auto& [position, id] : form.navigationList) {
            EXPECT_EQ(position, expected++) << "positions without gaps";
            ids.push_back(id);
        }
        return ids;
    }

    int m_ids[3] = {};
};

// ---- start and scopes

TEST_P(NavigationWindow, TheStartShowsTheHandedOverPersonInTheWholeRoster)
{
    TForm1& form = start();
    EXPECT_TRUE(m_messages.shown().empty());
    EXPECT_EQ(form.edtXM->text(), u"李二");
    EXPECT_EQ(form.cbbLRXZ->currentText(), u"当前");
    EXPECT_EQ(form.lblZTXS->text(), status(u"当前"_qs, m_ids[1]));
    // The scope reads 当前, yet the list holds the whole roster, and the position is the person's
    // place in it: 2 of 3.
    EXPECT_EQ(form.currentPosition, 2);
    EXPECT_EQ(listedIds(form), (std::vector<int>{m_ids[0], m_ids[1], m_ids[2]}));
}

TEST_P(NavigationWindow, TheStartFindsTheHandedOverIdOrNothing)
{
    struct Case
    {
        QString column;
        QString value;
        int shown; // index into m_ids, -1 for none
    };
    // A column called id is matched without regard to case. An unknown value, an empty key and an
    // id that is no number all count as nobody found, without a message.
    const Case cases[] = {
        {u"id"_qs, QString::number(m_ids[2]), 2},
        {u"ID"_qs, QString::number(m_ids[0]), 0},
        {u"sfzh"_qs, u"nobody"_qs, -1},
        {QString(), QString(), -1},
        {u"id"_qs, u"abc"_qs, -1},
    };
    for (const Case& c : cases) {
        // The hand-over file is read during the start, so each case writes its file first and then
        // needs a new window.
        writeHandOver(c.column, c.value);
        TForm1& form = start();
        EXPECT_TRUE(m_messages.shown().empty()) << c.column.toStdString();
        EXPECT_EQ(form.cbbLRXZ->currentText(), u"当前");
        if (c.shown < 0) {
            EXPECT_EQ(form.lblZTXS->text(), u"  录入范围：无    当前编号：无");
            EXPECT_TRUE(form.edtXM->text().isEmpty());
        } else {
            EXPECT_EQ(form.lblZTXS->text(), status(u"当前"_qs, m_ids[c.shown]));
            // The index counts from 0 and the positions from 1, so person 2 of the array stands at
            // position 3.
            EXPECT_EQ(form.currentPosition, c.shown + 1);
        }
    }
}

TEST_P(NavigationWindow, AHandedOverColumnTheRosterLacksIsReported)
{
    writeHandOver(u"nosuchcolumn"_qs, u"1"_qs);
    TForm1& form = start();
    // An unknown value is just no hit, but an unknown column makes the lookup itself fail, and
    // that is reported.
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().icon, MessageIcon::Critical);
    EXPECT_EQ(form.lblZTXS->text(), u"  录入范围：无    当前编号：无");
}

TEST_P(NavigationWindow, ScopesListTheWholeRosterOrTheRecordsNotYetEntered)
{
    TForm1& form = start();
    form.show();
    QTest::keyClicks(form.edtXM, u"x"_qs); // dropped without a question

    chooseScope(form, u"所有"_qs);
    EXPECT_TRUE(m_messages.shown().empty());
    EXPECT_EQ(form.edtXM->text(), u"张一");
    EXPECT_EQ(form.lblZTXS->text(), status(u"所有"_qs, m_ids[0]));
    EXPECT_EQ(form.currentPosition, 1);
    // The x typed above was neither asked about nor saved: the roster still holds the old name.
    EXPECT_EQ(m_roster.value(m_ids[1], u"xm"_qs).toString(), u"李二");

    chooseScope(form, u"未录入"_qs);
    // The first person has an entry time and drops out, so the second moves up to position 1.
    EXPECT_EQ(listedIds(form), (std::vector<int>{m_ids[1], m_ids[2]}));
    EXPECT_EQ(form.lblZTXS->text(), status(u"未录入"_qs, m_ids[1]));

    chooseScope(form, u"当前"_qs);
    EXPECT_EQ(form.lblZTXS->text(), status(u"当前"_qs, m_ids[1]));
    // 当前 lists the whole roster again, so the same person who was first among 未录入 is back at
    // position 2.
    EXPECT_EQ(form.currentPosition, 2);

    // Every record entered: nothing to show.
    m_roster.execute(u"update roster set LRSJ='2020/01/01'"_qs);
    // Picking a scope reads the roster anew, so the change made directly in the table takes effect
    // here.
    chooseScope(form, u"未录入"_qs);
    EXPECT_TRUE(form.navigationList.empty());
    EXPECT_EQ(form.lblZTXS->text(), u"  录入范围：无    当前编号：无");
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_P(NavigationWindow, PreviousAndNextStopAtTheEndsOfTheList)
{
    TForm1& form = start();
    // The start record stands at 2 of 3, so one step reaches the end and the second step below
    // finds nothing.
    form.btnDownItem->click();
    // Leaving the start record widens its scope to the whole roster.
    EXPECT_EQ(form.cbbLRXZ->currentText(), u"所有");
    EXPECT_EQ(form.lblZTXS->text(), status(u"所有"_qs, m_ids[2]));

    form.btnDownItem->click();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().text, u"没有后继记录！");
    EXPECT_EQ(m_messages.last().caption, QString());
    EXPECT_EQ(form.currentPosition, 3);

    // Two steps lead from 3 back to 1. The third has nowhere to go: it reports that and leaves the
    // position as it is.
    form.btnUpItem->click();
    form.btnUpItem->click();
    EXPECT_EQ(form.edtXM->text(), u"张一");
    form.btnUpItem->click();
    ASSERT_EQ(m_messages.shown().size(), 2u);
    EXPECT_EQ(m_messages.last().text, u"没有前驱记录！");
    EXPECT_EQ(form.currentPosition, 1);

    // An empty roster has nothing either way.
    m_roster.execute(u"delete from roster"_qs);
    chooseScope(form, u"所有"_qs);
    // An empty 所有 keeps its name and shows the number 0, whereas an empty 未录入 shows 无 for both.
    EXPECT_EQ(form.lblZTXS->text(), status(u"所有"_qs, 0));
    form.btnDownItem->click();
    EXPECT_EQ(m_messages.last().text, u"没有后继记录！");
}

// ---- quick query

TEST_P(NavigationWindow, AQuickQueryShowsTheFirstHitAndLeavesTheList)
{
    TForm1& form = start();
    // Part of the name is enough: 三 finds 张三 although it is the second character.
    quickQuery(form, u"姓名"_qs, u"三"_qs);
    EXPECT_TRUE(m_messages.shown().empty());
    EXPECT_EQ(form.edtXM->text(), u"张三");
    EXPECT_EQ(form.lblZTXS->text(), noScopeStatus(m_ids[2]));
    EXPECT_FALSE(form.btnUpItem->isEnabled());
    EXPECT_FALSE(form.btnDownItem->isEnabled());
    // The position and the list still belong to the start record while the form shows the third
    // person. Stepping from there would go by the wrong record, which is why both step buttons are
    // disabled.
    EXPECT_EQ(form.currentPosition, 2);
    EXPECT_EQ(form.navigationList.size(), 3u);

    // 0101 is the end of 110101, so a part is enough for this column too; 编号 below takes a whole
    // number.
    quickQuery(form, u"身份证号"_qs, u"0101"_qs);
    EXPECT_EQ(form.currentId, m_ids[2]);
    quickQuery(form, u"编号"_qs, QString::number(m_ids[0]));
    EXPECT_EQ(form.edtXM->text(), u"张一");

    // "所有" enables stepping again.
    chooseScope(form, u"所有"_qs);
    EXPECT_TRUE(form.btnDownItem->isEnabled());
}

TEST_P(NavigationWindow, QuickQueryTextsMatchOnlyThemselves)
{
    const int percent = m_roster.insert({{u"xm"_qs, u"a%b"_qs}});
    const int underscore = m_roster.insert({{u"xm"_qs, u"a_c"_qs}});
    const int quote = m_roster.insert({{u"xm"_qs, u"o'k"_qs}});
    m_roster.insert({{u"xm"_qs, u"axbc"_qs}});
    TForm1& form = start();
    // As wildcards, % and _ would match the first record, 张一. Taken literally, each finds the one
    // name that contains it. The quote would end a text pasted into the statement, so finding o'k
    // shows that the value is passed in another way.
    const std::pair<QString, int> cases[] = {
        {u"%"_qs, percent}, {u"_"_qs, underscore}, {u"o'k"_qs, quote}, {u"'"_qs, quote}, {u"a%"_qs, percent}};
    for (const auto& [value, id] : cases) {
        quickQuery(form, u"姓名"_qs, value);
        EXPECT_EQ(form.currentId, id) << value.toStdString();
    }
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_P(NavigationWindow, QuickQueryInputProblemsAreReported)
{
    TForm1& form = start();
    struct Case
    {
        QString condition;
        QString value;
        QString caption;
        QString text; // empty for the framework's error report
    };
    // An empty caption stands for a critical report, and an empty text leaves its wording
    // unchecked. The first two cases hold blanks, not empty texts, so input is trimmed before it
    // is judged. The third is a proper query that finds nobody, which is information and not an
    // error.
    const Case cases[] = {
        {u" "_qs, u"x"_qs, u"查询提示"_qs, u"查询条件为空"_qs},
        {u"姓名"_qs, u"  "_qs, u"查询提示"_qs, u"查询值为空"_qs},
        {u"姓名"_qs, u"nobody"_qs, u"快速查询"_qs, u"记录不存在！"_qs},
        {u"编号"_qs, u"abc"_qs, {}, u"查询失败，没有改动任何记录。\n“abc”不是整数"_qs},
        {u"联系方式"_qs, u"1"_qs, {}, {}}, // no field map entry: no column
    };
    for (const Case& c : cases) {
        m_messages.clear();
        quickQuery(form, c.condition, c.value);
        ASSERT_EQ(m_messages.shown().size(), 1u) << c.condition.toStdString();
        if (c.caption.isEmpty()) {
            EXPECT_EQ(m_messages.last().icon, MessageIcon::Critical);
        } else {
            EXPECT_EQ(m_messages.last().caption, c.caption);
            EXPECT_EQ(m_messages.last().icon, MessageIcon::Information);
        }
        if (!c.text.isEmpty()) {
            EXPECT_EQ(m_messages.last().text, c.text);
        }
    }
    // No hit leaves an empty form with the number 0.
    quickQuery(form, u"姓名"_qs, u"nobody"_qs);
    // The number is 0 here and not 无. The deletion test relies on this: a delete by 0 matches no
    // record.
    EXPECT_EQ(form.lblZTXS->text(), noScopeStatus(0));
    EXPECT_TRUE(form.edtXM->text().isEmpty());
}

TEST_P(NavigationWindow, EnterRunsTheQuickQueryAndANewConditionEmptiesTheValue)
{
    TForm1& form = start();
    form.show();
    form.cbbKSCXaTJ->setEditText(u"姓名"_qs);
    form.edtKSCXaZHI->setText(u"张一"_qs);
    QTest::keyClick(form.edtKSCXaZHI, Qt::Key_Return);
    EXPECT_EQ(form.currentId, m_ids[0]);

    // The signal is sent without changing the box, so it is the pick itself that empties the
    // value. A value typed for one column would seldom fit the next.
    emit form.cbbKSCXaTJ->textActivated(u"编号"_qs);
    EXPECT_TRUE(form.edtKSCXaZHI->text().isEmpty());
}

// ---- combined query

TEST_P(NavigationWindow, ACombinedQueryListsItsHitsByIdAndShowsTheFirst)
{
    TForm1& form = start();
    const bool closed = combinedQuery(form, [](TForm2& q) {
        // The second row stays disabled until a relation is chosen.
        EXPECT_FALSE(q.cbbSelectContent2->isEnabled());
        EXPECT_EQ(q.cbbSelectCondition1->currentText(), u"=");
        EXPECT_EQ(q.cbbSelectContent1->count(), 49);
        setRow(q.cbbSelectContent1, q.cbbSelectCondition1, q.edtCompareContent1, u"姓名"_qs, u"LIKE"_qs, u"张"_qs);
        q.btnOk->click();
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(m_messages.shown().empty());
    EXPECT_EQ(listedIds(form), (std::vector<int>{m_ids[0], m_ids[2]}));
    EXPECT_EQ(form.lblZTXS->text(), noScopeStatus(m_ids[0]));
    // The hits become the new list, so stepping stays possible, unlike after a quick query. The
    // status still names no scope, because the list is none of the three.
    EXPECT_TRUE(form.btnDownItem->isEnabled());
    form.btnDownItem->click();
    EXPECT_EQ(form.edtXM->text(), u"张三");
    EXPECT_EQ(m_dialogs.shown().at(0).title, u"组合查询");
}

TEST_P(NavigationWindow, CombinedConditionsJoinWithAndOrOr)
{
    TForm1& form = start();
    struct Case
    {
        const char* relation; // nullptr, "and", "or"
        QString op2;
        QString value2;
        std::vector<int> hits;
    };
    const QString second = QString::number(m_ids[1]);
    // Row 1, 姓名 LIKE 张, hits the first and third person; the second person's id is the limit for
    // row 2. With "and", >= keeps the third and < keeps the first; "or" with = adds the second,
    // which gives all three.
    const Case cases[] = {
        {nullptr, u">="_qs, second, {m_ids[0], m_ids[2]}}, // row 2 ignored without a relation
        {"and", u">="_qs, second, {m_ids[2]}},
        {"or", u"="_qs, second, {m_ids[0], m_ids[1], m_ids[2]}},
        {"and", u"<"_qs, second, {m_ids[0]}},
    };
    for (const Case& c : cases) {
        // Each query searches the whole roster and not the hits before it: the second case leaves
        // one record, and the third finds three again.
        combinedQuery(form, [&](TForm2& q) {
            setRow(q.cbbSelectContent1, q.cbbSelectCondition1, q.edtCompareContent1, u"姓名"_qs, u"LIKE"_qs, u"张"_qs);
            if (c.relation)
                QTest::mouseClick(std::string_view(c.relation) == "and" ? q.rbAnd : q.rbOr, Qt::LeftButton);
            // The program can fill boxes that are disabled, so the case without a relation really
            // has a complete second row that must be ignored.
            setRow(q.cbbSelectContent2, q.cbbSelectCondition2, q.edtCompareContent2, u"编号"_qs, c.op2, c.value2);
            q.btnOk->click();
        });
        EXPECT_EQ(listedIds(form), c.hits) << (c.relation ? c.relation : "none") << c.op2.toStdString();
    }
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_P(NavigationWindow, CombinedQueryValuesAreBoundNotPasted)
{
    const int quote = m_roster.insert({{u"xm"_qs, u"o'k"_qs}});
    const int underscore = m_roster.insert({{u"xm"_qs, u"a_c"_qs}});
    m_roster.insert({{u"xm"_qs, u"abc"_qs}});
    TForm1& form = start();
    // LIKE looks for the text anywhere in the name. As a wildcard, _ would list all six records,
    // since each has a name; taken literally, it lists a_c alone.
    const std::tuple<QString, QString, int> cases[] = {
        {u"="_qs, u"o'k"_qs, quote}, {u"LIKE"_qs, u"_"_qs, underscore}, {u"LIKE"_qs, u"'"_qs, quote}};
    for (const auto& [op, value, id] : cases) {
        combinedQuery(form, [&](TForm2& q) {
            setRow(q.cbbSelectContent1, q.cbbSelectCondition1, q.edtCompareContent1, u"姓名"_qs, op, value);
            QTest::keyClick(q.edtCompareContent1, Qt::Key_Return); // Enter clicks OK
        });
        EXPECT_EQ(listedIds(form), std::vector<int>{id}) << value.toStdString();
    }
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_P(NavigationWindow, ACombinedQueryWithoutHitsClearsTheForm)
{
    TForm1& form = start();
    EXPECT_TRUE(combinedQuery(form, [](TForm2& q) {
        setRow(q.cbbSelectContent1, q.cbbSelectCondition1, q.edtCompareContent1, u"姓名"_qs, u"="_qs, u"nobody"_qs);
        q.btnOk->click();
    }));
    // This query was valid and ran, so its empty result replaces the list. A query refused for its
    // input leaves the old list in place.
    EXPECT_TRUE(form.navigationList.empty());
    EXPECT_EQ(form.lblZTXS->text(), u"  录入范围：无    当前编号：无");
}

TEST_P(NavigationWindow, CombinedQueryProblemsKeepTheDialogOpenUntilTheQueryRan)
{
    TForm1& form = start();
    struct Case
    {
        const char* name;
        QString field1, value1;
        bool relation;
        QString field2, value2;
        QString message;
        bool closes;
    };
    // The first three cases fail the dialog's own checks, so it stays open for a correction. The
    // last two pass them and fail when the query runs, by which time the dialog has closed. A
    // missing second field matters only once a relation is chosen, hence the flag in the second
    // case.
    const Case cases[] = {
        {"both fields empty",
         u" "_qs,
         u"x"_qs,
         false,
         {},
         u"y"_qs,
         u"请选择字段并填入相应的内容，以方便查找！"_qs,
         false},
        {"second field empty", u"姓名"_qs, u"x"_qs, true, {}, u"y"_qs, u"查询字段为空，请选择查询字段!"_qs, false},
        {"first value empty", u"姓名"_qs, {}, false, {}, {}, u"请输入查询值!"_qs, false},
        {"no such column", u"nosuch"_qs, u"1"_qs, false, {}, {}, u"查询规则有误!"_qs, true},
        {"no number for a numeric column", u"编号"_qs, u"abc"_qs, false, {}, {}, u"查询规则有误!"_qs, true},
    };
    for (const Case& c : cases) {
        m_messages.clear();
        QString shownField1;
        const bool closed = combinedQuery(form, [&](TForm2& q) {
            setRow(q.cbbSelectContent1, q.cbbSelectCondition1, q.edtCompareContent1, c.field1, u"="_qs, c.value1);
            if (c.relation)
                q.rbAnd->click();
            setRow(q.cbbSelectContent2, q.cbbSelectCondition2, q.edtCompareContent2, c.field2, u"="_qs, c.value2);
            q.btnOk->click();
            // The box is read after the click, because a failed check must not leave the column
            // name xm standing where the operator chose 姓名.
            shownField1 = q.cbbSelectContent1->currentText();
        });
        EXPECT_EQ(closed, c.closes) << c.name;
        ASSERT_EQ(m_messages.shown().size(), 1u) << c.name;
        EXPECT_EQ(m_messages.last().caption, u"查询提示") << c.name;
        EXPECT_EQ(m_messages.last().text, c.message) << c.name;
        // After a failed row the field boxes show captions again.
        if (!c.closes) {
            // The first case enters a single blank as its field, so both sides are trimmed before
            // they are compared.
            EXPECT_EQ(shownField1.trimmed(), c.field1.trimmed()) << c.name;
        }
    }
    // Conditions refused before they ran leave the list as it was.
    EXPECT_EQ(form.navigationList.size(), 3u);
}

TEST_P(NavigationWindow, EscapeDoesNotLeaveTheCombinedQueryButCancelDoes)
{
    TForm1& form = start();
    const bool closed = combinedQuery(form, [](TForm2& q) {
        // A QDialog closes on Escape by default, so staying visible is this dialog's own behaviour
        // and can be lost if its key handling changes.
        QTest::keyClick(q.edtCompareContent1, Qt::Key_Escape);
        EXPECT_TRUE(q.isVisible());
        q.btnCancle->click();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(form.navigationList.size(), 3u);
    EXPECT_EQ(form.currentId, m_ids[1]);
}

// ---- adding and deleting

TEST_P(NavigationWindow, ANewRecordIsShownWithTheIdItsInsertGaveIt)
{
    TForm1& form = start();
    chooseScope(form, u"未录入"_qs);
    form.btnInsert->click();
    EXPECT_TRUE(m_messages.shown().empty());
    // The id is given by the insert, so the test takes it from the window and then checks that the
    // record with this id is the new one.
    const int id = form.currentId;
    EXPECT_GT(id, m_ids[2]);
    EXPECT_TRUE(form.edtXM->text().isEmpty());
    EXPECT_EQ(form.lblZTXS->text(), status(u"未录入"_qs, id));
    // The new record has no entry time yet and so belongs to 未录入: it follows the second and third
    // person, at position 3.
    EXPECT_EQ(listedIds(form), (std::vector<int>{m_ids[1], m_ids[2], id}));
    EXPECT_EQ(form.currentPosition, 3);
    EXPECT_TRUE(m_roster.value(id, u"LRSJ"_qs).isNull());
    // A DBF text column may come back padded with blanks, so the text is trimmed before the check.
    EXPECT_TRUE(m_roster.value(id, u"shi"_qs).toString().trimmed().isEmpty());

    // From the start scope, adding widens it to the whole roster.
    chooseScope(form, u"当前"_qs);
    form.btnInsert->click();
    EXPECT_EQ(form.cbbLRXZ->currentText(), u"所有");
    // Three people and the record added above make four, so this one is the fifth.
    EXPECT_EQ(form.currentPosition, 5);
}

TEST_P(NavigationWindow, DeletingAsksAndShowsTheRecordThatFollowed)
{
    TForm1& form = start();
    chooseScope(form, u"所有"_qs);

    // The question comes up inside click(), so each answer in this test is queued before its
    // click.
    m_messages.answerNext(Answer::No);
    form.btnDel->click();
    EXPECT_EQ(m_messages.last().caption, u"删除提示");
    EXPECT_EQ(m_messages.last().text, u"您确认要删除当前记录吗！");
    EXPECT_EQ(m_messages.last().buttonTexts, (QStringList{u"是"_qs, u"否"_qs}));
    // A record that is gone gives an invalid value, so isValid() serves here as the test for
    // whether it exists.
    EXPECT_TRUE(m_roster.value(m_ids[0], u"id"_qs).isValid());

    // The first of three: the former second at position 1.
    m_messages.answerNext(Answer::Yes);
    form.btnDel->click();
    EXPECT_FALSE(m_roster.value(m_ids[0], u"id"_qs).isValid());
    EXPECT_EQ(form.currentPosition, 1);
    EXPECT_EQ(form.currentId, m_ids[1]);
    EXPECT_EQ(listedIds(form), (std::vector<int>{m_ids[1], m_ids[2]}));

    // The last: the one before it.
    form.btnDownItem->click();
    // Stepping on leads to position 2, the last of the two left. After the delete there is no
    // position 2, so the window falls back to 1.
    m_messages.answerNext(Answer::Yes);
    form.btnDel->click();
    EXPECT_FALSE(m_roster.value(m_ids[2], u"id"_qs).isValid());
    EXPECT_EQ(form.currentId, m_ids[1]);
    EXPECT_EQ(form.currentPosition, 1);

    // The only one: an empty form with the number 0.
    m_messages.answerNext(Answer::Yes);
    form.btnDel->click();
    EXPECT_FALSE(m_roster.value(m_ids[1], u"id"_qs).isValid());
    EXPECT_TRUE(form.navigationList.empty());
    EXPECT_EQ(form.lblZTXS->text(), status(u"所有"_qs, 0));
    // Four answers were queued for four clicks. None is left, so each delete did ask, including
    // the one for the last record.
    EXPECT_EQ(m_messages.unusedAnswers(), 0u);
}

TEST_P(NavigationWindow, DeletingGoesByTheShownRecordsOwnKey)
{
    TForm1& form = start();
    // A quick query shows a record away from the list's position.
    quickQuery(form, u"姓名"_qs, u"张三"_qs);
    ASSERT_EQ(form.currentPosition, 2);
    m_messages.answerNext(Answer::Yes);
    // Position 2 in the list is 李二, but the form shows 张三. A delete that went by the position
    // would remove the wrong person, so both records are checked afterwards.
    form.btnDel->click();
    EXPECT_FALSE(m_roster.value(m_ids[2], u"id"_qs).isValid());
    EXPECT_TRUE(m_roster.value(m_ids[1], u"id"_qs).isValid());
    EXPECT_EQ(listedIds(form), (std::vector<int>{m_ids[0], m_ids[1]}));

    // Without a hit the number is 0: nothing is deleted and the list stays.
    quickQuery(form, u"姓名"_qs, u"nobody"_qs);
    m_messages.answerNext(Answer::Yes);
    // The question is asked even with the number 0, and Yes then matches no record; the list must
    // not lose the entry at the current position.
    form.btnDel->click();
    EXPECT_EQ(listedIds(form), (std::vector<int>{m_ids[0], m_ids[1]}));
    EXPECT_TRUE(m_roster.value(m_ids[0], u"id"_qs).isValid());

    // A cleared form has no number to delete by.
    form.ClearForm();
    m_messages.clear();
    m_messages.answerNext(Answer::Yes);
    form.btnDel->click();
    // The two messages are the question, answered with Yes, and then the refusal. Because the
    // label reads 无 instead of 0, this case is an error and not a silent delete of nothing.
    ASSERT_EQ(m_messages.shown().size(), 2u);
    EXPECT_EQ(m_messages.last().icon, MessageIcon::Critical);
    EXPECT_EQ(m_messages.last().text, u"窗口中没有记录，没有删除任何记录。");
    EXPECT_TRUE(m_roster.value(m_ids[1], u"id"_qs).isValid());
}

INSTANTIATE_TEST_SUITE_P(Rosters,
                         NavigationWindow,
                         ::testing::Values(Backend::Sqlite, Backend::Dbf),
                         [](const ::testing::TestParamInfo<Backend>& param) {
                             // These names end up in the test names and must be unique, so a
                             // further backend would need its own here; as written it would also
                             // be called Dbf.
                             return param.param == Backend::Sqlite ? "Sqlite" : "Dbf";
                         });

} // namespace
