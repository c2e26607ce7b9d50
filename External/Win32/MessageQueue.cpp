// Win32 layer: the process's message queue, sent and posted messages, the
// default window procedure, the signal-safe wake-up and the headless back
// end's injected events (see Window.h for what is real and what is faked).
//
// A blocked GetMessageW waits in poll on one eventfd. A post writes to it only
// while the loop is waiting (a flag under the queue's lock, so no post can
// slip between the loop's last look and its wait); quits, injections and
// raised signal slots always write. The loop reads the descriptor after
// every wait, and before a look only when a write was announced, so an idle
// queue costs no system call per message.
#include "External/Win32/Window.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "External/Win32/WaitSource.h"
#include "External/Win32/WindowState.h"
#include "External/Win32/X11Hooks.h"

namespace win32
{
// While this is negative there is nothing to write to, and Wake returns without raising the
// pending flag.
std::atomic<int> g_WakeDescriptor{ -1 };
// Raised by Wake and cleared by DrainWake, so several wakes between two looks cost a single read.
std::atomic<bool> g_WakePending{ false };

// Also runs inside signal handlers, through Win32RaiseSignalMessage. It must stay limited to
// atomics and write: a mutex or an allocation here could deadlock the interrupted thread.
void Wake()
{
    int descriptor = g_WakeDescriptor.load(std::memory_order_acquire);
    if (descriptor < 0)
        return;
    g_WakePending.store(true, std::memory_order_release);
    uint64_t one = 1;
    // A full counter (never in practice) still leaves the loop awake.
    ssize_t written = write(descriptor, &one, sizeof(one));
    (void)written;
}

namespace
{
// One flag per slot, not a count: a slot raised twice before CollectSignals runs yields one
// message.
std::atomic<bool> g_SignalRaised[kWin32SignalSlots];
static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers may only touch lock-free atomics");

// Retries only when a signal interrupts the read; any other outcome ends it, since the bytes
// themselves are of no interest.
void ReadWake()
{
    int descriptor = g_WakeDescriptor.load(std::memory_order_acquire);
    uint64_t value;
    while (descriptor >= 0 && read(descriptor, &value, sizeof(value)) < 0 && errno == EINTR)
    {
    }
}

void DrainWake()
{
    if (g_WakePending.exchange(false, std::memory_order_acq_rel))
        ReadWake();
}

// A counter left set by a write announced before the last drain makes the
// poll return at once; the read after it clears that.
// With a display, the X connection is waited on too; events Xlib already
// read into its queue would never wake the poll, so they end the wait first.
// A device-change source is waited on as well; its handler runs here, on
// the waiting thread, outside the queue's lock.
std::atomic<int> g_DeviceWaitDescriptor{ -1 };
std::atomic<void (*)()> g_DeviceWaitReady{ nullptr };

void WaitForWake()
{
    int connection = X11ConnectionDescriptor();
    if (connection >= 0 && X11EventsQueued())
        return;
    const int device = g_DeviceWaitDescriptor.load(std::memory_order_acquire);
    // poll skips entries with a negative descriptor and leaves their revents at 0, so a missing
    // display or device source needs no separate array.
    pollfd entries[3] = { { g_WakeDescriptor.load(std::memory_order_acquire), POLLIN, 0 },
                          { connection, POLLIN, 0 },
                          { device, POLLIN, 0 } };
    while (poll(entries, 3, -1) < 0 && errno == EINTR)
    {
    }
    if (entries[0].revents != 0)
        ReadWake();
    // The handler is loaded again after the wait, because it may have been cleared while poll was
    // blocked.
    if (device >= 0 && entries[2].revents != 0)
        if (void (*ready)() = g_DeviceWaitReady.load(std::memory_order_acquire))
            ready();
}

// A null window accepts messages of every window and those without one; a given window excludes
// the latter. The range includes both ends, and 0 to 0 means no range at all: 0x100 to 0x108 takes
// 0x104, but not 0x10F.
bool Matches(const MSG& message, HWND window, UINT minMessage, UINT maxMessage)
{
    if (window != nullptr && message.hwnd != window)
        return false;
    if (minMessage == 0 && maxMessage == 0)
        return true;
    return message.message >= minMessage && message.message <= maxMessage;
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG m = {};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = MessageTime();
    return m;
}

// Posts the messages of raised signal slots (caller holds the mutex).
void CollectSignals(State& state)
{
    for (int slot = 0; slot < kWin32SignalSlots; ++slot)
    {
        // A plain load first: the locked exchange only for a raised slot.
        if (!g_SignalRaised[slot].load(std::memory_order_acquire) || !g_SignalRaised[slot].exchange(false, std::memory_order_acq_rel))
            continue;
        // The raised flag is already cleared here, so a raise for a free slot or for a window that
        // is gone is dropped, not kept for later.
        const SignalSlot& s = state.signalSlots[slot];
        if (!s.used)
            continue;
        if (s.window != nullptr && FindWindow(state, s.window) == nullptr)
            continue;
        state.queue.push_back(MakeMessage(s.window, s.message, s.wParam, s.lParam));
    }
}

// The size asked for is the client area's; the tracking limits bound the
// window rectangle, frame included.
void DeliverResize(HWND window, int clientWidth, int clientHeight)
{
    MINMAXINFO info = {};
    // Defaults for a procedure that leaves the structure alone: no minimum, and a maximum of 32767
    // each way.
    info.ptMaxTrackSize = { 0x7FFF, 0x7FFF };
    // Called without the lock: the procedure may post messages or call other functions that take
    // the same non-recursive mutex.
    CallProcedure(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Looked up only after the call above, since the procedure may have destroyed the window;
        // then no WM_SIZE follows.
        WindowObject* object = FindWindow(state, window);
        if (object == nullptr)
            return;
        const RECT& frame = object->frame;
        // With a frame of 8 on each side, a client width of 800 asks for 816; a minimum of 900
        // raises that to 900. The maximum is applied afterwards, so it wins over a larger minimum,
        // and a maximum of 0 or less sets no limit.
        int width = std::max<int>(clientWidth + frame.left + frame.right, info.ptMinTrackSize.x);
        int height = std::max<int>(clientHeight + frame.top + frame.bottom, info.ptMinTrackSize.y);
        if (info.ptMaxTrackSize.x > 0)
            width = std::min<int>(width, info.ptMaxTrackSize.x);
        if (info.ptMaxTrackSize.y > 0)
            height = std::min<int>(height, info.ptMaxTrackSize.y);
        // The top left corner stays put, and the rectangle never gets a negative size.
        object->rect.right = object->rect.left + std::max(width, 0);
        object->rect.bottom = object->rect.top + std::max(height, 0);
        object->minimized = false;
        object->needsPaint = true;
        // Read back from the clamped rectangle, so that WM_SIZE reports the size the window really
        // got and not the one asked for.
        clientWidth = ClientWidth(*object);
        clientHeight = ClientHeight(*object);
    }
    CallProcedure(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(clientWidth), static_cast<WORD>(clientHeight)));
    CallProcedure(window, WM_EXITSIZEMOVE, 0, 0);
}

// Delivers what was injected, in order; keys become posted messages.
void DeliverInjected()
{
    State& state = GetState();
    // Takes one event per pass, so the lock is free while a procedure runs. Events that a
    // procedure injects are delivered by this same loop before it returns.
    for (;;)
    {
        InjectedEvent event;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            if (state.injected.empty())
                return;
            event = state.injected.front();
            state.injected.pop_front();
            // An event whose window no longer exists is discarded.
            if (FindWindow(state, event.window) == nullptr)
                continue;
            if (event.kind == InjectedEvent::kKey)
            {
                std::u16string text;
                const LPARAM lParam = QueueKey(state, event, text);
                // flag1 is down and flag2 is alt, as set by Win32HeadlessKey: a press with alt
                // becomes WM_SYSKEYDOWN, a release without it WM_KEYUP.
                UINT message = event.flag1 ? (event.flag2 ? WM_SYSKEYDOWN : WM_KEYDOWN) : (event.flag2 ? WM_SYSKEYUP : WM_KEYUP);
                QueuedMessage queued(MakeMessage(event.window, message, event.key, lParam));
                queued.hasText = true;
                // The text is worked out now, in queue order, and travels with the key message.
                queued.text = std::move(text);
                state.queue.push_back(std::move(queued));
                continue;
            }
            if (event.kind == InjectedEvent::kPost)
            {
                WPARAM wParam = event.wParam;
                // The message queued is the number returned here, which need not be the injected
                // one.
                const UINT message = QueueMouseMessage(state, event.window, event.message, wParam, event.lParam);
                state.queue.push_back(QueuedMessage(MakeMessage(event.window, message, wParam, event.lParam), event.extraInfo));
                continue;
            }
            // Updated before WM_ACTIVATE is sent, so the procedure already finds the new minimized
            // state.
            if (event.kind == InjectedEvent::kActivate)
                FindWindow(state, event.window)->minimized = event.flag2;
        }
        switch (event.kind)
        {
        case InjectedEvent::kActivate:
            // The low word tells active from inactive, the high word whether the window is
            // minimized.
            CallProcedure(event.window, WM_ACTIVATE, MAKEWPARAM(event.flag1 ? WA_ACTIVE : WA_INACTIVE, event.flag2 ? 1 : 0), 0);
            break;
        case InjectedEvent::kClose: CallProcedure(event.window, WM_CLOSE, 0, 0); break;
        case InjectedEvent::kResize: DeliverResize(event.window, event.width, event.height); break;
        // Both were turned into queue entries under the lock above and never get this far.
        case InjectedEvent::kKey:
        case InjectedEvent::kPost: break;
        }
    }
}

