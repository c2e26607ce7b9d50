/*
 * Moves a response body from the transfer's worker to a script on the main thread. ReceiveData
 * cuts the bytes into records, each a 32-bit length and then the bytes padded to a multiple of 4,
 * and submits them to the ring; Pump reads them back in the same form and passes them to the sink.
 * Content length and completion travel beside the ring in atomics that Pump swaps to 0, so each
 * notice is taken once. Finish ends both sides: it sets the flag they test and wakes a writer
 * waiting for room.
 */
#include "Runtime/Network/WebRequest/WebRequestScriptHandler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Main thread only.
std::vector<DownloadHandlerScript*> g_PumpList;

// Rounds up to a multiple of 4, so 5 gives 8 and 8 stays 8. Writer and reader must both use it, or
// the reader would lose its place at the next length.
constexpr uint32_t RoundUp4(uint32_t n) { return (n + 3u) & ~3u; }
} // namespace

DownloadHandlerScript* DownloadHandlerScript::Create()
{
    // The ring's state is cache-line aligned.
    void* memory = malloc_internal(sizeof(DownloadHandlerScript), alignof(DownloadHandlerScript), kMemWebRequest,
                                   kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    // Null when the allocation fails, so a caller has to test the result.
    return memory != nullptr ? new (memory) DownloadHandlerScript() : nullptr;
}

DownloadHandlerScript::DownloadHandlerScript() : m_Ring(ThreadedStreamBuffer::kModeThreaded, kRingSize) {}

DownloadHandlerScript::~DownloadHandlerScript()
{
    delete m_Sink;
    delete m_RetiredSink;
}

template<class Call>
auto DownloadHandlerScript::CallSink(Call call)
{
    // The depth counts nested calls, since a script inside one call can cause another. A retired
    // sink is deleted only when the outermost call returns, because until then its code is still
    // on the stack.
    ++m_CallDepth;
    auto result = call(*m_Sink);
    if (--m_CallDepth == 0 && m_RetiredSink != nullptr)
    {
        delete m_RetiredSink;
        m_RetiredSink = nullptr;
    }
    return result;
}

void DownloadHandlerScript::Bind(Sink* sink)
{
    if (sink == nullptr)
    {
        WarningString("DownloadHandlerScript::OnBindScriptingObject - bound to NULL scripting object");
        OnUnbindScriptingObject();
        return;
    }
    delete m_Sink;
    m_Sink = sink;
    // Binding again while listed swaps the sink without a second entry or reference. A finished
    // handler keeps its new sink but is not listed, so it is never pumped.
    if (!m_InPumpList && !IsFinished())
    {
        Retain(); // the list's
        g_PumpList.push_back(this);
        m_InPumpList = true;
    }
}

void DownloadHandlerScript::OnUnbindScriptingObject()
{
    Finish();
    Sink* sink = m_Sink;
    m_Sink = nullptr;
    // A script that lets go from inside one of its calls: its sink goes
    // once that call has returned.
    if (m_CallDepth > 0)
    {
        delete m_RetiredSink;
        m_RetiredSink = sink;
    }
    else
        delete sink;
    if (m_InPumpList)
    {
        // The list's reference may be the last one, so Release comes after every use of a member.
        m_InPumpList = false;
        g_PumpList.erase(std::remove(g_PumpList.begin(), g_PumpList.end(), this), g_PumpList.end());
        Release();
    }
}

void DownloadHandlerScript::Finish()
{
    m_Finished.store(1, std::memory_order_release);
    m_Ring.ReadReleaseData();
    WakeWriter();
}

void DownloadHandlerScript::WakeWriter()
{
    // Under the lock, so that a worker between its check and its wait does
    // not miss the wake-up.
    {
        std::lock_guard<std::mutex> lock(m_RoomLock);
    }
    m_Room.notify_one();
}

// Has to predict the ring's own placement exactly, since the wait for room relies on it. With the
// position at 65528 and 10 bytes to write, the length ends at 65532; the 12 stored bytes would
// pass 65536, so they start the next lap and end at 65548.
uint64_t DownloadHandlerScript::PieceEnd(uint64_t position, uint32_t size)
{
    const uint64_t lap = position & ~uint64_t(kRingSize - 1);
    uint64_t offset = (position - lap + 3u) & ~uint64_t(3);
    if (offset + size > kRingSize)
        return lap + kRingSize + size;
    return lap + offset + size;
}

// Returns the full length, or 0 once the handler is finished, even if earlier records of the same
// call were stored. A write of 40000 bytes becomes records of 16384, 16384 and 7232.
uint32_t DownloadHandlerScript::ReceiveData(const void* bytes, uint32_t length)
{
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    uint32_t done = 0;
    while (done < length)
    {
        if (IsFinished())
            return 0;
        const uint32_t n = std::min(length - done, kMaxRecordBytes);
        const uint32_t stored = RoundUp4(n);
        const uint64_t end = PieceEnd(PieceEnd(m_WritePosition, sizeof(uint32_t)), stored);
        // The ring itself would wait for room without ever looking at the
        // finished flag: the worker writes only what already fits.
        {
            std::unique_lock<std::mutex> lock(m_RoomLock);
            // There is room when the end lies at most one ring size past the published read
            // position: an end of 65548 needs the reader to have released up to 12. Finishing also
            // ends the wait, hence the second test below.
            m_Room.wait(lock, [&] { return IsFinished() || m_Ring.GetPublishedReadPosition() + kRingSize >= end; });
        }
        if (IsFinished())
            return 0;
        m_Ring.WriteValueType<uint32_t>(n);
        uint8_t* record = static_cast<uint8_t*>(m_Ring.GetWriteDataPointer(stored, 4));
        std::memcpy(record, source + done, n);
        std::memset(record + n, 0, stored - n);
        m_Ring.WriteSubmitData();
        m_WritePosition = end;
        done += n;
    }
    return length;
}

void DownloadHandlerScript::ReceiveContentLength(uint32_t length) { m_PendingContentLength.store(length, std::memory_order_release); }

void DownloadHandlerScript::CompleteContent() { m_CompletePending.store(1, std::memory_order_release); }

bool DownloadHandlerScript::HasPendingData() const
{
    return !IsFinished() && m_Ring.GetPublishedWritePosition() != m_Ring.GetPublishedReadPosition();
}

float DownloadHandlerScript::GetProgress() const
{
    if (m_Sink == nullptr)
        return 0.0f;
    // The cast is needed because CallSink changes the call depth and may delete a retired sink.
    const float progress = const_cast<DownloadHandlerScript*>(this)->CallSink([](Sink& sink) { return sink.GetProgress(); });
    // Not above 0 (NaN included) gives 0.
    if (!(progress > 0.0f))
        return 0.0f;
    return progress > 1.0f ? 1.0f : progress;
}

bool DownloadHandlerScript::Pump()
{
    if (IsFinished() || m_Sink == nullptr)
        return true;
    // 0 means that no length is waiting, so a content length of 0 is never passed to the script.
    if (const uint32_t length = m_PendingContentLength.exchange(0, std::memory_order_acq_rel))
        if (!CallSink([length](Sink& sink) { return sink.ReceiveContentLength(length); }) || m_Sink == nullptr)
        {
            Finish();
            return true;
        }
    bool delivered = false;
    while (m_Ring.HasData())
    {
        const uint32_t n = m_Ring.ReadValueType<uint32_t>();
        const uint8_t* record = static_cast<const uint8_t*>(m_Ring.GetReadDataPointer(RoundUp4(n), 4));
        const uint32_t limit = m_Sink->GetPreallocatedLength();
        for (uint32_t offset = 0; offset < n;)
        {
            // A record of 10000 bytes with a limit of 4096 is delivered as 4096, 4096 and 1808.
            const uint32_t chunk = limit != 0 ? std::min(n - offset, limit) : n - offset;
            AddReceivedBytes(chunk);
            // The script may unbind the handler inside the call even when it accepts the data.
            // m_Sink is then null and must not be used for the next chunk.
            if (!CallSink([&](Sink& sink) { return sink.ReceiveData(record + offset, chunk); }) || m_Sink == nullptr)
            {
                Finish();
                return true;
            }
            offset += chunk;
        }
        // Released only after the last chunk, since the sink reads straight from the ring and the
        // worker could otherwise overwrite the record.
        m_Ring.ReadReleaseData();
        WakeWriter();
        delivered = true;
    }
    // A pump that delivered data leaves completion to a later one and keeps the handler listed.
    if (delivered)
        return false;
    if (m_CompletePending.exchange(0, std::memory_order_acq_rel) == 0)
        return false;
    // CallSink stores the result of the call, so the lambda returns a value although
    // CompleteContent has none.
    CallSink([](Sink& sink) {
        sink.CompleteContent();
        return true;
    });
    m_Ring.ReadReleaseData();
    return true;
}

void PumpDownloadHandlerScripts()
{
    // A handler may be unbound by the script it calls: walk a copy, each
    // held by a reference.
    if (g_PumpList.empty())
        return;
    std::vector<DownloadHandlerScript*> handlers = g_PumpList;
    for (DownloadHandlerScript* handler : handlers)
        handler->Retain();
    for (DownloadHandlerScript* handler : handlers)
    {
        // A script called earlier in this walk may have unbound this handler, so the live list is
        // asked and not the copy.
        const bool inList = std::find(g_PumpList.begin(), g_PumpList.end(), handler) != g_PumpList.end();
        if (inList && handler->Pump())
        {
            // Searched again because Pump may itself have unbound the handler, which already gave
            // back the list's reference; releasing it twice would break the count.
            auto it = std::find(g_PumpList.begin(), g_PumpList.end(), handler);
            if (it != g_PumpList.end())
            {
                g_PumpList.erase(it);
                handler->LeavePumpList();
            }
        }
        handler->Release();
    }
}

size_t GetDownloadHandlerScriptCount() { return g_PumpList.size(); }
