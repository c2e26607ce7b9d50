// Direct3D 12 layer: Win32 events over a mutex and a condition variable.
// vkd3d 1.2's own timed wait is not implemented, so fences signal these
// through the instance's signal callback instead.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "External/D3D12/D3D12.h"
#include "External/D3D12/D3D12Internal.h"
#include "External/Win32/Handles.h"

namespace d3d12layer
{
namespace
{
struct Event
{
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    bool manualReset = false;
};

// Shared, so that a wait or a late signal from vkd3d's fence thread keeps
// the event alive while CloseHandle runs on another thread.
struct EventTable
{
    std::mutex mutex;
    std::unordered_map<HANDLE, std::shared_ptr<Event>> events;
};

EventTable& Events()
{
    static EventTable* table = new EventTable; // outlives static destruction: vkd3d's threads may signal late
    return *table;
}

std::shared_ptr<Event> Find(HANDLE handle)
{
    EventTable& table = Events();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.events.find(handle);
    return it == table.events.end() ? nullptr : it->second;
}

bool CloseEvent(HANDLE handle)
{
    EventTable& table = Events();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.events.erase(handle) != 0;
}

// SetEvent and ResetEvent: the event's state, and a wake-up when it is set.
BOOL SetSignalled(HANDLE handle, bool signalled)
{
    std::shared_ptr<Event> event = Find(handle);
    if (event == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(event->mutex);
        event->signalled = signalled;
    }
    if (signalled)
        event->changed.notify_all();
    return TRUE;
}
} // namespace

HRESULT SignalEvent(HANDLE event) { return ::SetEvent(event) ? S_OK : E_INVALIDARG; }
} // namespace d3d12layer

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, LPCSTR) noexcept
{
    try
    {
        auto event = std::make_shared<d3d12layer::Event>();
        event->manualReset = manualReset != FALSE;
        event->signalled = initialState != FALSE;
        Win32RegisterHandleCloser(d3d12layer::CloseEvent);
        d3d12layer::EventTable& table = d3d12layer::Events();
        std::lock_guard<std::mutex> lock(table.mutex);
        HANDLE handle = event.get();
        table.events.emplace(handle, std::move(event));
        return handle;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL SetEvent(HANDLE handle) noexcept { return d3d12layer::SetSignalled(handle, true); }

BOOL ResetEvent(HANDLE handle) noexcept { return d3d12layer::SetSignalled(handle, false); }

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) noexcept
{
    std::shared_ptr<d3d12layer::Event> event = d3d12layer::Find(handle);
    if (event == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(event->mutex);
    auto isSignalled = [&event] { return event->signalled; };
    if (milliseconds == INFINITE)
        event->changed.wait(lock, isSignalled);
    else if (!event->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), isSignalled))
        return WAIT_TIMEOUT;
    if (!event->manualReset)
        event->signalled = false;
    return WAIT_OBJECT_0;
}
