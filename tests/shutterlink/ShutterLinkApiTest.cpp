/*
 * Runs the library's exported functions against a simulated camera, from the test's own thread,
 * and checks return values, window messages, files and drawn pixels. A test normally connects,
 * asks for something that the library's worker thread carries out, and then waits on an Inbox,
 * which runs this thread's messages until the result is seen. The simulator and the loaded library
 * are shared by the whole process, so the fixture resets the one before each test and releases the
 * other after it. Message counts taken before a request separate its answers from older ones.
 */
#include "tests/shutterlink/ShutterLinkApi.h"

#include "tests/shutterlink/Inbox.h"
#include "tests/support/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

// These report the record sizes and an offset through C functions, to be compared with what the
// C++ compiler sees.
extern "C" size_t xw_c_sizeof_property_desc_entry(void);
extern "C" size_t xw_c_sizeof_evf_data_set(void);
extern "C" size_t xw_c_offsetof_evf_histogram(void);

using testsupport::Inbox;
using testsupport::ProgramFolder;
using testsupport::ShutterLinkApi;
using testsupport::SimApi;

namespace {

// The message numbers snapdesk gives the library.
constexpr UINT WM_CAMERA_PROPERTY = 0x8003;
// The wParam of this message is the address of an EvfDataSet.
constexpr UINT WM_CAMERA_LIVEVIEW = 0x80E0;
// During a transfer the wParam is the percentage and the lParam is not 0. The last message of a
// shot has lParam 0 and carries the result in the wParam, 0 for success.
constexpr UINT WM_CAMERA_DOWNLOAD = 0x80E8;

// Threads of the library still alive in this process.
int workerThreads()
{
    // Linux lists each thread of the process as a directory whose comm file holds the thread's
    // name and a newline, hence the trim. A thread that ends between the listing and the open just
    // fails to open and is not counted.
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "eos-worker")
            ++n;
    }
    return n;
}

