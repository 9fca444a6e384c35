/*
 * Drives the stillcap library through its exported functions, looked up at run time, and checks
 * return values, frames and pictures. configure() writes sim/webcam.ini and resets the library;
 * startGraph() then chooses a device, sets up a graph and runs it. Frames and snapshot notices
 * reach onFrame and onSnapshot on the graph's thread, which store them in the global delivered
 * under its mutex, and tests block in waitFor() until the expected count is there.
 */
#include "platform/stillcap/stillcap.h"

#include "tests/support/ProgramFolder.h"

#include "platform/dynlib/Library.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

using testsupport::ProgramFolder;

namespace {

// The library's exports, loaded as the program loads them.
struct StillCapLibrary
{
    StillCapLibrary()
    {
        auto loaded = platform::dynlib::Library::load(QStringLiteral(XW_STILLCAP_PATH));
        EXPECT_TRUE(loaded.ok());
        library = std::move(*loaded);
        // resolve fills each pointer from the export of that name and returns the names it did not
        // find, so a failure lists them.
        const QStringList missing = library.resolve({{"GetDevices", &getDevices},
                                                     {"ChooseDevices", &chooseDevices},
                                                     {"InitGraph", &initGraph},
                                                     {"ClearGraphs", &clearGraphs},
                                                     {"SetVisible", &setVisible},
                                                     {"Run", &run},
                                                     {"Snap", &snap},
                                                     {"StillCapSim_Reset", &reset},
                                                     {"StillCapSim_FailCall", &failCall},
                                                     {"StillCapSim_PushFrames", &pushFrames},
                                                     {"StillCapSim_Running", &running},
                                                     {"StillCapSim_Visible", &visible},
                                                     {"StillCapSim_Chosen", &chosen}});
        EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();
    }

    // Held as long as the pointers below, which lead into the loaded library and would dangle
    // after it is unloaded.
    platform::dynlib::Library library;
    // decltype takes each signature from the header without linking to the function, so a changed
    // declaration cannot leave a stale copy here.
    decltype(&::GetDevices) getDevices = nullptr;
    decltype(&::ChooseDevices) chooseDevices = nullptr;
    decltype(&::InitGraph) initGraph = nullptr;
    decltype(&::ClearGraphs) clearGraphs = nullptr;
    decltype(&::SetVisible) setVisible = nullptr;
    decltype(&::Run) run = nullptr;
    decltype(&::Snap) snap = nullptr;
    decltype(&::StillCapSim_Reset) reset = nullptr;
    decltype(&::StillCapSim_FailCall) failCall = nullptr;
    decltype(&::StillCapSim_PushFrames) pushFrames = nullptr;
    decltype(&::StillCapSim_Running) running = nullptr;
    decltype(&::StillCapSim_Visible) visible = nullptr;
    decltype(&::StillCapSim_Chosen) chosen = nullptr;
};

// What the graph's thread delivered to the callbacks.
struct Delivered
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> frames;
    int snapshots = 0;

    void clear()
    {
        std::lock_guard lock(mutex);
        frames.clear();
        snapshots = 0;
    }

    // Waits for a condition; the limit only guards against a hang.
    template <typename P> bool waitFor(P done)
    {
        // done runs with the mutex held, so it may read the fields but must not lock again. The
        // result is done's last answer: false if 30 seconds go by without it turning true.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), done);
    }
};
// Global because the callbacks are plain function pointers with no argument that leads back to the
// test; SetUp empties it for each test.
Delivered delivered;

// Takes the length from the BMP file header, where bytes 2 to 5 hold the file size, and copies
// that many bytes so a test can look at them after the callback has returned. memcpy is used
// because offset 2 is not aligned for a 32-bit read.
void onFrame(const uint8_t* image, int)
{
    uint32_t size = 0;
    std::memcpy(&size, image + 2, 4);
    std::lock_guard lock(delivered.mutex);
    delivered.frames.emplace_back(image, image + size);
    delivered.changed.notify_all();
}

