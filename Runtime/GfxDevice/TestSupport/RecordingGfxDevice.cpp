/*
 * A graphics device for tests that renders nothing: it writes the calls it receives as lines of
 * text and keeps buffers, surfaces and states in plain memory. The lines collect in m_Lines under
 * m_LogMutex, and a test reads them with Lines, TakeLines or LinesContaining. Objects appear under
 * running numbers or descriptive names instead of addresses, so the text can be compared between
 * runs. When CountInstead answers true, the logging functions store no line, but the calls still
 * change the device's state. The dynamic buffer and the declaration cache log through the same
 * device, so they must be finished before its log goes away.
 */
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateModeData.h"

namespace
{
const char* Bool(bool b) { return b ? "true" : "false"; }
}

// ---------------------------------------------------------------- dynamic VBO

RecordingDynamicVBO::~RecordingDynamicVBO()
{
    // The tokens made by CreateChunkState are owned here and live as long as this buffer, so
    // callers never free them.
    for (uint64_t* s : m_States)
        delete s;
}

bool RecordingDynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType renderMode,
                                   DynamicVBOChunkHandle& chunk)
{
    m_Device.Logf("GetChunk stride=%u vertices=%u indices=%u mode=%d", stride, maxVertices, maxIndices, int(renderMode));
    // Lets a test drive the caller's failure path: the handle is emptied and no storage is
    // touched. The request itself has already been logged.
    if (m_FailChunks)
    {
        chunk.vertices = nullptr;
        chunk.indices = nullptr;
        return false;
    }
    if (m_ClearChunks)
    {
        // Every byte is zeroed, including those left from the previous chunk, so bytes the caller
        // does not write have a known value.
        m_Vertices.assign(size_t(stride) * maxVertices, 0);
        m_Indices.assign(maxIndices, 0);
    }
    else
    {
        // Resizing keeps the bytes that were there, so a chunk may start with the previous chunk's
        // contents; only newly added elements are zero.
        m_Vertices.resize(size_t(stride) * maxVertices);
        m_Indices.resize(maxIndices);
    }
    // A part with no elements gets a null pointer whatever the vector would return. The pointers
    // lead into the member vectors, so the next GetChunk may invalidate them.
    chunk.vertices = maxVertices != 0 ? m_Vertices.data() : nullptr;
    chunk.indices = maxIndices != 0 ? m_Indices.data() : nullptr;
    return true;
}

void RecordingDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t actualVertices, uint32_t actualIndices)
{
    m_Device.Logf("ReleaseChunk vertices=%u indices=%u", actualVertices, actualIndices);
    // Only the handle is emptied. The written bytes stay in m_Vertices and m_Indices until the
    // next GetChunk.
    chunk.vertices = nullptr;
    chunk.indices = nullptr;
}

void RecordingDynamicVBO::DrawChunk(const DynamicVBOChunkHandle&, const ChannelAssigns&, VertexDeclaration*, uint32_t stride,
                                    uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndexByte, uint32_t indexCount)
{
    m_Device.Logf("DrawChunk stride=%u firstVertex=%u vertices=%u firstIndexByte=%u indices=%u", stride, firstVertex, vertexCount,
                  firstIndexByte, indexCount);
}

void RecordingDynamicVBO::EndFrame() { m_Device.Log("DynamicVBO::EndFrame"); }

DynamicVBOChunkState* RecordingDynamicVBO::CreateChunkState()
{
    // An opaque token: the chunk state's layout belongs to the real buffer.
    m_States.push_back(new uint64_t(m_States.size()));
    m_Device.Logf("CreateChunkState #%zu", m_States.size() - 1);
    // The token's value is its own index, the same number the log shows; the first state is #0.
    return reinterpret_cast<DynamicVBOChunkState*>(m_States.back());
}

// ---------------------------------------------------------------- device

// The cache hands out the recording records as the device's opaque type.
VertexDeclaration* RecordingVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelsLayout&)
{
    // The number is taken before the failure test, so a failed creation uses one up: if decl#2
    // fails, the next success is decl#3.
    const int number = m_Created++;
    if (m_FailCreation)
    {
        m_Device.Logf("CreateVertexDeclaration failed");
        return nullptr;
    }
    RecordingVertexDeclaration* d = new RecordingVertexDeclaration;
    d->m_Number = number;
    m_Device.Logf("CreateVertexDeclaration decl#%d", number);
    return reinterpret_cast<VertexDeclaration*>(d);
}

void RecordingVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    if (declaration == nullptr)
    {
        m_Device.Logf("DestroyVertexDeclaration null");
        return;
    }
    // The opaque pointer must come from CreateVertexDeclaration above, since the cast back to the
    // recording type is unchecked.
    RecordingVertexDeclaration* d = reinterpret_cast<RecordingVertexDeclaration*>(declaration);
    m_Device.Logf("DestroyVertexDeclaration decl#%d", d->m_Number);
    delete d;
}

int RecordingVertexDeclarationCache::NumberOf(const VertexDeclaration* declaration)
{
    // Null is reported as -1, which no created declaration has as long as the counter runs upward
    // from zero.
    return declaration == nullptr ? -1 : reinterpret_cast<const RecordingVertexDeclaration*>(declaration)->m_Number;
}

