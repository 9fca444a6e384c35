#pragma once

#include "platform/dynlib/Library.h"

#include <QString>
#include <QStringList>

#include <type_traits>
#include <utility>

namespace snapdesk {

// Calls a bound entry point of a camera library: the entry's result, or a
// value-initialised result (0) without calling anything when the entry is
// missing.
template <typename Fn, typename... Args> auto callBound(Fn* entry, Args&&... args)
{
    using R = std::invoke_result_t<Fn*, Args...>;
    if (entry == nullptr)
        return R();
    return entry(std::forward<Args>(args)...);
}

// The library of a binding table and the names of its bound entries. The
// library is never unloaded: the camera libraries stay loaded until the
// process ends, so nothing of theirs can run after they went.
class BoundLibrary
{
public:
    // Loads the file from the program folder and resolves the table; false
    // (every entry null) when the library cannot be loaded.
    bool bind(const QString& fileName, std::initializer_list<platform::dynlib::Entry> entries);

    bool isLoaded() const { return m_library != nullptr; }
    // Whether the export of that name is bound.
    bool isBound(const char* exportName) const;

private:
    platform::dynlib::Library* m_library = nullptr;
    QStringList m_bound;
};

} // namespace snapdesk