// True once no worker thread of the library is left. A joined thread can
// still be listed for a moment while the kernel finishes removing it, so
// the check allows it a bounded while to disappear.
bool noWorkerThreadLeft()
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (workerThreads() != 0) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits without running any message of this thread: the worker stays blocked
// in whatever it sends here.
bool waitWithoutPumping(const std::function<bool()>& done)
{
    // Unlike Inbox::waitFor, this loop only yields. Pumping here would deliver the worker's
    // message and undo the blocked state the test wants to build.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Owns the inbox, a scratch folder and an optional view around one connection to the library. The
// helpers contain fatal assertions, and those leave only the helper: a test body goes on after a
// failed connect().
class ShutterLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(api.library, nullptr);
        // The simulator outlives each test, so the reset comes first and the settings for this
        // test are put on top of it.
        sim.EosSim_Reset();
        sim.EosSim_SetPresent(1);
        sim.EosSim_SetFrameInterval(5);
    }

    void TearDown() override
    {
        // The release comes before the reaction and the view go away, because until the worker has
        // ended it may still send frames that are drawn into that view. It also runs after tests
        // that have already released.
        api.ShutterLink_Release();
        inbox.setReaction(nullptr);
        if (view)
            WinMsg_DestroyTarget(view);
        // Checked after every test: the worker thread has gone and the camera SDK is shut down,
        // whichever way the test used the library.
        EXPECT_TRUE(noWorkerThreadLeft());
        EXPECT_EQ(sim.EosSim_Initialized(), 0);
    }

    // The inbox only appends, so a count taken earlier stays usable as `from` and limits the
    // search to messages that came after it.
    bool received(UINT message, WPARAM wParam, size_t from = 0) const
    {
        const auto& all = inbox.messages();
        for (size_t i = from; i < all.size(); ++i) {
            if (all[i].message == message && all[i].wParam == wParam)
                return true;
        }
        return false;
    }

    // Opens the connection and waits until the camera has reported every
    // property the caller sees.
    void connect()
    {
        ASSERT_EQ(api.ShutterLink_Init(inbox.handle(), WM_CAMERA_PROPERTY), 0);
        ASSERT_TRUE(inbox.waitFor([this] {
            // Ten indexes, 0 to 9, one for each property. They may arrive in any order and more
            // than once.
            for (WPARAM i = 0; i < 10; ++i) {
                if (!received(WM_CAMERA_PROPERTY, i))
                    return false;
            }
            return true;
        }));
        // Commands queued while connecting may still be waiting; running them out now keeps their
        // calls out of the logs and counts a test takes next.
        settle();
    }

    // One trip through the worker's queue: a value written now is confirmed
    // behind every command queued before it, and its message comes after
    // theirs.
    void settle()
    {
        // The current value is read and written back, so the trip changes no setting.
        int iso = 0;
        api.ShutterLink_GetISO(&iso, nullptr, 0);
        // Taken before the write, so that the answer cannot slip in ahead of the mark and older
        // ISO messages do not count.
        const size_t from = inbox.messages().size();
        api.ShutterLink_SetISO(iso);
        ASSERT_TRUE(inbox.waitFor([&] { return received(WM_CAMERA_PROPERTY, kISO, from); }));
    }

    // A view target with a surface, and frame messages drawn into it as the
    // main window does.
    void prepareView(int width, int height)
    {
        // No handler is needed: this target only lends its surface to the drawing.
        view = WinMsg_CreateTarget(nullptr, nullptr);
        ASSERT_TRUE(WinMsg_SetSurface(view, width, height, 0));
        inbox.setReaction([this](const Inbox::Message& m) {
            if (m.message == WM_CAMERA_LIVEVIEW) {
                // Drawn while the message is being handled. The inbox also stores the wParam, but
                // the frame behind it is not to be used once the handler has returned.
                api.ShutterLink_DrawEVF(reinterpret_cast<const EvfDataSet*>(m.wParam), 0);
                ++frames;
            }
        });
    }

    // The view's pixels; alpha 0 where nothing was drawn.
    std::vector<uint32_t> viewPixels() const
    {
        int32_t width = 0;
        int32_t height = 0;
        WinMsg_GetSurfaceSize(view, &width, &height);
        std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
        WinMsg_ReadSurface(
            view,
            [](void* user, const uint8_t* bits, int32_t w, int32_t h, int32_t bpl) {
                // The callback captures nothing and gets the vector through the user pointer.
                auto* out = static_cast<std::vector<uint32_t>*>(user);
                // Copied row by row, because a row of the surface may be longer than the w * 4
                // bytes of its pixels.
                for (int y = 0; y < h; ++y)
                    std::memcpy(out->data() + y * w, bits + y * bpl, static_cast<size_t>(w) * 4);
            },
            &pixels);
        return pixels;
    }

    // The end of a shot: the download message without a progress address.
    const Inbox::Message* shotEnd() const
    {
        // Finds the first finished shot and returns a pointer into the inbox's list. Another
        // message can move that list, so callers ask again instead of keeping the pointer.
        for (const Inbox::Message& m : inbox.messages()) {
            if (m.message == WM_CAMERA_DOWNLOAD && m.lParam == 0)
                return &m;
        }
        return nullptr;
    }

    ShutterLinkApi& api = ShutterLinkApi::get();
    SimApi& sim = SimApi::get();
    ProgramFolder folder{ProgramFolder::Contents::Empty};
    Inbox inbox;
    HWND view = nullptr;
    int frames = 0;
};

} // namespace

TEST_F(ShutterLinkTest, ExportsExactlyTheThirtySevenEntries)
{
    QProcess nm;
    // Lists the symbols the library defines for dynamic linking. If nm printed nothing, the set
    // would stay empty and the comparison below would fail.
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(XW_SHUTTERLINK_PATH)});
    ASSERT_TRUE(nm.waitForFinished(30000));
    QSet<QString> exported;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        // A line has the fields address, type and name. The name may carry a version after '@',
        // which is cut off so that it can be compared with the plain names.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The version node itself is an absolute symbol, not an entry.
        if (fields.size() == 3 && fields[1] != "A")
            exported.insert(QString::fromUtf8(fields[2].left(fields[2].indexOf('@'))));
    }
    QSet<QString> expected;
    for (const char* name : testsupport::ShutterLinkExports)
        expected.insert(QString::fromUtf8(name));
    EXPECT_EQ(exported, expected);
    // The set swallows duplicates, so a name listed twice in the table would show up here as a
    // smaller size.
    EXPECT_EQ(expected.size(), 37);
}

TEST(ShutterLinkAbiTest, RecordsHaveOneLayoutInCAndCpp)
{
    EXPECT_EQ(xw_c_sizeof_property_desc_entry(), sizeof(PropertyDescEntry));
    EXPECT_EQ(xw_c_sizeof_evf_data_set(), sizeof(EvfDataSet));
    EXPECT_EQ(xw_c_offsetof_evf_histogram(), offsetof(EvfDataSet, histogram));
    // Two entries of 260 bytes each, with no gap between them for a caller that steps through the
    // array.
    EXPECT_EQ(sizeof(PropertyDescEntry[2]), 520u) << "entries are packed one after another";
}

