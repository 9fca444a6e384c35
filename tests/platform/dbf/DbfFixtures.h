#pragma once

#include "tests/support/TestData.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace dbftest {

// Copies the DBF fixture tables (written by python3-dbf, see
// tests/fixtures/dbf/make_fixtures.py) into a folder where a test may change them.
inline void copyFixtures(const QString& folder)
{
    const QDir fixtures(testsupport::fixturePath(QStringLiteral("dbf")));
    for (const QString& name : fixtures.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(fixtures.filePath(name), QDir(folder).filePath(name))) << name.toStdString();
}

} // namespace dbftest
