// Loading a record into the form, showing it with its pictures and status,
// and saving it back with its entry time.

#include "EntryControls.h"
#include "RecordRules.h"
#include "TForm1.h"

#include "common/roster/HandOverFile.h"
#include "common/roster/RosterDates.h"
#include "platform/clock/Clock.h"
#include "platform/paths/Paths.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>

#include <array>

namespace entrydesk {

namespace {

// Reads a line edit, or the current text of a combo box. A null pointer or another kind of widget
// gives an empty string, which CollectRecord then stores as a blank.
QString textOf(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* box = qobject_cast<QComboBox*>(control))
        return box->currentText();
    return QString();
}

void setTextOf(QWidget* control, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* box = qobject_cast<QComboBox*>(control))
        showComboText(box, text);
}

// An empty value is written as a single blank, never as empty text or NULL.
QString orBlank(const QString& text)
{
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

// The picture of a file, or none when the file is missing or no picture.
void showPicture(QLabel* box, const QString& path)
{
    QPixmap picture;
    if (QFileInfo(path).isFile() && picture.load(path))
        box->setPixmap(picture);
    else
        box->clear();
}

} // namespace

// A table name cannot be a bound parameter, so it goes into the text in quoted form, while the id
// is bound to the placeholder. If quotedTable refuses the name, its error is passed on.
platform::Result<Statement> TForm1::recordById(int id) const
{
    const auto table = db.quotedTable(tableName);
    if (!table)
        return table.error();
    return Statement{QStringLiteral("select * from %1 where id=?").arg(*table), {id}};
}

// Runs the statement on the form's shared query and reads one record from it. False means that the
// statement failed, that it gave nothing to read, or that reading failed; only the two failures
// bring a message. The caller's record is assigned on success alone.
bool TForm1::LoadRecord(const Statement& statement, IDINFORMATION& record)
{
    const auto ran = db.RunSql(statement);
    if (!ran) {
        reportFailure(Failure::Read, ran.error());
        return false;
    }
    if (!*ran)
        return false;
    auto read = ReadRecord(db.query());
    if (!read) {
        reportFailure(Failure::Read, read.error());
        return false;
    }
    record = std::move(*read);
    return true;
}

void TForm1::LoadAndShowRecord(const Statement& statement)
{
    IDINFORMATION record;
    if (!LoadRecord(statement, record))
        return;
    DisplayRecord(record);
    TakeChangeBaseline();
}

// ShowPhotos and ShowStatus take the key and the id from db.query(), not from the record passed
// in, so the query must still stand on that same record here.
void TForm1::DisplayRecord(const IDINFORMATION& record)
{
    ShowRecord(record);
    ShowPhotos();
    ShowStatus();
}

void TForm1::ShowRecord(const IDINFORMATION& record)
{
    // Texts kept for the previous record would otherwise be saved into this one by dateField.
    m_unshownDates.clear();
    for (const EntryControl& control : m_entryControls) {
        const QString& text = record[control.field];
        if (auto* picker = qobject_cast<QDateEdit*>(control.widget)) {
            setDatePicker(picker, control.field, text);
        } else if (control.field == FieldDZYJ) {
            // The name before the first "@"; the domain from it on. Without
            // an "@" the whole text is taken for the domain.
            const qsizetype at = text.indexOf(QLatin1Char('@'));
            if (control.widget == edtDZYJaQZ)
                setTextOf(control.widget, at < 0 ? QString() : text.first(at));
            else
                setTextOf(control.widget, at < 0 ? text : text.sliced(at));
        } else {
            setTextOf(control.widget, text);
        }
    }
}

void TForm1::setDatePicker(QDateEdit* picker, int field, const QString& text)
{
    QString formatted;
    common::roster::FormatDate(text, QStringLiteral("/"), formatted);
    const auto date = ParseDate(formatted);
    // A stored text the picker cannot show (no date, or one before the zero
    // date) stays as it is unless the operator sets that date.
    const bool shown = date && date->date() >= ZeroDate;
    picker->setDate(shown ? date->date() : ZeroDate);
    if (!shown && !text.isEmpty())
        m_unshownDates[field] = text;
}

// Gives the text to save for a date control. While the picker stands on the zero date, a text kept
// by setDatePicker is returned exactly as it was loaded; once another date is picked, that date
// wins. With no kept text, 1899/12/30 becomes a single blank, the form orBlank gives to empty
// values.
QString TForm1::dateField(QDateEdit* picker, int field) const
{
    if (picker->date() == ZeroDate) {
        if (const auto unshown = m_unshownDates.find(field); unshown != m_unshownDates.end())
            return unshown->second;
    }
    const QString text = shortDateText(picker->date()).trimmed();
    return text == u"1899/12/30" ? QStringLiteral(" ") : text;
}

