/*
 * Delivers messages between threads through one queue per thread, with a process-wide registry
 * that maps handles to their handler, owning queue and optional surface. A post is queued and
 * returns; a send to another thread queues a shared record and blocks until the target's thread
 * completes it, serving messages sent to the blocked thread meanwhile. Waits share one pattern:
 * read the queue's wake count, do the work, then block only if the count is unchanged. Queue and
 * registry locks are released before a handler runs, and no two queue locks are held together. The
 * C functions at the end turn exceptions into failure returns.
 */
#include "winmsg.h"

#include "MessageLoop.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::winmsg {

namespace {

struct ThreadQueue;

// A message that a sender waits for. The target's thread fills in the result;
// `state` is guarded by the sender's queue lock, which the sender waits on.
struct SendRecord
{
    enum class State
    {
        Pending,
        Handled,
        Failed
    };

    HWND target;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::shared_ptr<ThreadQueue> sender;
    LRESULT result = 0;
    State state = State::Pending;
};

struct PostedMessage
{
    HWND target;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The message queue of one thread, made when the thread first needs it and
// closed when the thread ends.
struct ThreadQueue
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<PostedMessage> posted;
    std::deque<std::shared_ptr<SendRecord>> sent;
    // Counts every arrival and wake-up, so a waiter that saw a count and then
    // finds it unchanged knows nothing happened in between.
    std::uint64_t wakes = 0;
    bool closed = false;
    QueueHost* host = nullptr;

    // The caller holds `mutex`. Because setThreadHost() takes the same lock, the host cannot be
    // replaced while it is being called.
    void wakeLocked()
    {
        ++wakes;
        changed.notify_all();
        if (host)
            host->wake();
    }
    void wake()
    {
        std::lock_guard lock(mutex);
        wakeLocked();
    }
};

// Result, state and wake-up change under one lock of the sender's queue, so awaitReply() cannot
// see a final state with an old result, nor miss the wake-up. The caller must hold no queue lock.
void complete(SendRecord& record, SendRecord::State state, LRESULT result)
{
    ThreadQueue& sender = *record.sender;
    std::lock_guard lock(sender.mutex);
    record.result = result;
    record.state = state;
    sender.wakeLocked();
}

void failAll(std::vector<std::shared_ptr<SendRecord>>& records)
{
    for (auto& record : records)
        complete(*record, SendRecord::State::Failed, 0);
    records.clear();
}

// Setting `closed` and emptying the queue under one lock leaves no gap: a later send or post finds
// the queue closed and fails. The waiting senders are failed after the lock is released, because
// complete() locks their own queues and holding two queue locks could deadlock.
void closeQueue(ThreadQueue& queue)
{
    std::vector<std::shared_ptr<SendRecord>> waiting;
    {
        std::lock_guard lock(queue.mutex);
        queue.closed = true;
        queue.posted.clear();
        waiting.assign(queue.sent.begin(), queue.sent.end());
        queue.sent.clear();
    }
    failAll(waiting);
}

// Closes the thread's queue when the thread ends, so that nothing waits for a
// thread that is gone.
struct QueueHolder
{
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder()
    {
        if (queue)
            closeQueue(*queue);
    }
};

thread_local QueueHolder currentHolder;

// Pointer equality with this queue is how the rest of the code tells whether a target belongs to
// the calling thread.
const std::shared_ptr<ThreadQueue>& currentQueue()
{
    if (!currentHolder.queue)
        currentHolder.queue = std::make_shared<ThreadQueue>();
    return currentHolder.queue;
}

// Pixels are one 32-bit value each, stored row by row without padding, so a row takes width * 4
// bytes. `attached` turns false when the target is destroyed; callers that obtained the surface
// earlier must test it under the lock.
struct Surface
{
    std::mutex mutex;
    bool attached = true;
    std::int32_t width = 0;
    std::int32_t height = 0;
    UINT changedMessage = 0;
    std::vector<std::uint32_t> pixels;
};

struct TargetRecord
{
    WinMsgHandler handler;
    void* user;
    std::shared_ptr<ThreadQueue> queue;
    // Guarded by the registry's lock.
    bool alive = true;
    int running = 0;
    // Queue of the thread blocked in destroy(), woken when `running` reaches 0. One slot is
    // enough, since the first destroy removes the handle and a second one fails.
    std::shared_ptr<ThreadQueue> destroyer;
    std::shared_ptr<Surface> surface;
};

struct Registry
{
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<TargetRecord>> targets;
    // Handles count up from here and are not reused, so a stale handle finds nothing instead of a
    // newer target.
    std::uintptr_t next = 0x1000;
};

// Never destroyed: threads that end after main() returns still close their queues.
Registry& registry()
{
    static auto* instance = new Registry;
    return *instance;
}

std::uintptr_t key(HWND target)
{
    return reinterpret_cast<std::uintptr_t>(target);
}

std::shared_ptr<TargetRecord> findLive(HWND target)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.targets.find(key(target));
    return it == r.targets.end() ? nullptr : it->second;
}

