#pragma once

#include <QString>

namespace snapdesk::imaging {

// One library of the program folder, bound by absolute path (never by the
// loader's search path, so a stray copy elsewhere is never picked up).
// Closing happens on destruction. Owned by the binding that needs it.
class SharedLibrary
{
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens `folder` + `fileName`; false with the loader's reason when it cannot.
    bool open(const QString& folder, const QString& fileName);
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    // The entry of that name, or nullptr.
    void* entry(const char* name) const;
    const QString& errorString() const { return m_error; }

private:
    void* m_handle = nullptr;
    QString m_error;
};

// Joins a folder and a file name; the folder may or may not end with "/".
QString joinPath(const QString& folder, const QString& fileName);

} // namespace snapdesk::imaging
