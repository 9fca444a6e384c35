/*
 * Runs the sheet window's record queries against real roster data, once per backend. Each test
 * calls start() to build the forms on the fixture's five people, works the widgets as a user
 * would, and then compares the names in the grid, the current record and the messages shown. The
 * grid opens on the one record named in the hand-over file, so an unchanged grid after a refused
 * query still shows that single name.
 */
#include "tests/formsheet/SheetWindowFixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWheelEvent>

namespace formsheet::testing {

namespace {

class QueryTest : public SheetWindow
{
protected:
    // Goes through the widgets, so the window's own click handler does the work. setEditText
    // accepts captions that are not in the list, and unlike a user's choice it does not emit
    // textActivated, the signal that empties the value box.
    void quickQuery(const QString& field, const QString& value)
    {
        m_form->cbbKSCXaTJ->setEditText(field);
        m_form->edtKSCXaZHI->setText(value);
        m_form->btnKSCX->click();
    }

    // Turns the wheel over the grid; true when the window handled it.
    bool turnWheel(int delta)
    {
        // The event is handed straight to GridWindowProc because its result is what tells a
        // handled wheel from one left to the grid. A positive delta turns the wheel up, a negative
        // one down.
        QWidget* viewport = m_form->sdbgrd1->viewport();
        QWheelEvent wheel(QPointF(10, 10),
                          viewport->mapToGlobal(QPointF(10, 10)),
                          QPoint(),
                          QPoint(0, delta),
                          Qt::NoButton,
                          Qt::NoModifier,
                          Qt::NoScrollPhase,
                          false);
        return m_form->GridWindowProc(&wheel);
    }

