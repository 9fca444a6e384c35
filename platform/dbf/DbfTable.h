#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform::dbf {

// Table file versions written in the first byte.
enum class Version : quint8
{
    DBase3 = 0x03,              // dBase III / FoxBase, no memo
    VisualFoxPro = 0x30,        // Visual FoxPro
    VisualFoxProAutoinc = 0x31, // Visual FoxPro with auto-increment fields
    DBase3Memo = 0x83,          // dBase III with a .dbt memo file
    FoxPro2Memo = 0xF5          // FoxPro 2 with an .fpt memo file
};

// Code page bytes (header offset 29).
constexpr quint8 CodePageGbk = 0x7A;  // Windows 936
constexpr quint8 CodePage1252 = 0x03; // Windows 1252
// The most fields a table holds, and the longest record (its 16-bit length).
constexpr int MaxFieldCount = 255;
constexpr int MaxRecordLength = 65535;

// One field of a table. Types: C character, N numeric, F float, D date,
// L logical, M memo, I integer, B double (binary memo in dBase), Y currency,
// T date-time, G general (binary in the memo file).
struct FieldDef
{
    QString name; // up to 10 bytes of GBK
    char type = 'C';
    int length = 0;
    int decimals = 0;
    bool nullable = false;      // Visual FoxPro null flag
    bool autoIncrement = false; // Visual FoxPro auto-increment integer
    qint32 nextValue = 1;       // auto-increment: the next value handed out
    quint8 step = 1;            // auto-increment step

    // Set when the table is read.
    int offset = 0;      // within the record, after the deletion flag
    int nullBit = -1;    // bit in the null-flags field, or -1
    int descriptor = -1; // index of its descriptor in the header
};

// The kind of a decoded value.
QMetaType::Type valueType(const FieldDef& field, Version version);

// A DBF table file with its memo file, in the formats of dBase III, FoxPro 2
// and Visual FoxPro. Values are QVariants: text (GBK in the file, trailing
// blanks removed), qlonglong, double, bool, dates as "yyyy-MM-dd", date-times
// as "yyyy-MM-dd HH:mm:ss", binary as QByteArray. DBF has no NULL of its own:
// an all-blank value reads as NULL and NULL is written as blanks (and as the
// null flag where the table has one).
//
// Several programs may write one table at once: every write takes an
// exclusive lock (open-file-description fcntl lock, so threads and other
// connections of the same process are excluded as well), re-reads the
// header, writes and updates the header before it lets go. Readers see the
// records the header counts at `refresh`.
//
// One object belongs to one thread; other threads and processes open their own.
class Table
{
public:
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Opens a table. A truncated or inconsistent file is refused with a
    // message naming what is wrong. A table with a structural index (which
    // this engine cannot keep up to date) opens read-only; `readOnlyReason`
    // says why.
    static Result<std::unique_ptr<Table>> open(const QString& path, bool readOnly = false);

    // Writes a new empty table (and its memo file when a field needs one),
    // replacing a file of that name only once the new one is complete.
    static Status create(const QString& path,
                         const QList<FieldDef>& fields,
                         Version version = Version::VisualFoxPro,
                         quint8 codePage = CodePageGbk);

    const QString& path() const { return m_path; }
    Version version() const { return m_version; }
    quint8 codePage() const { return m_codePage; }
    const QList<FieldDef>& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const;
    bool isReadOnly() const { return !m_readOnlyReason.isEmpty(); }
    const QString& readOnlyReason() const { return m_readOnlyReason; }

    // Re-reads the header, so that records other programs appended appear.
    Status refresh();
    // When another program replaced the table (the path now names another
    // file), opens that file in place of the one this object holds and
    // returns true. A replacing table of other fields is refused: its rows
    // cannot be read as this table's. Writes never follow a replacement:
    // they fail until this has been called.
    Result<bool> followReplacement();
    // Grows each time followReplacement opens another file.
    int generation() const { return m_generation; }
    // The file's size and modification time (ns): a change means someone wrote it.
    std::pair<qint64, qint64> stamp() const;
    // Records the header counted at the last refresh, deleted ones included.
    quint32 recordCount() const { return m_recordCount; }
    int recordLength() const { return m_recordLength; }

    // Reads records [first, first + count) into `buffer` (recordLength bytes
    // each); the count is cut at recordCount().
    Result<quint32> readRecords(quint32 first, quint32 count, QByteArray& buffer) const;
    static bool isDeleted(const char* record) { return record[0] == '*'; }
    // The value of a field of a raw record.
    Result<QVariant> value(const char* record, int field) const;

    // Appends a record (values by field; missing ones are NULL) and returns
    // its number (0-based). NULL auto-increment fields get the next value.
    Result<quint32> append(const QVariantList& values);
    // Writes the fields whose `changed` flag is set into an existing record.
    Status update(quint32 recno, const QVariantList& values, const std::vector<bool>& changed);
    // Sets the deletion flag.
    Status remove(quint32 recno);

private:
    class Lock;
    Table() = default;

    Status readHeader(bool first);
    Status
    writeRecordLocked(quint32 recno, QByteArray& record, const QVariantList& values, const std::vector<bool>* changed);
    Status encode(QByteArray& record, int field, const QVariant& value);
    Result<QByteArray> readMemo(quint32 block) const;
    Result<quint32> writeMemo(const QByteArray& data, bool text);
    Status encodeFields(QByteArray& record, const QVariantList& values, const std::vector<bool>* changed);
    Status writeHeaderCounts(quint32 count);
    Status checkWritable() const;
    // Whether the path still names the file this object holds.
    bool pathNamesOpenFile() const;
    // Under the write lock: the header re-read and the file still the one the path names.
    Status prepareWrite();
    // Puts the file (and the memo file) back as `append` found them.
    struct AppendUndo;
    void undoAppend(const AppendUndo& undo);
    // Runs a write of an existing record under the write lock, with the
    // header re-read and the record number checked.
    Status writeExisting(quint32 recno, const std::function<Status()>& body);
    QString decodeText(const char* bytes, int size) const;
    Result<QByteArray> encodeText(const QString& text, const FieldDef& field) const;
    Error error(const QString& what) const;

    QString m_path;
    QString m_memoPath;
    int m_fd = -1;
    int m_memoFd = -1;
    quint64 m_device = 0; // the file held, as the path named it when opened
    quint64 m_inode = 0;
    bool m_openedReadOnly = false;
    int m_generation = 0;
    Version m_version = Version::DBase3;
    quint8 m_codePage = CodePageGbk;
    quint32 m_recordCount = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    int m_memoBlockSize = 512;
    int m_nullFlagsOffset = -1;
    int m_nullFlagsLength = 0;
    QList<FieldDef> m_fields;
    QString m_readOnlyReason;
    mutable std::unique_ptr<QStringDecoder> m_decoder;
};

} // namespace platform::dbf
