/* The bridge's header seen from C, as a C caller would compile it. */
#include "shutterlink/ShutterLink.h"

#include <stddef.h>

size_t xw_c_sizeof_property_desc_entry(void)
{
    return sizeof(PropertyDescEntry);
}

size_t xw_c_sizeof_evf_data_set(void)
{
    return sizeof(EvfDataSet);
}

size_t xw_c_offsetof_evf_histogram(void)
{
    return offsetof(EvfDataSet, histogram);
}
