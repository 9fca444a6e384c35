#include "EntryControls.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>

namespace entrydesk {

DatePicker::DatePicker(std::function<QDate()> today, QWidget* parent)
    : QDateEdit(parent)
    , m_today(std::move(today))
{
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setCalendarPopup(true);
    // The zero date is the lowest date and shows as a blank.
    setMinimumDate(ZeroDate);
    setSpecialValueText(QStringLiteral(" "));
    setDate(ZeroDate);
    calendarWidget()->installEventFilter(this);
}

void DatePicker::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    if (isEmpty() && typed.size() == 1 && typed.front().isDigit()) {
        // The digits replace today's date from the year on.
        setDate(m_today());
        setSelectedSection(QDateTimeEdit::YearSection);
    }
    QDateEdit::keyPressEvent(event);
}

bool DatePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && isEmpty()) {
        const QDate today = m_today();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

void showComboText(QComboBox* box, const QString& text)
{
    const QSignalBlocker blocker(box);
    const int index = box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    box->setCurrentIndex(index);
    if (index < 0)
        box->setEditText(text);
}

int lineEditWidthFor(const QLineEdit* edit, const QString& text)
{
    const int frame = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
    const QMargins margins = edit->textMargins();
    // A line edit keeps 2 pixels on either side of its text; one more for the cursor.
    return edit->fontMetrics().horizontalAdvance(text) + 2 * frame + margins.left() + margins.right() + 5;
}

} // namespace entrydesk
