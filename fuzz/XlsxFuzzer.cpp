// The .xlsx reader: zip archive, workbook, relationships, shared strings,
// styles and the first sheet.
#include "platform/sheetio/XlsxReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)platform::sheetio::readXlsx(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
