#pragma once

#include "platform/dynlib/Library.h"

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

// Stops the test where it cannot go on without a file or folder of the
// checkout or the build: throws std::runtime_error with `what`, which
// GoogleTest reports as the test's failure (in a fixture's constructor or
// SetUp too), rather than letting the test run on into a crash.
[[noreturn]] void missing(const QString& what);

// A library of the built program folder, loaded by absolute path as the
// programs load theirs; one that cannot be loaded stops the test (missing()),
// naming the file and the reason.
platform::dynlib::Library libraryFromBuild(const QString& fileName);

// The test process's peak resident memory in MiB: a reader that believed a
// lying size shows here, however briefly it held the memory.
long peakMemoryMiB();

} // namespace testsupport
