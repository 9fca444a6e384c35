/*
 * Copies an array of 32-bit words to and from a small binary file, fixing the byte order as
 * little-endian on any machine. Word values pass through unchecked.
 */
#include "PhotoOptimizeFile.h"

#include "platform/textfile/TextFile.h"

#include <QFile>
#include <QtEndian>

namespace common::settings {

bool readPhotoOptimize(const QString& path, PhotoOptimizeRecord& record)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Bytes past the record's size are ignored. Ten bytes would set words 0 and 1 only.
    const QByteArray bytes = file.read(PhotoOptimizeFileSize);
    // Only whole words count: a cut word is left as it was.
    for (std::size_t i = 0; i < record.size() && static_cast<qsizetype>(4 * i + 4) <= bytes.size(); ++i)
        record[i] = qFromLittleEndian<int32_t>(bytes.constData() + 4 * i);
    return true;
}

platform::Status writePhotoOptimize(const QString& path, const PhotoOptimizeRecord& record)
{
    // Thirteen words of 4 bytes fill the 52 exactly.
    QByteArray bytes(PhotoOptimizeFileSize, '\0');
    for (std::size_t i = 0; i < record.size(); ++i)
        qToLittleEndian<int32_t>(record[i], bytes.data() + 4 * i);
    return platform::textfile::replaceFile(path, bytes);
}

} // namespace common::settings
