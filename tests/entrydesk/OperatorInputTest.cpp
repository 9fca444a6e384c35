// What the operator's keys and clicks do to the roster: moving through a
// record changes nothing, typing into the top boxes acts once the choice is
// made, dates are entered by typing, and every value is shown whole.

#include "tests/entrydesk/EntryWindowFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace entrydesk;
using entrydesk::testing::Backend;
using entrydesk::testing::EntryWindow;
using platform::ui::Answer;

namespace {

const QString Key = u"410102199001011234"_qs;

// A DBF roster of two people, the first of them (张三) handed over and shown
// in the active window.
class OperatorInput : public EntryWindow
{
protected:
    OperatorInput()
        : EntryWindow(Backend::Dbf)
    {}

    void SetUp() override
    {
        EntryWindow::SetUp();
        // The order of the two inserts matters: startShown expects the window to open on this row,
        // and the tests expect the down button and the search for 李 to reach the second one.
        m_first = m_roster.insert({{u"sfzh"_qs, Key},
                                   {u"shi"_qs, u"北京"_qs},
                                   {u"xm"_qs, u"张三"_qs},
                                   {u"xb"_qs, u"男"_qs},
                                   {u"zjlx"_qs, u"身份证"_qs},
                                   {u"csrq"_qs, u"1990-01-01"_qs},
                                   {u"hyzk"_qs, u"已婚"_qs},
                                   {u"dzyj"_qs, u"zs@163.com"_qs}});
        m_second = m_roster.insert({{u"sfzh"_qs, u"a2"_qs}, {u"xm"_qs, u"李四"_qs}});
    }

    // Keys are sent to QApplication::focusWidget(), which is null until the window is active,
    // hence the wait. The messages are cleared last, so texts() holds only what a test's own
    // actions raise. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    TForm1& startShown()
    {
        TForm1& form = start();
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_EQ(form.currentId, m_first);
        m_messages.clear();
        return form;
    }

    // Comparing the whole file catches a write anywhere in it, not just in the fields a test
    // thinks of.
    QByteArray rosterBytes() const { return readAll(m_folder.filePath(u"data/roster.dbf")); }

    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    static void click(QWidget* widget)
    {
        // Eight pixels from the left edge lands in the text part of a box, clear of a drop-down
        // arrow on the right.
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
    }

    // The focus is looked up on each call, so a second Tab goes to the widget that the first one
    // reached.
    static void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    // Types text a character at a time, as the keyboard does (QTest's own
    // typing knows only ASCII).
    static void type(QWidget* widget, const QString& text)
    {
        // For an editable combo box pass the box itself, not its line edit: the line edit hands
        // its focus to the box, so the box is what focusWidget() returns.
        EXPECT_EQ(QApplication::focusWidget(), widget);
        for (const QChar c : text) {
            // The focus is read again for each character. If a handler moved it after the first
            // one, the rest would land elsewhere and the test's check of the text would fail.
            QTest::sendKeyEvent(QTest::Press, QApplication::focusWidget(), Qt::Key_unknown, QString(c), {});
            QTest::sendKeyEvent(QTest::Release, QApplication::focusWidget(), Qt::Key_unknown, QString(c), {});
        }
    }

