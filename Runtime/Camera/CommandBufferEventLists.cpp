/*
 * Holds one list of command buffers per camera event in a single block sized by Init. Add takes a
 * reference for each entry, and Remove, RemoveAll and Clear give it back.
 * ExecuteCommandBuffersForEvent walks one list through Get.
 */
#include "Runtime/Camera/CommandBufferEventLists.h"

#include "Runtime/Camera/RenderingCommandBuffer.h"

CommandBufferEventLists::~CommandBufferEventLists() { FreeStorage(); }

// Frees the lists only. References are given back by Clear, so call that first if buffers are
// still held.
void CommandBufferEventLists::FreeStorage()
{
    if (m_Lists == nullptr)
        return;
    for (int i = 0; i < m_Count; ++i)
        m_Lists[i].~List();
    VELKA_FREE(kMemDynamicArray, m_Lists);
    m_Lists = nullptr;
    m_Count = 0;
}

void CommandBufferEventLists::Init(int count)
{
    FreeStorage();
    if (count <= 0)
        return;
    // Raw memory, because each list is constructed with a memory label; this is why FreeStorage
    // runs the destructors by hand.
    m_Lists = static_cast<List*>(VELKA_MALLOC_ALIGNED(kMemDynamicArray, sizeof(List) * size_t(count), alignof(List)));
    for (int i = 0; i < count; ++i)
        new (&m_Lists[i]) List(kMemDynamicArray);
    m_Count = count;
}

bool CommandBufferEventLists::HasEvent(int event) const { return event >= 0 && event < m_Count; }

const CommandBufferEventLists::List& CommandBufferEventLists::Get(int event) const
{
    // An event out of range gets this shared empty list, so callers can loop without a check.
    static const List s_None(kMemDynamicArray);
    return HasEvent(event) ? m_Lists[event] : s_None;
}

void CommandBufferEventLists::Add(int event, RenderingCommandBuffer* buffer)
{
    if (!HasEvent(event) || buffer == nullptr)
        return;
    // One reference per entry: a buffer added twice is held twice and runs twice.
    buffer->AddRef();
    m_Lists[event].push_back(buffer);
}

void CommandBufferEventLists::Remove(int event, RenderingCommandBuffer* buffer)
{
    if (!HasEvent(event))
        return;
    List& list = m_Lists[event];
    // Closes the gaps in place and keeps the order: removing A from [A, B, A] leaves [B] and
    // releases A twice.
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == buffer)
            buffer->Release();
        else
            list[kept++] = list[i];
    }
    list.resize_uninitialized(kept);
}

void CommandBufferEventLists::RemoveAll(int event)
{
    if (!HasEvent(event))
        return;
    List& list = m_Lists[event];
    // Moved aside first: a release may run a destructor that looks at the lists.
    List taken(kMemDynamicArray);
    taken.swap(list);
    for (RenderingCommandBuffer* buffer : taken)
        buffer->Release();
}

void CommandBufferEventLists::Clear()
{
    // The lists become empty but stay allocated, so Add still works without a new Init.
    for (int i = 0; i < m_Count; ++i)
        RemoveAll(i);
}

int CommandBufferEventLists::Count() const
{
    int count = 0;
    for (int i = 0; i < m_Count; ++i)
        count += int(m_Lists[i].size());
    return count;
}

void CommandBufferEventLists::ReleaseTemporaries()
{
    for (int i = 0; i < m_Count; ++i)
        for (RenderingCommandBuffer* buffer : m_Lists[i])
            buffer->ReleaseTemporaryRenderTextures();
}

void ExecuteCommandBuffersForEvent(const CommandBufferEventLists& lists, int event, Corvex::ShaderPassContext& context)
{
    const CommandBufferEventLists::List& list = lists.Get(event);
    // Runs buffers in the order they were added and reads the size again on each pass.
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->ExecuteCommands(context);
}
