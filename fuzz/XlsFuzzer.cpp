// The .xls reader: compound file, then the BIFF8 workbook stream, both as
// the sheet conversion reads it (first sheet) and as the grid library reads
// it (the whole book).
#include "platform/sheetio/BiffReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)platform::sheetio::readXls(bytes);
    (void)platform::sheetio::readXlsBook(bytes);
    return 0;
}