void onSnapshot(int)
{
    std::lock_guard lock(delivered.mutex);
    ++delivered.snapshots;
    delivered.changed.notify_all();
}

class StillCap : public ::testing::Test
{
protected:
    void SetUp() override { delivered.clear(); }
    void TearDown() override
    {
        lib.clearGraphs();
        lib.reset();
    }

    void configure(const QByteArray& ini)
    {
        // Written before the reset, so the library starts afresh with the new file in place.
        m_folder.writeFile(u"sim/webcam.ini", ini);
        lib.reset();
    }

    GraphSetup setup(int32_t mode = 5)
    {
        GraphSetup s{};
        s.mode = mode;
        s.onFrame = &onFrame;
        s.onSnapshot = &onSnapshot;
        return s;
    }

    // A running graph on the one webcam, delivering frames on request.
    void startGraph()
    {
        configure("device=Cam A\nwidth=64\nheight=48\nframeinterval=0\n");
        ASSERT_EQ(lib.chooseDevices("Cam A"), 1);
        GraphSetup s = setup();
        ASSERT_EQ(lib.initGraph(&s), 1);
        ASSERT_EQ(lib.run(), 1);
    }

    // Declared before lib, so the folder is there before the library loads and stays until it is
    // gone.
    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
    StillCapLibrary lib;
};

} // namespace

TEST_F(StillCap, ListsAtMostTenNamesCutOnACharacterBoundary)
{
    QByteArray ini;
    const QByteArray longName = QString(60, QChar(0x6444)).toUtf8(); // 180 bytes of three-byte characters
    ini += "device=" + longName + "\n";
    for (int i = 1; i < 12; ++i)
        ini += "device=Cam " + QByteArray::number(i) + "\n";
    // Twelve devices are set up: the long name, then Cam 1 to Cam 11, so index 9 is Cam 9. The
    // last two do not fit the list of ten, yet Cam 11 can still be chosen by name.
    configure(ini);

    char names[STILLCAP_MAX_DEVICES + 2][STILLCAP_NAME_SIZE];
    std::memset(names, 'x', sizeof names);
    EXPECT_EQ(lib.getDevices(names), STILLCAP_MAX_DEVICES);
    EXPECT_EQ(names[STILLCAP_MAX_DEVICES][0], 'x') << "the eleventh slot is not written";
    // The 180 bytes are cut to 99, which is 33 whole characters of 3 bytes.
    EXPECT_EQ(std::strlen(names[0]), 99u);
    EXPECT_EQ(QString::fromUtf8(names[0]), QString(33, QChar(0x6444)));
    EXPECT_STREQ(names[9], "Cam 9");
    EXPECT_EQ(lib.chooseDevices(names[0]), 1) << "a cut name still chooses its device";
    EXPECT_EQ(lib.chooseDevices("Cam 11"), 1);
    EXPECT_EQ(lib.chooseDevices("Cam 12"), 0);
    EXPECT_EQ(lib.chooseDevices(nullptr), 0);
}

TEST_F(StillCap, ASetUpFileThatLiesKeepsTheDefaultsAndNoFileMeansNoWebcam)
{
    // Just the last line names a device, and it counts even without a line end. The empty name,
    // the bad numbers and the lines without a key or an equals sign must not add one or stop the
    // reading.
    configure("device=\nwidth=-5\nheight=abc\nframeinterval=-1\n=x\nnonsense\ndevice=Cam");
    char names[STILLCAP_MAX_DEVICES][STILLCAP_NAME_SIZE]{};
    EXPECT_EQ(lib.getDevices(names), 1);
    EXPECT_STREQ(names[0], "Cam");

    ASSERT_TRUE(QFile::remove(m_folder.filePath(u"sim/webcam.ini")));
    lib.reset();
    EXPECT_EQ(lib.getDevices(names), 0);
    EXPECT_EQ(lib.chooseDevices("Cam"), 0);
}