    int m_first = 0;
    int m_second = 0;
};

TEST_F(OperatorInput, MovingThroughARecordWithoutChangingItAsksNothingAndWritesNothing)
{
    struct Case
    {
        const char* what;
        std::function<void(TForm1&)> moves;
    };
    const std::vector<Case> cases{
        {"a click into the name and two tabs through the sex",
         [](TForm1& form) {
             click(form.edtXM);
             key(Qt::Key_Tab);
             key(Qt::Key_Tab);
         }},
        {"tabbing through every box of the form",
         [](TForm1& form) {
             click(form.edtSHI);
             for (int i = 0; i < 50; ++i)
                 key(Qt::Key_Tab);
         }},
        {"a combo box's list opened and closed with Escape",
         [](TForm1& form) {
             click(form.cbbXB->lineEdit());
             form.cbbXB->showPopup();
             // The open list is a window of its own, so the key goes to its view. The click that
             // follows takes the focus out of the combo box, which must not count as a change
             // either.
             QTest::keyClick(form.cbbXB->view(), Qt::Key_Escape);
             click(form.edtXM);
         }},
        {"a click into the marital status and one into the name",
         [](TForm1& form) {
             click(form.cbbHYZK->lineEdit());
             click(form.cbbDZYJaHZ->lineEdit());
             click(form.edtXM);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = rosterBytes();
        TForm1& form = startShown();
        c.moves(form);
        // Yes is the answer that saves, so an unwanted question would show twice: as a text in
        // texts() and as changed bytes in the roster.
        m_messages.answerNext(Answer::Yes);
        click(form.btnDownItem);
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(texts().empty()) << texts().front().toStdString();
        EXPECT_EQ(form.currentId, m_second);
        // Compared as a bool, so a failure does not print the whole file.
        EXPECT_TRUE(rosterBytes() == before);
        // The window goes before the next case starts its own, which must open on m_first again;
        // form must not be used after this.
        m_form.reset();
    }
}

TEST_F(OperatorInput, ChoosingTheSameValueAgainIsNoChangeButAnotherValueIs)
{
    TForm1& form = startShown();
    click(form.cbbXB->lineEdit());
    form.cbbXB->showPopup();
    // The list opens with the current value highlighted, so Return alone picks 男 again.
    QTest::keyClick(form.cbbXB->view(), Qt::Key_Return);
    // AskToSave returns true here without asking, and below after Yes and after No as well. Its
    // result therefore does not tell whether a question came up; texts() does.
    EXPECT_TRUE(form.AskToSave());
    EXPECT_TRUE(texts().empty());

    // Showing the stored record again gives the next choice a fresh starting point for noticing
    // changes.
    form.LoadAndShowRecord(*form.recordById(m_first));
    click(form.cbbXB->lineEdit());
    form.cbbXB->showPopup();
    QTest::keyClick(form.cbbXB->view(), Qt::Key_Down);
    QTest::keyClick(form.cbbXB->view(), Qt::Key_Return);
    EXPECT_EQ(form.cbbXB->currentText(), u"女");
    m_messages.answerNext(Answer::Yes);
    EXPECT_TRUE(form.AskToSave());
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts().front(), u"是否保存当前记录！");
    // Read back from the roster, so Yes is shown to have written the value and not merely closed
    // the question.
    EXPECT_EQ(m_roster.value(m_first, u"xb"_qs).toString(), u"女");

    // Typing into a combo box counts as well.
    m_messages.clear();
    form.LoadAndShowRecord(*form.recordById(m_first));
    click(form.cbbHYZK->lineEdit());
    // End puts the cursor behind the last character wherever the click left it, so Backspace
    // removes exactly one: 已婚 becomes 已.
    QTest::keyClick(form.cbbHYZK->lineEdit(), Qt::Key_End);
    QTest::keyClick(form.cbbHYZK->lineEdit(), Qt::Key_Backspace);
    m_messages.answerNext(Answer::No);
    EXPECT_TRUE(form.AskToSave());
    EXPECT_EQ(texts().size(), 1u);
}

TEST_F(OperatorInput, TypingAScopeActsOnlyOnceTheChoiceIsMade)
{
    const QByteArray before = rosterBytes();
    TForm1& form = startShown();
    click(form.cbbLRXZ->lineEdit());
    // With the old text selected, the first typed character replaces it and the box ends up
    // holding 所有 alone.
    form.cbbLRXZ->lineEdit()->selectAll();
    type(form.cbbLRXZ, u"所有"_qs);
    // Nothing ran yet: the focus and the text stay in the scope box.
    EXPECT_EQ(QApplication::focusWidget(), form.cbbLRXZ);
    EXPECT_EQ(form.cbbLRXZ->currentText(), u"所有");
    EXPECT_EQ(form.edtSHI->text(), u"北京");

    // Return makes the choice: the status line takes the new scope, the focus moves on to edtSHI,
    // and the same record stays on show.
    QTest::keyClick(form.cbbLRXZ->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form.lblZTXS->text(), u"  录入范围：所有    当前编号：%1"_qs.arg(m_first));
    EXPECT_EQ(QApplication::focusWidget(), form.edtSHI);
    EXPECT_EQ(form.edtSHI->text(), u"北京");

    // Leaving the scope box on its own text runs nothing again.
    click(form.cbbLRXZ->lineEdit());
    // This text differs from the stored 北京. If leaving the scope box ran the scope again, the
    // record would be reloaded and the edit lost. The same edit is what makes the down button ask
    // below.
    form.edtSHI->setText(u"北京市"_qs);
    click(form.edtXM);
    EXPECT_EQ(form.edtSHI->text(), u"北京市");
    // The answer is queued before the click, because the question comes up while the click is
    // being handled.
    m_messages.answerNext(Answer::No);
    click(form.btnDownItem);
    EXPECT_EQ(texts(), std::vector<QString>{u"是否保存当前记录！"_qs});
    EXPECT_TRUE(rosterBytes() == before);
}

TEST_F(OperatorInput, TypingAQuickQueryConditionKeepsTheWholeCaption)
{
    TForm1& form = startShown();
    click(form.cbbKSCXaTJ->lineEdit());
    // A reaction to the half-typed 姓 that moved the focus or changed the text would leave
    // something other than 姓名 in the box.
    type(form.cbbKSCXaTJ, u"姓名"_qs);
    EXPECT_EQ(form.cbbKSCXaTJ->currentText(), u"姓名");
    click(form.edtKSCXaZHI);
    type(form.edtKSCXaZHI, u"李"_qs);
    // The value need only be part of the name: 李 finds 李四.
    QTest::keyClick(form.edtKSCXaZHI, Qt::Key_Return);
    EXPECT_TRUE(texts().empty()) << texts().front().toStdString();
    EXPECT_EQ(form.currentId, m_second);
    EXPECT_EQ(form.edtXM->text(), u"李四");

    // A condition chosen from the list empties the value box for the new value.
    form.cbbKSCXaTJ->showPopup();
    // This relies on the order of the list: 社保编号 stands directly above 姓名, so one step up reaches
    // it.
    QTest::keyClick(form.cbbKSCXaTJ->view(), Qt::Key_Up);
    QTest::keyClick(form.cbbKSCXaTJ->view(), Qt::Key_Return);
    EXPECT_EQ(form.cbbKSCXaTJ->currentText(), u"社保编号");
    EXPECT_TRUE(form.edtKSCXaZHI->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), form.edtKSCXaZHI);
}

TEST_F(OperatorInput, AnEmptyDateShowsEmptyOpensOnTheCurrentMonthAndTakesTypedDigits)
{
    TForm1& form = startShown();
    QDateEdit* picker = form.dtpZZYXQ;
    // Trimmed, because a date edit that looks empty may still hold blanks as its text. SetUp gives
    // the first person no value for this date, while csrq has one.
    EXPECT_TRUE(picker->text().trimmed().isEmpty()) << picker->text().toStdString();
    EXPECT_EQ(form.dtpCSRQ->text(), u"1990-01-01");

    // The calendar of an empty date opens on the month of today (the
    // program's clock); closed with Escape it leaves the date empty.
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() - 6, picker->height() / 2));
    QCalendarWidget* calendar = picker->calendarWidget();
    ASSERT_TRUE(calendar->isVisible());
    // March 2024 has to come from the program's clock; with the machine's date these two checks
    // would fail in any other month.
    EXPECT_EQ(calendar->yearShown(), 2024);
    EXPECT_EQ(calendar->monthShown(), 3);
    QTest::keyClick(calendar, Qt::Key_Escape);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_TRUE(picker->text().trimmed().isEmpty());

    // One click and the digits of a date enter it.
    click(picker);
    // No separators are typed: the date edit steps on once a section is full, so 20301231 fills
    // 2030, then 12, then 31. The click near the left edge starts it in the year.
    QTest::keyClicks(picker, u"20301231"_qs);
    EXPECT_EQ(picker->date(), QDate(2030, 12, 31));
    EXPECT_EQ(picker->text(), u"2030-12-31");
    form.btnSave->click();
    // The screen shows dashes but the roster gets slashes. Saving rewrites the untouched csrq too,
    // from 1990-01-01 to 1990/01/01.
    EXPECT_EQ(m_roster.value(m_first, u"ZZYXQ"_qs).toString(), u"2030/12/31");
    EXPECT_EQ(m_roster.value(m_first, u"csrq"_qs).toString(), u"1990/01/01");

    // A cleared form shows its dates empty as well.
    form.ClearForm();
    EXPECT_TRUE(form.dtpCSRQ->text().trimmed().isEmpty());
}

