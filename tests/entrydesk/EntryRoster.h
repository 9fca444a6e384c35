#pragma once

#include "tests/common/rosterquery/SheetRoster.h"

namespace entrydesk::testing {

using Backend = testsupport::RosterBackend;

// A roster the entry program can open: the table "roster" with the integer
// key id, the 42 person columns, the entry time LRSJ and the key column sfzh,
// and the field map zzetoc beside it. The name column xm holds 10 bytes in
// the DBF roster, so longer names do not fit.
class EntryRoster : public testsupport::SheetRoster
{
public:
    EntryRoster(testsupport::ProgramFolder& folder, Backend backend);
};

} // namespace entrydesk::testing
