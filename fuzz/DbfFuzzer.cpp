// The DBF table reader with its memo file: the input's first two bytes say
// how much of the rest is the table, the remainder is the memo file (under
// both the FoxPro and the dBase name). Every value of every record is read.
#include "FuzzFiles.h"

#include "platform/dbf/DbfTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t rest = size - 2;
    const size_t tableBytes = std::min<size_t>(rest, size_t{data[0]} | size_t{data[1]} << 8);
    const uint8_t* table = data + 2;
    const QString path = fuzzfiles::write(QStringLiteral("fuzz.dbf"), table, tableBytes);
    fuzzfiles::write(QStringLiteral("fuzz.fpt"), table + tableBytes, rest - tableBytes);
    fuzzfiles::write(QStringLiteral("fuzz.dbt"), table + tableBytes, rest - tableBytes);
    auto opened = platform::dbf::Table::open(path, true);
    if (!opened)
        return 0;
    const auto& t = opened.value();
    QByteArray buffer;
    if (!t->readRecords(0, t->recordCount(), buffer))
        return 0;
    const int fields = static_cast<int>(t->fields().size());
    for (qsizetype at = 0; at + t->recordLength() <= buffer.size(); at += t->recordLength()) {
        for (int f = 0; f < fields; ++f)
            (void)t->value(buffer.constData() + at, f);
    }
    return 0;
}
