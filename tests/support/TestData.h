#pragma once

#include <QImage>
#include <QString>

namespace testsupport {

// The program folder the build assembled (executables, libraries,
// templates); XW_APP_TEMPLATE_DIR names another.
QString appTemplateDir();

// The repository's root, for fixtures under tests/fixtures.
QString sourceDir();

// A file under tests/fixtures.
QString fixturePath(const QString& relative);

// A picture under tests/fixtures. A missing or unreadable file throws
// std::runtime_error naming it, which fails the test (or stops a benchmark)
// with that name rather than leaving a null picture to crash on later.
QImage fixtureImage(const QString& relative);

} // namespace testsupport