// A handler call in progress; only on the target's own thread.
class RunningCall
{
public:
    // Looks the handle up again at the moment of delivery, as the target may have gone since the
    // message was queued. Counting under the registry lock means destroy() either sees this call
    // and waits, or has removed the handle so that the call stays invalid.
    explicit RunningCall(HWND target)
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        const auto it = r.targets.find(key(target));
        if (it == r.targets.end() || !it->second->alive || it->second->queue != currentQueue())
            return;
        m_record = it->second;
        ++m_record->running;
    }
    // The destroyer is taken under the registry lock but woken after it, so the two kinds of lock
    // are not nested here. With two nested calls the count goes 2, 1, 0 and only the last step
    // wakes it.
    ~RunningCall()
    {
        if (!m_record)
            return;
        std::shared_ptr<ThreadQueue> destroyer;
        {
            std::lock_guard lock(registry().mutex);
            if (--m_record->running == 0 && !m_record->alive)
                destroyer = std::move(m_record->destroyer);
        }
        if (destroyer)
            destroyer->wake();
    }
    RunningCall(const RunningCall&) = delete;
    RunningCall& operator=(const RunningCall&) = delete;

    bool valid() const { return m_record != nullptr; }
    bool hasHandler() const { return m_record && m_record->handler; }
    LRESULT call(HWND target, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return m_record->handler(m_record->user, target, message, wParam, lParam);
    }

private:
    std::shared_ptr<TargetRecord> m_record;
};

// Runs one sent message on this thread; the sender is released whatever happens.
void runSent(const std::shared_ptr<SendRecord>& record)
{
    // Lives past complete(), so a sender that destroys the target as soon as it is released still
    // waits until the count has dropped.
    RunningCall call(record->target);
    if (!call.hasHandler()) {
        complete(*record, SendRecord::State::Failed, 0);
        return;
    }
    LRESULT result = 0;
    try {
        result = call.call(record->target, record->message, record->wParam, record->lParam);
    } catch (...) {
        complete(*record, SendRecord::State::Failed, 0);
        throw;
    }
    complete(*record, SendRecord::State::Handled, result);
}

// The lock is held only to take one record, since the handler may send, post or pump and so use
// this queue again. It runs until the queue is empty, including records that arrive meanwhile, and
// the count includes sends that failed for want of a handler.
int serveSentOf(ThreadQueue& queue)
{
    int count = 0;
    for (;;) {
        std::shared_ptr<SendRecord> record;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.sent.empty())
                return count;
            record = std::move(queue.sent.front());
            queue.sent.pop_front();
        }
        runSent(record);
        ++count;
    }
}

