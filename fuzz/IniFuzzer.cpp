// An INI settings file: parsed, every key of every section read, one value
// set and the file written back out.
#include "platform/profile/IniFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::profile::IniFile;
    IniFile ini = IniFile::parse(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QStringList sections = ini.sectionNames();
    for (const QString& section : sections) {
        for (const QString& key : ini.keyNames(section))
            (void)ini.value(section, key);
    }
    if (!sections.isEmpty()) {
        (void)ini.setValue(sections.first(), QStringLiteral("Fuzz"), QStringLiteral("1"));
        (void)ini.removeSection(sections.last());
    }
    (void)ini.bytes();
    return 0;
}
