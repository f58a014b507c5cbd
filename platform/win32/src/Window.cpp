/*
 * Emulates thread-bound windows and message queues: one locked table maps each window id to its
 * procedure and to the queue of the thread that created it. A sent message is queued as a pointer
 * to the sender's stack record, and the sender blocks until the owner's loop answers it. Posted
 * messages, paint marks and timers are fetched by GetMessage and PeekMessage through nextMessage.
 * The single table mutex guards every queue and window, and procedures are called only with it
 * released, so they may call back in. A thread's queue is made on first use; the holder's
 * destructor removes that thread's windows and answers their waiters 0.
 */
#include "win32/Window.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "win32/Clock.h"
#include "win32/ThreadOwned.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

struct ThreadQueue;

// A message sent from another thread: it lives on the sender's stack until it is answered.
struct SentMessage {
    MSG msg;
    LRESULT result = 0;
    // Set with result under the table lock; the sender loops on it, since its condition is also
    // woken for messages sent to itself.
    bool done = false;
    ThreadQueue* sender = nullptr;
};

struct Timer {
    HWND window = 0;
    UINT_PTR id = 0;
    SteadyClock::duration period{};
    SteadyClock::time_point due{};
    std::uint64_t order = 0;   // ties of the due time go to the timer set first
};

// The message queue of one thread. Every thread that waits here (for its own messages or
// for the answer to a message it sent) waits on its own condition, so a sender can handle
// messages sent to its own windows while it waits.
struct ThreadQueue {
    // Notified for new sent or posted messages, paint marks, timers set and answers to this
    // thread's own sends; every waiter rechecks after waking.
    std::condition_variable wake;
    // Pointers into senders' stacks; each is answered and removed by handleOneSent,
    // removeWindowLocked or the thread-end cleanup.
    std::deque<SentMessage*> sent;
    std::deque<MSG> posted;
    std::vector<Timer> timers;
};

struct Window {
    win32::WindowProcedure procedure;
    ThreadQueue* queue = nullptr;
    // Set by InvalidateRect and cleared only by ValidateRect; while it is set, every fetch that
    // admits WM_PAINT reports it again.
    bool needsPaint = false;
};

struct Table {
    std::mutex lock;
    std::unordered_map<HWND, Window> windows;
    // Counts up from 1, so 0 never names a window and can serve as the any-window filter.
    HWND nextId = 1;
    std::uint64_t nextTimerOrder = 0;
};

// Never destroyed: a thread that outlives the static destructors (the status dialog's UI
// thread at process exit) may still be waiting in it.
Table& table() {
    static Table* instance = new Table;
    return *instance;
}

// The caller holds the table lock, so the sender cannot see done, return and free the record
// before the notify has used it.
void answer(SentMessage* message, LRESULT result) {
    message->result = result;
    message->done = true;
    message->sender->wake.notify_all();
}

// Removes the window and everything queued for it; senders waiting for it get 0.
void removeWindowLocked(Table& t, HWND window) {
    auto found = t.windows.find(window);
    if (found == t.windows.end()) return;
    ThreadQueue* queue = found->second.queue;
    t.windows.erase(found);
    auto& sent = queue->sent;
    for (auto it = sent.begin(); it != sent.end();) {
        if ((*it)->msg.hwnd == window) {
            answer(*it, 0);
            it = sent.erase(it);
        } else {
            ++it;
        }
    }
    auto& posted = queue->posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(), [window](const MSG& m) { return m.hwnd == window; }),
                 posted.end());
    auto& timers = queue->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [window](const Timer& timer) { return timer.window == window; }),
                 timers.end());
}

struct QueueHolder {
    std::unique_ptr<ThreadQueue> queue;
    QueueHolder() = default;
    QueueHolder(const QueueHolder&) = delete;
    QueueHolder& operator=(const QueueHolder&) = delete;
    // The thread ends: its windows go with it, and whoever still waits for them is answered.
    // Nothing here allocates: a thread may end because memory ran out.
    ~QueueHolder() {
        if (!queue) return;
        Table& t = table();
        std::lock_guard lock(t.lock);
        for (auto it = t.windows.begin(); it != t.windows.end();) {
            // Removing a window erases its entry alone: the next one stays valid.
            const HWND id = it->first;
            const bool own = it->second.queue == queue.get();
            ++it;
            if (own) removeWindowLocked(t, id);
        }
        // Anything still queued is answered too, so no sender stays blocked on a thread that is
        // gone.
        for (SentMessage* message : queue->sent) answer(message, 0);
        queue->sent.clear();
    }
};

win32::ThreadOwned<QueueHolder> g_queues;

ThreadQueue* ownQueue() {
    QueueHolder& holder = g_queues.Get();
    if (!holder.queue) holder.queue = std::make_unique<ThreadQueue>();
    return holder.queue.get();
}

