/*
 * Writes the settings file the library reads, reads single keys back from it and filters the
 * simulator's mailbox log, so that tests can compare the file and the firmware traffic with what
 * the exports return.
 */
#include "LensCapFixture.h"

#include "platform/profile/Profile.h"

namespace lenscaptest {

void LensCapFixture::writeSettings(const QStringList& lines) const
{
    QString text = QStringLiteral("[Init Value]\r\n");
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    // toLatin1 cannot carry characters outside Latin-1, so the lines must keep to it.
    folder.writeFile(u"DI3310D.ini", text.toLatin1());
}

int LensCapFixture::settingsKey(const char* key, int fallback) const
{
    return platform::profile::getInt(
        folder.filePath(u"DI3310D.ini"), u"Init Value", QString::fromLatin1(key), fallback);
}

std::vector<ChipSimLogEntry> LensCapFixture::firmwareCommands(uint16_t command, uint16_t subCommand) const
{
    std::vector<ChipSimLogEntry> selected;
    for (const ChipSimLogEntry& entry : sim.mailbox()) {
        if (entry.mailbox[0] == command && entry.mailbox[1] == subCommand)
            selected.push_back(entry);
    }
    return selected;
}

} // namespace lenscaptest
