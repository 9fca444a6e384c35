/*
 * Loads libraries and reads their export tables for tests. Both constructors end in one loaded
 * library from which symbol() resolves names, while exportedFunctions() loads nothing and asks the
 * external nm tool instead.
 */
#include "LibraryExports.h"

#include "TestData.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace testsupport {

LoadedLibrary::LoadedLibrary(const char* fileName)
    : m_library(libraryFromBuild(QString::fromUtf8(fileName)))
{}

LoadedLibrary::LoadedLibrary(const QString& path)
{
    auto loaded = platform::dynlib::Library::load(path);
    if (!loaded)
        missing(loaded.error().message);
    m_library = std::move(loaded.value());
}

void* LoadedLibrary::symbol(const char* name) const
{
    void* address = m_library.symbol(name);
    if (!address)
        missing(QStringLiteral("missing export %1").arg(QString::fromUtf8(name)));
    return address;
}

std::set<std::string> exportedFunctions(const char* fileName)
{
    const QString path = appTemplateDir() + QLatin1Char('/') + QLatin1String(fileName);
    if (!QFileInfo::exists(path))
        missing(QStringLiteral("the library %1 is missing").arg(path));
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), path});
    EXPECT_TRUE(nm.waitForFinished(30000));
    std::set<std::string> exported;
    for (const QString& line : QString::fromUtf8(nm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // An nm line such as "0000000000001139 T open@@V1" splits into address, type and name, and
        // is stored as "open". Only type T, a global symbol in the text section, passes, so data
        // and weak symbols are left out, and the set merges several versions of one name.
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() == 3 && fields[1] == QStringLiteral("T"))
            exported.insert(fields[2].section(QLatin1Char('@'), 0, 0).toStdString());
    }
    return exported;
}

} // namespace testsupport
