#pragma once

#include "platform/db/Connection.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace dbtest {

// One kind of source the db layer serves, set up for real in a private
// temporary folder: the test roster `roster` with the columns
//   id (auto-increment key), xm (name, 20), sfzh (identity number, 18),
//   xb (sex, 2), lrsj (entry time text, 20), photo (binary)
// and no rows.
class Backend
{
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    // Empty when the backend can run here, else why not (the test skips).
    virtual QString unavailable() const { return {}; }
    // Creates the empty roster and returns the connection string of the source.
    virtual QString createRoster(const QString& folder) = 0;
};

std::unique_ptr<Backend> makeBackend(const QString& name);

// A test run once per backend (the parameter names it): SetUp creates the
// empty roster and opens `m_conn` on it, or skips where the backend cannot run.
class BackendTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        m_backend = makeBackend(QString::fromUtf8(GetParam()));
        ASSERT_TRUE(m_backend);
        const QString why = m_backend->unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(m_dir.isValid());
        m_connectionString = m_backend->createRoster(m_dir.path());
        ASSERT_FALSE(HasFailure());
        const auto opened = m_conn.open(m_connectionString);
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    }

    std::unique_ptr<Backend> m_backend;
    QTemporaryDir m_dir;
    QString m_connectionString;
    platform::db::Connection m_conn;
};

} // namespace dbtest
