#include "BoundCall.h"

#include <vector>

namespace snapdesk {

bool BoundLibrary::bind(const QString& fileName, std::initializer_list<platform::dynlib::Entry> entries)
{
    for (const platform::dynlib::Entry& entry : entries)
        entry.set(nullptr);
    auto library = platform::dynlib::Library::loadFromProgramDir(fileName);
    if (!library)
        return false;
    // Never unloaded (see the class comment): the process keeps every camera
    // library it loaded, reachable to the end, and no destructor closes one.
    static std::vector<platform::dynlib::Library*>& kept = *new std::vector<platform::dynlib::Library*>;
    m_library = kept.emplace_back(new platform::dynlib::Library(std::move(*library)));
    const QStringList missing = m_library->resolve(entries);
    for (const platform::dynlib::Entry& entry : entries) {
        if (const QString name = QLatin1String(entry.name()); !missing.contains(name))
            m_bound.append(name);
    }
    return true;
}

bool BoundLibrary::isBound(const char* exportName) const
{
    return m_bound.contains(QLatin1String(exportName));
}

} // namespace snapdesk
