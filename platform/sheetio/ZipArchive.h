#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace platform::sheetio {

// A read-only zip archive in memory (the container of .xlsx workbooks):
// stored and deflated members, sizes and CRCs checked, with a cap on what
// one member may inflate to so that a small hostile file cannot fill memory.
class ZipArchive
{
public:
    static constexpr qint64 DefaultMemberLimit = 512ll * 1024 * 1024;
    // A member may inflate to this much whatever its compressed size, and
    // beyond it to at most MaxExpansion times its compressed size: workbook
    // parts compress about 15 to 1, a zip bomb a thousand to 1, and the size
    // is known from the directory before anything is inflated.
    static constexpr qint64 FreeExpansionBytes = 4ll * 1024 * 1024;
    static constexpr qint64 MaxExpansion = 100;

    static Result<ZipArchive> parse(QByteArray data);
    static bool hasSignature(const QByteArray& data);

    bool contains(const QString& name) const;
    Result<QByteArray> read(const QString& name, qint64 limit = DefaultMemberLimit) const;

private:
    struct Member
    {
        QString name;
        quint16 method = 0;
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 localOffset = 0;
    };
    const Member* find(const QString& name) const;

    QByteArray m_data;
    std::vector<Member> m_members;
};

} // namespace platform::sheetio
