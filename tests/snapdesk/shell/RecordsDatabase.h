#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace snapdesktest {

// The photo records database for a test: the installation's own template
// (the script the build makes dispPic/picrecord.mdb from) at `file`, with
// the given users in place of the demo one. Paths of test folders only.
class RecordsDatabase
{
public:
    struct User
    {
        QString name;
        QVariant paw; // a null QVariant stores SQL NULL
    };

    explicit RecordsDatabase(QString file);

    // Builds the file from the template; false (and a test failure) when it
    // cannot. With `users` given, the template's demo user is replaced.
    bool create(const QList<User>& users) const;
    bool createAsInstalled() const;

    // Runs one statement on the file (to break or lock it for a test).
    bool execute(const QString& sql, const QVariantList& values = {}) const;

    // The stored passwords of a name, in table order; nothing when the file
    // cannot be read.
    std::optional<QList<QVariant>> passwords(const QString& name) const;
    // The user table as "name=paw" lines, for checking that nothing changed.
    QStringList dump() const;

    const QString& file() const { return m_file; }

private:
    QString m_file;
};

} // namespace snapdesktest
