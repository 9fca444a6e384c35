/*
 * Builds a temporary program folder and points the process environment at it for as long as the
 * object lives. The constructor fills the folder from the build if asked and only then switches
 * the variable, which the destructor restores. The file helpers turn relative names into paths
 * through filePath() and mostly report trouble as test failures, so a test continues after them.
 */
#include "ProgramFolder.h"

#include "TestData.h"

#include "platform/gbk/Gbk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace testsupport {

namespace {

constexpr char ProgramDirVariable[] = "XW_PROGRAM_DIR";

// Programs and libraries are never written by the code under test, so they
// are hard-linked (a copy of every library for every test would be slow);
// settings and templates are copied, so a test may change them freely.
bool isBinary(const QFileInfo& info)
{
    // The second test catches versioned names such as "libx.so.1". A file with its execute bit set
    // counts as binary whatever its name, so it is linked too.
    return info.isExecutable() || info.fileName().endsWith(QStringLiteral(".so")) ||
           info.fileName().contains(QStringLiteral(".so."));
}

bool copyEntry(const QFileInfo& info, const QString& target)
{
    const QByteArray from = QFile::encodeName(info.filePath());
    const QByteArray to = QFile::encodeName(target);
    // Links must be handled first: isDir() and the permission checks follow a link to its target,
    // which would turn it into a real folder or file here.
    if (info.isSymLink()) {
        // Kept as the same (usually relative) link, as the build made it.
        char link[4096];
        const ssize_t size = ::readlink(from.constData(), link, sizeof link - 1);
        if (size < 0)
            return false;
        link[size] = '\0';
        return ::symlink(link, to.constData()) == 0;
    }
    if (info.isDir())
        return QDir().mkpath(target);
    // A hard link shares its contents with the build's file, so writing through it changes both.
    // Linking fails across file systems, for instance, and the file is then copied.
    if (isBinary(info) && ::link(from.constData(), to.constData()) == 0)
        return true;
    return QFile::copy(info.filePath(), target);
}

void copyTree(const QString& from, const QString& to)
{
    // Linked folders are not entered, because FollowSymlinks is not given; copyEntry() recreates
    // just the link. Hidden entries are included.
    QDirIterator it(
        from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(source);
        if (!copyEntry(it.fileInfo(), target))
            ADD_FAILURE() << "cannot copy " << source.toStdString() << " into the program folder";
    }
}

} // namespace

ProgramFolder::ProgramFolder(Contents contents)
{
    if (!m_dir.isValid()) {
        ADD_FAILURE() << "cannot create a temporary program folder";
        return;
    }
    if (contents == Contents::CopyOfBuild) {
        const QString source = appTemplateDir();
        if (!QFileInfo(source).isDir())
            missing(QStringLiteral("the build has not assembled the program folder %1").arg(source));
        copyTree(source, m_dir.path());
    }
    // An empty m_previous means the variable was not set, which differs from set but empty; the
    // destructor needs that difference to choose between setting and unsetting.
    if (qEnvironmentVariableIsSet(ProgramDirVariable))
        m_previous = qgetenv(ProgramDirVariable);
    qputenv(ProgramDirVariable, QFile::encodeName(m_dir.path()));
}

ProgramFolder::~ProgramFolder()
{
    // This runs before m_dir is destroyed, so the variable no longer names the folder when it is
    // removed.
    if (m_previous)
        qputenv(ProgramDirVariable, *m_previous);
    else
        qunsetenv(ProgramDirVariable);
}

QString ProgramFolder::path() const
{
    return m_dir.path();
}

QString ProgramFolder::filePath(QStringView relative) const
{
    QString rel = relative.toString();
    // "a\b.ini" becomes "a/b.ini", since a backslash is an ordinary file name character on Linux.
    rel.replace(u'\\', u'/');
    return m_dir.path() + u'/' + rel;
}

void ProgramFolder::writeFile(QStringView relative, QByteArrayView bytes) const
{
    const QString target = filePath(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), bytes.size()) != bytes.size())
        ADD_FAILURE() << "cannot write " << target.toStdString() << ": " << file.errorString().toStdString();
}

void ProgramFolder::writeGbkLines(QStringView relative, const QStringList& lines) const
{
    QByteArray bytes;
    for (const QString& line : lines) {
        const auto encoded = platform::gbk::toGbk(line);
        if (encoded)
            bytes += encoded.value();
        else
            ADD_FAILURE() << encoded.error().message.toStdString();
        // Added even when the line could not be encoded, so the lines after it keep their
        // positions.
        bytes += "\r\n";
    }
    writeFile(relative, bytes);
}

QByteArray ProgramFolder::readFile(QStringView relative) const
{
    QFile file(filePath(relative));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << file.fileName().toStdString() << ": " << file.errorString().toStdString();
        return {};
    }
    return file.readAll();
}

bool ProgramFolder::exists(QStringView relative) const
{
    return QFileInfo::exists(filePath(relative));
}

void ProgramFolder::copyFromBuild(QStringView name) const
{
    const QString source = appTemplateDir() + u'/' + name.toString();
    // QFile::copy never overwrites, so a name already present in this folder ends in missing() as
    // well.
    if (!QFile::copy(source, filePath(name)))
        missing(QStringLiteral("cannot copy %1 of the built program folder").arg(source));
}

QString ProgramFolder::makeFolder(QStringView relative) const
{
    const QString folder = filePath(relative);
    if (!QDir().mkpath(folder))
        ADD_FAILURE() << "cannot make the folder " << folder.toStdString();
    return folder;
}

} // namespace testsupport
