#pragma once

#include "platform/base/Result.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform::db {
class Query;
}
namespace platform::process {
class Launcher;
}

namespace snapdesk {

// One roster record as the card print hands it on: its columns and their
// values as text, in the data set's order.
struct CardRecord
{
    QStringList columns;
    QStringList values;

    // The value of a column found ignoring case; empty when there is none.
    QString value(const QString& column) const;
};

// A field's value as text: dates as the system writes them ("yyyy/MM/dd",
// with " H:mm:ss" unless the time is midnight), NULL as empty.
QString cardFieldText(const QVariant& value);

// The current record of a query.
CardRecord cardRecordOf(const platform::db::Query& query);

// What the print job file "picprintset.ini" holds for one card: the photo,
// the columns of the roles (key, name, sex, auxiliaries: "namingfield",
// "namefield", ... in their order), the photo scaling switch and the record.
struct CardJobFile
{
    QString photoPath;
    std::vector<std::pair<QString, QString>> roles;
    std::optional<bool> zoomPhoto;
    std::optional<CardRecord> record;
};

// Replaces the job file with the keys of one card, in the order the card
// printing program expects ("pic": picname, roles, IsZoomPic; "fields": one
// key per column). A line break in a value becomes a blank and a character
// GBK cannot hold a "?", so no value can add keys of its own; a column whose
// name cannot be a key is left out. Fails only when the file cannot be
// written: the card must then not be printed from an older file.
platform::Status writeCardJobFile(const QString& path, const CardJobFile& job);

// Empties the job file (creating it when missing).
platform::Status emptyCardJobFile(const QString& path);

// A sequence number as the operator typed it, read as a decimal integer;
// anything that is not one reads as 0.
int serialNumber(const QString& text);

// The card sides, as the card printing program's argument gives them.
enum class CardSide
{
    Front = 1,
    Back = 2,
    Both = 3
};

// The choices a job reads for each record as they stand then.
struct PrintChoices
{
    QString keyColumn;    // the main window's key column box, as it reads
    QString targetFolder; // the photo folder, as the tools dialog reads
    CardSide side = CardSide::Front;
    bool skipWithoutPhoto = true;
    bool zoomPhoto = true;
};

// How a job ended, for the operator.
struct PrintJobOutcome
{
    bool cancelled = false;
    int timedOut = 0; // cards whose printing program was ended after the time-out
};

// A card-print job over a set of records: the records are taken from the
// print query on the user-interface thread before the job starts, so the job
// thread touches no database. Made by the card-print dialog, run by
// PrintJobThread on the job thread; the dialog changes the choices and
// cancels from the user-interface thread.
class PrintJob
{
public:
    using Progress = std::function<void(std::uint32_t total, std::uint32_t done)>;
    using Ended = std::function<void(const PrintJobOutcome& outcome)>;

    // The longest a card's printing program may run before it is ended.
    static constexpr std::chrono::milliseconds PrintTimeout{std::chrono::seconds(125)};

    // programFolder: where "printcard", "picprintset.ini" and "Card.xcc" are
    // (ending in "/"). onProgress and onEnded run on the job thread.
    PrintJob(platform::process::Launcher& launcher,
             QString programFolder,
             std::vector<CardRecord> records,
             PrintChoices choices,
             Progress onProgress,
             Ended onEnded);

    const std::uint32_t total;
    std::atomic<int> cancelRequested{0};
    const Progress onProgress;

    void setChoices(const PrintChoices& choices);
    PrintChoices choices() const;

private:
    friend void PrintJobThread(PrintJob* job);

    platform::process::Launcher& m_launcher;
    const QString m_programFolder;
    const std::vector<CardRecord> m_records;
    const Ended m_onEnded;
    mutable std::mutex m_mutex;
    PrintChoices m_choices;
};

// The job thread's body: prints the records one after the other, each by a
// run of the card printing program that it waits for (at most PrintTimeout),
// and reports progress after each; stops before the next record once
// cancelRequested is set. After the loop it reports (total, total) and ends.
void PrintJobThread(PrintJob* job);

} // namespace snapdesk
