#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace snapdesk {

// The photo files of one folder, sorted by name, with a cursor on the current
// entry. The main window keeps one for the target folder; the browsing, shot
// and delete commands move its cursor. Works on paths only and never opens a
// file. User-interface thread only.
class CFileEnum
{
public:
    CFileEnum() = default;
    virtual ~CFileEnum() = default;

    // Replaces the list by the matches of pattern: a folder ending in "/"
    // followed by a wildcard name ("*.jpg"). The wildcard matches regardless of
    // letter case, so photos copied from Windows as ".JPG" are listed too.
    // Returns the number of entries; the cursor is -1 afterwards.
    int Fill(const QString& pattern);

    int Count() const { return static_cast<int>(m_entries.size()); }
    int Cursor() const { return m_cursor; }
    // Folder part of the last pattern, up to and including its last "/".
    QString Folder() const { return m_folder; }

    // Cursor moves; none when the list is empty.
    std::optional<QString> Prev();
    std::optional<QString> Current();
    std::optional<QString> Next();

    // Deletes the current file from disk and then from the list. False, with
    // list and cursor unchanged, when there is no current entry or the file
    // cannot be deleted.
    bool DeleteCurrent();

    // Moves the cursor to path (exact, case-sensitive match) or adds it in name
    // order and points the cursor at it. Returns the count afterwards.
    int SelectOrAdd(const QString& path);

    // Moves the cursor to path; false with the cursor unchanged when absent.
    bool Select(const QString& path);

    void SortByName();

    // Entries in list order, for callers that show the whole list.
    QStringList Entries() const;

    // Order of two paths: the GBK bytes of the path before the extension,
    // compared as signed bytes (so Chinese names come before ASCII ones).
    // Negative, zero or positive like strcmp.
    static int CompareNames(const QString& a, const QString& b);

private:
    struct Entry
    {
        QString path;
        QByteArray key;
    };

    static QByteArray sortKey(const QString& path);
    static int compareKeys(const QByteArray& a, const QByteArray& b);
    int indexOf(const QString& path) const;

    QString m_folder;
    std::vector<Entry> m_entries;
    int m_cursor = -1;
};

// A photo's file name typed by the operator: it becomes a file in the photo
// folder and travels in GBK to the photo server, so it must be a plain file
// name GBK can hold, short enough for the file system to hold it and the
// temporary file its save writes beside it. The error carries the message for
// the operator.
platform::Status CheckPhotoFileName(const QString& name);

} // namespace snapdesk
