#pragma once

// Readers that take a path get the input as a file in a private folder of
// the fuzzing process, written anew for every input.

#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace fuzzfiles {

inline QString folder()
{
    static const QString dir = [] {
        const QString path = QDir::temp().filePath(QStringLiteral("xw-fuzz-%1").arg(::getpid()));
        QDir().mkpath(path);
        return path;
    }();
    return dir;
}

inline QString write(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = QDir(folder()).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    return path;
}

} // namespace fuzzfiles
