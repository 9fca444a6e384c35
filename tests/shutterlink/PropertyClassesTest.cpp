/*
 * Checks ten property classes from two sides: the tables that turn a camera code into text, and
 * the notices posted when a model event names a property. The table tests look codes up on fresh
 * objects and need no camera. The notice tests pass one event to all ten objects and read which
 * wParam values reach a message target: a changed value is posted as the property's index, a
 * changed list of allowed values as 100 plus that index.
 */
#include "shutterlink/PropertyClasses.h"

#include "shutterlink/CameraModel.h"

#include "platform/winmsg/winmsg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace shutterlink;

namespace {

constexpr UINT PropertyMessage = 0x8003;

struct UnknownTextCase
{
    const char* name;
    // A parameter row cannot hold a type, so it holds a pointer to the make<T> of its class; each
    // case then builds its own object.
    std::unique_ptr<CPropertyComboBox> (*make)();
    const char* text; // null: the table has no text for 0xFFFFFFFF
};

template <typename T> std::unique_ptr<CPropertyComboBox> make()
{
    return std::make_unique<T>();
}

// GoogleTest finds this overload by the argument's namespace and prints the name in messages
// instead of the raw bytes of the row.
void PrintTo(const UnknownTextCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnknownTextTest : public ::testing::TestWithParam<UnknownTextCase>
{
};

// Keeps order and duplicates as given, and an empty list gives a count of 0, so tests can pass
// unsorted and repeated codes on purpose.
EosPropertyDesc descOf(std::initializer_list<int32_t> values)
{
    EosPropertyDesc desc = {};
    for (int32_t v : values)
        desc.values[desc.count++] = v;
    return desc;
}

// All ten objects as the control object holds them, posting to a target of
// the test's thread.
class PropertyNoticeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        target = WinMsg_CreateTarget(&PropertyNoticeTest::onMessage, this);
        for (CPropertyComboBox* p : all)
            p->setNotice(target, PropertyMessage);
    }
    void TearDown() override { WinMsg_DestroyTarget(target); }

    static LRESULT onMessage(void* user, HWND, UINT message, WPARAM wParam, LPARAM)
    {
        if (message == PropertyMessage)
            static_cast<PropertyNoticeTest*>(user)->posted.push_back(wParam);
        return 0;
    }

    void notifyAll(std::string_view name, uint32_t id)
    {
        for (CPropertyComboBox* p : all)
            p->update(model, ModelEvent{name, &id});
        // Notices are posted, not delivered at once, so the messages have to run before a test
        // looks at the posted list.
        WinMsg_PumpMessages();
    }

    CAEMode aeMode;
    CAv av;
    CTv tv;
    CImageQuality imageQuality;
    CExposureComp exposureComp;
    CIso iso;
    CWB wb;
    CPictureStyle pictureStyle;
    CEvfAFMode evfAFMode;
    CSaveTo saveTo;
    // Listed in the order of their indexes: tv is at position 2 and posts 2, evfAFMode is at
    // position 8 and posts 108.
    CPropertyComboBox* all[10] = {
        &aeMode, &av, &tv, &imageQuality, &exposureComp, &iso, &wb, &pictureStyle, &evfAFMode, &saveTo};
    CameraModel model{nullptr};
    HWND target = nullptr;
    std::vector<WPARAM> posted;
};

} // namespace

