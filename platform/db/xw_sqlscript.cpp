// Build tool: xw_sqlscript <database> <script.sql> creates the SQLite
// database from the script, replacing a file that was there. The build makes
// the program folder's database templates with it.
#include "SqlScript.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: xw_sqlscript <database> <script.sql>\n");
        return 2;
    }
    const QString database = QFile::decodeName(argv[1]);
    QFile script(QFile::decodeName(argv[2]));
    if (!script.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "xw_sqlscript: cannot read %s: %s\n", argv[2], qUtf8Printable(script.errorString()));
        return 1;
    }
    const auto created = platform::db::createSqliteDatabase(database, script.readAll());
    if (!created) {
        std::fprintf(stderr, "xw_sqlscript: %s\n", qUtf8Printable(created.error().message));
        return 1;
    }
    return 0;
}