// Keeps the outcomes apart that GetMessageW and PeekMessageW translate differently into their BOOL
// results.
enum TakeResult
{
    kTookMessage,
    kTookQuit,
    kBadFilter,
    kNothing
};

// The one retrieval path behind GetMessageW and PeekMessageW. Each pass first delivers outside
// events, then looks in fixed order: queued messages, a pending quit, painting. With wait set it
// sleeps and starts over until one of them answers.
TakeResult Take(MSG* out, HWND window, UINT minMessage, UINT maxMessage, bool remove, bool wait)
{
    State& state = GetState();
    for (;;)
    {
        // Drained before the look, never after it: a wake arriving from here on stays recorded and
        // ends the next wait, while a later drain could swallow the wake for work this pass did
        // not see.
        DrainWake();
        X11PumpEvents();
        // Must run before the lock is taken, since it locks the mutex itself and calls window
        // procedures.
        DeliverInjected();
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            // The loop is awake again, so posts can skip the write to the descriptor.
            state.waiting = false;
            CollectSignals(state);
            // Tested on every pass, so a wait on a window that is destroyed meanwhile ends with an
            // error at the next wake.
            if (window != nullptr && !IsLiveWindow(state, window))
                return kBadFilter;
            for (auto it = state.queue.begin(); it != state.queue.end(); ++it)
            {
                if (!Matches(*it, window, minMessage, maxMessage))
                    continue;
                *out = *it;
                // Has to come before the erase, which invalidates the iterator.
                MessageTaken(state, *it);
                if (remove)
                    state.queue.erase(it);
                return kTookMessage;
            }
            // Reached only when no queued message matches, so messages posted before the quit are
            // still handed out first. The filter is not applied: a quit comes through whatever
            // window or range was asked for.
            if (state.quitPending)
            {
                *out = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(state.quitCode), 0);
                // A peek that does not remove leaves the quit pending for the next call.
                if (remove)
                    state.quitPending = false;
                return kTookQuit;
            }
            // Painting comes last and stays until the window is validated.
            std::thread::id self = std::this_thread::get_id();
            // Chooses among the calling thread's own visible windows the one with the lowest order
            // value.
            WindowObject* paint = nullptr;
            for (auto& [handle, object] : state.windows)
                if (object->needsPaint && object->visible && !object->destroying && object->owner == self &&
                    (paint == nullptr || object->order < paint->order))
                    paint = object.get();
            if (paint != nullptr)
            {
                // Made up on the spot and never queued, so remove has no effect on it; needsPaint
                // stays set, and the same message returns until something validates the window.
                MSG m = MakeMessage(paint->handle, WM_PAINT, 0, 0);
                if (Matches(m, window, minMessage, maxMessage))
                {
                    *out = m;
                    return kTookMessage;
                }
            }
            // Set under the same lock as the look. A post that gets the lock next sees it and
            // writes to the descriptor, so the poll returns at once even if it had not started
            // yet.
            state.waiting = wait;
        }
        if (!wait)
            return kNothing;
        WaitForWake();
    }
}

} // namespace