// Starts with a 64 x 64 back buffer of one colour and one depth surface, each with one sample, so
// the queries for active surfaces have an answer before any target is set.
RecordingGfxDevice::RecordingGfxDevice()
{
    m_MaxBufferedFrames = 1;
    m_BackBufferColor = AllocRenderSurface(true);
    m_BackBufferDepth = AllocRenderSurface(false);
    for (RenderSurfaceBase* s : {m_BackBufferColor, m_BackBufferDepth})
    {
        s->width = 64;
        s->height = 64;
        s->samples = 1;
        s->backBuffer = true;
    }
    m_Projection.SetIdentity();
    m_World.SetIdentity();
}

RecordingGfxDevice::~RecordingGfxDevice()
{
    // The cache logs while it clears; the log dies before the cache would.
    m_VertexDeclCache.Clear();
    // These clean-ups run in this body because virtual calls made from the base destructor would
    // no longer reach this class, and because the log still exists here.
    m_Immediate->ReleaseBuffers();
    WaitOnGeometryJobs();
    CleanupSharedBuffers();
    DestroyDynamicVBO();
    // Frees the buffers still registered after the clean-up above. The loop ends because
    // UnregisterBuffer takes the buffer off the list and so moves the head on; deleting without
    // unregistering would leave head pointing at freed memory.
    for (GfxBuffer*& head : {std::ref(m_VertexBuffers), std::ref(m_IndexBuffers)})
        while (head != nullptr)
        {
            GfxBuffer* b = head;
            UnregisterBuffer(b);
            VELKA_DELETE(b, kMemGfxDevice);
        }
    // States are shared by every caller that asked for the same description, so they are freed
    // only here, once each.
    for (auto* s : m_BlendStates)
        VELKA_DELETE(s, kMemGfxDevice);
    for (auto* s : m_DepthStates)
        VELKA_DELETE(s, kMemGfxDevice);
    for (auto* s : m_StencilStates)
        VELKA_DELETE(s, kMemGfxDevice);
    for (auto* s : m_RasterStates)
        VELKA_DELETE(s, kMemGfxDevice);
    DeallocRenderSurface(m_BackBufferColor);
    DeallocRenderSurface(m_BackBufferDepth);
}

// Takes lines of any length, which is why calls with a variable number of entries build a string
// and come here instead of using Logf.
void RecordingGfxDevice::Log(std::string line)
{
    if (CountInstead())
        return;
    std::lock_guard<std::mutex> lock(m_LogMutex);
    m_Lines.push_back(std::move(line));
}

void RecordingGfxDevice::Log(const char* line)
{
    if (CountInstead())
        return;
    std::lock_guard<std::mutex> lock(m_LogMutex);
    m_Lines.emplace_back(line);
}

// Formats into a fixed buffer, so a line is cut after 511 characters. CountInstead is asked first
// to avoid the formatting, though the caller's arguments have already been evaluated by then.
void RecordingGfxDevice::Logf(const char* format, ...)
{
    if (CountInstead())
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The lock is taken only after formatting, so threads wait for each other just while the line
    // is appended.
    std::lock_guard<std::mutex> lock(m_LogMutex);
    m_Lines.emplace_back(text);
}

std::vector<std::string> RecordingGfxDevice::Lines() const
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // logging.
    return m_Lines;
}

std::vector<std::string> RecordingGfxDevice::TakeLines()
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    std::vector<std::string> lines;
    // Reading and emptying happen under one lock. Calling Lines and then ClearLog instead could
    // drop a line logged between the two.
    lines.swap(m_Lines);
    return lines;
}

std::vector<std::string> RecordingGfxDevice::LinesContaining(const std::string& what) const
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    std::vector<std::string> out;
    // A plain, case-sensitive substring search that keeps the order of the log; an empty search
    // text matches every line.
    for (const std::string& line : m_Lines)
        if (line.find(what) != std::string::npos)
            out.push_back(line);
    return out;
}

void RecordingGfxDevice::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    m_Lines.clear();
}

std::string RecordingGfxDevice::NameOf(const GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return "null";
    // The name lives in the recording subclasses, so the real type is looked up at run time; a
    // buffer of neither type answers a question mark.
    if (auto* vb = dynamic_cast<const RecordingVertexBuffer*>(buffer))
        return vb->m_Name;
    if (auto* ib = dynamic_cast<const RecordingIndexBuffer*>(buffer))
        return ib->m_Name;
    return "?";
}

std::string RecordingGfxDevice::SurfaceName(RenderSurfaceHandle surface) const
{
    if (!surface.IsValid())
        return "null";
    if (surface.object == m_BackBufferColor)
        return "backbuffer-color";
    if (surface.object == m_BackBufferDepth)
        return "backbuffer-depth";
    char text[64];
    // A colour surface for texture 5 of 256 x 128 reads color-tex5-256x128. The name is made from
    // the contents, so two surfaces of the same kind, texture and size read alike.
    std::snprintf(text, sizeof(text), "%s-tex%u-%dx%d", surface.object->colorSurface ? "color" : "depth", surface.object->textureID,
                  surface.object->width, surface.object->height);
    return text;
}

