/*
 * Reads the key column and value handed over for the current record, and builds the path of a
 * person's photo from the camera settings and such a key. Nothing here reports an error: what is
 * not found comes back as an empty text or as the path that was built.
 */
#include "HandOverFile.h"

#include "common/settings/CameraSettingsFile.h"
#include "platform/paths/Paths.h"
#include "platform/profile/Profile.h"
#include "platform/textfile/TextFile.h"

namespace common::roster {

QString handOverFilePath()
{
    return platform::paths::inProgramDir(u"entrydesk.ini");
}

HandOver readHandOverFile(const QString& path)
{
    const auto read = [&path](QStringView key) {
        return platform::profile::findString(path, u"setting", key).value_or(QString()).trimmed();
    };
    return HandOver{read(u"namefield"), read(u"idnum")};
}

QString photoFolderOf(const QStringList& cameraSettingsLines)
{
    const QString line = platform::textfile::lineAt(cameraSettingsLines, common::settings::LineTargetFolder);
    const qsizetype bracket = line.indexOf(QLatin1Char(']'));
    return bracket < 0 ? line : line.sliced(bracket + 1);
}

QString photoPathFor(const QString& folder, const QString& key)
{
    // Nothing is put between folder and key, so the folder must end with its separator: "D:/p" and
    // "12" would give "D:/p12.jpg".
    const QString path = platform::paths::fromWindows(QString(folder + key + QStringLiteral(".jpg")).trimmed());
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return path;
    // The folders are as written; the photo's own name is looked up case-insensitively.
    const QString found =
        platform::paths::findEntry(QStringView(path).first(slash), QStringView(path).sliced(slash + 1));
    return found.isEmpty() ? path : found;
}

} // namespace common::roster
