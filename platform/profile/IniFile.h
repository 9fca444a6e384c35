#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace platform::profile {

// One Windows INI file held in memory, read and changed by the rules of the
// Windows profile functions, so that several keys can be written with one
// replace of the file. The free functions of Profile.h are built on it.
//
// The file's bytes are kept line by line: a change touches only the line of
// its key, and every other line stays byte for byte as it was. Text is GBK on
// disk. Names compare case-insensitively. Only the first section of a name
// is looked at, and in it only the first line of a key. Not thread-safe; one
// owner at a time.
class IniFile
{
public:
    // An empty file.
    IniFile() = default;

    // Reads the file whole. A missing file gives an empty IniFile; any other
    // failure to read is an error, a file larger than a settings file may be
    // (textfile::MaxSettingsFileBytes) included.
    static Result<IniFile> load(const QString& path);

    // Reads bytes as the content of a file.
    static IniFile parse(const QByteArray& bytes);

    // The content as it would be written.
    QByteArray bytes() const;

    // Writes the content in one atomic replace.
    Status save(const QString& path) const;

    // The value of a key: blanks around it removed, then one pair of matching
    // surrounding quotes (" or ') removed. Empty when the section, the key or
    // the "=" of its line is missing.
    std::optional<QString> value(QStringView section, QStringView key) const;

    // Section names in file order, blanks inside the brackets removed.
    QStringList sectionNames() const;

    // The key names of a section in file order: lines with an "=", comments
    // (";" lines) left out.
    QStringList keyNames(QStringView section) const;

    // Sets a key: rewrites its line, or adds "key=value" after the last line
    // of its section, or adds the section at the end of the file. Refuses,
    // changing nothing, text that GBK cannot hold or that would read back as
    // other lines: a line break anywhere, "=" in the key or a key that begins
    // with ";" or "[", "]" in the section name.
    Status setValue(QStringView section, QStringView key, QStringView value);

    // Removes the line of a key; true when there was one.
    bool removeKey(QStringView section, QStringView key);

    // Removes a section's header and every line up to the next section; true
    // when there was one.
    bool removeSection(QStringView section);

private:
    enum class Kind
    {
        Other,      // blank, comment, text before the first section
        Section,    // "[name]"
        Key,        // "name=value"
        KeyNoValue, // a name without "=": never found, never listed
    };

    struct Line
    {
        QByteArray text; // without its line end
        QByteArray end;  // "\r\n", "\n" or empty for a last line without one
        Kind kind = Kind::Other;
        QString name;
        QString value;
    };

    static Line parseLine(QByteArray text, QByteArray end);
    // Index of the first section header of that name, or -1.
    qsizetype findSection(QStringView section) const;
    // One past the last line of the section starting at `header`.
    qsizetype sectionEnd(qsizetype header) const;
    // Index of the key's line in the section starting at `header`, or -1.
    qsizetype findKey(qsizetype header, QStringView key) const;

    std::vector<Line> m_lines;
};

} // namespace platform::profile
