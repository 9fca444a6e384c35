/*
 * Describes the roster table to the shared roster base: one text column for each of the entry
 * program's fields, the key column and four captions for the field map.
 */
#include "EntryRoster.h"

#include "entrydesk/IDINFORMATION.h"

namespace entrydesk::testing {

namespace {

testsupport::RosterLayout entryLayout()
{
    testsupport::RosterLayout layout;
    for (int field = 0; field < IDINFORMATION::FieldCount; ++field)
        layout.columns.append({readColumnName(field), field == FieldXM ? 10 : 50});
    layout.columns.append({u"sfzh"_qs, 18});
    // With four captions mapped, a query by any other caption finds no column.
    layout.fieldMap = {
        {u"id"_qs, u"编号"_qs}, {u"xm"_qs, u"姓名"_qs}, {u"zjhm"_qs, u"身份证号"_qs}, {u"sbbh"_qs, u"社保编号"_qs}};
    layout.dataSourceColumns = QStringList{u"sfzh"_qs, u"xm"_qs, u"xb"_qs};
    return layout;
}

} // namespace

EntryRoster::EntryRoster(testsupport::ProgramFolder& folder, Backend backend)
    : SheetRoster(folder, backend, entryLayout())
{}

} // namespace entrydesk::testing