void RecordingGfxDevice::InvalidateState()
{
    GfxDevice::InvalidateState();
    // Forgetting the bound states makes the next setting of a non-null state count as a change, so
    // it is logged even if the same state was bound before.
    m_BoundBlend = nullptr;
    m_BoundDepth = nullptr;
    m_BoundStencil = nullptr;
    m_BoundRaster = nullptr;
    Log("InvalidateState");
}

void RecordingGfxDevice::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    Logf("Clear flags=%u color=(%g,%g,%g,%g) depth=%g stencil=%d", clearFlags, color[0], color[1], color[2], color[3], depth, stencil);
}

// Gives equal descriptions the same state object, which lets the setters detect a repeated state
// by comparing pointers. Descriptions are compared byte for byte against every earlier one, and
// the position in the list is the number shown in the log. The vector holds pointers, so returned
// states stay where they are when it grows. A first request logs "#0 new", a repeat logs "#0".
template<class Device, class Desc>
const Device* RecordingGfxDevice::Intern(std::vector<Device*>& states, const Desc& desc, const char* what)
{
    for (size_t i = 0; i < states.size(); ++i)
        if (std::memcmp(&states[i]->sourceState, &desc, sizeof(Desc)) == 0)
        {
            Logf("%s #%zu", what, i);
            return states[i];
        }
    Device* state = VELKA_NEW(Device, kMemGfxDevice)();
    std::memcpy(&state->sourceState, &desc, sizeof(Desc));
    states.push_back(state);
    Logf("%s #%zu new", what, states.size() - 1);
    return state;
}

const DeviceBlendState* RecordingGfxDevice::CreateBlendState(const GfxBlendState& state)
{
    return Intern(m_BlendStates, state, "CreateBlendState");
}
const DeviceDepthState* RecordingGfxDevice::CreateDepthState(const GfxDepthState& state)
{
    return Intern(m_DepthStates, state, "CreateDepthState");
}
const DeviceStencilState* RecordingGfxDevice::CreateStencilState(const GfxStencilState& state)
{
    return Intern(m_StencilStates, state, "CreateStencilState");
}
const DeviceRasterState* RecordingGfxDevice::CreateRasterState(const GfxRasterState& state)
{
    return Intern(m_RasterStates, state, "CreateRasterState");
}

namespace
{
// Finds a state's log number by its address. Intern only appends, so a number keeps its meaning
// for the life of the device; null or a state from elsewhere gives -1.
template<class T>
long IndexOf(const std::vector<T*>& states, const void* state)
{
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i] == state)
            return long(i);
    return -1;
}
}

void RecordingGfxDevice::SetBlendState(const DeviceBlendState* state)
{
    // Setting the state that is already bound leaves no line, so the log shows changes of state
    // and not the number of calls. The raster and depth setters follow the same rule.
    if (state == m_BoundBlend)
        return;
    m_BoundBlend = state;
    Logf("SetBlendState #%ld", IndexOf(m_BlendStates, state));
}

void RecordingGfxDevice::SetRasterState(const DeviceRasterState* state)
{
    if (state == m_BoundRaster)
        return;
    m_BoundRaster = state;
    Logf("SetRasterState #%ld", IndexOf(m_RasterStates, state));
}

void RecordingGfxDevice::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_BoundDepth)
        return;
    m_BoundDepth = state;
    Logf("SetDepthState #%ld", IndexOf(m_DepthStates, state));
}

void RecordingGfxDevice::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference value is part of the binding: the same state with a new reference is a change
    // and is logged again.
    if (state == m_BoundStencil && stencilRef == m_BoundStencilRef)
        return;
    m_BoundStencil = state;
    m_BoundStencilRef = stencilRef;
    Logf("SetStencilState #%ld ref=%d", IndexOf(m_StencilStates, state), stencilRef);
}

// Unlike the state objects above, repeated values are not filtered here; each call is logged. The
// same holds for the backface, cull and wireframe switches below.
void RecordingGfxDevice::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    Logf("SetSRGBWrite %s", Bool(enable));
}

void RecordingGfxDevice::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    Logf("SetUserBackfaceMode %s", Bool(enable));
}

void RecordingGfxDevice::SetForceCullMode(CullMode mode)
{
    m_ForcedCullMode = mode;
    Logf("SetForceCullMode %d", int(mode));
}

void RecordingGfxDevice::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    Logf("SetWireframe %s", Bool(wire));
}

// The matrix is stored but its values are not logged; the line marks only that it was set.
void RecordingGfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    Log("SetWorldMatrix");
}

void RecordingGfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParams.GetMatrix(kShaderMatView) = matrix;
    Log("SetViewMatrix");
}

void RecordingGfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    // Two versions are kept: m_Projection holds the matrix as it was given, and the built-in
    // shader parameter holds a copy converted for the device's conventions and the current
    // m_InvertProjection. The conversion happens only here, so a later change of that flag shows
    // up at the next call.
    Matrix4x4f device = matrix;
    CalculateDeviceProjectionMatrix(device, gGraphicsCaps.usesOpenGLTextureCoords, m_InvertProjection);
    m_BuiltinParams.GetMatrix(kShaderMatProj) = device;
    Log("SetProjectionMatrix");
}

