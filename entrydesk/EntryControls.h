#pragma once

#include "RecordRules.h"

#include <QDateEdit>

#include <functional>

class QComboBox;
class QLineEdit;
class QWidget;

// The entry form's own controls and the way the program sets them.
namespace entrydesk {

// A date picker ("yyyy-MM-dd", calendar popup) whose zero date shows as an
// empty box. Its calendar opens on today's month while it holds no date, and
// the first digit typed into an empty picker starts a date at the year, so
// that typing "20301231" enters 2030-12-31. Dates before the zero date are
// not held.
class DatePicker : public QDateEdit
{
public:
    DatePicker(std::function<QDate()> today, QWidget* parent);

    bool isEmpty() const { return date() == ZeroDate; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<QDate()> m_today;
};

// Sets a combo box's text as the program shows a value, without reporting a
// change: the matching entry of its list becomes the current one, so that
// leaving the box on that text is no choice either.
void showComboText(QComboBox* box, const QString& text);

// The width of the text a line edit shows whole.
int lineEditWidthFor(const QLineEdit* edit, const QString& text);

} // namespace entrydesk