// Finds both pictures by the value of keyColumn in the query's current row. With no key column, no
// such field, or an empty or single-blank value, both boxes are cleared. For the key 123 the photo
// is looked up as 123 and the scan as XWScanPic\123.
void TForm1::ShowPhotos()
{
    const platform::db::Query& query = db.query();
    const int keyIndex = keyColumn.isEmpty() ? -1 : query.fieldIndex(keyColumn);
    const QString key = keyIndex < 0 ? QString() : query.value(keyIndex).toString();
    if (key.isEmpty() || key == u" ") {
        imgPicture->clear();
        imgSLT->clear();
        return;
    }

    QString photo;
    if (!PhotoPathFor(key, photo)) {
        PrepareMessage(u" "_qs, u"读取照片文件失败！"_qs, u"information"_qs, u"确定"_qs);
        showMessageDialog();
        return;
    }
    QString scan;
    if (!PhotoPathFor(u"XWScanPic\\"_qs + key, scan)) {
        PrepareMessage(u" "_qs, u"读取缩略图文件失败！"_qs, u"information"_qs, u"确定"_qs);
        showMessageDialog();
        return;
    }
    // A key that is no plain file name names no photo of this roster.
    if (!platform::paths::checkPlainFileName(key.trimmed())) {
        imgPicture->clear();
        imgSLT->clear();
        return;
    }
    showPicture(imgPicture, photo);
    showPicture(imgSLT, scan);
}

void TForm1::ShowStatus()
{
    // SaveRecord later hands this id to saveStatement, so it has to be the id of the record on the
    // form.
    currentId = db.query().fieldByName(QStringLiteral("id")).toInt();
    lblZTXS->setText(statusText(cbbLRXZ->currentText(), currentId));
}

void TForm1::TakeChangeBaseline()
{
    counters.takeBaseline();
    recordSaved = false;
}

// Returns false only when the operator chose to save and the save failed; recordSaved and the
// counters then stay as they were, so a later call can ask again. The tests run in order: the box
// appears only when the counters report a change against the baseline, and SaveRecord runs only on
// answer 1. Any other answer lets the record go unsaved.
bool TForm1::AskToSave()
{
    PrepareQuestion(u"保存提示"_qs, u"是否保存当前记录！"_qs, u"information"_qs, u"是"_qs, u"否"_qs);
    if (!recordSaved && currentNumberOf(lblZTXS->text()) != u"无") {
        if (counters.checkAgainstBaseline() && showMessageDialog() == 1 && !SaveRecord(CollectRecord()))
            return false;
        recordSaved = true;
    }
    counters.clear();
    return true;
}

IDINFORMATION TForm1::CollectRecord()
{
    IDINFORMATION record;
    for (const EntryControl& control : m_entryControls) {
        if (auto* picker = qobject_cast<QDateEdit*>(control.widget))
            record[control.field] = dateField(picker, control.field);
        else if (control.field != FieldDZYJ)
            record[control.field] = orBlank(textOf(control.widget).trimmed());
    }
    record[FieldDZYJ] = orBlank(edtDZYJaQZ->text().trimmed()) + orBlank(cbbDZYJaHZ->currentText().trimmed());
    // Set after the loop, so the current time replaces whatever a control gave for this field.
    record[FieldLRSJ] = dateTimeText(m_services.clock.currentDateTime());
    return record;
}

bool TForm1::SaveRecord(const IDINFORMATION& record)
{
    // A value the roster cannot hold would fail the whole save in the
    // database; it is named before anything is written.
    if (const auto oversize = oversizeValue(db, tableName, record)) {
        showError(u"“%1”的内容有 %2 个字节，数据库中这一栏最多 %3 个字节。记录没有保存，请改短后再保存。"_qs
                      .arg(fieldCaption(oversize->field))
                      .arg(oversize->bytes)
                      .arg(oversize->width));
        return false;
    }
    const auto statement = saveStatement(db, tableName, record, currentId);
    if (!statement) {
        reportFailure(Failure::Save, statement.error());
        return false;
    }
    if (const auto ran = db.ExecSql(*statement); !ran) {
        reportFailure(Failure::Save, ran.error());
        return false;
    }
    return true;
}

void TForm1::reportFailure(Failure what, const platform::Error& error)
{
    // In the order of Failure.
    static const std::array<QString, 6> sentences{
        u"读取记录失败，没有改动任何记录。"_qs,
        u"读取记录列表失败，没有改动任何记录。"_qs,
        u"查询失败，没有改动任何记录。"_qs,
        u"保存失败，当前记录没有写入数据库。"_qs,
        u"增加记录失败，没有写入新记录。"_qs,
        u"删除失败，没有删除任何记录。"_qs,
    };
    // The enum value is the index, and at() throws beyond the last sentence, so a new Failure
    // value needs its sentence at the matching place.
    showError(sentences.at(static_cast<std::size_t>(what)) + u"\n"_qs + error.message);
}

void TForm1::showError(const QString& text)
{
    m_services.messages.inform(QCoreApplication::applicationName(), text, platform::ui::MessageIcon::Critical, this);
}

void TForm1::btnSaveClick()
{
    if (currentNumberOf(lblZTXS->text()) == u"无") {
        PrepareMessage(u"保存"_qs, u"无记录可保存！"_qs, u"information"_qs, u"确定"_qs);
        showMessageDialog();
        return;
    }
    if (!SaveRecord(CollectRecord()))
        return;
    // Reached only after a successful write; AskToSave reads this flag to skip its question.
    recordSaved = true;
    PrepareMessage(u"保存"_qs, u"保存成功"_qs, u"information"_qs, u"确定"_qs);
    showMessageDialog();
}

} // namespace entrydesk