TEST_P(UnknownTextTest, AllOnesCodeHasItsTableText)
{
    const auto property = GetParam().make();
    // A filled string shows whether a failed lookup leaves the caller's text alone.
    std::string text = "keep";
    EXPECT_EQ(property->findText(0xFFFFFFFF, &text), GetParam().text != nullptr);
    EXPECT_EQ(text, GetParam().text ? GetParam().text : "keep");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(TenTables, UnknownTextTest, ::testing::Values(
    UnknownTextCase{"AEMode", &make<CAEMode>, "未知"},
    UnknownTextCase{"Av", &make<CAv>, "未知"},
    UnknownTextCase{"Tv", &make<CTv>, "未知"},
    UnknownTextCase{"ExposureComp", &make<CExposureComp>, "未知"},
    UnknownTextCase{"ISO", &make<CIso>, "未知"},
    UnknownTextCase{"EvfAFMode", &make<CEvfAFMode>, "未知"},
    UnknownTextCase{"WB", &make<CWB>, "Setting the white balance by clicking image coordinates"},
    UnknownTextCase{"PictureStyle", &make<CPictureStyle>, nullptr},
    UnknownTextCase{"ImageQuality", &make<CImageQuality>, nullptr},
    UnknownTextCase{"SaveTo", &make<CSaveTo>, nullptr}),
    [](const ::testing::TestParamInfo<UnknownTextCase>& p) { return std::string(p.param.name); });
// clang-format on

TEST(PropertyTableTest, CodesOutsideTheTableHaveNoText)
{
    std::string text = "keep";
    EXPECT_FALSE(CAEMode().findText(0x10, &text));
    EXPECT_FALSE(CTv().findText(0x11, &text));
    EXPECT_EQ(text, "keep");
    // Code 0 is an ordinary entry and not a sign for "no value". This success also replaces the
    // "keep" that two failed lookups left in place.
    EXPECT_TRUE(CAEMode().findText(0x00, &text));
    EXPECT_EQ(text, "P");
    EXPECT_TRUE(CIso().findText(0x00, &text));
    EXPECT_EQ(text, "自动");
    // The text pointer may be null when the code has no entry.
    EXPECT_FALSE(CTv().findText(0x00, nullptr));
}

TEST(PropertyTableTest, ImageQualityNamesSizeAndQuality)
{
    std::string text;
    ASSERT_TRUE(CImageQuality().findText(0x0E13FF0F, &text));
    EXPECT_EQ(text, "小1/优");
    // The two codes differ only in their top byte, 0x0E against 0x02, and only the size part of
    // the text changes with it.
    ASSERT_TRUE(CImageQuality().findText(0x0213FF0F, &text));
    EXPECT_EQ(text, "小/优");
}

TEST(PropertyTableTest, AllowedListKeepsTheNamedCodesInAscendingOrder)
{
    CExposureComp comp;
    std::map<uint32_t, std::string> allowed;
    // 0x99 has no text and is left out, the repeated 0x03 becomes one entry, and the map sorts by
    // code, so 0xFD with "-1/3" comes last although it is the smallest correction.
    ASSERT_TRUE(comp.listAllowed(descOf({0xFD, 0x00, 0x03, 0x99, 0x03}), &allowed));
    const std::map<uint32_t, std::string> expected{{0x00, "0"}, {0x03, "+1/3"}, {0xFD, "-1/3"}};
    EXPECT_EQ(allowed, expected);

    // A list with entries, none of them known, still counts as answered: the result is true and
    // the three old entries are cleared. A list with no entries at all gives false.
    EXPECT_TRUE(comp.listAllowed(descOf({0x99, 0x77}), &allowed));
    EXPECT_TRUE(allowed.empty());
    EXPECT_FALSE(comp.listAllowed(descOf({}), &allowed));

    EosPropertyDesc corrupt = descOf({0x00});
    // A negative count is refused like an empty list, although the values array holds an entry.
    corrupt.count = -5;
    EXPECT_FALSE(comp.listAllowed(corrupt, &allowed));
}

TEST_F(PropertyNoticeTest, OnlyThePropertyOfTheIdPostsItsIndex)
{
    notifyAll(events::PropertyChanged, property::Tv);
    EXPECT_EQ(posted, std::vector<WPARAM>{2});
    posted.clear();
    notifyAll(events::PropertyDescChanged, property::EvfAFMode);
    EXPECT_EQ(posted, std::vector<WPARAM>{108});
    posted.clear();
    notifyAll(events::PropertyDescChanged, property::SaveTo);
    EXPECT_EQ(posted, std::vector<WPARAM>{109});
    posted.clear();
    // None of the ten objects stands for this id, so each one ignores the event.
    notifyAll(events::PropertyChanged, property::MeteringMode);
    EXPECT_TRUE(posted.empty());
}

TEST_F(PropertyNoticeTest, WithoutANoticeWindowNothingIsPosted)
{
    // SetUp gave every object a window; null takes it away again. notifyAll still pumps, so a
    // notice that went to the old target would be seen.
    for (CPropertyComboBox* p : all)
        p->setNotice(nullptr, PropertyMessage);
    notifyAll(events::PropertyChanged, property::Tv);
    EXPECT_TRUE(posted.empty());
}
