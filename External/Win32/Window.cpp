// Win32 layer: classes and window objects of the headless back end (see
// Window.h for what is real and what is faked).
#include "External/Win32/Window.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/eventfd.h>
#include <unistd.h>

#include "External/Win32/TextUnits.h"
#include "External/Win32/WindowState.h"
#include "External/Win32/X11Hooks.h"

namespace win32
{
extern std::atomic<int> g_WakeDescriptor;

State& GetState()
{
    static State* state = [] {
        g_WakeDescriptor.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC), std::memory_order_release);
        return new State();
    }();
    return *state;
}

WindowObject* FindWindow(State& state, HWND window)
{
    auto it = state.windows.find(window);
    return it == state.windows.end() ? nullptr : it->second.get();
}

void SetWindowFrame(HWND window, const RECT& frame)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    WindowObject* object = FindWindow(state, window);
    if (object == nullptr)
        return;
    const int width = ClientWidth(*object);
    const int height = ClientHeight(*object);
    object->frame = frame;
    object->rect.right = object->rect.left + frame.left + width + frame.right;
    object->rect.bottom = object->rect.top + frame.top + height + frame.bottom;
}

ATOM FindOrAddAtom(State& state, const std::u16string& name)
{
    std::u16string key = name;
    for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    auto it = state.atoms.find(key);
    if (it != state.atoms.end())
        return it->second;
    if (state.atomsExhausted)
        return 0;
    ATOM atom = state.nextAtom;
    if (atom == 0xFFFF)
        state.atomsExhausted = true;
    else
        ++state.nextAtom;
    state.atoms.emplace(key, atom);
    return atom;
}

LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = nullptr;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (WindowObject* object = FindWindow(state, window))
            proc = object->proc;
    }
    return proc ? proc(window, message, wParam, lParam) : 0;
}

void PurgeMessages(State& state, HWND window)
{
    state.queue.erase(std::remove_if(state.queue.begin(), state.queue.end(), [window](const MSG& m) { return m.hwnd == window; }),
                      state.queue.end());
}

DWORD MessageTime()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

namespace
{
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

bool IsAtomName(LPCWSTR name) { return reinterpret_cast<uintptr_t>(name) <= 0xFFFF; }

// The class a name or MAKEINTATOM names; caller holds the mutex.
WindowClass* FindClass(State& state, LPCWSTR name)
{
    if (name == nullptr)
        return nullptr;
    ATOM atom = 0;
    if (IsAtomName(name))
        atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    else
    {
        std::u16string key(name, WideLength(name));
        for (char16_t& c : key)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        auto it = state.atoms.find(key);
        if (it == state.atoms.end())
            return nullptr;
        atom = it->second;
    }
    auto it = state.classes.find(atom);
    return it == state.classes.end() ? nullptr : &it->second;
}

// As WithWindow, for a change that only the window's owner may make: another
// thread's window sets ERROR_WINDOW_OF_OTHER_THREAD and answers `error`.
template<class T, class Fn>
T WithOwnWindow(HWND window, T error, Fn&& fn)
{
    return WithWindow(window, error, [&](WindowObject& object) -> T {
        if (object.owner != std::this_thread::get_id())
        {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return error;
        }
        return fn(object);
    });
}

// Removes the window from every table once its destruction messages ran.
void ForgetWindow(HWND window)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.windows.find(window);
    if (it == state.windows.end())
        return;
    auto cls = state.classes.find(it->second->classAtom);
    if (cls != state.classes.end())
        --cls->second.windows;
    if (state.foreground == window)
        state.foreground = nullptr;
    for (SignalSlot& slot : state.signalSlots)
        if (slot.used && slot.window == window)
            slot.window = nullptr;
    state.windows.erase(it);
    PurgeMessages(state, window);
    ForgetInputWindow(state, window);
}

std::vector<HWND> ChildrenOf(HWND window)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<std::pair<uint64_t, HWND>> children;
    for (auto& [handle, object] : state.windows)
        if (object->parent == window && !object->destroying)
            children.emplace_back(object->order, handle);
    std::sort(children.begin(), children.end());
    std::vector<HWND> out;
    for (auto& child : children)
        out.push_back(child.second);
    return out;
}

