/*
 * Counts references to native event records in one map keyed by address, which doubles as the list
 * of valid addresses. Create enters a record, Retain and Release move its count, and the last
 * Release removes and frees it, with each map access under one lock.
 */
#include "Runtime/IMGUI/Module/GUIEventRegistry.h"

#include <mutex>
#include <unordered_map>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Input/InputEvent.h"

namespace guieventregistry
{
std::mutex& Lock()
{
    static std::mutex s_Lock;
    return s_Lock;
}
// Never destroyed: finalizers may still release records while the process exits.
std::unordered_map<const InputEvent*, int>& Table()
{
    static auto* s_Table = new std::unordered_map<const InputEvent*, int>();
    return *s_Table;
}
} // namespace guieventregistry

namespace GUIEventRegistry
{
InputEvent* Create(const InputEvent* source)
{
    InputEvent* event = source != nullptr ? VELKA_NEW(InputEvent, kMemEditorGui)(*source) : VELKA_NEW(InputEvent, kMemEditorGui)();
    std::lock_guard<std::mutex> lock(guieventregistry::Lock());
    guieventregistry::Table()[event] = 1;
    return event;
}

bool Retain(InputEvent* event)
{
    std::lock_guard<std::mutex> lock(guieventregistry::Lock());
    // Looked up by address without reading through the pointer, so a stale or foreign one can be
    // tested.
    auto found = guieventregistry::Table().find(event);
    if (found == guieventregistry::Table().end())
        return false;
    ++found->second;
    return true;
}

void Release(InputEvent* event)
{
    {
        std::lock_guard<std::mutex> lock(guieventregistry::Lock());
        auto found = guieventregistry::Table().find(event);
        if (found == guieventregistry::Table().end() || --found->second > 0)
            return;
        // The entry goes while the lock is held, before the delete below, so a concurrent Retain
        // either keeps the record alive or finds nothing.
        guieventregistry::Table().erase(found);
    }
    VELKA_DELETE(event, kMemEditorGui);
}

int ReferenceCount(const InputEvent* event)
{
    std::lock_guard<std::mutex> lock(guieventregistry::Lock());
    auto found = guieventregistry::Table().find(event);
    return found != guieventregistry::Table().end() ? found->second : 0;
}
} // namespace GUIEventRegistry