    QString currentName() const { return m_form->db.query().fieldByName(u"姓名"_qs).toString(); }
};

TEST_P(QueryTest, AllRecordsAfterAQuickQueryInIdOrder)
{
    TForm1& form = start();
    quickQuery(u"姓名"_qs, u"张"_qs);
    EXPECT_EQ(gridNames(), (QStringList{u"张三"_qs, u"张小"_qs}));
    EXPECT_FALSE(form.rbCurrent->isChecked());
    EXPECT_FALSE(form.rbAll->isChecked());

    form.rbAll->click();
    EXPECT_TRUE(form.rbAll->isChecked());
    EXPECT_EQ(gridNames(), (QStringList{u"张三"_qs, u"李%四"_qs, u"王_五"_qs, u"O'Brien"_qs, u"张小"_qs}));
    EXPECT_TRUE(form.edtKSCXaZHI->text().isEmpty());

    // Goes back to the person of the hand-over file, the second one inserted, whatever was listed
    // before.
    form.rbCurrent->click();
    EXPECT_EQ(gridNames(), QStringList{u"李%四"_qs});
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_P(QueryTest, QuickQueriesByField)
{
    struct Case
    {
        const char* field;
        const char* value;
        QStringList expected;
    };
    // Blanks around field and value do not count, and texts match anywhere: 4101 is found in three
    // of the five identity numbers. The characters %, _ and ' stand for themselves, so % finds one
    // name instead of all five. Age 3 finds both people aged 30 but not those aged 9 and 41, while
    // the record number 2 is compared as a whole. An unknown caption gives an empty grid and no
    // message.
    const Case cases[] = {
        {"身份证号", "4101", {u"张三"_qs, u"王_五"_qs, u"O'Brien"_qs}},
        {" 身份证号 ", " 4101 ", {u"张三"_qs, u"王_五"_qs, u"O'Brien"_qs}},
        {"编号", " 2 ", {u"李%四"_qs}},
        {"姓名", "%", {u"李%四"_qs}},
        {"姓名", "_", {u"王_五"_qs}},
        {"姓名", "'Br", {u"O'Brien"_qs}},
        {"社保编号", "S'", {u"O'Brien"_qs}},
        {"联系方式", "nobody", {}},
        {"年龄", "3", {u"张三"_qs, u"张小"_qs}},
        {"no caption", "1", {}},
    };
    TForm1& form = start();
    for (const Case& c : cases) {
        quickQuery(QString::fromUtf8(c.field), QString::fromUtf8(c.value));
        EXPECT_EQ(gridNames(), c.expected) << c.field << " " << c.value;
        EXPECT_EQ(form.edtKSCXaZHI->text(), QString::fromUtf8(c.value)) << "the value stays for another try";
    }
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_P(QueryTest, QuickQueryWithoutFieldOrValueOrWithANonIntegerNumber)
{
    TForm1& form = start();
    quickQuery(u" "_qs, u"1"_qs);
    quickQuery(u"姓名"_qs, u"  "_qs);
    // Has to be an ASSERT: the lines below index both messages and would read past the end if
    // fewer had been shown.
    ASSERT_EQ(m_messages.shown().size(), 2u);
    EXPECT_EQ(m_messages.shown()[0].text, u"查询条件为空"_qs);
    EXPECT_EQ(m_messages.shown()[1].text, u"查询值为空"_qs);
    // Only the text is set: the box keeps the caption and button it had.
    EXPECT_EQ(m_messages.shown()[0].caption, u"suiDialog"_qs);
    EXPECT_EQ(m_messages.shown()[0].buttonTexts, QStringList{u"OK"_qs});
    EXPECT_EQ(gridNames(), QStringList{u"李%四"_qs}) << "nothing was queried";

    // Unlike the two empty inputs above, this one gets as far as the conversion of the number,
    // whose error text is what the user sees.
    quickQuery(u"编号"_qs, u"abc"_qs);
    EXPECT_EQ(m_messages.last().text, u"'abc' is not a valid integer value"_qs);
    EXPECT_EQ(gridNames(), QStringList{u"李%四"_qs}) << "the grid keeps its records";
    EXPECT_FALSE(form.rbCurrent->isChecked());
}

TEST_P(QueryTest, EnterInTheValueBoxRunsTheQueryAndANewFieldEmptiesIt)
{
    TForm1& form = start();
    form.cbbKSCXaTJ->setEditText(u"姓名"_qs);
    form.edtKSCXaZHI->setText(u"王"_qs);
    QTest::keyClick(form.edtKSCXaZHI, Qt::Key_Return);
    EXPECT_EQ(gridNames(), QStringList{u"王_五"_qs});

    // Emits the signal by hand, as setEditText alone would not stand for a user picking an entry.
    form.cbbKSCXaTJ->textActivated(u"编号"_qs);
    EXPECT_TRUE(form.edtKSCXaZHI->text().isEmpty());
}

TEST_P(QueryTest, TheWheelMovesTheCurrentRecordWithinTheRecords)
{
    TForm1& form = start();
    form.rbAll->click();
    EXPECT_EQ(currentName(), u"张三"_qs);
    EXPECT_TRUE(turnWheel(120));
    EXPECT_EQ(currentName(), u"张三"_qs) << "the first record holds";
    // Four notches lead from row 0 to row 4, the last. The other two have nowhere to go, yet still
    // count as handled, so the grid does not scroll on its own.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(turnWheel(-120));
    EXPECT_EQ(currentName(), u"张小"_qs) << "the last record holds";
    EXPECT_EQ(form.sdbgrd1->currentIndex().row(), 4);
    EXPECT_TRUE(turnWheel(120));
    EXPECT_EQ(currentName(), u"O'Brien"_qs);
    EXPECT_EQ(form.sdbgrd1->currentIndex().row(), 3);

    // The wheel over the grid's own area reaches the window.
    QWheelEvent down(QPointF(10, 10),
                     QPointF(10, 10),
                     QPoint(),
                     QPoint(0, -120),
                     Qt::NoButton,
                     Qt::NoModifier,
                     Qt::NoScrollPhase,
                     false);
    // sendEvent delivers before it returns, so the new record can be checked at once. This time
    // the event takes the normal route through the viewport instead of a direct call.
    QCoreApplication::sendEvent(form.sdbgrd1->viewport(), &down);
    EXPECT_EQ(currentName(), u"张小"_qs);
    EXPECT_TRUE(turnWheel(120));

    // A row picked in the grid is the current record.
    form.sdbgrd1->setCurrentIndex(form.ds1->index(1, 0));
    EXPECT_EQ(currentName(), u"李%四"_qs);

    // Over a closed query the grid scrolls by itself.
    quickQuery(u"no caption"_qs, u"1"_qs);
    EXPECT_FALSE(form.db.query().isOpen());
    EXPECT_FALSE(turnWheel(-120));
}

TEST_P(QueryTest, RecordsWrittenByOthersShowWithTheNextSelection)
{
    TForm1& form = start();
    // Written after the window has opened, so the sixth name can only appear if the click selects
    // from the roster again.
    m_roster.insert({{u"xm"_qs, u"新人"_qs}});
    form.rbAll->click();
    EXPECT_EQ(gridNames().size(), 6);
    EXPECT_EQ(gridNames().last(), u"新人"_qs);
}

INSTANTIATE_TEST_SUITE_P(Backends,
                         QueryTest,
                         ::testing::Values(RosterBackend::Sqlite, RosterBackend::Dbf),
                         backendName);

} // namespace

} // namespace formsheet::testing
