#pragma once
// The render-thread side of the threaded device: owns the real device while
// rendering is threaded, runs "VelkaGfxDeviceWorker", reads the command
// stream and performs each command on the real device.
// Threading: RunLoop and RunCommand run on the render thread (or, without a
// thread, on the caller's); the Wait… operations and GetFrameStats are the
// main thread's. The three semaphores, statsLock and the fence count are
// the only things the two threads share besides the stream.
// Errors: an identifier without a command is logged once and the stream is
// treated as corrupt: the loop stops, every semaphore is released so no
// waiter hangs, and IsStopped tells the client to write no more.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"

class GfxDevice;
class GfxDisplayList;
class ThreadedStreamBuffer;

// What the streams last carried of the kinds that come in shorter forms
// (records by their client addresses); a shorter form stands for these.
// The matrices lead, each on a line of its own: a changed one is copied in
// and handed to the device with every draw, and stores split across lines
// held up the device's next locked count.
struct alignas(64) GfxCmdLastRead
{
    Matrix4x4f world;
    Matrix4x4f view;
    const void* blend = nullptr;
    const void* depth = nullptr;
    const void* raster = nullptr;
    const void* declaration = nullptr;
    ChannelAssigns channels;
};

class GfxDeviceWorker
{
public:
    enum SemaphoreIndex
    {
        kPresentSemaphore = 0,
        kFenceSemaphore = 1,
        kReplySemaphore = 2,
    };

    GfxDeviceWorker(int playbackSlots, ThreadedStreamBuffer* mainStream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    virtual void ReportUnhandledCommand(int lastCommand, int command, ThreadedStreamBuffer& stream);
    virtual int GetThreadProcessor() { return -1; }
    virtual ThreadPriority GetThreadPriority() { return kNormalPriority; }
    virtual void RunLoop();

    GfxDevice* CreateRealDevice(int renderer, bool startThread, bool referenceRasterizer);
    GfxDevice* GetRealDevice() const { return m_RealDevice; }

    // Reads and performs one command; false once the stream is corrupt.
    bool RunCommand(ThreadedStreamBuffer& stream);

    // Replays a list on the calling thread until its end command.
    void PlayDisplayList(GfxDisplayList* list, const void* bytes, size_t size);
    int GetPlaybackDepth() const { return m_Depth; }

    void WaitForReply();
    void WaitForSemaphore(int index);
    void WaitOnCPUFence(uint32_t fence);
    void GetFrameStats(GfxDeviceStats& out);
    uint32_t GetFencesPassed() const { return m_FencesPassed.load(std::memory_order_acquire); }
    // The loop has ended (quit or a corrupt stream).
    bool IsStopped() const { return m_Stopped.load(std::memory_order_acquire); }
    // The client reads it before every command it writes, inline.
    const std::atomic<bool>& GetStoppedFlag() const { return m_Stopped; }
    bool IsStreamCorrupt() const { return m_Corrupt.load(std::memory_order_acquire); }
    bool HasThread() const { return m_Thread != nullptr; }
    int GetLastCommand() const { return m_LastCommand; }

    // Signals not yet taken, for tests of the pacing.
    int GetSemaphoreCountForTests(int index) { return SemaphoreAt(index).GetCount(); }
    // Tests read how much streamed data the worker holds.
    size_t GetTempBufferCapacity() const { return m_TempBuffer.capacity(); }

private:
    static void* RenderThreadEntry(void* worker);
    Semaphore& SemaphoreAt(int index);
    void StopAndWakeWaiters();
    void RunCommandBody(ThreadedStreamBuffer& stream, uint32_t command);
    // Performs commands up to and including the first one that is not of
    // an ordinary draw (only one with justOne); false once the stream is corrupt.
    bool RunCommands(ThreadedStreamBuffer& stream, bool justOne);
    void FreeTempBuffer();
    bool EnterDisplayList(GfxDisplayList* list, const void* bytes, size_t size);
    void LeaveDisplayList();

    std::vector<uint8_t> m_TempBuffer;
    Semaphore m_PresentSemaphore;
    Semaphore m_FenceSemaphore;
    Semaphore m_ReplySemaphore;
    Mutex m_StatsLock;
    GfxDeviceStats m_StatsCopy;
    GfxDevice* m_RealDevice = nullptr;
    Thread* m_Thread = nullptr;
    ThreadedStreamBuffer* m_MainStream;
    ThreadedStreamBuffer* m_CurrentStream;
    int m_PlaybackSlots;
    ThreadedStreamBuffer* m_PlaybackStreams;
    GfxDisplayList** m_PlaybackLists;
    // Apart from what the render thread writes per command: the client reads
    // the stop flags before every command it writes.
    alignas(64) std::atomic<bool> m_Stopped{false};
    std::atomic<bool> m_Corrupt{false};
    alignas(64) std::atomic<uint32_t> m_FencesPassed{0};
    alignas(64) int m_Depth = 0;
    bool m_Quit = false;
    // The render thread's own: the main thread holds the device.
    bool m_DeviceLent = false;
    int m_LastCommand = 0;
    GfxCmdLastRead m_Seen;
};
