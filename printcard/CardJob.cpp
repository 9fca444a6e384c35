/*
 * Turns a print job's ini file into lookup tables and answers what a template field prints.
 * Loading checks the file's size before parsing it, and both tables are keyed in lower case, as
 * are the lookups, so role and column names match whatever their case.
 */
#include "CardJob.h"

#include "platform/profile/IniFile.h"

#include <QFileInfo>

namespace printcard {

using platform::makeError;

platform::Result<CardJob> CardJob::load(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return makeError(QStringLiteral("print job %1: no such file").arg(path));
    if (info.size() > MaxFileBytes)
        return makeError(QStringLiteral("print job %1: larger than %2 bytes").arg(path).arg(MaxFileBytes));
    auto ini = platform::profile::IniFile::load(path);
    if (!ini)
        return ini.error();

    CardJob job;
    const auto photo = ini->value(u"pic", u"picname");
    if (!photo || photo->isEmpty())
        return makeError(QStringLiteral("print job %1: no photo named (pic/picname)").arg(path));
    job.photoPath = *photo;
    // Any value other than "1", or none, leaves the flag off, and the painter then stretches the
    // photo over its whole box.
    job.zoomPhoto = ini->value(u"pic", u"IsZoomPic").value_or(QString()) == u"1";
    for (const QString& role : ini->keyNames(u"pic")) {
        if (role.compare(u"picname", Qt::CaseInsensitive) == 0 || role.compare(u"IsZoomPic", Qt::CaseInsensitive) == 0)
            continue;
        job.roles.emplace(role.toLower(), ini->value(u"pic", role).value_or(QString()).trimmed());
    }
    for (const QString& column : ini->keyNames(u"fields"))
        job.fields.emplace(column.toLower(), ini->value(u"fields", column).value_or(QString()));
    return job;
}

// With role "namefield" set to "XM", valueFor("NameField", "other") looks up "xm". An unknown or
// blank role falls back to `column`, but a role naming a column the record lacks gives an empty
// string.
QString CardJob::valueFor(const QString& role, const QString& column) const
{
    QString name = column;
    if (!role.isEmpty()) {
        const auto named = roles.find(role.toLower());
        if (named != roles.end() && !named->second.isEmpty())
            name = named->second;
    }
    const auto found = fields.find(name.toLower());
    return found == fields.end() ? QString() : found->second;
}

} // namespace printcard
