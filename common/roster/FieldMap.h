#pragma once

#include <QString>

#include <array>

namespace platform::db {
class Query;
}

// The roster field map of the sheet printer and the entry program: column
// names and Chinese captions from the first rows of the table zzetoc, which
// is data of the installation. Plain functions, any thread.
namespace common::roster {

// One entry of the field map.
struct ANALYSEFIELD
{
    QString EF;      // database column name
    QString CF;      // Chinese caption, the column's alias in record queries
    qint32 flag = 0; // 1: a numeric column, compared with numbers by the combined query
};

constexpr int FieldMapSize = 49;
using FieldMap = std::array<ANALYSEFIELD, FieldMapSize>;

// The table of the map, and the statement whose rows fill it.
inline const QString FieldMapTable = QStringLiteral("zzetoc");
inline const QString FieldMapSql = QStringLiteral("select * from zzetoc");

// Fills the map from the rows of an open query over zzetoc, in the order the
// database returns them, EF and CF trimmed. Without rows the map stays as it
// was; with fewer rows than entries the remaining entries repeat the last
// row, as stepping past the last record of a dataset stays on it.
void fillFieldMap(platform::db::Query& rows, FieldMap& map);

// The numeric flags do not come from the table: entries 0 and 46 are numeric.
void initNumericFlags(FieldMap& map);

} // namespace common::roster
