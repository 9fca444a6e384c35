/*
 * Reads width and height pairs from three profile sections over a set of defaults, so each value
 * falls back on its own. A locale-independent parser turns the text into numbers.
 */
#include "SizePresets.h"

#include "platform/profile/Profile.h"

#include <charconv>

namespace common::settings {

SizePresets ReadSizePresets(const QString& path)
{
    constexpr std::array<const char16_t*, 3> sections{u"one", u"two", u"idcard"};
    constexpr qsizetype ValueBuffer = 10;
    SizePresets sizes = DefaultSizePresets;
    for (size_t i = 0; i < sections.size(); ++i) {
        const QStringView section(sections[i]);
        const QString width = platform::profile::getString(path, section, u"width", u"", ValueBuffer);
        // Section i fills places 2i and 2i + 1, so idcard, at i = 2, sets 4 and 5.
        const QString height = platform::profile::getString(path, section, u"height", u"", ValueBuffer);
        if (!width.isEmpty())
            sizes[2 * i] = leadingDecimal(width);
        if (!height.isEmpty())
            sizes[2 * i + 1] = leadingDecimal(height);
    }
    return sizes;
}

double leadingDecimal(QStringView text)
{
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    bool negative = false;
    // from_chars does not accept a plus sign, so the sign is taken off by hand.
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    double value = 0;
    const auto [next, ec] = std::from_chars(p, end, value, std::chars_format::general);
    // An out-of-range number such as "1e999" also gives 0. Trailing text is no error: "3.5cm"
    // gives 3.5.
    if (ec != std::errc() || next == p)
        return 0;
    return negative ? -value : value;
}

} // namespace common::settings
