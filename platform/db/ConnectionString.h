#pragma once

#include "platform/base/Result.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

namespace platform::db {

// An OLE DB connection string: "Key=Value" pairs separated by ";". Keys are
// case-insensitive and keep their first spelling; a later duplicate replaces
// the earlier value, as OLE DB does. Values holding ";", quotes or outer
// blanks are quoted with " or ', a quote inside doubled; "==" in a key stands
// for a literal "=". A plain value class, used by any thread.
class ConnectionString
{
public:
    using Item = QPair<QString, QString>;

    // Fails on an unterminated quote, text after a closing quote or a pair
    // without "=", naming the position.
    static Result<ConnectionString> parse(QStringView text);

    bool contains(QStringView key) const;
    // The value of the key, or an empty text when it is missing.
    QString value(QStringView key) const;
    void set(const QString& key, const QString& value);
    void remove(QStringView key);
    const QList<Item>& items() const { return m_items; }
    bool isEmpty() const { return m_items.isEmpty(); }

    // The pairs joined again, values quoted where they must be.
    QString toString() const;
    // As toString, with every password replaced by "***": the only form that
    // may reach a log or a message.
    QString redacted() const;

    // True for the keys that carry a secret ("Password", "PWD" and the like).
    static bool isSecretKey(QStringView key);
    // True when some secret key holds a non-empty value.
    bool hasCredentials() const;

private:
    qsizetype indexOf(QStringView key) const;

    QList<Item> m_items;
};

} // namespace platform::db