const Matrix4x4f& RecordingGfxDevice::GetWorldViewMatrix() const
{
    // Computed on every call from the current view and world matrices, so there is no stale
    // product to track. The returned reference is to a member that the next call overwrites.
    MultiplyMatrices4x4(&m_BuiltinParams.GetMatrix(kShaderMatView), &m_World, &m_WorldView);
    return m_WorldView;
}

void RecordingGfxDevice::SetNegativeScaleCulling(bool enable) { Logf("SetNegativeScaleCulling %s", Bool(enable)); }

void RecordingGfxDevice::SetViewport(const RectT<int>& rect)
{
    m_Viewport = rect;
    Logf("SetViewport %d %d %d %d", rect.x, rect.y, rect.width, rect.height);
}

RectT<int>* RecordingGfxDevice::GetViewport(RectT<int>* out) const
{
    *out = m_Viewport;
    // Hands the caller's own pointer back, as the other getters with an out parameter do; out must
    // not be null.
    return out;
}

void RecordingGfxDevice::SetScissorRect(const RectT<int>& rect)
{
    m_Scissor = rect;
    // Setting a rectangle also turns the scissor on. DisableScissor clears only the flag, so
    // GetScissorRect still returns the last rectangle afterwards.
    m_ScissorEnabled = true;
    Logf("SetScissorRect %d %d %d %d", rect.x, rect.y, rect.width, rect.height);
}

void RecordingGfxDevice::DisableScissor()
{
    m_ScissorEnabled = false;
    Log("DisableScissor");
}

RectT<int>* RecordingGfxDevice::GetScissorRect(RectT<int>* out) const
{
    *out = m_Scissor;
    return out;
}

void RecordingGfxDevice::SetTextures(ShaderType stage, int count, const GfxTextureParam* textures)
{
    // Log makes the same test, but only once the string exists; asking first avoids building it.
    if (CountInstead())
        return;
    std::string line = "SetTextures stage=" + std::to_string(int(stage));
    // Each entry reads unit:sampler:texture, so unit 0 with sampler 2 and texture 15 adds "
    // 0:2:15".
    for (int i = 0; i < count; ++i)
        line += " " + std::to_string(textures[i].textureUnit) + ":" + std::to_string(textures[i].samplerIndex) + ":" +
                std::to_string(textures[i].texture);
    Log(line);
}

void RecordingGfxDevice::SetTextureParams(TextureID texture, TextureDimension dimension, TextureFilterMode filter, TextureWrapMode wrap,
                                          int anisoLevel, float mipBias, bool hasMipMap, TextureColorSpace colorSpace)
{
    Logf("SetTextureParams %u dim=%d filter=%d wrap=%d aniso=%d bias=%g mips=%s space=%d", texture, int(dimension), int(filter), int(wrap),
         anisoLevel, mipBias, Bool(hasMipMap), int(colorSpace));
}

void RecordingGfxDevice::SetShaderProperties(const MaterialPropertyBlock&) { Log("SetShaderProperties"); }

// No shader ever counts as active on this device, whatever was set.
bool RecordingGfxDevice::IsShaderActive(ShaderType) const { return false; }

void RecordingGfxDevice::DestroySubProgram(Corvex::SubProgram* subProgram)
{
    // The line is written here, but the sub-program is really freed as well, so the pointer is
    // dead after this call.
    Log("DestroySubProgram");
    FreeSubProgram(subProgram);
}

IndexBuffer* RecordingGfxDevice::CreateIndexBuffer()
{
    auto* buffer = VELKA_NEW(RecordingIndexBuffer, kMemGfxDevice)();
    // Numbers are handed out in order of creation and are not reused after a deletion, so one name
    // stands for one buffer throughout the log.
    buffer->m_Name = "ib" + std::to_string(m_NextIndexBuffer++);
    RegisterIndexBuffer(buffer);
    Log("CreateIndexBuffer " + buffer->m_Name);
    return buffer;
}

void RecordingGfxDevice::UpdateIndexBuffer(IndexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t flags)
{
    // The cast is unchecked: the buffer must have been made by this device's CreateIndexBuffer.
    auto* ib = static_cast<RecordingIndexBuffer*>(buffer);
    ib->m_Mode = mode;
    ib->m_Usage = usage;
    ib->m_Size = size;
    // The old contents are dropped and the new ones start at zero, so a call without data leaves a
    // zeroed buffer of the new size.
    ib->m_Data.assign(size_t(size), 0);
    if (data != nullptr)
        std::memcpy(ib->m_Data.data(), data, size_t(size));
    ib->m_Lost = false;
    Logf("UpdateIndexBuffer %s mode=%d usage=%d size=%d data=%s flags=%u", ib->m_Name.c_str(), mode, usage, size, Bool(data != nullptr),
         flags);
}

// Keeps the bytes of the latest write apart from the whole buffer, so a test can look at just that
// range. The range offset to offset + bytes must lie inside data.
void RecordingGfxDevice::KeepLastWrite(const std::vector<uint8_t>& data, int offset, int bytes, std::vector<uint8_t>& lastWrite) const
{
    // Counting mode measures the engine, not this device: the buffer itself
    // still holds every byte written, but no second copy is made.
    if (m_CountingOnly)
    {
        lastWrite.clear();
        return;
    }
    lastWrite.assign(data.begin() + offset, data.begin() + offset + bytes);
}

