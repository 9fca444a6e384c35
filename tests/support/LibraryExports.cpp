#include "LibraryExports.h"

#include "TestData.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace testsupport {

LoadedLibrary::LoadedLibrary(const char* fileName)
    : LoadedLibrary(appTemplateDir() + QLatin1Char('/') + QLatin1String(fileName))
{}

LoadedLibrary::LoadedLibrary(const QString& path)
{
    auto loaded = platform::dynlib::Library::load(path);
    if (!loaded) {
        ADD_FAILURE() << path.toStdString() << ": " << loaded.error().message.toStdString();
        return;
    }
    m_library = std::move(loaded.value());
}

void* LoadedLibrary::symbol(const char* name) const
{
    void* address = m_library.symbol(name);
    EXPECT_NE(address, nullptr) << "missing export " << name;
    return address;
}

std::set<std::string> exportedFunctions(const char* fileName)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"),
              QStringLiteral("--defined-only"),
              appTemplateDir() + QLatin1Char('/') + QLatin1String(fileName)});
    EXPECT_TRUE(nm.waitForFinished(30000));
    std::set<std::string> exported;
    for (const QString& line : QString::fromUtf8(nm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() == 3 && fields[1] == QStringLiteral("T"))
            exported.insert(fields[2].section(QLatin1Char('@'), 0, 0).toStdString());
    }
    return exported;
}

} // namespace testsupport