// Delivers the posted messages that were waiting when it started, so a
// handler that keeps posting cannot starve the caller.
int dispatchPostedOf(ThreadQueue& queue)
{
    std::size_t waiting = 0;
    {
        std::lock_guard lock(queue.mutex);
        waiting = queue.posted.size();
    }
    // With 3 waiting and a handler that posts one more, 3 are taken and the new one stays for the
    // next call.
    int count = 0;
    for (; waiting > 0; --waiting) {
        PostedMessage message{};
        {
            std::lock_guard lock(queue.mutex);
            // A nested pump inside a handler, or a purge, may have taken the rest already.
            if (queue.posted.empty())
                break;
            message = queue.posted.front();
            queue.posted.pop_front();
        }
        RunningCall call(message.target);
        if (call.hasHandler()) {
            call.call(message.target, message.message, message.wParam, message.lParam);
            ++count;
        }
    }
    return count;
}

int pumpOf(ThreadQueue& queue)
{
    const int sent = serveSentOf(queue);
    return sent + dispatchPostedOf(queue);
}

// Drops what is queued for a destroyed target.
void purge(ThreadQueue& queue, HWND target)
{
    std::vector<std::shared_ptr<SendRecord>> waiting;
    {
        std::lock_guard lock(queue.mutex);
        std::erase_if(queue.posted, [&](const PostedMessage& m) { return m.target == target; });
        for (auto it = queue.sent.begin(); it != queue.sent.end();) {
            if ((*it)->target == target) {
                waiting.push_back(std::move(*it));
                it = queue.sent.erase(it);
            } else {
                ++it;
            }
        }
    }
    failAll(waiting);
}

// Blocks the calling thread until its queue sees a wake-up after `seen`,
// or, with a real-time limit, until that passes.
void blockOn(ThreadQueue& queue, std::uint64_t seen, clock::Milliseconds realLimit)
{
    std::unique_lock lock(queue.mutex);
    // Tested before sleeping as well as after: if `seen` was 5 and a message has made the count 6
    // in the meantime, this returns at once. A spurious wake-up goes back to sleep. A time-out is
    // not reported, so callers look at their own condition again.
    const auto woken = [&] { return queue.wakes != seen; };
    if (realLimit == clock::infinite)
        queue.changed.wait(lock, woken);
    else
        queue.changed.wait_for(lock, realLimit, woken);
}

std::uint64_t wakesOf(ThreadQueue& queue)
{
    std::lock_guard lock(queue.mutex);
    return queue.wakes;
}

QueueHost* hostOf(ThreadQueue& queue)
{
    std::lock_guard lock(queue.mutex);
    return queue.host;
}

// Wakes a waiting thread's queue when its event is set or its clock moves.
class QueueWaker final : public sync::Waker, public clock::ClockWaiter
{
public:
    explicit QueueWaker(ThreadQueue& queue)
        : m_queue(queue)
    {}
    void wake() override { m_queue.wake(); }
    void clockAdvanced() override { m_queue.wake(); }

private:
    ThreadQueue& m_queue;
};

enum class Serve
{
    SentOnly,
    Everything
};

// The one waiting loop behind every wait: serve, look at the event and the
// time, then block until something arrives.
sync::WaitResult waitOn(sync::Event* event, clock::Clock& clock, std::uint64_t deadline, Serve serve)
{
    const std::shared_ptr<ThreadQueue> queue = currentQueue();
    // Declared before the registration, so it is destroyed after being removed from the event and
    // the clock, also when a handler throws out of the loop.
    QueueWaker waker(*queue);
    struct Registration
    {
        sync::Event* event;
        clock::Clock& clock;
        QueueWaker& waker;
        bool timed;
        ~Registration()
        {
            if (timed)
                clock.unsubscribe(&waker);
            if (event)
                event->removeWaker(&waker);
        }
    } registration{event, clock, waker, deadline != clock::noDeadline};
    if (event)
        event->addWaker(&waker);
    if (registration.timed)
        clock.subscribe(&waker, deadline);

    for (;;) {
        // Read before serving: whatever arrives after this point changes the count, and blockOn()
        // does not sleep through it.
        const std::uint64_t seen = wakesOf(*queue);
        if (serve == Serve::Everything)
            pumpOf(*queue);
        else
            serveSentOf(*queue);
        // Tested after serving and before the time, so a wait whose deadline has passed still
        // serves once and prefers a set event to a time-out.
        if (event && event->tryWait())
            return sync::WaitResult::Signalled;
        if (clock.elapsedMs() >= deadline)
            return sync::WaitResult::TimedOut;
        const clock::Milliseconds realLimit = clock.realTimeUntil(deadline);
        // Looked up in each round, as a handler may install or remove the host. The host is not
        // given `seen`: a wake-up that came earlier must already be pending in its own loop.
        QueueHost* host = serve == Serve::Everything ? hostOf(*queue) : nullptr;
        if (host)
            host->pump(realLimit);
        else
            blockOn(*queue, seen, realLimit);
    }
}