void* RecordingGfxDevice::BeginIndexBufferWrite(IndexBuffer* buffer, int offset, int size)
{
    auto* ib = static_cast<RecordingIndexBuffer*>(buffer);
    // The storage grows when needed and never shrinks here: offset 64 with size 32 needs 96 bytes,
    // and a larger buffer keeps its size.
    if (ib->m_Data.size() < size_t(offset + size))
        ib->m_Data.resize(size_t(offset + size));
    // Remembered for EndIndexBufferWrite, which is told only the byte count. There is one offset
    // per buffer, so each write must end before the next begins on that buffer.
    ib->m_WriteOffset = offset;
    Logf("BeginIndexBufferWrite %s offset=%d size=%d", ib->m_Name.c_str(), offset, size);
    // The caller writes straight into the stored bytes. The pointer holds until the storage is
    // resized or reassigned, as UpdateIndexBuffer may do.
    return ib->m_Data.data() + offset;
}

void RecordingGfxDevice::EndIndexBufferWrite(IndexBuffer* buffer, int bytesWritten)
{
    auto* ib = static_cast<RecordingIndexBuffer*>(buffer);
    // Only the bytes reported as written are copied, which may be fewer than the size asked for at
    // the start.
    KeepLastWrite(ib->m_Data, ib->m_WriteOffset, bytesWritten, ib->m_LastWrite);
    Logf("EndIndexBufferWrite %s bytes=%d", ib->m_Name.c_str(), bytesWritten);
}

void RecordingGfxDevice::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // The name is a member of the buffer, so the line has to be written before the deletion.
    Log("DeleteIndexBuffer " + NameOf(buffer));
    UnregisterBuffer(buffer);
    VELKA_DELETE(buffer, kMemGfxDevice);
}

// Vertex buffers follow the index buffers' scheme with a counter and a registration list of their
// own, so vb and ib numbers run independently.
VertexBuffer* RecordingGfxDevice::CreateVertexBuffer()
{
    auto* buffer = VELKA_NEW(RecordingVertexBuffer, kMemGfxDevice)();
    buffer->m_Name = "vb" + std::to_string(m_NextVertexBuffer++);
    RegisterVertexBuffer(buffer);
    Log("CreateVertexBuffer " + buffer->m_Name);
    return buffer;
}

void RecordingGfxDevice::UpdateVertexBuffer(VertexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t flags)
{
    auto* vb = static_cast<RecordingVertexBuffer*>(buffer);
    vb->m_Mode = mode;
    vb->m_Usage = usage;
    vb->m_Size = size;
    // As with index buffers, the contents are replaced whole and are zero where no data is given.
    vb->m_Data.assign(size_t(size), 0);
    if (data != nullptr)
        std::memcpy(vb->m_Data.data(), data, size_t(size));
    vb->m_Lost = false;
    Logf("UpdateVertexBuffer %s mode=%d usage=%d size=%d data=%s flags=%u", vb->m_Name.c_str(), mode, usage, size, Bool(data != nullptr),
         flags);
}

void* RecordingGfxDevice::BeginVertexBufferWrite(VertexBuffer* buffer, int offset, int size)
{
    auto* vb = static_cast<RecordingVertexBuffer*>(buffer);
    // Growing keeps the bytes outside the written range, so a partial write changes only its own
    // part of the buffer.
    if (vb->m_Data.size() < size_t(offset + size))
        vb->m_Data.resize(size_t(offset + size));
    vb->m_WriteOffset = offset;
    Logf("BeginVertexBufferWrite %s offset=%d size=%d", vb->m_Name.c_str(), offset, size);
    return vb->m_Data.data() + offset;
}

void RecordingGfxDevice::EndVertexBufferWrite(VertexBuffer* buffer, int bytesWritten)
{
    auto* vb = static_cast<RecordingVertexBuffer*>(buffer);
    // Relies on the offset stored by BeginVertexBufferWrite; the range starts there and runs for
    // bytesWritten bytes.
    KeepLastWrite(vb->m_Data, vb->m_WriteOffset, bytesWritten, vb->m_LastWrite);
    Logf("EndVertexBufferWrite %s bytes=%d", vb->m_Name.c_str(), bytesWritten);
}

void RecordingGfxDevice::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    Log("DeleteVertexBuffer " + NameOf(buffer));
    UnregisterBuffer(buffer);
    VELKA_DELETE(buffer, kMemGfxDevice);
}

namespace
{
// The real object behind the opaque GPUSkinningInfo pointers this device hands out. The functions
// below cast back to it, so they accept only pointers made by CreateGPUSkinningInfo.
struct RecordingSkinBones
{
    std::string name;
    std::vector<Matrix4x4f> bones;
};
} // namespace

GPUSkinningInfo* RecordingGfxDevice::CreateGPUSkinningInfo()
{
    // With m_CanSkin off the answer is null and nothing is logged, as on a device without GPU
    // skinning. The delete and update functions below accept that null and do nothing.
    if (!m_CanSkin)
        return nullptr;
    auto* bones = VELKA_NEW(RecordingSkinBones, kMemGfxDevice)();
    bones->name = "skin" + std::to_string(m_NextSkinBuffer++);
    Log("CreateGPUSkinningInfo " + bones->name);
    return reinterpret_cast<GPUSkinningInfo*>(bones);
}