void SendSize(HWND window)
{
    int width;
    int height;
    bool minimized;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        WindowObject* object = FindWindow(state, window);
        if (object == nullptr)
            return;
        width = ClientWidth(*object);
        height = ClientHeight(*object);
        minimized = object->minimized;
    }
    if (minimized)
        CallProcedure(window, WM_SIZE, SIZE_MINIMIZED, 0);
    else
        CallProcedure(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}
} // namespace
} // namespace win32

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) noexcept
{
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXW) || windowClass->lpfnWndProc == nullptr ||
        windowClass->lpszClassName == nullptr || win32::IsAtomName(windowClass->lpszClassName) || windowClass->lpszClassName[0] == 0 ||
        windowClass->cbWndExtra < 0 || windowClass->cbClsExtra < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (win32::FindClass(state, windowClass->lpszClassName) != nullptr)
        {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
        ATOM atom = win32::FindOrAddAtom(state, std::u16string(windowClass->lpszClassName, win32::WideLength(windowClass->lpszClassName)));
        if (atom == 0)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        win32::WindowClass& cls = state.classes[atom];
        cls.atom = atom;
        cls.proc = windowClass->lpfnWndProc;
        cls.style = windowClass->style;
        cls.windowExtra = windowClass->cbWndExtra;
        cls.windows = 0;
        return atom;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    win32::WindowClass* cls = win32::FindClass(state, className);
    if (cls == nullptr)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (cls->windows > 0)
    {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    state.classes.erase(cls->atom);
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent,
                     HMENU menu, HINSTANCE instance, LPVOID param) noexcept
{
    HWND handle = nullptr;
    try
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        win32::WindowClass* cls = win32::FindClass(state, className);
        if (cls == nullptr)
        {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (parent != nullptr && !win32::IsLiveWindow(state, parent))
            return nullptr;
        auto object = std::make_unique<win32::WindowObject>();
        handle = reinterpret_cast<HWND>(state.nextHandle);
        state.nextHandle += 4;
        object->handle = handle;
        object->classAtom = cls->atom;
        object->proc = cls->proc;
        object->style = style & ~(WS_VISIBLE | WS_MINIMIZE);
        object->exStyle = exStyle;
        if (windowName)
            object->title.assign(windowName, win32::WideLength(windowName));
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT)
        {
            width = win32::kDefaultWidth;
            height = win32::kDefaultHeight;
        }
        object->rect = { x, y, x + std::max(width, 0), y + std::max(height, 0) };
        object->parent = parent;
        object->instance = instance;
        object->id = reinterpret_cast<LONG_PTR>(menu);
        object->extra.assign(static_cast<size_t>(cls->windowExtra), 0);
        object->owner = std::this_thread::get_id();
        object->order = state.nextOrder++;
        state.windows.emplace(handle, std::move(object));
        ++cls->windows;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    CREATESTRUCTW create = {};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cx = width;
    create.cy = height;
    create.x = x;
    create.y = y;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    if (!win32::CallProcedure(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)))
    {
        win32::CallProcedure(handle, WM_NCDESTROY, 0, 0);
        win32::ForgetWindow(handle);
        return nullptr;
    }
    if (win32::CallProcedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1)
    {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!IsWindow(handle))
        return nullptr;
    win32::X11WindowCreated(handle);
    win32::SendSize(handle);
    win32::CallProcedure(handle, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    if (style & WS_MINIMIZE)
        ShowWindow(handle, SW_SHOWMINIMIZED);
    else if (style & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    return IsWindow(handle) ? handle : nullptr;
}

BOOL DestroyWindow(HWND window) noexcept
{
    enum class Step
    {
        kRefused,
        kUnderWay,
        kStarted
    };
    const Step step = win32::WithOwnWindow(window, Step::kRefused, [](win32::WindowObject& object) {
        // A procedure that destroys its window while it is being destroyed.
        if (object.destroying)
            return Step::kUnderWay;
        object.destroying = true;
        object.visible = false;
        return Step::kStarted;
    });
    if (step == Step::kRefused)
        return FALSE;
    if (step == Step::kUnderWay)
        return TRUE;
    win32::CallProcedure(window, WM_DESTROY, 0, 0);
    for (HWND child : win32::ChildrenOf(window))
        DestroyWindow(child);
    win32::CallProcedure(window, WM_NCDESTROY, 0, 0);
    win32::X11WindowDestroyed(window);
    win32::ForgetWindow(window);
    return TRUE;
}

BOOL IsWindow(HWND window) noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return win32::FindWindow(state, window) != nullptr;
}

BOOL IsWindowVisible(HWND window) noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    win32::WindowObject* object = win32::FindWindow(state, window);
    return object && object->visible;
}