// Waits for a reply while serving what is sent to this thread.
void awaitReply(ThreadQueue& self, const SendRecord& record)
{
    for (;;) {
        std::uint64_t seen = 0;
        {
            // State and count are read under the lock that complete() writes under, so a reply
            // landing after this check makes the count differ from `seen` and blockOn() returns.
            // Serving in each round lets two threads send to each other without deadlock.
            std::lock_guard lock(self.mutex);
            if (record.state != SendRecord::State::Pending)
                return;
            seen = self.wakes;
        }
        serveSentOf(self);
        blockOn(self, seen, clock::infinite);
    }
}

bool send(HWND target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    const auto record = findLive(target);
    if (!record)
        return false;
    const std::shared_ptr<ThreadQueue>& self = currentQueue();
    // A send within the thread calls the handler directly, ahead of anything already queued, and
    // an exception passes straight up to this caller.
    if (record->queue == self) {
        RunningCall call(target);
        if (!call.hasHandler())
            return false;
        result = call.call(target, message, wParam, lParam);
        return true;
    }
    // Shared with the target's queue, so the record outlives this frame if a handler served in
    // awaitReply() throws.
    auto pending = std::make_shared<SendRecord>(SendRecord{target, message, wParam, lParam, self});
    {
        std::lock_guard lock(record->queue->mutex);
        if (record->queue->closed)
            return false;
        record->queue->sent.push_back(pending);
        record->queue->wakeLocked();
    }
    // A destroy that came between the look-up and the push has purged the
    // queue already; purge again so this sender does not wait until the
    // target's thread is back in its loop to learn that the target is gone.
    if (!findLive(target))
        purge(*record->queue, target);
    awaitReply(*self, *pending);
    std::lock_guard lock(self->mutex);
    result = pending->result;
    return pending->state == SendRecord::State::Handled;
}

bool post(HWND target, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto record = findLive(target);
    if (!record)
        return false;
    // A destroy between the look-up and this push leaves a message that no handler gets; dispatch
    // drops it when the handle is not found. True therefore means queued, not delivered.
    std::lock_guard lock(record->queue->mutex);
    if (record->queue->closed)
        return false;
    record->queue->posted.push_back(PostedMessage{target, message, wParam, lParam});
    record->queue->wakeLocked();
    return true;
}

bool destroy(HWND target)
{
    const std::shared_ptr<ThreadQueue>& self = currentQueue();
    std::shared_ptr<TargetRecord> record;
    std::shared_ptr<Surface> surface;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        const auto it = r.targets.find(key(target));
        if (it == r.targets.end())
            return false;
        record = std::move(it->second);
        r.targets.erase(it);
        record->alive = false;
        surface = record->surface;
        // Set under the lock that guards `running`, so the last RunningCall to end cannot miss it.
        if (record->queue != self && record->running > 0)
            record->destroyer = self;
    }
    purge(*record->queue, target);
    // On another thread, wait for a running handler to return. On the
    // target's own thread any running call is further up this very stack.
    if (record->queue != self) {
        for (;;) {
            const std::uint64_t seen = wakesOf(*self);
            {
                std::lock_guard lock(registry().mutex);
                if (record->running == 0)
                    break;
            }
            // The running handler may itself be blocked in a send to this thread; serving it is
            // what lets the handler return.
            serveSentOf(*self);
            blockOn(*self, seen, clock::infinite);
        }
    }
    if (surface) {
        // Threads that fetched the surface before the handle was removed still share it; they find
        // it detached and give up. Taking the lock also waits for a draw or read in progress.
        std::lock_guard lock(surface->mutex);
        surface->attached = false;
        surface->pixels.clear();
        surface->pixels.shrink_to_fit();
    }
    return true;
}

