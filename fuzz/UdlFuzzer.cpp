// A data-link (.udl) file: the UTF-16 text, then the connection string in it.
#include "platform/db/ConnectionString.h"
#include "platform/db/UdlFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    auto text = platform::db::udl::decode(bytes, QStringLiteral("fuzz.udl"));
    if (text)
        (void)platform::db::ConnectionString::parse(text.value());
    return 0;
}