TEST_F(ShutterLinkTest, WithoutAConnectionNothingIsAnsweredOrWritten)
{
    const auto check = [this] {
        // The condition holds at once, so this only delivers pending messages. Otherwise a late
        // one would be counted against the calls below.
        inbox.waitFor([] { return true; });
        const size_t before = inbox.messages().size();
        using Get = int (*)(int*, char*, int);
        using Desc = int (*)(unsigned, PropertyDescEntry*, int*);
        const Get gets[] = {api.ShutterLink_GetAEMode,
                            api.ShutterLink_GetAv,
                            api.ShutterLink_GetTv,
                            api.ShutterLink_GetImageQuality,
                            api.ShutterLink_GetISO,
                            api.ShutterLink_GetExposureComp,
                            api.ShutterLink_GetWB,
                            api.ShutterLink_GetPictureStyle,
                            api.ShutterLink_GetEvfAFMode,
                            api.ShutterLink_GetSaveTo};
        const Desc descs[] = {api.ShutterLink_GetAEModeDesc,
                              api.ShutterLink_GetAvDesc,
                              api.ShutterLink_GetTvDesc,
                              api.ShutterLink_GetImageQualityDesc,
                              api.ShutterLink_GetISODesc,
                              api.ShutterLink_GetExposureCompDesc,
                              api.ShutterLink_GetWBDesc,
                              api.ShutterLink_GetPictureStyleDesc,
                              api.ShutterLink_GetEvfAFModeDesc};
        for (Get get : gets) {
            // The odd start values show that a call answering 0 has written neither the value nor
            // the text.
            int value = -7;
            char text[8] = "keep";
            EXPECT_EQ(get(&value, text, sizeof text), 0);
            EXPECT_EQ(value, -7);
            EXPECT_STREQ(text, "keep");
        }
        for (Desc desc : descs) {
            PropertyDescEntry entry = {-7, "keep"};
            int count = -7;
            EXPECT_EQ(desc(1, &entry, &count), 0);
            EXPECT_EQ(count, -7);
            EXPECT_EQ(entry.value, -7);
        }
        // Cleared here so that the calls of an earlier connection do not count. The four requests
        // that follow must not cause a single camera call.
        sim.EosSim_ClearLog();
        api.ShutterLink_SetISO(0x48);
        api.ShutterLink_StartEVF(inbox.handle(), WM_CAMERA_LIVEVIEW, inbox.handle());
        api.ShutterLink_TakPicture(inbox.handle(), WM_CAMERA_DOWNLOAD, "/nowhere.jpg");
        api.ShutterLinkp_FlashOn(1);
        EXPECT_EQ(sim.EosSim_CallLog(nullptr, 0), 0);
        inbox.waitFor([] { return true; });
        EXPECT_EQ(inbox.messages().size(), before);
    };
    // The same checks run before the first connection and again after a release, which must put
    // the library back into the unconnected state.
    check();
    connect();
    api.ShutterLink_Release();
    check();
}

TEST_F(ShutterLinkTest, NoCameraAnswers0x80AndLeavesNothingBehind)
{
    sim.EosSim_SetPresent(0);
    // Init has to undo its own steps when it finds no camera: no SDK object, no open SDK and no
    // worker may remain.
    EXPECT_EQ(api.ShutterLink_Init(inbox.handle(), WM_CAMERA_PROPERTY), SHUTTERLINK_NO_CAMERA);
    EXPECT_EQ(sim.EosSim_LiveObjects(), 0);
    EXPECT_EQ(sim.EosSim_Initialized(), 0);
    EXPECT_TRUE(noWorkerThreadLeft());

    sim.EosSim_SetPresent(1);
    // A failed attempt must not spoil the next one. Exactly one worker shows that the first
    // attempt left no second thread running.
    connect();
    EXPECT_EQ(workerThreads(), 1);
}

TEST_F(ShutterLinkTest, ConnectingReportsEveryPropertyAndItsAllowedValues)
{
    connect();
    EXPECT_TRUE(inbox.waitFor([this] {
        // Only nine, since the tenth property, the save target, has no list of allowed values.
        for (WPARAM i = 0; i < 9; ++i) {
            if (!received(WM_CAMERA_PROPERTY, SHUTTERLINK_DESC_CHANGED + i))
                return false;
        }
        return true;
    }));
    // Nobody in the test has set this property, so the 2 comes from connecting; the Get below must
    // answer the same value with its text.
    EXPECT_EQ(sim.EosSim_GetProperty(0x000B), 2u) << "pictures go to the computer";
    int value = 0;
    char text[256] = {};
    EXPECT_EQ(api.ShutterLink_GetSaveTo(&value, text, sizeof text), 1);
    EXPECT_EQ(value, 2);
    EXPECT_STREQ(text, "计算机");
}

