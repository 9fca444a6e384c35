// The .xlsx reader. An input that starts with "PK" is taken as the whole
// file (zip archive, then the parts); any other is the text of the parts,
// separated by NUL bytes (workbook, its relationships, shared strings,
// styles, first sheet), packed here into a stored archive with sound
// checksums, so that mutations reach the XML readers rather than the
// archive's checksum check.
#include "platform/sheetio/XlsxReader.h"

#include <QList>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <zlib.h>

namespace {

void append16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void append32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

QByteArray storedZip(const QList<QByteArray>& parts)
{
    static const char* const names[] = {"xl/workbook.xml",
                                        "xl/_rels/workbook.xml.rels",
                                        "xl/sharedStrings.xml",
                                        "xl/styles.xml",
                                        "xl/worksheets/sheet1.xml"};
    QByteArray out;
    QByteArray directory;
    int count = 0;
    for (const QByteArray& part : parts) {
        if (count == 5)
            break;
        const QByteArray name(names[count++]);
        const auto crc = static_cast<quint32>(
            crc32(0, reinterpret_cast<const Bytef*>(part.constData()), static_cast<uInt>(part.size())));
        QByteArray common;
        append16(common, 20);
        append16(common, 0);
        append16(common, 0); // stored
        append32(common, 0);
        append32(common, crc);
        append32(common, static_cast<quint32>(part.size()));
        append32(common, static_cast<quint32>(part.size()));
        append16(common, static_cast<quint16>(name.size()));
        append16(common, 0);
        append32(directory, 0x02014b50);
        append16(directory, 20);
        directory += common;
        append16(directory, 0);
        append16(directory, 0);
        append16(directory, 0);
        append32(directory, 0);
        append32(directory, static_cast<quint32>(out.size()));
        directory += name;
        append32(out, 0x04034b50);
        out += common + name + part;
    }
    const auto directoryOffset = static_cast<quint32>(out.size());
    out += directory;
    append32(out, 0x06054b50);
    append16(out, 0);
    append16(out, 0);
    append16(out, static_cast<quint16>(count));
    append16(out, static_cast<quint16>(count));
    append32(out, static_cast<quint32>(directory.size()));
    append32(out, directoryOffset);
    append16(out, 0);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)platform::sheetio::readXlsx(bytes.startsWith("PK") ? bytes : storedZip(bytes.split('\0')));
    return 0;
}
