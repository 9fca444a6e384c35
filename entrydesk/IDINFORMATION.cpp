#include "IDINFORMATION.h"

namespace entrydesk {

namespace {

// clang-format off
constexpr std::array<const char*, IDINFORMATION::FieldCount> ColumnNames{
    "shi", "xq", "xz", "cz", "xm", "xb", "mz", "zjlx", "csrq", "zjhm",
    "ZZYXQ", "hyzk", "yzbm", "xzdz", "txdz", "lxfs", "rylb", "dzyj", "sbbh", "ryzt",
    "hkxz", "hkszd", "hkszdxzqhm", "xzqhm", "grbh", "gj", "dwmc", "dwbm", "grsf", "whcd",
    "sxzy", "jhrxm", "jhgx", "jhrsfzh", "jhrlxdh", "dlrxm", "dlgx", "dlrsfzh", "dlrlxdh", "jbr",
    "jbdw", "sldw", "LRSJ"};
// clang-format on

} // namespace

QString readColumnName(int field)
{
    return QString::fromLatin1(ColumnNames[static_cast<std::size_t>(field)]);
}

QString writeColumnName(int field)
{
    return readColumnName(field).toUpper();
}

} // namespace entrydesk
