/*
 * Prints cards by passing one record at a time to an external program through a job file on disk.
 * Query rows are first turned into text records, which a PrintJob owns for its whole run.
 * PrintJobThread then empties the job file, fills it for the current record and waits for the
 * program before going on, because the next record reuses the same file. Choices and the cancel
 * flag may change meanwhile, so both are read afresh for each record.
 */
#include "CardPrintJob.h"

#include "platform/db/Query.h"
#include "platform/gbk/Gbk.h"
#include "platform/paths/Paths.h"
#include "platform/process/Launcher.h"
#include "platform/profile/IniFile.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>

namespace snapdesk {

namespace {

constexpr auto JobFileName = u"picprintset.ini";

// A value as the job file can hold it: on one line, in GBK.
QString jobFileValue(const QString& value)
{
    QString text = value;
    // The pair goes first so that "A\r\nB" gives one blank, not two.
    text.replace(u"\r\n"_qs, u" "_qs).replace(u'\r', u' ').replace(u'\n', u' ');
    if (!platform::gbk::canEncode(text))
        text = platform::gbk::fromGbkLossy(platform::gbk::toGbkLossy(text));
    return text;
}

} // namespace

QString CardRecord::value(const QString& column) const
{
    // Stops at the shorter list, so uneven lists are not read past their end; with duplicate
    // columns the first one wins.
    for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i) {
        if (columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return values[i];
    }
    return {};
}

QString cardFieldText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(u"yyyy/MM/dd"_qs);
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        const QString date = moment.date().toString(u"yyyy/MM/dd"_qs);
        // 5 March 2024 at 08:05 gives "2024/03/05 8:05:00"; at midnight only the date remains.
        return moment.time() == QTime(0, 0) ? date : date + u' ' + moment.time().toString(u"H:mm:ss"_qs);
    }
    default:
        return value.toString();
    }
}

CardRecord cardRecordOf(const platform::db::Query& query)
{
    CardRecord record;
    for (int i = 0; i < query.fieldCount(); ++i) {
        record.columns.append(query.fieldName(i));
        record.values.append(cardFieldText(query.value(i)));
    }
    return record;
}

platform::Status writeCardJobFile(const QString& path, const CardJobFile& job)
{
    platform::profile::IniFile ini;
    // A refused key is logged and skipped, and the remaining keys are still written.
    auto set = [&ini](QStringView section, const QString& key, const QString& value) {
        if (const auto written = ini.setValue(section, key, jobFileValue(value)); !written)
            qWarning("snapdesk: card job file: key %s left out: %s",
                     qUtf8Printable(key),
                     qUtf8Printable(written.error().message));
    };
    set(u"pic", u"picname"_qs, job.photoPath);
    for (const auto& [role, column] : job.roles)
        set(u"pic", role, column);
    // An unset switch writes no key at all, which differs from writing "0".
    if (job.zoomPhoto)
        set(u"pic", u"IsZoomPic"_qs, *job.zoomPhoto ? u"1"_qs : u"0"_qs);
    if (job.record) {
        for (qsizetype i = 0; i < job.record->columns.size() && i < job.record->values.size(); ++i)
            set(u"fields", job.record->columns[i], job.record->values[i]);
    }
    return ini.save(path);
}

platform::Status emptyCardJobFile(const QString& path)
{
    QSaveFile file(path);
    // Committing with nothing written replaces the target by an empty file; on failure the old
    // content stays.
    if (!file.open(QIODevice::WriteOnly) || !file.commit())
        return platform::makeError(u"empty %1: %2"_qs.arg(path, file.errorString()));
    return platform::success();
}

int serialNumber(const QString& text)
{
    // "12" gives 12, while "12a", blank text and numbers beyond int give 0.
    bool ok = false;
    const int number = text.trimmed().toInt(&ok, 10);
    return ok ? number : 0;
}

// `total` is declared before m_records, so the size is read before the vector is moved away; keep
// that order.
PrintJob::PrintJob(platform::process::Launcher& launcher,
                   QString programFolder,
                   std::vector<CardRecord> records,
                   PrintChoices choices,
                   Progress onProgress_,
                   Ended onEnded)
    : total(static_cast<std::uint32_t>(records.size()))
    , onProgress(std::move(onProgress_))
    , m_launcher(launcher)
    , m_programFolder(std::move(programFolder))
    , m_records(std::move(records))
    , m_onEnded(std::move(onEnded))
    , m_choices(std::move(choices))
{}

void PrintJob::setChoices(const PrintChoices& choices)
{
    const std::lock_guard lock(m_mutex);
    m_choices = choices;
}

PrintChoices PrintJob::choices() const
{
    // The copy is made while the lock is held, so the caller gets a consistent set.
    const std::lock_guard lock(m_mutex);
    return m_choices;
}

void PrintJobThread(PrintJob* job)
{
    const QString jobFile = job->m_programFolder + QString::fromUtf16(JobFileName);
    const QString program = platform::paths::join(job->m_programFolder, u"printcard");
    PrintJobOutcome outcome;
    std::uint32_t done = 0;
    for (const CardRecord& record : job->m_records) {
        // Checked only between records: a card already printing is waited for.
        if (job->cancelRequested.load() != 0)
            break;
        if (const auto emptied = emptyCardJobFile(jobFile); !emptied)
            qWarning("snapdesk: %s", qUtf8Printable(emptied.error().message));
        // One snapshot serves the whole record; later changes apply from the next one.
        const PrintChoices choices = job->choices();
        const QString key = record.value(choices.keyColumn).trimmed();
        // The key names a photo in the photo folder; a key that would lead
        // elsewhere names no photo.
        QString photo;
        // The folder and name are joined without a separator, so "photos/" and "0012" give
        // "photos/0012.jpg".
        if (const auto plain = platform::paths::checkPlainFileName(key + u".jpg"_qs); plain)
            photo = choices.targetFolder.trimmed() + key + u".jpg"_qs;
        else
            qWarning("snapdesk: card print: %s", qUtf8Printable(plain.error().message));
        const bool photoExists = !photo.isEmpty() && QFileInfo(photo).isFile();
        // Without skipWithoutPhoto the card is printed even when `photo` is empty or names no
        // existing file.
        if (photoExists || !choices.skipWithoutPhoto) {
            const CardJobFile card{photo, {}, choices.zoomPhoto, record};
            // A failed write skips the launch, so the program never runs on another card's data.
            if (const auto written = writeCardJobFile(jobFile, card); !written) {
                qWarning("snapdesk: card print: %s", qUtf8Printable(written.error().message));
            } else {
                const platform::process::Command command{
                    program, {QString::number(static_cast<int>(choices.side))}, job->m_programFolder};
                const auto ran = job->m_launcher.runAndWait(command, PrintJob::PrintTimeout);
                if (!ran)
                    qWarning("snapdesk: card print: %s", qUtf8Printable(ran.error().message));
                else if (ran->timedOut)
                    ++outcome.timedOut;
            }
        }
        // Skipped and failed records count too, so progress reaches the total.
        ++done;
        job->onProgress(job->total, done);
    }
    outcome.cancelled = job->cancelRequested.load() != 0;
    // After cancelling at 3 of 10 this still reports (10, 10); the outcome carries the
    // cancellation.
    job->onProgress(job->total, job->total);
    job->m_onEnded(outcome);
}

} // namespace snapdesk