TEST_F(StillCap, AGraphNeedsAWebcamAndModeFive)
{
    configure("");
    GraphSetup s = setup();
    EXPECT_EQ(lib.initGraph(&s), 0) << "no webcam";
    configure("device=Cam A\ndevice=Cam B\n");
    char chosen[STILLCAP_NAME_SIZE] = {};
    EXPECT_EQ(lib.initGraph(&s), 1) << "the first webcam without a choice";
    lib.chosen(chosen, sizeof chosen);
    EXPECT_STREQ(chosen, "Cam A");
    lib.clearGraphs();
    ASSERT_EQ(lib.chooseDevices("Cam B"), 1);
    // A webcam is chosen by now, so the mode is the only reason left to refuse.
    GraphSetup wrongMode = setup(4);
    EXPECT_EQ(lib.initGraph(&wrongMode), 0);
    EXPECT_EQ(lib.initGraph(nullptr), 0);
    EXPECT_EQ(lib.run(), 0) << "no graph";
    EXPECT_EQ(lib.setVisible(0), 0);

    // Makes one call fail: the same setup is refused once and then accepted.
    lib.failCall(STILLCAP_SIM_INIT_GRAPH, 1);
    EXPECT_EQ(lib.initGraph(&s), 0);
    EXPECT_EQ(lib.initGraph(&s), 1);
    EXPECT_EQ(lib.visible(), 1) << "a new graph shows its own window";
    EXPECT_EQ(lib.setVisible(0), 1);
    EXPECT_EQ(lib.visible(), 0);
}

TEST_F(StillCap, ARunningGraphDeliversWholeBmpFramesUntilCleared)
{
    startGraph();
    lib.pushFrames(3);
    ASSERT_TRUE(delivered.waitFor([] { return delivered.frames.size() == 3; }));

    const std::vector<uint8_t> frame = delivered.frames[0];
    // 54 header bytes, then 48 rows of 192. As 192 is a multiple of 4, BMP row padding adds
    // nothing, and the file has 9270 bytes.
    ASSERT_EQ(frame.size(), 54u + 64u * 3u * 48u);
    const QImage image = QImage::fromData(frame.data(), static_cast<int>(frame.size()), "BMP");
    EXPECT_EQ(image.size(), QSize(64, 48));

    lib.clearGraphs();
    EXPECT_EQ(lib.running(), 0);
    lib.pushFrames(2);
    EXPECT_EQ(lib.snap(m_folder.filePath(u"after.jpg").toUtf8().constData(), 0), 0) << "no graph runs";
    std::lock_guard lock(delivered.mutex);
    EXPECT_EQ(delivered.frames.size(), 3u) << "no frame after the graph was cleared";
}

TEST_F(StillCap, SnapWritesAJpegAndThenAnnouncesIt)
{
    startGraph();
    const QString path = m_folder.filePath(u"still.jpg");
    ASSERT_EQ(lib.snap(path.toUtf8().constData(), 0), 1);
    ASSERT_TRUE(delivered.waitFor([] { return delivered.snapshots == 1; }));
    // The file is read right after the notice, so it must be complete by then; FF D8 are the bytes
    // a JPEG starts with.
    EXPECT_FALSE(QImage(path).isNull());
    EXPECT_TRUE(m_folder.readFile(u"still.jpg").startsWith("\xFF\xD8"));

    EXPECT_EQ(lib.snap(path.toUtf8().constData(), 1), 0) << "option must be 0";
    EXPECT_EQ(lib.snap("", 0), 0);
    EXPECT_EQ(lib.snap(m_folder.filePath(u"missing/still.jpg").toUtf8().constData(), 0), 0);
    lib.failCall(STILLCAP_SIM_SNAP, 1);
    EXPECT_EQ(lib.snap(path.toUtf8().constData(), 0), 0);
    lib.clearGraphs();
    std::lock_guard lock(delivered.mutex);
    EXPECT_EQ(delivered.snapshots, 1) << "only a written picture is announced";
}