// The width a line edit shows its text in.
int textRoom(const QLineEdit* edit)
{
    // The frame counts only where the edit draws one; the line edit inside a combo box has none.
    // An edit 160 pixels wide with a 2-pixel frame and no text margins has 160 - 4 - 4 = 152 left.
    const int frame = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
    const QMargins margins = edit->textMargins();
    return edit->width() - 2 * frame - margins.left() - margins.right() - 4; // the edit's own 2-pixel margins
}

TEST_F(OperatorInput, EveryValueIsShownWhole)
{
    TForm1& form = startShown();
    const QString number = u"11010119900101123X"_qs;
    for (QLineEdit* box : {form.edtZJHM, form.edtJHRSFZH, form.edtDLRSFZH}) {
        box->setText(number);
        EXPECT_LE(box->fontMetrics().horizontalAdvance(number), textRoom(box)) << box->objectName().toStdString();
    }

    QComboBox* domain = form.cbbDZYJaHZ;
    int widest = 0;
    for (int i = 0; i < domain->count(); ++i) {
        const QString text = domain->itemText(i);
        widest = std::max(widest, domain->fontMetrics().horizontalAdvance(text));
        EXPECT_LE(domain->fontMetrics().horizontalAdvance(text), textRoom(domain->lineEdit())) << text.toStdString();
    }
    // The list is opened first, since its view has its real width only once it has been laid out
    // and shown.
    domain->showPopup();
    EXPECT_GE(domain->view()->viewport()->width(), widest + 8);
    domain->hidePopup();

    for (QPushButton* button : {form.btnUpItem, form.btnDownItem, form.btnSave, form.btnExit}) {
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 2 * margin + 4, button->width())
            << button->text().toStdString();
        // The buttons stay inside the window, side by side.
        EXPECT_LE(button->geometry().right(), form.width());
    }
    EXPECT_LT(form.btnUpItem->geometry().right(), form.btnDownItem->geometry().left());

    // Widened boxes still fit the panel: no control or caption covers another
    // or the photo.
    const QWidget* panel = form.edtXM->parentWidget();
    std::vector<const QWidget*> parts;
    // Direct children only: a combo box's line edit lies inside its box and is placed in that
    // box's own coordinates, so it would give false overlaps.
    for (const QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible())
            parts.push_back(child);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(panel->rect().contains(parts[i]->geometry())) << parts[i]->objectName().toStdString();
        // Starting at i + 1 checks each pair once and keeps a widget from being compared with
        // itself, which would count as an overlap.
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            // Touching is allowed: a box at x 10 with width 20 covers pixels 10 to 29, so a
            // neighbour starting at 30 does not intersect it.
            EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                << parts[i]->objectName().toStdString() << " " << parts[j]->objectName().toStdString();
        }
    }
}

} // namespace