void RecordingGfxDevice::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    if (info == nullptr)
        return;
    Log("DeleteGPUSkinningInfo " + NameOf(info));
    // Deleted through the type it was created with, so that the name and the bone vector are
    // destroyed too.
    VELKA_DELETE(reinterpret_cast<RecordingSkinBones*>(info), kMemGfxDevice);
}

void RecordingGfxDevice::UpdateSkinSourceData(GPUSkinningInfo* info, const Matrix4x4f* boneMatrices, int boneCount)
{
    if (info == nullptr)
        return;
    // The matrices are copied, so the caller's array may go away afterwards. Each call replaces
    // the whole set, and a smaller count leaves no old bones behind.
    reinterpret_cast<RecordingSkinBones*>(info)->bones.assign(boneMatrices, boneMatrices + boneCount);
    Logf("UpdateSkinSourceData %s bones=%d", NameOf(info).c_str(), boneCount);
}

// Records the request only: no vertex is skinned, and the destination buffer keeps its bytes.
void RecordingGfxDevice::SkinOnGPU(VertexStreamSource source, VertexBuffer* boneWeights, GPUSkinningInfo* info, VertexBuffer* destination,
                                   int vertexCount, int bonesPerVertex, uint32_t channelMask, bool lastInBatch)
{
    Logf("SkinOnGPU %s/%u weights=%s %s into %s vertices=%d bones=%d mask=%u last=%d", NameOf(source.buffer).c_str(), source.stride,
         NameOf(boneWeights).c_str(), NameOf(info).c_str(), NameOf(destination).c_str(), vertexCount, bonesPerVertex, channelMask,
         int(lastInBatch));
}

std::string RecordingGfxDevice::NameOf(const GPUSkinningInfo* info)
{
    return info != nullptr ? reinterpret_cast<const RecordingSkinBones*>(info)->name : "null";
}

// Needs a non-null info, unlike NameOf. The reference leads into the info object and is good until
// that object is deleted.
const std::vector<Matrix4x4f>& RecordingGfxDevice::BonesOf(const GPUSkinningInfo* info)
{
    return reinterpret_cast<const RecordingSkinBones*>(info)->bones;
}

void RecordingGfxDevice::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*, const ChannelAssigns&)
{
    if (CountInstead())
        return;
    // One string grown in place: long random draw runs log hundreds of
    // thousands of these, and under the sanitizers each temporary counts.
    std::string line;
    // An estimate, not a limit: one stream and two ranges reserve 32 + 16 + 80 = 128 characters,
    // and a longer line simply grows.
    line.reserve(size_t(32 + 16 * streamCount + 40 * rangeCount));
    line += "DrawBuffers index=";
    line += NameOf(indexBuffer);
    char text[128];
    for (int i = 0; i < streamCount; ++i)
    {
        line += ' ';
        line += NameOf(streams[i].buffer);
        // Only the stride goes through the fixed buffer. The name is appended to the string
        // directly, so its length does not matter.
        std::snprintf(text, sizeof(text), "/%u", streams[i].stride);
        line += text;
    }
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& r = ranges[i];
        // Six numbers of at most ten digits with their separators come to 68 characters, well
        // inside the 128 of the buffer.
        std::snprintf(text, sizeof(text), " [%u %u %u %u %u %u]", r.topology, r.firstIndexByte, r.indexCount, r.baseVertex, r.firstVertex,
                      r.vertexCount);
        line += text;
    }
    Log(std::move(line));
}

void RecordingGfxDevice::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // The whole setup is kept for tests to inspect, while only the first colour target is tracked
    // as active.
    m_LastSetup = setup;
    m_ActiveColorCount = setup.colorCount;
    m_ActiveColor = setup.color[0];
    m_ActiveDepth = setup.depth;
    Logf("SetRenderTargets %s %s count=%d mip=%d face=%d", SurfaceName(setup.color[0]).c_str(), SurfaceName(setup.depth).c_str(),
         setup.colorCount, setup.mipLevel, setup.cubemapFace);
}

RenderSurfaceHandle* RecordingGfxDevice::CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height,
                                                                  int samples, int depth, TextureDimension dimension,
                                                                  RenderTextureFormat format, uint32_t createFlags)
{
    // Lets a test make creation fail: the caller gets an empty handle, the line ends in "failed"
    // and nothing is allocated.
    if (m_FailColorSurfaces)
    {
        out->Reset();
        Logf("CreateRenderColorSurface tex=%u %dx%d failed", texture, width, height);
        return out;
    }
    // No pixels are allocated, only the description. Fields not filled in below stay zero from
    // AllocRenderSurface.
    RenderSurfaceBase* s = AllocRenderSurface(true);
    s->textureID = texture;
    s->width = width;
    s->height = height;
    s->samples = samples;
    s->createFlags = createFlags;
    *out = RenderSurfaceHandle(s);
    Logf("CreateRenderColorSurface tex=%u %dx%d samples=%d depth=%d dim=%d format=%d flags=%u", texture, width, height, samples, depth,
         int(dimension), int(format), createFlags);
    return out;
}

