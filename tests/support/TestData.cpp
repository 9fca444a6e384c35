#include "TestData.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace testsupport {

namespace {

QString fromEnvironment(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        ADD_FAILURE() << name << " is not set: run the tests through CTest";
    return value;
}

} // namespace

QString appTemplateDir()
{
    return fromEnvironment("XW_APP_TEMPLATE_DIR");
}

QString sourceDir()
{
    return fromEnvironment("XW_SOURCE_DIR");
}

QString fixturePath(const QString& relative)
{
    return QDir(sourceDir()).filePath(QStringLiteral("tests/fixtures/") + relative);
}

QString sharedDataPath(const QString& relative)
{
    return QDir::cleanPath(fromEnvironment("XW_SHARED_DATA_DIR") + QLatin1Char('/') + relative);
}

long peakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace testsupport