win32::WindowProcedure procedureLocked(Table& t, HWND window) {
    auto found = t.windows.find(window);
    return found == t.windows.end() ? win32::WindowProcedure() : found->second.procedure;
}

// Handles the oldest message sent to the calling thread; the lock is released meanwhile.
void handleOneSent(Table& t, ThreadQueue* queue, std::unique_lock<std::mutex>& lock) {
    // Popped before the call, so a loop nested in the procedure does not handle it again.
    SentMessage* message = queue->sent.front();
    queue->sent.pop_front();
    const win32::WindowProcedure procedure = procedureLocked(t, message->msg.hwnd);
    if (!procedure) {
        answer(message, 0);
        return;
    }
    // Released for the call: the procedure may send, post or destroy windows, all of which take
    // the same lock.
    lock.unlock();
    LRESULT result = 0;
    try {
        result = procedure(message->msg.hwnd, message->msg.message, message->msg.wParam, message->msg.lParam);
    } catch (...) {
        // A throwing procedure still answers 0 before the exception leaves, or its sender would
        // wait forever.
        lock.lock();
        answer(message, 0);
        throw;
    }
    lock.lock();
    answer(message, result);
}

bool inRange(UINT message, UINT first, UINT last) {
    // 0 and 0 admit every message; otherwise the bounds are inclusive, so first = last = WM_TIMER
    // admits timers only.
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool matches(HWND filter, HWND window) { return filter == 0 || filter == window; }

// The next message for the calling thread's loop; false when there is none and it may not wait.
bool nextMessage(MSG* msg, HWND filter, UINT first, UINT last, bool remove, bool wait) {
    Table& t = table();
    ThreadQueue* queue = ownQueue();
    std::unique_lock lock(t.lock);
    // Each round serves sent messages, then the oldest matching posted one, then a paint mark,
    // then the soonest timer; it waits only when none is ready, and any wake reruns the round.
    for (;;) {
        while (!queue->sent.empty()) handleOneSent(t, queue, lock);

        auto& posted = queue->posted;
        for (auto it = posted.begin(); it != posted.end(); ++it) {
            if (matches(filter, it->hwnd) && inRange(it->message, first, last)) {
                *msg = *it;
                if (remove) posted.erase(it);
                return true;
            }
        }

        if (inRange(WM_PAINT, first, last)) {
            for (const auto& [id, window] : t.windows) {
                if (window.queue == queue && window.needsPaint && matches(filter, id)) {
                    *msg = MSG{id, WM_PAINT, 0, 0};
                    return true;   // painting takes the mark away, not the queue
                }
            }
        }

        Timer* next = nullptr;
        if (inRange(WM_TIMER, first, last)) {
            for (auto& timer : queue->timers) {
                if (!matches(filter, timer.window)) continue;
                // Ties go by order: of two timers due at the same instant with orders 3 and 5, the
                // one with 3 is picked.
                if (!next || timer.due < next->due || (timer.due == next->due && timer.order < next->order)) next = &timer;
            }
        }
        const auto now = SteadyClock::now();
        // With a 50 ms period and the loop 180 ms late, one WM_TIMER is returned and the next
        // falls due 50 ms from now; a peek leaves due untouched, so the timer is reported again.
        if (next && next->due <= now) {
            *msg = MSG{next->window, WM_TIMER, next->id, 0};
            if (remove) next->due = now + next->period;   // a late loop gets one tick, not a burst
            return true;
        }
        if (!wait) return false;
        if (next) {
            // Sleeps at most until the soonest matching timer; a new message, mark or timer wakes
            // it earlier.
            queue->wake.wait_until(lock, next->due);
        } else {
            queue->wake.wait(lock);
        }
    }
}

}  // namespace

// On the owner thread the procedure is called directly; otherwise the message is queued to the
// owner while this thread waits, handling messages sent to itself meanwhile, so two threads
// sending to each other do not deadlock. An unknown window gives 0.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Table& t = table();
    ThreadQueue* own = ownQueue();
    std::unique_lock lock(t.lock);
    auto found = t.windows.find(window);
    if (found == t.windows.end()) return 0;
    if (found->second.queue == own) {
        const win32::WindowProcedure procedure = found->second.procedure;
        lock.unlock();
        return procedure(window, message, wParam, lParam);
    }
    // The record may live on this stack because the function returns only after done is set, by
    // handleOneSent, removeWindowLocked or the owner's thread-end cleanup.
    SentMessage sent{MSG{window, message, wParam, lParam}, 0, false, own};
    found->second.queue->sent.push_back(&sent);
    found->second.queue->wake.notify_all();
    while (!sent.done) {
        if (!own->sent.empty()) {
            handleOneSent(t, own, lock);
            continue;
        }
        // Woken by answer() or by a message sent to this thread; done is rechecked either way.
        own->wake.wait(lock);
    }
    return sent.result;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Table& t = table();
    std::lock_guard lock(t.lock);
    auto found = t.windows.find(window);
    if (found == t.windows.end()) return FALSE;
    found->second.queue->posted.push_back(MSG{window, message, wParam, lParam});
    found->second.queue->wake.notify_all();
    return TRUE;
}

