#pragma once

#include <set>
#include <string>

namespace testsupport {

// The functions a library of the program folder exports (nm -D), without
// their version suffix.
std::set<std::string> exportedFunctions(const char* fileName);

} // namespace testsupport
