/*
 * Drives the real entry window through focus changes, clicks and synthetic mouse events. The first
 * group of tests leaves input boxes with good and bad text and looks at the recorded messages and
 * the focus; the second shows a record with its scanned picture and checks zooming, dragging,
 * scrolling and unreadable files. Roster rows and picture files have to exist before the window
 * starts, because it opens on a record and the tests expect that record's data straight away.
 */
#include "tests/entrydesk/EntryWindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace entrydesk;
using entrydesk::testing::EntryWindow;
using entrydesk::testing::jpeg;
using platform::ui::MessageIcon;

namespace {

// Serves both as the sfzh value of the roster row and as the picture's file name, which is how the
// window finds the scan of a record.
const QString Key = u"410102199001011234"_qs;

// ---- checks on leaving a box

class FieldChecks : public EntryWindow
{
protected:
    // Waits until the window is active, because Qt moves the keyboard focus between widgets only
    // in an active window, and the checks hang on that move.
    TForm1& shown()
    {
        TForm1& form = start();
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        return form;
    }

    // Types the text into the box and moves the focus on to the nationality
    // box, which has no check of its own.
    void leave(TForm1& form, QLineEdit* box, const QString& text)
    {
        // The box needs the focus before it can lose it: the last line makes the exit that sets
        // off the check, with the text already in place.
        box->setFocus();
        box->setText(text);
        form.edtGJ->setFocus();
    }
};

// Lengths count GBK bytes after trimming, and a text as long as the column passes. The 15-digit
// number gets 19 before its year and a check character: the digits 11010519491231002 times their
// standard weights sum to 167, 167 mod 11 is 2, and 2 stands for X. With 003 at the end the sum is
// 169, the remainder 4 and the character 8, so X is refused.
TEST_F(FieldChecks, LeavingABoxChecksItsText)
{
    struct Case
    {
        const char* box;
        QString text;
        QString message; // empty when the text passes
    };
    const QString tooLongName = u"姓名 内容过长系统无法处理，输入字的个数应当小于30！！！"_qs;
    const QString badId = u"身份证号码不正确，请重新输入"_qs;
    const QString badPostcode = u"邮政编码不正确，请重新输入"_qs;
    const Case cases[] = {
        {"edtXM", QString(14, QChar(0x5F20)), {}},                      // 28 bytes
        {"edtXM", QString(15, QChar(0x5F20)), {}},                      // 30 bytes: as long as the column
        {"edtXM", QString(16, QChar(0x5F20)), tooLongName},             // 32 bytes
        {"edtXM", u"  "_qs + QString(15, QChar(0x5F20)) + u" "_qs, {}}, // blanks do not count
        {"edtHKSZDXZQHM",
         u"12345678901"_qs,
         u"户口所在地行政区划码 内容过长系统无法处理，输入字的个数应当小于10！！！"_qs},
        {"edtSBBH", QString(21, QLatin1Char('1')), u"社保编号 内容过长系统无法处理，输入字的个数应当小于20！！！"_qs},
        {"edtDLRLXDH",
         QString(31, QLatin1Char('1')),
         u"代理联系电话 内容过长系统无法处理，输入字的个数应当小于30！！！"_qs},
        {"edtGJ", QString(80, QLatin1Char('x')), {}}, // no check
        {"edtYZBM", u"12345"_qs, badPostcode},
        {"edtYZBM", u"1234567"_qs, badPostcode},
        {"edtYZBM", u"abcdef"_qs, {}}, // only the length counts
        {"edtYZBM", u"邮编号"_qs, {}}, // six bytes
        {"edtYZBM", u"  "_qs, {}},
        {"edtZJHM", u"11010519491231002X"_qs, {}},
        {"edtZJHM", u" 110105491231002 "_qs, {}},    // 15 digits, widened
        {"edtZJHM", u"11010519491231002"_qs, badId}, // 17 characters
        {"edtZJHM", u"11010519491231002x"_qs, badId},
        {"edtZJHM", u"11010519491231003X"_qs, badId},             // wrong check character
        {"edtZJHM", u"1101051949123100AX"_qs, badId},             // no digit among the first 17
        {"edtZJHM", u"990105491231002"_qs, badId},                // no such province
        {"edtZJHM", u"１１０１０５４９１２３１００２"_qs, badId}, // full-width digits
        {"edtZJHM", QString(), {}},
        {"edtJHRSFZH", u"110101199003070012"_qs, badId},
        {"edtDLRSFZH", u"12345"_qs, badId},
        {"edtDLRSFZH", u"110101199003070011"_qs, {}},
    };
    TForm1& form = shown();
    for (const Case& c : cases) {
        // Messages add up over the loop, so they are cleared for the count to belong to this case
        // alone.
        m_messages.clear();
        auto* box = form.findChild<QLineEdit*>(QString::fromLatin1(c.box));
        ASSERT_TRUE(box) << c.box;
        leave(form, box, c.text);
        const std::string what = std::string(c.box) + " " + c.text.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(m_messages.shown().empty()) << what;
            continue;
        }
        ASSERT_EQ(m_messages.shown().size(), 1u) << what;
        EXPECT_EQ(m_messages.last().caption, u"数据校验");
        EXPECT_EQ(m_messages.last().icon, MessageIcon::Information);
        EXPECT_EQ(m_messages.last().buttonTexts, QStringList{u"确定"_qs});
        EXPECT_EQ(m_messages.last().text, c.message) << what;
        EXPECT_EQ(QApplication::focusWidget(), box) << what;
        EXPECT_EQ(box->text(), c.text) << "the box keeps its text";
        // After a failed check the focus is back in this box. The next case moves it away again,
        // which would check the bad text a second time and add a message to that case; an empty
        // box passes.
        box->clear();
    }
}

