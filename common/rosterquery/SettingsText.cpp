/*
 * Turns a name relative to the program folder into a list of lines through a chain of checks, each
 * returning early with its own status, so lines stay empty unless the status is Read.
 */
#include "SettingsText.h"

#include "platform/paths/Paths.h"
#include "platform/textfile/TextFile.h"

#include <QFileInfo>

namespace common::rosterquery {

SettingsText readSettingsText(const QString& relativeName)
{
    SettingsText text;
    if (relativeName.isEmpty()) {
        text.status = SettingsTextStatus::EmptyName;
        return text;
    }
    text.path = platform::paths::inProgramDir(relativeName);
    const QFileInfo info(text.path);
    if (!info.exists()) {
        text.status = SettingsTextStatus::Missing;
        return text;
    }
    // Tested before reading, so an oversized file is never loaded; one of exactly the limit still
    // is.
    if (info.size() > MaxSettingsTextSize) {
        text.status = SettingsTextStatus::TooLarge;
        return text;
    }
    auto bytes = platform::textfile::readBytes(text.path);
    if (!bytes) {
        text.status = SettingsTextStatus::ReadFailed;
        return text;
    }
    // Cut before the split, so text behind a zero byte never becomes a line.
    if (const qsizetype zero = bytes->indexOf('\0'); zero >= 0)
        bytes->truncate(zero);
    text.lines = platform::textfile::splitLines(*bytes);
    return text;
}

} // namespace common::rosterquery