RenderSurfaceHandle* RecordingGfxDevice::CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height,
                                                                  int samples, TextureDimension dimension, DepthBufferFormat format,
                                                                  uint32_t createFlags)
{
    // Separate from the colour switch, so a test can let the colour surface succeed and the depth
    // surface fail.
    if (m_FailDepthSurfaces)
    {
        out->Reset();
        Logf("CreateRenderDepthSurface tex=%u %dx%d failed", texture, width, height);
        return out;
    }
    RenderSurfaceBase* s = AllocRenderSurface(false);
    s->textureID = texture;
    s->width = width;
    s->height = height;
    s->samples = samples;
    s->createFlags = createFlags;
    *out = RenderSurfaceHandle(s);
    Logf("CreateRenderDepthSurface tex=%u %dx%d samples=%d dim=%d format=%d flags=%u", texture, width, height, samples, int(dimension),
         int(format), createFlags);
    return out;
}

void RecordingGfxDevice::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    // Named first, because the name is read from the surface that is about to be freed.
    Log("DestroyRenderSurface " + SurfaceName(surface));
    // An active surface is forgotten when it is destroyed. The queries for active surfaces then
    // fall back to the back buffer instead of returning a freed object.
    if (m_ActiveColor == surface)
        m_ActiveColor.Reset();
    if (m_ActiveDepth == surface)
        m_ActiveDepth.Reset();
    if (surface.IsValid())
        DeallocRenderSurface(surface.object);
    surface.Reset();
}

void RecordingGfxDevice::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    Log("ResolveColorSurface " + SurfaceName(source) + " " + SurfaceName(destination));
}

void RecordingGfxDevice::DiscardContents(RenderSurfaceHandle& surface) { Log("DiscardContents " + SurfaceName(surface)); }

void RecordingGfxDevice::MarkScriptSurface(RenderSurfaceHandle surface, int a, int b)
{
    Logf("MarkScriptSurface %s %d %d", SurfaceName(surface).c_str(), a, b);
}

void RecordingGfxDevice::MarkSurfaceRestoreExpected(RenderSurfaceHandle surface)
{
    Log("MarkSurfaceRestoreExpected " + SurfaceName(surface));
}

// Index 0 answers the target that was set, or the back buffer's colour surface when none is. Any
// other index gets an empty handle, even if several colour targets were set.
RenderSurfaceHandle* RecordingGfxDevice::GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index)
{
    *out = index == 0 && m_ActiveColor.IsValid() ? m_ActiveColor
                                                 : (index == 0 ? RenderSurfaceHandle(m_BackBufferColor) : RenderSurfaceHandle());
    return out;
}

// With no depth surface set this gives the back buffer's depth, also when the current setup has a
// colour target alone.
RenderSurfaceHandle* RecordingGfxDevice::GetActiveRenderDepthSurface(RenderSurfaceHandle* out)
{
    *out = m_ActiveDepth.IsValid() ? m_ActiveDepth : RenderSurfaceHandle(m_BackBufferDepth);
    return out;
}

RenderSurfaceBase* RecordingGfxDevice::AllocRenderSurface(bool colorSurface)
{
    auto* s = VELKA_NEW(RenderSurfaceBase, kMemGfxDevice)();
    // Clears the whole record, so the colour flag has to be set after this line and callers need
    // to fill in only the fields they care about.
    std::memset(s, 0, sizeof(*s));
    s->colorSurface = colorSurface;
    return s;
}

void RecordingGfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) { *destination = *source; }

void RecordingGfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface) { VELKA_DELETE(surface, kMemGfxDevice); }

void RecordingGfxDevice::HintSurfaceUsage(RenderSurfaceHandle surface, int a, int b)
{
    Logf("HintSurfaceUsage %s %d %d", SurfaceName(surface).c_str(), a, b);
}

void RecordingGfxDevice::ComputeSurfaceHook(RenderSurfaceHandle* surface)
{
    // Tells two cases apart: a null pointer logs "no-pointer", while a pointer to an empty handle
    // logs "null".
    Logf("ComputeSurfaceHook %s", surface != nullptr ? SurfaceName(*surface).c_str() : "no-pointer");
}

// The pixel pointer is not read, here or in the other uploads below. The log holds the sizes and
// formats, not the contents.
void RecordingGfxDevice::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t*, int dataSize, int width, int height,
                                         TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usageMode,
                                         TextureColorSpace colorSpace)
{
    Logf("UploadTexture2D %u dim=%d bytes=%d %dx%d format=%d mips=%d flags=%u usage=%d space=%d", texture, int(dimension), dataSize, width,
         height, int(format), mipCount, uploadFlags, int(usageMode), int(colorSpace));
}

void RecordingGfxDevice::UploadTextureSubData2D(TextureID texture, const uint8_t*, int dataSize, int mipLevel, int x, int y, int width,
                                                int height, TextureFormat format, TextureColorSpace colorSpace)
{
    Logf("UploadTextureSubData2D %u bytes=%d mip=%d at %d,%d %dx%d format=%d space=%d", texture, dataSize, mipLevel, x, y, width, height,
         int(format), int(colorSpace));
}

