/*
 * Implements a graphics device that draws nothing but still answers its callers with usable
 * objects. Buffers, programs and surfaces are real heap records from kMemGfxDevice that the
 * matching delete calls free, while state objects and the two back-buffer surfaces are static and
 * shared. Render targets are the one binding tracked here: SetRenderTargets stores the pointers,
 * and the active-surface queries read them, falling back to the back buffers. CreateGfxDeviceNull
 * fills the global capabilities before it constructs the device.
 */
#include "Runtime/GfxDevice/GfxDeviceNull.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// All zero, and the same object for every description of its kind.
DeviceBlendState s_BlendState = {};
DeviceDepthState s_DepthState = {};
DeviceStencilState s_StencilState = {};
DeviceRasterState s_RasterState = {};

// Width and height stay zero, so code that reads the size of this back buffer must expect 0 by 0.
RenderSurfaceBase MakeBackBuffer(bool colorSurface)
{
    RenderSurfaceBase surface = {};
    surface.samples = 1;
    surface.backBuffer = true;
    surface.colorSurface = colorSurface;
    return surface;
}

// The caller owns the record and frees it through DestroyRenderSurface. The sample count is fixed
// at 1, whatever the creation call asked for.
RenderSurfaceBase* NewSurface(TextureID texture, int width, int height, bool colorSurface)
{
    RenderSurfaceBase* surface = VELKA_NEW(RenderSurfaceBase, kMemGfxDevice)();
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = 1;
    surface->colorSurface = colorSurface;
    return surface;
}