BOOL IsIconic(HWND window) noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    win32::WindowObject* object = win32::FindWindow(state, window);
    return object && object->minimized;
}

HWND GetParent(HWND window) noexcept
{
    return win32::WithWindow(window, HWND(nullptr), [](win32::WindowObject& object) { return object.parent; });
}

BOOL ShowWindow(HWND window, int command) noexcept
{
    bool wasVisible = false, wasMinimized = false;
    const bool own = win32::WithOwnWindow(window, false, [&](win32::WindowObject& object) {
        wasVisible = object.visible;
        wasMinimized = object.minimized;
        return true;
    });
    if (!own)
        return FALSE;
    bool visible = wasVisible, minimized = wasMinimized;
    switch (command)
    {
    case SW_HIDE: visible = false; break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: visible = minimized = true; break;
    case SW_SHOWNORMAL:
    case SW_SHOWMAXIMIZED:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        visible = true;
        minimized = false;
        break;
    default: visible = true; break;
    }
    if (visible != wasVisible)
        win32::CallProcedure(window, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        win32::WindowObject* object = win32::FindWindow(state, window);
        if (object == nullptr)
            return wasVisible;
        object->visible = visible;
        object->minimized = minimized;
        if (visible && !wasVisible)
            object->needsPaint = true;
    }
    if (visible != wasVisible || minimized != wasMinimized)
        win32::X11WindowShown(window, visible, minimized);
    if (minimized != wasMinimized)
        win32::SendSize(window);
    return wasVisible;
}

