// The simulated webcam behind the still-capture exports: one graph whose
// thread delivers live frames and snapshot notices.
#include "stillcap.h"

#include "platform/base/CoverFrame.h"
#include "platform/paths/Paths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The only graph mode initGraph() accepts.
constexpr int32_t GraphModeStill = 5;

// The values here apply when the settings file is missing or a line in it is refused. An interval
// of 0 turns the clock off, and frames then come only on request.
struct SimSetup
{
    std::vector<std::string> devices;
    int32_t width = 640;
    int32_t height = 480;
    uint32_t frameIntervalMs = 40;
};

// Each "device" line adds a webcam in file order, while for the other keys the last valid line
// wins. A value that is no number or is out of range leaves the former one in place.
SimSetup readSimSetup()
{
    SimSetup setup;
    const auto lines = platform::paths::readKeyValueFile(u"sim/webcam.ini");
    if (!lines)
        return setup;
    for (const auto& [key, value] : *lines) {
        bool ok = false;
        const int number = value.toInt(&ok);
        if (key == "device" && !value.isEmpty())
            setup.devices.push_back(value.toStdString());
        else if (key == "width" && ok && number > 0 && number <= 8192)
            setup.width = number;
        else if (key == "height" && ok && number > 0 && number <= 8192)
            setup.height = number;
        else if (key == "frameinterval" && ok && number >= 0)
            setup.frameIntervalMs = static_cast<uint32_t>(number);
    }
    return setup;
}

// The picture the webcam sees: the first JPEG of sim/webcam, else of
// sim/pictures, else a generated one.
QImage loadPicture()
{
    for (const char16_t* folder : {u"sim/webcam", u"sim/pictures"}) {
        QDir dir(platform::paths::inProgramDir(folder));
        const QStringList files =
            dir.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.JPG")}, QDir::Files, QDir::Name);
        for (const QString& name : files) {
            // A file that cannot be decoded gives a null image and the next name is tried, so one
            // broken picture does not block the rest.
            QImage picture(dir.filePath(name));
            if (!picture.isNull())
                return picture.convertToFormat(QImage::Format_RGB888);
        }
    }
    QImage picture(1280, 960, QImage::Format_RGB888);
    picture.fill(QColor(200, 210, 230));
    QPainter painter(&picture);
    painter.setBrush(QColor(90, 60, 40));
    painter.drawEllipse(QPoint(640, 430), 220, 290);
    return picture;
}

