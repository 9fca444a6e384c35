/*
 * Builds the ten camera properties by handing CPropertyComboBox four things each: a
 * CameraPropertyIndex, a camera property id, the name of a set command and a table of codes with
 * texts. The classes add nothing but these constructors, so all behaviour sits in the base and a
 * change here is a change of data. The tables are constexpr arrays at namespace scope and live for
 * the whole run, so a reference to one stays valid as long as any property object. Texts reach
 * callers as UTF-8, so the literals must stay in that encoding.
 */
#include "PropertyClasses.h"

#include "CameraModel.h"
#include "ShutterLink.h"

// Display texts of the camera's value codes, in ascending code order.
namespace shutterlink {

namespace {

using Row = CPropertyComboBox::Row;

// clang-format off
constexpr Row CAEModeRows[] = {
    {0x00000000, "P"},
    {0x00000001, "Tv"},
    {0x00000002, "Av"},
    {0x00000003, "M"},
    {0x00000004, "B门曝光"},
    {0x00000005, "A-DEP"},
    {0x00000006, "DEP"},
    {0x00000007, "C"},
    {0x00000008, "对焦锁定"},
    {0x00000009, "全自动"},
    {0x0000000A, "夜景人像"},
    {0x0000000B, "运动"},
    {0x0000000C, "人像"},
    {0x0000000D, "风光"},
    {0x0000000E, "微距"},
    {0x0000000F, "闪光灯关闭"},
    {0x00000013, "创意自动(CA)"},
    {0xFFFFFFFF, "未知"},
};
// clang-format on

// clang-format off
constexpr Row CAvRows[] = {
    {0x00000000, "00"},
    {0x00000008, "1"},
    {0x0000000B, "1.1"},
    {0x0000000C, "1.2"},
    {0x0000000D, "1.2"},
    {0x00000010, "1.4"},
    {0x00000013, "1.6"},
    {0x00000014, "1.8"},
    {0x00000015, "1.8"},
    {0x00000018, "2"},
    {0x0000001B, "2.2"},
    {0x0000001C, "2.5"},
    {0x0000001D, "2.5"},
    {0x00000020, "2.8"},
    {0x00000023, "3.2"},
    {0x00000024, "3.5"},
    {0x00000025, "3.5"},
    {0x00000028, "4"},
    {0x0000002B, "4.5"},
    {0x0000002C, "4.5"},
    {0x0000002D, "5.0"},
    {0x00000030, "5.6"},
    {0x00000033, "6.3"},
    {0x00000034, "6.7"},
    {0x00000035, "7.1"},
    {0x00000038, "8"},
    {0x0000003B, "9"},
    {0x0000003C, "9.5"},
    {0x0000003D, "10"},
    {0x00000040, "11"},
    {0x00000043, "13"},
    {0x00000044, "13"},
    {0x00000045, "14"},
    {0x00000048, "16"},
    {0x0000004B, "18"},
    {0x0000004C, "19"},
    {0x0000004D, "20"},
    {0x00000050, "22"},
    {0x00000053, "25"},
    {0x00000054, "27"},
    {0x00000055, "29"},
    {0x00000058, "32"},
    {0x0000005B, "36"},
    {0x0000005C, "38"},
    {0x0000005D, "40"},
    {0x00000060, "45"},
    {0x00000063, "51"},
    {0x00000064, "54"},
    {0x00000065, "57"},
    {0x00000068, "64"},
    {0x0000006B, "72"},
    {0x0000006C, "76"},
    {0x0000006D, "80"},
    {0x00000070, "91"},
    {0xFFFFFFFF, "未知"},
};
// clang-format on

// clang-format off
constexpr Row CTvRows[] = {
    {0x0000000C, "Bulb"},
    {0x00000010, "30 s"},
    {0x00000013, "25 s"},
    {0x00000014, "20 s"},
    {0x00000015, "20 s(1/3)"},
    {0x00000018, "15 s"},
    {0x0000001B, "13 s"},
    {0x0000001C, "10 s"},
    {0x0000001D, "10 s(1/3)"},
    {0x00000020, "8 s"},
    {0x00000023, "6 s(1/3)"},
    {0x00000024, "6 s"},
    {0x00000025, "5 s"},
    {0x00000028, "4 s"},
    {0x0000002B, "3 s 2"},
    {0x0000002C, "3 s"},
    {0x0000002D, "2 s 5"},
    {0x00000030, "2 s"},
    {0x00000033, "1 s 6"},
    {0x00000034, "1 s 5"},
    {0x00000035, "1 s 3"},
    {0x00000038, "1 s"},
    {0x0000003B, "0 s 8"},
    {0x0000003C, "0 s 7"},
    {0x0000003D, "0 s 6"},
    {0x00000040, "0 s 5"},
    {0x00000043, "0 s 4"},
    {0x00000044, "0 s 3"},
    {0x00000045, "0 s 3"},
    {0x00000048, "1/4"},
    {0x0000004B, "1/5"},
    {0x0000004C, "1/6"},
    {0x0000004D, "1/6(1/3)"},
    {0x00000050, "1/8"},
    {0x00000053, "1/10(1/3)"},
    {0x00000054, "1/10"},
    {0x00000055, "1/13"},
    {0x00000058, "1/15"},
    {0x0000005B, "1/20(1/3)"},
    {0x0000005C, "1/20"},
    {0x0000005D, "1/25"},
    {0x00000060, "1/30"},
    {0x00000063, "1/40"},
    {0x00000064, "1/45"},
    {0x00000065, "1/50"},
    {0x00000068, "1/60"},
    {0x0000006B, "1/80"},
    {0x0000006C, "1/90"},
    {0x0000006D, "1/100"},
    {0x00000070, "1/125"},
    {0x00000073, "1/160"},
    {0x00000074, "1/180"},
    {0x00000075, "1/200"},
    {0x00000078, "1/250"},
    {0x0000007B, "1/320"},
    {0x0000007C, "1/350"},
    {0x0000007D, "1/400"},
    {0x00000080, "1/500"},
    {0x00000083, "1/640"},
    {0x00000084, "1/750"},
    {0x00000085, "1/800"},
    {0x00000088, "1/1000"},
    {0x0000008B, "1/1250"},
    {0x0000008C, "1/1500"},
    {0x0000008D, "1/1600"},
    {0x00000090, "1/2000"},
    {0x00000093, "1/2500"},
    {0x00000094, "1/3000"},
    {0x00000095, "1/3200"},
    {0x00000098, "1/4000"},
    {0x0000009B, "1/5000"},
    {0x0000009C, "1/6000"},
    {0x0000009D, "1/6400"},
    {0x000000A0, "1/8000"},
    {0xFFFFFFFF, "未知"},
};
// clang-format on

// clang-format off
constexpr Row CImageQualityRows[] = {
    {0x0010FF0F, "大"},
    {0x00120000, "大/普通"},
    {0x0012FF0F, "大/普通"},
    {0x00130000, "大/优"},
    {0x0013FF0F, "大/优"},
    {0x001F000F, "大"},
    {0x00240000, "RAW"},
    {0x00240012, "RAW + 大/普通"},
    {0x00240013, "RAW + 大/优"},
    {0x00240112, "RAW + 中/普通"},
    {0x00240113, "RAW + 中/优"},
    {0x00240212, "RAW + 小/普通"},
    {0x00240213, "RAW + 小/优"},
    {0x002F000F, "RAW"},
    {0x002F001F, "RAW + 大"},
    {0x002F021F, "RAW + 小"},
    {0x002F051F, "RAW + 中1"},
    {0x002F061F, "RAW + 中2"},
    {0x00640010, "RAW + 大"},
    {0x00640012, "RAW + 大/普通"},
    {0x00640013, "RAW + 大/优"},
    {0x00640112, "RAW + 中/普通"},
    {0x00640113, "RAW + 中/优"},
    {0x00640210, "RAW + 小"},
    {0x00640212, "RAW + 小/普通"},
    {0x00640213, "RAW + 小/优"},
    {0x00640510, "RAW + 中1"},
    {0x00640610, "RAW + 中2"},
    {0x00640E12, "RAW + 小1/普通"},
    {0x00640E13, "RAW + 小1/优"},
    {0x00640F13, "RAW + 小2"},
    {0x00641013, "RAW + 小3"},
    {0x0064FF0F, "RAW"},
    {0x01120000, "中/普通"},
    {0x0112FF0F, "中/普通"},
    {0x01130000, "中/优"},
    {0x0113FF0F, "中/优"},
    {0x01640010, "Middle Raw + 大"},
    {0x01640012, "Middle Raw(Small RAW1) + 大/普通"},
    {0x01640013, "Middle Raw(Small RAW1) + 大/优"},
    {0x01640112, "Middle Raw(Small RAW1) + 中/普通"},
    {0x01640113, "Middle Raw(Small RAW1) + 中/优"},
    {0x01640210, "Middle Raw + 小"},
    {0x01640212, "Middle Raw(Small RAW1) + 小/普通"},
    {0x01640213, "Middle Raw(Small RAW1) + 小/优"},
    {0x01640510, "Middle Raw + 中1"},
    {0x01640610, "Middle Raw + 中2"},
    {0x01640E12, "Middle RAW + 小1/普通"},
    {0x01640E13, "Middle RAW + 小1/优"},
    {0x01640F13, "Middle RAW + 小2"},
    {0x01641013, "Middle RAW + 小3"},
    {0x0164FF0F, "Middle Raw(Small RAW1)"},
    {0x0210FF0F, "小"},
    {0x02120000, "小/普通"},
    {0x0212FF0F, "小/普通"},
    {0x02130000, "小/优"},
    {0x0213FF0F, "小/优"},
    {0x021F000F, "小"},
    {0x02640010, "Small RAW + 大"},
    {0x02640012, "Small RAW(Small RAW2) + 大/普通"},
    {0x02640013, "Small RAW(Small RAW2) + 大/优"},
    {0x02640112, "Small RAW(Small RAW2) + 中/普通"},
    {0x02640113, "Small RAW(Small RAW2) + 中/优"},
    {0x02640210, "Small RAW + 小"},
    {0x02640212, "Small RAW(Small RAW2) + 小/普通"},
    {0x02640213, "Small RAW(Small RAW2) + 小/优"},
    {0x02640510, "Small RAW + 中1"},
    {0x02640610, "Small RAW + 中2"},
    {0x02640E12, "Small RAW + 小1/普通"},
    {0x02640E13, "Small RAW + 小1/优"},
    {0x02640F13, "Small RAW + 小2"},
    {0x02641013, "Small RAW + 小3"},
    {0x0264FF0F, "Small RAW(Small RAW2)"},
    {0x0510FF0F, "中1"},
    {0x051F000F, "中1"},
    {0x0610FF0F, "中2"},
    {0x061F000F, "中2"},
    {0x0E12FF0F, "小1/普通"},
    {0x0E13FF0F, "小1/优"},
    {0x0F13FF0F, "小2"},
    {0x1013FF0F, "小3"},
};
// clang-format on

// clang-format off
constexpr Row CExposureCompRows[] = {
    {0x00000000, "0"},
    {0x00000003, "+1/3"},
    {0x00000004, "+1/2"},
    {0x00000005, "+2/3"},
    {0x00000008, "+1"},
    {0x0000000B, "+1 1/3"},
    {0x0000000C, "+1 1/2"},
    {0x0000000D, "+1 2/3"},
    {0x00000010, "+2"},
    {0x00000013, "+2 1/3"},
    {0x00000014, "+2 1/2"},
    {0x00000015, "+2 2/3"},
    {0x00000018, "+3"},
    {0x000000E8, "-3"},
    {0x000000EB, "-2 2/3"},
    {0x000000EC, "-2 1/2"},
    {0x000000ED, "-2 1/3"},
    {0x000000F0, "-2"},
    {0x000000F3, "-1 2/3"},
    {0x000000F4, "-1 1/2"},
    {0x000000F5, "-1 1/3"},
    {0x000000F8, "-1"},
    {0x000000FB, "-2/3"},
    {0x000000FC, "-1/2"},
    {0x000000FD, "-1/3"},
    {0xFFFFFFFF, "未知"},
};
// clang-format on

// clang-format off
constexpr Row CIsoRows[] = {
    {0x00000000, "自动"},
    {0x00000028, "6"},
    {0x00000030, "12"},
    {0x00000038, "25"},
    {0x00000040, "50"},
    {0x00000048, "100"},
    {0x0000004B, "125"},
    {0x0000004D, "160"},
    {0x00000050, "200"},
    {0x00000053, "250"},
    {0x00000055, "320"},
    {0x00000058, "400"},
    {0x0000005B, "500"},
    {0x0000005D, "640"},
    {0x00000060, "800"},
    {0x00000063, "1000"},
    {0x00000065, "1250"},
    {0x00000068, "1600"},
    {0x00000070, "3200"},
    {0x00000078, "6400"},
    {0x00000080, "12800"},
    {0x00000088, "25600"},
    {0x00000090, "51200"},
    {0x00000098, "102400"},
    {0xFFFFFFFF, "未知"},
};
// clang-format on

// clang-format off
constexpr Row CWBRows[] = {
    {0x00000000, "自动"},
    {0x00000001, "日光"},
    {0x00000002, "阴天"},
    {0x00000003, "钨丝灯"},
    {0x00000004, "白色荧光灯"},
    {0x00000005, "闪光"},
    {0x00000006, "自定义"},
    {0x00000008, "阴影"},
    {0x00000009, "色温"},
    {0x0000000A, "PC-1"},
    {0x0000000B, "PC-2"},
    {0x0000000C, "PC-3"},
    {0x0000000F, "自定义2"},
    {0x00000010, "自定义3"},
    {0x00000012, "自定义4"},
    {0x00000013, "自定义5"},
    {0x00000014, "PC-4"},
    {0x00000015, "PC-5"},
    {0xFFFFFFFE, "White balance copied from another image"},
    {0xFFFFFFFF, "Setting the white balance by clicking image coordinates"},
};
// clang-format on

// clang-format off
constexpr Row CPictureStyleRows[] = {
    {0x00000041, "用户定义1"},
    {0x00000042, "用户定义2"},
    {0x00000043, "用户定义3"},
    {0x00000081, "标准"},
    {0x00000082, "人像"},
    {0x00000083, "风光"},
    {0x00000084, "中性"},
    {0x00000085, "可靠设置"},
    {0x00000086, "单色"},
};
// clang-format on

// clang-format off
constexpr Row CEvfAFModeRows[] = {
    {0x00000000, "快速模式"},
    {0x00000001, "实时模式"},
    {0x00000002, "面部优先实时模式"},
    {0xFFFFFFFF, "未知"},
};
// clang-format on

// clang-format off
constexpr Row CSaveToRows[] = {
    {0x00000001, "内存卡"},
    {0x00000002, "计算机"},
    {0x00000003, "先内存卡后计算机"},
};
// clang-format on

} // namespace

// Codes 0x00 to 0x0F equal their row positions, but 0x13 sits at position 16 and 0xFFFFFFFF at 17,
// so a row has to be found by its code, not by using the code as a subscript. A code without a
// row, such as 0x10, has no display text: ShutterLink_GetAEMode then stores the value, leaves the
// text alone and returns 0.
CAEMode::CAEMode()
    : CPropertyComboBox(kAEMode, property::AEMode, "set_AEMode", CAEModeRows)
{}

// Eight codes make one full stop: 0x20 is "2.8", 0x28 is "4" and 0x30 is "5.6", with offsets 3, 4
// and 5 for the third, half and two-third steps between. Rounded texts repeat, as 0x0C and 0x0D
// both read "1.2", so a text does not identify a value and a selection must keep the code. With
// index 1, a property message carries 1 for a new value and 101 for new allowed values.
CAv::CAv()
    : CPropertyComboBox(kAv, property::Av, "set_Av", CAvRows)
{}

// A higher code means a shorter time, and eight codes halve it: 0x38 is "1 s", 0x40 is "0 s 5"
// (half a second) and 0x48 is "1/4". The ending "(1/3)" tells apart neighbours that would
// otherwise read the same, such as 0x14 "20 s" and 0x15 "20 s(1/3)"; 0x44 and 0x45 still share "0
// s 3", so the code remains the key.
CTv::CTv()
    : CPropertyComboBox(kTv, property::Tv, "set_Tv", CTvRows)
{}

// A code joins two halves, one for each recorded image. 0x00640E12 reads "RAW + 小1/普通": its upper
// half is that of 0x0064FF0F, "RAW", and its lower half 0x0E12 is the upper half of 0x0E12FF0F,
// "小1/普通". One text can belong to several codes, as with 0x00120000 and 0x0012FF0F, and each needs
// its own row. There is no row for 0xFFFFFFFF here, so that value has no text.
CImageQuality::CImageQuality()
    : CPropertyComboBox(kImageQuality, property::ImageQuality, "set_ImageQuality", CImageQualityRows)
{}

// The low byte is a signed count of eighths of a stop, stored without sign extension. 0xF8 is 248
// - 256 = -8, hence "-1", and 0xE8 is -24, hence "-3". Ascending code order therefore lists 0 to
// +3 first and then -3 up to -1/3, which is not the order of the exposure values. A sign-extended
// 0xFFFFFFF8 would match no row.
CExposureComp::CExposureComp()
    : CPropertyComboBox(kExposureComp, property::ExposureCompensation, "set_ExposureCompensation", CExposureCompRows)
{}

// Adding eight to a code doubles the speed: 0x48 is "100", 0x50 is "200" and 0x58 is "400".
// Offsets 3 and 5 give the third steps, so 0x4B is "125" and 0x4D is "160". Code 0 stands outside
// this scale and means automatic.
CIso::CIso()
    : CPropertyComboBox(kISO, property::ISOSpeed, "set_ISOSpeed", CIsoRows)
{}

// Here 0xFFFFFFFF is a real choice and not the "未知" row that other tables end with, so code shared
// between properties must not treat it as unknown. In the int32_t of PropertyDescEntry the last
// two codes appear as -2 and -1; they come last only when codes are compared as unsigned.
CWB::CWB()
    : CPropertyComboBox(kWB, property::WhiteBalance, "set_WhiteBalance", CWBRows)
{}

// The codes form two groups, 0x41 to 0x43 for the user's own styles and 0x81 to 0x86 for the
// built-in ones. Neither 0 nor 0xFFFFFFFF has a row, so both are without a text.
CPictureStyle::CPictureStyle()
    : CPropertyComboBox(kPictureStyle, property::PictureStyle, "set_PictureStyle", CPictureStyleRows)
{}

// The three modes have codes equal to their row positions, but the "未知" row is at position 3 with
// code 0xFFFFFFFF, so the lookup must go by code here too.
CEvfAFMode::CEvfAFMode()
    : CPropertyComboBox(kEvfAFMode, property::EvfAFMode, "set_EvfAFMode", CEvfAFModeRows)
{}

// Codes start at 1, and 3 is 1 | 2: card and computer together. The C interface offers Get and Set
// for this property but no Desc call. Its index 9 is the highest; indexes must stay below
// SHUTTERLINK_DESC_CHANGED, or a value change would read as a change of allowed values.
CSaveTo::CSaveTo()
    : CPropertyComboBox(kSaveTo, property::SaveTo, "set_SaveTo", CSaveToRows)
{}

} // namespace shutterlink
