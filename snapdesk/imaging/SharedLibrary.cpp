/*
 * Opens a shared library by joined path and looks up its entries by name; a single handle, null
 * while nothing is open, decides what each call does.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>

namespace snapdesk::imaging {

QString joinPath(const QString& folder, const QString& fileName)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder + fileName;
    return folder + QLatin1Char('/') + fileName;
}

SharedLibrary::~SharedLibrary()
{
    close();
}

bool SharedLibrary::open(const QString& folder, const QString& fileName)
{
    // The earlier library is released first, so a second open cannot leak its handle; when that
    // open fails, nothing stays open.
    close();
    const QString path = joinPath(folder, fileName);
    m_handle = ::dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* reason = ::dlerror();
        m_error = QString::fromUtf8(reason ? reason : "cannot load library");
        return false;
    }
    m_error.clear();
    return true;
}

void SharedLibrary::close()
{
    if (m_handle)
        ::dlclose(m_handle);
    m_handle = nullptr;
}

void* SharedLibrary::entry(const char* name) const
{
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

} // namespace snapdesk::imaging