// A whole 24-bit BMP file of the picture scaled to width x height.
std::vector<uint8_t> bmpFile(const QImage& picture, int32_t width, int32_t height)
{
    // The copy loop below reads three bytes per pixel in red, green, blue order, so the format
    // must be settled after scaling.
    const QImage scaled =
        platform::coverFrame(picture, width, height, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
    // BMP rows are padded to a multiple of four bytes: a width of 641 needs 1923 bytes and takes
    // 1924.
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * static_cast<uint32_t>(height);
    // 54 bytes are the two headers. The zero fill also supplies the row padding and the header
    // fields not set below.
    std::vector<uint8_t> file(54 + imageSize, 0);
    // memcpy allows fields at unaligned offsets. It keeps the machine's byte order, which on
    // Windows is the little-endian order BMP requires.
    auto put16 = [&file](size_t at, uint16_t v) { std::memcpy(&file[at], &v, 2); };
    auto put32 = [&file](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    // A positive height means the rows are stored bottom-up, which is why the loop below starts
    // with the last scan line.
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, imageSize);
    for (int32_t y = 0; y < height; ++y) {
        const uchar* source = scaled.constScanLine(height - 1 - y);
        uint8_t* row = &file[54 + stride * static_cast<uint32_t>(y)];
        for (int32_t x = 0; x < width; ++x) {
            // BMP stores blue first, so red and blue change places.
            row[x * 3] = source[x * 3 + 2];
            row[x * 3 + 1] = source[x * 3 + 1];
            row[x * 3 + 2] = source[x * 3];
        }
    }
    return file;
}

// One graph with one worker thread. m_mutex guards the state on both sides, and the user's
// callbacks run with it released, so they may call back into this class. m_wake serves the worker
// and the callers in waitDelivered() alike, hence notify_all throughout. The public fields are
// meant to be touched inside locked(). The usual order is choose, initGraph, run, snap, stopGraph.
class SimWebcam
{
public:
    SimWebcam() { resetLocked(); }
    ~SimWebcam() { stopGraph(); }

    void reset()
    {
        // Comes before the lock is taken: the worker needs the mutex to finish, so joining it with
        // the mutex held would deadlock.
        stopGraph();
        std::lock_guard lock(m_mutex);
        resetLocked();
    }

    // Counts the call and tells whether it must fail. A positive number of failures is used up one
    // per call, so with 2 the next two calls fail and the third goes through; a negative number
    // never runs out.
    bool failing(StillCapSimOp op)
    {
        std::lock_guard lock(m_mutex);
        ++m_calls[op];
        int& left = m_failures[op];
        if (left == 0)
            return false;
        if (left > 0)
            --left;
        return true;
    }

    // Fills at most STILLCAP_MAX_DEVICES entries, so the caller's array must have room for that
    // many.
    int devices(char (*names)[STILLCAP_NAME_SIZE])
    {
        std::lock_guard lock(m_mutex);
        int count = 0;
        for (const std::string& device : m_setup.devices) {
            if (count == STILLCAP_MAX_DEVICES)
                break;
            size_t length = std::min<size_t>(device.size(), STILLCAP_NAME_SIZE - 1);
            // A byte of the form 10xxxxxx continues a UTF-8 character. If the cut falls before
            // one, it moves back to the start of that character, so no half character is handed
            // out.
            while (length > 0 && length < device.size() && (static_cast<uint8_t>(device[length]) & 0xC0) == 0x80)
                --length;
            // The name takes at most STILLCAP_NAME_SIZE - 1 bytes, so this fill leaves a
            // terminating zero.
            std::memset(names[count], 0, STILLCAP_NAME_SIZE);
            std::memcpy(names[count], device.data(), length);
            ++count;
        }
        return count;
    }

    // The first matching device wins, and a name that matches none leaves the earlier choice
    // standing.
    bool choose(const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        for (const std::string& device : m_setup.devices) {
            if (device.compare(0, STILLCAP_NAME_SIZE - 1, name) == 0) {
                m_chosen = device;
                return true;
            }
        }
        return false;
    }

    bool initGraph(const GraphSetup& setup)
    {
        // The old graph ends even when the new setup is refused below. A joined worker also means
        // that no thread is reading the callbacks while they are replaced.
        stopGraph();
        std::lock_guard lock(m_mutex);
        // Without a choice the graph takes the first webcam, as a capture
        // graph takes the system's first video device.
        if (m_chosen.empty() && !m_setup.devices.empty())
            m_chosen = m_setup.devices.front();
        if (m_chosen.empty() || setup.mode != GraphModeStill)
            return false;
        m_onFrame = setup.onFrame;
        m_onSnapshot = setup.onSnapshot;
        m_built = true;
        m_visible = true;
        return true;
    }

    // Needs a built graph but not a running one. Only the flag changes; frames are delivered the
    // same either way.
    bool setVisible(int visible)
    {
        std::lock_guard lock(m_mutex);
        if (!m_built)
            return false;
        m_visible = visible != 0;
        return true;
    }

    bool run()
    {
        std::lock_guard lock(m_mutex);
        if (!m_built)
            return false;
        // Running twice is a success and starts no second thread.
        if (m_running)
            return true;
        // Assigning to a thread object that is still joinable would terminate the program.
        if (m_worker.joinable())
            return false; // stopped from a callback and not joined yet
        m_stop = false;
        // Set here and not by the new thread, so that a snap() right after run() finds the graph
        // running.
        m_running = true;
        m_worker = std::thread([this] { graphThread(); });
        return true;
    }

    // Saves the picture at its own size, not the frame size, and queues a notice for the graph
    // thread. A true result means the file is written; the callback may still be to come.
    bool snap(const char* path)
    {
        QImage picture;
        {
            std::lock_guard lock(m_mutex);
            if (!m_running)
                return false;
            // QImage shares its data, so this copy is cheap and stays valid after the lock is
            // released. The slow JPEG encoding then holds up neither frames nor other calls.
            picture = this->picture();
        }
        // QSaveFile puts the file in place only on commit, so a failed save leaves no partial file
        // under the given path.
        QSaveFile file(QString::fromUtf8(path));
        if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "JPG", 90) || !file.commit())
            return false;
        std::lock_guard lock(m_mutex);
        // Queued only after the commit, so the callback finds the finished file.
        ++m_snapshotsPending;
        m_wake.notify_all();
        return true;
    }

    // Stops the graph; from the graph's own thread it only asks it to stop.
    void stopGraph()
    {
        std::thread worker;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_built = false;
            m_wake.notify_all();
            // A thread cannot join itself. m_worker stays joinable here, and a later stopGraph()
            // from another thread collects it.
            if (m_worker.joinable() && m_worker.get_id() == std::this_thread::get_id())
                return;
            // Moved to a local so that the join below runs without the mutex, which the worker
            // must take to leave its loop.
            worker = std::move(m_worker);
        }
        if (worker.joinable())
            worker.join();
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_snapshotsPending = 0;
    }

    // The counts are totals since the last reset, not since this call: with 3 frames already
    // delivered, waiting for two more means passing 5. Called from a callback it holds up the very
    // thread that would raise them.
    bool waitDelivered(int frames, int snapshots, uint32_t timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        return m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return m_framesDelivered >= frames && m_snapshotsDelivered >= snapshots;
        });
    }

    // The mutex is not recursive, so f must not call a method that locks it itself.
    template <typename F> auto locked(F f)
    {
        std::lock_guard lock(m_mutex);
        return f();
    }

    SimSetup m_setup;
    std::string m_chosen;
    bool m_visible = false;
    bool m_running = false;
    // Frames asked for but not yet delivered; used up only while the interval is 0.
    int m_framesWanted = 0;
    int m_framesDelivered = 0;
    int m_snapshotsDelivered = 0;
    std::array<int, STILLCAP_SIM_OP_COUNT> m_calls{};
    // Failures left per operation: 0 for none, a negative value for no end.
    std::array<int, STILLCAP_SIM_OP_COUNT> m_failures{};
    std::condition_variable m_wake;

    // Expects the mutex to be held. Dropping the cached file makes the graph thread build the next
    // frame in the new size.
    void changedSize()
    {
        m_frame.clear();
        m_wake.notify_all();
    }

