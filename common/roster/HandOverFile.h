#pragma once

#include <QString>
#include <QStringList>

// What snapdesk hands to the sheet printer and the entry program: the hand-over
// file entrydesk.ini of the program folder (the roster's key column and the
// current record's value in it), and where the person's photos are. Plain
// functions, any thread.
namespace common::roster {

struct HandOver
{
    QString keyColumn; // key namefield of section setting, trimmed
    QString keyValue;  // key idnum, trimmed
};

// entrydesk.ini in the program folder.
QString handOverFilePath();

// The two keys; a missing file, section or key reads as an empty text, which
// names no roster column, so no record is looked up by it.
HandOver readHandOverFile(const QString& path);

// The photo folder of the camera settings: the text after the first "]" of
// its target-folder line (the whole line when it holds none).
QString photoFolderOf(const QStringList& cameraSettingsLines);

// The photo of a person: folder, key and ".jpg", trimmed as a whole, the
// separators of a folder written on Windows turned into "/". An existing file
// is found whatever the letter case of its name and extension.
QString photoPathFor(const QString& folder, const QString& key);

} // namespace common::roster