// The null device's dynamic VBO runs in the mode of one chunk per buffer
// with no minimum sizes. Its buffers never grow (the null device keeps no
// contents), so no chunk can be given: callers skip their geometry, as they
// do whenever a chunk fails, and nothing is drawn anyway.
class NullDynamicVBO : public DynamicVBO
{
public:
    // Both pointers are cleared as well as false returned, because ScheduleDynamicVBOGeometryJobs
    // ignores the result and tests the pointers. With null there, its jobs get null destinations
    // and its fence record holds no chunk to release.
    bool GetChunk(uint32_t, uint32_t, uint32_t, GfxPrimitiveType, DynamicVBOChunkHandle& chunk) override
    {
        chunk.vertices = nullptr;
        chunk.indices = nullptr;
        return false;
    }
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
    void DrawChunk(const DynamicVBOChunkHandle&, const ChannelAssigns&, VertexDeclaration*, uint32_t, uint32_t, uint32_t, uint32_t,
                   uint32_t) override
    {
    }
    // Null regardless of the size asked for, so a caller has to test the pointer before writing
    // vertices.
    void* AllocateVertices(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void* AllocateIndices(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkRange(const DynamicVBOChunkHandle&, const ChannelAssigns&, VertexDeclaration*, const DrawBuffersRange&, uint32_t) override
    {
    }
    void CommitChunk(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
};

// Describes the device as having next to no abilities, so that code choosing a path by capability
// takes the simplest one. The fields are assigned one by one; a field not named here keeps the
// value it had.
void FillNullGraphicsCaps(GraphicsCaps& caps)
{
    caps.rendererString = "Null Device";
    caps.vendorString = "Velka Technologies";
    caps.driverVersionString = "1.0";
    caps.fixedVersionString = "NULL 1.0 [1.0]";
    caps.driverLibraryString = "(null)";
    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.videoMemoryMB = 128.0f;
    caps.shaderCaps = 20;
    caps.maxTexUnits = 4;
    caps.maxTexImageUnits8 = 4;
    caps.maxTexImageUnits = 4;
    caps.maxTextureSize = 4096;
    // No render texture passes IsTextureSizeSupported.
    caps.maxCubeMapSize = 0;
    caps.maxRenderTextureSize = 0;
    caps.maxAnisoLevel = 0;
    caps.hasAnisoFilter = false;
    caps.hasMipLevelBias = false;
    caps.hasMultiSampleRenderTargets = false;
    caps.hasMultiplicativeBlend = false;
    caps.hasSeparateAlphaBlend = false;
    caps.hasS3TCCompression = false;
    caps.hasAutoMipMapGeneration = false;
    caps.has3DTexture = false;
    caps.hasRenderToTexture = false;
    caps.hasRenderToCubemap = false;
    caps.hasPackedDepthStencil = false;
    caps.hasNativeDepthTexture = false;
    caps.hasStencilInDepthTexture = false;
    caps.hasNativeShadowMap = false;
    caps.hasTwoSidedStencil = false;
    caps.needsToSwizzleVertexColors = false;
    caps.npotTextures = 0;
    caps.npotRenderTextures = 0;
    // Clears the whole array by reference, so a format added to it later is reported as
    // unsupported without a change here.
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = false;
}
} // namespace

// Built on the first call and kept until the program ends, so each null device shares the same
// object. It is not heap memory, which is why both surface-freeing methods check for it by
// address.
RenderSurfaceBase& GfxDeviceNull::GetStaticBackBufferColor()
{
    static RenderSurfaceBase surface = MakeBackBuffer(true);
    return surface;
}

RenderSurfaceBase& GfxDeviceNull::GetStaticBackBufferDepth()
{
    static RenderSurfaceBase surface = MakeBackBuffer(false);
    return surface;
}

GfxDeviceNull::GfxDeviceNull()
    : m_WorldMatrix(Matrix4x4f::identity)
    , m_ViewMatrix(Matrix4x4f::identity)
    , m_ProjectionMatrix(Matrix4x4f::identity)
    , m_WorldViewMatrix(Matrix4x4f::identity)
{
    // The qualified names call the base class's versions directly, with no virtual dispatch. They
    // run first so that the values assigned below are the ones that remain.
    GfxDevice::InvalidateState();
    GfxDevice::ResetFrameStats();
    m_Renderer = GfxDeviceRenderer(4);
    m_MaxBufferedFrames = -1;
    m_ColorTargetCount = 1;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    // The active-surface queries answer with these two whenever no target is bound, so they have
    // to be set before the first query.
    m_BackBufferColor = &GetStaticBackBufferColor();
    m_BackBufferDepth = &GetStaticBackBufferDepth();
}

// Called here rather than left to the base destructor: while this body runs the object is still a
// GfxDeviceNull, so virtual calls made during the clean-up reach this class's overrides.
GfxDeviceNull::~GfxDeviceNull() { CleanupSharedBuffers(); }

// The description is ignored. The result points to static storage, so it must not be freed, and
// two different descriptions give pointers that compare equal.
const DeviceBlendState* GfxDeviceNull::CreateBlendState(const GfxBlendState&) { return &s_BlendState; }
const DeviceDepthState* GfxDeviceNull::CreateDepthState(const GfxDepthState&) { return &s_DepthState; }
const DeviceStencilState* GfxDeviceNull::CreateStencilState(const GfxStencilState&) { return &s_StencilState; }
const DeviceRasterState* GfxDeviceNull::CreateRasterState(const GfxRasterState&) { return &s_RasterState; }

// A constant one-by-one rectangle, not the last one set. A size of 1 rather than 0 lets callers
// divide by the width or height.
RectT<int>* GfxDeviceNull::GetViewport(RectT<int>* out) const
{
    *out = RectT<int>(0, 0, 1, 1);
    return out;
}

RectT<int>* GfxDeviceNull::GetScissorRect(RectT<int>* out) const
{
    *out = RectT<int>(0, 0, 1, 1);
    return out;
}

// Neither the source nor the output record is looked at, so whatever the caller put in the output
// stays as it was. Each call makes a new program object.
GpuProgram* GfxDeviceNull::CreateGpuProgram(const VelkaStr&, CreateGpuProgramOutput&) { return VELKA_NEW(NullGpuProgram, kMemGfxDevice)(); }

void GfxDeviceNull::DestroySubProgram(Corvex::SubProgram* subProgram)
{
    // The null device keeps nothing for it.
    FreeSubProgram(subProgram);
}

IndexBuffer* GfxDeviceNull::CreateIndexBuffer() { return VELKA_NEW(IndexBuffer, kMemGfxDevice)(); }

// Null is accepted and ignored. The buffer is unregistered while it is still alive, since after
// the delete the pointer would be dangling.
void GfxDeviceNull::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    VELKA_DELETE(buffer, kMemGfxDevice);
}

VertexBuffer* GfxDeviceNull::CreateVertexBuffer() { return VELKA_NEW(VertexBuffer, kMemGfxDevice)(); }

void GfxDeviceNull::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    VELKA_DELETE(buffer, kMemGfxDevice);
}