std::shared_ptr<Surface> surfaceOf(HWND target)
{
    const auto record = findLive(target);
    if (!record)
        return nullptr;
    std::lock_guard lock(registry().mutex);
    return record->surface;
}

void reportEscaped(const char* function)
{
    // Nothing may leave a C export; say what was swallowed.
    try {
        // Rethrows the exception being handled to learn its type, so this may only be called from
        // a catch block; elsewhere `throw;` ends the process.
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "winmsg: %s: a message handler threw: %s\n", function, e.what());
    } catch (...) {
        std::fprintf(stderr, "winmsg: %s: a message handler threw\n", function);
    }
}

} // namespace

QueueHost::~QueueHost() = default;

void setThreadHost(QueueHost* host)
{
    ThreadQueue& queue = *currentQueue();
    std::lock_guard lock(queue.mutex);
    queue.host = host;
}

sync::WaitResult waitServing(sync::Event& event, clock::Milliseconds timeout)
{
    return waitOn(&event, event.clock(), event.clock().deadlineAfter(timeout), Serve::SentOnly);
}

sync::WaitResult waitPumping(sync::Event& event, clock::Milliseconds timeout)
{
    return waitOn(&event, event.clock(), event.clock().deadlineAfter(timeout), Serve::Everything);
}

void pumpFor(clock::Clock& clock, clock::Milliseconds duration)
{
    waitOn(nullptr, clock, clock.deadlineAfter(duration), Serve::Everything);
}

int serveSent()
{
    return serveSentOf(*currentQueue());
}

int pumpPending()
{
    return pumpOf(*currentQueue());
}

} // namespace platform::winmsg

using namespace platform::winmsg;

extern "C" {

HWND WinMsg_CreateTarget(WinMsgHandler handler, void* user)
{
    try {
        auto record = std::make_shared<TargetRecord>();
        record->handler = handler;
        record->user = user;
        record->queue = currentQueue();
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        const std::uintptr_t id = r.next++;
        r.targets.emplace(id, std::move(record));
        return reinterpret_cast<HWND>(id);
    } catch (...) {
        reportEscaped("WinMsg_CreateTarget");
        return nullptr;
    }
}

int WinMsg_DestroyTarget(HWND target)
{
    try {
        return destroy(target) ? 1 : 0;
    } catch (...) {
        reportEscaped("WinMsg_DestroyTarget");
        return 0;
    }
}

int WinMsg_IsTarget(HWND target)
{
    try {
        return findLive(target) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int WinMsg_PostMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        return post(target, message, wParam, lParam) ? 1 : 0;
    } catch (...) {
        reportEscaped("WinMsg_PostMessage");
        return 0;
    }
}

int WinMsg_SendMessageChecked(HWND target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    try {
        LRESULT value = 0;
        const bool handled = send(target, message, wParam, lParam, value);
        // `*result` is left untouched on failure.
        if (handled && result)
            *result = value;
        return handled ? 1 : 0;
    } catch (...) {
        reportEscaped("WinMsg_SendMessage");
        return 0;
    }
}

LRESULT WinMsg_SendMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // 0 stands for both a failed send and a handler that answered 0; WinMsg_SendMessageChecked()
    // tells them apart.
    return WinMsg_SendMessageChecked(target, message, wParam, lParam, &result) ? result : 0;
}

int WinMsg_ServeSentMessages(void)
{
    try {
        return serveSent();
    } catch (...) {
        reportEscaped("WinMsg_ServeSentMessages");
        return 0;
    }
}

int WinMsg_PumpMessages(void)
{
    try {
        return pumpPending();
    } catch (...) {
        reportEscaped("WinMsg_PumpMessages");
        return 0;
    }
}

