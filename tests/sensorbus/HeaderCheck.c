/* The public headers compile as plain C, and their records have the same
 * layout seen from C as the static_asserts of the C++ side state. */
#include "lenscap/lenscap.h"
#include "sensorbus/chipsim/chipsim.h"
#include "sensorbus/sensorbus.h"

#include <stddef.h>

_Static_assert(sizeof(Q5XFileAttributes) == 24, "Q5XFileAttributes size");
_Static_assert(offsetof(Q5XFileAttributes, attribute7) == 14, "Q5XFileAttributes.attribute7");
_Static_assert(offsetof(Q5XFileAttributes, size) == 16, "Q5XFileAttributes.size");
_Static_assert(offsetof(Q5XFileAttributes, attribute11) == 22, "Q5XFileAttributes.attribute11");
_Static_assert(sizeof(ChipSimLogEntry) == 92, "ChipSimLogEntry size");
_Static_assert(offsetof(ChipSimLogEntry, data) == 28, "ChipSimLogEntry.data");

/* Referenced from the C++ test so that this file is linked in. */
int headersCompileAsC(void)
{
    return (int)sizeof(Q5XFileAttributes);
}
