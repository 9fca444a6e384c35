#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace platform::sheetio {

// A read-only view of a compound file (the container of .xls workbooks): its
// directory and the bytes of its streams. Every sector number, chain and size
// read from the file is checked, so a truncated or lying file is an error,
// never a read outside the buffer or an endless chain.
class CompoundFile
{
public:
    static Result<CompoundFile> parse(QByteArray data);

    static bool hasSignature(const QByteArray& data);

    // The stream with this name anywhere in the directory (names compare
    // case-insensitively, as the container defines).
    Result<QByteArray> stream(const QString& name) const;

    struct Entry
    {
        QString name;
        int type = 0; // 1 storage, 2 stream, 5 root
        quint32 start = 0;
        quint64 size = 0;
    };
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    Result<QByteArray> readChain(const std::vector<quint32>& table,
                                 quint32 start,
                                 quint64 size,
                                 const QByteArray& source,
                                 int sectorSize,
                                 qint64 baseOffset) const;

    QByteArray m_data;
    int m_sectorSize = 512;
    int m_miniSectorSize = 64;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    QByteArray m_miniStream;
    std::vector<Entry> m_entries;
};

} // namespace platform::sheetio
