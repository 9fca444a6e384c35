#pragma once

#include "platform/base/Result.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <span>
#include <type_traits>

// Outside libraries loaded at run time, as the programs loaded their DLLs by
// name: always from an absolute path in the program folder (never through
// the loader's search path), with their entry points taken by name into a
// table of function pointers. A missing library or entry disables the
// feature that needs it; the caller decides what that means.
namespace platform::dynlib {

// One row of an entry-point table: the exported name and the function
// pointer that receives the entry (nullptr when the library lacks it).
class Entry
{
public:
    template <typename Fn>
    requires std::is_function_v<Fn> Entry(const char* name, Fn** slot)
        : m_name(name)
        , m_slot(slot)
        , m_assign(&assign<Fn>)
    {}

    const char* name() const { return m_name; }
    void set(void* address) const { m_assign(m_slot, address); }

private:
    template <typename Fn> static void assign(void* slot, void* address)
    {
        *static_cast<Fn**>(slot) = reinterpret_cast<Fn*>(address);
    }

    const char* m_name;
    void* m_slot;
    void (*m_assign)(void* slot, void* address);
};

// A loaded library, unloaded when the object goes. Move-only. Function
// pointers taken from it are valid only while it lives: keep the Library in
// the same owner as its table. Loading and resolving may run on any thread.
class Library
{
public:
    Library() = default;
    ~Library();
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Loads the library at an absolute path, binding every symbol at once.
    // A relative path is refused, so the search path never picks a library.
    static Result<Library> load(const QString& absolutePath);

    // Loads the file `fileName` from the program folder (found ignoring case).
    // The name must be a plain file name.
    static Result<Library> loadFromProgramDir(QStringView fileName);

    bool isLoaded() const { return m_handle != nullptr; }
    QString path() const { return m_path; }

    // The address of an exported symbol, or nullptr.
    void* symbol(const char* name) const;

    // Fills the table: every entry gets its function or nullptr. Returns the
    // names that were missing (all of them when nothing is loaded).
    QStringList resolve(std::initializer_list<Entry> entries) const;
    QStringList resolve(std::span<const Entry> entries) const;

    // Unloads now; the table's pointers must not be called afterwards.
    void unload();

private:
    void* m_handle = nullptr;
    QString m_path;
};

} // namespace platform::dynlib
