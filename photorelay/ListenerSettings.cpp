/*
 * Fills the settings from the ini file, passing the struct's own initial values as defaults, so a
 * default is changed in the header alone. Numbers go through readInt, which checks their range.
 */
#include "ListenerSettings.h"

#include "platform/profile/Profile.h"

#include <limits>

namespace photorelay {

namespace {

const QString Section = QStringLiteral("listener");

// Both bounds are allowed values. A value outside them is replaced, not clamped: a port of 70000
// gives the default 9080, not 65535.
int readInt(const QString& iniPath, QStringView key, int defaultValue, int lowest, int highest)
{
    const int value = platform::profile::getInt(iniPath, Section, key, defaultValue);
    return value < lowest || value > highest ? defaultValue : value;
}

} // namespace

ListenerSettings readListenerSettings(const QString& iniPath)
{
    ListenerSettings settings;
    settings.address =
        platform::profile::getString(iniPath, Section, u"Address", settings.address, platform::profile::Unbounded);
    // The range check makes the narrowing to 16 bits lossless.
    settings.port = static_cast<quint16>(readInt(iniPath, u"Port", settings.port, 0, 65535));
    // The field has 64 bits but is read as an int, so the file can set at most 2147483647, and the
    // default must fit an int too.
    settings.maxPhotoBytes = readInt(iniPath,
                                     u"MaxPhotoBytes",
                                     static_cast<int>(settings.maxPhotoBytes),
                                     0,
                                     std::numeric_limits<std::int32_t>::max());
    // Zero is refused here and gives the default, while the pause below accepts it. Both end at
    // one hour.
    settings.requestTimeoutMs = readInt(iniPath, u"RequestTimeoutMs", settings.requestTimeoutMs, 1, 3600 * 1000);
    settings.pauseMs = readInt(iniPath, u"PauseMs", settings.pauseMs, 0, 3600 * 1000);
    settings.maxConnections = readInt(iniPath, u"MaxConnections", settings.maxConnections, 1, 100000);
    settings.maxConnectionsPerAddress =
        readInt(iniPath, u"MaxConnectionsPerAddress", settings.maxConnectionsPerAddress, 1, 100000);
    settings.maxBufferedBytes = readInt(iniPath,
                                        u"MaxBufferedBytes",
                                        static_cast<int>(settings.maxBufferedBytes),
                                        1,
                                        std::numeric_limits<std::int32_t>::max());
    return settings;
}

} // namespace photorelay
