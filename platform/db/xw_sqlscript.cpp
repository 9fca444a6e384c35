// Build tool: xw_sqlscript [--owner-only] <database> <script.sql> creates the
// SQLite database from the script, replacing a file that was there; with
// --owner-only only its owner may read and write it. The build makes the
// program folder's database templates with it.
#include "SqlScript.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool ownerOnly = argc == 4 && std::strcmp(argv[1], "--owner-only") == 0;
    if (argc != 3 && !ownerOnly) {
        std::fprintf(stderr, "usage: xw_sqlscript [--owner-only] <database> <script.sql>\n");
        return 2;
    }
    const QString database = QFile::decodeName(argv[argc - 2]);
    QFile script(QFile::decodeName(argv[argc - 1]));
    if (!script.open(QIODevice::ReadOnly)) {
        std::fprintf(
            stderr, "xw_sqlscript: cannot read %s: %s\n", argv[argc - 1], qUtf8Printable(script.errorString()));
        return 1;
    }
    const auto created = platform::db::createSqliteDatabase(database,
                                                            script.readAll(),
                                                            ownerOnly ? platform::db::FileAccess::OwnerOnly
                                                                      : platform::db::FileAccess::Default);
    if (!created) {
        std::fprintf(stderr, "xw_sqlscript: %s\n", qUtf8Printable(created.error().message));
        return 1;
    }
    return 0;
}