TEST_F(ShutterLinkTest, OlderBodyIsReadAtOnceUnderItsInterfaceLock)
{
    // Set before Init, so that the camera already shows this type when the library connects.
    sim.EosSim_SetDeviceSubType(0);
    ASSERT_EQ(api.ShutterLink_Init(inbox.handle(), WM_CAMERA_PROPERTY), 0);
    ASSERT_TRUE(inbox.waitFor([this] {
        return received(WM_CAMERA_PROPERTY, kAEMode) &&
               received(WM_CAMERA_PROPERTY, SHUTTERLINK_DESC_CHANGED + kImageQuality);
    }));
    int value = 0;
    char text[16] = {};
    EXPECT_EQ(api.ShutterLink_GetAEMode(&value, text, sizeof text), 1);
    EXPECT_STREQ(text, "Av");
    // Shows that the status lock was taken at least once while connecting; the number of times is
    // left open.
    EXPECT_GT(sim.EosSim_CallCount(EOS_SIM_OP_STATUS_LOCK), 0);
}

struct PropertyCase
{
    const char* name;
    int index;
    // The members of ShutterLinkApi are themselves function pointers, so this is a pointer to such
    // a member. `(api.*c.set)(...)` first picks the pointer out of the table and then calls
    // through it.
    void (*ShutterLinkApi::*set)(int);
    int (*ShutterLinkApi::*get)(int*, char*, int);
    // Unsigned, because one row uses 0xFFFFFFFF. It goes through the int interface as -1 and is
    // cast back before it is compared.
    uint32_t code;
    const char* text;
};

void PrintTo(const PropertyCase& c, std::ostream* out)
{
    *out << c.name;
}

// The base fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class ShutterLinkPropertyTest : public ShutterLinkTest, public ::testing::WithParamInterface<PropertyCase>
{
};

