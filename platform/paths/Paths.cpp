/*
 * Finds the programs' files and turns Windows-style paths into ones that work on a case-sensitive
 * file system. programDir supplies the base, locate walks down from it one name at a time, and
 * findEntry matches each name against what the folder really holds. The work folder is separate:
 * workDir creates it under a mutex, freshWorkFile hands out paths in it, and an exit handler
 * deletes it.
 */
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace platform::paths {

namespace {

bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

QString stripTrailingSeparators(QString path)
{
    // Stops at one character so that the root survives: "/a//" becomes "/a", but "/" stays "/".
    while (path.size() > 1 && isSeparator(path.back()))
        path.chop(1);
    return path;
}

// Worked out on the first call and then kept. The canonical path follows links, so a program
// started through a symbolic link still gets the folder of the real file.
QString executableDir()
{
    // /proc/self/exe names the executable even before (or without) an
    // application object, and never depends on the current directory.
    static const QString dir =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    return dir;
}

// The path is empty until workDir has made a folder; workDir reads and changes it with the mutex
// held.
struct WorkFolder
{
    std::mutex mutex;
    QString path;
};

// workDir calls this before it registers removeWorkFolder. Exit work runs in reverse order, so the
// handler still finds the path alive.
WorkFolder& workFolder()
{
    static WorkFolder folder;
    return folder;
}

// Runs only on a normal exit. The forked children of SystemLauncher leave through _exit or exec
// and so do not delete their parent's folder.
void removeWorkFolder()
{
    const QString path = workFolder().path;
    if (!path.isEmpty())
        QDir(path).removeRecursively();
}

} // namespace

QString programDir()
{
    const QString configured = qEnvironmentVariable(ProgramDirVariable);
    if (!configured.isEmpty()) {
        // A relative name is taken from the executable's folder, never from
        // the current directory.
        const QString dir = fromWindows(configured);
        // With the executable in /opt/xw, "..\data" becomes /opt/xw/../data and then /opt/data.
        return stripTrailingSeparators(QDir::cleanPath(QDir::isRelativePath(dir) ? executableDir() + u'/' + dir : dir));
    }
    return executableDir();
}

QString exeDir()
{
    QString dir = programDir();
    // Only a program folder that is the root itself already ends in "/".
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

QString inProgramDir(QStringView relative)
{
    return locate(programDir(), relative);
}

QString executablePath(QStringView windowsName)
{
    QStringView name = windowsName;
    if (name.endsWith(u".exe", Qt::CaseInsensitive))
        name.chop(4);
    return inProgramDir(name);
}

namespace {

// Gives the path without creating the folder, which lets normalizeFolder work on text alone.
QString systemRootPath()
{
    return exeDir() + QStringLiteral("sysroot/");
}

} // namespace

Result<QString> systemRoot()
{
    // mkpath also succeeds when the folder is already there, so repeated calls do no harm.
    const QString root = systemRootPath();
    if (!QDir().mkpath(root))
        return fileError(u"create the folder", root, errno);
    return root;
}

QString fromWindows(QStringView path)
{
    QString result = path.toString();
    result.replace(u'\\', u'/');
    return result;
}

QString normalizeFolder(QStringView folder)
{
    QString path = fromWindows(folder.trimmed());
    if (path.isEmpty())
        return path;
    // mid(2) keeps the "/" after the colon: "C:\pics" gives "sysroot//pics" below the program
    // folder, and cleanPath folds the double "/".
    if (path.size() >= 2 && path[1] == u':' && (path[0] == u'c' || path[0] == u'C'))
        path = systemRootPath() + path.mid(2);
    else if (QDir::isRelativePath(path))
        path = exeDir() + path;
    path = QDir::cleanPath(path);
    // cleanPath has removed the trailing "/" unless the path is the root.
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

bool canCreateFilesIn(QStringView folder)
{
    // QTemporaryFile fills in the X's with a unique name and deletes the file when the probe goes
    // out of scope.
    QTemporaryFile probe(join(folder, u".xw-write-probe-XXXXXX"));
    return probe.open();
}

Status checkWritableFolder(QStringView folder)
{
    // Asked first, because the probe would fail in a missing folder too and give the wrong reason.
    if (!QFileInfo(folder.toString()).isDir())
        return makeError(QStringLiteral("文件夹\"%1\"不存在").arg(folder.toString()));
    if (!canCreateFilesIn(folder))
        return makeError(QStringLiteral("文件夹\"%1\"不能写入").arg(folder.toString()));
    return success();
}

QString join(QStringView base, QStringView name)
{
    QString left = stripTrailingSeparators(fromWindows(base));
    QString right = fromWindows(name);
    // A name that looks absolute still lands below the base: "/a/" and "/b" give "/a/b".
    while (right.startsWith(u'/'))
        right.remove(0, 1);
    if (left.isEmpty())
        return right;
    if (right.isEmpty())
        return left;
    // After the stripping above, only the root can still end in "/".
    if (!left.endsWith(u'/'))
        left += u'/';
    return left + right;
}

QString findEntry(QStringView folder, QStringView name)
{
    if (name.isEmpty())
        return {};
    // The exact spelling is tried first, which also spares listing the folder in the usual case.
    const QString exact = join(folder, name);
    if (QFileInfo::exists(exact))
        return exact;
    // Hidden and System let dot files and broken links match too. Sorting keeps the choice stable
    // when two names differ only in case.
    const QStringList entries =
        QDir(folder.toString())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return join(folder, entry);
    }
    return {};
}

QString locate(QStringView base, QStringView relative)
{
    // With /p/dispPic present but nothing called "new" in it, "disppic\new\A.bmp" below /p gives
    // /p/dispPic/new/A.bmp.
    QString current = stripTrailingSeparators(fromWindows(base));
    bool searching = true;
    const QString parts = fromWindows(relative);
    for (const QString& part : parts.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        // ".." is appended as it stands, neither looked up nor resolved, and does not end the
        // search.
        if (searching && part != u"..") {
            const QString found = findEntry(current, part);
            if (!found.isEmpty()) {
                current = found;
                continue;
            }
            // Below a missing name nothing can exist; keep the spelling.
            searching = false;
        }
        current = join(current, part);
    }
    // The split dropped a closing separator; it is put back so that "pics\" still reads as a
    // folder.
    if (!relative.isEmpty() && isSeparator(relative.back()) && !current.endsWith(u'/'))
        current += u'/';
    return current;
}

bool hasExtension(QStringView fileName, QStringView extension)
{
    if (extension.isEmpty())
        return false;
    if (extension.front() == u'.')
        return fileName.endsWith(extension, Qt::CaseInsensitive);
    // For "A.JPG" and "jpg" the character at 5 - 3 - 1 = 1 must be the dot, so "Ajpg" fails. The
    // size test keeps that index from going below 0.
    return fileName.size() > extension.size() && fileName.endsWith(extension, Qt::CaseInsensitive) &&
           fileName[fileName.size() - extension.size() - 1] == u'.';
}

Status checkPlainFileName(QStringView name)
{
    // The first rule broken supplies the reason: "a/b:c" is refused for its "/". A reason still
    // empty at the end means the name passed.
    QString reason;
    if (name.isEmpty())
        reason = QStringLiteral("文件名为空");
    else if (name.contains(u'/'))
        reason = QStringLiteral("不能含有 \"/\"");
    else if (name.contains(u'\\'))
        reason = QStringLiteral("不能含有 \"\\\"");
    else if (name.contains(u':'))
        reason = QStringLiteral("不能含有 \":\"");
    else if (name.contains(u".."))
        reason = QStringLiteral("不能含有 \"..\"");
    else if (name == u".")
        reason = QStringLiteral("不能是 \".\"");
    else if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }))
        reason = QStringLiteral("不能含有控制字符");
    if (reason.isEmpty())
        return success();
    return makeError(QStringLiteral("文件名\"%1\"无效：%2").arg(name.toString(), reason));
}

