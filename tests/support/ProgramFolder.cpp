#include "ProgramFolder.h"

#include "TestData.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

constexpr char ProgramDirVariable[] = "XW_PROGRAM_DIR";

void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(
        from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QFileInfo info = it.fileInfo();
        const QString target = to + u'/' + QDir(from).relativeFilePath(source);
        if (info.isDir()) {
            QDir().mkpath(target);
        } else if (!QFile::copy(source, target)) {
            ADD_FAILURE() << "cannot copy " << source.toStdString() << " into the program folder";
        }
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
        if (QFileInfo(source).isDir())
            copyTree(source, m_dir.path());
        else
            ADD_FAILURE() << "the build has not assembled the program folder " << source.toStdString();
    }
    if (qEnvironmentVariableIsSet(ProgramDirVariable))
        m_previous = qgetenv(ProgramDirVariable);
    qputenv(ProgramDirVariable, QFile::encodeName(m_dir.path()));
}

ProgramFolder::~ProgramFolder()
{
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
    QStringEncoder encoder("GBK");
    QByteArray bytes;
    for (const QString& line : lines) {
        const QByteArray encoded = encoder.encode(line);
        bytes += encoded;
        bytes += "\r\n";
    }
    if (encoder.hasError())
        ADD_FAILURE() << "the lines hold text GBK cannot hold";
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

QString ProgramFolder::makeFolder(QStringView relative) const
{
    const QString folder = filePath(relative);
    if (!QDir().mkpath(folder))
        ADD_FAILURE() << "cannot make the folder " << folder.toStdString();
    return folder;
}

} // namespace testsupport