TEST_P(ShutterLinkPropertyTest, SetValueComesBackWithItsText)
{
    const PropertyCase& c = GetParam();
    connect();
    const size_t from = inbox.messages().size();
    (api.*c.set)(static_cast<int>(c.code));
    // Waits for both the value and a new message with the property's index. Either alone is not
    // enough, as connecting already sent such a message and the value may be readable before the
    // new one arrives.
    ASSERT_TRUE(inbox.waitFor([&] {
        int current = 0;
        (api.*c.get)(&current, nullptr, 0);
        return static_cast<uint32_t>(current) == c.code &&
               received(WM_CAMERA_PROPERTY, static_cast<WPARAM>(c.index), from);
    }));
    int value = 0;
    char text[256] = {};
    ASSERT_EQ((api.*c.get)(&value, text, sizeof text), 1);
    EXPECT_EQ(static_cast<uint32_t>(value), c.code);
    EXPECT_STREQ(text, c.text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(TenProperties, ShutterLinkPropertyTest, ::testing::Values(
    PropertyCase{"AEMode", 0, &ShutterLinkApi::ShutterLink_SetAEMode, &ShutterLinkApi::ShutterLink_GetAEMode, 0x03, "M"},
    PropertyCase{"Av", 1, &ShutterLinkApi::ShutterLink_SetAv, &ShutterLinkApi::ShutterLink_GetAv, 0x2D, "5.0"},
    PropertyCase{"Tv", 2, &ShutterLinkApi::ShutterLink_SetTv, &ShutterLinkApi::ShutterLink_GetTv, 0x70, "1/125"},
    PropertyCase{"ImageQuality", 3, &ShutterLinkApi::ShutterLink_SetImageQuality, &ShutterLinkApi::ShutterLink_GetImageQuality, 0x0E13FF0F, "小1/优"},
    PropertyCase{"ExposureComp", 4, &ShutterLinkApi::ShutterLink_SetExposureComp, &ShutterLinkApi::ShutterLink_GetExposureComp, 0xFD, "-1/3"},
    PropertyCase{"ISO", 5, &ShutterLinkApi::ShutterLink_SetISO, &ShutterLinkApi::ShutterLink_GetISO, 0x58, "400"},
    PropertyCase{"WB", 6, &ShutterLinkApi::ShutterLink_SetWB, &ShutterLinkApi::ShutterLink_GetWB, 0xFFFFFFFF, "Setting the white balance by clicking image coordinates"},
    PropertyCase{"PictureStyle", 7, &ShutterLinkApi::ShutterLink_SetPictureStyle, &ShutterLinkApi::ShutterLink_GetPictureStyle, 0x82, "人像"},
    PropertyCase{"EvfAFMode", 8, &ShutterLinkApi::ShutterLink_SetEvfAFMode, &ShutterLinkApi::ShutterLink_GetEvfAFMode, 0x02, "面部优先实时模式"},
    PropertyCase{"SaveTo", 9, &ShutterLinkApi::ShutterLink_SetSaveTo, &ShutterLinkApi::ShutterLink_GetSaveTo, 0x03, "先内存卡后计算机"}),
    [](const ::testing::TestParamInfo<PropertyCase>& p) { return std::string(p.param.name); });
// clang-format on

TEST_F(ShutterLinkTest, GetWritesTheValueWithoutTextAndCutsTextOnACharacterBoundary)
{
    connect();
    sim.EosSim_SetProperty(0x0406, 0x11); // a shutter code the table does not know
    sim.EosSim_SetProperty(0x050E, 0x02);
    // The values were changed on the camera's side, so the test waits until both have reached the
    // library before it checks the texts.
    ASSERT_TRUE(inbox.waitFor([this] {
        int value = 0;
        api.ShutterLink_GetTv(&value, nullptr, 0);
        int af = 0;
        api.ShutterLink_GetEvfAFMode(&af, nullptr, 0);
        return value == 0x11 && af == 0x02;
    }));
    int value = 0;
    char text[16] = "keep";
    // The wait above already saw 0x11 come back, so an unknown code does write the value; just the
    // text stays untouched and the answer is 0.
    EXPECT_EQ(api.ShutterLink_GetTv(&value, text, sizeof text), 0);
    EXPECT_STREQ(text, "keep");

    char cut[8];
    // Filling the buffer with 'x' makes a missing terminator visible. Two characters take 6 bytes
    // and the terminator the seventh; a third character would need 9 bytes and is dropped whole
    // rather than split.
    std::memset(cut, 'x', sizeof cut);
    EXPECT_EQ(api.ShutterLink_GetEvfAFMode(&value, cut, sizeof cut), 1);
    EXPECT_STREQ(cut, "面部") << "three-byte characters: two fit in seven bytes";
}

TEST_F(ShutterLinkTest, DescListsKnownAllowedValuesInCodeOrderUpToMax)
{
    connect();
    ASSERT_TRUE(inbox.waitFor([this] { return received(WM_CAMERA_PROPERTY, SHUTTERLINK_DESC_CHANGED + kISO); }));
    PropertyDescEntry entries[3] = {};
    int count = 0;
    ASSERT_EQ(api.ShutterLink_GetISODesc(3, entries, &count), 1);
    // The limit of 3 cuts the list and the count reports what was written, not how many values the
    // camera allows.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(entries[0].value, 0x00);
    EXPECT_STREQ(entries[0].text, "自动");
    EXPECT_EQ(entries[1].value, 0x48);
    EXPECT_STREQ(entries[2].text, "200");
    EXPECT_EQ(api.ShutterLink_GetISODesc(3, entries, nullptr), 1);

    const int32_t list[] = {0xFD, 0x00, 0x03, 0x99};
    const size_t from = inbox.messages().size();
    // The camera gives the codes unsorted and with the unknown 0x99. Three entries come back, in
    // the order 0x00, 0x03, 0xFD.
    sim.EosSim_SetPropertyDesc(0x0407, list, 4);
    ASSERT_TRUE(
        inbox.waitFor([&] { return received(WM_CAMERA_PROPERTY, SHUTTERLINK_DESC_CHANGED + kExposureComp, from); }));
    PropertyDescEntry comp[8] = {};
    ASSERT_EQ(api.ShutterLink_GetExposureCompDesc(8, comp, &count), 1);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(comp[0].value, 0x00);
    EXPECT_EQ(comp[1].value, 0x03);
    EXPECT_STREQ(comp[2].text, "-1/3");

    const size_t from2 = inbox.messages().size();
    // The camera now allows nothing. The message still comes, but the Desc call answers 0.
    sim.EosSim_SetPropertyDesc(0x0407, nullptr, 0);
    ASSERT_TRUE(
        inbox.waitFor([&] { return received(WM_CAMERA_PROPERTY, SHUTTERLINK_DESC_CHANGED + kExposureComp, from2); }));
    // The count still holds 3 from the call before, so it gets a value that no call would write.
    count = -1;
    EXPECT_EQ(api.ShutterLink_GetExposureCompDesc(8, comp, &count), 0);
    EXPECT_EQ(count, -1);
}

TEST_F(ShutterLinkTest, BusyCameraIsAskedAgainUntilItTakesTheValue)
{
    connect();
    sim.EosSim_ClearLog();
    // The next two attempts are refused as busy and the third goes through, which gives the three
    // calls counted below. The log was cleared after connecting, since connecting sets properties
    // itself.
    sim.EosSim_FailCall(EOS_SIM_OP_SET_PROPERTY_DATA, EOS_ERR_DEVICE_BUSY, 2);
    api.ShutterLink_SetISO(0x58);
    ASSERT_TRUE(inbox.waitFor([this] {
        int value = 0;
        api.ShutterLink_GetISO(&value, nullptr, 0);
        return value == 0x58;
    }));
    EXPECT_EQ(sim.EosSim_CallCount(EOS_SIM_OP_SET_PROPERTY_DATA), 3);
}

TEST_F(ShutterLinkTest, LiveViewFramesAreDrawnLetterboxedIntoTheViewSurface)
{
    sim.EosSim_SetPictureSize(1024, 680);
    prepareView(400, 300);
    connect();
    api.ShutterLink_StartEVF(inbox.handle(), WM_CAMERA_LIVEVIEW, view);
    ASSERT_TRUE(inbox.waitFor([&] { return frames >= 3; }));

    // A 1024 x 680 frame in a 400 x 300 view lands at (0, 17), 400 x 265.
    const std::vector<uint32_t> pixels = viewPixels();
    // Rows lie one after another, 400 pixels each, and the top byte of a pixel is its alpha.
    const auto alpha = [&](int x, int y) { return pixels[static_cast<size_t>(y * 400 + x)] >> 24; };
    EXPECT_EQ(alpha(200, 16), 0u);
    EXPECT_EQ(alpha(200, 17), 0xFFu);
    EXPECT_EQ(alpha(0, 150), 0xFFu);
    // The picture covers rows 17 to 281, because 17 + 265 = 282 is the first row below it. The
    // checks look at the pixels on either side of both edges.
    EXPECT_EQ(alpha(399, 281), 0xFFu);
    EXPECT_EQ(alpha(200, 282), 0u);

    api.ShutterLink_StopEVF();
    // The bit of value 2 in this property stands for output to the computer; the test waits until
    // the camera itself has it cleared.
    ASSERT_TRUE(inbox.waitFor([this] { return (sim.EosSim_GetProperty(0x0500) & 2) == 0; }));
    // A frame request still queued meets the output switched off, and none
    // follows it.
    const int fetched = sim.EosSim_CallCount(EOS_SIM_OP_DOWNLOAD_EVF);
    // Pushes everything still queued through the worker. After that at most one more download may
    // have been made; a loop that kept running would show more.
    settle();
    EXPECT_LE(sim.EosSim_CallCount(EOS_SIM_OP_DOWNLOAD_EVF), fetched + 1);
}

TEST_F(ShutterLinkTest, PictureIsWrittenToThePathWithProgressThenDone)
{
    sim.EosSim_SetPictureSize(1024, 680);
    connect();
    const QString path = folder.filePath(u"PC_CAMERA_TEMP.jpg");
    api.ShutterLink_TakPicture(inbox.handle(), WM_CAMERA_DOWNLOAD, QFile::encodeName(path).constData());
    ASSERT_TRUE(inbox.waitFor([this] { return shotEnd() != nullptr; }));
    EXPECT_EQ(shotEnd()->wParam, 0u);

    const auto messages = inbox.messages(WM_CAMERA_DOWNLOAD);
    // At least one progress message and the final one.
    ASSERT_GE(messages.size(), 2u);
    WPARAM last = 0;
    // The last message is the end of the shot and is left out. The percentages may repeat but not
    // fall, and the last one must be 100.
    for (size_t i = 0; i + 1 < messages.size(); ++i) {
        EXPECT_NE(messages[i].lParam, 0) << "progress carries the cancel flag";
        EXPECT_GE(messages[i].wParam, last);
        last = messages[i].wParam;
    }
    EXPECT_EQ(last, 100u);
    EXPECT_EQ(QImage(path).size(), QSize(1024, 680));
    // No partial file may remain beside the finished picture.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));
}

// One stage of a shot that is made to fail, and the error code it fails with. The same code is
// expected in the wParam of the final message.
struct ShotFailureCase
{
    const char* name;
    EosSimOp op;
    EosError code;
};

void PrintTo(const ShotFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShutterLinkShotFailureTest : public ShutterLinkTest, public ::testing::WithParamInterface<ShotFailureCase>
{
};

TEST_P(ShutterLinkShotFailureTest, FailureIsReportedAndThePreviousFileStays)
{
    connect();
    // An older picture is already at the path, so the test can tell whether a failed shot touches
    // it.
    folder.writeFile(u"shot.jpg", "previous");
    // Set after connecting and for a single call, so the failure hits the shot and not the
    // connection.
    sim.EosSim_FailCall(GetParam().op, GetParam().code, 1);
    api.ShutterLink_TakPicture(
        inbox.handle(), WM_CAMERA_DOWNLOAD, QFile::encodeName(folder.filePath(u"shot.jpg")).constData());
    ASSERT_TRUE(inbox.waitFor([this] { return shotEnd() != nullptr; }));
    EXPECT_EQ(shotEnd()->wParam, GetParam().code);
    EXPECT_EQ(folder.readFile(u"shot.jpg"), "previous");
    EXPECT_FALSE(folder.exists(u"shot.jpg.part"));
}

INSTANTIATE_TEST_SUITE_P(
    Shots,
    ShutterLinkShotFailureTest,
    ::testing::Values(ShotFailureCase{"BusyCameraRefusesTheShot", EOS_SIM_OP_SEND_COMMAND, EOS_ERR_DEVICE_BUSY},
                      ShotFailureCase{"DownloadBreaksOff", EOS_SIM_OP_DOWNLOAD, EOS_ERR_FILE_WRITE},
                      ShotFailureCase{"FileCannotBeCreated", EOS_SIM_OP_CREATE_FILE_STREAM, EOS_ERR_FILE_OPEN}),
    [](const ::testing::TestParamInfo<ShotFailureCase>& p) { return std::string(p.param.name); });

TEST_F(ShutterLinkTest, EachShotReportsToTheWindowOfTheLastTakPicture)
{
    connect();
    Inbox second;
    const QByteArray path = QFile::encodeName(folder.filePath(u"shot.jpg"));
    api.ShutterLink_TakPicture(inbox.handle(), WM_CAMERA_DOWNLOAD, path.constData());
    ASSERT_TRUE(inbox.waitFor([this] { return shotEnd() != nullptr; }));
    // Counted once the first shot has ended, so any later message in this inbox would belong to
    // the second shot.
    const size_t first = inbox.messages(WM_CAMERA_DOWNLOAD).size();

    api.ShutterLink_TakPicture(second.handle(), WM_CAMERA_DOWNLOAD, path.constData());
    ASSERT_TRUE(second.waitFor([&] {
        const auto m = second.messages(WM_CAMERA_DOWNLOAD);
        return !m.empty() && m.back().lParam == 0;
    }));
    EXPECT_EQ(second.messages(WM_CAMERA_DOWNLOAD).back().wParam, 0u);
    // Drains what may still be pending for the first window before checking that its count has not
    // moved.
    inbox.waitFor([] { return true; });
    EXPECT_EQ(inbox.messages(WM_CAMERA_DOWNLOAD).size(), first);
}

TEST_F(ShutterLinkTest, ShotWithoutAPathIsRefusedBeforeTheShutterMoves)
{
    connect();
    sim.EosSim_ClearLog();
    api.ShutterLink_TakPicture(inbox.handle(), WM_CAMERA_DOWNLOAD, "");
    // The refusal comes as an end message, like any other failed shot, since the call itself gives
    // the test nothing to check.
    ASSERT_TRUE(inbox.waitFor([this] { return shotEnd() != nullptr; }));
    EXPECT_EQ(shotEnd()->wParam, SHUTTERLINK_FAIL_PATH);
    // No command at all was sent to the camera, so the missing path was noticed before the shot
    // was triggered.
    EXPECT_EQ(sim.EosSim_CallCount(EOS_SIM_OP_SEND_COMMAND), 0);
}

TEST_F(ShutterLinkTest, UnpluggedCameraEndsLiveViewAndAnOwedShotFails)
{
    prepareView(320, 240);
    connect();
    api.ShutterLink_StartEVF(inbox.handle(), WM_CAMERA_LIVEVIEW, view);
    ASSERT_TRUE(inbox.waitFor([&] { return frames >= 2; }));

    // The camera keeps this shot on its card: the file is still owed when
    // the camera goes away.
    sim.EosSim_SetProperty(0x000B, 1);
    // The library has to know that pictures stay on the card before the shot is asked for, so the
    // test waits for its Get to say so.
    ASSERT_TRUE(inbox.waitFor([this] {
        int value = 0;
        api.ShutterLink_GetSaveTo(&value, nullptr, 0);
        return value == 1;
    }));
    api.ShutterLink_TakPicture(
        inbox.handle(), WM_CAMERA_DOWNLOAD, QFile::encodeName(folder.filePath(u"shot.jpg")).constData());
    // The camera may only go away after it has received the shot command. Earlier, the shot itself
    // would fail and no file would be owed.
    ASSERT_TRUE(inbox.waitFor([this] { return sim.EosSim_CallCount(EOS_SIM_OP_SEND_COMMAND) > 0; }));
    sim.EosSim_Disconnect();
    ASSERT_TRUE(inbox.waitFor([this] { return shotEnd() != nullptr; }));
    EXPECT_EQ(shotEnd()->wParam, EOS_ERR_NOT_CONNECTED);

    // A release after the camera has gone must still end the worker. The teardown then releases a
    // second time.
    api.ShutterLink_Release();
    EXPECT_TRUE(noWorkerThreadLeft());
}

TEST_F(ShutterLinkTest, ReleaseWhileTheWorkerIsSendingToThisThreadReturns)
{
    connect();
    api.ShutterLink_TakPicture(
        inbox.handle(), WM_CAMERA_DOWNLOAD, QFile::encodeName(folder.filePath(u"shot.jpg")).constData());
    // The download has begun and its first progress report waits for this
    // thread, which runs no message until Release.
    ASSERT_TRUE(waitWithoutPumping([this] { return sim.EosSim_CallCount(EOS_SIM_OP_DOWNLOAD) == 1; }));
    // The worker waits for this thread to take its message while this thread waits for the worker
    // to end. Release therefore has to serve messages as it waits, or neither would get further.
    api.ShutterLink_Release();
    EXPECT_TRUE(noWorkerThreadLeft());
    EXPECT_EQ(sim.EosSim_SessionOpen(), 0);
    EXPECT_FALSE(inbox.messages(WM_CAMERA_DOWNLOAD).empty()) << "the progress sent meanwhile was served";
}

// The whole road as snapdesk drives it: connect, live view into the preview
// panel, a shot into the capture file, stop, release.
TEST_F(ShutterLinkTest, HarnessDrivesTheLibraryAsTheCaptureProgramDoes)
{
    sim.EosSim_SetPictureSize(960, 640);
    prepareView(640, 360); // the preview panel
    Inbox progressForm;

    ASSERT_EQ(api.ShutterLink_Init(inbox.handle(), WM_CAMERA_PROPERTY), 0);
    // Live view is asked for straight after Init, without waiting for the property reports as
    // connect() does, so the request has to hold up behind the connection work.
    api.ShutterLink_StartEVF(inbox.handle(), WM_CAMERA_LIVEVIEW, view);
    ASSERT_TRUE(inbox.waitFor([&] { return frames >= 5; }));
    // A 960 x 640 frame in a 640 x 360 panel lands at (50, 0), 540 x 360.
    const std::vector<uint32_t> pixels = viewPixels();
    // Column 10 lies in the bar left of the picture, which begins at column 50, so nothing is
    // drawn there; (320, 180) is the middle of the panel.
    EXPECT_EQ(pixels[10 * 640 + 10], 0u);
    EXPECT_EQ(pixels[180 * 640 + 320] >> 24, 0xFFu);

    const QString capture = folder.filePath(u"PC_CAMERA_TEMP.jpg");
    // Progress goes to its own window while live view goes on reporting to the main one, so the
    // two streams of messages must not mix.
    api.ShutterLink_TakPicture(progressForm.handle(), WM_CAMERA_DOWNLOAD, QFile::encodeName(capture).constData());
    const auto done = [&] {
        for (const auto& m : progressForm.messages()) {
            if (m.message == WM_CAMERA_DOWNLOAD && m.lParam == 0)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(progressForm.waitFor(done));
    // The end message is the last one this window gets, and its wParam of 0 means the shot
    // succeeded.
    EXPECT_EQ(progressForm.messages().back().wParam, 0u);
    EXPECT_EQ(QImage(capture).size(), QSize(960, 640));

    api.ShutterLink_StopEVF();
    api.ShutterLink_Release();
    EXPECT_TRUE(noWorkerThreadLeft());
    EXPECT_EQ(sim.EosSim_Initialized(), 0);
}