BOOL UpdateWindow(HWND window) noexcept
{
    bool paint = false;
    const bool own = win32::WithOwnWindow(window, false, [&](win32::WindowObject& object) {
        paint = object.needsPaint && object.visible;
        return true;
    });
    if (!own)
        return FALSE;
    if (paint)
        win32::CallProcedure(window, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) noexcept
{
    WINDOWPOS pos = { window, insertAfter, x, y, width, height, flags };
    const bool own = win32::WithOwnWindow(window, false, [&](win32::WindowObject& object) {
        if (flags & SWP_NOMOVE)
        {
            pos.x = object.rect.left;
            pos.y = object.rect.top;
        }
        if (flags & SWP_NOSIZE)
        {
            pos.cx = object.rect.right - object.rect.left;
            pos.cy = object.rect.bottom - object.rect.top;
        }
        return true;
    });
    if (!own)
        return FALSE;
    win32::CallProcedure(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    bool showChange = false, show = false;
    RECT placed = {};
    bool moved = false, sized = false;
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        win32::WindowObject* object = win32::FindWindow(state, window);
        if (object == nullptr)
            return FALSE;
        RECT old = object->rect;
        RECT rect = { pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0) };
        if (pos.flags & SWP_NOMOVE)
            rect = { old.left, old.top, old.left + (rect.right - rect.left), old.top + (rect.bottom - rect.top) };
        if (pos.flags & SWP_NOSIZE)
            rect = { rect.left, rect.top, rect.left + (old.right - old.left), rect.top + (old.bottom - old.top) };
        pos.flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
        if (rect.left == old.left && rect.top == old.top)
            pos.flags |= SWP_NOMOVE;
        if (rect.right - rect.left == old.right - old.left && rect.bottom - rect.top == old.bottom - old.top)
            pos.flags |= SWP_NOSIZE;
        else
            object->needsPaint = true;
        object->rect = rect;
        pos.x = rect.left;
        pos.y = rect.top;
        pos.cx = rect.right - rect.left;
        pos.cy = rect.bottom - rect.top;
        placed = rect;
        moved = (pos.flags & SWP_NOMOVE) == 0;
        sized = (pos.flags & SWP_NOSIZE) == 0;
        if ((pos.flags & SWP_SHOWWINDOW) && !object->visible)
            showChange = show = true;
        else if ((pos.flags & SWP_HIDEWINDOW) && object->visible)
            showChange = true;
    }
    win32::X11WindowPlaced(window, (flags & SWP_NOZORDER) ? HWND(nullptr) : insertAfter, placed, moved, sized);
    if (showChange)
        ShowWindow(window, show ? SW_SHOWNA : SW_HIDE);
    win32::CallProcedure(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) noexcept
{
    return win32::WithWindow(window, FALSE, [rect](win32::WindowObject& object) {
        if (rect == nullptr)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *rect = object.rect;
        return TRUE;
    });
}

BOOL GetClientRect(HWND window, RECT* rect) noexcept
{
    return win32::WithWindow(window, FALSE, [rect](win32::WindowObject& object) {
        if (rect == nullptr)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *rect = { 0, 0, win32::ClientWidth(object), win32::ClientHeight(object) };
        return TRUE;
    });
}

BOOL ClientToScreen(HWND window, POINT* point) noexcept
{
    if (point == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    win32::WindowObject* object = win32::FindWindow(state, window);
    if (object == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    LONG x = point->x;
    LONG y = point->y;
    // A child's rectangle is in its parent's client coordinates.
    for (; object != nullptr; object = object->parent != nullptr ? win32::FindWindow(state, object->parent) : nullptr)
    {
        x += object->rect.left + object->frame.left;
        y += object->rect.top + object->frame.top;
    }
    point->x = x;
    point->y = y;
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) noexcept
{
    return win32::WithWindow(window, FALSE, [](win32::WindowObject& object) {
        object.needsPaint = true;
        win32::Wake();
        return TRUE;
    });
}

BOOL ValidateRect(HWND window, const RECT*) noexcept
{
    return win32::WithWindow(window, FALSE, [](win32::WindowObject& object) {
        object.needsPaint = false;
        return TRUE;
    });
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) noexcept
{
    try
    {
        std::u16string title;
        BOOL done = win32::WithWindow(window, FALSE, [text, &title](win32::WindowObject& object) {
            object.title.assign(text ? text : u"", win32::WideLength(text));
            title = object.title;
            return TRUE;
        });
        if (done)
            win32::X11WindowTitled(window, title);
        return done;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

int GetWindowTextW(HWND window, LPWSTR buffer, int count) noexcept
{
    return win32::WithWindow(window, 0, [buffer, count](win32::WindowObject& object) {
        if (buffer == nullptr || count <= 0)
            return 0;
        int n = std::min<int>(count - 1, static_cast<int>(object.title.size()));
        std::copy_n(object.title.data(), n, buffer);
        buffer[n] = 0;
        return n;
    });
}

int GetWindowTextLengthW(HWND window) noexcept
{
    return win32::WithWindow(window, 0, [](win32::WindowObject& object) { return static_cast<int>(object.title.size()); });
}

namespace win32
{
namespace
{
// The field an index names; null with the last error set when none.
LONG_PTR* WindowField(WindowObject* object, int index, LONG_PTR& scratch)
{
    switch (index)
    {
    case GWLP_USERDATA: return &object->userData;
    case GWLP_ID: return &object->id;
    case GWLP_WNDPROC: scratch = reinterpret_cast<LONG_PTR>(object->proc); return &scratch;
    case GWLP_HINSTANCE: scratch = reinterpret_cast<LONG_PTR>(object->instance); return &scratch;
    case GWL_STYLE:
        scratch = static_cast<LONG_PTR>(object->style | (object->visible ? WS_VISIBLE : 0) | (object->minimized ? WS_MINIMIZE : 0));
        return &scratch;
    case GWL_EXSTYLE: scratch = static_cast<LONG_PTR>(object->exStyle); return &scratch;
    default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= object->extra.size())
        {
            memcpy(&scratch, object->extra.data() + index, sizeof(LONG_PTR));
            return &scratch;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return nullptr;
    }
}
} // namespace
} // namespace win32

LONG_PTR GetWindowLongPtrW(HWND window, int index) noexcept
{
    return win32::WithWindow(window, LONG_PTR(0), [index](win32::WindowObject& object) -> LONG_PTR {
        LONG_PTR scratch = 0;
        LONG_PTR* field = win32::WindowField(&object, index, scratch);
        if (field == nullptr)
            return 0;
        SetLastError(ERROR_SUCCESS);
        return *field;
    });
}

static LONG_PTR SetWindowLongPtrUnlocked(HWND window, int index, LONG_PTR value) noexcept;

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) noexcept
{
    LONG_PTR previous = SetWindowLongPtrUnlocked(window, index, value);
    if (index == GWL_STYLE && GetLastError() == ERROR_SUCCESS)
        win32::X11WindowStyled(window);
    return previous;
}

static LONG_PTR SetWindowLongPtrUnlocked(HWND window, int index, LONG_PTR value) noexcept
{
    return win32::WithWindow(window, LONG_PTR(0), [index, value](win32::WindowObject& object) -> LONG_PTR {
        LONG_PTR scratch = 0;
        LONG_PTR* field = win32::WindowField(&object, index, scratch);
        if (field == nullptr)
            return 0;
        LONG_PTR previous = *field;
        switch (index)
        {
        case GWLP_USERDATA:
        case GWLP_ID: *field = value; break;
        case GWLP_WNDPROC:
            if (value == 0)
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            object.proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_HINSTANCE: object.instance = reinterpret_cast<HINSTANCE>(value); break;
        case GWL_STYLE: object.style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE); break;
        case GWL_EXSTYLE: object.exStyle = static_cast<DWORD>(value); break;
        default: memcpy(object.extra.data() + index, &value, sizeof(LONG_PTR)); break;
        }
        SetLastError(ERROR_SUCCESS);
        return previous;
    });
}

BOOL SetForegroundWindow(HWND window) noexcept
{
    win32::State& state = win32::GetState();
    std::unique_lock<std::mutex> lock(state.mutex);
    if (win32::FindWindow(state, window) == nullptr)
        return FALSE;
    state.foreground = window;
    lock.unlock();
    win32::X11WindowFocused(window);
    return TRUE;
}

HWND GetForegroundWindow() noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.foreground;
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM parameter) noexcept
{
    if (callback == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::pair<uint64_t, HWND>> topLevel;
    try
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (auto& [handle, object] : state.windows)
            if (object->parent == nullptr && !object->destroying)
                topLevel.emplace_back(object->order, handle);
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::sort(topLevel.begin(), topLevel.end());
    for (auto& entry : topLevel)
        if (IsWindow(entry.second) && !callback(entry.second, parameter))
            break;
    return TRUE;
}

UINT RegisterWindowMessageA(LPCSTR name) noexcept
{
    if (name == nullptr || name[0] == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try
    {
        win32::State& state = win32::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        ATOM atom = win32::FindOrAddAtom(state, win32::ToUTF16(name));
        if (atom == 0)
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return atom;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

UINT timeBeginPeriod(UINT) noexcept { return TIMERR_NOERROR; }

UINT timeEndPeriod(UINT) noexcept { return TIMERR_NOERROR; }

int ShowCursor(BOOL show) noexcept
{
    win32::State& state = win32::GetState();
    int count = 0;
    bool crossed = false;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        const bool before = state.cursorCount >= 0;
        state.cursorCount += show ? 1 : -1;
        count = state.cursorCount;
        crossed = before != (count >= 0);
    }
    if (crossed)
        win32::X11CursorShown(count >= 0);
    return count;
}

BOOL ClipCursor(const RECT* rect) noexcept
{
    win32::State& state = win32::GetState();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.cursorClipped = rect != nullptr;
        if (rect)
            state.cursorClip = *rect;
    }
    win32::X11CursorClipped(rect);
    return TRUE;
}

BOOL SetCursorPos(int x, int y) noexcept
{
    win32::State& state = win32::GetState();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // A clip holds the pointer, as the system would.
        if (state.cursorClipped)
        {
            x = std::clamp<int>(x, state.cursorClip.left, std::max(state.cursorClip.left, state.cursorClip.right - 1));
            y = std::clamp<int>(y, state.cursorClip.top, std::max(state.cursorClip.top, state.cursorClip.bottom - 1));
        }
        state.cursorPos = { x, y };
    }
    win32::X11CursorMoved(x, y);
    return TRUE;
}

BOOL GetCursorPos(POINT* point) noexcept
{
    if (point == nullptr)
        return FALSE;
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    *point = state.cursorPos;
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) noexcept
{
    win32::State& state = win32::GetState();
    HCURSOR previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        previous = state.cursor;
        state.cursor = cursor;
    }
    if (previous != cursor)
        win32::X11CursorSet(cursor);
    return previous;
}

HCURSOR GetCursor() noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.cursor;
}

int Win32TestWindowCount() noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return static_cast<int>(state.windows.size());
}

int Win32TestCursorCount() noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.cursorCount;
}

bool Win32TestCursorClip(RECT* clip) noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (clip != nullptr)
        *clip = state.cursorClip;
    return state.cursorClipped;
}

int Win32TestClassCount() noexcept
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return static_cast<int>(state.classes.size());
}