int WinMsg_SetSurface(HWND target, int32_t width, int32_t height, UINT changedMessage)
{
    if (width < 0 || height < 0 || width > WINMSG_SURFACE_MAX_SIDE || height > WINMSG_SURFACE_MAX_SIDE)
        return 0;
    try {
        const auto record = findLive(target);
        if (!record)
            return 0;
        std::shared_ptr<Surface> surface;
        {
            std::lock_guard lock(registry().mutex);
            // Checked again under the lock: destroy() clears `alive` and takes the surface pointer
            // in one step, so either it finds the surface made here or this sees the target gone.
            if (!record->alive)
                return 0;
            if (!record->surface)
                record->surface = std::make_shared<Surface>();
            surface = record->surface;
        }
        std::lock_guard lock(surface->mutex);
        if (!surface->attached)
            return 0;
        // New pixels start at 0 and the common top-left part is copied: going from 4 x 3 to 2 x 5
        // keeps three rows of two pixels. Rows are copied one at a time because old and new rows
        // can differ in length. A first call has an old size of 0 x 0 and copies nothing.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
        const std::int32_t keepWidth = std::min(width, surface->width);
        const std::int32_t keepHeight = std::min(height, surface->height);
        for (std::int32_t y = 0; y < keepHeight; ++y) {
            const auto* from = surface->pixels.data() + static_cast<std::size_t>(y) * surface->width;
            std::copy(from, from + keepWidth, pixels.data() + static_cast<std::size_t>(y) * width);
        }
        surface->pixels = std::move(pixels);
        surface->width = width;
        surface->height = height;
        surface->changedMessage = changedMessage;
        return 1;
    } catch (...) {
        reportEscaped("WinMsg_SetSurface");
        return 0;
    }
}

int WinMsg_GetSurfaceSize(HWND target, int32_t* width, int32_t* height)
{
    try {
        const auto surface = surfaceOf(target);
        if (!surface)
            return 0;
        std::lock_guard lock(surface->mutex);
        if (!surface->attached)
            return 0;
        if (width)
            *width = surface->width;
        if (height)
            *height = surface->height;
        return 1;
    } catch (...) {
        reportEscaped("WinMsg_GetSurfaceSize");
        return 0;
    }
}

int WinMsg_DrawSurface(HWND target, WinMsgDrawFn draw, void* user)
{
    if (!draw)
        return 0;
    try {
        const auto surface = surfaceOf(target);
        if (!surface)
            return 0;
        UINT changed = 0;
        {
            std::lock_guard lock(surface->mutex);
            if (!surface->attached)
                return 0;
            // Runs with the surface locked: readers wait until the drawing is done, and `draw`
            // must not call the surface functions for this target, which would lock the mutex a
            // second time. The last argument is the row length in bytes, 40 for a width of 10.
            draw(user,
                 reinterpret_cast<std::uint8_t*>(surface->pixels.data()),
                 surface->width,
                 surface->height,
                 surface->width * 4);
            changed = surface->changedMessage;
        }
        // Posted after the lock is released, so the handler's thread can read the surface at once.
        // 0 means no notice is posted, and a failed post does not make the drawing fail.
        if (changed != 0)
            post(target, changed, 0, 0);
        return 1;
    } catch (...) {
        reportEscaped("WinMsg_DrawSurface");
        return 0;
    }
}

int WinMsg_ReadSurface(HWND target, WinMsgReadFn read, void* user)
{
    if (!read)
        return 0;
    try {
        const auto surface = surfaceOf(target);
        if (!surface)
            return 0;
        std::lock_guard lock(surface->mutex);
        if (!surface->attached)
            return 0;
        // The pixels cannot change or be resized during the callback; the pointer must not be kept
        // after it.
        read(user,
             reinterpret_cast<const std::uint8_t*>(surface->pixels.data()),
             surface->width,
             surface->height,
             surface->width * 4);
        return 1;
    } catch (...) {
        reportEscaped("WinMsg_ReadSurface");
        return 0;
    }
}

} // extern "C"