Result<QString> workDir()
{
    WorkFolder& folder = workFolder();
    const std::lock_guard lock(folder.mutex);
    // The folder may have been deleted while the process runs, for example by a clean-up of the
    // temp folder; a new one is then made.
    if (!folder.path.isEmpty() && QFileInfo(folder.path).isDir())
        return folder.path;
    // mkdtemp writes the final name over the X's, so it needs a buffer of its own.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/xw-work-XXXXXX"));
    // mkdtemp makes the folder owner-only, so no other user can read or plant files in it.
    if (::mkdtemp(pattern.data()) == nullptr)
        return fileError(u"create the work folder", QFile::decodeName(pattern), errno);
    // The handler is registered once only. It reads the path at exit and so removes the latest
    // folder.
    const bool first = folder.path.isEmpty();
    folder.path = QFile::decodeName(pattern);
    if (first)
        std::atexit(removeWorkFolder);
    return folder.path;
}

Result<QString> freshWorkFile(QStringView name)
{
    // Must come before the join, since the name decides which file is deleted below.
    if (const Status plain = checkPlainFileName(name); !plain)
        return plain.error();
    const Result<QString> dir = workDir();
    if (!dir)
        return dir.error();
    const QString path = join(*dir, name);
    QFile file(path);
    if (file.exists() && !file.remove())
        return makeError(QStringLiteral("remove %1: %2").arg(path, file.errorString()));
    return path;
}

// The caller must take errno before another call can change it; NamedMutex::acquire copies it
// before closing the file.
Error fileError(QStringView operation, QStringView path, int errnoValue)
{
    return makeError(
        QStringLiteral("%1 %2: %3").arg(operation.toString(), path.toString(), qt_error_string(errnoValue)),
        errnoValue);
}

std::optional<std::vector<std::pair<QByteArray, QByteArray>>> readKeyValueFile(QStringView relative)
{
    QFile file(inProgramDir(relative));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Keeps the file's order and repeated keys, leaving it to the caller which one counts.
    std::vector<std::pair<QByteArray, QByteArray>> lines;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        const qsizetype eq = line.indexOf('=');
        // Skips lines without "=" (-1) and with nothing before it (0). Only the first "=" splits:
        // "Path = a=b" gives "path" and "a=b".
        if (eq <= 0)
            continue;
        lines.emplace_back(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    return lines;
}

} // namespace platform::paths
