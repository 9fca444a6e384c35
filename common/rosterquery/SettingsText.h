#pragma once

#include "platform/textfile/TextFile.h"

#include <QString>
#include <QStringList>

// The settings files the sheet printer and the entry program read whole into
// a line buffer: the data-source settings and the camera settings of the
// program folder. Plain functions, any thread.
namespace common::rosterquery {

// What reading gave, as the programs' text-box reader reports it.
enum class SettingsTextStatus
{
    Read = 0, // the lines are the file's
    EmptyName = -1,
    Missing = 1,   // no such file
    TooLarge = 2,  // far larger than any settings file: not read
    ReadFailed = 3 // the file exists but could not be read
};

struct SettingsText
{
    SettingsTextStatus status = SettingsTextStatus::Read;
    QString path;      // the full name in the program folder
    QStringList lines; // split at line breaks, up to the first zero byte
};

// Settings files are a few lines; anything far larger is not one: the one
// bound every settings file reader keeps.
constexpr qint64 MaxSettingsTextSize = platform::textfile::MaxSettingsFileBytes;

// Reads a file given relative to the program folder ("disppic\xwdata.ini"
// finds dispPic/xwdata.ini). The text ends at its first zero byte, as a C
// string read whole does.
SettingsText readSettingsText(const QString& relativeName);

} // namespace common::rosterquery