// Both boxes hold bad text. Moving from edtYZBM to edtZJHM fails the check of the first, and the
// window puts the focus back, which takes it from edtZJHM again. That forced move must not check
// edtZJHM, or two messages would answer each other in turn.
TEST_F(FieldChecks, PuttingTheFocusBackIsNoExitOfTheOtherBox)
{
    TForm1& form = shown();
    form.edtZJHM->setText(u"123"_qs);
    form.edtYZBM->setFocus();
    form.edtYZBM->setText(u"1"_qs);
    form.edtZJHM->setFocus();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().text, u"邮政编码不正确，请重新输入");
    EXPECT_EQ(QApplication::focusWidget(), form.edtYZBM);
}

// The check warns but does not block: the bad postcode reaches the roster. click() does not move
// the focus, so the box is not left a second time here.
TEST_F(FieldChecks, AFailedCheckDoesNotKeepTheTextFromBeingSaved)
{
    const int id = m_roster.insert({{u"sfzh"_qs, Key}});
    TForm1& form = shown();
    ASSERT_EQ(form.currentId, id);
    leave(form, form.edtYZBM, u"123"_qs);
    ASSERT_EQ(m_messages.shown().size(), 1u);
    form.btnSave->click();
    EXPECT_EQ(m_messages.last().text, u"保存成功");
    EXPECT_EQ(m_roster.value(id, u"yzbm"_qs).toString(), u"123");
}

// ---- the document picture

class DocumentPicture : public EntryWindow
{
protected:
    // The file and the roster row are written before start(), so the picture is there when the
    // window opens on the record. Waiting for exposure is enough for the mouse tests, since
    // sendEvent delivers straight to the widget.
    TForm1& shownOn(const QByteArray& scan)
    {
        m_folder.writeFile(u"photos/XWScanPic/"_qs + Key + u".jpg"_qs, scan);
        const int id = m_roster.insert({{u"sfzh"_qs, Key}});
        TForm1& form = start();
        EXPECT_EQ(form.currentId, id);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        return form;
    }

    // The point is relative to the panel, so after the panel has moved, the same point lies
    // elsewhere on the screen.
    static void press(QWidget* panel, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent event(QEvent::MouseButtonPress, at, panel->mapToGlobal(at), Qt::LeftButton, buttons, {});
        QCoreApplication::sendEvent(panel, &event);
    }

    // A move event names no button of its own; the buttons held down are passed separately, and
    // dragging depends on those.
    static void moveTo(QWidget* panel, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent event(QEvent::MouseMove, at, panel->mapToGlobal(at), Qt::NoButton, buttons, {});
        QCoreApplication::sendEvent(panel, &event);
    }

