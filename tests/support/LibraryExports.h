#pragma once

#include "platform/dynlib/Library.h"

#include <QString>

#include <set>
#include <string>

namespace testsupport {

// A library of the built program folder, loaded by absolute path as the
// programs load theirs; entries are looked up by name, and a missing library
// or entry stops the test, naming it (testsupport::missing).
class LoadedLibrary
{
public:
    // A library of the program folder by its file name.
    explicit LoadedLibrary(const char* fileName);
    // A library by its absolute path (the tests' own builds).
    explicit LoadedLibrary(const QString& path);

    bool isLoaded() const { return m_library.isLoaded(); }
    void* symbol(const char* name) const;
    template <typename Fn> Fn* entry(const char* name) const { return reinterpret_cast<Fn*>(symbol(name)); }

private:
    platform::dynlib::Library m_library;
};

// The functions a library of the program folder exports (nm -D), without
// their version suffix; a missing library stops the test, naming it.
std::set<std::string> exportedFunctions(const char* fileName);

} // namespace testsupport
