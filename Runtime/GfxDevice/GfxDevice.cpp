/*
 * Implements the back-end-independent half of a graphics device, plus the process-wide state
 * around it: the current and the real device, the thread owning the real one, ID counters, plugin
 * and reload hooks and the native texture map. Callers reach a device through GetGfxDevice, while
 * GetRealGfxDevice finds the one behind it and falls back to the current device when none was set.
 * The dynamic VBO, default vertex streams and texture map are made on first use. Derived
 * destructors must release shared buffers through CleanupSharedBuffers while their own delete
 * operations work, since the base destructor only waits for jobs and frees its own helpers.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cmath>
#include <utility>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/GfxDevice/ImmediateModeData.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/ThreadSharedObject.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

namespace
{
std::atomic<GfxDevice*> g_GfxDevice{nullptr};
// Null while no separate real device is set; GetRealGfxDevice then answers with g_GfxDevice.
std::atomic<GfxDevice*> g_RealGfxDevice{nullptr};
std::atomic<Thread::ThreadID> g_RealGfxDeviceThread{0};
std::atomic<int> g_ThreadingMode{kGfxThreadingModeDirect};
// AllocTextureID adds one to the value it fetches, so the first texture ID handed out is 11. The
// compute buffer counter below starts at 0 and gives 1 first.
std::atomic<uint32_t> g_TextureIDCounter{10};
std::atomic<uint32_t> g_ComputeBufferIDCounter{0};
// A plain struct without synchronisation. Its two plugin fields are kept null; their live values
// sit in the atomics below, which can be loaded while another thread stores them.
GfxDeviceHooks g_ReloadHooks;
using PluginRenderEventProvider = decltype(GfxDeviceHooks::pluginRenderEvents);
using PluginDeviceEventHook = decltype(GfxDeviceHooks::pluginDeviceEvent);
std::atomic<PluginRenderEventProvider> g_PluginRenderEvents{nullptr};
std::atomic<PluginDeviceEventHook> g_PluginDeviceEvents{nullptr};
// Touched only by the thread that owns the device.
TextureIdMap* g_TextureIdMap = nullptr;

// Deletes the object only when DropReference reports that this was the last reference. The label
// must be the one the object was allocated under, which is why the three Release methods differ
// only in the label.
template<class T>
void ReleaseShared(ThreadSharedObject* object, T label)
{
    if (object != nullptr && object->DropReference())
        VELKA_DELETE(object, label);
}
}

// Built-in parameters, buffer lists, immediate mode and the invalidated state.
GfxDevice::GfxDevice()
    : m_Immediate(VELKA_NEW(ImmediateModeData, kMemGfxDevice)(*this)), m_GeometryJobFences(kMemGfxDevice), m_PendingJobFences(kMemGfxDevice)
{
    // Needs m_Immediate, which the initialiser list has already created. Virtual dispatch would
    // not reach a derived override from a constructor anyway, and the qualified call makes that
    // plain.
    GfxDevice::InvalidateState();
}

GfxDevice::~GfxDevice()
{
    // Derived devices wait for the jobs and clean up their shared buffers in
    // their own destructors, while their buffer operations still work; here
    // only the job groups are awaited, so no job outlives the device.
    WaitOnGeometryJobs();
    // Comes after the wait because geometry jobs write straight into dynamic VBO chunks.
    DestroyDynamicVBO();
    VELKA_DELETE(m_Immediate, kMemGfxDevice);
}

void GfxDevice::InvalidateState()
{
    m_UserBackfaceMode = false;
    m_ForcedCullMode = kCullUnknown;
    m_Immediate->Reset();
}

// The flip negates matrix entries in place, so a repeated call with the same value must return
// early or it would undo itself. Passing the opposite value negates them again and restores the
// original projection.
void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    if (invert == m_InvertProjection)
        return;
    m_InvertProjection = invert;
    m_BuiltinParams.GetVector(kShaderVecProjectionParams).x = invert ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinParams.GetMatrix(kShaderMatProj);
    projection[5] = -projection[5];
    projection[13] = -projection[13];
}

// Bit value 4 of the type alone decides the culling flip: types 4 to 7 turn it on, 0 to 3 turn it
// off.
void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type)
{
    SetWorldMatrix(matrix);
    SetNegativeScaleCulling((type & 4) != 0);
}

// Turns an OpenGL-style projection into the device's form, in place; with OpenGL conventions the
// matrix stays untouched and invertY is ignored. Elements are column-major, so row r of column c
// is m[r + 4 * c].
void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLConventions, bool invertY) const
{
    if (usesOpenGLConventions)
        return;
    if (invertY)
    {
        m[1] = -m[1];
        m[5] = -m[5];
        m[9] = -m[9];
        m[13] = -m[13];
    }
    // New z is half of z plus half of w, which maps clip depth from -w..w to 0..w: z = -w gives 0,
    // z = 0 gives w / 2, z = w gives w. Row 3 is only read, so the order of columns does not
    // matter.
    for (int c = 0; c < 4; ++c)
        m[2 + 4 * c] = 0.5f * m[2 + 4 * c] + 0.5f * m[3 + 4 * c];
}

void GfxDevice::SetLODFade(float fade)
{
    // Quantises the fade down to sixteenths: 0.3 gives floor(4.8) = 4, so 0.25. The cap of 15
    // makes a full fade of 1.0 give 0.9375 instead of a seventeenth step. Values below zero are
    // not clamped.
    const float q = std::fmin(std::floor(fade * 16.0f), 15.0f) / 16.0f;
    m_BuiltinParams.GetVector(kShaderVecLODFade) = Vector4f(fade, q, 0.0f, 0.0f);
}

// Programs are built for the real device, since this object may only be a front for it. With no
// device registered yet, the object itself is used.
GpuProgram* GfxDevice::CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output)
{
    GfxDevice* real = GetRealGfxDevice();
    return CreateGpuProgramForDevice(real != nullptr ? *real : *this, source, output);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr)
        VELKA_DELETE(program, kMemGfxDevice);
}

void GfxDevice::ReleaseVertexData(ThreadSharedObject* data) { ReleaseShared(data, kMemVertexData); }
void GfxDevice::ReleaseTextureData(ThreadSharedObject* data) { ReleaseShared(data, kMemTexture); }
void GfxDevice::ReleaseJobData(ThreadSharedObject* data) { ReleaseShared(data, kMemTempJobAlloc); }

// Reads the colour surface in slot 0; without a valid one the answer is 0, as it is for the
// height.
int GfxDevice::GetCurrentTargetWidth()
{
    RenderSurfaceHandle surface;
    GetActiveRenderColorSurface(&surface, 0);
    return surface.IsValid() ? surface.object->width : 0;
}

int GfxDevice::GetCurrentTargetHeight()
{
    RenderSurfaceHandle surface;
    GetActiveRenderColorSurface(&surface, 0);
    return surface.IsValid() ? surface.object->height : 0;
}

RenderSurfaceHandle* GfxDevice::GetBackBufferColorSurface(RenderSurfaceHandle* out)
{
    *out = RenderSurfaceHandle(m_BackBufferColor);
    return out;
}

RenderSurfaceHandle* GfxDevice::GetBackBufferDepthSurface(RenderSurfaceHandle* out)
{
    *out = RenderSurfaceHandle(m_BackBufferDepth);
    return out;
}

void GfxDevice::SetBackBufferColorSurface(RenderSurfaceBase* source) { CopyRenderSurfaceDesc(m_BackBufferColor, source); }

void GfxDevice::SetBackBufferDepthSurface(RenderSurfaceBase* source) { CopyRenderSurfaceDesc(m_BackBufferDepth, source); }

bool GfxDevice::IsTextureSizeSupported(int width, int height, RenderTextureFormat, DepthBufferFormat) const
{
    return width <= gGraphicsCaps.maxRenderTextureSize && height <= gGraphicsCaps.maxRenderTextureSize;
}

// Relaxed ordering is enough because only uniqueness matters: no other data is published through
// the counter.
TextureID* GfxDevice::AllocTextureID(TextureID* out)
{
    *out = g_TextureIDCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    return out;
}

// The map belongs to the process and not to this device, so a registration is visible through any
// other device object too.
void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    GetTextureIdMap().UpdateTexture(texture, nativeTexture);
}

void GfxDevice::UnregisterNativeTexture(TextureID texture) { GetTextureIdMap().Remove(texture); }

intptr_t GfxDevice::QueryRegisteredNativeTexture(TextureID texture) const { return GetTextureIdMap().QueryNativeTexture(texture); }

// The base version fills in only a tile size of 1 by 1 and creates nothing.
SparseTextureInfo* GfxDevice::CreateSparseTexture(SparseTextureInfo* out, TextureID, TextureFormat, int, int, int, TextureColorSpace)
{
    out->tileWidth = 1;
    out->tileHeight = 1;
    return out;
}

void GfxDevice::EndDynamicVBOFrame()
{
    // A script's GL.Begin without End would otherwise keep every later
    // Begin from opening; the frame's matrices are gone, so nothing draws.
    if (m_Immediate->Abandon() && !m_ReportedOpenImmediatePrimitive)
    {
        // Limits the message to one per device. Abandon stands first in the condition so that an
        // open primitive is still dropped in later frames, after the error has been reported.
        m_ReportedOpenImmediatePrimitive = true;
        ErrorString("GL.Begin without GL.End: the open primitive was dropped at the end of the frame");
    }
    // A device that never made its dynamic VBO has no chunks to recycle.
    if (m_DynamicVBO != nullptr)
        m_DynamicVBO->EndFrame();
}

void GfxDevice::ImmediateVertex(float x, float y, float z) { m_Immediate->Vertex(x, y, z); }
void GfxDevice::ImmediateNormal(float x, float y, float z) { m_Immediate->Normal(x, y, z); }
void GfxDevice::ImmediateColor(float r, float g, float b, float a) { m_Immediate->Color(r, g, b, a); }
void GfxDevice::ImmediateTexCoordAll(float x, float y, float z) { m_Immediate->TexCoordAll(x, y, z); }
void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z) { m_Immediate->TexCoord(unit, x, y, z); }
void GfxDevice::ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) { m_Immediate->Begin(type, channels); }
void GfxDevice::ImmediateEnd() { m_Immediate->End(); }

void GfxDevice::IssuePluginEventToAllPlugins(int eventId)
{
    const PluginRenderEventProvider provider = g_PluginRenderEvents.load(std::memory_order_acquire);
    if (provider == nullptr)
        return;
    GfxRenderEventFunc callbacks[64];
    // The provider may return a count above the array's size, so the loop stops at 64 as well as
    // at count, and null entries are skipped.
    const int count = provider(callbacks, 64);
    for (int i = 0; i < count && i < 64; ++i)
        if (callbacks[i] != nullptr)
            IssuePluginEvent(callbacks[i], eventId);
}

// The callback may change device state behind the device's back, so it runs strictly between the
// two hooks a back end can override.
void GfxDevice::IssuePluginEvent(GfxRenderEventFunc callback, int eventId)
{
    BeforePluginEvent();
    callback(eventId);
    AfterPluginEvent();
}

ComputeBufferID* GfxDevice::AllocComputeBufferID(ComputeBufferID* out)
{
    *out = g_ComputeBufferIDCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    return out;
}

void GfxDevice::IssueVRDeviceEvent(int eventId)
{
    if (IVRDevice* vr = GetIVRDevice())
        vr->RenderThreadEvent(eventId);
}

void GfxDevice::IssueVRDeviceEndEye(int eye)
{
    if (IVRDevice* vr = GetIVRDevice())
        vr->RenderThreadEndEye(eye);
}

void GfxDevice::IssueVRDeviceEndFrame(int frameIndex)
{
    if (IVRDevice* vr = GetIVRDevice())
        vr->RenderThreadEndFrame(frameIndex);
}

// Creates the VBO on first use, so a device that draws no dynamic geometry never pays for one.
// After DestroyDynamicVBO the next call makes a new one.
DynamicVBO& GfxDevice::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = CreateDynamicVBO();
    return *m_DynamicVBO;
}

void GfxDevice::DestroyDynamicVBO()
{
    if (m_DynamicVBO != nullptr)
        VELKA_DELETE(m_DynamicVBO, kMemGfxDevice);
    m_DynamicVBO = nullptr;
}

// Moves a buffer to the front of a list, taking it out of whichever list it was in. The buffer
// keeps the address of head, so head must be a variable that outlives the membership, not a
// temporary copy.
void GfxDevice::LinkAtFront(GfxBuffer*& head, GfxBuffer* buffer)
{
    if (head == buffer)
        return;
    // Also clears m_Prev, which the new first element needs to be null: UnregisterBuffer takes a
    // null m_Prev to mean that the head itself must be changed.
    UnregisterBuffer(buffer);
    buffer->m_Next = head;
    if (head != nullptr)
        head->m_Prev = buffer;
    head = buffer;
    buffer->m_Head = &head;
}

void GfxDevice::UnregisterBuffer(GfxBuffer* buffer)
{
    if (buffer->m_Head == nullptr)
        return;
    if (buffer->m_Prev != nullptr)
        buffer->m_Prev->m_Next = buffer->m_Next;
    else
        *buffer->m_Head = buffer->m_Next;
    if (buffer->m_Next != nullptr)
        buffer->m_Next->m_Prev = buffer->m_Prev;
    buffer->m_Prev = buffer->m_Next = nullptr;
    buffer->m_Head = nullptr;
}

// Marks only dynamic and streaming buffers; static and stream-out ones keep their contents.
// MarkLost must not unlink the buffer, because the loop reads m_Next afterwards.
void GfxDevice::ReleaseBuffersForReset()
{
    for (GfxBuffer* list : {m_VertexBuffers, m_IndexBuffers})
        for (GfxBuffer* b = list; b != nullptr; b = b->m_Next)
            if (b->m_Mode == kGfxBufferModeDynamic || b->m_Mode == kGfxBufferModeStreaming)
                b->MarkLost();
}

void GfxDevice::ReleaseAllBuffersForReset()
{
    for (GfxBuffer* list : {m_VertexBuffers, m_IndexBuffers})
        for (GfxBuffer* b = list; b != nullptr; b = b->m_Next)
            b->MarkLost();
}

// Supplies a constant-filled stream of at least vertexCount vertices, eight bytes each. The type
// indexes two-element arrays, so it must be 0 or 1. If the buffer cannot be created, the returned
// source holds a null buffer.
VertexStreamSource GfxDevice::GetDefaultVertexStream(int type, int vertexCount)
{
    const uint32_t kStride = 8;
    VertexBuffer*& stream = m_DefaultStreams[type];
    if (stream == nullptr)
    {
        stream = CreateVertexBuffer();
        m_DefaultStreamVertexCounts[type] = 0;
        if (stream == nullptr)
            return {nullptr, kStride};
    }
    // Never an empty stream: a draw of no vertices still binds one.
    const int wanted = vertexCount > 0 ? vertexCount : 1;
    // The stream only grows, to a power of two, so slowly rising requests rarely refill it. A
    // request for 100 vertices uploads 128, or 1024 bytes; a later one for 120 reuses them, and
    // 129 leads to 256.
    if (m_DefaultStreamVertexCounts[type] < wanted)
    {
        uint32_t count = 1;
        while (count < static_cast<uint32_t>(wanted))
            count *= 2;
        uint32_t first = 0xFFFFFFFFu, second = 0;
        if (type == 1)
        {
            first = 0x00FF0000u;
            second = 0x000000FFu;
            if (gGraphicsCaps.needsToSwizzleVertexColors)
                std::swap(first, second);
        }
        dynamic_array<uint32_t> words(size_t(count) * 2, kMemTempAlloc);
        for (uint32_t i = 0; i < count; ++i)
        {
            words[2 * i] = first;
            words[2 * i + 1] = second;
        }
        UpdateVertexBuffer(stream, kGfxBufferModeStatic, 0, static_cast<int>(count * kStride), words.data(), 0);
        m_DefaultStreamVertexCounts[type] = static_cast<int>(count);
    }
    return {stream, kStride};
}

void GfxDevice::CleanupSharedBuffers()
{
    // The immediate-mode buffers go with the other shared ones, while the
    // device's own delete operations still run.
    m_Immediate->ReleaseBuffers();
    for (int i = 0; i < 2; ++i)
    {
        if (m_DefaultStreams[i] != nullptr)
            DeleteVertexBuffer(m_DefaultStreams[i]);
        // Null pointers and zero counts let GetDefaultVertexStream build the streams afresh if it
        // is called again.
        m_DefaultStreams[i] = nullptr;
        m_DefaultStreamVertexCounts[i] = 0;
    }
}

void GfxThreadableDevice::SetShadersMainThread(Corvex::SubProgram* const*, const Corvex::PropertySheet*, Corvex::ShaderPassContext&)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

// Dereferences without a check, so a device must have been set; IsGfxDeviceCreated tells whether
// one is.
GfxDevice& GetGfxDevice() { return *g_GfxDevice.load(std::memory_order_acquire); }

bool IsGfxDeviceCreated() { return g_GfxDevice.load(std::memory_order_acquire) != nullptr; }

void SetGfxDevice(GfxDevice* device) { g_GfxDevice.store(device, std::memory_order_release); }

GfxDevice* GetRealGfxDevice()
{
    GfxDevice* real = g_RealGfxDevice.load(std::memory_order_acquire);
    return real != nullptr ? real : g_GfxDevice.load(std::memory_order_acquire);
}

void SetRealGfxDevice(GfxDevice* device)
{
    // Stored before the device so that the release store below publishes both: a thread that sees
    // the new device also sees its owner. The calling thread becomes the owner.
    g_RealGfxDeviceThread.store(Thread::GetCurrentThreadID(), std::memory_order_relaxed);
    g_RealGfxDevice.store(device, std::memory_order_release);
}

// Hands ownership to the calling thread and leaves the device pointer as it is.
void SetRealGfxDeviceThread() { g_RealGfxDeviceThread.store(Thread::GetCurrentThreadID(), std::memory_order_release); }

// With no real device set, every thread counts as the owner.
bool IsRealGfxDeviceThread()
{
    if (g_RealGfxDevice.load(std::memory_order_acquire) == nullptr)
        return true;
    return g_RealGfxDeviceThread.load(std::memory_order_acquire) == Thread::GetCurrentThreadID();
}

void DestroyRealGfxDevice()
{
    // The exchange clears the pointer before deletion, so two callers cannot both delete the
    // device, and lookups made during its destructor no longer find it as the real one.
    GfxDevice* real = g_RealGfxDevice.exchange(nullptr, std::memory_order_acq_rel);
    if (real != nullptr)
        VELKA_DELETE(real, kMemGfxDevice);
}

namespace
{
std::atomic<SubProgramDeleter> g_SubProgramDeleter{nullptr};
}

void SetSubProgramDeleter(SubProgramDeleter deleter) { g_SubProgramDeleter.store(deleter, std::memory_order_release); }

// Does nothing for a null program or while no deleter is installed.
void FreeSubProgram(Corvex::SubProgram* subProgram)
{
    SubProgramDeleter deleter = g_SubProgramDeleter.load(std::memory_order_acquire);
    if (subProgram != nullptr && deleter != nullptr)
        deleter(subProgram);
}

void SetGfxThreadingMode(GfxThreadingMode mode) { g_ThreadingMode.store(mode, std::memory_order_release); }

GfxThreadingMode GetGfxThreadingMode() { return static_cast<GfxThreadingMode>(g_ThreadingMode.load(std::memory_order_acquire)); }

// Creation is a plain null check without a lock, hence the rule that only the device's thread
// comes here. After DestroyTextureIdMap the next call starts an empty map.
TextureIdMap& GetTextureIdMap()
{
    CreateTextureIdMap();
    return *g_TextureIdMap;
}

void CreateTextureIdMap()
{
    if (g_TextureIdMap == nullptr)
        g_TextureIdMap = VELKA_NEW(TextureIdMap, kMemGfxDevice)();
}

void DestroyTextureIdMap()
{
    VELKA_DELETE(g_TextureIdMap, kMemGfxDevice);
    g_TextureIdMap = nullptr;
}

// Puts the plugin pointers back into the copy, so the result can be changed and passed to
// SetGfxDeviceHooks without losing them. PeekGfxDeviceHooks avoids the copy, but its two plugin
// fields read as null.
GfxDeviceHooks GetGfxDeviceHooks()
{
    GfxDeviceHooks hooks = g_ReloadHooks;
    hooks.pluginRenderEvents = g_PluginRenderEvents.load(std::memory_order_acquire);
    hooks.pluginDeviceEvent = g_PluginDeviceEvents.load(std::memory_order_acquire);
    return hooks;
}

const GfxDeviceHooks& PeekGfxDeviceHooks() { return g_ReloadHooks; }

void SetGfxDeviceHooks(const GfxDeviceHooks& hooks)
{
    g_ReloadHooks = hooks;
    g_ReloadHooks.pluginRenderEvents = nullptr;
    g_ReloadHooks.pluginDeviceEvent = nullptr;
    // The two pointers are stored one after the other, so another thread may briefly see one new
    // and one old.
    g_PluginRenderEvents.store(hooks.pluginRenderEvents, std::memory_order_release);
    g_PluginDeviceEvents.store(hooks.pluginDeviceEvent, std::memory_order_release);
}

// Runs the requested steps in a fixed order: textures, shaders, then render textures. A step whose
// hook is null is skipped.
void ReloadGfxResources(uint32_t flags)
{
    if ((flags & kReloadTextures) && g_ReloadHooks.reloadTextures != nullptr)
        g_ReloadHooks.reloadTextures();
    if ((flags & kReloadShaders) && g_ReloadHooks.rebuildShaders != nullptr)
        g_ReloadHooks.rebuildShaders();
    if ((flags & kReleaseRenderTextures) && g_ReloadHooks.releaseRenderTextures != nullptr)
        g_ReloadHooks.releaseRenderTextures();
}

void NotifyPluginsOfDeviceEvent(int32_t eventType)
{
    // Loaded once into a local, so the pointer tested is the one called even if the hooks change
    // meanwhile. Without a current device no event is sent, as there would be no native device to
    // pass.
    const PluginDeviceEventHook hook = g_PluginDeviceEvents.load(std::memory_order_acquire);
    if (hook == nullptr || !IsGfxDeviceCreated())
        return;
    GfxDevice* device = GetRealGfxDevice();
    if (device == nullptr)
        device = &GetGfxDevice();
    hook(device->GetNativeGfxDevice(), device->GetRenderer(), eventType);
}
