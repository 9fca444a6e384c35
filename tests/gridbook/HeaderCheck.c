/* The library's header seen from C, as a C caller compiles it: the
 * declarations have the types a C caller expects. */
#include "gridbook/gridbook.h"

#include <stddef.h>

typedef int32_t (*NumberExport)(int32_t, int32_t);
typedef uint8_t (*FlagExport)(int32_t, int32_t);
typedef const char* (*TextExport)(int32_t, int32_t);
typedef void (*ColourSetter)(int32_t, int32_t, const char*);

_Static_assert(__builtin_types_compatible_p(__typeof__(&GetFontColor), NumberExport), "GetFontColor");
_Static_assert(__builtin_types_compatible_p(__typeof__(&GetBold), FlagExport), "GetBold");
_Static_assert(__builtin_types_compatible_p(__typeof__(&GetCellText), TextExport), "GetCellText");
_Static_assert(__builtin_types_compatible_p(__typeof__(&SetFontColor), ColourSetter), "SetFontColor");

size_t xw_c_gridbook_exports(void)
{
    return 70;
}
