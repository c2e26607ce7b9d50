/*
 * Performs graphics commands read from a stream on the real device, on the worker's thread or on
 * one that holds the device in its place. RunLoop picks the stream; RunCommands performs runs of
 * frequent draw and state commands in place and hands another kind to RunCommandBody, one per
 * call, since those can change the stream or the device's holder. Display lists become nested
 * streams on a small stack. Records made by the client get their real objects here, so a create
 * must precede its uses in the stream. Waiting threads are woken through semaphores, and once more
 * when the loop ends.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/GfxDevice/ThreadSharedObject.h"
#include "Runtime/GfxDevice/Threaded/ClientDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ClientResources.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/GfxDevice/Threaded/ThreadedCommandStream.h"
#include "Runtime/Math/Color/ColorRGBA.h"


// The number of playback slots is fixed here and bounds how deep display lists can nest. The array
// of lists starts zeroed, so an unused slot holds null. The main stream is borrowed: the
// destructor frees the two arrays and leaves that stream alone, so its owner must keep it alive
// while the worker runs.
GfxDeviceWorker::GfxDeviceWorker(int playbackSlots, ThreadedStreamBuffer* mainStream)
    : m_MainStream(mainStream)
    , m_CurrentStream(mainStream)
    , m_PlaybackSlots(playbackSlots)
    , m_PlaybackStreams(new ThreadedStreamBuffer[size_t(playbackSlots)])
    , m_PlaybackLists(new GfxDisplayList*[size_t(playbackSlots)]())
{
}

// Joins the thread before touching the device, because RenderThreadEntry uses the device until it
// ends. The wait is over when RunLoop is, so kGfxCmd_Quit must already be in the stream, unless
// the loop has stopped on a corrupt one.
GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        m_Thread->WaitForExit(false);
        delete m_Thread;
        m_Thread = nullptr;
    }
    if (m_RealDevice != nullptr)
    {
        // The calling thread becomes the device's thread before destroying it; the render thread
        // gave up its ownership on the way out. A device that is also the global real device goes
        // through DestroyRealGfxDevice, so that the global is not left naming a deleted object.
        SetRealGfxDeviceThread();
        if (GetRealGfxDevice() == m_RealDevice)
            DestroyRealGfxDevice();
        else
            delete m_RealDevice;
        m_RealDevice = nullptr;
    }
    delete[] m_PlaybackStreams;
    delete[] m_PlaybackLists;
    FreeTempBuffer();
}

// The arguments arrive as last, then current, while the message prints the current one first. The
// last command is the clue to follow: a payload read with the wrong length shows up at the next
// identifier, not at its own.
void GfxDeviceWorker::ReportUnhandledCommand(int lastCommand, int command, ThreadedStreamBuffer&)
{
    char message[96];
    std::snprintf(message, sizeof(message), "Gfx command not handled: %d (Last command: %d)", command, lastCommand);
    ErrorString(message);
}

// Makes the real device on the calling thread and, if asked, starts the thread that will run it.
// When the maker returns null, this call has set neither the device nor the thread, so the
// destructor has nothing of it to undo. Without a thread the caller stays the device's thread.
GfxDevice* GfxDeviceWorker::CreateRealDevice(int renderer, bool startThread, bool referenceRasterizer)
{
    // Direct3D 12 buffers one more frame: the main thread may start a
    // second frame before the first present.
    if (renderer == kGfxRendererD3D12)
        m_PresentSemaphore.Signal();
    GfxDevice* device = CreateRealDeviceForClient(renderer, referenceRasterizer);
    if (device == nullptr)
        return nullptr;
    m_RealDevice = device;
    SetRealGfxDevice(device);
    SetRealGfxDeviceThread();
    if (!startThread)
        return device;
    m_Thread = new Thread;
    m_Thread->SetName("VelkaGfxDeviceWorker");
    // Given up before Run, because the new thread begins by acquiring it; a context still held
    // here could not be taken there.
    device->ReleaseThreadOwnership();
    m_Thread->Run(&GfxDeviceWorker::RenderThreadEntry, this, 0, GetThreadProcessor());
    m_Thread->SetPriority(GetThreadPriority());
    return device;
}

// Takes the device over, registers this thread as the device's thread and performs commands until
// the loop ends. Ownership comes first, since the attach call and the commands use the device.
// m_RealDevice must be set before the thread starts, which CreateRealDevice sees to.
void* GfxDeviceWorker::RenderThreadEntry(void* userData)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(userData);
    worker->m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread();
    static_cast<GfxThreadableDevice*>(worker->m_RealDevice)->OnRenderThreadAttach(true);
    worker->RunLoop();
    // A device whose context is current on one thread at a time is given up
    // as the thread ends, so that the thread that destroys it may take it.
    worker->m_RealDevice->ReleaseThreadOwnership();
    return nullptr;
}

// One call of RunCommands covers a run of frequent commands and one command of another kind. The
// stream is chosen again after each call, because entering or leaving a display list, or lending
// the device, changes where the next command comes from. The loop ends on kGfxCmd_Quit through
// m_Quit, or when RunCommands answers false for a corrupt stream; either way the waiters are
// released.
void GfxDeviceWorker::RunLoop()
{
    while (!m_Quit)
    {
        // While the main thread holds the device it plays lists with the
        // playback state itself; this thread leaves that state alone and
        // reads on in the main stream until the device is given back.
        ThreadedStreamBuffer& stream = m_DeviceLent ? *m_MainStream : *m_CurrentStream;
        if (!RunCommands(stream, false))
            break;
    }
    StopAndWakeWaiters();
}

// The flag is stored before the semaphores are raised, so a thread that wakes sees IsStopped and
// one that comes later does not wait at all. In the other order WaitOnCPUFence could wake, find
// the flag still clear and go back to sleep with no further signal to come.
void GfxDeviceWorker::StopAndWakeWaiters()
{
    m_Stopped.store(true, std::memory_order_release);
    // A waiter that checked before the stop gets one of these.
    m_ReplySemaphore.Signal();
    m_FenceSemaphore.Signal();
    m_PresentSemaphore.Signal();
}

// The reply semaphore is the default branch, so an index that is neither the present nor the fence
// one ends up there.
Semaphore& GfxDeviceWorker::SemaphoreAt(int index)
{
    switch (index)
    {
    case kPresentSemaphore: return m_PresentSemaphore;
    case kFenceSemaphore: return m_FenceSemaphore;
    default: return m_ReplySemaphore;
    }
}

void GfxDeviceWorker::WaitForReply() { WaitForSemaphore(kReplySemaphore); }

// Returns without waiting once the loop has ended, as no command will be performed to send the
// signal. A caller that waits for a result must therefore allow for that result not having been
// written. With no thread the stop flag is ignored and the semaphore is waited on.
void GfxDeviceWorker::WaitForSemaphore(int index)
{
    if (IsStopped() && m_Thread != nullptr)
        return;
    SemaphoreAt(index).WaitForSignal();
}

void GfxDeviceWorker::WaitOnCPUFence(uint32_t fence)
{
    // The signed difference keeps the comparison right when the counter wraps: fence 2 with
    // 0xFFFFFFFF passed gives 3, so it waits; fence 5 with 7 passed gives -2, so it returns. It is
    // a loop because kGfxCmd_InsertCPUFence signals for each fence, waited for or not, and a wake
    // may thus belong to an earlier one.
    while (static_cast<int32_t>(fence - GetFencesPassed()) > 0)
    {
        // A stopped loop passes no more fences; without this test a fence queued behind a corrupt
        // command would be waited for without end.
        if (IsStopped())
            return;
        m_FenceSemaphore.WaitForSignal();
    }
}

// Hands out the copy made by the last kGfxCmd_SynchronizeStats, not the device's running numbers,
// so the caller needs no hold on the device and sees figures from that moment.
void GfxDeviceWorker::GetFrameStats(GfxDeviceStats& out)
{
    Mutex::AutoLock lock(m_StatsLock);
    out = m_StatsCopy;
}

// Swapping with an empty vector gives the memory back. Calling clear would keep the capacity, and
// one large texture upload would hold its size from then on.
void GfxDeviceWorker::FreeTempBuffer() { std::vector<uint8_t>().swap(m_TempBuffer); }

// Takes over one reference to the list whether it succeeds or not: it is kept in the slot until
// LeaveDisplayList, or released at once when nesting is too deep. With 2 slots, lists can be
// entered at depths 0 and 1 and a third is refused. After success the next command comes from the
// list's bytes, which must stay valid until the list ends.
bool GfxDeviceWorker::EnterDisplayList(GfxDisplayList* list, const void* bytes, size_t size)
{
    if (m_Depth >= m_PlaybackSlots)
    {
        // Deeper than the playback slots: the list is skipped, not overrun.
        ErrorString("Display list nesting is too deep; the list is skipped");
        list->Release();
        return false;
    }
    m_PlaybackLists[m_Depth] = list;
    m_PlaybackStreams[m_Depth].CreateFromMemory(const_cast<void*>(bytes), size);
    m_CurrentStream = &m_PlaybackStreams[m_Depth];
    ++m_Depth;
    return true;
}

// Undoes EnterDisplayList: the depth goes down first, so that it indexes the slot of the list
// being left. From depth 2, slot 1 is emptied and reading goes on in slot 0, behind the call; from
// depth 1 it goes back to the main stream. The release comes last, once nothing here refers to the
// list. The depth must be above 0.
void GfxDeviceWorker::LeaveDisplayList()
{
    --m_Depth;
    GfxDisplayList* list = m_PlaybackLists[m_Depth];
    m_PlaybackLists[m_Depth] = nullptr;
    m_CurrentStream = m_Depth > 0 ? &m_PlaybackStreams[m_Depth - 1] : m_MainStream;
    list->Release();
}

// Plays a list to its end on the calling thread. The reference added here is the one
// EnterDisplayList takes over. Comparing with the outer depth lets nested lists finish too: from 0
// the list makes it 1, a call inside it 2, its end 1 again, and the outer list's end 0, where the
// loop stops. Each turn uses m_CurrentStream afresh, as those steps change it.
void GfxDeviceWorker::PlayDisplayList(GfxDisplayList* list, const void* bytes, size_t size)
{
    list->AddRef();
    const int outer = m_Depth;
    if (!EnterDisplayList(list, bytes, size))
        return;
    while (m_Depth > outer)
        if (!RunCommands(*m_CurrentStream, false))
            break;
}

namespace
{
// Copies payload bytes into a device buffer between its begin and end write calls, after checking
// the range against the size in the client's record. One template serves both kinds of buffer and
// picks the device calls at compile time; isIndex just selects the message.
template<class Buffer>
void CheckedBufferWrite(GfxDevice& device, Buffer* record, uint32_t offset, uint32_t count, const void* data, bool isIndex)
{
    const uint32_t size = record != nullptr ? static_cast<uint32_t>(record->size) : 0u;
    // Each value is tested alone before the sum, which could wrap: for a 256-byte buffer, offset
    // 0xFFFFFFF0 and count 0x20 add up to 0x10, but the offset is already refused. Offset 200 and
    // count 100 pass singly and fail as 300.
    if (offset > size || count > size || offset + count > size)
    {
        if (isIndex)
            ErrorString("Illegal offset/size in BeginWriteIndices()");
        else
            ErrorString("Illegal offset/size in BeginWriteVertices()");
        return;
    }
    void* destination = nullptr;
    if constexpr (std::is_same_v<Buffer, ClientDeviceIndexBuffer>)
        destination = device.BeginIndexBufferWrite(record->real, static_cast<int>(offset), static_cast<int>(count));
    else
        destination = device.BeginVertexBufferWrite(record->real, static_cast<int>(offset), static_cast<int>(count));
    // With no memory given there is nothing to fill, and the end call is left out as well because
    // no write was begun.
    if (destination == nullptr)
        return;
    if (count != 0)
        std::memcpy(destination, data, count);
    if constexpr (std::is_same_v<Buffer, ClientDeviceIndexBuffer>)
        device.EndIndexBufferWrite(record->real, static_cast<int>(count));
    else
        device.EndVertexBufferWrite(record->real, static_cast<int>(count));
}

template<class T>
__attribute__((always_inline)) inline T Read(ThreadedStreamBuffer& stream)
{
    return stream.ReadValueType<T>();
}

// The instructions are copied out of the stream: it is only 4-byte aligned.
void ReadJobInstructions(ThreadedStreamBuffer& stream, int count, std::vector<GeometryJobInstruction>& out)
{
    // A negative count is taken as 0, since converting it straight to size_t would ask for a huge
    // vector. The fields below are read one by one in the order the writer has to use; a field
    // added or moved here must be matched there.
    out.resize(size_t(count > 0 ? count : 0));
    for (GeometryJobInstruction& in : out)
    {
        in.fence = Read<uint32_t>(stream);
        in.outputData = GfxCmdStream::ReadAddress<GeometryJobData>(stream);
        in.dependsOn.group = GfxCmdStream::ReadAddress<JobGroup>(stream);
        in.dependsOn.tag = Read<uint64_t>(stream);
        in.stride = Read<uint32_t>(stream);
        in.vertexCount = Read<uint32_t>(stream);
        in.indexCount = Read<uint32_t>(stream);
        in.vertexBuffer = GfxCmdStream::ReadAddress<VertexBuffer>(stream);
        in.vertexOffset = Read<uint32_t>(stream);
        in.vertexBytes = Read<uint32_t>(stream);
        in.indexBuffer = GfxCmdStream::ReadAddress<IndexBuffer>(stream);
        in.indexOffset = Read<uint32_t>(stream);
        in.indexBytes = Read<uint32_t>(stream);
    }
}

RenderSurfaceHandle RealSurface(ClientDeviceRenderSurface* record) { return RenderSurfaceHandle(RealOf(record)); }

// A value the device takes by reference is passed where it lies in the
// stream instead of copied out: its space is released only after the call.
template<class T>
__attribute__((always_inline)) inline const T& ReadInPlace(ThreadedStreamBuffer& stream)
{
    // Holds the type to what the stream can offer: bytes on a unit boundary that are valid without
    // construction. The reference ends with the next release, so code that needs the value
    // afterwards has to copy it.
    static_assert(alignof(T) <= kGfxCmdUnitSize && std::is_trivially_copyable_v<T>, "readable where it lies");
    return *static_cast<const T*>(stream.GetReadDataPointer(sizeof(T), kGfxCmdUnitSize));
}

// A draw whose bytes are all readable already is taken as two blocks (the
// fixed part, then its streams and ranges) instead of field by field, each
// of which would check the limit and move the offset. False with nothing
// read when the fixed part is not all there yet; the field-by-field reads
// then wait for it. Counts out of range go the field-by-field way too.
__attribute__((always_inline)) inline bool RunDrawBuffersInOneGo(GfxDevice& device, ThreadedStreamBuffer& stream)
{
    // With 8-byte addresses the fixed part is 16 + 8 bytes plus the channel assignments, in the
    // order index record, stream count, range count, declaration, channels. A stream entry is an
    // address and a stride, 12 bytes, so every second address can lie off an 8-byte boundary; that
    // is why addresses are copied out with memcpy.
    constexpr size_t kFixedBytes = 2 * kGfxCmdAddressSize + 2 * sizeof(int32_t) + sizeof(ChannelAssigns);
    constexpr size_t kStreamBytes = kGfxCmdAddressSize + sizeof(uint32_t);
    static_assert(sizeof(ChannelAssigns) % kGfxCmdUnitSize == 0 && alignof(ChannelAssigns) <= kGfxCmdUnitSize);
    // Once this succeeds the fixed part is consumed, so the function has to complete the draw and
    // answer true. Answering false later would make the caller read the next bytes as a second
    // fixed part.
    const char* fixed = static_cast<const char*>(stream.TryGetReadDataPointer(kFixedBytes));
    if (fixed == nullptr)
        return false;
    void* indexRecord;
    int32_t streamCount, rangeCount;
    void* declaration;
    std::memcpy(&indexRecord, fixed, kGfxCmdAddressSize);
    std::memcpy(&streamCount, fixed + kGfxCmdAddressSize, sizeof(int32_t));
    std::memcpy(&rangeCount, fixed + kGfxCmdAddressSize + sizeof(int32_t), sizeof(int32_t));
    std::memcpy(&declaration, fixed + kGfxCmdAddressSize + 2 * sizeof(int32_t), kGfxCmdAddressSize);
    const auto& channels = *reinterpret_cast<const ChannelAssigns*>(fixed + 2 * kGfxCmdAddressSize + 2 * sizeof(int32_t));
    const char* rest = nullptr;
    // The bounds come before the multiplication, so a negative count cannot turn into a huge size
    // and the streams fit the array below. With 8-byte addresses, 2 streams and 1 range ask for 24
    // bytes plus one DrawBuffersRange.
    if (streamCount >= 0 && streamCount <= 16 && rangeCount >= 0 && rangeCount <= 1024)
        rest = static_cast<const char*>(
            stream.TryGetReadDataPointer(size_t(streamCount) * kStreamBytes + size_t(rangeCount) * sizeof(DrawBuffersRange)));
    VertexStreamSource streams[16];
    const DrawBuffersRange* ranges = nullptr;
    if (rest != nullptr)
    {
        for (int i = 0; i < streamCount; ++i)
        {
            void* vertexRecord;
            uint32_t stride;
            std::memcpy(&vertexRecord, rest + size_t(i) * kStreamBytes, kGfxCmdAddressSize);
            std::memcpy(&stride, rest + size_t(i) * kStreamBytes + kGfxCmdAddressSize, sizeof(uint32_t));
            streams[i] = VertexStreamSource{RealOf(static_cast<ClientDeviceVertexBuffer*>(vertexRecord)), stride};
        }
        if (rangeCount != 0)
            ranges = reinterpret_cast<const DrawBuffersRange*>(rest + size_t(streamCount) * kStreamBytes);
    }
    else
    {
        // The fixed part is taken; the rest follows as the plain reads have it.
        for (int i = 0; i < streamCount; ++i)
        {
            // Entries past the sixteenth are read but not kept, so that the ranges behind them are
            // found at the right place: with 20 streams, 20 entries are consumed and 16 passed on.
            auto* vertexRecord = GfxCmdStream::ReadAddress<ClientDeviceVertexBuffer>(stream);
            const uint32_t stride = stream.ReadValueType<uint32_t>();
            if (i < 16)
                streams[i] = VertexStreamSource{RealOf(vertexRecord), stride};
        }
        ranges = static_cast<const DrawBuffersRange*>(GfxCmdStream::ReadPadded(stream, size_t(rangeCount) * sizeof(DrawBuffersRange)));
    }
    device.DrawBuffers(RealOf(static_cast<ClientDeviceIndexBuffer*>(indexRecord)), streams, streamCount < 16 ? streamCount : 16, ranges,
                       rangeCount, RealOf(static_cast<ClientDeviceVertexDeclaration*>(declaration)), channels);
    // Released after the draw, because the ranges and channels handed to the device point into the
    // stream, and the writer may reuse the space as soon as it is given back.
    stream.ReadReleaseDataBatched(kGfxReleaseBatchSize);
    return true;
}

// The commands of an ordinary draw, ahead of the full switch: that one
// saves and restores much more per command.
// A packed draw word the render thread can take: its stream count within
// the arrays below.
constexpr bool IsPackedDraw(uint32_t command)
{
    // The shift binds tighter than the mask, so the count is the five bits from
    // kGfxCmdDrawStreamShift up, 0 to 31. A word with a count above the limit is not accepted as a
    // draw and goes on to the check for unknown commands, instead of overrunning the stream array.
    return (command & (kGfxCmdIdMask | kGfxCmdDrawPacked)) == (kGfxCmd_DrawBuffers | kGfxCmdDrawPacked) &&
           int(command >> kGfxCmdDrawStreamShift & 31u) <= kGfxCmdDrawPackedStreamLimit;
}

// Performs a draw whose counts and flags sit in the command word, so that the payload holds just
// what differs from the last packed draw. A declaration or channel set left out is taken from
// seen, and one that is read is stored there for the next draw. The order is index record,
// declaration, channels, streams, ranges; the flags drop parts but do not reorder them.
void RunPackedDraw(GfxDevice& device, ThreadedStreamBuffer& stream, uint32_t command, GfxCmdLastRead& seen)
{
    const int streamCount = int(command >> kGfxCmdDrawStreamShift & 31u);
    // No mask is needed: the range count takes the bits from its shift up to the top of the word.
    const int rangeCount = int(command >> kGfxCmdDrawRangeShift);
    auto* indexRecord = (command & kGfxCmdDrawNoIndex) != 0 ? nullptr : GfxCmdStream::ReadAddress<ClientDeviceIndexBuffer>(stream);
    if ((command & kGfxCmdDrawSameDeclaration) == 0)
        seen.declaration = GfxCmdStream::ReadAddress<ClientDeviceVertexDeclaration>(stream);
    // Assigned by value, not kept as a reference: a later draw may rely on these channels after
    // this draw's space has been released.
    if ((command & kGfxCmdDrawSameChannels) == 0)
        seen.channels = ReadInPlace<ChannelAssigns>(stream);
    VertexStreamSource streams[kGfxCmdDrawPackedStreamLimit];
    for (int i = 0; i < streamCount; ++i)
    {
        auto* vertexRecord = GfxCmdStream::ReadAddress<ClientDeviceVertexBuffer>(stream);
        streams[i] = VertexStreamSource{RealOf(vertexRecord), Read<uint32_t>(stream)};
    }
    const void* ranges = GfxCmdStream::ReadPadded(stream, size_t(rangeCount) * sizeof(DrawBuffersRange));
    device.DrawBuffers(RealOf(indexRecord), streams, streamCount, rangeCount != 0 ? static_cast<const DrawBuffersRange*>(ranges) : nullptr,
                       rangeCount, RealOf(static_cast<const ClientDeviceVertexDeclaration*>(seen.declaration)), seen.channels);
    stream.ReadReleaseDataBatched(kGfxReleaseBatchSize);
}

// Performs one command of the common set, waiting in the reads where bytes are still to come.
// Answers false with nothing beyond the identifier consumed when the command is not in the set, so
// the caller can pass it to RunCommandBody with the stream standing at the payload.
__attribute__((always_inline)) inline bool RunFrequentCommand(GfxDevice& device, ThreadedStreamBuffer& stream, uint32_t command,
                                                              GfxCmdLastRead& seen)
{
    switch (command)
    {
    // The full form stores the value and falls into the short form, which applies whatever was
    // stored last. The short form is the identifier with kGfxCmdAgain set and has no payload, so
    // setting the same state twice costs one address and two words. The values live in m_Seen,
    // which the in-place path uses too; hence a short form may follow a full one that the other
    // path performed.
    case kGfxCmd_SetBlendState: seen.blend = GfxCmdStream::ReadAddress<ClientDeviceBlendState>(stream); [[fallthrough]];
    case kGfxCmd_SetBlendState | kGfxCmdAgain:
        device.SetBlendState(RealOf(static_cast<const ClientDeviceBlendState*>(seen.blend)));
        return true;
    case kGfxCmd_SetDepthState: seen.depth = GfxCmdStream::ReadAddress<ClientDeviceDepthState>(stream); [[fallthrough]];
    case kGfxCmd_SetDepthState | kGfxCmdAgain:
        device.SetDepthState(RealOf(static_cast<const ClientDeviceDepthState*>(seen.depth)));
        return true;
    case kGfxCmd_SetRasterState: seen.raster = GfxCmdStream::ReadAddress<ClientDeviceRasterState>(stream); [[fallthrough]];
    case kGfxCmd_SetRasterState | kGfxCmdAgain:
        device.SetRasterState(RealOf(static_cast<const ClientDeviceRasterState*>(seen.raster)));
        return true;
    case kGfxCmd_SetWorldMatrix: seen.world = ReadInPlace<Matrix4x4f>(stream); [[fallthrough]];
    case kGfxCmd_SetWorldMatrix | kGfxCmdAgain: device.SetWorldMatrix(seen.world); return true;
    case kGfxCmd_SetViewMatrix: seen.view = ReadInPlace<Matrix4x4f>(stream); [[fallthrough]];
    case kGfxCmd_SetViewMatrix | kGfxCmdAgain: device.SetViewMatrix(seen.view); return true;
    // A full draw carries its own declaration and channels and leaves seen alone, here as in the
    // in-place path. The same-as-before flags of a packed draw thus refer to the last packed draw
    // that carried the value, not to a full draw in between. Both paths have to keep to this, or
    // the result would depend on which one ran.
    case kGfxCmd_DrawBuffers:
    {
        if (RunDrawBuffersInOneGo(device, stream))
            return true;
        auto* indexRecord = GfxCmdStream::ReadAddress<ClientDeviceIndexBuffer>(stream);
        const int streamCount = Read<int32_t>(stream);
        const int rangeCount = Read<int32_t>(stream);
        auto* declaration = GfxCmdStream::ReadAddress<ClientDeviceVertexDeclaration>(stream);
        const ChannelAssigns& channels = ReadInPlace<ChannelAssigns>(stream);
        VertexStreamSource streams[16]; // the device reads only the first streamCount (at most 16)
        for (int i = 0; i < streamCount; ++i)
        {
            auto* vertexRecord = GfxCmdStream::ReadAddress<ClientDeviceVertexBuffer>(stream);
            const uint32_t stride = Read<uint32_t>(stream);
            if (i < 16)
                streams[i] = VertexStreamSource{RealOf(vertexRecord), stride};
        }
        const auto* ranges =
            static_cast<const DrawBuffersRange*>(GfxCmdStream::ReadPadded(stream, size_t(rangeCount) * sizeof(DrawBuffersRange)));
        device.DrawBuffers(RealOf(indexRecord), streams, streamCount < 16 ? streamCount : 16, ranges, rangeCount, RealOf(declaration),
                           channels);
        stream.ReadReleaseDataBatched(kGfxReleaseBatchSize);
        return true;
    }
    default:
        if (!IsPackedDraw(command))
            return false;
        RunPackedDraw(device, stream, command, seen);
        return true;
    }
}

// Copies the address out of the bytes, as it may lie on a 4-byte boundary, where loading an 8-byte
// pointer directly is undefined in C++.
template<class Record>
__attribute__((always_inline)) inline Record* AddressAt(const char* p)
{
    void* value;
    std::memcpy(&value, p, kGfxCmdAddressSize);
    return static_cast<Record*>(value);
}

// A run of the frequent commands whose bytes all lie before the reader's
// limit, read through a cursor held here: the stream's own position is
// stored once per draw (its release needs it) and at the end, not loaded
// and stored for every value. Stops at the first command that is not
// frequent, or not all there, and leaves it for the usual reads, which wait
// or change laps as needed. Answers the last command performed, or 0.
__attribute__((always_inline)) inline uint32_t RunFrequentCommandsInPlace(GfxDevice& device, ThreadedStreamBuffer& stream,
                                                                          GfxCmdLastRead& seen)
{
    // These sizes count from the command word on. With 8-byte addresses a state command is 4 + 8 =
    // 12 bytes, and with a 64-byte matrix a matrix command is 68.
    constexpr ptrdiff_t kIdBytes = sizeof(uint32_t);
    constexpr ptrdiff_t kStateBytes = kIdBytes + kGfxCmdAddressSize;
    constexpr ptrdiff_t kMatrixBytes = kIdBytes + GfxCmdPayload::kMatrix;
    constexpr ptrdiff_t kDrawFixedBytes = kIdBytes + GfxCmdPayload::kDrawBuffers;
    // Every frequent command's fixed part fits in this much, so one look
    // per command does; a draw's streams and ranges are looked at apart.
    constexpr ptrdiff_t kLargestFixedBytes = kMatrixBytes > kDrawFixedBytes ? kMatrixBytes : kDrawFixedBytes;
    constexpr size_t kStreamBytes = GfxCmdPayload::kDrawBuffersStream;
    // The cursor steps by the payload constants while the values are read as structs. These checks
    // tie the two together, so a changed type stops the build instead of putting the cursor out of
    // step.
    static_assert(sizeof(Matrix4x4f) == GfxCmdPayload::kMatrix && alignof(Matrix4x4f) <= kGfxCmdUnitSize);
    static_assert(sizeof(ChannelAssigns) == GfxCmdPayload::kChannelAssigns && alignof(ChannelAssigns) <= kGfxCmdUnitSize);
    static_assert(sizeof(DrawBuffersRange) % kGfxCmdUnitSize == 0 && alignof(DrawBuffersRange) <= kGfxCmdUnitSize);

    // The limit is taken once; bytes written afterwards are picked up by the next run. From here
    // the stream's own position is out of date, so the cursor must be stored back before anything
    // goes through the stream again.
    const ThreadedStreamBuffer::InPlaceRun run = stream.BeginReadInPlace();
    const char* p = run.cursor;
    const char* const end = run.end;
    uint32_t last = 0;
    // Asks for the largest fixed part even when the command is a small one. A 12-byte state
    // command with 40 readable bytes left may thus be passed over here; RunFrequentCommand then
    // performs it with the usual reads, so just the shortcut is missed.
    while (end - p >= kLargestFixedBytes)
    {
        uint32_t command;
        std::memcpy(&command, p, sizeof(command));
        switch (command)
        {
        // The cursor moves in two steps so that both forms share the second: the full form skips
        // its payload, 12 - 4 = 8 bytes with 8-byte addresses, and the common part skips the
        // 4-byte word. A short form moves by the word alone. The depth, raster and matrix cases
        // below work alike.
        case kGfxCmd_SetBlendState:
            seen.blend = AddressAt<const void>(p + kIdBytes);
            p += kStateBytes - kIdBytes;
            [[fallthrough]];
        case kGfxCmd_SetBlendState | kGfxCmdAgain:
            device.SetBlendState(RealOf(static_cast<const ClientDeviceBlendState*>(seen.blend)));
            p += kIdBytes;
            break;
        case kGfxCmd_SetDepthState:
            seen.depth = AddressAt<const void>(p + kIdBytes);
            p += kStateBytes - kIdBytes;
            [[fallthrough]];
        case kGfxCmd_SetDepthState | kGfxCmdAgain:
            device.SetDepthState(RealOf(static_cast<const ClientDeviceDepthState*>(seen.depth)));
            p += kIdBytes;
            break;
        case kGfxCmd_SetRasterState:
            seen.raster = AddressAt<const void>(p + kIdBytes);
            p += kStateBytes - kIdBytes;
            [[fallthrough]];
        case kGfxCmd_SetRasterState | kGfxCmdAgain:
            device.SetRasterState(RealOf(static_cast<const ClientDeviceRasterState*>(seen.raster)));
            p += kIdBytes;
            break;
        // The shorter forms stand for the last matrix, kept here.
        case kGfxCmd_SetWorldMatrix:
            std::memcpy(&seen.world, p + kIdBytes, sizeof(Matrix4x4f));
            p += kMatrixBytes - kIdBytes;
            [[fallthrough]];
        case kGfxCmd_SetWorldMatrix | kGfxCmdAgain:
            device.SetWorldMatrix(seen.world);
            p += kIdBytes;
            break;
        case kGfxCmd_SetViewMatrix:
            std::memcpy(&seen.view, p + kIdBytes, sizeof(Matrix4x4f));
            p += kMatrixBytes - kIdBytes;
            [[fallthrough]];
        case kGfxCmd_SetViewMatrix | kGfxCmdAgain:
            device.SetViewMatrix(seen.view);
            p += kIdBytes;
            break;
        case kGfxCmd_DrawBuffers:
        {
            const char* fixed = p + kIdBytes;
            int32_t streamCount, rangeCount;
            std::memcpy(&streamCount, fixed + kGfxCmdAddressSize, sizeof(int32_t));
            std::memcpy(&rangeCount, fixed + kGfxCmdAddressSize + sizeof(int32_t), sizeof(int32_t));
            // Counts out of the usual bounds go the field-by-field way.
            if (streamCount < 0 || streamCount > 16 || rangeCount < 0 || rangeCount > 1024)
                goto stop;
            const char* rest = p + kDrawFixedBytes;
            const size_t restBytes = size_t(streamCount) * kStreamBytes + size_t(rangeCount) * sizeof(DrawBuffersRange);
            // A goto, since break would leave just the switch and go on to record this draw as
            // performed. The cursor still stands at the command word, so the usual reads start the
            // draw from its beginning. The difference cannot be negative, as the loop's test has
            // covered the fixed part; the cast to size_t depends on that.
            if (size_t(end - rest) < restBytes)
                goto stop;
            VertexStreamSource streams[16];
            for (int i = 0; i < streamCount; ++i)
            {
                uint32_t stride;
                std::memcpy(&stride, rest + size_t(i) * kStreamBytes + kGfxCmdAddressSize, sizeof(uint32_t));
                streams[i] = VertexStreamSource{RealOf(AddressAt<ClientDeviceVertexBuffer>(rest + size_t(i) * kStreamBytes)), stride};
            }
            const auto* ranges =
                rangeCount != 0 ? reinterpret_cast<const DrawBuffersRange*>(rest + size_t(streamCount) * kStreamBytes) : nullptr;
            device.DrawBuffers(RealOf(AddressAt<ClientDeviceIndexBuffer>(fixed)), streams, streamCount, ranges, rangeCount,
                               RealOf(AddressAt<ClientDeviceVertexDeclaration>(fixed + kGfxCmdAddressSize + 2 * sizeof(int32_t))),
                               *reinterpret_cast<const ChannelAssigns*>(fixed + 2 * kGfxCmdAddressSize + 2 * sizeof(int32_t)));
            p = rest + restBytes;
            // The position is stored first because the release works from it. Both come after the
            // draw, whose ranges and channels lie in the space being given back.
            stream.EndReadInPlace(p);
            stream.ReadReleaseDataBatched(kGfxReleaseBatchSize);
            break;
        }
        default:
        {
            // A command of another kind, or a word that is no command, ends the run with the
            // cursor still in front of it.
            if (!IsPackedDraw(command))
                goto stop;
            const int streamCount = int(command >> kGfxCmdDrawStreamShift & 31u);
            const int rangeCount = int(command >> kGfxCmdDrawRangeShift);
            // The fixed part is within kLargestFixedBytes, looked at above.
            const char* q = p + kIdBytes;
            const void* indexRecord = nullptr;
            if ((command & kGfxCmdDrawNoIndex) == 0)
            {
                indexRecord = AddressAt<const void>(q);
                q += kGfxCmdAddressSize;
            }
            // The declaration is held in a local until the whole draw is known to be readable. If
            // the draw has to be left to the usual reads, seen and the cursor are as they were
            // before it.
            const void* declaration = seen.declaration;
            if ((command & kGfxCmdDrawSameDeclaration) == 0)
            {
                declaration = AddressAt<const void>(q);
                q += kGfxCmdAddressSize;
            }
            // When the channels are left out they take no bytes, and q already stands at the first
            // stream entry; otherwise the pointer is remembered and q moves past them.
            const bool sameChannels = (command & kGfxCmdDrawSameChannels) != 0;
            const char* channels = q;
            if (!sameChannels)
                q += sizeof(ChannelAssigns);
            const size_t restBytes = size_t(streamCount) * kStreamBytes + size_t(rangeCount) * sizeof(DrawBuffersRange);
            if (size_t(end - q) < restBytes)
                goto stop;
            seen.declaration = declaration;
            if (!sameChannels)
                std::memcpy(&seen.channels, channels, sizeof(ChannelAssigns));
            VertexStreamSource streams[kGfxCmdDrawPackedStreamLimit];
            for (int i = 0; i < streamCount; ++i)
            {
                uint32_t stride;
                std::memcpy(&stride, q + size_t(i) * kStreamBytes + kGfxCmdAddressSize, sizeof(uint32_t));
                streams[i] = VertexStreamSource{RealOf(AddressAt<ClientDeviceVertexBuffer>(q + size_t(i) * kStreamBytes)), stride};
            }
            const auto* ranges =
                rangeCount != 0 ? reinterpret_cast<const DrawBuffersRange*>(q + size_t(streamCount) * kStreamBytes) : nullptr;
            device.DrawBuffers(RealOf(static_cast<const ClientDeviceIndexBuffer*>(indexRecord)), streams, streamCount, ranges, rangeCount,
                               RealOf(static_cast<const ClientDeviceVertexDeclaration*>(declaration)), seen.channels);
            p = q + restBytes;
            stream.EndReadInPlace(p);
            stream.ReadReleaseDataBatched(kGfxReleaseBatchSize);
            break;
        }
        }
        // The mask drops the repeat flag and the packed counts, so an error report later shows the
        // plain identifier.
        last = command & kGfxCmdIdMask;
    }
stop:
    // Reached from the loop's end as well as from the gotos. It also covers state commands
    // performed since the last draw: without it the stream would read and perform them a second
    // time.
    stream.EndReadInPlace(p);
    return last;
}
} // namespace

// Performs a single command. The in-place run is left out for this caller, because it could
// perform many in one go.
bool GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream) { return RunCommands(stream, true); }

// The frequent commands change neither the stream nor the loop's state, so
// a run of them is performed here in one go. Only this thread marks the
// stream corrupt or changes the device, and never inside a frequent
// command: both are looked at once, not before every command of the run.
bool GfxDeviceWorker::RunCommands(ThreadedStreamBuffer& stream, bool justOne)
{
    // Once the stream is marked corrupt nothing more is read from it; the false answer ends the
    // loops in RunLoop and PlayDisplayList.
    if (m_Corrupt.load(std::memory_order_relaxed))
        return false;
    GfxDevice* const device = m_RealDevice;
    for (;;)
    {
        if (device != nullptr && !justOne)
        {
            // An answer of 0 means that nothing was performed, so the last command stays as it
            // was.
            if (const uint32_t last = RunFrequentCommandsInPlace(*device, stream, m_Seen))
                m_LastCommand = static_cast<int>(last);
        }
        // Waits here when the stream has run dry. After an in-place run the word is either a
        // command of another kind or a frequent one that was too close to the limit.
        const uint32_t command = stream.ReadValueType<uint32_t>();
        // A worker without a device (a corrupt-stream test) reaches the checks below.
        if (device != nullptr && RunFrequentCommand(*device, stream, command, m_Seen))
        {
            m_LastCommand = static_cast<int>(command & kGfxCmdIdMask);
            if (justOne)
                return true;
            continue;
        }
        if (!IsGfxCommand(command))
        {
            // Reading on would take payload words for identifiers: everything
            // after this point is out of step, so the stream is given up.
            ReportUnhandledCommand(m_LastCommand, static_cast<int>(command), stream);
            m_Corrupt.store(true, std::memory_order_release);
            return false;
        }
        RunCommandBody(stream, command);
        // Once the device is lent, the main thread may run lists here itself.
        if (command != kGfxCmd_TakeDeviceFromRenderThread)
            m_LastCommand = static_cast<int>(command);
        return true;
    }
}

// Reads one command's payload and performs it. The types and order of the reads must match the
// writer exactly, or the next identifier is taken from the wrong place. C++ does not fix the order
// in which arguments are evaluated, so a call's argument list holds at most one read and earlier
// values go to locals. Pointers into the stream are used before the release. Where a thread waits
// for an answer, the answer is stored before the semaphore is signalled.
void GfxDeviceWorker::RunCommandBody(ThreadedStreamBuffer& stream, uint32_t command)
{
    GfxDevice& device = *m_RealDevice;
    // Noted before the command runs, since a call or an end changes the depth. The bulk reads
    // below are told by it whether they work within a display list.
    const bool inList = m_Depth > 0;
    switch (static_cast<GfxCommand>(command))
    {
    case kGfxCmd_InvalidateState: device.InvalidateState(); break;
    case kGfxCmd_SetMaxBufferedFrames: device.SetMaxBufferedFrames(Read<int32_t>(stream)); break;
    case kGfxCmd_Clear:
    {
        const uint32_t flags = Read<uint32_t>(stream);
        float color[4];
        stream.ReadData(color, sizeof(color));
        const float depth = Read<float>(stream);
        const int stencil = Read<int32_t>(stream);
        device.Clear(flags, color, depth, stencil);
        // Gives the space read so far back to the writer. A command without this call leaves its
        // space to a later release, so the writer may find the stream full for longer.
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_SetUserBackfaceMode: device.SetUserBackfaceMode(GfxCmdStream::ReadBoolUnit(stream)); break;
    case kGfxCmd_SetForceCullMode: device.SetForceCullMode(static_cast<CullMode>(Read<int32_t>(stream))); break;
    case kGfxCmd_SetInvertProjectionMatrix: device.SetInvertProjectionMatrix(GfxCmdStream::ReadBoolUnit(stream)); break;
    case kGfxCmd_RunContextCallback: device.RunContextCallback(); break;
    // The client's record exists before the device's object does: this fills record->real, and
    // later commands reach it through RealOf. The order in the stream is what makes that work,
    // with no reply needed. The description is read from the record, not from the stream, so it
    // must stay unchanged until this point. The other state creates follow the same pattern.
    case kGfxCmd_CreateBlendState:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceBlendState>(stream);
        record->real = device.CreateBlendState(record->sourceState);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_CreateDepthState:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceDepthState>(stream);
        record->real = device.CreateDepthState(record->sourceState);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_CreateStencilState:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceStencilState>(stream);
        record->real = device.CreateStencilState(record->sourceState);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_CreateRasterState:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceRasterState>(stream);
        record->real = device.CreateRasterState(record->sourceState);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_SetStencilState:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceStencilState>(stream);
        device.SetStencilState(RealOf(record), Read<int32_t>(stream));
        break;
    }
    case kGfxCmd_SetSRGBWrite: device.SetSRGBWrite(GfxCmdStream::ReadBoolUnit(stream)); break;
    case kGfxCmd_SetProjectionMatrix: device.SetProjectionMatrix(Read<Matrix4x4f>(stream)); break;
    case kGfxCmd_SetLODFade: device.SetLODFade(Read<float>(stream)); break;
    // ReadBoolFirstByte and ReadBoolUnit are two ways of reading a boolean; a command has to keep
    // to the one its writer matches.
    case kGfxCmd_SetNegativeScaleCulling: device.SetNegativeScaleCulling(GfxCmdStream::ReadBoolFirstByte(stream)); break;
    case kGfxCmd_SetViewport: device.SetViewport(Read<RectT<int>>(stream)); break;
    case kGfxCmd_SetScissorRect: device.SetScissorRect(Read<RectT<int>>(stream)); break;
    case kGfxCmd_DisableScissor: device.DisableScissor(); break;
    case kGfxCmd_SetTextures:
    {
        // The entries are handed to the device where they lie in the stream. They are good for
        // this call, and a device that needs them later has to copy them.
        const ShaderType stage = static_cast<ShaderType>(Read<int32_t>(stream));
        const int count = Read<int32_t>(stream);
        const auto* textures =
            static_cast<const GfxTextureParam*>(GfxCmdStream::ReadPadded(stream, size_t(count) * sizeof(GfxTextureParam)));
        device.SetTextures(stage, count, textures);
        break;
    }
    case kGfxCmd_SetTextureParams:
    {
        const TextureID texture = Read<TextureID>(stream);
        const auto dimension = static_cast<TextureDimension>(Read<int32_t>(stream));
        const auto filter = static_cast<TextureFilterMode>(Read<int32_t>(stream));
        const auto wrap = static_cast<TextureWrapMode>(Read<int32_t>(stream));
        const int aniso = Read<int32_t>(stream);
        const float mipBias = Read<float>(stream);
        const bool hasMips = GfxCmdStream::ReadBoolFirstByte(stream);
        const auto space = static_cast<TextureColorSpace>(Read<int32_t>(stream));
        device.SetTextureParams(texture, dimension, filter, wrap, aniso, mipBias, hasMips, space);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_AddBatchingStats:
    case kGfxCmd_AddDynamicBatchingStats:
    {
        const int tris = Read<int32_t>(stream);
        const int verts = Read<int32_t>(stream);
        const int calls = Read<int32_t>(stream);
        if (command == kGfxCmd_AddBatchingStats)
            device.AddBatchingStats(tris, verts, calls);
        else
            device.AddDynamicBatchingStats(tris, verts, calls);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_AddSetPassCallStat: device.AddSetPassCallStat(); break;
    case kGfxCmd_SetShaderProperties:
    {
        // Both counts come ahead of both arrays. The arrays are consumed even when no hook is
        // installed, which keeps the stream in step. The view points into the stream, so the hook
        // must not hold on to it after returning.
        ShaderPropertiesView view;
        view.propertyCount = Read<uint32_t>(stream);
        view.valueCount = Read<uint32_t>(stream);
        view.properties = static_cast<const ShaderPropertyEntry*>(
            GfxCmdStream::ReadPadded(stream, size_t(view.propertyCount) * sizeof(ShaderPropertyEntry)));
        view.values = static_cast<const float*>(GfxCmdStream::ReadPadded(stream, size_t(view.valueCount) * sizeof(float)));
        if (const auto apply = PeekGfxDeviceHooks().applyShaderProperties)
            apply(device, view);
        break;
    }
    case kGfxCmd_SetShadersThreadable:
    {
        // The payload is grouped by kind and not by stage: the programs, the parameters, the
        // sizes, then the buffers. A stage of size 0 has no buffer in the stream and keeps null.
        // With sizes that begin 64, 0, 32, the first buffer goes to stage 0 and the second to
        // stage 2.
        GpuProgram* programs[kShaderTypeCount];
        const GpuProgramParameters* params[kShaderTypeCount];
        uint32_t sizes[kShaderTypeCount];
        for (GpuProgram*& p : programs)
            p = GfxCmdStream::ReadAddress<GpuProgram>(stream);
        for (const GpuProgramParameters*& p : params)
            p = GfxCmdStream::ReadAddress<const GpuProgramParameters>(stream);
        stream.ReadData(sizes, sizeof(sizes));
        const uint8_t* buffers[kShaderTypeCount] = {};
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
            if (sizes[stage] != 0)
                buffers[stage] = static_cast<const uint8_t*>(GfxCmdStream::ReadPadded(stream, sizes[stage]));
        // Only threadable devices sit behind the client.
        if (device.IsThreadable())
            static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(programs, params, buffers);
        break;
    }
    case kGfxCmd_DestroySubProgram: device.DestroySubProgram(GfxCmdStream::ReadAddress<Corvex::SubProgram>(stream)); break;
    case kGfxCmd_RegisterConstantBuffer:
    {
        const int name = Read<int32_t>(stream);
        device.RegisterConstantBuffer(name, Read<int32_t>(stream));
        break;
    }
    case kGfxCmd_AllocRenderSurface:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream);
        record->real = device.AllocRenderSurface(GfxCmdStream::ReadBoolFirstByte(stream));
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_CopyRenderSurfaceDesc:
    {
        auto* to = GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream);
        auto* from = GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream);
        // Skipped unless both surfaces have a real object. The two addresses have been read by
        // then, so the stream is in step either way.
        if (RealOf(to) != nullptr && RealOf(from) != nullptr)
            device.CopyRenderSurfaceDesc(RealOf(to), RealOf(from));
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_DeallocRenderSurface:
    {
        // The record is freed here and not by the thread that queued the command, because commands
        // ahead of this one may still use it. Once this command is written, the record's address
        // must not be written again. The real surface goes first, as the record is the way to it.
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream);
        if (RealOf(record) != nullptr)
            device.DeallocRenderSurface(RealOf(record));
        delete record;
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_RegisterNativeTexture:
    {
        const TextureID texture = Read<TextureID>(stream);
        const auto native = reinterpret_cast<intptr_t>(GfxCmdStream::ReadAddress<void>(stream));
        const auto dimension = static_cast<TextureDimension>(Read<int32_t>(stream));
        // Read and dropped: one more word belongs to this payload, and leaving it would make it
        // the next command's identifier.
        Read<uint32_t>(stream);
        device.RegisterNativeTexture(texture, native, dimension);
        break;
    }
    case kGfxCmd_UnregisterNativeTexture: device.UnregisterNativeTexture(Read<TextureID>(stream)); break;
    case kGfxCmd_CreateSparseTexture:
    {
        int32_t f[6];
        stream.ReadData(f, sizeof(f));
        // The address belongs to the thread that waits for the reply. The device works on a local
        // copy that is stored back before the signal; after the signal that thread may go on, and
        // the address must no longer be used.
        auto* result = GfxCmdStream::ReadAddress<SparseTextureInfo>(stream);
        SparseTextureInfo info = *result;
        device.CreateSparseTexture(&info, TextureID(f[0]), static_cast<TextureFormat>(f[1]), f[2], f[3], f[4],
                                   static_cast<TextureColorSpace>(f[5]));
        *result = info;
        stream.ReadReleaseData();
        m_ReplySemaphore.Signal();
        break;
    }
    case kGfxCmd_UploadSparseTextureTile:
    {
        int32_t f[6];
        stream.ReadData(f, sizeof(f));
        // With a size of 0 no bulk data is read and the device gets null. Otherwise the pointer
        // may lie in m_TempBuffer, so the buffer is freed after the upload and not before.
        const void* data = f[4] != 0 ? GfxCmdStream::ReadBulkData(stream, size_t(f[4]), false, inList, m_TempBuffer) : nullptr;
        device.UploadSparseTextureTile(TextureID(f[0]), f[1], f[2], f[3], static_cast<const uint8_t*>(data), f[4], f[5]);
        stream.ReadReleaseData();
        FreeTempBuffer();
        break;
    }
    case kGfxCmd_OnContextActivated:
        device.OnContextActivated(GfxCmdStream::ReadAddress<GraphicsContextHandle>(stream));
        m_ReplySemaphore.Signal();
        break;
    case kGfxCmd_CreateGPUSkinningInfo:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceSkinningInfo>(stream);
        record->real = device.CreateGPUSkinningInfo();
        break;
    }
    case kGfxCmd_DeleteGPUSkinningInfo:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceSkinningInfo>(stream);
        // The record goes even when no real object was made for it. It is freed through
        // VELKA_DELETE with kMemGfxThread, unlike the surface and buffer records, which use plain
        // delete; the way of freeing has to match the way a record was allocated.
        if (record->real != nullptr)
            device.DeleteGPUSkinningInfo(record->real);
        VELKA_DELETE(record, kMemGfxThread);
        break;
    }
    case kGfxCmd_UpdateSkinSourceData:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceSkinningInfo>(stream);
        const int count = Read<int32_t>(stream);
        // The count is widened before the multiplication, so the size is worked out in size_t.
        // With 64-byte matrices, 50 bones are 3200 bytes.
        const void* bones = GfxCmdStream::ReadBulkData(stream, size_t(count) * sizeof(Matrix4x4f), false, inList, m_TempBuffer);
        device.UpdateSkinSourceData(record->real, static_cast<const Matrix4x4f*>(bones), count);
        FreeTempBuffer();
        break;
    }
    case kGfxCmd_SkinOnGPU:
    {
        auto* sourceRecord = GfxCmdStream::ReadAddress<ClientDeviceVertexBuffer>(stream);
        const uint32_t stride = Read<uint32_t>(stream);
        auto* weights = GfxCmdStream::ReadAddress<ClientDeviceVertexBuffer>(stream);
        auto* info = GfxCmdStream::ReadAddress<ClientDeviceSkinningInfo>(stream);
        auto* destination = GfxCmdStream::ReadAddress<ClientDeviceVertexBuffer>(stream);
        int32_t f[3];
        stream.ReadData(f, sizeof(f));
        const bool last = GfxCmdStream::ReadBoolFirstByte(stream);
        device.SkinOnGPU(VertexStreamSource{RealOf(sourceRecord), stride}, RealOf(weights), RealOf(info), RealOf(destination), f[0], f[1],
                         uint32_t(f[2]), last);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_CreateComputeConstantBuffers:
    {
        // n must not exceed kMaxComputeConstantBuffers, the length of the local arrays; the same
        // holds for the two commands below. The sizes come from the client's cells, the device
        // makes the buffers in one call, and the handles go back to the cells by the same index.
        const unsigned n = Read<uint32_t>(stream);
        ClientDeviceConstantBuffer* cells[kMaxComputeConstantBuffers];
        uint32_t sizes[kMaxComputeConstantBuffers];
        for (unsigned i = 0; i < n; ++i)
        {
            cells[i] = GfxCmdStream::ReadAddress<ClientDeviceConstantBuffer>(stream);
            sizes[i] = cells[i]->size;
        }
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        device.CreateComputeConstantBuffers(n, sizes, real);
        for (unsigned i = 0; i < n; ++i)
            cells[i]->real = real[i];
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_DestroyComputeConstantBuffers:
    {
        const unsigned n = Read<uint32_t>(stream);
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        for (unsigned i = 0; i < n; ++i)
        {
            // The handle is copied out before its cell is freed. A null cell puts a default handle
            // in its place, so the device still gets n entries in their original positions.
            auto* cell = GfxCmdStream::ReadAddress<ClientDeviceConstantBuffer>(stream);
            real[i] = cell != nullptr ? cell->real : ConstantBufferHandle();
            if (cell != nullptr)
                VELKA_DELETE(cell, kMemGfxThread);
        }
        device.DestroyComputeConstantBuffers(n, real);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_UpdateComputeConstantBuffers:
    {
        const unsigned n = Read<uint32_t>(stream);
        const uint32_t dirtyMask = Read<uint32_t>(stream);
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        uint32_t sizes[kMaxComputeConstantBuffers], offsets[kMaxComputeConstantBuffers];
        int bindPoints[kMaxComputeConstantBuffers];
        for (unsigned i = 0; i < n; ++i)
        {
            auto* cell = GfxCmdStream::ReadAddress<ClientDeviceConstantBuffer>(stream);
            real[i] = cell != nullptr ? cell->real : ConstantBufferHandle();
            sizes[i] = Read<uint32_t>(stream);
            offsets[i] = Read<uint32_t>(stream);
            bindPoints[i] = Read<int32_t>(stream);
        }
        // The data for the buffers follows the table as one block. ReadStreamed gathers it in
        // m_TempBuffer, so that the device gets one contiguous pointer along with the sizes and
        // offsets read above.
        const size_t dataSize = Read<uint32_t>(stream);
        m_TempBuffer.resize(dataSize);
        GfxCmdStream::ReadStreamed(stream, m_TempBuffer.data(), dataSize);
        device.UpdateComputeConstantBuffers(n, real, dirtyMask, dataSize, m_TempBuffer.data(), sizes, offsets, bindPoints);
        stream.ReadReleaseData();
        FreeTempBuffer();
        break;
    }
    case kGfxCmd_CreateGpuProgram:
    {
        const char* source = GfxCmdStream::ReadAddress<const char>(stream);
        auto* output = GfxCmdStream::ReadAddress<CreateGpuProgramOutput>(stream);
        auto* result = GfxCmdStream::ReadAddress<GpuProgram*>(stream);
        *result = device.CreateGpuProgram(VelkaStr(source), *output);
        // After the signal the waiting thread may return and drop what source, output and result
        // point to. From here on just the stream is touched.
        m_ReplySemaphore.Signal();
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_BeginDynamicBatching:
    {
        // Opens a batch that the DynamicBatch commands add to until kGfxCmd_EndDynamicBatching.
        // The vertex and index limits are passed here, ahead of the contents.
        const ChannelAssigns channels = Read<ChannelAssigns>(stream);
        const uint32_t mask = Read<uint32_t>(stream);
        const uint32_t stride = Read<uint32_t>(stream);
        auto* declaration = GfxCmdStream::ReadAddress<ClientDeviceVertexDeclaration>(stream);
        const uint32_t maxVertices = Read<uint32_t>(stream);
        const uint32_t maxIndices = Read<uint32_t>(stream);
        const auto topology = static_cast<GfxPrimitiveType>(Read<int32_t>(stream));
        device.BeginDynamicBatching(channels, mask, stride, RealOf(declaration), maxVertices, maxIndices, topology);
        break;
    }
    case kGfxCmd_DynamicBatchMesh:
    {
        const Matrix4x4f matrix = Read<Matrix4x4f>(stream);
        // The vertices and indices are addresses, not stream contents, so their memory must stay
        // alive and unchanged until this command has been performed; no reply tells the sender
        // when that is. The sprite and billboard commands below carry their data in the stream
        // instead.
        const auto* vertices = GfxCmdStream::ReadAddress<const VertexBufferData>(stream);
        const uint32_t firstVertex = Read<uint32_t>(stream);
        const uint32_t vertexCount = Read<uint32_t>(stream);
        const auto* indices = GfxCmdStream::ReadAddress<const uint16_t>(stream);
        const uint32_t indexCount = Read<uint32_t>(stream);
        const uint32_t flags = Read<uint32_t>(stream);
        device.DynamicBatchMesh(matrix, *vertices, firstVertex, vertexCount, indices, indexCount, flags);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_DynamicBatchSprite:
    {
        // The payload is a count and its array, twice, and then the two totals. Templates step by
        // kGfxSpriteTemplateSize; words counts floats, so 30 words are 120 bytes. Both pointers
        // lie in the stream, which is why nothing is released until the device call is over.
        const int templateCount = Read<int32_t>(stream);
        const auto* templates =
            static_cast<const SpriteTemplate*>(GfxCmdStream::ReadPadded(stream, size_t(templateCount) * kGfxSpriteTemplateSize));
        const int words = Read<int32_t>(stream);
        const auto* instances = static_cast<const float*>(GfxCmdStream::ReadPadded(stream, size_t(words) * sizeof(float)));
        const int vertexCount = Read<int32_t>(stream);
        const int indexCount = Read<int32_t>(stream);
        device.DynamicBatchSprite(templates, templateCount, instances, words, vertexCount, indexCount);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_DynamicBatchBillboards:
    {
        // Laid out like the sprite command. The constant kGfxBillboardRecordSize, not the size of
        // the struct, decides how far the reader moves, so the writer has to use the same one.
        const int recordCount = Read<int32_t>(stream);
        const auto* records =
            static_cast<const BillboardAssetRenderData*>(GfxCmdStream::ReadPadded(stream, size_t(recordCount) * kGfxBillboardRecordSize));
        const int floats = Read<int32_t>(stream);
        const auto* instances = static_cast<const float*>(GfxCmdStream::ReadPadded(stream, size_t(floats) * sizeof(float)));
        const int vertexCount = Read<int32_t>(stream);
        const int indexCount = Read<int32_t>(stream);
        device.DynamicBatchBillboards(records, recordCount, instances, floats, vertexCount, indexCount);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_DynamicBatchMeshIndexed:
    {
        const Matrix4x4f matrix = Read<Matrix4x4f>(stream);
        const void* vertices = GfxCmdStream::ReadAddress<const void>(stream);
        const int vertexCount = Read<int32_t>(stream);
        const auto* indices = GfxCmdStream::ReadAddress<const uint16_t>(stream);
        const int indexCount = Read<int32_t>(stream);
        const ColorRGBA32 color = Read<ColorRGBA32>(stream);
        device.DynamicBatchMeshIndexed(matrix, vertices, vertexCount, indices, indexCount, color);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_EndDynamicBatching:
        device.EndDynamicBatching(static_cast<TransformType>(Read<int32_t>(stream)));
        stream.ReadReleaseData();
        break;
    case kGfxCmd_CreateRenderColorSurface:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream);
        const TextureID texture = Read<TextureID>(stream);
        // Declarators of one declaration are initialized from left to right, so these reads keep
        // the stream's order; the same reads as arguments of one call would not.
        const int width = Read<int32_t>(stream), height = Read<int32_t>(stream), samples = Read<int32_t>(stream),
                  depth = Read<int32_t>(stream);
        const auto dimension = static_cast<TextureDimension>(Read<int32_t>(stream));
        const auto format = static_cast<RenderTextureFormat>(Read<int32_t>(stream));
        const uint32_t flags = Read<uint32_t>(stream);
        // The device fills a local handle and the record keeps the object from it. Later commands
        // name the record by address and find the surface there.
        RenderSurfaceHandle handle;
        device.CreateRenderColorSurface(&handle, texture, width, height, samples, depth, dimension, format, flags);
        record->real = handle.object;
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_CreateRenderDepthSurface:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream);
        const TextureID texture = Read<TextureID>(stream);
        const int width = Read<int32_t>(stream), height = Read<int32_t>(stream), samples = Read<int32_t>(stream);
        const auto dimension = static_cast<TextureDimension>(Read<int32_t>(stream));
        const auto format = static_cast<DepthBufferFormat>(Read<int32_t>(stream));
        const uint32_t flags = Read<uint32_t>(stream);
        RenderSurfaceHandle handle;
        device.CreateRenderDepthSurface(&handle, texture, width, height, samples, dimension, format, flags);
        record->real = handle.object;
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_DestroyRenderSurface:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream);
        // The record is freed whether or not it has a real surface. As with the deallocation
        // above, no command after this one may name it.
        RenderSurfaceHandle handle = RealSurface(record);
        if (handle.IsValid())
            device.DestroyRenderSurface(handle);
        delete record;
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_DiscardContents:
    {
        RenderSurfaceHandle handle = RealSurface(GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream));
        device.DiscardContents(handle);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_SetRenderTargets:
    {
        // Works in two passes. While reading, the handles in setup hold the addresses of client
        // records; afterwards each is replaced by a handle to a real surface. The device must not
        // see setup before the second pass is done.
        GfxRenderTargetSetup setup{};
        for (RenderSurfaceHandle& color : setup.color)
            color = RenderSurfaceHandle(GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream));
        setup.depth = RenderSurfaceHandle(GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream));
        setup.colorCount = Read<int32_t>(stream);
        setup.mipLevel = Read<int32_t>(stream);
        setup.cubemapFace = Read<int32_t>(stream);
        setup.flags = Read<uint32_t>(stream);
        stream.ReadData(setup.colorLoadAction, sizeof(setup.colorLoadAction));
        stream.ReadData(setup.colorStoreAction, sizeof(setup.colorStoreAction));
        // Four bytes are read though two are used, which keeps the stream on its 4-byte units.
        uint8_t depthActions[4];
        stream.ReadData(depthActions, sizeof(depthActions));
        setup.depthLoadAction = depthActions[0];
        setup.depthStoreAction = depthActions[1];
        RenderSurfaceHandle backColor, backDepth;
        device.GetBackBufferColorSurface(&backColor);
        device.GetBackBufferDepthSurface(&backDepth);
        for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        {
            // Within colorCount, a record without a real surface stands for the back buffer;
            // beyond it the slot takes what the record has, even if that is nothing. With a
            // colorCount of 1 and no real surface in any slot, slot 0 becomes the back buffer's
            // color and the others stay empty.
            auto* record = static_cast<ClientDeviceRenderSurface*>(setup.color[i].object);
            if (i < setup.colorCount)
                setup.color[i] = RealOf(record) != nullptr ? RenderSurfaceHandle(record->real) : backColor;
            else
                setup.color[i] = RenderSurfaceHandle(RealOf(record));
        }
        // Depth has no count to go by: without a real surface it is the back buffer's depth.
        auto* depthRecord = static_cast<ClientDeviceRenderSurface*>(setup.depth.object);
        setup.depth = RealOf(depthRecord) != nullptr ? RenderSurfaceHandle(depthRecord->real) : backDepth;
        device.SetRenderTargets(setup);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_ResolveColorSurface:
    {
        auto* source = GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream);
        auto* destination = GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream);
        device.ResolveColorSurface(RealSurface(source), RealSurface(destination));
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_UploadTexture2D:
    {
        const TextureID texture = Read<TextureID>(stream);
        const auto dimension = static_cast<TextureDimension>(Read<int32_t>(stream));
        const int dataSize = Read<int32_t>(stream), width = Read<int32_t>(stream), height = Read<int32_t>(stream);
        const auto format = static_cast<TextureFormat>(Read<int32_t>(stream));
        const int mips = Read<int32_t>(stream);
        const uint32_t flags = Read<uint32_t>(stream);
        const auto usage = static_cast<TextureUsageMode>(Read<int32_t>(stream));
        const auto space = static_cast<TextureColorSpace>(Read<int32_t>(stream));
        // Bit 0 of the flags steers the bulk read as well as going to the device, so a writer that
        // sets it must supply the data in the matching form. The pointer may lie in m_TempBuffer,
        // hence the freeing after the upload.
        const void* data = GfxCmdStream::ReadBulkData(stream, size_t(dataSize), (flags & 1) != 0, inList, m_TempBuffer);
        device.UploadTexture2D(texture, dimension, static_cast<const uint8_t*>(data), dataSize, width, height, format, mips, flags, usage,
                               space);
        stream.ReadReleaseData();
        FreeTempBuffer();
        break;
    }
    case kGfxCmd_UploadTextureSubData2D:
    {
        // Nine plain words taken in one read. f[0] is the texture, f[1] the byte count, which also
        // sizes the bulk read, f[7] the format and f[8] the color space.
        int32_t f[9];
        stream.ReadData(f, sizeof(f));
        const void* data = GfxCmdStream::ReadBulkData(stream, size_t(f[1]), false, inList, m_TempBuffer);
        device.UploadTextureSubData2D(TextureID(f[0]), static_cast<const uint8_t*>(data), f[1], f[2], f[3], f[4], f[5], f[6],
                                      static_cast<TextureFormat>(f[7]), static_cast<TextureColorSpace>(f[8]));
        stream.ReadReleaseData();
        FreeTempBuffer();
        break;
    }
    case kGfxCmd_UploadTextureCube:
    {
        // There is one word fewer before the format than in the 3D upload: format and flags are
        // f[4] and f[6] here but f[5] and f[7] there. The bulk read tests bit 0 of the flags, so a
        // wrong index would also misread the data.
        int32_t f[8];
        stream.ReadData(f, sizeof(f));
        const void* data = GfxCmdStream::ReadBulkData(stream, size_t(f[1]), (f[6] & 1) != 0, inList, m_TempBuffer);
        device.UploadTextureCube(TextureID(f[0]), static_cast<const uint8_t*>(data), f[1], f[2], f[3], static_cast<TextureFormat>(f[4]),
                                 f[5], uint32_t(f[6]), static_cast<TextureColorSpace>(f[7]));
        stream.ReadReleaseData();
        FreeTempBuffer();
        break;
    }
    case kGfxCmd_UploadTexture3D:
    {
        int32_t f[8];
        stream.ReadData(f, sizeof(f));
        const void* data = GfxCmdStream::ReadBulkData(stream, size_t(f[1]), (f[7] & 1) != 0, inList, m_TempBuffer);
        device.UploadTexture3D(TextureID(f[0]), static_cast<const uint8_t*>(data), f[1], f[2], f[3], f[4], static_cast<TextureFormat>(f[5]),
                               f[6], uint32_t(f[7]));
        stream.ReadReleaseData();
        FreeTempBuffer();
        break;
    }
    case kGfxCmd_CaptureScreenshot:
    {
        int32_t f[4];
        stream.ReadData(f, sizeof(f));
        // The pixels and the result belong to the waiting caller. Both are written before the
        // signal, which is what allows the caller to read them.
        auto* pixels = GfxCmdStream::ReadAddress<uint8_t>(stream);
        auto* result = GfxCmdStream::ReadAddress<bool>(stream);
        *result = device.CaptureScreenshot(f[0], f[1], f[2], f[3], pixels);
        stream.ReadReleaseData();
        m_ReplySemaphore.Signal();
        break;
    }
    case kGfxCmd_ReadbackImage:
    {
        // The image is passed by address and filled in place, so the caller must keep it, and the
        // result, alive until the reply.
        auto* image = GfxCmdStream::ReadAddress<ImageReference>(stream);
        int32_t f[6];
        stream.ReadData(f, sizeof(f));
        auto* result = GfxCmdStream::ReadAddress<bool>(stream);
        *result = device.ReadbackImage(*image, f[0], f[1], f[2], f[3], f[4], f[5]);
        m_ReplySemaphore.Signal();
        break;
    }
    case kGfxCmd_GrabIntoRenderTexture:
    {
        auto* color = GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream);
        auto* depth = GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream);
        int32_t f[4];
        stream.ReadData(f, sizeof(f));
        device.GrabIntoRenderTexture(RealSurface(color), RealSurface(depth), f[0], f[1], f[2], f[3]);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_HintSurfaceUsage:
    {
        auto* surface = GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream);
        const int a = Read<int32_t>(stream);
        device.HintSurfaceUsage(RealSurface(surface), a, Read<int32_t>(stream));
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_ResolveDepthIntoTexture:
    {
        auto* color = GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream);
        auto* depth = GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream);
        device.ResolveDepthIntoTexture(RealSurface(color), RealSurface(depth));
        stream.ReadReleaseData();
        break;
    }
    // The object is given up through the stream, behind the commands queued before it. Data that
    // an earlier command uses is therefore still held when that command runs. The texture and job
    // data releases rely on the same order.
    case kGfxCmd_ReleaseVertexData: device.ReleaseVertexData(GfxCmdStream::ReadAddress<ThreadSharedObject>(stream)); break;
    case kGfxCmd_ReleaseTextureData: device.ReleaseTextureData(GfxCmdStream::ReadAddress<ThreadSharedObject>(stream)); break;
    case kGfxCmd_ReleaseJobData: device.ReleaseJobData(GfxCmdStream::ReadAddress<ThreadSharedObject>(stream)); break;
    case kGfxCmd_IssuePluginEventToAllPlugins: device.IssuePluginEventToAllPlugins(Read<int32_t>(stream)); break;
    case kGfxCmd_IssuePluginEvent:
    {
        // The callback travels as a plain address and is cast back to its function type. The code
        // behind it must still be loaded when this command is performed, which can be later than
        // the call that queued it.
        void* address = GfxCmdStream::ReadAddress<void>(stream);
        device.IssuePluginEvent(reinterpret_cast<GfxRenderEventFunc>(address), Read<int32_t>(stream));
        break;
    }
    case kGfxCmd_SetComputeBufferData:
    {
        const ComputeBufferID buffer = Read<ComputeBufferID>(stream);
        const uint32_t size = Read<uint32_t>(stream);
        // Grown when too small and kept for the next command, whereas the texture uploads free the
        // buffer. size is passed on, not the vector's length, since a longer buffer holds older
        // bytes behind the data.
        if (m_TempBuffer.size() < size)
            m_TempBuffer.resize(size);
        GfxCmdStream::ReadStreamed(stream, m_TempBuffer.data(), size);
        device.SetComputeBufferData(buffer, m_TempBuffer.data(), size);
        break;
    }
    case kGfxCmd_GetComputeBufferData:
    {
        const ComputeBufferID buffer = Read<ComputeBufferID>(stream);
        const uint32_t size = Read<uint32_t>(stream);
        // The device writes straight into the waiting thread's memory, which must have room for
        // size bytes, and the signal follows once it is filled.
        void* destination = GfxCmdStream::ReadAddress<void>(stream);
        device.GetComputeBufferData(buffer, destination, size);
        stream.ReadReleaseData();
        m_ReplySemaphore.Signal();
        break;
    }
    case kGfxCmd_CopyComputeBufferCount:
    {
        uint32_t f[3];
        stream.ReadData(f, sizeof(f));
        device.CopyComputeBufferCount(f[0], f[1], f[2]);
        break;
    }
    case kGfxCmd_SetRandomWriteTargetTexture:
    {
        const int index = Read<int32_t>(stream);
        device.SetRandomWriteTargetTexture(index, Read<TextureID>(stream));
        break;
    }
    case kGfxCmd_SetRandomWriteTargetBuffer:
    {
        const int index = Read<int32_t>(stream);
        device.SetRandomWriteTargetBuffer(index, Read<ComputeBufferID>(stream));
        break;
    }
    case kGfxCmd_ClearRandomWriteTargets: device.ClearRandomWriteTargets(); break;
    case kGfxCmd_CreateComputeProgram:
    {
        // The cell exists before this command and lasts until kGfxCmd_DestroyComputeProgram
        // deletes it. The device fills it here with no reply sent; dispatches queued later read
        // the handle through the cell when they are performed, by which time it is set.
        auto* cell = GfxCmdStream::ReadAddress<ComputeProgramHandle>(stream);
        const uint32_t size = Read<uint32_t>(stream);
        if (m_TempBuffer.size() < size)
            m_TempBuffer.resize(size);
        GfxCmdStream::ReadStreamed(stream, m_TempBuffer.data(), size);
        device.CreateComputeProgram(cell, m_TempBuffer.data(), size);
        break;
    }
    case kGfxCmd_DestroyComputeProgram:
    {
        auto* cell = GfxCmdStream::ReadAddress<ComputeProgramHandle>(stream);
        // The handle is read from the cell before the cell is deleted. No later command may name
        // the cell.
        device.DestroyComputeProgram(*cell);
        delete cell;
        break;
    }
    case kGfxCmd_CreateComputeBuffer:
    {
        uint32_t f[4];
        stream.ReadData(f, sizeof(f));
        device.CreateComputeBuffer(f[0], f[1], f[2], f[3]);
        break;
    }
    case kGfxCmd_DestroyComputeBuffer: device.DestroyComputeBuffer(Read<ComputeBufferID>(stream)); break;
    case kGfxCmd_ResolveComputeProgramResources:
    {
        // The four addresses lead to objects of the thread that waits for the reply, and the
        // device works on them directly. One of the four flag bytes is used; the others fill up
        // the unit.
        auto* cell = GfxCmdStream::ReadAddress<ComputeProgramHandle>(stream);
        auto* kernel = GfxCmdStream::ReadAddress<ComputeShaderKernel>(stream);
        auto* constantBuffers = GfxCmdStream::ReadAddress<dynamic_array<ComputeShaderCB>>(stream);
        auto* looseUniforms = GfxCmdStream::ReadAddress<dynamic_array<ComputeShaderParam>>(stream);
        uint8_t flags[4];
        stream.ReadData(flags, sizeof(flags));
        device.ResolveComputeProgramResources(*cell, *kernel, *constantBuffers, *looseUniforms, flags[0] != 0);
        stream.ReadReleaseData();
        m_ReplySemaphore.Signal();
        break;
    }
    case kGfxCmd_UpdateComputeResources:
    {
        // The client never writes more than the limit; a larger count
        // could only come from a stream out of step.
        constexpr int kLimit = int(kGfxComputeGroupLimit);
        // Clamps a count as it is read, so the loops stay within the arrays: -1 becomes 0, and a
        // count above kLimit becomes kLimit.
        auto count = [&]() { return std::clamp(Read<int32_t>(stream), 0, kLimit); };
        TextureID textures[kLimit];
        uint32_t textureValues[kLimit], textureSlots[kLimit], samplers[kLimit], outputValues[kLimit];
        ComputeBufferID inputBuffers[kLimit], outputBuffers[kLimit];
        TextureID outputTextures[kLimit];
        int inputSlots[kLimit], outputSlots[kLimit];
        uint64_t inputValues[kLimit], outputPairs[kLimit];
        // Four groups follow one another, each led by its count: textures, samplers, inputs,
        // outputs. The stream holds an entry's fields side by side, while the device wants
        // parallel arrays, so index i has to mean the same entry in every array of a group.
        const int textureCount = count();
        for (int i = 0; i < textureCount; ++i)
        {
            textures[i] = Read<TextureID>(stream);
            textureValues[i] = Read<uint32_t>(stream);
            textureSlots[i] = Read<uint32_t>(stream);
        }
        const int samplerCount = count();
        for (int i = 0; i < samplerCount; ++i)
            samplers[i] = Read<uint32_t>(stream);
        const int inputCount = count();
        for (int i = 0; i < inputCount; ++i)
        {
            inputBuffers[i] = Read<ComputeBufferID>(stream);
            inputSlots[i] = Read<int32_t>(stream);
            inputValues[i] = Read<uint64_t>(stream);
        }
        const int outputCount = count();
        for (int i = 0; i < outputCount; ++i)
        {
            outputBuffers[i] = Read<ComputeBufferID>(stream);
            outputTextures[i] = Read<TextureID>(stream);
            outputValues[i] = Read<uint32_t>(stream);
            outputSlots[i] = Read<int32_t>(stream);
            outputPairs[i] = Read<uint64_t>(stream);
        }
        device.UpdateComputeResources(textureCount, textures, textureValues, textureSlots, samplerCount, samplers, inputCount, inputBuffers,
                                      inputSlots, inputValues, outputCount, outputBuffers, outputTextures, outputValues, outputSlots,
                                      outputPairs);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_DispatchComputeProgram:
    {
        auto* cell = GfxCmdStream::ReadAddress<ComputeProgramHandle>(stream);
        int32_t f[3];
        stream.ReadData(f, sizeof(f));
        // A null cell dispatches with a default handle instead of being dereferenced.
        device.DispatchComputeProgram(cell != nullptr ? *cell : ComputeProgramHandle(), f[0], f[1], f[2]);
        break;
    }
    case kGfxCmd_DrawNullGeometryIndirect:
    {
        uint32_t f[3];
        stream.ReadData(f, sizeof(f));
        device.DrawNullGeometryIndirect(static_cast<GfxPrimitiveType>(f[0]), f[1], f[2]);
        break;
    }
    case kGfxCmd_SetStereoTarget: device.SetStereoTarget(static_cast<StereoscopicEye>(Read<int32_t>(stream))); break;
    case kGfxCmd_VRDeviceEvent: device.IssueVRDeviceEvent(Read<int32_t>(stream)); break;
    case kGfxCmd_VRDeviceEndFrame: device.IssueVRDeviceEndFrame(Read<int32_t>(stream)); break;
    case kGfxCmd_VRDeviceEndEye: device.IssueVRDeviceEndEye(Read<int32_t>(stream)); break;
    case kGfxCmd_SetDisplayTarget: device.SetDisplayTarget(Read<int32_t>(stream)); break;
    case kGfxCmd_DeleteTexture:
        device.DeleteTexture(Read<TextureID>(stream));
        stream.ReadReleaseData();
        break;
    case kGfxCmd_BeginFrame: device.BeginFrame(); break;
    case kGfxCmd_EndFrame: device.EndFrame(); break;
    case kGfxCmd_PresentFrame:
    {
        // flags[1] tells whether channel assignments follow the present count. If so the frame is
        // blitted and presented, otherwise just presented. A writer that sets the flag without the
        // assignments would put the stream out of step.
        uint8_t flags[4];
        stream.ReadData(flags, sizeof(flags));
        Read<int32_t>(stream); // present count
        if (flags[1] != 0)
        {
            const ChannelAssigns channels = Read<ChannelAssigns>(stream);
            device.BlitAndPresentFrame(&channels);
        }
        else
            device.PresentFrame();
        // Signalled after the present, and just when the writer asked for it, so that signals and
        // waits stay paired. A surplus signal would let the main thread run one more frame ahead.
        if (flags[0] != 0)
            m_PresentSemaphore.Signal();
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_FinishRendering:
        // The reply follows the device's call, so the waiting thread knows that the commands
        // queued before this one have been performed.
        device.FinishRendering();
        m_ReplySemaphore.Signal();
        break;
    case kGfxCmd_InsertCPUFence:
        // The space is released first, then the count goes up, then the waiter is woken. A thread
        // that sees the new count thus finds the earlier commands done and their space given back.
        // Waking before counting could send it back to sleep with no signal left.
        stream.ReadReleaseData();
        m_FencesPassed.fetch_add(1, std::memory_order_release);
        m_FenceSemaphore.Signal();
        break;
    case kGfxCmd_ImmediateVertex:
    case kGfxCmd_ImmediateNormal:
    case kGfxCmd_ImmediateTexCoordAll:
    {
        float v[3];
        stream.ReadData(v, sizeof(v));
        if (command == kGfxCmd_ImmediateVertex)
            device.ImmediateVertex(v[0], v[1], v[2]);
        else if (command == kGfxCmd_ImmediateNormal)
            device.ImmediateNormal(v[0], v[1], v[2]);
        else
            device.ImmediateTexCoordAll(v[0], v[1], v[2]);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_ImmediateColor:
    {
        float c[4];
        stream.ReadData(c, sizeof(c));
        device.ImmediateColor(c[0], c[1], c[2], c[3]);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_ImmediateTexCoord:
    {
        const int unit = Read<int32_t>(stream);
        float v[3];
        stream.ReadData(v, sizeof(v));
        device.ImmediateTexCoord(unit, v[0], v[1], v[2]);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_ImmediateBegin:
    {
        const auto type = static_cast<GfxPrimitiveType>(Read<int32_t>(stream));
        // The channels are in the stream just when the boolean is true; without them the device
        // gets null. The pointer names a local, so it is valid for the call and no longer.
        if (GfxCmdStream::ReadBoolFirstByte(stream))
        {
            const ChannelAssigns channels = Read<ChannelAssigns>(stream);
            device.ImmediateBegin(type, &channels);
        }
        else
            device.ImmediateBegin(type, nullptr);
        break;
    }
    case kGfxCmd_ImmediateEnd:
        device.ImmediateEnd();
        stream.ReadReleaseData();
        break;
    case kGfxCmd_ResetFrameStats: device.ResetFrameStats(); break;
    case kGfxCmd_BeginFrameStats: device.BeginFrameStats(); break;
    case kGfxCmd_EndFrameStats: device.EndFrameStats(); break;
    case kGfxCmd_SaveDrawStats: device.SaveDrawStats(); break;
    case kGfxCmd_RestoreDrawStats: device.RestoreDrawStats(); break;
    case kGfxCmd_SynchronizeStats:
    {
        // The copy is made under the lock that GetFrameStats takes, so a reader does not get half
        // of one frame and half of the next. The render stats are closed before the copy so that
        // the closed values are the ones copied.
        Mutex::AutoLock lock(m_StatsLock);
        device.GetFrameStats().EndRenderFrameStats();
        m_StatsCopy = device.GetFrameStats();
        break;
    }
    case kGfxCmd_SetGlobalDepthBias:
    {
        const float bias = Read<float>(stream);
        device.SetGlobalDepthBias(bias, Read<float>(stream));
        break;
    }
    case kGfxCmd_SetWireframe: device.SetWireframe(GfxCmdStream::ReadBoolUnit(stream)); break;
    case kGfxCmd_Quit:
        // RunLoop ends at its next test, and commands behind this one are not performed. The reply
        // wakes the thread that asked, but this thread still has the device to give up; the join
        // in the destructor waits for that.
        m_Quit = true;
        m_ReplySemaphore.Signal();
        break;
    case kGfxCmd_CreateIndexBuffer:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceIndexBuffer>(stream);
        record->real = device.CreateIndexBuffer();
        break;
    }
    case kGfxCmd_CreateVertexBuffer:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceVertexBuffer>(stream);
        record->real = device.CreateVertexBuffer();
        break;
    }
    case kGfxCmd_UpdateIndexBuffer:
    case kGfxCmd_UpdateVertexBuffer:
    {
        // Index and vertex updates are laid out alike, so the record stays untyped until the
        // command decides the cast.
        void* record = GfxCmdStream::ReadAddress<void>(stream);
        const int mode = Read<int32_t>(stream), usage = Read<int32_t>(stream), size = Read<int32_t>(stream);
        const uint32_t flags = Read<uint32_t>(stream);
        // Tells whether size bytes follow. Without them nothing more is read, and the device gets
        // the size with null data.
        const bool hasData = GfxCmdStream::ReadBoolUnit(stream);
        const void* data = hasData ? GfxCmdStream::ReadBulkData(stream, size_t(size), (flags & 1) != 0, inList, m_TempBuffer) : nullptr;
        if (command == kGfxCmd_UpdateIndexBuffer)
            device.UpdateIndexBuffer(RealOf(static_cast<ClientDeviceIndexBuffer*>(record)), mode, usage, size, data, flags);
        else
            device.UpdateVertexBuffer(RealOf(static_cast<ClientDeviceVertexBuffer*>(record)), mode, usage, size, data, flags);
        break;
    }
    case kGfxCmd_EndIndexBufferWrite:
    case kGfxCmd_EndVertexBufferWrite:
    {
        void* record = GfxCmdStream::ReadAddress<void>(stream);
        const uint32_t offset = Read<uint32_t>(stream);
        const uint32_t count = Read<uint32_t>(stream);
        // The data first: the stream stays in step whatever the check says.
        const void* data = GfxCmdStream::ReadBulkData(stream, count, false, inList, m_TempBuffer);
        if (command == kGfxCmd_EndIndexBufferWrite)
            CheckedBufferWrite(device, static_cast<ClientDeviceIndexBuffer*>(record), offset, count, data, true);
        else
            CheckedBufferWrite(device, static_cast<ClientDeviceVertexBuffer*>(record), offset, count, data, false);
        break;
    }
    case kGfxCmd_DeleteIndexBuffer:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceIndexBuffer>(stream);
        // A record can be deleted without ever having had a real buffer. It is freed here, behind
        // the commands that still name it; vertex buffers below are treated the same way.
        if (record->real != nullptr)
            device.DeleteIndexBuffer(record->real);
        delete record;
        break;
    }
    case kGfxCmd_DeleteVertexBuffer:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceVertexBuffer>(stream);
        if (record->real != nullptr)
            device.DeleteVertexBuffer(record->real);
        delete record;
        break;
    }
    case kGfxCmd_GetVertexDeclaration:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceVertexDeclaration>(stream);
        // The layout is copied out by value, and the declaration found for it is kept in the
        // client's record, where draws and batches pick it up through RealOf.
        const VertexChannelsLayout layout = Read<VertexChannelsLayout>(stream);
        record->real = device.GetVertexDeclaration(layout);
        break;
    }
    case kGfxCmd_DynamicVBOChunkData:
    {
        const uint32_t stride = Read<uint32_t>(stream);
        const uint32_t vertices = Read<uint32_t>(stream);
        const uint32_t indices = Read<uint32_t>(stream);
        const auto mode = static_cast<GfxPrimitiveType>(Read<int32_t>(stream));
        DynamicVBOChunkHandle chunk;
        // The state was made on the main thread and travels by address, while the memory is
        // obtained here from the real dynamic buffer. GetChunk fills in the pointers, the bytes
        // are streamed into them, and ReleaseChunk closes the chunk with its counts. 4 vertices of
        // stride 24 take 96 bytes, and 6 indices take 12 at 2 bytes each.
        chunk.state = GfxCmdStream::ReadAddress<DynamicVBOChunkState>(stream);
        DynamicVBO& vbo = device.GetDynamicVBO();
        const bool got = vbo.GetChunk(stride, vertices, indices, mode, chunk);
        // Without a chunk the bytes are still read, and dropped.
        GfxCmdStream::ReadStreamed(stream, got ? chunk.vertices : nullptr, size_t(vertices) * stride);
        if (indices != 0)
            GfxCmdStream::ReadStreamed(stream, got ? chunk.indices : nullptr, size_t(indices) * 2);
        if (got)
            vbo.ReleaseChunk(chunk, vertices, indices);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_DynamicVBODrawChunk:
    {
        const ChannelAssigns channels = Read<ChannelAssigns>(stream);
        auto* declaration = GfxCmdStream::ReadAddress<ClientDeviceVertexDeclaration>(stream);
        DynamicVBOChunkHandle chunk;
        // The two array addresses are read to reach the state behind them; they must not be
        // followed on this side.
        chunk.vertices = GfxCmdStream::ReadAddress<void>(stream);
        chunk.indices = GfxCmdStream::ReadAddress<uint16_t>(stream);
        chunk.state = GfxCmdStream::ReadAddress<DynamicVBOChunkState>(stream);
        // The main thread's arrays are gone; the real buffer knows the chunk by its state.
        chunk.vertices = nullptr;
        chunk.indices = nullptr;
        uint32_t f[5];
        stream.ReadData(f, sizeof(f));
        device.GetDynamicVBO().DrawChunk(chunk, channels, RealOf(declaration), f[0], f[1], f[2], f[3], f[4]);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_EndDynamicVBOFrame:
        device.EndDynamicVBOFrame();
        stream.ReadReleaseData();
        break;
    case kGfxCmd_CallDisplayList:
    {
        auto* list = GfxCmdStream::ReadAddress<ClientDisplayList>(stream);
        // A call from the ring brings its reference; a call inside a list is
        // played as often as that list, so each play takes one.
        if (&stream != m_MainStream)
            list->AddRef();
        // The parameter values lie in the calling stream right behind the call, so they are read
        // before the stream is switched. They are consumed even if the list is then skipped as too
        // deep, which leaves the calling stream in step. EnterDisplayList has released the
        // reference in that case, so its answer needs no handling.
        list->ReadParameterValues(stream);
        EnterDisplayList(list, list->GetBytes(), list->GetSize());
        break;
    }
    case kGfxCmd_DisplayListEnd:
        // At depth 0 there is no list to leave and the end is ignored; without the test the depth
        // would go negative and index in front of the slots.
        if (m_Depth > 0)
            LeaveDisplayList();
        break;
    case kGfxCmd_GiveDeviceToRenderThread:
        // Clearing the flag lets RunLoop return to m_CurrentStream. The device is acquired before
        // the reply, so the sender must have released it before waiting; once the reply arrives,
        // this thread is the device's thread again.
        m_DeviceLent = false;
        device.AcquireThreadOwnership();
        SetRealGfxDeviceThread();
        m_ReplySemaphore.Signal();
        break;
    case kGfxCmd_TakeDeviceFromRenderThread:
        // Being lent means that RunLoop reads on in the main stream. A take met while a list is
        // the current stream leaves the flag clear, and reading goes on in that list.
        m_DeviceLent = m_CurrentStream == m_MainStream;
        // Recorded before the signal: from then on the main thread may perform commands with this
        // worker's state and write m_LastCommand itself. The device is released before the signal
        // for the same reason, as the main thread acquires it next.
        m_LastCommand = kGfxCmd_TakeDeviceFromRenderThread;
        device.ReleaseThreadOwnership();
        m_ReplySemaphore.Signal();
        break;
    case kGfxCmd_DrawNullGeometry:
    {
        const auto topology = static_cast<GfxPrimitiveType>(Read<int32_t>(stream));
        const int vertices = Read<int32_t>(stream);
        device.DrawNullGeometry(topology, vertices, Read<int32_t>(stream));
        break;
    }
    case kGfxCmd_ScheduleGeometryJobs:
    {
        const auto job = reinterpret_cast<JobFunc>(GfxCmdStream::ReadAddress<void>(stream));
        const int count = Read<int32_t>(stream);
        // The vector lives for this case alone, so the device can use the instructions during the
        // call but must not keep their address.
        std::vector<GeometryJobInstruction> instructions;
        ReadJobInstructions(stream, count, instructions);
        device.ScheduleGeometryJobsStep(job, instructions.data(), count, true);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_ScheduleDynamicVBOGeometryJobs:
    {
        const auto job = reinterpret_cast<JobFunc>(GfxCmdStream::ReadAddress<void>(stream));
        const int count = Read<int32_t>(stream);
        std::vector<GeometryJobInstruction> instructions;
        ReadJobInstructions(stream, count, instructions);
        const auto topology = static_cast<GfxPrimitiveType>(Read<int32_t>(stream));
        DynamicVBOChunkHandle chunk;
        // Read and dropped to get to the state behind them. The chunk itself is a local, so the
        // device must not keep its address either.
        GfxCmdStream::ReadAddress<void>(stream);
        GfxCmdStream::ReadAddress<uint16_t>(stream);
        // Only the state made on the main thread counts; the chunk's memory
        // is given here.
        chunk.state = GfxCmdStream::ReadAddress<DynamicVBOChunkState>(stream);
        device.ScheduleDynamicVBOGeometryJobs(job, instructions.data(), count, topology, &chunk);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_PutGeometryJobFence: device.CompleteForwardedGeometryJobFence(Read<uint32_t>(stream)); break;
    case kGfxCmd_WaitOnGeometryJobs:
        device.WaitOnGeometryJobs();
        stream.ReadReleaseData();
        break;
    case kGfxCmd_ComputeSurfaceHook:
    {
        // The address leads to a handle whose object is a client record. The device gets a local
        // handle to the real surface, so a change the hook makes to it does not reach the sender's
        // handle. No reply is sent, so that handle must live until the command is performed.
        auto* handle = GfxCmdStream::ReadAddress<RenderSurfaceHandle>(stream);
        RenderSurfaceHandle real = RealSurface(static_cast<ClientDeviceRenderSurface*>(handle->object));
        device.ComputeSurfaceHook(&real);
        break;
    }
    case kGfxCmd_SetTextureName:
    {
        // The id goes to a local before the name is read; as the last read of the payload, the
        // name can stand in the argument list. The other naming commands follow the same order.
        const TextureID texture = Read<TextureID>(stream);
        device.SetTextureName(texture, GfxCmdStream::ReadString(stream));
        break;
    }
    case kGfxCmd_SetRenderSurfaceName:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceRenderSurface>(stream);
        device.SetRenderSurfaceName(RealOf(record), GfxCmdStream::ReadString(stream));
        break;
    }
    case kGfxCmd_SetIndexBufferName:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceIndexBuffer>(stream);
        device.SetIndexBufferName(RealOf(record), GfxCmdStream::ReadString(stream));
        break;
    }
    case kGfxCmd_SetVertexBufferName:
    {
        auto* record = GfxCmdStream::ReadAddress<ClientDeviceVertexBuffer>(stream);
        device.SetVertexBufferName(RealOf(record), GfxCmdStream::ReadString(stream));
        break;
    }
    case kGfxCmd_SetComputeBufferName:
    {
        const ComputeBufferID buffer = Read<ComputeBufferID>(stream);
        device.SetComputeBufferName(buffer, GfxCmdStream::ReadString(stream));
        break;
    }
    default:
        // A command this worker does not perform yet: its payload layout is
        // unknown here, so the stream cannot be followed past it.
        ReportUnhandledCommand(m_LastCommand, static_cast<int>(command), stream);
        // RunCommands still answers true for this command; the next call finds the mark and
        // answers false, which ends the loop and releases the waiters.
        m_Corrupt.store(true, std::memory_order_release);
        break;
    }
}