// Keeps only the surface pointers and takes no ownership, so a surface must outlive its binding.
void GfxDeviceNull::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // A count outside 0..8 would index past the setup's arrays.
    int count = setup.colorCount;
    if (count < 0)
        count = 0;
    if (count > kMaxSupportedRenderTargets)
        count = kMaxSupportedRenderTargets;
    // Goes through all the slots, not just the first count, so a smaller setup leaves no pointer
    // from a larger one. After four targets, a setup with one clears slots 1 to 3; a count of -1
    // becomes 0 and clears them all.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ColorTargets[i] = i < count ? setup.color[i].object : nullptr;
    m_DepthTarget = setup.depth.object;
    m_ColorTargetCount = count;
}

// Only the texture ID and the size are kept; the unnamed arguments have no effect, so an
// unsupported format does not fail here.
RenderSurfaceHandle* GfxDeviceNull::CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int, int,
                                                             TextureDimension, RenderTextureFormat, uint32_t)
{
    *out = RenderSurfaceHandle(NewSurface(texture, width, height, true));
    return out;
}

RenderSurfaceHandle* GfxDeviceNull::CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int,
                                                             TextureDimension, DepthBufferFormat, uint32_t)
{
    *out = RenderSurfaceHandle(NewSurface(texture, width, height, false));
    return out;
}

void GfxDeviceNull::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    // Known by address: a record copied from a back buffer carries its flag
    // but is still the caller's to free.
    if (surface.object != nullptr && !IsBackBuffer(surface.object))
        VELKA_DELETE(surface.object, kMemGfxDevice);
    // Done for back buffers too: the caller's handle is emptied although the shared surface lives
    // on.
    surface.Reset();
}

// Never answers with an empty handle: an index out of range and an unbound slot both give the back
// buffer, so index 3 with one target bound yields the back-buffer colour surface.
RenderSurfaceHandle* GfxDeviceNull::GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index)
{
    RenderSurfaceBase* surface = index >= 0 && index < kMaxSupportedRenderTargets ? m_ColorTargets[index] : nullptr;
    *out = RenderSurfaceHandle(surface != nullptr ? surface : m_BackBufferColor);
    return out;
}

RenderSurfaceHandle* GfxDeviceNull::GetActiveRenderDepthSurface(RenderSurfaceHandle* out)
{
    *out = RenderSurfaceHandle(m_DepthTarget != nullptr ? m_DepthTarget : m_BackBufferDepth);
    return out;
}

// Sets nothing but the kind of surface; CopyRenderSurfaceDesc can fill in the rest.
// DeallocRenderSurface frees it.
RenderSurfaceBase* GfxDeviceNull::AllocRenderSurface(bool colorSurface)
{
    RenderSurfaceBase* surface = VELKA_NEW(RenderSurfaceBase, kMemGfxDevice)();
    surface->colorSurface = colorSurface;
    return surface;
}

// Copies the whole record, including the colorSurface value set at allocation and the backBuffer
// flag. That is why the freeing code compares addresses and does not trust the flag.
void GfxDeviceNull::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) { *destination = *source; }

// The back buffers are left alone because they are static objects. Only the pointer is passed, so
// the caller has to drop its own copy.
void GfxDeviceNull::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (!IsBackBuffer(surface))
        VELKA_DELETE(surface, kMemGfxDevice);
}

DynamicVBO* GfxDeviceNull::CreateDynamicVBO() { return VELKA_NEW(NullDynamicVBO, kMemGfxDevice)(); }

GfxDevice* CreateGfxDeviceNull()
{
    // Overwrites the global capabilities of whatever device was described before. It must come
    // first because the lines below print from them.
    FillNullGraphicsCaps(gGraphicsCaps);
    printf_console("NullGfxDevice:\n");
    printf_console("    Version:  %s\n", gGraphicsCaps.fixedVersionString.c_str());
    printf_console("    Renderer: %s\n", gGraphicsCaps.rendererString.c_str());
    printf_console("    Vendor:   %s\n", gGraphicsCaps.vendorString.c_str());
    // The request for 32-byte alignment goes with the aligned allocation macro; the plain
    // VELKA_NEW used elsewhere here takes no alignment.
    return VELKA_NEW_ALIGNED(GfxDeviceNull, kMemGfxDevice, 32)();
}