    // delta is in eighths of a degree, so 120 is one 15-degree notch of a usual wheel; negative
    // values scroll down.
    static void wheel(QWidget* target, int delta)
    {
        const QPointF at(10, 10);
        QWheelEvent event(at,
                          target->mapToGlobal(at),
                          QPoint(),
                          QPoint(0, delta),
                          Qt::NoButton,
                          Qt::NoModifier,
                          Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(target, &event);
    }
};

// A step multiplies or divides both sides by 1.5 and drops the fraction: 725 gives 1087, 1630 and
// 2445, and a fourth click changes nothing. On the way back 1630 gives 1086 and then 724, one
// pixel short of the start, so a further click out sets the exact base size. Zooming out also
// moves the panel back to the corner.
TEST_F(DocumentPicture, ZoomGoesInThreeStepsAndOutBackToTheBaseSize)
{
    TForm1& form = shownOn(jpeg(725, 1000));
    ASSERT_FALSE(form.imgSLT->pixmap().isNull());
    EXPECT_EQ(form.imgSLT->size(), QSize(725, 1000));
    const QSize in[] = {{1087, 1500}, {1630, 2250}, {2445, 3375}, {2445, 3375}};
    for (const QSize& size : in) {
        form.btnFD->click();
        EXPECT_EQ(form.imgSLT->size(), size);
    }
    const QSize out[] = {{1630, 2250}, {1086, 1500}, {724, 1000}, {725, 1000}};
    for (const QSize& size : out) {
        form.btnSX->click();
        EXPECT_EQ(form.imgSLT->size(), size);
        EXPECT_EQ(form.imgSLT->pos(), QPoint(0, 0));
    }
}

// A move shifts the panel by the pointer's distance from the pressed point, measured on the panel
// itself. From a press at y 400, a move to 129 shifts it by -271, and a later move to 500 by +100,
// to -171. A step that would leave the range is refused whole and not shortened: 700 would mean
// +300, so the panel stays at -171.
TEST_F(DocumentPicture, DraggingKeepsThePanelOverTheScrollBox)
{
    TForm1& form = shownOn(jpeg(725, 1000));
    QLabel* panel = form.imgSLT;
    ASSERT_EQ(panel->pos(), QPoint(0, 0));

    // At the base size it cannot move sideways, and up by 271 pixels at most.
    press(panel, {300, 400});
    moveTo(panel, {250, 400});
    EXPECT_EQ(panel->pos(), QPoint(0, 0));
    moveTo(panel, {300, 129});
    EXPECT_EQ(panel->pos(), QPoint(0, -271));
    moveTo(panel, {300, 399}); // one more up: refused
    EXPECT_EQ(panel->pos(), QPoint(0, -271));
    moveTo(panel, {300, 500}); // the pointer relative to the moved panel: down by 100
    EXPECT_EQ(panel->pos(), QPoint(0, -171));
    moveTo(panel, {300, 700}); // past the top edge: refused
    EXPECT_EQ(panel->pos(), QPoint(0, -171));
    moveTo(panel, {300, 450});
    EXPECT_EQ(panel->pos(), QPoint(0, -121));

    // Without the left button held nothing moves.
    moveTo(panel, {300, 200}, Qt::RightButton);
    EXPECT_EQ(panel->pos(), QPoint(0, -121));

    // Zoomed in, it moves sideways too; zooming keeps where it was dragged.
    form.btnFD->click();
    EXPECT_EQ(panel->pos(), QPoint(0, -121));
    press(panel, {500, 500});
    moveTo(panel, {400, 500});
    EXPECT_EQ(panel->pos(), QPoint(-100, -121));
    form.btnSX->click();
    EXPECT_EQ(panel->pos(), QPoint(0, 0));
}

TEST_F(DocumentPicture, TheWheelScrollsBySeventyTwoPixelsWithinTheRange)
{
    TForm1& form = shownOn(jpeg(725, 1000));
    QScrollBar* bar = form.scrlbx1->verticalScrollBar();
    // Two notches need 144 pixels of range; with less, the bar would stop early and the values
    // below would not hold.
    ASSERT_GT(bar->maximum(), 144);
    wheel(form.scrlbx1->viewport(), -120);
    EXPECT_EQ(bar->value(), 72);
    wheel(&form, -120); // wherever the wheel is turned over the form
    EXPECT_EQ(bar->value(), 144);
    wheel(form.scrlbx1->viewport(), 120);
    EXPECT_EQ(bar->value(), 72);
    // Ten notches are 720 pixels, which has to cover the whole range in both directions. A taller
    // picture or a smaller box would need more turns.
    for (int i = 0; i < 10; ++i)
        wheel(form.scrlbx1->viewport(), -120);
    EXPECT_EQ(bar->value(), bar->maximum());
    for (int i = 0; i < 10; ++i)
        wheel(form.scrlbx1->viewport(), 120);
    EXPECT_EQ(bar->value(), 0);
}

// A wheel turn over a combo box or a date picker scrolls the document
// picture like any other turn over the form; the field keeps its value.
TEST_F(DocumentPicture, TheWheelOverAFieldScrollsThePictureAndChangesNoField)
{
    TForm1& form = shownOn(jpeg(725, 1000));
    QScrollBar* bar = form.scrlbx1->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 144);
    // Index -1 means nothing is chosen. A turn down that reached the box could pick the first
    // entry, and the turn back up would not restore -1, so the change would stay visible.
    form.cbbMZ->setCurrentIndex(-1);
    form.cbbXB->setCurrentIndex(0);
    form.dtpCSRQ->setDate(QDate(1990, 3, 7));
    form.dtpZZYXQ->setDate(QDate(2030, 1, 31));
    const struct
    {
        const char* name;
        QWidget* field;
    } cases[] = {
        {"ethnic group", form.cbbMZ},
        {"sex", form.cbbXB},
        {"birth date", form.dtpCSRQ},
        {"valid until", form.dtpZZYXQ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The field gets the focus because a focused combo box or date editor is the likeliest to
        // take the turn for itself.
        c.field->setFocus();
        bar->setValue(0);
        wheel(c.field, -120);
        EXPECT_EQ(bar->value(), 72);
        wheel(c.field, 120);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(form.cbbMZ->currentIndex(), -1);
        EXPECT_EQ(form.cbbXB->currentIndex(), 0);
        EXPECT_EQ(form.dtpCSRQ->date(), QDate(1990, 3, 7));
        EXPECT_EQ(form.dtpZZYXQ->date(), QDate(2030, 1, 31));
    }
}

// A JPEG whose frame header claims the given size.
QByteArray withClaimedSize(QByteArray bytes, quint16 width, quint16 height)
{
    // FF C0 opens the frame header of a baseline JPEG. Two bytes of length and one of precision
    // follow the marker, which puts the height at offset 5 and the width at 7, both big-endian:
    // 65000 = 0xFDE8 is stored as FD E8. An empty result means the marker was not found.
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return {};
    bytes[frame + 5] = static_cast<char>(height >> 8);
    bytes[frame + 6] = static_cast<char>(height & 0xFF);
    bytes[frame + 7] = static_cast<char>(width >> 8);
    bytes[frame + 8] = static_cast<char>(width & 0xFF);
    return bytes;
}

// SANITIZE: the document picture is outside data; whatever its bytes, the
// window shows the record, and a picture that cannot be read leaves the
// panel empty.
TEST_F(DocumentPicture, AMissingOrBrokenPictureLeavesAnEmptyPanelThatStillZooms)
{
    const QByteArray good = jpeg(725, 1000);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        // The half file may or may not decode, so for it the test checks just that no message
        // appears and that zooming works.
        bool readable; // false: no picture; true: something may be shown
    };
    const QByteArray lying = withClaimedSize(good, 65000, 65000);
    ASSERT_FALSE(lying.isEmpty());
    const Case cases[] = {
        {"no jpeg at all", QByteArray("this is no picture"), false},
        {"empty file", QByteArray(), false},
        {"header only", good.left(20), false},
        {"claims 65000 x 65000", lying, false},
        {"cut in half", good.left(good.size() / 2), true},
    };
    for (const Case& c : cases) {
        TForm1& form = shownOn(c.bytes);
        EXPECT_TRUE(m_messages.shown().empty()) << c.name;
        if (!c.readable) {
            EXPECT_TRUE(form.imgSLT->pixmap().isNull()) << c.name;
        }
        form.btnFD->click();
        // The panel has its base size of 725 x 1000 even without a picture, so one step in gives
        // the same size as with a good scan.
        EXPECT_EQ(form.imgSLT->size(), QSize(1087, 1500)) << c.name;
        // The next case inserts a row with the same Key and expects the window to open on it, so
        // the old row and window have to go first.
        m_roster.execute(u"delete from roster"_qs);
        m_form.reset();
    }

    // Without a file the panel is empty too.
    QFile::remove(m_folder.filePath(u"photos/XWScanPic/"_qs + Key + u".jpg"_qs));
    const int id = m_roster.insert({{u"sfzh"_qs, Key}});
    TForm1& form = start();
    EXPECT_EQ(form.currentId, id);
    EXPECT_TRUE(form.imgSLT->pixmap().isNull());
    form.btnSX->click();
    EXPECT_EQ(form.imgSLT->size(), QSize(725, 1000));
}

} // namespace
