#pragma once

#include "common/roster/FieldMap.h"
#include "common/rosterquery/RecordQuery.h"

namespace common::rosterforms {

// What the combined query dialog needs of the window that opens it: the
// roster field map, for the captions, column names and numeric flags, and
// the window's record query, which gives true when the condition's query ran
// and is open.
class QueryCaller
{
public:
    virtual ~QueryCaller() = default;
    virtual const common::roster::FieldMap& queryFieldMap() const = 0;
    virtual bool RunWhere(const common::rosterquery::Condition& condition) = 0;
};

} // namespace common::rosterforms
