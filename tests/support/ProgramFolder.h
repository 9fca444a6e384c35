#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QTemporaryDir>

#include <optional>

namespace testsupport {

// A fresh program folder for one test: a copy of the program folder the build
// assembled, or an empty folder, in a temporary directory that is removed
// afterwards. While the object lives XW_PROGRAM_DIR points at it, so every
// program-folder lookup of the code under test lands there; the destructor
// puts the variable back as it was. Create it in a fixture or test body, one
// at a time.
class ProgramFolder
{
public:
    enum class Contents
    {
        CopyOfBuild,
        Empty,
    };

    explicit ProgramFolder(Contents contents = Contents::CopyOfBuild);
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    // The folder, without a trailing "/".
    QString path() const;

    // A path inside the folder ("\" accepted as separator).
    QString filePath(QStringView relative) const;

    // Writes a file (creating its folders); a failure fails the test.
    void writeFile(QStringView relative, QByteArrayView bytes) const;

    // Writes text lines in GBK, each followed by CR LF, as the settings files are.
    void writeGbkLines(QStringView relative, const QStringList& lines) const;

    // The bytes of a file, or an empty array (and a test failure) when it cannot be read.
    QByteArray readFile(QStringView relative) const;

    bool exists(QStringView relative) const;

    // Copies a file of the program folder the build assembled into this one
    // (a library the code under test loads); a failure fails the test.
    void copyFromBuild(QStringView name) const;

    // Makes a folder (with its parents) and returns its path.
    QString makeFolder(QStringView relative) const;

private:
    QTemporaryDir m_dir;
    std::optional<QByteArray> m_previous;
};

} // namespace testsupport