BOOL IsWindow(HWND window) {
    Table& t = table();
    std::lock_guard lock(t.lock);
    return t.windows.count(window) ? TRUE : FALSE;
}

// Only the owning thread may destroy a window; another thread gets FALSE.
BOOL DestroyWindow(HWND window) {
    Table& t = table();
    ThreadQueue* own = ownQueue();
    win32::WindowProcedure procedure;
    {
        std::lock_guard lock(t.lock);
        auto found = t.windows.find(window);
        if (found == t.windows.end() || found->second.queue != own) return FALSE;
        procedure = found->second.procedure;
    }
    // Called unlocked with the window still in the table, so the procedure may still use its id.
    procedure(window, WM_DESTROY, 0, 0);
    std::lock_guard lock(t.lock);
    removeWindowLocked(t, window);
    return TRUE;
}

// Only sets the mark, ignoring the rectangle and erase flag, so repeated calls coalesce into one
// WM_PAINT.
BOOL InvalidateRect(HWND window, const void* /*rect*/, BOOL /*erase*/) {
    Table& t = table();
    std::lock_guard lock(t.lock);
    auto found = t.windows.find(window);
    if (found == t.windows.end()) return FALSE;
    found->second.needsPaint = true;
    found->second.queue->wake.notify_all();
    return TRUE;
}

BOOL ValidateRect(HWND window, const void* /*rect*/) {
    Table& t = table();
    std::lock_guard lock(t.lock);
    auto found = t.windows.find(window);
    if (found == t.windows.end()) return FALSE;
    found->second.needsPaint = false;
    return TRUE;
}

// Paints synchronously through SendMessage only when marked, after dropping the lock; an unmarked
// window returns TRUE without a call.
BOOL UpdateWindow(HWND window) {
    {
        Table& t = table();
        std::lock_guard lock(t.lock);
        auto found = t.windows.find(window);
        if (found == t.windows.end()) return FALSE;
        if (!found->second.needsPaint) return TRUE;
    }
    SendMessage(window, WM_PAINT, 0, 0);
    return TRUE;
}

// Setting a window and id pair again restarts that timer with the new period and keeps its tie
// order; returns id, or 0 for an unknown window.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse) {
    const SteadyClock::duration period = win32::PollPeriod(std::chrono::milliseconds(elapse));
    Table& t = table();
    std::lock_guard lock(t.lock);
    auto found = t.windows.find(window);
    if (found == t.windows.end()) return 0;
    ThreadQueue* queue = found->second.queue;
    const auto due = SteadyClock::now() + period;
    auto existing = std::find_if(queue->timers.begin(), queue->timers.end(),
                                 [&](const Timer& timer) { return timer.window == window && timer.id == id; });
    if (existing != queue->timers.end()) {
        existing->period = period;
        existing->due = due;
    } else {
        queue->timers.push_back(Timer{window, id, period, due, t.nextTimerOrder++});
    }
    queue->wake.notify_all();
    return id;
}

// No wake is needed: a loop waiting for the removed timer wakes at its old due time, finds nothing
// and waits again.
BOOL KillTimer(HWND window, UINT_PTR id) {
    Table& t = table();
    std::lock_guard lock(t.lock);
    auto found = t.windows.find(window);
    if (found == t.windows.end()) return FALSE;
    auto& timers = found->second.queue->timers;
    auto existing = std::find_if(timers.begin(), timers.end(),
                                 [&](const Timer& timer) { return timer.window == window && timer.id == id; });
    if (existing == timers.end()) return FALSE;
    timers.erase(existing);
    return TRUE;
}

BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last) {
    nextMessage(msg, window, first, last, true, true);
    return TRUE;
}

BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
    return nextMessage(msg, window, first, last, (remove & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

// The procedure is looked up under the lock and called without it; a window already gone yields 0
// and no call.
LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    win32::WindowProcedure procedure;
    {
        Table& t = table();
        std::lock_guard lock(t.lock);
        procedure = procedureLocked(t, msg->hwnd);
    }
    return procedure ? procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

namespace win32 {

// Binds the window to the calling thread's queue: only that thread's loop handles its messages,
// and only that thread may destroy it.
HWND CreateThreadWindow(WindowProcedure procedure) {
    Table& t = table();
    ThreadQueue* queue = ownQueue();
    std::lock_guard lock(t.lock);
    const HWND id = t.nextId++;
    t.windows.emplace(id, Window{std::move(procedure), queue, false});
    return id;
}

}  // namespace win32
