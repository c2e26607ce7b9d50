/*
 * Brings up a GL/GLES device on a master context, tears it down again, and carries its vertex and
 * index data through pooled GL buffers. Init creates the context, then the context table, then the
 * API object, and the destructor undoes these in reverse, even after an Init that stopped halfway.
 * Buffer updates go straight to UpdateStorage, while Begin/End write pairs either map the GL
 * buffer or fill a CPU staging array that End uploads. Both routes pass through EnsureStorage,
 * which swaps the pooled buffer, so a GL buffer name must not be kept across updates.
 * InvalidateState is the common way back to a known GL state after creation, plug-in events and
 * context recovery.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"


#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/SkinningGLES.h"
#include "Runtime/GfxDevice/OpenGL/OffscreenFramebuffer.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"

namespace
{
// Write, invalidate-buffer and explicit-flush.
constexpr GLbitfield kBufferWriteAccessGLES = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_FLUSH_EXPLICIT_BIT;
// The three bits are 0x02, 0x08 and 0x10, which add up to 0x1A.
static_assert(kBufferWriteAccessGLES == 0x1A);

// A plain function with a user pointer, so the framebuffer manager can clear through the device
// that SetActiveContext registered. The order of the arguments changes on the way: flags come
// first here, but second in the device call after the cast pointer.
void ClearFromFrameBuffer(void* user, uint32_t flags, const float color[4], float depth, int stencil)
{
    static_cast<GfxDeviceGLES*>(user)->ClearWithStateGLES(flags, color, depth, stencil);
}

void ReleaseStorage(BufferStorageGLES& storage)
{
    // Having no buffer is normal: nothing is taken from the pool until the first update or write,
    // and a second release does nothing.
    if (storage.buffer == nullptr)
        return;
    // The pool may hand the name to another owner: a queued skinning job must not write it.
    DropSkinningJobsUsingBuffer(storage.buffer->GetName());
    GetBufferManagerGLES().Release(storage.buffer);
    // The pool owns the buffer again; the null makes the next EnsureStorage take another one.
    storage.buffer = nullptr;
}

void FreeStaging(BufferStorageGLES& storage)
{
    if (storage.staging != nullptr)
        VELKA_FREE(kMemGfxDevice, storage.staging);
    storage.staging = nullptr;
    // The capacity must go to 0 with the pointer, or the next BeginStorageWrite would find the
    // null array large enough and hand out an address inside it.
    storage.stagingSize = storage.stagingCapacity = 0;
}

// A current buffer that is smaller or still read by the GPU is handed back
// and another taken, so an upload never waits.
void EnsureStorage(BufferStorageGLES& storage, int size)
{
    // With a 4096-byte buffer, a request for 1000 bytes reuses it when the GPU is done with it; a
    // request for 5000 bytes, or a buffer still in use, takes another from the pool.
    if (storage.buffer != nullptr && (storage.buffer->GetSize() < static_cast<size_t>(size) || storage.buffer->IsInUse()))
        ReleaseStorage(storage);
    if (storage.buffer == nullptr)
    {
        storage.buffer = GetBufferManagerGLES().Get(static_cast<size_t>(size), storage.usage);
        if (storage.usage == kDataBufferStreamOutVertex)
            storage.buffer->EnsureSize(static_cast<size_t>(size));
    }
}

void UpdateStorage(BufferStorageGLES& storage, bool index, int mode, int size, const void* data)
{
    // A negative size would become a huge unsigned one at the allocation.
    if (size < 0)
        return;
    // A new storage starts at mode 0, so a first update with mode 0 skips this block and keeps the
    // usage it was constructed with. That is why IndexBufferGLES sets its usage in its
    // constructor.
    if (mode != storage.mode)
    {
        storage.mode = mode;
        if (index)
            storage.usage = mode == 0 ? kDataBufferStaticIndex : kDataBufferDynamicIndex;
        else
            storage.usage = mode == 0 ? kDataBufferStaticVertex : mode == 3 ? kDataBufferStreamOutVertex : kDataBufferDynamicVertex;
        // The held buffer was taken from the pool for the old usage, so it goes back and
        // EnsureStorage below asks again with the new one.
        ReleaseStorage(storage);
    }
    // Remembered for BeginStorageWrite, where a size of 0 stands for this one, and for
    // NoteBufferSize.
    storage.lastUpdateSize = size;
    EnsureStorage(storage, size);
    storage.buffer->Upload(0, static_cast<size_t>(size), data);
}

// Hands out memory for size bytes at offset, to be closed by EndStorageWrite. After a 256-byte
// update, offset 0 and size 0 give all 256 bytes; with no earlier update the size stays 0 and the
// answer is null.
void* BeginStorageWrite(BufferStorageGLES& storage, int offset, int size)
{
    if (size == 0)
        size = storage.lastUpdateSize;
    if (offset < 0 || size <= 0)
        return nullptr;
    if (gCurrentApiGLES->Caps().hasMapBufferRange)
    {
        // Tells EndStorageWrite which of the two routes this write took.
        storage.mapped = true;
        // Swapping the buffer here loses nothing the mapping would have kept, since the invalidate
        // bit discards the old contents anyway.
        EnsureStorage(storage, offset + size);
        return storage.buffer->Map(static_cast<size_t>(offset), static_cast<size_t>(size), kBufferWriteAccessGLES);
    }
    // The staging array covers the whole buffer, so the write must fit it.
    const int needed = std::max(storage.lastUpdateSize, offset + size);
    // With a last update of 100 bytes, a write of 40 at offset 80 needs 120, so an array of 100 is
    // replaced. A large enough array is used again as it is.
    if (needed > storage.stagingCapacity)
    {
        uint8_t* grown = static_cast<uint8_t*>(VELKA_MALLOC(kMemGfxDevice, static_cast<size_t>(needed)));
        if (storage.staging != nullptr)
        {
            // Carries over the bytes of earlier writes; only stagingSize of them are in use, which
            // may be less than the capacity.
            std::memcpy(grown, storage.staging, static_cast<size_t>(storage.stagingSize));
            VELKA_FREE(kMemGfxDevice, storage.staging);
        }
        storage.staging = grown;
        storage.stagingCapacity = needed;
    }
    storage.stagingSize = needed;
    // EndStorageWrite gets only a byte count, so the start is kept here. With stagingSize 120 and
    // offset 80 it uploads at most 40 bytes.
    storage.writeOffset = offset;
    return storage.staging + offset;
}

void EndStorageWrite(BufferStorageGLES& storage, int bytesWritten)
{
    if (storage.mapped)
    {
        if (storage.buffer != nullptr)
        {
            // GL counts the flush offset from the start of the mapped range, not of the buffer, so
            // 0 is right for a write at any offset. Under explicit flush, written bytes outside
            // the flushed range are left undefined.
            storage.buffer->FlushMappedRange(0, static_cast<size_t>(bytesWritten));
            storage.buffer->Unmap();
        }
        storage.mapped = false;
        return;
    }
    if (storage.staging == nullptr || bytesWritten <= 0)
        return;
    // Never read past what Begin handed out.
    bytesWritten = std::min(bytesWritten, storage.stagingSize - storage.writeOffset);
    EnsureStorage(storage, storage.writeOffset + bytesWritten);
    storage.buffer->Upload(static_cast<size_t>(storage.writeOffset), static_cast<size_t>(bytesWritten),
                           storage.staging + storage.writeOffset);
    // Mode 0 maps to the static usages, so its staging copy is dropped after the upload; other
    // modes keep theirs for the next write.
    if (storage.mode == 0)
        FreeStaging(storage);
}

// The size the device's users read back (the dynamic VBO sizes its chunks
// by it): what the last update asked for, 0 when it made no storage.
void NoteBufferSize(GfxBuffer& buffer, const BufferStorageGLES& storage, int mode, int usage)
{
    buffer.m_Mode = mode;
    buffer.m_Usage = usage;
    buffer.m_Size = storage.buffer != nullptr ? storage.lastUpdateSize : 0;
}

void LabelStorage(const BufferStorageGLES& storage, const char* name)
{
    // The label belongs to the GL name held at this moment, so there is nothing to label before
    // the first storage is taken.
    if (storage.buffer == nullptr || storage.buffer->GetName() == 0 || name == nullptr)
        return;
    gCurrentApiGLES->SetObjectLabel(0, storage.buffer->GetName(), static_cast<GLsizei>(std::strlen(name)), name);
}
} // namespace

// Needs the buffer manager when storage is still held, so such buffers must be deleted before the
// device destroys the manager.
VertexBufferGLES::~VertexBufferGLES()
{
    ReleaseStorage(storage);
    FreeStaging(storage);
}

IndexBufferGLES::~IndexBufferGLES()
{
    ReleaseStorage(storage);
    FreeStaging(storage);
}

// Levels 2 to 4 share one type and 6 to 13 another; level 5 and anything outside 1 to 13 give 0.
int GetRendererTypeForGLLevel(int level)
{
    if (level == 1)
        return 8;
    if (level >= 2 && level <= 4)
        return 11;
    if (level >= 6 && level <= 13)
        return 17;
    return 0;
}

GfxDeviceGLES::GfxDeviceGLES() = default;

GfxDeviceGLES::~GfxDeviceGLES()
{
    // Null when Init stopped before making the table; then only the master context below may need
    // undoing.
    if (m_Contexts != nullptr)
    {
        // The shared buffers (dynamic VBO, immediate mode, default streams)
        // are this device's and hold storage of its buffer manager: they go
        // first, through its own delete, while the manager and the context
        // still exist.
        WaitOnGeometryJobs();
        DestroyDynamicVBO();
        CleanupSharedBuffers();
        // The skinning programs are the context's: the next device must not find them.
        ReleaseSkinningPrograms(m_Api);
        m_Compute.ReleaseAll();
        m_UniformBuffersGLES.Clear(m_Api);
        if (FrameBufferGLES* framebuffer = m_Contexts->GetCurrent())
            framebuffer->ReleaseFramebuffers();
        // Counter buffers are data buffers too, so they go before the buffer manager does.
        for (DataBufferGLES*& counter : m_CounterBuffers)
        {
            VELKA_DELETE(counter, kMemGfxDevice);
            counter = nullptr;
        }
        DestroyBufferManagerGLES();
        VELKA_DELETE(m_Contexts, kMemGfxDevice);
        m_Contexts = nullptr;
    }
    // Checked apart from the table, since Init owns the master context before the table exists.
    if (m_OwnsMaster)
    {
        DestroyMasterGraphicsContext();
        SetCurrentGraphicsContext(nullptr);
        // Cleared only while it still points into this object; a pointer to another device's
        // record is left alone.
        if (gGraphicsCapsGLES == &m_CapsGLES)
            gGraphicsCapsGLES = nullptr;
    }
}

bool GfxDeviceGLES::Init(GfxDeviceLevelGL requested)
{
    // 1.
    SetMasterWindowClassName(u"WindowGLClassName");
    // 2.
    const int level = CreateMasterGraphicsContext(requested);
    if (level == 0)
        return false;
    // Set as soon as the context exists, so that a failure further down still has the destructor
    // destroy it.
    m_OwnsMaster = true;
    // 3.
    GraphicsContext* master = GetMasterGraphicsContext();
    if (master == nullptr)
        return false;
    SetCurrentGraphicsContext(master);
    ActivateGraphicsContext(master, true, 8);
    // 5.
    m_Renderer = GfxDeviceRenderer(GetRendererTypeForGLLevel(level));
    // 6.
    m_Contexts = VELKA_NEW(ContextManagerGLES, kMemGfxDevice)();
    // Must follow the table's creation and precede SetActiveContext, which returns at once without
    // a table and passes m_Api to it.
    m_Api.Init(gGraphicsCaps, m_CapsGLES, level);
    // 7.
    SetActiveContext(GraphicsContextKey(master->hglrc));
    // 8.
    const bool es = level >= 1 && level <= 4;
    // Levels 1 to 4 are the ES ones, as in GetRendererTypeForGLLevel.
    printf_console("OPENGL LOG: Creating OpenGL%s%d.%d graphics device\n", es ? " ES " : " ", m_CapsGLES.glMajorVersion,
                   m_CapsGLES.glMinorVersion);
    // 10.
    InvalidateState();
    // 11.
    m_IsThreadable = true;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    for (DataBufferGLES*& counter : m_CounterBuffers)
        counter = nullptr;
    return true;
}

void GfxDeviceGLES::SetActiveContext(uintptr_t glContext)
{
    if (m_Contexts == nullptr)
        return;
    // Without a framebuffer manager for the context, the back buffer surfaces stay as they were,
    // but the device state is still reset.
    if (FrameBufferGLES* framebuffer = m_Contexts->Activate(m_Api, glContext))
    {
        // The window's framebuffer, or the offscreen one standing in for it.
        framebuffer->SetupDefaultFramebuffer(m_Api, GetDefaultFramebufferName());
        framebuffer->SetClearHandler(FrameBufferClearGLES{&ClearFromFrameBuffer, this});
        m_BackBufferColor = GetDefaultColorSurfaceGLES();
        m_BackBufferDepth = GetDefaultDepthSurfaceGLES();
    }
    ResetDeviceStateGLES();
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDeviceNull::InvalidateState();
    // Before Init has made the table only the base class state is reset, and no GL call is made.
    if (m_Contexts == nullptr)
        return;
    // Goes before the front face and the device state reset, which build on the API object's
    // re-sent state. Both flags clear or both set give GL_CW; just one set gives GL_CCW.
    m_Api.Invalidate(m_Contexts);
    // Front face: the user back-face flag against the negative-scale flag.
    m_Api.gl.glFrontFace(GetUserBackfaceMode() == m_NegativeScaleGLES ? GL_CW : GL_CCW);
    ResetDeviceStateGLES();
}

bool GfxDeviceGLES::IsValidState() { return GetMasterGraphicsContext() != nullptr; }

bool GfxDeviceGLES::HandleInvalidState()
{
    // The platform layer always reports the context usable and not re-created here.
    InvalidateState();
    return true;
}

void GfxDeviceGLES::RecoverContextResources()
{
    if (HasBufferManagerGLES())
        GetBufferManagerGLES().Forget();
    DestroyDynamicVBO();
    if (m_Contexts != nullptr)
        m_Contexts->ReleaseAll(m_Api);
    // Last, so the state is sent again only after the old objects have been let go.
    InvalidateState();
}

void GfxDeviceGLES::BeforePluginEvent() {}

void GfxDeviceGLES::AfterPluginEvent() { InvalidateState(); }

void GfxDeviceGLES::FinishGpuWork() { m_Api.gl.glFinish(); }

RenderTextureFormat GfxDeviceGLES::GetDefaultRTFormat() const
{
    return static_cast<RenderTextureFormat>(m_CapsGLES.defaultColorFormat == 4 ? 4 : 0);
}

RenderTextureFormat GfxDeviceGLES::GetDefaultHDRRTFormat() const
{
    // Falls back to the ordinary default format when the caps do not list format 2 as supported.
    return gGraphicsCaps.supportsRenderTextureFormat[2] ? static_cast<RenderTextureFormat>(2) : GetDefaultRTFormat();
}

void GfxDeviceGLES::SetStereoTarget(StereoscopicEye eye)
{
    // Eye 0 is the left back buffer; any other value selects the right one.
    const GLenum buffer = static_cast<int>(eye) == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT;
    m_Api.SetDrawBuffers(1, &buffer);
}

void GfxDeviceGLES::PresentFrame() { PresentGraphicsContext(GetCurrentGraphicsContext()); }

IndexBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    // Starts without GL storage; the first update or write takes it from the pool.
    IndexBufferGLES* buffer = VELKA_NEW(IndexBufferGLES, kMemGfxDevice)();
    RegisterIndexBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateIndexBuffer(IndexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    // The pool usage follows from mode alone. The usage argument is only recorded on the buffer by
    // NoteBufferSize, and the flags are ignored.
    UpdateStorage(static_cast<IndexBufferGLES*>(buffer)->storage, true, mode, size, data);
    NoteBufferSize(*buffer, static_cast<IndexBufferGLES*>(buffer)->storage, mode, usage);
}

void* GfxDeviceGLES::BeginIndexBufferWrite(IndexBuffer* buffer, int offset, int size)
{
    return buffer != nullptr ? BeginStorageWrite(static_cast<IndexBufferGLES*>(buffer)->storage, offset, size) : nullptr;
}

void GfxDeviceGLES::EndIndexBufferWrite(IndexBuffer* buffer, int bytesWritten)
{
    if (buffer != nullptr)
        EndStorageWrite(static_cast<IndexBufferGLES*>(buffer)->storage, bytesWritten);
}

void GfxDeviceGLES::DeleteIndexBuffer(IndexBuffer* buffer) { GfxDeviceNull::DeleteIndexBuffer(buffer); }

VertexBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    VertexBufferGLES* buffer = VELKA_NEW(VertexBufferGLES, kMemGfxDevice)();
    RegisterVertexBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateVertexBuffer(VertexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    // The false picks the vertex usages, where mode 3 means a stream-out buffer; index buffers
    // have no such case.
    UpdateStorage(static_cast<VertexBufferGLES*>(buffer)->storage, false, mode, size, data);
    NoteBufferSize(*buffer, static_cast<VertexBufferGLES*>(buffer)->storage, mode, usage);
}

void* GfxDeviceGLES::BeginVertexBufferWrite(VertexBuffer* buffer, int offset, int size)
{
    return buffer != nullptr ? BeginStorageWrite(static_cast<VertexBufferGLES*>(buffer)->storage, offset, size) : nullptr;
}

void GfxDeviceGLES::EndVertexBufferWrite(VertexBuffer* buffer, int bytesWritten)
{
    if (buffer != nullptr)
        EndStorageWrite(static_cast<VertexBufferGLES*>(buffer)->storage, bytesWritten);
}

void GfxDeviceGLES::DeleteVertexBuffer(VertexBuffer* buffer) { GfxDeviceNull::DeleteVertexBuffer(buffer); }

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO() { return VELKA_NEW(DynamicVertexBuffer, kMemGfxDevice)(*this, 1, 0, 0); }

void GfxDeviceGLES::SetIndexBufferName(IndexBuffer* buffer, const char* name)
{
    if (buffer != nullptr && m_CapsGLES.hasDebugLabel)
        LabelStorage(static_cast<IndexBufferGLES*>(buffer)->storage, name);
}

void GfxDeviceGLES::SetVertexBufferName(VertexBuffer* buffer, const char* name)
{
    if (buffer != nullptr && m_CapsGLES.hasDebugLabel)
        LabelStorage(static_cast<VertexBufferGLES*>(buffer)->storage, name);
}

GfxDevice* CreateGfxDeviceGLES(GfxDeviceLevelGL level)
{
    GfxDeviceGLES* device = VELKA_NEW_ALIGNED(GfxDeviceGLES, kMemGfxDevice, 16)();
    if (!device->Init(level))
    {
        // The destructor copes with a half-made device by checking the context table and master
        // ownership separately.
        VELKA_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}