void RecordingGfxDevice::UploadTextureCube(TextureID texture, const uint8_t*, int dataSize, int faceDataSize, int size,
                                           TextureFormat format, int mipCount, uint32_t uploadFlags, TextureColorSpace colorSpace)
{
    Logf("UploadTextureCube %u bytes=%d face=%d size=%d format=%d mips=%d flags=%u space=%d", texture, dataSize, faceDataSize, size,
         int(format), mipCount, uploadFlags, int(colorSpace));
}

void RecordingGfxDevice::UploadTexture3D(TextureID texture, const uint8_t*, int dataSize, int width, int height, int depth,
                                         TextureFormat format, int mipCount, uint32_t uploadFlags)
{
    Logf("UploadTexture3D %u bytes=%d %dx%dx%d format=%d mips=%d flags=%u", texture, dataSize, width, height, depth, int(format), mipCount,
         uploadFlags);
}

void RecordingGfxDevice::DeleteTexture(TextureID texture) { Logf("DeleteTexture %u", texture); }

void RecordingGfxDevice::BeginFrame()
{
    // Set before the line is logged and cleared the same way in EndFrame; nested frames are not
    // counted, so one EndFrame ends them.
    m_InsideFrame = true;
    Log("BeginFrame");
}

void RecordingGfxDevice::EndFrame()
{
    m_InsideFrame = false;
    Log("EndFrame");
}

void RecordingGfxDevice::PresentFrame() { Log("PresentFrame"); }

void RecordingGfxDevice::FinishRendering() { Log("FinishRendering"); }

// The base class does the real work of collecting the vertex, and the line is added after it. The
// other immediate-mode calls below work the same way.
void RecordingGfxDevice::ImmediateVertex(float x, float y, float z)
{
    GfxDevice::ImmediateVertex(x, y, z);
    Logf("ImmediateVertex %g %g %g", x, y, z);
}

void RecordingGfxDevice::ImmediateNormal(float x, float y, float z)
{
    GfxDevice::ImmediateNormal(x, y, z);
    Logf("ImmediateNormal %g %g %g", x, y, z);
}

void RecordingGfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    GfxDevice::ImmediateColor(r, g, b, a);
    Logf("ImmediateColor %g %g %g %g", r, g, b, a);
}

void RecordingGfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    GfxDevice::ImmediateTexCoordAll(x, y, z);
    Logf("ImmediateTexCoordAll %g %g %g", x, y, z);
}

void RecordingGfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    GfxDevice::ImmediateTexCoord(unit, x, y, z);
    Logf("ImmediateTexCoord %d %g %g %g", unit, x, y, z);
}

void RecordingGfxDevice::ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    GfxDevice::ImmediateBegin(type, channels);
    Logf("ImmediateBegin %d", int(type));
}

void RecordingGfxDevice::ImmediateEnd()
{
    GfxDevice::ImmediateEnd();
    // The count is read after the base class has ended the primitive, so it must still be
    // available from m_Immediate at that point.
    Logf("ImmediateEnd vertices=%u", m_Immediate->GetPrimitiveVertexCount());
}

bool RecordingGfxDevice::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    // Gives a black, fully transparent picture of four bytes per pixel; 64 x 64 clears 16384
    // bytes. The sides are widened before multiplying, so the product is not limited to an int.
    if (rgba32 != nullptr && width > 0 && height > 0)
        std::memset(rgba32, 0, size_t(width) * size_t(height) * 4);
    Logf("CaptureScreenshot %d %d %d %d", left, bottom, width, height);
    return true;
}

bool RecordingGfxDevice::ReadbackImage(ImageReference&, int left, int bottom, int width, int height, int destX, int destY)
{
    Logf("ReadbackImage %d %d %d %d to %d,%d", left, bottom, width, height, destX, destY);
    // Always reports failure and leaves the image untouched, whereas CaptureScreenshot always
    // reports success.
    return false;
}

void RecordingGfxDevice::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height)
{
    Logf("GrabIntoRenderTexture %s %s %d %d %d %d", SurfaceName(color).c_str(), SurfaceName(depth).c_str(), x, y, width, height);
}

void RecordingGfxDevice::BeforeDrawCall() { Log("BeforeDrawCall"); }

DynamicVBO* RecordingGfxDevice::CreateDynamicVBO()
{
    Log("CreateDynamicVBO");
    // The buffer keeps a reference to this device for its logging, so it must be destroyed first;
    // the destructor does that with DestroyDynamicVBO.
    return VELKA_NEW(RecordingDynamicVBO, kMemGfxDevice)(*this);
}

void RecordingGfxDevice::OnRenderThreadAttach(bool onRenderThread) { Logf("OnRenderThreadAttach %s", Bool(onRenderThread)); }

void RecordingGfxDevice::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const*,
                                              const uint8_t* const*)
{
    if (CountInstead())
        return;
    std::string line = "SetShadersThreadable";
    // One word per shader stage in stage order, "set" or a dash, so the line shows which stages
    // have a program but not which program it is.
    for (int i = 0; i < kShaderTypeCount; ++i)
        line += programs[i] != nullptr ? " set" : " -";
    Log(line);
}
