/*
 * Keeps the one simulated reader of the process and sets it up from a profile file. Loading
 * replaces the port, the card and the faults together, while call counts, formats and open ports
 * carry on until reset. The methods take no lock themselves: callers hold the mutex first. The
 * configured flag decides whether the program folder's file may still be loaded.
 */
#include "SimReader.h"

#include "platform/paths/Paths.h"
#include "platform/profile/Profile.h"

#include <QFile>
#include <QFileInfo>

namespace platform::idcardapi {

namespace {

const std::set<std::string>& apiFunctions()
{
    // A name must match the string its call gives to guarded, or SynSim_FailCall refuses it.
    static const std::set<std::string> names{"Syn_FindReader",
                                             "Syn_GetCOMBaud",
                                             "Syn_SetSexType",
                                             "Syn_SetNationType",
                                             "Syn_SetBornType",
                                             "Syn_SetUserLifeBType",
                                             "Syn_SetUserLifeEType",
                                             "Syn_OpenPort",
                                             "Syn_ClosePort",
                                             "Syn_SetMaxRFByte",
                                             "Syn_StartFindIDCard",
                                             "Syn_SelectIDCard",
                                             "Syn_ReadMsg"};
    return names;
}

QByteArray readSimFile(const QString& configPath, const QString& name)
{
    if (name.isEmpty())
        return {};
    // Names are resolved against the configuration file's folder, not the working directory. A
    // file that cannot be opened gives empty bytes, the same as no name.
    QFile file(platform::paths::join(QFileInfo(configPath).absolutePath(), name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

SimReader& sim()
{
    // Built on first use, which C++ makes safe between threads, and shared from then on.
    static SimReader reader;
    return reader;
}

bool isApiFunction(const std::string& name)
{
    return apiFunctions().count(name) != 0;
}

void SimReader::reset()
{
    // Members are cleared one by one because the mutex, held by the caller, cannot be assigned.
    configured = false;
    port = 0;
    chip.reset();
    faults.clear();
    unterminated = false;
    calls.clear();
    formats = {};
    openPorts.clear();
}

bool SimReader::loadConfig(const QString& path)
{
    // A missing file changes nothing, so configured stays as it was and a later Syn_FindReader can
    // try again.
    if (!QFile::exists(path))
        return false;
    using platform::profile::getInt;
    auto text = [&path](QStringView key) {
        return platform::profile::getString(path, u"card", key, u"", platform::profile::Unbounded);
    };
    configured = true;
    port = getInt(path, u"reader", u"port", 0);
    chip.reset();
    if (getInt(path, u"card", u"present", 0) != 0) {
        if (const QString chipFile = text(u"chip"); !chipFile.isEmpty()) {
            // A chip file takes precedence over the single texts. If it cannot be read, the card
            // is present with an empty image.
            chip = readSimFile(path, chipFile);
        } else {
            const CardTexts texts{text(u"name"),
                                  text(u"sex"),
                                  text(u"nation"),
                                  text(u"born"),
                                  text(u"address"),
                                  text(u"id"),
                                  text(u"authority"),
                                  text(u"from"),
                                  text(u"until")};
            // Texts that do not fit their fields leave the reader without a card, and loading
            // still succeeds.
            if (auto encoded = encodeChip(texts, readSimFile(path, text(u"photo"))))
                chip = *encoded;
        }
    }
    // Also drops faults set through SynSim_FailCall.
    faults.clear();
    if (const int open = getInt(path, u"faults", u"openport", 0))
        faults["Syn_OpenPort"] = open;
    if (const int read = getInt(path, u"faults", u"readmsg", 0))
        faults["Syn_ReadMsg"] = read;
    unterminated = getInt(path, u"faults", u"unterminated", 0) != 0;
    return true;
}

void SimReader::loadProgramFolderConfig()
{
    if (!configured)
        loadConfig(platform::paths::inProgramDir(u"sim/idcard.ini"));
}

} // namespace platform::idcardapi
