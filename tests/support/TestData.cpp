#include "TestData.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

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
        throw std::runtime_error("the test fixture " + path.toStdString() + " is missing");
    const QImage image(path);
    if (image.isNull())
        throw std::runtime_error("the test fixture " + path.toStdString() + " is not a readable picture");
    return image;
}

} // namespace testsupport