private:
    // Reads the settings file again and drops the cached picture, so changes on disk take effect.
    // Whether the graph is built or running is left to stopGraph(), which reset() calls first.
    void resetLocked()
    {
        m_setup = readSimSetup();
        m_chosen.clear();
        m_picture = QImage();
        m_frame.clear();
        m_visible = false;
        m_framesWanted = 0;
        m_framesDelivered = 0;
        m_snapshotsDelivered = 0;
        m_calls = {};
        m_failures = {};
    }

    // Loads on first use and must be called with the mutex held; the reference is only good for as
    // long as the lock is.
    const QImage& picture()
    {
        if (m_picture.isNull())
            m_picture = loadPicture();
        return m_picture;
    }

    // Each round waits, then delivers either one snapshot notice or one frame. The mutex is held
    // except during the waits and the callbacks, so each round sees the settings as they stand at
    // its start.
    void graphThread()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            const bool paced = m_setup.frameIntervalMs > 0;
            auto due = [this, paced] { return m_stop || m_snapshotsPending > 0 || (!paced && m_framesWanted > 0); };
            bool frameDue = false;
            // wait_for returns false when the time ran out with nothing else due, and that is the
            // moment for a timed frame. A snapshot ends the wait early, and the interval then
            // starts afresh.
            if (paced)
                frameDue = !m_wake.wait_for(lock, std::chrono::milliseconds(m_setup.frameIntervalMs), due);
            else
                m_wake.wait(lock, due);
            if (m_stop)
                break;
            // Snapshots go before frames, and the continue empties their queue before the next
            // frame.
            if (m_snapshotsPending > 0) {
                --m_snapshotsPending;
                const StillCapSnapshotFn onSnapshot = m_onSnapshot;
                // The callback pointer was copied under the lock. Were the lock still held, a
                // callback that calls an export would deadlock.
                lock.unlock();
                if (onSnapshot)
                    onSnapshot(0);
                lock.lock();
                // Counted after the callback has returned, so whoever waits for the count knows
                // the callback is finished.
                ++m_snapshotsDelivered;
                m_wake.notify_all();
                continue;
            }
            if (!paced && m_framesWanted > 0) {
                --m_framesWanted;
                frameDue = true;
            }
            if (!frameDue)
                continue;
            if (m_frame.empty())
                m_frame = bmpFile(picture(), m_setup.width, m_setup.height);
            // A copy, because a size change may clear m_frame while the callback is reading. The
            // pointer given to the callback is valid only until it returns.
            const std::vector<uint8_t> frame = m_frame;
            const StillCapFrameFn onFrame = m_onFrame;
            lock.unlock();
            if (onFrame)
                onFrame(frame.data(), 0);
            lock.lock();
            ++m_framesDelivered;
            m_wake.notify_all();
        }
        // Reached with the mutex held, also when the stop came from a callback and nobody has
        // joined the thread yet.
        m_running = false;
    }

    std::mutex m_mutex;
    QImage m_picture;
    std::vector<uint8_t> m_frame;
    bool m_built = false;
    bool m_stop = false;
    int m_snapshotsPending = 0;
    StillCapFrameFn m_onFrame = nullptr;
    StillCapSnapshotFn m_onSnapshot = nullptr;
    std::thread m_worker;
};