// Callable from any thread; the event is delivered by whichever thread next runs Take. If memory
// runs out the event is dropped without notice to the caller.
void Inject(const InjectedEvent& event)
{
    try
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.injected.push_back(event);
    }
    catch (...)
    {
        return;
    }
    Wake();
}
} // namespace win32

// Calls the procedure directly, past the queue, and only on the thread that owns the window. From
// another thread nothing is delivered and the result is 0 with ERROR_ACCESS_DENIED.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    const bool own = win32::WithWindow(window, false, [](win32::WindowObject& object) {
        if (object.owner == std::this_thread::get_id())
            return true;
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    });
    if (!own)
        return 0;
    return win32::CallProcedure(window, message, wParam, lParam);
}

// The flags and the time limit are not used: on the owner's thread the call runs to its end, on
// any other it fails at once with ERROR_TIMEOUT. The return value tells only whether it was
// delivered; the procedure's answer goes to result.
LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT, ULONG_PTR* result) noexcept
{
    const bool own = win32::WithWindow(window, false, [](win32::WindowObject& object) {
        if (object.owner == std::this_thread::get_id())
            return true;
        SetLastError(ERROR_TIMEOUT);
        return false;
    });
    if (!own)
        return 0;
    LRESULT answer = win32::CallProcedure(window, message, wParam, lParam);
    if (result)
        *result = static_cast<ULONG_PTR>(answer);
    return 1;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    bool wake = false;
    try
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (window != nullptr && !win32::IsLiveWindow(state, window))
            return FALSE;
        state.queue.push_back(win32::MakeMessage(window, message, wParam, lParam));
        // Copied under the lock and acted on after it, so the woken thread does not run straight
        // into a mutex still held here.
        wake = state.waiting;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (wake)
        win32::Wake();
    return TRUE;
}

