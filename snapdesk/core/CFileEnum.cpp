#include "CFileEnum.h"

#include "platform/gbk/Gbk.h"
#include "platform/paths/Paths.h"
#include "platform/textfile/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace snapdesk {

int CFileEnum::Fill(const QString& pattern)
{
    m_entries.clear();
    m_cursor = -1;

    const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
    m_folder = slash < 0 ? QString() : pattern.left(slash + 1);
    const QString wildcard = pattern.mid(slash + 1);

    // A pattern without a folder would list the working folder, which is no
    // folder of the program's: it finds nothing.
    QDir dir(m_folder);
    if (m_folder.isEmpty() || wildcard.isEmpty() || !dir.exists())
        return 0;
    // Windows' directory search ignores letter case; so does ours. Sub-folders
    // that match are listed as well, as the search returns them.
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QStringList names = dir.entryList({wildcard}, filters, QDir::Unsorted);
    for (const QString& name : names) {
        const QString path = m_folder + name;
        m_entries.push_back({path, sortKey(path)});
    }
    SortByName();
    return Count();
}

std::optional<QString> CFileEnum::Prev()
{
    if (m_entries.empty())
        return std::nullopt;
    m_cursor = m_cursor > 0 ? m_cursor - 1 : 0;
    return m_entries[m_cursor].path;
}

std::optional<QString> CFileEnum::Current()
{
    if (m_entries.empty())
        return std::nullopt;
    m_cursor = m_cursor > 0 ? std::min(m_cursor, Count() - 1) : 0;
    return m_entries[m_cursor].path;
}

std::optional<QString> CFileEnum::Next()
{
    if (m_entries.empty())
        return std::nullopt;
    m_cursor = m_cursor < Count() - 1 ? m_cursor + 1 : Count() - 1;
    return m_entries[m_cursor].path;
}

bool CFileEnum::DeleteCurrent()
{
    if (m_cursor < 0 || m_cursor >= Count())
        return false;
    const QString path = m_entries[m_cursor].path;
    // QFile::remove refuses folders, as deleting a file on Windows does.
    if (QFileInfo(path).isDir() || !QFile::remove(path))
        return false;
    m_entries.erase(m_entries.begin() + m_cursor);
    if (m_entries.empty())
        m_cursor = -1;
    else if (m_cursor > Count() - 1)
        m_cursor = Count() - 1;
    return true;
}

int CFileEnum::SelectOrAdd(const QString& path)
{
    const int found = indexOf(path);
    if (found >= 0) {
        m_cursor = found;
        return Count();
    }
    m_entries.push_back({path, sortKey(path)});
    m_cursor = Count() - 1;
    SortByName();
    return Count();
}

bool CFileEnum::Select(const QString& path)
{
    const int found = indexOf(path);
    if (found < 0)
        return false;
    m_cursor = found;
    return true;
}

void CFileEnum::SortByName()
{
    const int count = Count();
    if (count <= 1)
        return;
    const bool cursorInRange = m_cursor >= 0 && m_cursor < count;
    const QString current = cursorInRange ? m_entries[m_cursor].path : QString();
    const int cursorBefore = m_cursor;

    // Selection sort from the back: among equal keys the lowest index counts
    // as the greatest, so the order of equal names is the one Windows showed.
    std::vector<int> origin(count);
    for (int i = 0; i < count; ++i)
        origin[i] = i;
    for (int i = count - 1; i >= 1; --i) {
        int greatest = 0;
        for (int j = 1; j <= i; ++j) {
            if (compareKeys(m_entries[j].key, m_entries[greatest].key) > 0)
                greatest = j;
        }
        std::swap(m_entries[greatest], m_entries[i]);
        std::swap(origin[greatest], origin[i]);
    }
    if (cursorInRange) {
        for (int i = 0; i < count; ++i) {
            if (origin[i] == cursorBefore) {
                m_cursor = i;
                break;
            }
        }
        Q_ASSERT(m_entries[m_cursor].path == current);
    }
}

QStringList CFileEnum::Entries() const
{
    QStringList paths;
    paths.reserve(Count());
    for (const Entry& e : m_entries)
        paths.append(e.path);
    return paths;
}

int CFileEnum::CompareNames(const QString& a, const QString& b)
{
    return compareKeys(sortKey(a), sortKey(b));
}

QByteArray CFileEnum::sortKey(const QString& path)
{
    // The key ends before the extension of the file name; a name without any
    // "." is its own key whole (a "." in a folder name is no extension).
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? path.left(dot) : path;
    return platform::gbk::toGbkLossy(stem);
}

int CFileEnum::compareKeys(const QByteArray& a, const QByteArray& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = static_cast<signed char>(a[i]);
        const auto y = static_cast<signed char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int CFileEnum::indexOf(const QString& path) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_entries[i].path == path)
            return i;
    }
    return -1;
}

platform::Status CheckPhotoFileName(const QString& name)
{
    if (platform::Status plain = platform::paths::checkPlainFileName(name); !plain)
        return plain;
    if (!platform::gbk::canEncode(name))
        return platform::makeError(QStringLiteral("像片名称\"%1\"含有无法保存的字符,请重新输入!").arg(name));
    const qsizetype bytes = QFile::encodeName(name).size();
    if (const qsizetype longest = platform::textfile::longestReplaceableName(); bytes > longest)
        return platform::makeError(
            QStringLiteral("像片名称太长(文件名%1字节,最多%2字节),像片无法保存,请重新输入!").arg(bytes).arg(longest));
    return platform::success();
}

} // namespace snapdesk
