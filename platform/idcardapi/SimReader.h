#pragma once

#include "CardChip.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace platform::idcardapi {

// The simulated reader and the API's bookkeeping. One instance for the
// process; every exported call holds `mutex` for its whole run.
struct SimReader
{
    std::mutex mutex;

    // Set-up.
    bool configured = false;
    int32_t port = 0;
    std::optional<QByteArray> chip;
    std::map<std::string, int32_t> faults;
    bool unterminated = false;

    // Running state.
    std::map<std::string, uint32_t> calls;
    Formats formats;
    std::set<int32_t> openPorts;

    void reset();
    bool loadConfig(const QString& path);
    void loadProgramFolderConfig();
};

SimReader& sim();

// The names of the API's functions, for faults and call counts.
bool isApiFunction(const std::string& name);

} // namespace platform::idcardapi
