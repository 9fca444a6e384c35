/*
 * Owns a dlopen handle and looks up addresses in it. Loading by bare file name adds the program
 * directory and then goes through the same checks and dlopen call as loading by absolute path. The
 * resulting object closes its handle when destroyed or assigned over, so looked-up addresses must
 * not be used after that.
 */
#include "Library.h"

#include "platform/paths/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <utility>

namespace platform::dynlib {

Library::~Library()
{
    unload();
}

// The source is left with a null handle, so its destructor does not close the library a second
// time.
Library::Library(Library&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
    , m_path(std::move(other.m_path))
{}

Library& Library::operator=(Library&& other) noexcept
{
    // Self-assignment would otherwise unload the library and leave this object with a null handle.
    if (this != &other) {
        unload();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
    }
    return *this;
}

Result<Library> Library::load(const QString& absolutePath)
{
    // dlopen searches the system library directories for a name without a slash, so only absolute
    // paths get through.
    if (!QFileInfo(absolutePath).isAbsolute())
        return makeError(QStringLiteral("load the library %1: the path is not absolute").arg(absolutePath));
    if (!QFileInfo::exists(absolutePath))
        return makeError(QStringLiteral("load the library %1: the file does not exist").arg(absolutePath));
    // dlerror is thread-local in glibc, so the message read here is ours.
    void* handle = ::dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        return makeError(QStringLiteral("load the library %1: %2")
                             .arg(absolutePath, reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown")));
    }
    Library library;
    library.m_handle = handle;
    library.m_path = absolutePath;
    return library;
}

Result<Library> Library::loadFromProgramDir(QStringView fileName)
{
    if (const Status plain = paths::checkPlainFileName(fileName); !plain)
        return plain.error();
    return load(paths::inProgramDir(fileName));
}

void* Library::symbol(const char* name) const
{
    if (m_handle == nullptr || name == nullptr)
        return nullptr;
    return ::dlsym(m_handle, name);
}

QStringList Library::resolve(std::initializer_list<Entry> entries) const
{
    return resolve(std::span<const Entry>(entries.begin(), entries.size()));
}

QStringList Library::resolve(std::span<const Entry> entries) const
{
    QStringList missing;
    for (const Entry& entry : entries) {
        void* address = symbol(entry.name());
        // A missing symbol is set to null too, and the loop goes on so that the caller gets every
        // missing name at once.
        entry.set(address);
        if (address == nullptr)
            missing.append(QString::fromLatin1(entry.name()));
    }
    return missing;
}

void Library::unload()
{
    if (m_handle != nullptr)
        ::dlclose(m_handle);
    m_handle = nullptr;
}

} // namespace platform::dynlib
