#pragma once
// The command buffers a camera (23 events) or a light (4 events) runs at
// each of its events, in the order they were added. A buffer may stand
// several times in one list and in several lists; every entry holds one
// reference on it.
// Threading: main thread only.
// Ownership: Clear (or RemoveAll per event) drops the entries' references;
// the destructor frees the storage without touching reference counts, so
// the owner clears in its main-thread clean-up.
// Errors: an event outside 0..count-1 (a light has 4) reaches no list:
// adding takes no reference, removing and running do nothing.
#include "Runtime/Core/Containers/dynamic_array.h"

class RenderingCommandBuffer;
namespace Corvex
{
class ShaderPassContext;
}

class CommandBufferEventLists
{
public:
    using List = dynamic_array<RenderingCommandBuffer*>;

    CommandBufferEventLists() = default;
    ~CommandBufferEventLists();
    CommandBufferEventLists(const CommandBufferEventLists&) = delete;
    CommandBufferEventLists& operator=(const CommandBufferEventLists&) = delete;

    // count empty lists (earlier ones freed without releasing).
    void Init(int count);
    int GetEventCount() const { return m_Count; }

    // Appends and takes a reference.
    void Add(int event, RenderingCommandBuffer* buffer);
    // Every occurrence in that list, one reference each; the others keep their order.
    void Remove(int event, RenderingCommandBuffer* buffer);
    void RemoveAll(int event);
    void Clear();
    // An empty list for an event outside the lists.
    const List& Get(int event) const;
    bool HasEvent(int event) const;
    // The sum of all list lengths.
    int Count() const;
    // ReleaseTemporaryRenderTextures on every buffer of every list.
    void ReleaseTemporaries();

private:
    void FreeStorage();

    List* m_Lists = nullptr;
    int m_Count = 0;
};

// Replays each buffer of the event's list in list order.
void ExecuteCommandBuffersForEvent(const CommandBufferEventLists& lists, int event, Corvex::ShaderPassContext& context);