void PostQuitMessage(int exitCode) noexcept
{
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // A flag and not a queue entry: a second call before the quit is taken just replaces the
        // exit code.
        state.quitPending = true;
        state.quitCode = exitCode;
    }
    win32::Wake();
}

// Has three results despite the BOOL: TRUE for a message, FALSE for WM_QUIT, -1 for an error. A
// loop that tests only for non-zero would go on after an error with an unfilled message.
BOOL GetMessageW(MSG* message, HWND window, UINT minMessage, UINT maxMessage) noexcept
{
    if (message == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    try
    {
        switch (win32::Take(message, window, minMessage, maxMessage, true, true))
        {
        case win32::kTookMessage: return TRUE;
        case win32::kTookQuit: return FALSE;
        default: return -1;
        }
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
}

BOOL PeekMessageW(MSG* message, HWND window, UINT minMessage, UINT maxMessage, UINT removeFlags) noexcept
{
    if (message == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try
    {
        win32::TakeResult result = win32::Take(message, window, minMessage, maxMessage, (removeFlags & PM_REMOVE) != 0, false);
        // Unlike GetMessageW, a quit counts as TRUE here, so the caller has to look for WM_QUIT
        // itself. A window that is not live gives FALSE, just like an empty queue.
        return result == win32::kTookMessage || result == win32::kTookQuit;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

LRESULT DispatchMessageW(const MSG* message) noexcept
{
    // Messages without a window, WM_QUIT among them, have no procedure to go to. The others pass
    // through SendMessageW and so its check of the owning thread.
    if (message == nullptr || message->hwnd == nullptr)
        return 0;
    return SendMessageW(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM lParam) noexcept
{
    switch (message)
    {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    // Without this a window that does not handle WM_PAINT would get it again from every look at an
    // otherwise empty queue.
    case WM_PAINT: ValidateRect(window, nullptr); return 0;
    case WM_WINDOWPOSCHANGED:
    {
        const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (pos == nullptr)
            return 0;
        // Both name the client area: its origin and its size, the frame left out.
        RECT frame{};
        RECT client{};
        {
            // The sizes are copied under the lock, which is released before the procedure is
            // called below. For an unknown window they stay 0.
            win32::State& state = win32::GetState();
            std::lock_guard<std::mutex> lock(state.mutex);
            if (win32::WindowObject* object = win32::FindWindow(state, window))
            {
                frame = object->frame;
                client.right = win32::ClientWidth(*object);
                client.bottom = win32::ClientHeight(*object);
            }
        }
        // pos holds the window's outer corner: x = 100 with a left frame of 8 is reported as 108.
        if (!(pos->flags & SWP_NOMOVE))
            win32::CallProcedure(window, WM_MOVE, 0,
                                 MAKELPARAM(static_cast<WORD>(pos->x + frame.left), static_cast<WORD>(pos->y + frame.top)));
        if (!(pos->flags & SWP_NOSIZE))
            win32::CallProcedure(window, WM_SIZE, IsIconic(window) ? SIZE_MINIMIZED : SIZE_RESTORED,
                                 MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
        return 0;
    }
    default: return 0;
    }
}

// Returns the first free slot, or -1 when all are taken. The message is stored beforehand because
// a signal handler cannot lock the queue to build one.
int Win32RegisterSignalMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (int slot = 0; slot < kWin32SignalSlots; ++slot)
    {
        win32::SignalSlot& s = state.signalSlots[slot];
        if (s.used)
            continue;
        s = { true, window, message, wParam, lParam };
        // Clears a raise that arrived while the slot was free, which would otherwise post the new
        // message at once.
        win32::g_SignalRaised[slot].store(false, std::memory_order_release);
        return slot;
    }
    return -1;
}

void Win32UnregisterSignalMessage(int slot) noexcept
{
    if (slot < 0 || slot >= kWin32SignalSlots)
        return;
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.signalSlots[slot] = win32::SignalSlot();
    win32::g_SignalRaised[slot].store(false, std::memory_order_release);
}

void Win32RaiseSignalMessage(int slot) noexcept
{
    if (slot < 0 || slot >= kWin32SignalSlots)
        return;
    // The write in Wake may change errno, and the code that the signal interrupted may be about to
    // read it.
    int savedErrno = errno;
    // Raised before the wake, so that a loop woken by it finds the slot set.
    win32::g_SignalRaised[slot].store(true, std::memory_order_release);
    win32::Wake();
    errno = savedErrno;
}

void Win32HeadlessActivate(HWND window, bool active, bool minimized) noexcept
{
    win32::Inject(win32::InjectedEvent(win32::InjectedEvent::kActivate, window, active, minimized, 0, 0, 0));
}

void Win32HeadlessRequestClose(HWND window) noexcept
{
    win32::Inject(win32::InjectedEvent(win32::InjectedEvent::kClose, window, false, false, 0, 0, 0));
}

void Win32HeadlessResize(HWND window, int width, int height) noexcept
{
    win32::Inject(win32::InjectedEvent(win32::InjectedEvent::kResize, window, false, false, width, height, 0));
}

void Win32HeadlessKey(HWND window, UINT virtualKey, bool down, bool alt) noexcept
{
    win32::Inject(win32::InjectedEvent(win32::InjectedEvent::kKey, window, down, alt, 0, 0, virtualKey));
}

void Win32SetDeviceWaitSource(int descriptor, void (*ready)()) noexcept
{
    // The handler is stored before the descriptor, so a waiter that sees the new descriptor also
    // sees its handler. A null handler switches the source off whatever the descriptor.
    win32::g_DeviceWaitReady.store(ready, std::memory_order_release);
    win32::g_DeviceWaitDescriptor.store(ready != nullptr ? descriptor : -1, std::memory_order_release);
}
