/*
 * Maps three keys of one profile section to a TransferSettings value and back. Both directions
 * share the section name, and the address and port stay plain text, with no check of their form.
 */
#include "TransferSettings.h"

#include "platform/profile/Profile.h"

namespace common::settings {

namespace {

constexpr auto Section = u"handnaming";
constexpr qsizetype ValueBuffer = 100;

} // namespace

TransferSettings readTransferSettings(const QString& path)
{
    using platform::profile::getString;
    TransferSettings s;
    // Only the exact text "1" switches it on; a missing key or "true" reads as off.
    s.open = getString(path, Section, u"open", u"", ValueBuffer) == u"1";
    s.ip = getString(path, Section, u"ip", u"", ValueBuffer);
    s.port = getString(path, Section, u"port", u"", ValueBuffer);
    return s;
}

platform::Status writeTransferSettings(const QString& path, const TransferSettings& s)
{
    using platform::profile::writeString;
    // A failed write returns at once, so the keys after it are not attempted.
    if (auto st = writeString(path, Section, u"open", s.open ? u"1" : u"0"); !st)
        return st;
    if (auto st = writeString(path, Section, u"ip", s.ip); !st)
        return st;
    return writeString(path, Section, u"port", s.port);
}

} // namespace common::settings
