#pragma once

#include <QString>
#include <QStringView>

#include <array>

namespace entrydesk {

// One person's record as the entry form edits it: 42 roster columns as text
// and the entry time. Fields are addressed by the indexes below.
struct IDINFORMATION
{
    static constexpr int FieldCount = 43;
    std::array<QString, FieldCount> fields;

    QString& operator[](int index) { return fields[static_cast<std::size_t>(index)]; }
    const QString& operator[](int index) const { return fields[static_cast<std::size_t>(index)]; }
};

// Field indexes with a rule of their own.
enum IdField : int
{
    FieldXM = 4,
    FieldCSRQ = 8,
    FieldZJHM = 9,
    FieldZZYXQ = 10,
    FieldDZYJ = 17,
    FieldLRSJ = 42,
};

// Fields 0 to 41 are read under these names (as the roster spells them, all
// lower case but ZZYXQ); field 42, the entry time, is never read.
constexpr int ReadFieldCount = 42;
QString readColumnName(int field);

// Fields 0 to 42 are written under the upper-case names (SHI ... SLDW, LRSJ).
QString writeColumnName(int field);

// What the operator calls a field: its caption on the form, without the colon.
QString fieldCaption(int field);

} // namespace entrydesk
