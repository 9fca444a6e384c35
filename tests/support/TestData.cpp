#include "TestData.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>
#include <sys/resource.h>

namespace testsupport {

// Both folders are the build's own, so that a test or benchmark program
// finds its data however it is started: through CTest, by hand, or from
// another folder.
QString appTemplateDir()
{
    const QString chosen = qEnvironmentVariable("XW_APP_TEMPLATE_DIR");
    return chosen.isEmpty() ? QStringLiteral(XW_TEST_APP_DIR) : chosen;
}

QString sourceDir()
{
    return QStringLiteral(XW_TEST_SOURCE_DIR);
}

QString fixturePath(const QString& relative)
{
    return QDir(sourceDir()).filePath(QStringLiteral("tests/fixtures/") + relative);
}

QImage fixtureImage(const QString& relative)
{
    const QString path = fixturePath(relative);
    if (!QFileInfo::exists(path))
        missing(QStringLiteral("the test fixture %1 is missing").arg(path));
    const QImage image(path);
    if (image.isNull())
        missing(QStringLiteral("the test fixture %1 is not a readable picture").arg(path));
    return image;
}

void missing(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

platform::dynlib::Library libraryFromBuild(const QString& fileName)
{
    auto loaded = platform::dynlib::Library::load(appTemplateDir() + QLatin1Char('/') + fileName);
    if (!loaded)
        missing(loaded.error().message);
    return std::move(loaded.value());
}

long peakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace testsupport
