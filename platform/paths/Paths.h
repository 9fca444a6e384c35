#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

// Where the programs find their files. Every program, library, settings file
// and template lives in one program folder, as it did on Windows; paths are
// joined with "/" and nothing here looks at the current directory.
namespace platform::paths {

// The environment variable that names another program folder (tests point it
// at a fresh temporary copy).
inline constexpr char ProgramDirVariable[] = "XW_PROGRAM_DIR";

// The program folder, absolute and without a trailing "/": the folder of the
// running executable, unless XW_PROGRAM_DIR names another (a relative name
// counts from the executable's folder).
QString programDir();

// The program folder with its trailing "/", so that a file name can simply be
// appended, as the programs did with their Windows folder and its "\".
QString exeDir();

// A path below the program folder. The relative part may use "\" (it often
// comes from settings written on Windows); each folder and file name is
// looked up case-insensitively, so "disppic\xwdata.ini" finds
// "dispPic/xwdata.ini". Parts that do not exist yet keep the given spelling.
QString inProgramDir(QStringView relative);

// The program of the program folder that a Windows name such as
// "sheetconv.exe" or "RurEdezu.exe" stands for: the name without ".exe",
// found ignoring case (the spelling given when there is no such file).
QString executablePath(QStringView windowsName);

// The stand-in for the root of drive C, "<program folder>/sysroot/", with its
// trailing "/". The folder is created when missing.
Result<QString> systemRoot();

// Turns the separators of a path read from a Windows settings file into "/".
QString fromWindows(QStringView path);

// A folder as settings files, boxes and peers give it, made into the one form
// the programs use: blanks trimmed, "\" turned into "/", the drive root "C:"
// taken as systemRoot(), a relative folder taken from the program folder,
// "." and ".." resolved, and one trailing "/". The empty text stays empty.
// Another drive has no stand-in: "D:\x" becomes the relative folder "D:/x".
QString normalizeFolder(QStringView folder);

// True when a file can be created in the folder. Asked by trying, since the
// permission bits do not tell for the administrator or a read-only mount.
bool canCreateFilesIn(QStringView folder);

// Checks that the folder exists and takes new files; the error message says
// which of the two fails, naming the folder.
Status checkWritableFolder(QStringView folder);

// The "key=value" lines of a set-up file of the program folder (a simulated
// device's): keys trimmed and lower-cased, values trimmed; lines without a
// key are skipped. Nothing when the file cannot be read.
std::optional<std::vector<std::pair<QByteArray, QByteArray>>> readKeyValueFile(QStringView relative);

// Joins two paths with exactly one "/" between them; "\" in either becomes "/".
QString join(QStringView base, QStringView name);

// The entry of `folder` whose name equals `name` ignoring case: the exact
// spelling when it exists, else the first case-insensitive match in name order.
// Returns the full path, or an empty string when there is none.
QString findEntry(QStringView folder, QStringView name);

// Resolves `relative` below `base` one name at a time with findEntry; names
// that are not found keep the given spelling. "\" is accepted as separator.
QString locate(QStringView base, QStringView relative);

// True when the file name ends with the extension, ignoring case:
// hasExtension("A.JPG", u".jpg") is true.
bool hasExtension(QStringView fileName, QStringView extension);

// Checks that a name built from roster values, card data or typed text is a
// plain file name: not empty, no "/", "\", ":" or "..", and no control
// character. The error message names the name and the reason; nothing may be
// written or deleted under a refused name.
Status checkPlainFileName(QStringView name);

// The private work folder of this process: created on first use (owner-only,
// in the system temp folder), removed when the process exits normally. Intermediate
// files that no one else may see or share live here.
Result<QString> workDir();

// A path in the work folder for the plain file name `name`, with any file of
// that name deleted first, so that a step never picks up what an earlier one
// left behind.
Result<QString> freshWorkFile(QStringView name);

// An Error for a failed file-system operation: "<operation> <path>: <OS reason>",
// with the errno value as code.
Error fileError(QStringView operation, QStringView path, int errnoValue);

} // namespace platform::paths
