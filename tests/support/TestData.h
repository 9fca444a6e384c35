#pragma once

#include <QString>

namespace testsupport {

// The program folder the build assembled (executables, libraries, templates).
QString appTemplateDir();

// The repository's root, for fixtures under tests/fixtures.
QString sourceDir();

// A file under tests/fixtures.
QString fixturePath(const QString& relative);

// A file of the shared sample data (portraits and the like).
QString sharedDataPath(const QString& relative);

// The test process's peak resident memory in MiB: a reader that believed a
// lying size shows here, however briefly it held the memory.
long peakMemoryMiB();

} // namespace testsupport