SimWebcam& webcam()
{
    // Built on first use, which is when the settings file is first read.
    static SimWebcam instance;
    return instance;
}

// No exception leaves an export.
template <typename F> int guarded(F f)
{
    try {
        return f();
    } catch (...) {
        // 0 is also the exports' failure value, so a caller sees an exception as an ordinary
        // failed call.
        return 0;
    }
}

} // namespace

extern "C" {

int WINAPI GetDevices(char (*names)[STILLCAP_NAME_SIZE])
{
    return guarded([&] { return names ? webcam().devices(names) : 0; });
}

int WINAPI ChooseDevices(const char* deviceName)
{
    return guarded([&] {
        // failing() comes first so that a call with a null name is counted too.
        if (webcam().failing(STILLCAP_SIM_CHOOSE) || deviceName == nullptr)
            return 0;
        return webcam().choose(deviceName) ? 1 : 0;
    });
}

int WINAPI InitGraph(GraphSetup* setup)
{
    return guarded([&] {
        if (webcam().failing(STILLCAP_SIM_INIT_GRAPH) || setup == nullptr) {
            // A failed call ends the former graph as well, just as a refused setup does in
            // initGraph().
            webcam().stopGraph();
            return 0;
        }
        return webcam().initGraph(*setup) ? 1 : 0;
    });
}

int WINAPI ClearGraphs(void)
{
    return guarded([] {
        // The result is ignored: the call is counted and uses up a planned failure, but the graph
        // is stopped and 1 returned all the same.
        webcam().failing(STILLCAP_SIM_CLEAR_GRAPHS);
        webcam().stopGraph();
        return 1;
    });
}

int WINAPI SetVisible(int visible)
{
    // A planned failure skips setVisible(), so the flag keeps its value.
    return guarded([&] { return !webcam().failing(STILLCAP_SIM_SET_VISIBLE) && webcam().setVisible(visible) ? 1 : 0; });
}

int WINAPI Run(void)
{
    return guarded([] { return !webcam().failing(STILLCAP_SIM_RUN) && webcam().run() ? 1 : 0; });
}

int WINAPI Snap(const char* path, int option)
{
    return guarded([&] {
        // Only option 0 is accepted, and an empty path is refused before any picture is loaded.
        if (webcam().failing(STILLCAP_SIM_SNAP) || path == nullptr || *path == '\0' || option != 0)
            return 0;
        return webcam().snap(path) ? 1 : 0;
    });
}

int WINAPI SetMaxCaptrueSize(void)
{
    // Reports success without changing anything.
    return 1;
}

void StillCapSim_Reset(void)
{
    guarded([] {
        webcam().reset();
        return 0;
    });
}

// Replaces the whole list; a null array gives an empty one and a null entry an empty name. A
// device chosen earlier stays chosen even if it is no longer listed.
void StillCapSim_SetDevices(const char* const* names, int count)
{
    guarded([&] {
        std::vector<std::string> devices;
        for (int i = 0; names != nullptr && i < count; ++i)
            devices.emplace_back(names[i] ? names[i] : "");
        webcam().locked([&] {
            webcam().m_setup.devices = std::move(devices);
            return 0;
        });
        return 0;
    });
}

void StillCapSim_FailCall(StillCapSimOp op, int times)
{
    // The operation is used as an array index, so values outside the range are dropped. The number
    // given replaces what was left of an earlier one.
    if (op < 0 || op >= STILLCAP_SIM_OP_COUNT)
        return;
    webcam().locked([&] { return webcam().m_failures[op] = times; });
}

int StillCapSim_CallCount(StillCapSimOp op)
{
    if (op < 0 || op >= STILLCAP_SIM_OP_COUNT)
        return 0;
    return webcam().locked([&] { return webcam().m_calls[op]; });
}

void StillCapSim_SetFrameInterval(uint32_t milliseconds)
{
    // The graph thread reads the interval at the start of a round, so a wait already under way
    // keeps the old one.
    webcam().locked([&] {
        webcam().m_setup.frameIntervalMs = milliseconds;
        webcam().m_wake.notify_all();
        return 0;
    });
}

void StillCapSim_SetFrameSize(int32_t width, int32_t height)
{
    // The same limits as in the settings file. If either side is out of range, neither is changed.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return;
    webcam().locked([&] {
        webcam().m_setup.width = width;
        webcam().m_setup.height = height;
        webcam().changedSize();
        return 0;
    });
}

void StillCapSim_PushFrames(int count)
{
    webcam().locked([&] {
        // Requests add up, and a negative count adds nothing. While the interval is above 0 they
        // are only stored.
        webcam().m_framesWanted += std::max(count, 0);
        webcam().m_wake.notify_all();
        return 0;
    });
}

int StillCapSim_FramesDelivered(void)
{
    return webcam().locked([] { return webcam().m_framesDelivered; });
}

int StillCapSim_SnapshotsDelivered(void)
{
    return webcam().locked([] { return webcam().m_snapshotsDelivered; });
}

int StillCapSim_WaitDelivered(int frames, int snapshots, uint32_t timeoutMs)
{
    return guarded([&] { return webcam().waitDelivered(frames, snapshots, timeoutMs) ? 1 : 0; });
}

// After a stop from within a callback this stays 1 until the graph thread has left its loop.
int StillCapSim_Running(void)
{
    return webcam().locked([] { return webcam().m_running ? 1 : 0; });
}

int StillCapSim_Visible(void)
{
    return webcam().locked([] { return webcam().m_visible ? 1 : 0; });
}

// Returns the full length even when the copy is cut, so the caller can tell: "Camera 1" into 5
// bytes gives "Came" and 8. A null buffer just asks for the length.
int StillCapSim_Chosen(char* name, int size)
{
    return webcam().locked([&] {
        const std::string& chosen = webcam().m_chosen;
        if (name != nullptr && size > 0) {
            const size_t n = std::min(chosen.size(), static_cast<size_t>(size - 1));
            std::memcpy(name, chosen.data(), n);
            name[n] = '\0';
        }
        return static_cast<int>(chosen.size());
    });
}

} // extern "C"
