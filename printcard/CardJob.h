#pragma once

#include "platform/base/Result.h"

#include <QString>

#include <map>

namespace printcard {

// One card's data as the print job file "picprintset.ini" gives it: the
// photo, whether it keeps its proportions, the columns that play the key,
// name, sex and auxiliary roles, and every column of the record.
struct CardJob
{
    QString photoPath;
    bool zoomPhoto = false;
    std::map<QString, QString> roles;  // "namingfield", "namefield", ... -> column name
    std::map<QString, QString> fields; // column name in lower case -> value

    // The largest job file read; a larger one is refused.
    static constexpr qint64 MaxFileBytes = 1024 * 1024;

    // Reads the job file (GBK). A file without a "pic" section or "picname"
    // is refused: there is no card to print.
    static platform::Result<CardJob> load(const QString& path);

    // The value a field of the template prints: the column the role names
    // when the job names one, else the column itself; empty when the record
    // has neither.
    QString valueFor(const QString& role, const QString& column) const;
};

} // namespace printcard
