/*
 * Turns a field index of IDINFORMATION into text through two constant tables that share its order:
 * the column name for reading, the same name in capitals for writing, and the operator's caption.
 * A new field needs an entry at the same place in both tables.
 */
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

// A table left short still compiles, with null pointers at its end, while one too long does not.
constexpr std::array<const char16_t*, IDINFORMATION::FieldCount> Captions{
    u"市", u"县(区)", u"乡(镇)", u"村(庄)", u"姓名", u"性别", u"民族", u"证件类型", u"出生日期", u"证件号码",
    u"有效期", u"婚姻状况", u"邮政编码", u"现住地址", u"通讯地址", u"联系方式", u"人员类别", u"电子邮件", u"社保编码",
    u"人员状态", u"户口性质", u"户口所在地", u"户口所在地行政区划码", u"行政区划码", u"个人编号", u"国籍", u"单位名称",
    u"单位编码", u"个人身份", u"文化程度", u"所学专业", u"监护人姓名", u"监护关系", u"监护人身份证号",
    u"监护人联系电话", u"代理人姓名", u"代理关系", u"代理人身份证号", u"代理人联系电话", u"经办人", u"经办单位",
    u"受理单位", u"录入时间"};
// clang-format on

} // namespace

// The index must lie in 0 to 42; nothing here checks it.
QString readColumnName(int field)
{
    return QString::fromLatin1(ColumnNames[static_cast<std::size_t>(field)]);
}

QString writeColumnName(int field)
{
    return readColumnName(field).toUpper();
}

QString fieldCaption(int field)
{
    return QString::fromUtf16(Captions[static_cast<std::size_t>(field)]);
}

} // namespace entrydesk
