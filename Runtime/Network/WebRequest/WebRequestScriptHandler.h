#pragma once
// A download handler whose script receives the body piece by piece. The
// transfer's worker writes what arrives into a 64 KiB ring; once a frame the
// main thread hands it to the script (PumpDownloadHandlerScripts), chunked
// to the script's preallocated buffer when it set one.
// Threading: ReceiveData, ReceiveContentLength, CompleteContent and
// HasPendingData on the worker; Bind, Unbind, Pump, GetProgress and the
// pump list on the main thread. A worker finding the ring full waits for
// room (so the body arrives no faster than frames take it), and stops
// waiting once the handler is finished.
// Ownership: the handler owns its sink (the script's side); the pump list
// holds a reference while the handler is in it.
// Errors: a script that refuses data or throws finishes the handler; its
// next write then stops the transfer ("Unable to write data"). What was
// written and not delivered by then is dropped, so the request's wait for
// pending data ends.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Network/WebRequest/WebRequestHandlers.h"

class DownloadHandlerScript final : public DownloadHandler
{
public:
    // The script's side. Each call answers false when the script refused
    // or threw (already reported by the sink).
    class Sink
    {
    public:
        virtual ~Sink() = default;
        static void* operator new(size_t size) { return VELKA_MALLOC(kMemWebRequest, size); }
        static void operator delete(void* memory) { VELKA_FREE(kMemWebRequest, memory); }
        virtual bool ReceiveData(const uint8_t* bytes, uint32_t length) = 0;
        virtual bool ReceiveContentLength(uint32_t length) = 0;
        virtual void CompleteContent() = 0;
        virtual float GetProgress() = 0;
        // The length of the script's preallocated buffer, 0 without one.
        virtual uint32_t GetPreallocatedLength() const = 0;
    };

    static constexpr uint32_t kRingSize = 65536;
    // A larger write goes into the ring as several records.
    static constexpr uint32_t kMaxRecordBytes = kRingSize / 4;

    static DownloadHandlerScript* Create();

    // Main thread. A null sink logs a warning and leaves the handler
    // unbound (finished). Binding puts the handler into the pump list.
    void Bind(Sink* sink);
    void OnUnbindScriptingObject() override;
    Sink* GetSink() const { return m_Sink; }

    uint32_t ReceiveData(const void* bytes, uint32_t length) override;
    void ReceiveContentLength(uint32_t length) override;
    void CompleteContent() override;
    const uint8_t* GetData() const override { return nullptr; }
    uint32_t GetContentLength() const override { return 0; }
    uint32_t GetDataSize() const override { return 0; }
    float GetProgress() const override;
    bool HasPendingData() const override;
    bool HasStopped() const override { return IsFinished(); }

    // True when the handler is to leave the pump list.
    bool Pump();
    bool IsFinished() const { return m_Finished.load(std::memory_order_acquire); }

    DownloadHandlerScript();
    ~DownloadHandlerScript() override;

private:
    friend void PumpDownloadHandlerScripts();
    void LeavePumpList()
    {
        m_InPumpList = false;
        Release();
    }
    // Finished: nothing more is delivered and the worker stops waiting.
    void Finish();
    void WakeWriter();
    // The stream position after a piece of this size written at position,
    // as the ring places it (4-byte aligned, a piece past the lap's end
    // starts the next lap).
    static uint64_t PieceEnd(uint64_t position, uint32_t size);

    // Runs a call of the sink; the script may let go of the handler in it.
    template<class Call>
    auto CallSink(Call call);

    Sink* m_Sink = nullptr;
    Sink* m_RetiredSink = nullptr;
    int m_CallDepth = 0;
    bool m_InPumpList = false;
    ThreadedStreamBuffer m_Ring;
    // The worker's own count of where its next piece goes.
    uint64_t m_WritePosition = 0;
    std::atomic<uint32_t> m_PendingContentLength{0};
    std::atomic<uint32_t> m_CompletePending{0};
    std::atomic<uint32_t> m_Finished{0};
    std::mutex m_RoomLock;
    std::condition_variable m_Room;
};

// Main thread, once a frame: each bound handler delivers what arrived;
// those that are done leave the list.
void PumpDownloadHandlerScripts();
size_t GetDownloadHandlerScriptCount();
