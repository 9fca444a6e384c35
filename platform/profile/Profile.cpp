#include "Profile.h"

#include "IniFile.h"

#include "platform/gbk/Gbk.h"

#include <cstdint>
#include <mutex>

namespace platform::profile {

namespace {

IniFile loadOrEmpty(const QString& file)
{
    // The profile functions read an unreadable file as an empty one.
    Result<IniFile> ini = IniFile::load(file);
    return ini ? std::move(*ini) : IniFile();
}

QString fitBuffer(const QString& text, qsizetype bufferBytes)
{
    if (bufferBytes == Unbounded)
        return text;
    if (bufferBytes <= 0)
        return {};
    if (gbk::byteLength(text) < bufferBytes)
        return text;
    return gbk::cutText(text, bufferBytes - 1);
}

// The number conversion GetPrivateProfileInt applies (RtlUnicodeStringToInteger
// with base 0): digits are taken until the first that does not fit the base,
// and the total wraps at 32 bits.
int toProfileInt(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].unicode() <= u' ')
        ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        minus = text[i] == u'-';
        ++i;
    }
    std::uint32_t base = 10;
    if (i + 1 < text.size() && text[i] == u'0') {
        const QChar prefix = text[i + 1];
        base = prefix == u'x' ? 16 : prefix == u'o' ? 8 : prefix == u'b' ? 2 : 10;
        if (base != 10)
            i += 2;
    }
    std::uint32_t total = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        std::uint32_t digit = 99;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'z')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'Z')
            digit = c - u'A' + 10;
        if (digit >= base)
            break;
        total = total * base + digit;
    }
    return static_cast<int>(minus ? 0u - total : total);
}

Status change(const QString& file, const auto& edit)
{
    // Windows serialises profile writes within a process; so do we, so that
    // two threads writing keys of one file do not lose one of them.
    static std::mutex writers;
    const std::lock_guard lock(writers);
    Result<IniFile> ini = IniFile::load(file);
    if (!ini)
        return ini.error();
    Result<bool> changed = edit(*ini);
    if (!changed)
        return changed.error();
    return *changed ? ini->save(file) : success();
}

} // namespace

QString
getString(const QString& file, QStringView section, QStringView key, QStringView defaultValue, qsizetype bufferBytes)
{
    if (const std::optional<QString> found = findString(file, section, key))
        return fitBuffer(*found, bufferBytes);
    QStringView fallback = defaultValue;
    while (!fallback.isEmpty() && fallback.back() == u' ')
        fallback.chop(1);
    return fitBuffer(fallback.toString(), bufferBytes);
}

std::optional<QString> findString(const QString& file, QStringView section, QStringView key)
{
    return loadOrEmpty(file).value(section, key);
}

int getInt(const QString& file, QStringView section, QStringView key, int defaultValue)
{
    // Windows reads the value into a 30-character buffer before converting it.
    const std::optional<QString> found = findString(file, section, key);
    if (!found || found->isEmpty())
        return defaultValue;
    return toProfileInt(QStringView(*found).first(std::min<qsizetype>(found->size(), 29)));
}

QStringList sectionNames(const QString& file)
{
    return loadOrEmpty(file).sectionNames();
}

QStringList keyNames(const QString& file, QStringView section)
{
    return loadOrEmpty(file).keyNames(section);
}

Status writeString(const QString& file, QStringView section, QStringView key, QStringView value)
{
    return change(file, [&](IniFile& ini) -> Result<bool> {
        const Status set = ini.setValue(section, key, value);
        if (!set)
            return set.error();
        return true;
    });
}

Status deleteKey(const QString& file, QStringView section, QStringView key)
{
    return change(file, [&](IniFile& ini) -> Result<bool> { return ini.removeKey(section, key); });
}

Status deleteSection(const QString& file, QStringView section)
{
    return change(file, [&](IniFile& ini) -> Result<bool> { return ini.removeSection(section); });
}

} // namespace platform::profile
