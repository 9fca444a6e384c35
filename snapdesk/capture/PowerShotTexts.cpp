/*
 * Turns the 16-bit codes of camera settings and pictures into display texts by searching constant
 * tables. The setting selects the table, a shared search looks for the code, and a code without a
 * row gets the fallback text chosen at the call. The two "known" checks run the same search
 * without the fallback, so they can tell a listed code from an unlisted one. Nothing here changes
 * at run time, so calls need no order and no lock.
 */
#include "PowerShotTexts.h"

#include <algorithm>
#include <iterator>

namespace snapdesk::capture {

namespace {

// One row of a table. The text points to a string literal, which lives as long as the program, so
// the search can hand out the bare pointer; it must not be null, since null means "no such code".
struct CodeText
{
    uint16_t code;
    const char16_t* text;
};

// clang-format off
constexpr CodeText ExposureCompTexts[] = {
    {0, u"+ 3"}, {3, u"+ 2 2/3"}, {4, u"+ 2 1/2"}, {5, u"+ 2 1/3"}, {8, u"+ 2"}, {11, u"+ 1 2/3"},
    {12, u"+ 1 1/2"}, {13, u"+ 1 1/3"}, {16, u"+ 1"}, {19, u"+ 2/3"}, {20, u"+ 1/2"}, {21, u"+ 1/3"},
    {24, u"0"}, {27, u"- 1/3"}, {28, u"- 1/2"}, {29, u"- 2/3"}, {32, u"- 1"}, {35, u"- 1 1/3"},
    {36, u"- 1 1/2"}, {37, u"- 1 2/3"}, {40, u"- 2"}, {43, u"- 2 1/3"}, {44, u"- 2 1/2"}, {45, u"- 2 2/3"},
    {48, u"- 3"}, {255, u"(NA)"},
};

constexpr CodeText FlashTexts[] = {
    {0, u"关闭"}, {1, u"自动"}, {2, u"开"}, {3, u"开(红眼)"}, {4, u"慢同步"}, {5, u"自动 (红眼)"},
    {6, u"开 (红眼)"}, {255, u"(NA)"},
};

// Eight codes make one stop: 72 is 100, 80 is 200 and 88 is 400, with the values in between at +3
// and +5.
constexpr CodeText IsoTexts[] = {
    {0, u"自动"}, {40, u"6"}, {43, u"8"}, {45, u"10"}, {48, u"12"}, {51, u"16"}, {53, u"20"}, {56, u"25"},
    {59, u"32"}, {61, u"40"}, {64, u"50"}, {67, u"64"}, {69, u"80"}, {72, u"100"}, {75, u"125"}, {77, u"160"},
    {80, u"200"}, {83, u"250"}, {85, u"320"}, {88, u"400"}, {91, u"500"}, {93, u"640"}, {96, u"800"},
    {99, u"1000"}, {101, u"1250"}, {104, u"1600"}, {107, u"2000"}, {109, u"2500"}, {112, u"3200"},
    {115, u"4000"}, {117, u"5000"}, {120, u"6400"}, {65535, u"(无效)"},
};

// 65535 has a row of its own and shows "(Unknown)", while an unlisted code such as 7 shows
// "(Error)".
constexpr CodeText PhotoEffectTexts[] = {
    {0, u"关闭效果"}, {1, u"鲜艳模式"}, {2, u"中性模式"}, {3, u"柔和模式"}, {4, u"旧照片模式"},
    {5, u"黑白模式"}, {6, u"自定义"}, {65535, u"(Unknown)"},
};

constexpr CodeText WhiteBalanceTexts[] = {
    {0, u"自动"}, {1, u"日光"}, {2, u"阴天"}, {3, u"白炽灯"}, {4, u"荧光灯"}, {5, u"Flash"}, {6, u"自定义"},
    {14, u"荧光灯H"}, {15, u"自定义模式1"}, {16, u"自定义模式2"}, {255, u"As shot value"},
    {4095, u"WB coefficient"}, {32767, u"Invalid Value"}, {32768, u"White Point position"},
};

constexpr CodeText MacroTexts[] = {
    {0, u"手动"}, {1, u"关"}, {2, u"未知"}, {3, u"开"}, {4, u"极近"}, {5, u"近"}, {6, u"中"}, {7, u"远"},
    {8, u"集中"}, {9, u"极巨大"}, {10, u"无穷大"}, {255, u"NA"},
};

// The codes jump from 7 to 101; those in the gap get the fallback text.
constexpr CodeText ExposureModeTexts[] = {
    {0, u"自动"}, {1, u"程序自动曝光"}, {2, u"快门优先"}, {3, u"光圈优先"}, {4, u"手动"}, {5, u"A_DEP"},
    {6, u"M_DEP"}, {7, u"BULB"}, {101, u"手动2"}, {102, u"远景"}, {103, u"高速快门"}, {104, u"慢速快门"},
    {105, u"夜景"}, {106, u"灰度"}, {107, u"SEPIA"}, {108, u"肖像"}, {109, u"场所"}, {110, u"MACRO"},
    {111, u"黑白"}, {112, u"PANFOCUS"}, {113, u"鲜艳"}, {114, u"柔和"}, {115, u"闪光灯关闭"}, {116, u"长快门"},
    {117, u"SUPER_MACRO"}, {118, u"慢同步"}, {119, u"室内"}, {120, u"烟花"}, {121, u"海滩"}, {122, u"水下"},
    {123, u"雪景"}, {65535, u"无效"},
};

// A full stop is eight codes (32 is 2.8, 40 is 4.0). The suffix separates codes whose rounded
// numbers coincide: 36 and 37 both read 3.5, the first from the half-stop steps, the second from
// the third-stop steps.
constexpr CodeText ApertureTexts[] = {
    {0, u"No Lens"}, {8, u"1.0"}, {11, u"1.1"}, {12, u"1.2(1/2)"}, {13, u"1.2(1/3)"}, {16, u"1.4"},
    {19, u"1.6"}, {20, u"1.8(1/2)"}, {21, u"1.8(1/3)"}, {24, u"2.0"}, {27, u"2.2"}, {28, u"2.5(1/2)"},
    {29, u"2.5(1/3)"}, {32, u"2.8"}, {35, u"3.2"}, {36, u"3.5(1/2)"}, {37, u"3.5(1/3)"}, {40, u"4.0"},
    {43, u"4.5(1/3)"}, {44, u"4.5(1/2)"}, {45, u"5.0"}, {48, u"5.6"}, {51, u"6.3"}, {52, u"6.7"},
    {53, u"7.1"}, {56, u"8.0"}, {59, u"9.0"}, {60, u"9.5"}, {61, u"10.0"}, {64, u"11.0"}, {67, u"13.0(1/3)"},
    {68, u"13.0(1/2)"}, {69, u"14.0"}, {72, u"16.0"}, {75, u"18.0"}, {76, u"19.0"}, {77, u"20.0"},
    {80, u"22.0"}, {83, u"25.0"}, {84, u"27.0"}, {85, u"29.0"}, {88, u"32.0"}, {91, u"36.0"}, {92, u"38.0"},
    {93, u"40.0"}, {96, u"45.0"}, {99, u"51.0"}, {100, u"54.0"}, {101, u"57.0"}, {104, u"64.0"},
    {107, u"72.0"}, {108, u"76.0"}, {109, u"81.0"}, {112, u"91.0"}, {32766, u"No Lens"}, {32767, u"No Lens"},
    {65535, u"No Lens"},
};

// A quote mark between digits stands for the decimal point of the seconds: 43 reads 3"2, that is
// 3.2 seconds, between 4 seconds at 40 and 2.5 at 45.
constexpr CodeText ShutterSpeedTexts[] = {
    {4, u"BULB"}, {16, u"30\""}, {19, u"25\""}, {21, u"20\""}, {24, u"15\""}, {27, u"13\""},
    {28, u"10\"(1/2)"}, {29, u"10\"(1/3)"}, {32, u"8\""}, {35, u"6\"(1/3)"}, {36, u"6\"(1/2)"}, {37, u"5\""},
    {40, u"4\""}, {43, u"3\"2"}, {44, u"3\""}, {45, u"2\"5"}, {48, u"2\""}, {51, u"1\"6"}, {52, u"1.5\""},
    {53, u"1\"3"}, {56, u"1\""}, {59, u"0.8\""}, {60, u"0.7\""}, {61, u"0.6\""}, {64, u"0.5\""},
    {67, u"0.4\""}, {68, u"0.3\"(1/2)"}, {69, u"0.3\"(1/3)"}, {72, u"1/4\""}, {75, u"1/5\""},
    {76, u"1/6\"(1/2)"}, {77, u"1/6\"(1/3)"}, {80, u"1/8\""}, {83, u"1/10\"(1/3)"}, {84, u"1/10\"(1/2)"},
    {85, u"1/13\""}, {88, u"1/15\""}, {91, u"1/20\"(1/3)"}, {92, u"1/20\"(1/2)"}, {93, u"1/25\""},
    {96, u"1/30\""}, {99, u"1/40\""}, {100, u"1/45\""}, {101, u"1/50\""}, {104, u"1/60\""}, {107, u"1/80\""},
    {108, u"1/90\""}, {109, u"1/100\""}, {112, u"1/125\""}, {115, u"1/160\""}, {116, u"1/180\""},
    {117, u"1/200\""}, {120, u"1/250\""}, {123, u"1/320\""}, {125, u"1/400\""}, {128, u"1/500\""},
    {131, u"1/640\""}, {132, u"1/750\""}, {133, u"1/800\""}, {136, u"1/1000\""}, {139, u"1/1250\""},
    {140, u"1/1500\""}, {141, u"1/1600\""}, {144, u"1/2000\""}, {147, u"1/2500\""}, {148, u"1/3000\""},
    {149, u"1/3200\""}, {152, u"1/4000\""}, {155, u"1/5000\""}, {156, u"1/6000\""}, {157, u"1/6400\""},
    {160, u"1/8000\""}, {163, u"1/10000\""}, {164, u"1/12000\""}, {165, u"1/12800\""}, {168, u"1/16000\""},
    {65535, u"NA"},
};

// 0 has no row here, unlike in the size table, where it is a valid size.
constexpr CodeText QualityTexts[] = {
    {1, u"经济"}, {2, u"一般"}, {3, u"精细"}, {4, u"低"}, {5, u"极精细"}, {0xFFFF, u"未知"},
};

constexpr CodeText SizeTexts[] = {
    {0, u"大"}, {1, u"中"}, {2, u"小"}, {5, u"中1"}, {6, u"中2"}, {0xFFFF, u"未知"},
};
// clang-format on

template <size_t N> const char16_t* find(const CodeText (&table)[N], uint16_t code)
{
    // Rows are matched by code, not by position, so gaps and row order do not matter; if a code
    // were listed twice, the first row would win.
    const auto it =
        std::find_if(std::begin(table), std::end(table), [code](const CodeText& e) { return e.code == code; });
    return it == std::end(table) ? nullptr : it->text;
}

// The fallback must not be null, as it is used unchecked when the search finds nothing.
template <size_t N> QString textOr(const CodeText (&table)[N], uint16_t code, const char16_t* error)
{
    const char16_t* text = find(table, code);
    // Builds a QString from the zero-terminated text, so the caller holds a string of its own.
    return QString::fromUtf16(text ? text : error);
}

} // namespace

QString powerShotValueText(PowerShotSetting setting, uint16_t code)
{
    // The same code means different things by setting: 0 is "+ 3" for exposure compensation but
    // "No Lens" for the aperture.
    switch (setting) {
    case PowerShotSetting::ExposureComp:
        return textOr(ExposureCompTexts, code, u"(Error)");
    case PowerShotSetting::Flash:
        return textOr(FlashTexts, code, u"(错误)");
    case PowerShotSetting::Iso:
        return textOr(IsoTexts, code, u"(错误)");
    case PowerShotSetting::PhotoEffect:
        return textOr(PhotoEffectTexts, code, u"(Error)");
    case PowerShotSetting::WhiteBalance:
        return textOr(WhiteBalanceTexts, code, u"(Error)");
    case PowerShotSetting::Macro:
        return textOr(MacroTexts, code, u"(错误)");
    case PowerShotSetting::ExposureMode:
        return textOr(ExposureModeTexts, code, u"(错误)");
    case PowerShotSetting::Aperture:
        return textOr(ApertureTexts, code, u"(Error)");
    case PowerShotSetting::ShutterSpeed:
        return textOr(ShutterSpeedTexts, code, u"(Error)");
    }
    // Reached only by a value outside the cases above; the empty string differs from the error
    // text of an unlisted code.
    return QString();
}

QString imageQualityText(uint16_t code)
{
    return textOr(QualityTexts, code, u"未知");
}

QString imageSizeText(uint16_t code)
{
    return textOr(SizeTexts, code, u"未知");
}

bool knownImageQuality(uint16_t code)
{
    // Asks for the row rather than comparing texts, because the 0xFFFF row carries the same text
    // as the fallback: 0xFFFF counts as listed, 0 does not.
    return find(QualityTexts, code) != nullptr;
}

bool knownImageSize(uint16_t code)
{
    return find(SizeTexts, code) != nullptr;
}

} // namespace snapdesk::capture
