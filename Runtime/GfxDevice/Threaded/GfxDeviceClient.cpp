/*
 * Puts a client in front of the real graphics device so that engine code can call one interface
 * whether or not a render thread exists. A call either goes straight to m_RealDevice or is written
 * as a command word and its operands into a ThreadedStreamBuffer that m_Worker plays; m_Serialize
 * picks the path. Callers receive client records instead of real objects, and the stream carries
 * the records' addresses, so a record can be used before its real object exists and is given up by
 * a command behind its last use. Calls that need an answer submit the stream and wait for the
 * worker's reply. A recording points m_CurrentStream at a private stream whose bytes become a
 * ClientDisplayList, and a play refreshes its patched values from current built-ins and
 * properties. Matrices, viewport, targets and similar state are mirrored here, so that getters can
 * answer on the calling thread.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/GfxDevice/Threaded/ClientDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ClientDynamicVBO.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedCommandStream.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"


namespace
{
// The key is the raw bytes of the description, so two descriptions match when their bytes match,
// padding included. T has to be a flat value type: a pointer member would be compared by its
// address and not by what it points to.
template<class T>
std::vector<uint8_t> KeyOf(const T& description)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&description);
    return std::vector<uint8_t>(bytes, bytes + sizeof(T));
}

// A surface handle given out by the client holds the address of a client record, so the cast is
// unchecked. A handle taken from the real device must be wrapped in a record first, as
// SetRealDevice does.
ClientDeviceRenderSurface* AsRecord(RenderSurfaceHandle handle) { return static_cast<ClientDeviceRenderSurface*>(handle.object); }
// Reads the record's real surface at the moment of the call, which is why its uses sit on the
// direct path. On the stream path the real surface may not have been made yet, so the record's
// address is sent instead.
RenderSurfaceHandle RealHandle(RenderSurfaceHandle handle) { return RenderSurfaceHandle(RealOf(AsRecord(handle))); }
ClientDeviceIndexBuffer* AsRecord(IndexBuffer* buffer) { return static_cast<ClientDeviceIndexBuffer*>(buffer); }
ClientDeviceVertexBuffer* AsRecord(VertexBuffer* buffer) { return static_cast<ClientDeviceVertexBuffer*>(buffer); }
// The declaration pointer callers hold is the record's address under another type, hence the
// reinterpret_cast here and the matching one in GetVertexDeclaration. Such a pointer must pass
// through AsRecord before its fields are read.
ClientDeviceVertexDeclaration* AsRecord(VertexDeclaration* declaration)
{
    return reinterpret_cast<ClientDeviceVertexDeclaration*>(declaration);
}

ClientDeviceSkinningInfo* AsRecord(GPUSkinningInfo* info) { return reinterpret_cast<ClientDeviceSkinningInfo*>(info); }

// Compute constant buffers have one level more than surfaces: the handle points to a cell, and the
// cell holds the real device's own handle in its real field.
ClientDeviceConstantBuffer* AsCell(ConstantBufferHandle handle) { return static_cast<ClientDeviceConstantBuffer*>(handle.object); }

// A VR device that paces the frames itself lets the main thread run on.
bool VRDeviceOwnsFramePacing()
{
    // Without a VR device the answer is false, so BeginFrame then keeps its wait for the last
    // present.
    IVRDevice* vr = GetIVRDevice();
    return vr != nullptr && vr->OwnsFramePacing();
}
} // namespace

// m_Serialize starts out equal to threaded: an unthreaded client forwards its calls from the
// start. It changes later in two places, in the recording calls, which turn it on even without a
// thread, and in the ownership calls, which turn it off while the calling thread holds the device.
GfxDeviceClient::GfxDeviceClient(bool threaded) : m_Threaded(threaded), m_Serialize(threaded)
{
    // An unthreaded client has no ring. Code that writes to m_MainStream directly must therefore
    // test m_Threaded first, as CreateGpuProgram, CreateSparseTexture and
    // ResolveComputeProgramResources do.
    if (threaded)
    {
        m_MainStream.Create(ThreadedStreamBuffer::kModeThreaded, kGfxCommandRingSize);
        m_CurrentStream = &m_MainStream;
    }
    // The worker is made without a thread too, since the direct path of PlayDisplayList uses it to
    // play a list's bytes. It then gets no stream to read from.
    m_Worker = std::make_unique<GfxDeviceWorker>(4, threaded ? &m_MainStream : nullptr);
    // Points into the worker, so it must not be read after m_Worker is reset. DestroyGpuProgram
    // uses it in its assertion.
    m_WorkerStopped = &m_Worker->GetStoppedFlag();
    m_World.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldView.SetIdentity();
    m_IsThreadable = false;
}

GfxDeviceClient::~GfxDeviceClient()
{
    // Quit is sent while there is a worker thread that can still answer. Without this test the
    // wait for a reply could go on for ever.
    if (m_Threaded && m_RealDevice != nullptr && m_Worker->HasThread() && !m_Worker->IsStopped())
    {
        GfxCmdStream::WriteCommand(*m_CurrentStream, kGfxCmd_Quit);
        // The wait comes before the deletes below: commands still in the ring may carry the
        // addresses of the back buffer records, and the render thread must be done with them
        // first.
        SubmitAndWait();
    }
    // The members have the base type, so the cast restores the type the records were allocated
    // with. They are deleted here because SetRealDevice made them and no destroy command is sent
    // for them.
    for (RenderSurfaceBase* s : {m_BackBufferColor, m_BackBufferDepth})
        delete static_cast<ClientDeviceRenderSurface*>(s);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    // The dynamic buffer made by CreateDynamicVBO keeps a reference to this client, so it has to
    // go while the client is still whole, and before the worker does.
    DestroyDynamicVBO();
    m_Worker.reset();
}

void GfxDeviceClient::SetRealDevice(GfxDevice* device)
{
    // Wraps the device's two back buffer surfaces in client records, since the rest of the client
    // casts surface handles to records. The real surfaces are at hand here, so real is filled in
    // directly and no command is written.
    m_RealDevice = device;
    m_Renderer = device->GetRenderer();
    RenderSurfaceHandle realColor, realDepth;
    device->GetBackBufferColorSurface(&realColor);
    device->GetBackBufferDepthSurface(&realDepth);
    ClientDeviceRenderSurface* color = NewSurfaceRecord(true);
    ClientDeviceRenderSurface* depth = NewSurfaceRecord(false);
    // The records keep a width and height of zero, which makes GetCurrentTargetWidth and
    // GetCurrentTargetHeight fall back to the real surface's size. The flag also exempts them from
    // the size comparison in SetRenderTargets, where that zero would look like a mismatch.
    color->backBuffer = depth->backBuffer = true;
    color->real = realColor.object;
    depth->real = realDepth.object;
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
    // The back buffer counts as the active target until the first SetRenderTargets, so size
    // queries and usage marks have a surface to work on.
    m_ActiveColorSurfaces[0] = color;
    m_ActiveDepthSurface = depth;
}

void GfxDeviceClient::SubmitAndWait()
{
    // The submit has to come first: the render thread cannot reply to a command it has not been
    // shown, and the wait would then not end.
    Submit();
    m_Worker->WaitForReply();
}

// For commands whose one operand is a record's address. The word and the address are written
// together and nothing is submitted, so they travel with the next submit. With no stream the
// command is dropped.
template<class Record>
void GfxDeviceClient::WriteRecordCommand(GfxCommand command, const Record* record)
{
    // The pointer is written as it lies in memory, while the stream's layout reserves
    // kGfxCmdAddressSize bytes for an address. On a target where the two differ this line would
    // shift the operands behind it, so the build stops instead.
    static_assert(sizeof(const void*) == kGfxCmdAddressSize);
    if (ThreadedStreamBuffer* s = StreamForCommand())
        s->WriteValues(static_cast<uint32_t>(command), static_cast<const void*>(record));
}

// A value byte-equal to the last one sent goes as its command word alone: the
// render thread hands the device the very same bytes again.
template<class Value>
__attribute__((always_inline)) inline void GfxDeviceClient::WriteRepeatableCommand(GfxCommand command, const Value& value, Value& last,
                                                                                   uint32_t knownBit)
{
    ThreadedStreamBuffer* s = StreamForCommand();
    if (s == nullptr)
        return;
    // A recording neither reads nor updates m_Last. Its commands may be played after quite
    // different ones, where "the same as last time" would stand for another value, so a recorded
    // command carries its value in full.
    if (m_RecordingDepth == 0)
    {
        // The known bit is tested first because last has no meaning until a full command has been
        // sent. Take a world matrix A set twice and then B: the first call sends the word and the
        // matrix, the second the 4-byte word alone, the third the word and B. The comparison is by
        // bytes, so 0.0 and -0.0 differ and simply cost a full command.
        if ((m_Last.known & knownBit) != 0 && std::memcmp(&last, &value, sizeof(Value)) == 0)
            return s->WriteValueType<uint32_t>(command | kGfxCmdAgain);
        // Updated together with the full form, so that last stays equal to what the stream last
        // carried for this command. The repeated form needs no update, as its bytes are already
        // the same.
        last = value;
        m_Last.known |= knownBit;
    }
    s->WriteValues(static_cast<uint32_t>(command), value);
}

// ------------------------------------------------------------------ global state

void GfxDeviceClient::InvalidateState()
{
    // The client's mirrors go back to their starting values along with the device's, otherwise the
    // getters would report state that the device has dropped.
    GfxDevice::InvalidateState();
    m_World.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldView.SetIdentity();
    m_BuiltinParams.GetMatrix(kShaderMatView).SetIdentity();
    m_BuiltinParams.GetMatrix(kShaderMatProj).SetIdentity();
    // Sets the three dirty bits in use at once: 1 from SetWorldMatrix, 1 and 2 together (3) from
    // SetViewMatrix, and 4 from SetProjectionMatrix.
    m_TransformDirty = 7;
    // A command without operands is complete once BeginCommand has written its word, so the
    // returned stream is not needed.
    if (!m_Serialize)
        m_RealDevice->InvalidateState();
    else
        BeginCommand(kGfxCmd_InvalidateState);
}

void GfxDeviceClient::SetMaxBufferedFrames(int frames)
{
    m_MaxBufferedFrames = frames;
    if (!m_Serialize)
        m_RealDevice->SetMaxBufferedFrames(frames);
    else if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetMaxBufferedFrames))
        s->WriteValueType<int32_t>(frames);
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    // Usage marks serve the frame statistics, so they are kept up while a frame is being counted.
    // They are set on the client's records and need no command.
    if (m_FrameStats.IsCounting())
    {
        // Bit 1 stands for the colour targets, bits 2 and 4 for the depth surface. Flags of 5
        // therefore mark both kinds, while flags of 4 leave the colour marks alone. SetUsage skips
        // empty slots.
        if (clearFlags & 1)
            for (ClientDeviceRenderSurface* s : m_ActiveColorSurfaces)
                SetUsage(s, kSurfaceUsageCleared);
        if (clearFlags & 6)
            SetUsage(m_ActiveDepthSurface, kSurfaceUsageCleared);
    }
    if (!m_Serialize)
        return m_RealDevice->Clear(clearFlags, color, depth, stencil);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_Clear))
    {
        s->WriteValueType<uint32_t>(clearFlags);
        // Four floats are copied whatever the flags say, so color must point to four readable
        // values even for a clear of depth alone.
        s->WriteData(color, 4 * sizeof(float));
        s->WriteValueType<float>(depth);
        s->WriteValueType<int32_t>(stencil);
        // Submit shows the render thread what has been written so far. Commands that leave it out,
        // such as most of the state setters, wait in the stream and travel with the next command
        // that submits.
        Submit();
    }
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    // An unchanged value costs nothing on either path.
    if (invert == m_InvertProjection)
        return;
    // SetProjectionMatrix reads m_InvertProjection when it works out the device projection, so a
    // matrix set before this call was converted with the previous value.
    GfxDevice::SetInvertProjectionMatrix(invert);
    if (!m_Serialize)
        m_RealDevice->SetInvertProjectionMatrix(invert);
    else if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetInvertProjectionMatrix))
        GfxCmdStream::WriteBool(*s, invert);
}

void GfxDeviceClient::RunContextCallback()
{
    if (!m_Serialize)
        m_RealDevice->RunContextCallback();
    else
        BeginCommand(kGfxCmd_RunContextCallback);
}

// ------------------------------------------------------------------ state objects

#define VELKA_CLIENT_CREATE_STATE(Kind, map, command)                                              \
    const Device##Kind##State* GfxDeviceClient::Create##Kind##State(const Gfx##Kind##State& state) \
    {                                                                                              \
        auto& slot = map[KeyOf(state)];                                                            \
        if (slot)                                                                                  \
            return slot.get();                                                                     \
        slot = std::make_unique<ClientDevice##Kind##State>();                                      \
        slot->sourceState = state;                                                                 \
        if (!m_Serialize)                                                                          \
            slot->real = m_RealDevice->Create##Kind##State(state);                                 \
        else if (ThreadedStreamBuffer* s = BeginCommand(command))                                  \
        {                                                                                          \
            GfxCmdStream::WriteAddress(*s, slot.get());                                            \
            Submit();                                                                              \
        }                                                                                          \
        return slot.get();                                                                         \
    }
// One record exists per distinct description. operator[] leaves an empty slot on a miss and the
// record is then made in it; a hit returns the earlier pointer, so equal descriptions give equal
// addresses and the Set calls can compare states by address. The map owns the record, which keeps
// the address in the stream valid. sourceState is filled in before that address is written,
// because the command carries nothing else for the render thread to build the state from.
VELKA_CLIENT_CREATE_STATE(Blend, m_BlendStates, kGfxCmd_CreateBlendState)
VELKA_CLIENT_CREATE_STATE(Depth, m_DepthStates, kGfxCmd_CreateDepthState)
VELKA_CLIENT_CREATE_STATE(Stencil, m_StencilStates, kGfxCmd_CreateStencilState)
VELKA_CLIENT_CREATE_STATE(Raster, m_RasterStates, kGfxCmd_CreateRasterState)
#undef VELKA_CLIENT_CREATE_STATE

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    // The state must come from CreateBlendState, as the cast relies on it. The stream gets the
    // record's address and not the real state, which may not have been made yet. The explicit
    // const void* makes WriteRepeatableCommand compare and store the pointer itself.
    auto* record = static_cast<const ClientDeviceBlendState*>(state);
    if (!m_Serialize)
        m_RealDevice->SetBlendState(RealOf(record));
    else
        WriteRepeatableCommand<const void*>(kGfxCmd_SetBlendState, record, m_Last.blend, LastWritten::kBlend);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    auto* record = static_cast<const ClientDeviceRasterState*>(state);
    if (!m_Serialize)
        m_RealDevice->SetRasterState(RealOf(record));
    else
        WriteRepeatableCommand<const void*>(kGfxCmd_SetRasterState, record, m_Last.raster, LastWritten::kRaster);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    auto* record = static_cast<const ClientDeviceDepthState*>(state);
    if (!m_Serialize)
        m_RealDevice->SetDepthState(RealOf(record));
    else
        WriteRepeatableCommand<const void*>(kGfxCmd_SetDepthState, record, m_Last.depth, LastWritten::kDepth);
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The state and the reference value belong together in one command, and this one is sent in
    // full each time: it has no entry in m_Last.
    auto* record = static_cast<const ClientDeviceStencilState*>(state);
    if (!m_Serialize)
        return m_RealDevice->SetStencilState(RealOf(record), stencilRef);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetStencilState))
    {
        GfxCmdStream::WriteAddress(*s, record);
        s->WriteValueType<int32_t>(stencilRef);
    }
}

// assign runs before the split, so the client's copy of the setting is current on both paths, even
// while the command is still waiting in the stream. SetNegativeScaleCulling keeps no copy here and
// passes (void)0.
#define VELKA_CLIENT_BOOL_OP(Op, command, assign)                 \
    void GfxDeviceClient::Op(bool value)                          \
    {                                                             \
        assign;                                                   \
        if (!m_Serialize)                                         \
            m_RealDevice->Op(value);                              \
        else if (ThreadedStreamBuffer* s = BeginCommand(command)) \
            GfxCmdStream::WriteBool(*s, value);                   \
    }
VELKA_CLIENT_BOOL_OP(SetSRGBWrite, kGfxCmd_SetSRGBWrite, m_SRGBWrite = value)
VELKA_CLIENT_BOOL_OP(SetUserBackfaceMode, kGfxCmd_SetUserBackfaceMode, m_UserBackfaceMode = value)
VELKA_CLIENT_BOOL_OP(SetWireframe, kGfxCmd_SetWireframe, m_Wireframe = value)
VELKA_CLIENT_BOOL_OP(SetNegativeScaleCulling, kGfxCmd_SetNegativeScaleCulling, (void)0)
#undef VELKA_CLIENT_BOOL_OP

void GfxDeviceClient::SetForceCullMode(CullMode mode)
{
    m_ForcedCullMode = mode;
    if (!m_Serialize)
        m_RealDevice->SetForceCullMode(mode);
    else if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetForceCullMode))
        s->WriteValueType<int32_t>(mode);
}

// ------------------------------------------------------------------ matrices

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    // The matrix is kept for GetWorldViewMatrix, which multiplies when it is asked; the dirty bit
    // tells it that its stored product is out of date.
    m_World = matrix;
    m_TransformDirty |= 1;
    if (!m_Serialize)
        m_RealDevice->SetWorldMatrix(matrix);
    else
        WriteRepeatableCommand(kGfxCmd_SetWorldMatrix, matrix, m_Last.world, LastWritten::kWorld);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    // Setting the view also resets the client's world matrix to identity, so a caller sets the
    // view first and the world after it. Both inputs of the world-view product have changed, hence
    // the bits 3.
    m_BuiltinParams.GetMatrix(kShaderMatView) = matrix;
    m_World.SetIdentity();
    m_TransformDirty |= 3;
    if (!m_Serialize)
        m_RealDevice->SetViewMatrix(matrix);
    else
        WriteRepeatableCommand(kGfxCmd_SetViewMatrix, matrix, m_Last.view, LastWritten::kView);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    // Three forms are involved. m_Projection keeps the caller's matrix, m_BuiltinParams holds the
    // one adjusted for the device, and the command carries the caller's matrix again, not the
    // adjusted one.
    m_TransformDirty |= 4;
    m_Projection = matrix;
    Matrix4x4f& device = m_BuiltinParams.GetMatrix(kShaderMatProj);
    device = matrix;
    // Adjusts the copy in place. This call goes to the real device from the calling thread even
    // while the render thread is using that device, so it may depend on its arguments but not on
    // the device's current state.
    m_RealDevice->CalculateDeviceProjectionMatrix(device, gGraphicsCaps.usesOpenGLTextureCoords, m_InvertProjection);
    if (!m_Serialize)
        m_RealDevice->SetProjectionMatrix(matrix);
    else if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetProjectionMatrix))
        s->WriteValueType(matrix);
}

const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix() const
{
    // The product is worked out on demand, so several matrix changes between two reads cost one
    // multiplication. Bits 1 and 2 cover its inputs, world and view. Bit 4 is left as it was:
    // after InvalidateState the value 7 becomes 4 here.
    if (m_TransformDirty & 3)
    {
        MultiplyMatrices4x4(&m_BuiltinParams.GetMatrix(kShaderMatView), &m_World, &m_WorldView);
        m_TransformDirty &= ~3u;
    }
    return m_WorldView;
}

void GfxDeviceClient::SetLODFade(float fade)
{
    GfxDevice::SetLODFade(fade);
    if (!m_Serialize)
        m_RealDevice->SetLODFade(fade);
    else if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetLODFade))
        s->WriteValueType(fade);
}

// ------------------------------------------------------------------ viewport and scissor

void GfxDeviceClient::SetViewport(const RectT<int>& rect)
{
    // Kept so that GetViewport can answer without asking the render thread, which may not have
    // reached this command yet.
    m_Viewport = rect;
    if (!m_Serialize)
        m_RealDevice->SetViewport(rect);
    else if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetViewport))
        s->WriteValueType(rect);
}

RectT<int>* GfxDeviceClient::GetViewport(RectT<int>* out) const
{
    *out = m_Viewport;
    return out;
}

void GfxDeviceClient::SetScissorRect(const RectT<int>& rect)
{
    m_ScissorRect = rect;
    // The state says whether the scissor is on, 1 here and 0 after DisableScissor; the rectangle
    // is stored separately.
    m_ScissorState = 1;
    if (!m_Serialize)
        m_RealDevice->SetScissorRect(rect);
    else if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetScissorRect))
        s->WriteValueType(rect);
}

void GfxDeviceClient::DisableScissor()
{
    // The rectangle is kept, so GetScissorRect goes on returning the last one set while the
    // scissor is off.
    m_ScissorState = 0;
    if (!m_Serialize)
        m_RealDevice->DisableScissor();
    else
        BeginCommand(kGfxCmd_DisableScissor);
}

RectT<int>* GfxDeviceClient::GetScissorRect(RectT<int>* out) const
{
    *out = m_ScissorRect;
    return out;
}

// ------------------------------------------------------------------ textures and programs

void GfxDeviceClient::SetTextures(ShaderType stage, int count, const GfxTextureParam* textures)
{
    if (!m_Serialize)
        return m_RealDevice->SetTextures(stage, count, textures);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetTextures))
    {
        // The count precedes the array so that the reader knows how much follows. The entries are
        // copied into the stream, 12 bytes each, so 3 textures take 36 bytes before padding, and
        // the caller may reuse the array on return. count must not be negative, as it is converted
        // to size_t.
        s->WriteValueType<int32_t>(stage);
        s->WriteValueType<int32_t>(count);
        GfxCmdStream::WritePadded(*s, textures, size_t(count) * sizeof(GfxTextureParam));
    }
}

void GfxDeviceClient::SetTextureParams(TextureID texture, TextureDimension dimension, TextureFilterMode filter, TextureWrapMode wrap,
                                       int anisoLevel, float mipBias, bool hasMipMap, TextureColorSpace colorSpace)
{
    if (!m_Serialize)
        return m_RealDevice->SetTextureParams(texture, dimension, filter, wrap, anisoLevel, mipBias, hasMipMap, colorSpace);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetTextureParams))
    {
        // The operands carry no tags: their order and width are the command's format. A change
        // here has to be made in the code that reads the command as well, or the reader loses its
        // place for whatever comes after it.
        s->WriteValueType<TextureID>(texture);
        s->WriteValueType<int32_t>(dimension);
        s->WriteValueType<int32_t>(filter);
        s->WriteValueType<int32_t>(wrap);
        s->WriteValueType<int32_t>(anisoLevel);
        s->WriteValueType<float>(mipBias);
        GfxCmdStream::WriteBool(*s, hasMipMap);
        s->WriteValueType<int32_t>(colorSpace);
        Submit();
    }
}

void GfxDeviceClient::SetShaderProperties(const MaterialPropertyBlock& properties)
{
    if (!m_Serialize)
        return m_RealDevice->SetShaderProperties(properties);
    // The block is read through the installed hook; without one the view keeps its initial
    // contents. What goes into the stream is the flattened entries and values, so the caller may
    // change or drop the block as soon as this returns.
    ShaderPropertiesView view;
    if (const auto viewOf = PeekGfxDeviceHooks().viewShaderProperties)
        viewOf(properties, view);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetShaderProperties))
    {
        // Both counts come first because the two arrays follow back to back, and the reader needs
        // both lengths to find the start of the second.
        s->WriteValueType<uint32_t>(view.propertyCount);
        s->WriteValueType<uint32_t>(view.valueCount);
        GfxCmdStream::WritePadded(*s, view.properties, size_t(view.propertyCount) * sizeof(ShaderPropertyEntry));
        GfxCmdStream::WritePadded(*s, view.values, size_t(view.valueCount) * sizeof(float));
    }
}

// The real device makes programs on its own thread. A list being recorded
// cannot hold a command that is waited for, so the program is made at once,
// ahead of the list.
GpuProgram* GfxDeviceClient::CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output)
{
    MarkNotRecordable();
    // An unthreaded client that is recording has m_Serialize set but no ring to run ahead of the
    // list, and the calling thread can use the device itself, so the program is made by a plain
    // call.
    if (!m_Serialize || (InsideDisplayList() && !m_Threaded))
        return m_RealDevice->CreateGpuProgram(source, output);
    // A stopped worker would not answer the wait below, so the call fails here with null.
    if (m_Worker->IsStopped())
        return nullptr;
    // While a list is recorded m_CurrentStream is the recording, whose commands are not played
    // until later. The main ring has to be named explicitly for this command to run now.
    ThreadedStreamBuffer& s = InsideDisplayList() ? m_MainStream : *m_CurrentStream;
    GpuProgram* result = nullptr;
    GfxCmdStream::WriteCommand(s, kGfxCmd_CreateGpuProgram);
    // The command carries addresses of the caller's source and output and of a local variable.
    // They stay valid because this method does not return before the reply.
    GfxCmdStream::WriteAddress(s, source.c_str());
    GfxCmdStream::WriteAddress(s, &output);
    GfxCmdStream::WriteAddress(s, &result);
    // Submitted on s itself, since s is not the current stream when a list is being recorded.
    s.WriteSubmitData();
    m_Worker->WaitForReply();
    // Keeps the reads of result and output behind the reply, so that what the render thread stored
    // through those addresses is what the caller sees.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // A reply from a corrupt stream does not prove that this command was carried out, so result is
    // ignored in that case.
    return m_Worker->IsStreamCorrupt() ? nullptr : result;
}

namespace
{
// Built-in names have their kind in the high bits, ordinary property names lie below them. -1
// needs its own test: taken as unsigned it is the largest value and would pass for a built-in.
bool IsClientBuiltinName(int32_t name) { return name != -1 && uint32_t(name) >= kBuiltinParamVectorBits; }

// Keeps the places a replay refreshes: built-in values from the client's
// own, the rest that did not come from the material by name from the sheet
// handed to the play (the pass's global sheet). The material's values stay
// as recorded: a material drops its lists when they change, and a play has
// no material sheet to read them from.
class ClientPatchRecorder : public GpuProgramPatchRecorder
{
public:
    ClientPatchRecorder(ClientDisplayListPatches& patches, const Corvex::PropertySheet* material) : m_Patches(patches), m_Material(material)
    {
    }
    void AddFloatPatch(int source, int32_t name, uint32_t offset) override { Add(kClientPatchFloats, source, name, offset); }
    void AddVectorPatch(int source, int32_t name, uint32_t offset) override { Add(kClientPatchVectors, source, name, offset); }
    void AddMatrixPatch(int source, int32_t name, uint32_t offset) override { Add(kClientPatchMatrices, source, name, offset); }
    // Returns true when the binding can stay in a kept list, either patched or as recorded, and
    // false when a later play could not find the texture again. A texture value is a whole
    // GfxTextureParam, which is why this does not go through Add.
    bool AddTexture(const TextureParameter& texture, uint32_t offset) override
    {
        const auto resolve = PeekGfxDeviceHooks().resolveDisplayListValue;
        // Nothing a play could look up: the binding stays as recorded.
        if (texture.name == -1 || resolve == nullptr)
            return true;
        // Asked without the global sheet: what the material decides shows
        // as its own source, the rest falls through to a default.
        TextureID id = 0;
        const int source = resolve(m_Material, nullptr, kClientPatchTextures, texture.name, int(texture.dimension), &id);
        // The material chose this texture, or there is no name to look up, so the recorded binding
        // serves later plays unchanged.
        if (source == kShaderValueFromMaterial || source == kShaderValueNoName)
            return true;
        // A built-in the material's slot names as its default, or a
        // dimension a patch cannot carry: a play could not find it again.
        if (source < 0 || (source == kShaderValueFromBuiltin && !IsClientBuiltinName(texture.name)) || texture.dimension < kTexDimUnknown ||
            texture.dimension >= kTexDimCount)
            return false;
        // For a texture the first field holds the dimension in coded form, which
        // ClientPatchValues::Of decodes for its look-up. Unit and sampler are kept too, since a
        // play rewrites the complete 12-byte binding and the look-up yields the texture id alone.
        m_Patches.tables[kClientPatchTextures].push_back(ClientDisplayListPatch{ClientTexturePatchOffset(texture.dimension), texture.name,
                                                                                int32_t(offset), texture.unit, texture.sampler});
        return true;
    }
    // No buffer is a built-in.
    void AddBufferPatch(int source, int32_t name, uint32_t offset) override
    {
        if (!IsClientBuiltinName(name))
            Add(kClientPatchBuffers, source, name, offset);
    }

private:
    // Decides which values are refreshed. Source 5 with an ordinary name came from the material
    // sheet and gets no patch; source 5 with a built-in name is patched; source -1 with an
    // ordinary name is patched from the sheet given to the play. A name of -1 cannot be looked up
    // and is left out.
    void Add(ClientPatchTable table, int source, int32_t name, uint32_t offset)
    {
        // source: the material sheet's index, -1 for global, built-in and default values.
        if (name == -1 || (source >= 0 && !IsClientBuiltinName(name)))
            return;
        // The leading -1 fills the field that texture patches use for their dimension; other
        // tables do not read it. offset counts from the start of the recording, which is where
        // ClientDisplayList applies it.
        m_Patches.tables[table].push_back(ClientDisplayListPatch{-1, name, int32_t(offset), 0, 0});
    }
    ClientDisplayListPatches& m_Patches;
    const Corvex::PropertySheet* m_Material;
};
} // namespace

void GfxDeviceClient::SetShadersMainThread(Corvex::SubProgram* const programs[kShaderTypeCount], const Corvex::PropertySheet* props,
                                           Corvex::ShaderPassContext& context)
{
    // The arrays start as null and zero, so a stage that is skipped below is still sent, as an
    // absent program with no values. The device thus learns about stages that have been switched
    // off.
    GpuProgram* gpu[kShaderTypeCount] = {};
    GpuProgramParameters* params[kShaderTypeCount] = {};
    uint32_t sizes[kShaderTypeCount] = {};
    const auto binding = PeekGfxDeviceHooks().subProgramBinding;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        // Cleared before the tests, so that a stage left out of this call stops counting as active
        // in IsShaderActive.
        m_StageActive[stage] = false;
        if (programs[stage] == nullptr || binding == nullptr || !binding(programs[stage], &gpu[stage], &params[stage]))
            continue;
        // Preparation comes before the size is read and happens on the calling thread. The stream
        // later passes these same parameter objects on by address.
        params[stage]->EnsurePrepared();
        sizes[stage] = static_cast<uint32_t>(params[stage]->GetValuesSize());
        m_StageActive[stage] = gpu[stage] != nullptr;
    }
    if (!m_Serialize)
    {
        // A device that cannot take packed values gets the call as it came, with the sub-programs,
        // sheet and context.
        if (!m_RealDevice->IsThreadable())
            return m_RealDevice->SetShadersMainThread(programs, props, context);
        // A threadable device binds only packed values, as the pass would
        // hand them to it without the client.
        std::vector<uint8_t> values[kShaderTypeCount];
        const uint8_t* buffers[kShaderTypeCount] = {};
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            if (sizes[stage] == 0)
                continue;
            values[stage].resize(sizes[stage]);
            bool missing = false;
            // The buffer is passed twice: as the place to write to and as the base that offsets
            // are counted from. Nothing is recorded on this path, so there is no recorder and
            // missing is not looked at.
            params[stage]->WriteValues(props, context, values[stage].data(), values[stage].data(), nullptr, &missing);
            buffers[stage] = values[stage].data();
        }
        // An array of pointers to mutable objects does not convert to one of pointers to const
        // objects, so the pointers are copied over.
        const GpuProgramParameters* constParams[kShaderTypeCount];
        std::copy(params, params + kShaderTypeCount, constParams);
        // The cast rests on the IsThreadable test above. values lives until this call returns, so
        // the buffers can be read by the device during the call but not kept.
        return static_cast<GfxThreadableDevice*>(m_RealDevice)->SetShadersThreadable(gpu, constParams, buffers);
    }
    ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetShadersThreadable);
    if (s == nullptr)
        return;
    // A fixed number of entries, nulls included, lets the reader do without a count. The sizes
    // follow in the same way and tell it which stages have values behind them.
    for (GpuProgram* p : gpu)
        GfxCmdStream::WriteAddress(*s, p);
    for (GpuProgramParameters* p : params)
        GfxCmdStream::WriteAddress(*s, p);
    s->WriteData(sizes, sizeof(sizes));
    // The values are packed straight into the stream.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (sizes[stage] == 0)
            continue;
        // The stream grows in whole units, so the block is rounded up and the tail is zeroed
        // instead of sending leftover memory. With a unit of 4 bytes, 10 bytes of values would
        // take 12, the last 2 of them zero.
        const size_t padded = GfxCmdPadded(sizes[stage]);
        auto* out = static_cast<uint8_t*>(s->GetWriteDataPointer(padded, kGfxCmdUnitSize));
        std::memset(out + sizes[stage], 0, padded - sizes[stage]);
        bool missing = false;
        if (InsideDisplayList())
        {
            // Offsets from the start of the recording, which becomes the list's bytes.
            ClientPatchRecorder recorder(m_RecordPatches, props);
            // GetBuffer is called after the space has been reserved, because a growable stream may
            // move its memory while growing, and offsets from the old start would then be wrong. A
            // missing value ends the chance of keeping the list, though the commands are still
            // written and played once.
            params[stage]->WriteValues(props, context, out, static_cast<const uint8_t*>(s->GetBuffer()), &recorder, &missing);
            if (missing)
                MarkNotRecordable();
        }
        else
            params[stage]->WriteValues(props, context, out, out, nullptr, &missing);
    }
}

// The range test comes first and protects the array index, so a stage outside the range is
// reported as inactive.
bool GfxDeviceClient::IsShaderActive(ShaderType stage) const { return stage >= 0 && stage < kShaderTypeCount && m_StageActive[stage]; }

void GfxDeviceClient::DestroySubProgram(Corvex::SubProgram* subProgram)
{
    // A kept list would carry out the destruction again at each play, on a sub-program that is
    // already gone.
    MarkNotRecordable();
    if (!m_Serialize)
        return m_RealDevice->DestroySubProgram(subProgram);
    // The render thread frees the record once it has forgotten it; with the
    // worker gone nothing holds it any more.
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DestroySubProgram))
        GfxCmdStream::WriteAddress(*s, subProgram);
    else
        FreeSubProgram(subProgram);
}

void GfxDeviceClient::RegisterConstantBuffer(int nameIndex, int size)
{
    if (!m_Serialize)
        return m_RealDevice->RegisterConstantBuffer(nameIndex, size);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_RegisterConstantBuffer))
    {
        s->WriteValueType<int32_t>(nameIndex);
        s->WriteValueType<int32_t>(size);
    }
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    // The program belongs to the real device's thread (sub-programs are
    // freed there), unless that thread has stopped.
    Assert(IsRealGfxDeviceThread() || !m_Threaded || m_WorkerStopped->load(std::memory_order_acquire));
    m_RealDevice->DestroyGpuProgram(program);
}

// ------------------------------------------------------------------ buffers and draws

IndexBuffer* GfxDeviceClient::CreateIndexBuffer()
{
    // The record is returned at once, with real still unset on the stream path. Later commands may
    // name it straight away: they sit behind the create command, so the real buffer exists by the
    // time they are read.
    auto* record = new ClientDeviceIndexBuffer;
    if (!m_Serialize)
        record->real = m_RealDevice->CreateIndexBuffer();
    else
        WriteRecordCommand(kGfxCmd_CreateIndexBuffer, record);
    return record;
}

VertexBuffer* GfxDeviceClient::CreateVertexBuffer()
{
    auto* record = new ClientDeviceVertexBuffer;
    if (!m_Serialize)
        record->real = m_RealDevice->CreateVertexBuffer();
    else
        WriteRecordCommand(kGfxCmd_CreateVertexBuffer, record);
    return record;
}

namespace
{
// Shared by both buffer kinds. The bool after the flags tells the reader whether bytes follow, so
// null data still sets mode, usage and size. size must not be negative when there is data, as it
// is converted to size_t.
template<class Record>
void WriteUpdate(ThreadedStreamBuffer& s, Record* record, int mode, int usage, int size, const void* data, uint32_t flags, bool inList)
{
    GfxCmdStream::WriteAddress(s, record);
    s.WriteValueType<int32_t>(mode);
    s.WriteValueType<int32_t>(usage);
    s.WriteValueType<int32_t>(size);
    s.WriteValueType<uint32_t>(flags);
    GfxCmdStream::WriteBool(s, data != nullptr);
    if (data != nullptr)
        GfxCmdStream::WriteBulkData(s, data, size_t(size), (flags & 1) != 0, inList);
}
} // namespace

void GfxDeviceClient::UpdateIndexBuffer(IndexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t flags)
{
    ClientDeviceIndexBuffer* record = AsRecord(buffer);
    // The client's size changes at the call, before the render thread has seen the update, so code
    // on the calling thread can rely on it immediately.
    record->size = size;
    if (!m_Serialize)
        return m_RealDevice->UpdateIndexBuffer(record->real, mode, usage, size, data, flags);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_UpdateIndexBuffer))
        WriteUpdate(*s, record, mode, usage, size, data, flags, InsideDisplayList());
}

void GfxDeviceClient::UpdateVertexBuffer(VertexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t flags)
{
    ClientDeviceVertexBuffer* record = AsRecord(buffer);
    record->size = size;
    if (!m_Serialize)
        return m_RealDevice->UpdateVertexBuffer(record->real, mode, usage, size, data, flags);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_UpdateVertexBuffer))
        WriteUpdate(*s, record, mode, usage, size, data, flags, InsideDisplayList());
}

namespace
{
// Gives the caller memory inside the record to write to; the End call copies it into the stream
// with the offset remembered here. A negative size counts as 0. The pointer holds until the End
// call releases the vector or another Begin resizes it.
template<class Record>
void* BeginStaging(Record* record, int offset, int size)
{
    record->writingDirect = false;
    record->stagingOffset = offset;
    record->staging.resize(size_t(size > 0 ? size : 0));
    return record->staging.data();
}
} // namespace

void* GfxDeviceClient::BeginIndexBufferWrite(IndexBuffer* buffer, int offset, int size)
{
    ClientDeviceIndexBuffer* record = AsRecord(buffer);
    if (!m_Serialize)
    {
        // The chosen path is stored in the record because m_Serialize may change between Begin and
        // End, for instance through a recording or a change of ownership. The End call must finish
        // the write the way it was begun, either on the real buffer or from the staging memory.
        record->writingDirect = true;
        return m_RealDevice->BeginIndexBufferWrite(record->real, offset, size);
    }
    return BeginStaging(record, offset, size);
}

void* GfxDeviceClient::BeginVertexBufferWrite(VertexBuffer* buffer, int offset, int size)
{
    ClientDeviceVertexBuffer* record = AsRecord(buffer);
    if (!m_Serialize)
    {
        record->writingDirect = true;
        return m_RealDevice->BeginVertexBufferWrite(record->real, offset, size);
    }
    return BeginStaging(record, offset, size);
}

void GfxDeviceClient::EndIndexBufferWrite(IndexBuffer* buffer, int bytesWritten)
{
    ClientDeviceIndexBuffer* record = AsRecord(buffer);
    if (record->writingDirect)
        return m_RealDevice->EndIndexBufferWrite(record->real, bytesWritten);
    // The count is held between zero and what was staged, so the copy stays within the vector.
    // With 64 bytes staged, 100 becomes 64 and -1 becomes 0.
    const size_t count = std::min(size_t(bytesWritten > 0 ? bytesWritten : 0), record->staging.size());
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_EndIndexBufferWrite))
    {
        GfxCmdStream::WriteAddress(*s, record);
        // The offset was given to the Begin call and is sent now together with the bytes, as no
        // command was written back then.
        s->WriteValueType<uint32_t>(uint32_t(record->stagingOffset));
        s->WriteValueType<uint32_t>(uint32_t(count));
        GfxCmdStream::WriteBulkData(*s, record->staging.data(), count, false, InsideDisplayList());
    }
    // Swapping with an empty vector gives the memory back; clear would keep the capacity for as
    // long as the record lives.
    std::vector<uint8_t>().swap(record->staging);
}

void GfxDeviceClient::EndVertexBufferWrite(VertexBuffer* buffer, int bytesWritten)
{
    ClientDeviceVertexBuffer* record = AsRecord(buffer);
    // The same two endings as for index buffers: writingDirect says whether the caller wrote into
    // the real buffer or into staging.
    if (record->writingDirect)
        return m_RealDevice->EndVertexBufferWrite(record->real, bytesWritten);
    const size_t count = std::min(size_t(bytesWritten > 0 ? bytesWritten : 0), record->staging.size());
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_EndVertexBufferWrite))
    {
        GfxCmdStream::WriteAddress(*s, record);
        s->WriteValueType<uint32_t>(uint32_t(record->stagingOffset));
        s->WriteValueType<uint32_t>(uint32_t(count));
        GfxCmdStream::WriteBulkData(*s, record->staging.data(), count, false, InsideDisplayList());
    }
    std::vector<uint8_t>().swap(record->staging);
}

void GfxDeviceClient::DeleteIndexBuffer(IndexBuffer* buffer)
{
    ClientDeviceIndexBuffer* record = AsRecord(buffer);
    if (record == nullptr)
        return;
    if (!m_Serialize)
    {
        // The record may exist without a real buffer, so the two are released separately.
        if (record->real != nullptr)
            m_RealDevice->DeleteIndexBuffer(record->real);
        delete record;
        return;
    }
    // The record is not deleted here. Commands ahead of this one in the stream may still hold its
    // address, so it is left to the reader of this command, and the caller must not use the
    // pointer any more.
    WriteRecordCommand(kGfxCmd_DeleteIndexBuffer, record);
}

void GfxDeviceClient::DeleteVertexBuffer(VertexBuffer* buffer)
{
    ClientDeviceVertexBuffer* record = AsRecord(buffer);
    if (record == nullptr)
        return;
    if (!m_Serialize)
    {
        if (record->real != nullptr)
            m_RealDevice->DeleteVertexBuffer(record->real);
        delete record;
        return;
    }
    WriteRecordCommand(kGfxCmd_DeleteVertexBuffer, record);
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    // One record per distinct layout, found by its bytes as with the state objects. No submit is
    // needed: the command lies in the stream ahead of the draw that will use the declaration, and
    // that draw's submit covers both.
    auto& slot = m_VertexDeclarations[KeyOf(layout)];
    if (!slot)
    {
        slot = std::make_unique<ClientDeviceVertexDeclaration>();
        slot->layout = layout;
        if (!m_Serialize)
            slot->real = m_RealDevice->GetVertexDeclaration(layout);
        else if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_GetVertexDeclaration))
        {
            GfxCmdStream::WriteAddress(*s, slot.get());
            s->WriteValueType(layout);
        }
    }
    // Callers get the record under the opaque declaration type. AsRecord turns it back on the
    // direct path, and the stream path sends the address as it is.
    return reinterpret_cast<VertexDeclaration*>(slot.get());
}

void GfxDeviceClient::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                  const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                  const ChannelAssigns& channels)
{
    if (m_FrameStats.IsCounting())
    {
        for (ClientDeviceRenderSurface* s : m_ActiveColorSurfaces)
            SetUsage(s, kSurfaceUsageDrawn);
        SetUsage(m_ActiveDepthSurface, kSurfaceUsageDrawn);
    }
    if (!m_Serialize)
    {
        // The real device wants its own buffers, so the stream sources are translated into a local
        // array. Its sixteen entries bound the number of streams passed on.
        VertexStreamSource real[16];
        const int n = streamCount < 16 ? streamCount : 16;
        for (int i = 0; i < n; ++i)
            real[i] = VertexStreamSource{RealOf(AsRecord(streams[i].buffer)), streams[i].stride};
        return m_RealDevice->DrawBuffers(RealOf(AsRecord(indexBuffer)), real, n, ranges, rangeCount, RealOf(AsRecord(declaration)),
                                         channels);
    }
    ThreadedStreamBuffer* s = StreamForCommand();
    if (s == nullptr)
        return;
    // The packed form refers back to the previous packed draw and keeps both counts inside the
    // command word. It therefore needs to be outside a recording and to have counts that fit;
    // negative counts are turned away as well, since they would spill into the neighbouring bits.
    if (m_RecordingDepth == 0 && streamCount >= 0 && streamCount <= kGfxCmdDrawPackedStreamLimit && rangeCount >= 0 &&
        rangeCount <= kGfxCmdDrawPackedRangeLimit)
        return WritePackedDraw(*s, indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
    // A recording may be played after other draws, and counts past the
    // word's fields need their own: the full form.
    s->WriteValues(static_cast<uint32_t>(kGfxCmd_DrawBuffers), static_cast<const void*>(indexBuffer), static_cast<int32_t>(streamCount),
                   static_cast<int32_t>(rangeCount), static_cast<const void*>(declaration), channels);
    // Written behind both counts, so the reader knows how many stream entries to take before the
    // ranges start.
    for (int i = 0; i < streamCount; ++i)
        s->WriteValues(static_cast<const void*>(streams[i].buffer), static_cast<uint32_t>(streams[i].stride));
    // Ranges are whole units: no padding, and the usual single range is
    // written as a value rather than through a copy of unknown size.
    static_assert(sizeof(DrawBuffersRange) % kGfxCmdUnitSize == 0 && alignof(DrawBuffersRange) <= kGfxCmdUnitSize);
    if (rangeCount == 1)
        s->WriteValues(ranges[0]);
    else
        GfxCmdStream::WritePadded(*s, ranges, size_t(rangeCount) * sizeof(DrawBuffersRange));
    SubmitBatched();
}

// The word carries the counts; the index buffer is left out when null, the
// declaration and channels when as in the last packed draw.
__attribute__((always_inline)) inline void GfxDeviceClient::WritePackedDraw(ThreadedStreamBuffer& s, IndexBuffer* indexBuffer,
                                                                            const VertexStreamSource* streams, int streamCount,
                                                                            const DrawBuffersRange* ranges, int rangeCount,
                                                                            VertexDeclaration* declaration, const ChannelAssigns& channels)
{
    // The bytes one stream entry takes in the packed form, the buffer's address and its stride.
    // The loops below have to advance by exactly this much.
    constexpr size_t kStreamBytes = GfxCmdPayload::kDrawBuffersStream;
    // The counts are shifted into the word without masking; DrawBuffers has already checked them
    // against the limits.
    uint32_t word = kGfxCmd_DrawBuffers | kGfxCmdDrawPacked | uint32_t(streamCount) << kGfxCmdDrawStreamShift |
                    uint32_t(rangeCount) << kGfxCmdDrawRangeShift;
    // Until a packed draw has been sent, or after ForgetLastWritten, there is nothing to refer
    // back to, so declaration and channels are both sent.
    const bool known = (m_Last.known & LastWritten::kDraw) != 0;
    const bool sameDeclaration = known && m_Last.declaration == declaration;
    const bool sameChannels = known && std::memcmp(&m_Last.channels, &channels, sizeof(ChannelAssigns)) == 0;
    // The length is added up before anything is written, so the draw can be reserved in one piece.
    // It must agree with the copies below: an indexed draw with one stream, one range and
    // unchanged declaration and channels takes 4 + kGfxCmdAddressSize + kStreamBytes +
    // sizeof(DrawBuffersRange) bytes.
    size_t bytes = sizeof(uint32_t) + size_t(streamCount) * kStreamBytes + size_t(rangeCount) * sizeof(DrawBuffersRange);
    if (indexBuffer == nullptr)
        word |= kGfxCmdDrawNoIndex;
    else
        bytes += kGfxCmdAddressSize;
    if (sameDeclaration)
        word |= kGfxCmdDrawSameDeclaration;
    else
        bytes += kGfxCmdAddressSize;
    if (sameChannels)
        word |= kGfxCmdDrawSameChannels;
    else
        bytes += sizeof(ChannelAssigns);
    // Both branches below write the same operands, so the memory of the last draw can be updated
    // before the choice between them. The same flags were worked out earlier, from the old values.
    m_Last.declaration = declaration;
    m_Last.channels = channels;
    m_Last.known |= LastWritten::kDraw;
    char* p = static_cast<char*>(s.TryGetWriteDataPointer(bytes));
    if (p == nullptr)
    {
        // Across the limit: value by value, as the render thread reads them.
        s.WriteValueType(word);
        if (indexBuffer != nullptr)
            GfxCmdStream::WriteAddress(s, indexBuffer);
        if (!sameDeclaration)
            GfxCmdStream::WriteAddress(s, declaration);
        if (!sameChannels)
            s.WriteValueType(channels);
        for (int i = 0; i < streamCount; ++i)
            s.WriteValues(static_cast<const void*>(streams[i].buffer), static_cast<uint32_t>(streams[i].stride));
        // Same operands in the same order as the copies below, so the reader needs no hint about
        // which branch wrote them.
        GfxCmdStream::WritePadded(s, ranges, size_t(rangeCount) * sizeof(DrawBuffersRange));
        return SubmitBatched();
    }
    // Copies instead of typed stores: the addresses follow a 4-byte word and may lie on a boundary
    // that a direct pointer store could not use. The order is word, index buffer, declaration,
    // channels, streams, ranges, with parts dropped as the word's flags say.
    std::memcpy(p, &word, sizeof(word));
    p += sizeof(word);
    if (indexBuffer != nullptr)
    {
        std::memcpy(p, &indexBuffer, kGfxCmdAddressSize);
        p += kGfxCmdAddressSize;
    }
    if (!sameDeclaration)
    {
        std::memcpy(p, &declaration, kGfxCmdAddressSize);
        p += kGfxCmdAddressSize;
    }
    if (!sameChannels)
    {
        std::memcpy(p, &channels, sizeof(ChannelAssigns));
        p += sizeof(ChannelAssigns);
    }
    // The stride goes through a local of fixed width, so that exactly the 4 bytes the reader takes
    // are copied, whatever type the source field has.
    for (int i = 0; i < streamCount; ++i)
    {
        const uint32_t stride = streams[i].stride;
        std::memcpy(p, &streams[i].buffer, kGfxCmdAddressSize);
        std::memcpy(p + kGfxCmdAddressSize, &stride, sizeof(stride));
        p += kStreamBytes;
    }
    // The usual single range as a copy of known size: a copy of run-time
    // size costs more than the range's few stores.
    if (rangeCount == 1)
        std::memcpy(p, ranges, sizeof(DrawBuffersRange));
    else if (rangeCount != 0)
        std::memcpy(p, ranges, size_t(rangeCount) * sizeof(DrawBuffersRange));
    SubmitBatched();
}

void GfxDeviceClient::AddBatchingStats(int triangles, int vertices, int calls)
{
    if (!m_Serialize)
        return m_RealDevice->AddBatchingStats(triangles, vertices, calls);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_AddBatchingStats))
    {
        s->WriteValueType<int32_t>(triangles);
        s->WriteValueType<int32_t>(vertices);
        s->WriteValueType<int32_t>(calls);
    }
}

void GfxDeviceClient::AddDynamicBatchingStats(int triangles, int vertices, int calls)
{
    if (!m_Serialize)
        return m_RealDevice->AddDynamicBatchingStats(triangles, vertices, calls);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_AddDynamicBatchingStats))
    {
        s->WriteValueType<int32_t>(triangles);
        s->WriteValueType<int32_t>(vertices);
        s->WriteValueType<int32_t>(calls);
    }
}

void GfxDeviceClient::AddSetPassCallStat()
{
    if (!m_Serialize)
        m_RealDevice->AddSetPassCallStat();
    else
        BeginCommand(kGfxCmd_AddSetPassCallStat);
}

// ------------------------------------------------------------------ geometry jobs

namespace
{
// A command the render thread cannot free before it has read all of it, so
// a schedule is split to keep each command well inside the ring.
constexpr int kGeometryJobsPerCommand = 4096;

// What WriteJobInstructions writes per instruction: eight 4-byte values and
// four addresses, the job group's tag 8 bytes.
constexpr size_t kJobInstructionStreamBytes = 8 * 4 + 4 * kGfxCmdAddressSize + 8;

// The buffers go by address, the rest by value. With 8-byte addresses an instruction takes 32 + 32
// + 8 = 72 bytes, so a full command of 4096 holds 294912 bytes of them. A field added here must
// also be counted in kJobInstructionStreamBytes, which guards the size in
// ScheduleDynamicVBOGeometryJobs.
void WriteJobInstructions(ThreadedStreamBuffer& s, const GeometryJobInstruction* instructions, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& in = instructions[i];
        s.WriteValueType<uint32_t>(in.fence);
        GfxCmdStream::WriteAddress(s, in.outputData);
        GfxCmdStream::WriteAddress(s, in.dependsOn.group);
        s.WriteValueType<uint64_t>(in.dependsOn.tag);
        s.WriteValueType<uint32_t>(in.stride);
        s.WriteValueType<uint32_t>(in.vertexCount);
        s.WriteValueType<uint32_t>(in.indexCount);
        GfxCmdStream::WriteAddress(s, in.vertexBuffer);
        s.WriteValueType<uint32_t>(in.vertexOffset);
        s.WriteValueType<uint32_t>(in.vertexBytes);
        GfxCmdStream::WriteAddress(s, in.indexBuffer);
        s.WriteValueType<uint32_t>(in.indexOffset);
        s.WriteValueType<uint32_t>(in.indexBytes);
    }
}
} // namespace

// Jobs scheduled from a display list would run again at each replay, long
// after their output records are gone: such a list is played once, not kept.
void GfxDeviceClient::ScheduleGeometryJobs(JobFunc jobFunction, const GeometryJobInstruction* instructions, int count)
{
    if (count <= 0)
        return;
    // Both flags are tested because an unthreaded client has m_Serialize set while it records. Its
    // jobs are then scheduled at once instead of being put into the list.
    if (!m_Threaded || !m_Serialize)
        return m_RealDevice->ScheduleGeometryJobsStep(jobFunction, instructions, count, true);
    MarkNotRecordable();
    // 10000 instructions go out as commands of 4096, 4096 and 1808. If the stream goes away part
    // of the way through, the remaining ones are not sent.
    for (int first = 0; first < count; first += kGeometryJobsPerCommand)
    {
        const int n = std::min(kGeometryJobsPerCommand, count - first);
        ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_ScheduleGeometryJobs);
        if (s == nullptr)
            return;
        GfxCmdStream::WriteAddress(*s, reinterpret_cast<const void*>(jobFunction));
        s->WriteValueType<int32_t>(n);
        WriteJobInstructions(*s, instructions + first, n);
        // Submitted inside the loop, so the render thread can read a part and free its space
        // before the next part is written. Holding back all parts could ask for more room than the
        // ring has.
        Submit();
    }
}

void GfxDeviceClient::ScheduleDynamicVBOGeometryJobs(JobFunc jobFunction, const GeometryJobInstruction* instructions, int count,
                                                     GfxPrimitiveType topology, DynamicVBOChunkHandle* chunk)
{
    if (count <= 0)
        return;
    if (!m_Threaded || !m_Serialize)
    {
        m_RealDevice->ScheduleDynamicVBOGeometryJobs(jobFunction, instructions, count, topology, chunk);
        // The chunk is noted on this path too, so that DrawChunk can tell it from one that was
        // filled through GetChunk.
        return static_cast<ClientDynamicVBO&>(GetDynamicVBO()).NoteJobChunk(chunk->state);
    }
    // One chunk's jobs travel in one command, which the render thread frees
    // only once it has read all of it: one larger than half the ring would
    // never fit beside what is already there.
    if (size_t(count) * kJobInstructionStreamBytes > kGfxInlineBulkLimit)
    {
        VELKA_ERROR_RETURN_VOID("Too many geometry jobs for one dynamic vertex buffer chunk; none are scheduled");
    }
    // The chunk is later drawn by its state, so the caller's handle needs it
    // now; the real buffer's state pool takes its own lock.
    chunk->state = m_RealDevice->GetDynamicVBO().CreateChunkState();
    // From now on DrawChunk recognises the chunk by this state. It needs to, because the counts
    // remembered by the client's buffer belong to other chunks.
    static_cast<ClientDynamicVBO&>(GetDynamicVBO()).NoteJobChunk(chunk->state);
    MarkNotRecordable();
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_ScheduleDynamicVBOGeometryJobs))
    {
        GfxCmdStream::WriteAddress(*s, reinterpret_cast<const void*>(jobFunction));
        s->WriteValueType<int32_t>(count);
        WriteJobInstructions(*s, instructions, count);
        // Topology and the chunk's three pointers follow the instructions, so the reader has to
        // take in the whole job array before it gets to them.
        s->WriteValueType<int32_t>(topology);
        GfxCmdStream::WriteAddress(*s, chunk->vertices);
        GfxCmdStream::WriteAddress(*s, chunk->indices);
        GfxCmdStream::WriteAddress(*s, chunk->state);
        Submit();
    }
}

// The client hands out the fences (the base's pending set); the real device
// only keeps the records, found by the fence's index.
void GfxDeviceClient::PutGeometryJobFence(GeometryJobFence fence)
{
    // Zero stands for no fence, and a fence that is no longer pending is ignored, for example one
    // already released by WaitOnGeometryJobs.
    if (fence == 0 || !m_PendingJobFences.IsValid(fence))
        return;
    const uint32_t index = fence & kGeometryJobFenceIndexMask;
    // The index may be handed out again right away, ahead of the render thread. That works because
    // the put command below is in the stream before any schedule that could use the index anew.
    m_PendingJobFences.FreeIndex(index);
    if (!m_Threaded || !m_Serialize)
        return m_RealDevice->CompleteForwardedGeometryJobFence(index);
    MarkNotRecordable();
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_PutGeometryJobFence))
        s->WriteValueType<uint32_t>(index);
}

void GfxDeviceClient::WaitOnGeometryJobs()
{
    // The pending set is emptied on the client at once, so a later PutGeometryJobFence for one of
    // these fences finds it invalid and returns early.
    m_PendingJobFences.FreeAll();
    if (!m_Threaded || !m_Serialize)
        return m_RealDevice->WaitOnGeometryJobs();
    MarkNotRecordable();
    // The waiting is done where the command is read. The caller goes on without a reply.
    if (BeginCommand(kGfxCmd_WaitOnGeometryJobs))
        Submit();
}

// The command carries the caller's pointer, read on the render thread: a
// replayed list would read it long after, so such a list is not kept.
void GfxDeviceClient::ComputeSurfaceHook(RenderSurfaceHandle* surface)
{
    if (surface == nullptr)
        return;
    if (!m_Serialize)
    {
        // The real device gets a local copy holding its own surface. The caller's handle must go
        // on pointing to the client record, so the copy is not written back.
        RenderSurfaceHandle real = RealHandle(*surface);
        return m_RealDevice->ComputeSurfaceHook(&real);
    }
    MarkNotRecordable();
    WriteRecordCommand(kGfxCmd_ComputeSurfaceHook, surface);
}

// ------------------------------------------------------------------ render surfaces

ClientDeviceRenderSurface* GfxDeviceClient::NewSurfaceRecord(bool colorSurface)
{
    auto* record = new ClientDeviceRenderSurface;
    // Clears the base part alone and leaves the members added by the record with their own initial
    // values. This needs a base class without virtual functions, whose table pointer would
    // otherwise be wiped.
    std::memset(static_cast<RenderSurfaceBase*>(record), 0, sizeof(RenderSurfaceBase));
    record->colorSurface = colorSurface;
    return record;
}

void GfxDeviceClient::SetUsage(ClientDeviceRenderSurface* surface, int usage)
{
    // Accepts null so that callers can run over the active slots without looking at which are in
    // use.
    if (surface != nullptr)
        surface->usageState = usage;
}

void GfxDeviceClient::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    ClientDeviceRenderSurface* color0 = AsRecord(setup.color[0]);
    ClientDeviceRenderSurface* depth = AsRecord(setup.depth);
    // Compares the first colour target with the depth surface when neither is a back buffer, as
    // back buffer records carry no size. A mismatch is reported and the targets are set all the
    // same.
    if (color0 != nullptr && depth != nullptr && !color0->backBuffer && !depth->backBuffer &&
        (color0->width != depth->width || color0->height != depth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    // Must run before the slots are overwritten. The comparison is slot by slot: a surface that
    // stays in slot 0 keeps its mark, while one that moves from slot 0 to slot 1 is marked as
    // left.
    if (m_FrameStats.IsCounting())
        for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
            if (m_ActiveColorSurfaces[i] != nullptr && m_ActiveColorSurfaces[i] != AsRecord(setup.color[i]))
                SetUsage(m_ActiveColorSurfaces[i], kSurfaceUsageLeft);
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColorSurfaces[i] = AsRecord(setup.color[i]);
    m_ActiveDepthSurface = depth;
    m_ActiveColorCount = setup.colorCount;
    if (!m_Serialize)
    {
        // A copy of the setup in which the client records are replaced by real surfaces. The
        // caller's setup stays as it was and can be used again.
        GfxRenderTargetSetup real = setup;
        for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
            real.color[i] = RealHandle(setup.color[i]);
        real.depth = RealHandle(setup.depth);
        return m_RealDevice->SetRenderTargets(real);
    }
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetRenderTargets))
    {
        // The whole colour array is sent, empty slots as null, and the count follows as a value of
        // its own.
        for (const RenderSurfaceHandle& color : setup.color)
            GfxCmdStream::WriteAddress(*s, color.object);
        GfxCmdStream::WriteAddress(*s, setup.depth.object);
        s->WriteValueType<int32_t>(setup.colorCount);
        s->WriteValueType<int32_t>(setup.mipLevel);
        s->WriteValueType<int32_t>(setup.cubemapFace);
        s->WriteValueType<uint32_t>(setup.flags);
        s->WriteData(setup.colorLoadAction, sizeof(setup.colorLoadAction));
        s->WriteData(setup.colorStoreAction, sizeof(setup.colorStoreAction));
        // The two one-byte actions are filled up to four bytes, so the command keeps to the
        // stream's 4-byte steps.
        const uint8_t depthActions[4] = {setup.depthLoadAction, setup.depthStoreAction, 0, 0};
        s->WriteData(depthActions, sizeof(depthActions));
        Submit();
    }
}

RenderSurfaceHandle* GfxDeviceClient::CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height,
                                                               int samples, int depth, TextureDimension dimension,
                                                               RenderTextureFormat format, uint32_t createFlags)
{
    // The record is complete in itself at once: size, samples and flags are filled in here, so the
    // size queries work before the real surface has been made. real comes later on the stream
    // path, which is why the command carries the record's address.
    ClientDeviceRenderSurface* record = NewSurfaceRecord(true);
    record->textureID = texture;
    record->width = width;
    record->height = height;
    record->samples = samples;
    record->createFlags = createFlags;
    *out = RenderSurfaceHandle(record);
    if (!m_Serialize)
    {
        // The real device writes its handle into a local, and just the surface inside it is
        // stored. The caller's handle already points to the record.
        RenderSurfaceHandle real;
        m_RealDevice->CreateRenderColorSurface(&real, texture, width, height, samples, depth, dimension, format, createFlags);
        record->real = real.object;
        return out;
    }
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_CreateRenderColorSurface))
    {
        GfxCmdStream::WriteAddress(*s, record);
        // The eight values form one fixed block behind the address. Their order is the command's
        // format, and depth stands among them although the record does not keep it.
        const int32_t fields[8] = {int32_t(texture),    width, height, samples, depth, int32_t(dimension), int32_t(format),
                                   int32_t(createFlags)};
        s->WriteData(fields, sizeof(fields));
        Submit();
    }
    return out;
}

RenderSurfaceHandle* GfxDeviceClient::CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height,
                                                               int samples, TextureDimension dimension, DepthBufferFormat format,
                                                               uint32_t createFlags)
{
    // As for colour surfaces, the record can be used from here on, with its real surface to
    // follow.
    ClientDeviceRenderSurface* record = NewSurfaceRecord(false);
    record->textureID = texture;
    record->width = width;
    record->height = height;
    record->samples = samples;
    record->createFlags = createFlags;
    *out = RenderSurfaceHandle(record);
    if (!m_Serialize)
    {
        RenderSurfaceHandle real;
        m_RealDevice->CreateRenderDepthSurface(&real, texture, width, height, samples, dimension, format, createFlags);
        record->real = real.object;
        return out;
    }
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_CreateRenderDepthSurface))
    {
        GfxCmdStream::WriteAddress(*s, record);
        const int32_t fields[7] = {int32_t(texture), width, height, samples, int32_t(dimension), int32_t(format), int32_t(createFlags)};
        s->WriteData(fields, sizeof(fields));
        Submit();
    }
    return out;
}

void GfxDeviceClient::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    ClientDeviceRenderSurface* record = AsRecord(surface);
    // The caller's handle is emptied on every path, after the record has been taken out of it. A
    // second call with the same handle then finds null and does nothing.
    surface.Reset();
    if (record == nullptr)
        return;
    // The record is about to go, so no active slot may keep its address: SetUsage, the size
    // queries and the next SetRenderTargets would otherwise touch freed memory.
    for (ClientDeviceRenderSurface*& active : m_ActiveColorSurfaces)
        if (active == record)
            active = nullptr;
    if (m_ActiveDepthSurface == record)
        m_ActiveDepthSurface = nullptr;
    if (!m_Serialize)
    {
        // The record may have no real surface, in which case there is nothing for the device to
        // destroy and the record goes alone.
        RenderSurfaceHandle real(record->real);
        if (real.IsValid())
            m_RealDevice->DestroyRenderSurface(real);
        delete record;
        return;
    }
    // As with buffers, the record outlives this call, since earlier commands in the stream may
    // still refer to it.
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DestroyRenderSurface))
    {
        GfxCmdStream::WriteAddress(*s, record);
        Submit();
    }
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (!m_Serialize)
        return m_RealDevice->ResolveColorSurface(RealHandle(source), RealHandle(destination));
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_ResolveColorSurface))
    {
        GfxCmdStream::WriteAddress(*s, source.object);
        GfxCmdStream::WriteAddress(*s, destination.object);
        Submit();
    }
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& surface)
{
    if (!m_Serialize)
    {
        // The device takes the handle by reference, so it needs a named copy. Changes it makes to
        // that copy do not reach the caller's handle.
        RenderSurfaceHandle real = RealHandle(surface);
        return m_RealDevice->DiscardContents(real);
    }
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DiscardContents))
    {
        GfxCmdStream::WriteAddress(*s, surface.object);
        Submit();
    }
}

void GfxDeviceClient::HintTargetNotCleared()
{
    // Works on the client's records alone, so no command is sent on either path.
    for (ClientDeviceRenderSurface* s : m_ActiveColorSurfaces)
        SetUsage(s, kSurfaceUsageUntouched);
    SetUsage(m_ActiveDepthSurface, kSurfaceUsageUntouched);
}

void GfxDeviceClient::HintSurfaceAfterClear(RenderSurfaceHandle surface) { SetUsage(AsRecord(surface), kSurfaceUsageUntouched); }

RenderSurfaceHandle* GfxDeviceClient::GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index)
{
    *out = index >= 0 && index < kMaxSupportedRenderTargets ? RenderSurfaceHandle(m_ActiveColorSurfaces[index]) : RenderSurfaceHandle();
    return out;
}

RenderSurfaceHandle* GfxDeviceClient::GetActiveRenderDepthSurface(RenderSurfaceHandle* out)
{
    *out = RenderSurfaceHandle(m_ActiveDepthSurface);
    return out;
}

int GfxDeviceClient::GetCurrentTargetWidth()
{
    // The first colour target decides the size. With none bound the answer is 0, even when a depth
    // surface is active.
    const ClientDeviceRenderSurface* s = m_ActiveColorSurfaces[0];
    if (s == nullptr)
        return 0;
    // Records made with a size answer by themselves. A back buffer record has a width of 0, so its
    // real surface is read instead, directly from the calling thread.
    return s->width != 0 ? s->width : (s->real != nullptr ? s->real->width : 0);
}

int GfxDeviceClient::GetCurrentTargetHeight()
{
    const ClientDeviceRenderSurface* s = m_ActiveColorSurfaces[0];
    if (s == nullptr)
        return 0;
    return s->height != 0 ? s->height : (s->real != nullptr ? s->real->height : 0);
}

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool colorSurface)
{
    // The new record has one sample and, from the cleared base, no size or texture;
    // CopyRenderSurfaceDesc can fill those in later.
    ClientDeviceRenderSurface* record = NewSurfaceRecord(colorSurface);
    record->samples = 1;
    if (!m_Serialize)
        record->real = m_RealDevice->AllocRenderSurface(colorSurface);
    else if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_AllocRenderSurface))
    {
        GfxCmdStream::WriteAddress(*s, record);
        s->WriteValueType<uint32_t>(colorSurface ? 1u : 0u);
    }
    return record;
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // Every field but the real surface, whose own copy is the device's.
    *destination = *source;
    // The assignment above copies the base part of the record alone, so usageState, which is not
    // in it, is copied by hand.
    auto* to = static_cast<ClientDeviceRenderSurface*>(destination);
    const auto* from = static_cast<const ClientDeviceRenderSurface*>(source);
    to->usageState = from->usageState;
    if (!m_Serialize)
    {
        // The real surfaces are brought into line when both exist. On the stream path this copy is
        // left to the render thread, as the two may not have been made yet.
        if (to->real != nullptr && from->real != nullptr)
            m_RealDevice->CopyRenderSurfaceDesc(to->real, from->real);
        return;
    }
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_CopyRenderSurfaceDesc))
    {
        GfxCmdStream::WriteAddress(*s, to);
        GfxCmdStream::WriteAddress(*s, from);
    }
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    auto* record = static_cast<ClientDeviceRenderSurface*>(surface);
    if (record == nullptr)
        return;
    if (!m_Serialize)
    {
        if (record->real != nullptr)
            m_RealDevice->DeallocRenderSurface(record->real);
        delete record;
        return;
    }
    // The render thread frees the record after its last use there.
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DeallocRenderSurface))
        GfxCmdStream::WriteAddress(*s, record);
}

bool GfxDeviceClient::IsTextureSizeSupported(int width, int height, RenderTextureFormat format, DepthBufferFormat depthFormat) const
{
    // Goes to the real device from the calling thread in either mode, without a command or a wait.
    return m_RealDevice->IsTextureSizeSupported(width, height, format, depthFormat);
}

void GfxDeviceClient::HintSurfaceUsage(RenderSurfaceHandle surface, int a, int b)
{
    if (!m_Serialize)
        return m_RealDevice->HintSurfaceUsage(RealHandle(surface), a, b);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_HintSurfaceUsage))
    {
        GfxCmdStream::WriteAddress(*s, surface.object);
        s->WriteValueType<int32_t>(a);
        s->WriteValueType<int32_t>(b);
        Submit();
    }
}

// ------------------------------------------------------------------ textures

void GfxDeviceClient::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width,
                                      int height, TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usageMode,
                                      TextureColorSpace colorSpace)
{
    // A kept list would repeat the upload at each play and put the recorded bytes over whatever
    // the texture holds by then. The same goes for the other upload calls below.
    MarkNotRecordable();
    if (!m_Serialize)
        return m_RealDevice->UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags, usageMode,
                                             colorSpace);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_UploadTexture2D))
    {
        // dataSize is among the fields because the reader needs it to know how many bytes follow.
        // It must not be negative, as it becomes a size_t for the bulk write.
        const int32_t fields[10] = {int32_t(texture),     int32_t(dimension), dataSize,           width, height, int32_t(format), mipCount,
                                    int32_t(uploadFlags), int32_t(usageMode), int32_t(colorSpace)};
        s->WriteData(fields, sizeof(fields));
        GfxCmdStream::WriteBulkData(*s, data, size_t(dataSize), (uploadFlags & 1) != 0, InsideDisplayList());
        Submit();
    }
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                             int height, TextureFormat format, TextureColorSpace colorSpace)
{
    MarkNotRecordable();
    if (!m_Serialize)
        return m_RealDevice->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_UploadTextureSubData2D))
    {
        const int32_t fields[9] = {int32_t(texture), dataSize, mipLevel, x, y, width, height, int32_t(format), int32_t(colorSpace)};
        s->WriteData(fields, sizeof(fields));
        GfxCmdStream::WriteBulkData(*s, data, size_t(dataSize), false, InsideDisplayList());
        Submit();
    }
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                        TextureFormat format, int mipCount, uint32_t uploadFlags, TextureColorSpace colorSpace)
{
    MarkNotRecordable();
    if (!m_Serialize)
        return m_RealDevice->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_UploadTextureCube))
    {
        const int32_t fields[8] = {int32_t(texture), dataSize, faceDataSize,         size,
                                   int32_t(format),  mipCount, int32_t(uploadFlags), int32_t(colorSpace)};
        s->WriteData(fields, sizeof(fields));
        GfxCmdStream::WriteBulkData(*s, data, size_t(dataSize), (uploadFlags & 1) != 0, InsideDisplayList());
        Submit();
    }
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                      TextureFormat format, int mipCount, uint32_t uploadFlags)
{
    MarkNotRecordable();
    if (!m_Serialize)
        return m_RealDevice->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_UploadTexture3D))
    {
        const int32_t fields[8] = {int32_t(texture), dataSize, width, height, depth, int32_t(format), mipCount, int32_t(uploadFlags)};
        s->WriteData(fields, sizeof(fields));
        GfxCmdStream::WriteBulkData(*s, data, size_t(dataSize), (uploadFlags & 1) != 0, InsideDisplayList());
        Submit();
    }
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    if (!m_Serialize)
        return m_RealDevice->DeleteTexture(texture);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DeleteTexture))
    {
        s->WriteValueType<TextureID>(texture);
        Submit();
    }
}

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension)
{
    if (!m_Serialize)
        return m_RealDevice->RegisterNativeTexture(texture, nativeTexture, dimension);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_RegisterNativeTexture))
    {
        s->WriteValueType<TextureID>(texture);
        // The native handle is sent as an address, which keeps its full width; a 4-byte field
        // would cut it short on a 64-bit platform.
        GfxCmdStream::WriteAddress(*s, reinterpret_cast<const void*>(nativeTexture));
        s->WriteValueType<int32_t>(dimension);
        s->WriteValueType<uint32_t>(0);
        Submit();
    }
}

void GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    if (!m_Serialize)
        return m_RealDevice->UnregisterNativeTexture(texture);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_UnregisterNativeTexture))
    {
        s->WriteValueType<TextureID>(texture);
        Submit();
    }
}

// The caller needs the tile size now, so a recording cannot hold the
// command; it goes through the ring ahead of the list, as program creation.
SparseTextureInfo* GfxDeviceClient::CreateSparseTexture(SparseTextureInfo* out, TextureID texture, TextureFormat format, int width,
                                                        int height, int mipCount, TextureColorSpace colorSpace)
{
    MarkNotRecordable();
    if (!m_Serialize || (InsideDisplayList() && !m_Threaded))
        return m_RealDevice->CreateSparseTexture(out, texture, format, width, height, mipCount, colorSpace);
    // The answer for a stopped worker is a tile size of 1 by 1, a value that callers can still
    // divide by.
    SparseTextureInfo result{1, 1};
    if (!m_Worker->IsStopped())
    {
        // Written to the main ring while a list is being recorded, for the reason given in
        // CreateGpuProgram. The address of result is valid because of the wait below.
        ThreadedStreamBuffer& s = InsideDisplayList() ? m_MainStream : *m_CurrentStream;
        GfxCmdStream::WriteCommand(s, kGfxCmd_CreateSparseTexture);
        const int32_t fields[6] = {int32_t(texture), int32_t(format), width, height, mipCount, int32_t(colorSpace)};
        s.WriteData(fields, sizeof(fields));
        GfxCmdStream::WriteAddress(s, &result);
        s.WriteSubmitData();
        m_Worker->WaitForReply();
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    *out = result;
    return out;
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                              int rowPitch)
{
    MarkNotRecordable();
    if (!m_Serialize)
        return m_RealDevice->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_UploadSparseTextureTile))
    {
        // Null data or a size of zero or less is sent as size 0 with nothing behind it. The reader
        // has no other sign that the bytes are absent, so the field and the test below must agree.
        const bool hasData = data != nullptr && dataSize > 0;
        const int32_t fields[6] = {int32_t(texture), tileX, tileY, mip, hasData ? dataSize : 0, rowPitch};
        s->WriteData(fields, sizeof(fields));
        if (hasData)
            GfxCmdStream::WriteBulkData(*s, data, size_t(dataSize), false, InsideDisplayList());
        Submit();
    }
}

void GfxDeviceClient::OnContextActivated(GraphicsContextHandle* context)
{
    if (!m_Serialize)
        return m_RealDevice->OnContextActivated(context);
    // The command needs a reply, which a recording cannot give. Inside one the activation is left
    // out and the list is not kept.
    if (InsideDisplayList())
        return MarkNotRecordable();
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_OnContextActivated))
    {
        // The caller's context goes by address, and the wait keeps it alive until the render
        // thread has used it.
        GfxCmdStream::WriteAddress(*s, context);
        SubmitAndWait();
    }
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (!m_Serialize)
        return m_RealDevice->SetTextureName(texture, name);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetTextureName))
    {
        s->WriteValueType<TextureID>(texture);
        GfxCmdStream::WriteString(*s, name);
    }
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    auto* record = static_cast<ClientDeviceRenderSurface*>(surface);
    if (!m_Serialize)
        return m_RealDevice->SetRenderSurfaceName(RealOf(record), name);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetRenderSurfaceName))
    {
        GfxCmdStream::WriteAddress(*s, record);
        GfxCmdStream::WriteString(*s, name);
    }
}

void GfxDeviceClient::SetIndexBufferName(IndexBuffer* buffer, const char* name)
{
    if (!m_Serialize)
        return m_RealDevice->SetIndexBufferName(RealOf(AsRecord(buffer)), name);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetIndexBufferName))
    {
        GfxCmdStream::WriteAddress(*s, buffer);
        GfxCmdStream::WriteString(*s, name);
    }
}

void GfxDeviceClient::SetVertexBufferName(VertexBuffer* buffer, const char* name)
{
    if (!m_Serialize)
        return m_RealDevice->SetVertexBufferName(RealOf(AsRecord(buffer)), name);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetVertexBufferName))
    {
        GfxCmdStream::WriteAddress(*s, buffer);
        GfxCmdStream::WriteString(*s, name);
    }
}

void GfxDeviceClient::SetComputeBufferName(ComputeBufferID buffer, const char* name)
{
    if (!m_Serialize)
        return m_RealDevice->SetComputeBufferName(buffer, name);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetComputeBufferName))
    {
        s->WriteValueType<ComputeBufferID>(buffer);
        GfxCmdStream::WriteString(*s, name);
    }
}

// ------------------------------------------------------------------ frames

GfxFrameStatsResetPoint GfxDeviceClient::GetFrameStatsResetPoint()
{
    return m_Threaded ? kFrameStatsResetAfterPresent : m_RealDevice->GetFrameStatsResetPoint();
}

void GfxDeviceClient::BeginFrame()
{
    // At most one frame ahead of the render thread's presents.
    if (m_Threaded && m_PresentPending && !VRDeviceOwnsFramePacing())
    {
        // One wait answers one signal. Clearing the flag afterwards makes the next present ask for
        // a signal again. When a VR device paces the frames the wait is skipped and the flag stays
        // set, so further presents ask for none and signals do not pile up.
        m_Worker->WaitForSemaphore(GfxDeviceWorker::kPresentSemaphore);
        m_PresentPending = false;
    }
    m_InsideFrame = true;
    if (!m_Serialize)
        m_RealDevice->BeginFrame();
    else
        BeginCommand(kGfxCmd_BeginFrame);
}

void GfxDeviceClient::EndFrame()
{
    m_InsideFrame = false;
    if (!m_Serialize)
        m_RealDevice->EndFrame();
    else
        BeginCommand(kGfxCmd_EndFrame);
}

void GfxDeviceClient::BlitAndPresentFrame(const ChannelAssigns* channels)
{
    ++m_PresentCount;
    if (!m_Serialize)
        return m_RealDevice->BlitAndPresentFrame(channels);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_PresentFrame))
    {
        // Only the first present after the last wait is signalled back.
        const uint8_t flags[4] = {uint8_t(m_PresentPending ? 0 : 1), uint8_t(channels != nullptr ? 1 : 0), 0, 0};
        // An unthreaded client gets here while recording. It has no thread to wait for, so nothing
        // becomes pending.
        m_PresentPending = m_Threaded;
        s->WriteData(flags, sizeof(flags));
        s->WriteValueType<int32_t>(m_PresentCount);
        if (channels != nullptr)
            s->WriteValueType(*channels);
        Submit();
    }
}

void GfxDeviceClient::PresentFrame()
{
    ++m_PresentCount;
    if (!m_Serialize)
        return m_RealDevice->PresentFrame();
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_PresentFrame))
    {
        // Uses the same command as BlitAndPresentFrame. The zero in the second byte tells the
        // reader that no channels follow.
        const uint8_t flags[4] = {uint8_t(m_PresentPending ? 0 : 1), 0, 0, 0};
        m_PresentPending = m_Threaded;
        s->WriteData(flags, sizeof(flags));
        s->WriteValueType<int32_t>(m_PresentCount);
        Submit();
    }
}

void GfxDeviceClient::EndDynamicVBOFrame()
{
    // The real buffer recycles the states of finished frames.
    if (HasDynamicVBO())
        static_cast<ClientDynamicVBO&>(GetDynamicVBO()).ForgetJobChunks();
    if (!m_Serialize)
        return m_RealDevice->EndDynamicVBOFrame();
    if (BeginCommand(kGfxCmd_EndDynamicVBOFrame))
        Submit();
}

bool GfxDeviceClient::IsValidState() { return m_RealDevice->IsValidState(); }

void GfxDeviceClient::FinishRendering()
{
    if (!m_Serialize)
        return m_RealDevice->FinishRendering();
    // Returns after the render thread has replied, unlike FlushCommands, which just hands over
    // what has been written.
    if (BeginCommand(kGfxCmd_FinishRendering))
        SubmitAndWait();
}

void GfxDeviceClient::FlushCommands()
{
    // On the direct path the client has nothing buffered. On the stream path the written commands
    // are passed on, but the caller does not wait for them.
    if (m_Serialize)
        Submit();
}

// ------------------------------------------------------------------ fences and ownership

uint32_t GfxDeviceClient::InsertCPUFence()
{
    // Without a render thread the calls have already run by the time the caller could wait, so 0
    // serves as a fence that needs no waiting.
    if (!m_Threaded)
        return 0;
    if (m_Serialize && BeginCommand(kGfxCmd_InsertCPUFence))
        Submit();
    return ++m_CPUFence;
}

// The number the next InsertCPUFence will return: with m_CPUFence at 41 this gives 42 and leaves
// the counter as it is.
uint32_t GfxDeviceClient::GetNextCPUFence() { return m_Threaded ? m_CPUFence + 1 : 0; }

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    // The signed difference keeps the comparison right when the counter wraps. With m_CPUFence at
    // 3, fence 5 gives 2 and is refused, as it has not been inserted and the wait would have
    // nothing to end it. With m_CPUFence at 2 after a wrap, fence 0xFFFFFFFE gives -4 and counts
    // as an earlier one.
    if (static_cast<int32_t>(fence - m_CPUFence) > 0)
    {
        VELKA_ERROR_RETURN_VOID("CPU fence is invalid or very old!");
    }
    m_Worker->WaitOnCPUFence(fence);
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    // Calls nest. The first one takes the device, further ones add to the count, and the release
    // that brings it back to zero gives the device up.
    if (++m_ThreadOwnershipCount > 1)
        return;
    // The render thread must have let go of the device before this thread takes it, hence the
    // wait. It also means that the commands written earlier have been played before the first
    // direct call.
    if (BeginCommand(kGfxCmd_TakeDeviceFromRenderThread))
        SubmitAndWait();
    m_RealDevice->AcquireThreadOwnership();
    // Makes the calling thread count as the device's thread, which checks such as the assertion in
    // DestroyGpuProgram rely on.
    SetRealGfxDeviceThread();
    // From here calls bypass the stream. BeginRecording refuses to start while the ownership count
    // is above zero, so nothing turns this back on before the release.
    m_Serialize = false;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded)
        return;
    // Calls must pair with AcquireThreadOwnership, as the count is lowered without a test for
    // zero.
    if (--m_ThreadOwnershipCount > 0)
        return;
    // The reverse of taking the device: this thread lets go first, then the command offers the
    // device to the render thread, and the wait makes sure it has been taken up before the caller
    // goes on.
    m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    if (BeginCommand(kGfxCmd_GiveDeviceToRenderThread))
        SubmitAndWait();
}

// ------------------------------------------------------------------ immediate mode

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateVertex(x, y, z);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_ImmediateVertex))
    {
        const float v[3] = {x, y, z};
        s->WriteData(v, sizeof(v));
        // The vertex submits, while the normal, colour and texture coordinate calls do not. Those
        // set values for a vertex to come, so their commands can travel along with it.
        Submit();
    }
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateNormal(x, y, z);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_ImmediateNormal))
    {
        const float v[3] = {x, y, z};
        s->WriteData(v, sizeof(v));
    }
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateColor(r, g, b, a);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_ImmediateColor))
    {
        const float v[4] = {r, g, b, a};
        s->WriteData(v, sizeof(v));
    }
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateTexCoordAll(x, y, z);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_ImmediateTexCoordAll))
    {
        const float v[3] = {x, y, z};
        s->WriteData(v, sizeof(v));
    }
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateTexCoord(unit, x, y, z);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_ImmediateTexCoord))
    {
        s->WriteValueType<int32_t>(unit);
        const float v[3] = {x, y, z};
        s->WriteData(v, sizeof(v));
    }
}

void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateBegin(type, channels);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_ImmediateBegin))
    {
        s->WriteValueType<int32_t>(type);
        // The bool tells the reader whether a ChannelAssigns value follows; with null channels the
        // command ends here.
        GfxCmdStream::WriteBool(*s, channels != nullptr);
        if (channels != nullptr)
            s->WriteValueType(*channels);
        Submit();
    }
}

void GfxDeviceClient::ImmediateEnd()
{
    // The primitives are complete at this point, so the client's work before a draw is done here,
    // on both paths, and not in ImmediateBegin.
    BeforeDrawCall();
    if (!m_Serialize)
        return m_RealDevice->ImmediateEnd();
    if (BeginCommand(kGfxCmd_ImmediateEnd))
        Submit();
}

// ------------------------------------------------------------------ readback and statistics

bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    // The pixels go into the caller's memory, so the command must be waited for and cannot be part
    // of a list that is played again later.
    MarkNotRecordable();
    if (!m_Serialize)
        return m_RealDevice->CaptureScreenshot(left, bottom, width, height, rgba32);
    // A recording cannot be waited for, so the capture fails here and rgba32 is left untouched.
    if (InsideDisplayList())
        return false;
    // Stays false when no command could be written, so a client without a working stream reports
    // failure.
    bool result = false;
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_CaptureScreenshot))
    {
        const int32_t fields[4] = {left, bottom, width, height};
        s->WriteData(fields, sizeof(fields));
        GfxCmdStream::WriteAddress(*s, rgba32);
        GfxCmdStream::WriteAddress(*s, &result);
        SubmitAndWait();
    }
    // The reply may also come from a stream that broke before this command was carried out, so
    // result counts while the stream is intact.
    return result && !m_Worker->IsStreamCorrupt();
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    // Follows the same rules as CaptureScreenshot: the image and the result flag are written
    // through their addresses while the caller waits, and a recording fails the call.
    MarkNotRecordable();
    if (!m_Serialize)
        return m_RealDevice->ReadbackImage(image, left, bottom, width, height, destX, destY);
    if (InsideDisplayList())
        return false;
    bool result = false;
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_ReadbackImage))
    {
        GfxCmdStream::WriteAddress(*s, &image);
        const int32_t fields[6] = {left, bottom, width, height, destX, destY};
        s->WriteData(fields, sizeof(fields));
        GfxCmdStream::WriteAddress(*s, &result);
        SubmitAndWait();
    }
    return result && !m_Worker->IsStreamCorrupt();
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height)
{
    if (!m_Serialize)
        return m_RealDevice->GrabIntoRenderTexture(RealHandle(color), RealHandle(depth), x, y, width, height);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_GrabIntoRenderTexture))
    {
        GfxCmdStream::WriteAddress(*s, color.object);
        GfxCmdStream::WriteAddress(*s, depth.object);
        const int32_t fields[4] = {x, y, width, height};
        s->WriteData(fields, sizeof(fields));
        Submit();
    }
}

// The base method runs first and keeps the client's own statistics in step; the same step is then
// taken on the real device. Leaving out the base call would let the two sets of figures count over
// different frames.
#define VELKA_CLIENT_STATS_OP(Op, command) \
    void GfxDeviceClient::Op()             \
    {                                      \
        GfxDevice::Op();                   \
        if (!m_Serialize)                  \
            m_RealDevice->Op();            \
        else                               \
            BeginCommand(command);         \
    }
VELKA_CLIENT_STATS_OP(ResetFrameStats, kGfxCmd_ResetFrameStats)
VELKA_CLIENT_STATS_OP(BeginFrameStats, kGfxCmd_BeginFrameStats)
VELKA_CLIENT_STATS_OP(EndFrameStats, kGfxCmd_EndFrameStats)
VELKA_CLIENT_STATS_OP(SaveDrawStats, kGfxCmd_SaveDrawStats)
VELKA_CLIENT_STATS_OP(RestoreDrawStats, kGfxCmd_RestoreDrawStats)
#undef VELKA_CLIENT_STATS_OP

void GfxDeviceClient::SynchronizeStats()
{
    // On the direct path the device's figures are current, so they are copied over the client's as
    // a whole.
    if (!m_Serialize)
    {
        m_RealDevice->SynchronizeStats();
        m_FrameStats = m_RealDevice->GetFrameStats();
        return;
    }
    // No reply is waited for, so the caller is not held up: the figures are those the worker has
    // to give at the time of the call.
    BeginCommand(kGfxCmd_SynchronizeStats);
    m_Worker->GetFrameStats(m_FrameStats);
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (!m_Serialize)
        return m_RealDevice->SetGlobalDepthBias(bias, slopeBias);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetGlobalDepthBias))
    {
        s->WriteValueType(bias);
        s->WriteValueType(slopeBias);
    }
}

void GfxDeviceClient::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (!m_Serialize)
        return m_RealDevice->DrawNullGeometry(topology, vertexCount, instanceCount);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DrawNullGeometry))
    {
        s->WriteValueType<int32_t>(topology);
        s->WriteValueType<int32_t>(vertexCount);
        s->WriteValueType<int32_t>(instanceCount);
        Submit();
    }
}

// Dynamic batching runs where the real device runs, so the CPU
// transformation happens on the render thread. The source vertices and
// indices stay in the caller's memory, which its vertex-data reference
// keeps alive until the release command that follows the batch.
void GfxDeviceClient::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                                           VertexDeclaration* declaration, uint32_t maxVertices, uint32_t maxIndices,
                                           GfxPrimitiveType topology)
{
    if (!m_Serialize)
        return m_RealDevice->BeginDynamicBatching(channels, channelMask, stride, RealOf(AsRecord(declaration)), maxVertices, maxIndices,
                                                  topology);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_BeginDynamicBatching))
    {
        s->WriteValueType(channels);
        s->WriteValueType<uint32_t>(channelMask);
        s->WriteValueType<uint32_t>(stride);
        // The record's address is sent here, where the direct path passes the real declaration.
        // The reader of the command has to make that step itself.
        GfxCmdStream::WriteAddress(*s, declaration);
        s->WriteValueType<uint32_t>(maxVertices);
        s->WriteValueType<uint32_t>(maxIndices);
        s->WriteValueType<int32_t>(topology);
    }
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                                       uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t batchFlags)
{
    if (!m_Serialize)
        return m_RealDevice->DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, indexCount, batchFlags);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DynamicBatchMesh))
    {
        // The matrix is copied, while the vertices and indices go by address. That includes the
        // VertexBufferData object itself, so it must live as long as the memory it describes.
        s->WriteValueType(matrix);
        GfxCmdStream::WriteAddress(*s, &vertices);
        s->WriteValueType<uint32_t>(firstVertex);
        s->WriteValueType<uint32_t>(vertexCount);
        GfxCmdStream::WriteAddress(*s, indices);
        s->WriteValueType<uint32_t>(indexCount);
        s->WriteValueType<uint32_t>(batchFlags);
        Submit();
    }
}

void GfxDeviceClient::EndDynamicBatching(TransformType transformType)
{
    if (!m_Serialize)
        return m_RealDevice->EndDynamicBatching(transformType);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_EndDynamicBatching))
    {
        s->WriteValueType<int32_t>(static_cast<int32_t>(transformType));
        Submit();
    }
}

void GfxDeviceClient::DynamicBatchSprite(const SpriteTemplate* templates, int templateCount, const float* instanceData,
                                         int instanceDataWords, int vertexCount, int indexCount)
{
    if (!m_Serialize)
        return m_RealDevice->DynamicBatchSprite(templates, templateCount, instanceData, instanceDataWords, vertexCount, indexCount);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DynamicBatchSprite))
    {
        // Here the data itself is copied into the stream, unlike in DynamicBatchMesh, so the
        // caller's arrays are free on return. Negative counts become 0. Instance data is counted
        // in 4-byte words: 10 words take 40 bytes before padding.
        const int count = templateCount > 0 ? templateCount : 0;
        const int words = instanceDataWords > 0 ? instanceDataWords : 0;
        s->WriteValueType<int32_t>(count);
        GfxCmdStream::WritePadded(*s, templates, size_t(count) * kGfxSpriteTemplateSize);
        s->WriteValueType<int32_t>(words);
        GfxCmdStream::WritePadded(*s, instanceData, size_t(words) * sizeof(float));
        s->WriteValueType<int32_t>(vertexCount);
        s->WriteValueType<int32_t>(indexCount);
    }
}

void GfxDeviceClient::DynamicBatchBillboards(const BillboardAssetRenderData* records, int recordCount, const float* instanceData,
                                             int instanceFloatCount, int vertexCount, int indexCount)
{
    if (!m_Serialize)
        return m_RealDevice->DynamicBatchBillboards(records, recordCount, instanceData, instanceFloatCount, vertexCount, indexCount);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DynamicBatchBillboards))
    {
        // A null array counts as empty. The adjusted count is the one that is sent, so it agrees
        // with the bytes behind it.
        const int count = records != nullptr && recordCount > 0 ? recordCount : 0;
        const int floats = instanceData != nullptr && instanceFloatCount > 0 ? instanceFloatCount : 0;
        s->WriteValueType<int32_t>(count);
        GfxCmdStream::WritePadded(*s, records, size_t(count) * kGfxBillboardRecordSize);
        s->WriteValueType<int32_t>(floats);
        GfxCmdStream::WritePadded(*s, instanceData, size_t(floats) * sizeof(float));
        s->WriteValueType<int32_t>(vertexCount);
        s->WriteValueType<int32_t>(indexCount);
    }
}

void GfxDeviceClient::DynamicBatchMeshIndexed(const Matrix4x4f& matrix, const void* vertices, int vertexCount, const uint16_t* indices,
                                              int indexCount, ColorRGBA32 color)
{
    if (!m_Serialize)
        return m_RealDevice->DynamicBatchMeshIndexed(matrix, vertices, vertexCount, indices, indexCount, color);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DynamicBatchMeshIndexed))
    {
        s->WriteValueType(matrix);
        // Vertices and indices are read from the caller's memory on the render thread, as in
        // DynamicBatchMesh; the matrix and colour are copied.
        GfxCmdStream::WriteAddress(*s, vertices);
        s->WriteValueType<int32_t>(vertexCount);
        GfxCmdStream::WriteAddress(*s, indices);
        s->WriteValueType<int32_t>(indexCount);
        s->WriteValueType(color);
        Submit();
    }
}

void GfxDeviceClient::CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* out)
{
    // The local arrays hold kMaxComputeConstantBuffers entries, so no more buffers than that are
    // made. Entries of out beyond the limit become empty handles, which leaves the caller without
    // uninitialised ones.
    const unsigned n = count < kMaxComputeConstantBuffers ? count : kMaxComputeConstantBuffers;
    for (unsigned i = n; i < count; ++i)
        out[i] = ConstantBufferHandle();
    if (n == 0)
        return;
    ClientDeviceConstantBuffer* cells[kMaxComputeConstantBuffers];
    for (unsigned i = 0; i < n; ++i)
    {
        // The cells come from kMemGfxThread since they may be freed on either side: on the render
        // thread when calls are streamed, in DestroyComputeConstantBuffers when they are direct.
        // The sizes are stored before the command goes out, as it carries just the cells'
        // addresses.
        cells[i] = VELKA_NEW(ClientDeviceConstantBuffer, kMemGfxThread)();
        cells[i]->size = sizes[i];
        out[i] = ConstantBufferHandle(cells[i]);
    }
    if (!m_Serialize)
    {
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        m_RealDevice->CreateComputeConstantBuffers(n, sizes, real);
        for (unsigned i = 0; i < n; ++i)
            cells[i]->real = real[i];
        return;
    }
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_CreateComputeConstantBuffers))
    {
        s->WriteValueType<uint32_t>(n);
        for (unsigned i = 0; i < n; ++i)
            GfxCmdStream::WriteAddress(*s, cells[i]);
    }
}

void GfxDeviceClient::DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers)
{
    const unsigned n = count < kMaxComputeConstantBuffers ? count : kMaxComputeConstantBuffers;
    if (n != 0 && m_Serialize)
    {
        // The render thread frees the cells.
        if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DestroyComputeConstantBuffers))
        {
            // Empty handles go along as null cells, so the positions stay as the caller gave them.
            s->WriteValueType<uint32_t>(n);
            for (unsigned i = 0; i < n; ++i)
                GfxCmdStream::WriteAddress(*s, AsCell(buffers[i]));
        }
    }
    else if (n != 0)
    {
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        for (unsigned i = 0; i < n; ++i)
        {
            ClientDeviceConstantBuffer* cell = AsCell(buffers[i]);
            // The real handle is taken out before the cell is freed. The device then receives the
            // whole group in one call.
            real[i] = cell != nullptr ? cell->real : ConstantBufferHandle();
            if (cell != nullptr)
                VELKA_DELETE(cell, kMemGfxThread);
        }
        m_RealDevice->DestroyComputeConstantBuffers(n, real);
    }
    // Runs on both paths and over the caller's full count, including entries beyond the limit, so
    // no handle is left pointing to a freed cell.
    for (unsigned i = 0; i < count; ++i)
        buffers[i] = ConstantBufferHandle();
}

void GfxDeviceClient::UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t dataSize,
                                                   const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                   const int* bindPoints)
{
    const unsigned n = count < kMaxComputeConstantBuffers ? count : kMaxComputeConstantBuffers;
    if (n == 0)
        return;
    if (!m_Serialize)
    {
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        // Empty handles are passed on as empty, so index i means the same buffer to the device as
        // to the caller, which dirtyMask relies on.
        for (unsigned i = 0; i < n; ++i)
            real[i] = AsCell(buffers[i]) != nullptr ? AsCell(buffers[i])->real : ConstantBufferHandle();
        return m_RealDevice->UpdateComputeConstantBuffers(n, real, dirtyMask, dataSize, data, sizes, offsets, bindPoints);
    }
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_UpdateComputeConstantBuffers))
    {
        s->WriteValueType<uint32_t>(n);
        s->WriteValueType<uint32_t>(dirtyMask);
        for (unsigned i = 0; i < n; ++i)
        {
            // An entry is written for each of the n buffers whatever dirtyMask says, so sizes,
            // offsets and bindPoints must have n entries. The data of all buffers follows as one
            // block, in which the offsets find their place.
            GfxCmdStream::WriteAddress(*s, AsCell(buffers[i]));
            s->WriteValueType<uint32_t>(sizes[i]);
            s->WriteValueType<uint32_t>(offsets[i]);
            s->WriteValueType<int32_t>(bindPoints[i]);
        }
        s->WriteValueType<uint32_t>(static_cast<uint32_t>(dataSize));
        GfxCmdStream::WriteStreamed(*s, data, dataSize);
    }
}

GPUSkinningInfo* GfxDeviceClient::CreateGPUSkinningInfo()
{
    auto* record = VELKA_NEW(ClientDeviceSkinningInfo, kMemGfxThread)();
    if (!m_Serialize)
        record->real = m_RealDevice->CreateGPUSkinningInfo();
    else if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_CreateGPUSkinningInfo))
    {
        GfxCmdStream::WriteAddress(*s, record);
        Submit();
    }
    return reinterpret_cast<GPUSkinningInfo*>(record);
}

void GfxDeviceClient::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    ClientDeviceSkinningInfo* record = AsRecord(info);
    if (record == nullptr)
        return;
    // The test is the other way round from most methods here: the stream path comes first and
    // returns, so what follows it is the direct path.
    if (m_Serialize)
    {
        // The render thread frees the record after the commands before this one.
        if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DeleteGPUSkinningInfo))
        {
            GfxCmdStream::WriteAddress(*s, record);
            Submit();
        }
        return;
    }
    if (record->real != nullptr)
        m_RealDevice->DeleteGPUSkinningInfo(record->real);
    VELKA_DELETE(record, kMemGfxThread);
}

void GfxDeviceClient::UpdateSkinSourceData(GPUSkinningInfo* info, const Matrix4x4f* boneMatrices, int boneCount)
{
    ClientDeviceSkinningInfo* record = AsRecord(info);
    // A negative bone count becomes 0, and the same value is stored, sent and used for the size of
    // the matrix array, so the three cannot differ.
    const int count = boneCount > 0 ? boneCount : 0;
    record->boneCount = count;
    if (!m_Serialize)
        return m_RealDevice->UpdateSkinSourceData(record->real, boneMatrices, count);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_UpdateSkinSourceData))
    {
        GfxCmdStream::WriteAddress(*s, record);
        s->WriteValueType<int32_t>(count);
        GfxCmdStream::WriteBulkData(*s, boneMatrices, size_t(count) * sizeof(Matrix4x4f), false, InsideDisplayList());
        Submit();
    }
}

void GfxDeviceClient::SkinOnGPU(VertexStreamSource source, VertexBuffer* boneWeights, GPUSkinningInfo* info, VertexBuffer* destination,
                                int vertexCount, int bonesPerVertex, uint32_t channelMask, bool lastInBatch)
{
    if (!m_Serialize)
        return m_RealDevice->SkinOnGPU(VertexStreamSource{RealOf(AsRecord(source.buffer)), source.stride}, RealOf(AsRecord(boneWeights)),
                                       RealOf(AsRecord(info)), RealOf(AsRecord(destination)), vertexCount, bonesPerVertex, channelMask,
                                       lastInBatch);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SkinOnGPU))
    {
        // The buffers and the skinning info are sent as client records. The direct path above
        // replaces each by its real object before the call.
        GfxCmdStream::WriteAddress(*s, source.buffer);
        s->WriteValueType<uint32_t>(source.stride);
        GfxCmdStream::WriteAddress(*s, boneWeights);
        GfxCmdStream::WriteAddress(*s, AsRecord(info));
        GfxCmdStream::WriteAddress(*s, destination);
        s->WriteValueType<int32_t>(vertexCount);
        s->WriteValueType<int32_t>(bonesPerVertex);
        s->WriteValueType<uint32_t>(channelMask);
        s->WriteValueType<uint32_t>(lastInBatch ? 1u : 0u);
        Submit();
    }
}

// EndDynamicVBOFrame and the geometry job calls cast GetDynamicVBO() to ClientDynamicVBO, which
// rests on this being the type made here.
DynamicVBO* GfxDeviceClient::CreateDynamicVBO() { return VELKA_NEW(ClientDynamicVBO, kMemGfxDevice)(*this); }

// ------------------------------------------------------------------ display lists

ClientDisplayList::ClientDisplayList(GfxDeviceClient& client, const void* bytes, size_t size, std::vector<GfxDisplayList*> calledLists,
                                     const ClientDisplayListPatches& patches)
    : m_Client(client)
    , m_Bytes(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size)
    , m_CalledLists(std::move(calledLists))
    , m_Patches(patches)
{
    // Adds up the sizes first so that the loop below fills m_Recorded without growing it.
    size_t total = 0;
    for (int t = 0; t < kClientPatchTableCount; ++t)
        total += m_Patches.tables[t].size() * kClientPatchValueBytes[t];
    m_Recorded.reserve(total);
    for (int t = 0; t < kClientPatchTableCount; ++t)
        for (const ClientDisplayListPatch& patch : m_Patches.tables[t])
        {
            // Saves the values as they were recorded. ReadParameterValues and PatchParameterValues
            // overwrite m_Bytes, and the look-up needs the originals to fall back on. They are
            // stored table by table in patch order, without offsets, so each later pass has to
            // walk in that same order.
            const uint8_t* value = m_Bytes.data() + patch.dataOffset;
            m_Recorded.insert(m_Recorded.end(), value, value + kClientPatchValueBytes[t]);
        }
}

namespace
{
// The current value of a patched built-in: its kind bits pick the table, the
// low bits the entry; an entry outside the table reads as zeros.
const void* ClientBuiltinPatchValue(const BuiltinShaderParamValues& builtins, int32_t name)
{
    // Sixteen floats cover a matrix, the larger of the two kinds of value returned here, so the
    // caller can copy a full value from it.
    static const float kZeros[16] = {};
    // The name is split in two: the kind bits under the mask and an index in the rest. The index
    // is checked against the size of its table before it is used.
    const uint32_t kindBits = uint32_t(name) & kBuiltinParamTextureBits;
    const int index = int(uint32_t(name) & ~kBuiltinParamTextureBits);
    if (kindBits == kBuiltinParamVectorBits && index < kShaderVecCount)
        return &builtins.GetVector(index);
    if (kindBits == kBuiltinParamMatrixBits && index < kShaderMatCount)
        return &builtins.GetMatrix(index);
    return kZeros;
}

// What one play sends for a patch. Built-in values are the client's, apart
// from textures, which the sheet look-up resolves as a draw does (built-in
// slot first). A value found by name is whatever a draw without the
// material would read now, a default included; with no sheet or no
// look-up, the value recorded. scratch takes a looked-up value.
class ClientPatchValues
{
public:
    ClientPatchValues(const BuiltinShaderParamValues& builtins, const Corvex::PropertySheet* properties)
        : m_Builtins(builtins)
        , m_Properties(properties)
        , m_Resolve(properties != nullptr ? PeekGfxDeviceHooks().resolveDisplayListValue : nullptr)
    {
    }
    // The result points to a built-in value, to m_Scratch or to the recorded bytes. The next call
    // may overwrite m_Scratch, so the caller has to copy the value before asking for another.
    const void* Of(int table, const ClientDisplayListPatch& patch, const uint8_t* recorded)
    {
        if (table != kClientPatchTextures && IsClientBuiltinName(patch.nameID))
            return ClientBuiltinPatchValue(m_Builtins, patch.nameID);
        // Without a look-up the recorded value is sent again, which keeps the stream complete: a
        // value has to be written for every patch.
        if (m_Resolve == nullptr)
            return recorded;
        // A negative answer means that nothing was found, and m_Scratch is then ignored in favour
        // of the recorded value.
        if (table != kClientPatchTextures)
            return m_Resolve(nullptr, m_Properties, table, patch.nameID, 0, m_Scratch) >= 0 ? m_Scratch : recorded;
        TextureID id = 0;
        if (m_Resolve(nullptr, m_Properties, table, patch.nameID, ClientTexturePatchDimension(patch.valueOffset), &id) < 0)
            return recorded;
        // Rebuilds the whole binding from the unit and sampler kept in the patch and the texture
        // id found now, since a play replaces all 12 bytes.
        const GfxTextureParam binding = {patch.extraA, patch.extraB, id};
        std::memcpy(m_Scratch, &binding, sizeof(binding));
        return m_Scratch;
    }

private:
    const BuiltinShaderParamValues& m_Builtins;
    const Corvex::PropertySheet* m_Properties;
    decltype(GfxDeviceHooks::resolveDisplayListValue) m_Resolve;
    // Large enough for a matrix of sixteen floats, and aligned so that the look-up may write
    // vectors into it.
    alignas(16) uint8_t m_Scratch[64];
};
// Of builds a GfxTextureParam, while its callers copy the number of bytes given by the table. If
// the two sizes parted, the values behind a texture would be shifted.
static_assert(sizeof(GfxTextureParam) == 12 && kClientPatchValueBytes[kClientPatchTextures] == 12);
} // namespace

// Used when the play goes through a stream. The list's own bytes are left alone here, because the
// render thread may still be playing them for an earlier call. The values travel behind the call
// command, and ReadParameterValues puts them in place when that command is reached.
void ClientDisplayList::WriteParameterValues(ThreadedStreamBuffer& stream, const BuiltinShaderParamValues& builtins,
                                             const Corvex::PropertySheet* properties) const
{
    ClientPatchValues values(builtins, properties);
    const uint8_t* recorded = m_Recorded.data();
    for (int t = 0; t < kClientPatchTableCount; ++t)
        for (const ClientDisplayListPatch& patch : m_Patches.tables[t])
        {
            stream.WriteData(values.Of(t, patch, recorded), kClientPatchValueBytes[t], kGfxCmdUnitSize);
            // Advances for each patch, also when the value came from elsewhere, so that recorded
            // stays in step with the patch list.
            recorded += kClientPatchValueBytes[t];
        }
}

// The direct counterpart: the play follows at once on the same thread, so the values can be
// written straight into the list's bytes.
void ClientDisplayList::PatchParameterValues(const BuiltinShaderParamValues& builtins, const Corvex::PropertySheet* properties)
{
    ClientPatchValues values(builtins, properties);
    const uint8_t* recorded = m_Recorded.data();
    for (int t = 0; t < kClientPatchTableCount; ++t)
        for (const ClientDisplayListPatch& patch : m_Patches.tables[t])
        {
            std::memcpy(m_Bytes.data() + patch.dataOffset, values.Of(t, patch, recorded), kClientPatchValueBytes[t]);
            recorded += kClientPatchValueBytes[t];
        }
}

// Reads what WriteParameterValues wrote, in the same order of tables and patches. The stream holds
// values alone, with no names or offsets, so a different order would put them in the wrong places.
void ClientDisplayList::ReadParameterValues(ThreadedStreamBuffer& stream)
{
    for (int t = 0; t < kClientPatchTableCount; ++t)
        for (const ClientDisplayListPatch& patch : m_Patches.tables[t])
            stream.ReadData(m_Bytes.data() + patch.dataOffset, kClientPatchValueBytes[t], kGfxCmdUnitSize);
}

ClientDisplayList::~ClientDisplayList()
{
    // Gives back the references taken when the called lists were recorded into this one; they kept
    // those lists alive for as long as this list could be played.
    for (GfxDisplayList* list : m_CalledLists)
        list->Release();
}

void ClientDisplayList::Play(const Corvex::PropertySheet* properties) { m_Client.PlayDisplayList(*this, properties); }

bool GfxDeviceClient::BeginRecording()
{
    // No recording inside another, nor while the main thread holds the device.
    if (m_RecordingDepth > 0 || m_ThreadOwnershipCount > 0)
        return false;
    m_RecordStream.Create(ThreadedStreamBuffer::kModeGrowable, 4096);
    // Kept so that EndRecording can go back to it: the main ring in a threaded client.
    m_StreamBeforeRecording = m_CurrentStream;
    m_CurrentStream = &m_RecordStream;
    m_RecordingDepth = 1;
    // Cleared at the start because MarkNotRecordable is also called outside recordings, and an
    // earlier call must not spoil this list.
    m_NotRecordable = false;
    // Turned on for an unthreaded client as well, so that calls are written to the recording
    // instead of being carried out.
    m_Serialize = true;
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** outList, const Corvex::PropertySheet* props)
{
    // Set to null first, so a caller that ignores the return value does not find an old pointer.
    if (outList != nullptr)
        *outList = nullptr;
    if (m_RecordingDepth == 0)
        return false;
    // Marks the end of the bytes for whoever plays them, so it has to be written before they are
    // copied into the list.
    GfxCmdStream::WriteCommand(m_RecordStream, kGfxCmd_DisplayListEnd);
    // The client leaves the recording state before the play below, which must go to the restored
    // stream or the device and not into the recording. m_Serialize can simply go back to
    // m_Threaded, since a recording does not start while the calling thread owns the device.
    m_RecordingDepth = 0;
    m_CurrentStream = m_StreamBeforeRecording;
    m_Serialize = m_Threaded;
    ClientDisplayList* list = new ClientDisplayList(*this, m_RecordStream.GetBuffer(), m_RecordStream.GetDataSize(),
                                                    std::move(m_RecordCalledLists), m_RecordPatches);
    // The vector was moved from, which leaves its contents unspecified; clearing it gives the next
    // recording an empty one.
    m_RecordCalledLists.clear();
    m_RecordPatches.Clear();
    m_RecordStream.Destroy();
    // Nothing recorded has happened yet: the pass takes effect through this
    // first play, whether or not the list can be kept.
    list->Play(props);
    if (m_NotRecordable)
    {
        // Drops the reference made with the list. A play written to the ring has taken its own, so
        // the list lasts until the render thread is through with it. False tells the caller there
        // is nothing to keep, not that the commands were lost.
        list->Release();
        return false;
    }
    // On success the creation's reference passes to the caller, who must release it. Without
    // outList nobody would, so it is dropped here.
    if (outList != nullptr)
        *outList = list;
    else
        list->Release();
    return true;
}

void GfxDeviceClient::PlayDisplayList(ClientDisplayList& list, const Corvex::PropertySheet* properties)
{
    // The list sets state that m_Last knows nothing about. Afterwards a shortened command would
    // refer back to a value from inside the list, so the next ones have to be sent in full.
    ForgetLastWritten();
    if (!m_Serialize)
    {
        list.PatchParameterValues(m_BuiltinParams, properties);
        return m_Worker->PlayDisplayList(&list, list.GetBytes(), list.GetSize());
    }
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_CallDisplayList))
    {
        // In the ring: released by the list-end command on the thread that
        // plays it. In a recording: held by the recorded list, which may play
        // it any number of times; each of those plays takes its own.
        list.AddRef();
        if (InsideDisplayList())
            m_RecordCalledLists.push_back(&list);
        // The values are taken at the time of this call and stored behind the address. Built-ins
        // that change afterwards do not affect a play that is still waiting in the stream.
        GfxCmdStream::WriteAddress(*s, &list);
        list.WriteParameterValues(*s, m_BuiltinParams, properties);
        Submit();
    }
}

// ------------------------------------------------------------------ deferred releases, plug-ins, compute, VR

#define VELKA_CLIENT_RELEASE_OP(Op, command)                 \
    void GfxDeviceClient::Op(ThreadSharedObject* data)       \
    {                                                        \
        if (!m_Serialize)                                    \
            return m_RealDevice->Op(data);                   \
        if (ThreadedStreamBuffer* s = BeginCommand(command)) \
            GfxCmdStream::WriteAddress(*s, data);            \
    }
// The release goes into the same stream as the commands that read the data, so it is reached after
// them and the data lasts that long.
VELKA_CLIENT_RELEASE_OP(ReleaseVertexData, kGfxCmd_ReleaseVertexData)
VELKA_CLIENT_RELEASE_OP(ReleaseTextureData, kGfxCmd_ReleaseTextureData)
VELKA_CLIENT_RELEASE_OP(ReleaseJobData, kGfxCmd_ReleaseJobData)
#undef VELKA_CLIENT_RELEASE_OP

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (!m_Serialize)
        return m_RealDevice->ResolveDepthIntoTexture(RealHandle(color), RealHandle(depth));
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_ResolveDepthIntoTexture))
    {
        GfxCmdStream::WriteAddress(*s, color.object);
        GfxCmdStream::WriteAddress(*s, depth.object);
        Submit();
    }
}

void GfxDeviceClient::IssuePluginEventToAllPlugins(int eventId)
{
    if (!m_Serialize)
        return m_RealDevice->IssuePluginEventToAllPlugins(eventId);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_IssuePluginEventToAllPlugins))
        s->WriteValueType<int32_t>(eventId);
}

void GfxDeviceClient::IssuePluginEvent(GfxRenderEventFunc callback, int eventId)
{
    if (!m_Serialize)
        return m_RealDevice->IssuePluginEvent(callback, eventId);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_IssuePluginEvent))
    {
        // The function pointer is sent as a plain address and called by whoever reads the command,
        // so with streamed calls the callback does not run on the caller's thread.
        const void* address = reinterpret_cast<const void*>(callback);
        GfxCmdStream::WriteAddress(*s, address);
        s->WriteValueType<int32_t>(eventId);
    }
}

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    if (!m_Serialize)
        return m_RealDevice->SetComputeBufferData(buffer, data, size);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetComputeBufferData))
    {
        s->WriteValueType<ComputeBufferID>(buffer);
        // The stream carries the size in 32 bits, so a block must be smaller than 4 GiB.
        s->WriteValueType<uint32_t>(uint32_t(size));
        GfxCmdStream::WriteStreamed(*s, data, size);
    }
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size)
{
    MarkNotRecordable();
    if (!m_Serialize)
        return m_RealDevice->GetComputeBufferData(buffer, destination, size);
    // The data would have to be waited for, which a recording cannot do, so inside one the
    // destination stays untouched and the list is not kept.
    if (InsideDisplayList())
        return;
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_GetComputeBufferData))
    {
        s->WriteValueType<ComputeBufferID>(buffer);
        s->WriteValueType<uint32_t>(uint32_t(size));
        GfxCmdStream::WriteAddress(*s, destination);
        // The render thread writes into the caller's memory, so the call may not return before it
        // is done.
        SubmitAndWait();
    }
}

void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destinationOffset)
{
    if (!m_Serialize)
        return m_RealDevice->CopyComputeBufferCount(source, destination, destinationOffset);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_CopyComputeBufferCount))
    {
        const uint32_t fields[3] = {source, destination, destinationOffset};
        s->WriteData(fields, sizeof(fields));
    }
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // Noted at the time of the call on both paths, so the client knows that targets are bound
    // before the command has been played; ClearRandomWriteTargets takes it back.
    m_RandomWriteTargetsSet = true;
    if (!m_Serialize)
        return m_RealDevice->SetRandomWriteTargetTexture(index, texture);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetRandomWriteTargetTexture))
    {
        s->WriteValueType<int32_t>(index);
        s->WriteValueType<TextureID>(texture);
    }
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    m_RandomWriteTargetsSet = true;
    if (!m_Serialize)
        return m_RealDevice->SetRandomWriteTargetBuffer(index, buffer);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetRandomWriteTargetBuffer))
    {
        s->WriteValueType<int32_t>(index);
        s->WriteValueType<ComputeBufferID>(buffer);
    }
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTargetsSet = false;
    if (!m_Serialize)
        m_RealDevice->ClearRandomWriteTargets();
    else
        BeginCommand(kGfxCmd_ClearRandomWriteTargets);
}

// The caller's handle is the address of a one-word cell that receives the
// real device's handle once the render thread has made the program.
ComputeProgramHandle* GfxDeviceClient::CreateComputeProgram(ComputeProgramHandle* out, const uint8_t* code, size_t codeSize)
{
    // The extra level lets the caller hold a handle before the program exists: the handle's
    // address part stays the same while the cell's content arrives later. On the direct path the
    // cell is filled before this returns.
    auto* cell = new ComputeProgramHandle;
    *out = ComputeProgramHandle(cell);
    if (!m_Serialize)
    {
        m_RealDevice->CreateComputeProgram(cell, code, codeSize);
        return out;
    }
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_CreateComputeProgram))
    {
        GfxCmdStream::WriteAddress(*s, cell);
        s->WriteValueType<uint32_t>(uint32_t(codeSize));
        GfxCmdStream::WriteStreamed(*s, code, codeSize);
    }
    return out;
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    // The cell is taken out before Reset empties the caller's handle. On the stream path it must
    // stay allocated, as dispatches ahead of this command still read it.
    auto* cell = static_cast<ComputeProgramHandle*>(program.object);
    program.Reset();
    if (cell == nullptr)
        return;
    if (!m_Serialize)
    {
        m_RealDevice->DestroyComputeProgram(*cell);
        delete cell;
        return;
    }
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DestroyComputeProgram))
        GfxCmdStream::WriteAddress(*s, cell);
}

void GfxDeviceClient::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    if (!m_Serialize)
        return m_RealDevice->CreateComputeBuffer(buffer, count, stride, flags);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_CreateComputeBuffer))
    {
        const uint32_t fields[4] = {buffer, uint32_t(count), uint32_t(stride), flags};
        s->WriteData(fields, sizeof(fields));
    }
}

void GfxDeviceClient::DestroyComputeBuffer(ComputeBufferID buffer)
{
    if (!m_Serialize)
        return m_RealDevice->DestroyComputeBuffer(buffer);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DestroyComputeBuffer))
        s->WriteValueType<ComputeBufferID>(buffer);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle program, int x, int y, int z)
{
    auto* cell = static_cast<ComputeProgramHandle*>(program.object);
    // The direct path opens the cell and passes an empty handle when there is none. The stream
    // path sends the cell's address, since the program inside may not have been made yet.
    if (!m_Serialize)
        return m_RealDevice->DispatchComputeProgram(cell != nullptr ? *cell : ComputeProgramHandle(), x, y, z);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DispatchComputeProgram))
    {
        GfxCmdStream::WriteAddress(*s, cell);
        const int32_t fields[3] = {x, y, z};
        s->WriteData(fields, sizeof(fields));
    }
}

// The render thread may rewrite the caller's lists: the caller reads them
// after the reply. A list being recorded cannot wait, so the command goes
// through the ring ahead of it, as program creation does.
void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgramHandle& program, ComputeShaderKernel& kernel,
                                                     dynamic_array<ComputeShaderCB>& constantBuffers,
                                                     dynamic_array<ComputeShaderParam>& looseUniforms, bool resourcesResolved)
{
    auto* cell = static_cast<ComputeProgramHandle*>(program.object);
    if (cell == nullptr)
        return;
    // An unthreaded client has no ring to go through while it records, so it asks the device
    // directly.
    if (!m_Serialize || (InsideDisplayList() && !m_Threaded))
        return m_RealDevice->ResolveComputeProgramResources(*cell, kernel, constantBuffers, looseUniforms, resourcesResolved);
    // With no worker to answer, the call returns and leaves the caller's lists as they were.
    if (m_Worker->IsStopped())
        return;
    // The render thread grows the lists, so it works on copies whose memory
    // any thread may free: the caller's may come from its own temporary
    // allocator, which only the caller's thread can use.
    dynamic_array<ComputeShaderCB> renderBuffers(kMemGfxThread);
    dynamic_array<ComputeShaderParam> renderUniforms(kMemGfxThread);
    // Filled before the command is written, because the render thread may start on them as soon as
    // it is submitted.
    renderBuffers.assign(constantBuffers.begin(), constantBuffers.end());
    renderUniforms.assign(looseUniforms.begin(), looseUniforms.end());
    ThreadedStreamBuffer& s = InsideDisplayList() ? m_MainStream : *m_CurrentStream;
    GfxCmdStream::WriteCommand(s, kGfxCmd_ResolveComputeProgramResources);
    GfxCmdStream::WriteAddress(s, cell);
    GfxCmdStream::WriteAddress(s, &kernel);
    GfxCmdStream::WriteAddress(s, &renderBuffers);
    GfxCmdStream::WriteAddress(s, &renderUniforms);
    const uint8_t flags[4] = {uint8_t(resourcesResolved ? 1 : 0), 0, 0, 0};
    s.WriteData(flags, sizeof(flags));
    s.WriteSubmitData();
    m_Worker->WaitForReply();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The results are copied back on the caller's thread, so the caller's lists grow with their
    // own allocator. The copies themselves live until the method returns, well after the reply.
    constantBuffers.assign(renderBuffers.begin(), renderBuffers.end());
    looseUniforms.assign(renderUniforms.begin(), renderUniforms.end());
}

void GfxDeviceClient::UpdateComputeResources(int textureCount, const TextureID* textures, const uint32_t* textureValues,
                                             const uint32_t* textureSlots, int samplerCount, const uint32_t* samplers, int inputBufferCount,
                                             const ComputeBufferID* inputBuffers, const int* inputBufferSlots,
                                             const uint64_t* inputBufferValues, int outputCount, const ComputeBufferID* outputBuffers,
                                             const TextureID* outputTextures, const uint32_t* outputValues, const int* outputSlots,
                                             const uint64_t* outputPairs)
{
    // The render thread gathers each group into a 16-entry array: a longer
    // group would overrun it, so the same bound holds on both paths.
    auto bound = [](int count) { return std::clamp(count, 0, int(kGfxComputeGroupLimit)); };
    // Entries beyond the limit are dropped and negative counts become zero: with a limit of 16, 20
    // textures become 16 and -3 becomes 0.
    textureCount = bound(textureCount);
    samplerCount = bound(samplerCount);
    inputBufferCount = bound(inputBufferCount);
    outputCount = bound(outputCount);
    if (!m_Serialize)
        return m_RealDevice->UpdateComputeResources(textureCount, textures, textureValues, textureSlots, samplerCount, samplers,
                                                    inputBufferCount, inputBuffers, inputBufferSlots, inputBufferValues, outputCount,
                                                    outputBuffers, outputTextures, outputValues, outputSlots, outputPairs);
    ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_UpdateComputeResources);
    if (s == nullptr)
        return;
    // The groups have the same shape, a count and then the entries. The parallel arrays are
    // interleaved, all fields of entry 0 before those of entry 1, so the reader can take in an
    // entry at a time. Each array of a group must have as many entries as its count.
    s->WriteValueType<int32_t>(textureCount);
    for (int i = 0; i < textureCount; ++i)
    {
        s->WriteValueType<TextureID>(textures[i]);
        s->WriteValueType<uint32_t>(textureValues[i]);
        s->WriteValueType<uint32_t>(textureSlots[i]);
    }
    s->WriteValueType<int32_t>(samplerCount);
    for (int i = 0; i < samplerCount; ++i)
        s->WriteValueType<uint32_t>(samplers[i]);
    s->WriteValueType<int32_t>(inputBufferCount);
    for (int i = 0; i < inputBufferCount; ++i)
    {
        s->WriteValueType<ComputeBufferID>(inputBuffers[i]);
        s->WriteValueType<int32_t>(inputBufferSlots[i]);
        s->WriteValueType<uint64_t>(inputBufferValues[i]);
    }
    s->WriteValueType<int32_t>(outputCount);
    for (int i = 0; i < outputCount; ++i)
    {
        s->WriteValueType<ComputeBufferID>(outputBuffers[i]);
        s->WriteValueType<TextureID>(outputTextures[i]);
        s->WriteValueType<uint32_t>(outputValues[i]);
        s->WriteValueType<int32_t>(outputSlots[i]);
        s->WriteValueType<uint64_t>(outputPairs[i]);
    }
    Submit();
}

void GfxDeviceClient::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    if (!m_Serialize)
        return m_RealDevice->DrawNullGeometryIndirect(topology, arguments, argumentsOffset);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_DrawNullGeometryIndirect))
    {
        const uint32_t fields[3] = {uint32_t(topology), arguments, argumentsOffset};
        s->WriteData(fields, sizeof(fields));
    }
}

void GfxDeviceClient::SetStereoTarget(StereoscopicEye eye)
{
    if (!m_Serialize)
        return m_RealDevice->SetStereoTarget(eye);
    if (ThreadedStreamBuffer* s = BeginCommand(kGfxCmd_SetStereoTarget))
        s->WriteValueType<int32_t>(eye);
}

// The VR calls run on the real device's thread; threaded, their answers are dropped.
#define VELKA_CLIENT_VR_OP(Result, Op, command)              \
    Result GfxDeviceClient::Op(int value)                    \
    {                                                        \
        if (!m_Serialize)                                    \
            return m_RealDevice->Op(value);                  \
        if (ThreadedStreamBuffer* s = BeginCommand(command)) \
            s->WriteValueType<int32_t>(value);               \
        return Result();                                     \
    }
// return Result() also compiles for void. For SetDisplayTarget it yields false on the stream path,
// so false there does not mean that the call failed.
VELKA_CLIENT_VR_OP(void, IssueVRDeviceEvent, kGfxCmd_VRDeviceEvent)
VELKA_CLIENT_VR_OP(void, IssueVRDeviceEndEye, kGfxCmd_VRDeviceEndEye)
VELKA_CLIENT_VR_OP(void, IssueVRDeviceEndFrame, kGfxCmd_VRDeviceEndFrame)
VELKA_CLIENT_VR_OP(bool, SetDisplayTarget, kGfxCmd_SetDisplayTarget)
#undef VELKA_CLIENT_VR_OP

// ------------------------------------------------------------------ dynamic VBO

DynamicVBO& ClientDynamicVBO::Real() { return m_Client.GetRealDevice().GetDynamicVBO(); }

// Asks the real buffer from the calling thread, whichever path is active, as
// ScheduleDynamicVBOGeometryJobs does.
DynamicVBOChunkState* ClientDynamicVBO::CreateChunkState() { return Real().CreateChunkState(); }

bool ClientDynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType renderMode,
                                DynamicVBOChunkHandle& chunk)
{
    // The path is fixed when the chunk is taken and ReleaseChunk and DrawChunk follow it, so a
    // chunk filled in local memory is not handed to the real buffer as if it were its own.
    m_Direct = !m_Client.IsSerializing();
    if (m_Direct)
        return Real().GetChunk(stride, maxVertices, maxIndices, renderMode, chunk);
    m_Stride = stride;
    m_RenderMode = renderMode;
    // The caller fills local vectors, which ReleaseChunk copies into the stream. With a stride of
    // 24 and 100 vertices that is 2400 zeroed bytes. There is one set of vectors, so a chunk has
    // to be released before the next is taken.
    m_Vertices.assign(size_t(stride) * maxVertices, 0);
    m_Indices.assign(maxIndices, 0);
    chunk.vertices = maxVertices != 0 ? m_Vertices.data() : nullptr;
    chunk.indices = maxIndices != 0 ? m_Indices.data() : nullptr;
    chunk.state = Real().CreateChunkState();
    // A missing array is an error just when it was asked for; a chunk without indices has a null
    // index pointer and is still valid. On failure the handle is cleared, so it carries no partial
    // contents.
    const bool ok =
        (maxVertices == 0 || chunk.vertices != nullptr) && (maxIndices == 0 || chunk.indices != nullptr) && chunk.state != nullptr;
    if (!ok)
        ClearHandle(chunk);
    return ok;
}

void ClientDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t actualVertices, uint32_t actualIndices)
{
    if (m_Direct)
        return Real().ReleaseChunk(chunk, actualVertices, actualIndices);
    m_ActualVertices = actualVertices;
    m_ActualIndices = actualIndices;
    // Whether the chunk is indexed follows from the number of indices asked for in GetChunk, not
    // from the number used.
    const bool indexed = !m_Indices.empty();
    // An empty chunk is not sent: no vertices, or an indexed chunk that ended up with 0 indices.
    // DrawChunk reads the flag and skips the draw, as the render thread has no data for it.
    m_LastSent = actualVertices != 0 && (!indexed || actualIndices != 0);
    if (m_LastSent)
    {
        if (ThreadedStreamBuffer* s = m_Client.WriteCommandForVBO(kGfxCmd_DynamicVBOChunkData))
        {
            s->WriteValueType<uint32_t>(m_Stride);
            s->WriteValueType<uint32_t>(actualVertices);
            s->WriteValueType<uint32_t>(actualIndices);
            s->WriteValueType<int32_t>(m_RenderMode);
            GfxCmdStream::WriteAddress(*s, chunk.state);
            // The used part is sent, not the reserved one: 40 of 100 vertices at a stride of 24
            // make 960 bytes. Indices are 2 bytes each.
            GfxCmdStream::WriteStreamed(*s, m_Vertices.data(), size_t(actualVertices) * m_Stride);
            if (actualIndices != 0)
                GfxCmdStream::WriteStreamed(*s, m_Indices.data(), size_t(actualIndices) * 2);
            m_Client.SubmitForVBO();
        }
    }
    // Gives the memory back instead of keeping it for the next chunk. From here on the chunk is
    // known through m_LastSent and the remembered counts.
    std::vector<uint8_t>().swap(m_Vertices);
    std::vector<uint16_t>().swap(m_Indices);
    ClearHandle(chunk);
}

void ClientDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels, VertexDeclaration* declaration,
                                 uint32_t stride, uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndexByte, uint32_t indexCount)
{
    // A job chunk did not pass through GetChunk, so m_Direct says nothing about it and the current
    // mode decides. For other chunks the path chosen in GetChunk still holds.
    const bool jobChunk = chunk.state != nullptr && IsJobChunk(chunk.state);
    if (jobChunk ? !m_Client.IsSerializing() : m_Direct)
        return Real().DrawChunk(chunk, channels, RealOf(AsRecord(declaration)), stride, firstVertex, vertexCount, firstIndexByte,
                                indexCount);
    // The last chunk was empty and nothing was sent for it, so a draw would have no data.
    if (!jobChunk && !m_LastSent)
        return;
    // The render thread's chunk knows what the jobs wrote; the remembered
    // counts are those of the last chunk sent from here.
    if (!jobChunk)
    {
        // A count of 0 stands for the whole chunk: after a release with 120 vertices and 180
        // indices, a draw with both counts 0 becomes 120 and 180. Counts given by the caller are
        // kept.
        vertexCount = vertexCount != 0 ? vertexCount : m_ActualVertices;
        indexCount = indexCount != 0 ? indexCount : m_ActualIndices;
    }
    // Comes after the early returns, so a draw that is skipped or made by the real buffer does not
    // run the client's own step.
    m_Client.BeforeDrawCall();
    if (ThreadedStreamBuffer* s = m_Client.WriteCommandForVBO(kGfxCmd_DynamicVBODrawChunk))
    {
        s->WriteValueType(channels);
        GfxCmdStream::WriteAddress(*s, declaration);
        GfxCmdStream::WriteAddress(*s, chunk.vertices);
        GfxCmdStream::WriteAddress(*s, chunk.indices);
        GfxCmdStream::WriteAddress(*s, chunk.state);
        const uint32_t fields[5] = {stride, firstVertex, vertexCount, firstIndexByte, indexCount};
        s->WriteData(fields, sizeof(fields));
        m_Client.SubmitForVBO();
    }
}

void ClientDynamicVBO::NoteJobChunk(const DynamicVBOChunkState* state)
{
    // Null and states already noted are left out, so the list stays as short as the number of job
    // chunks. EndDynamicVBOFrame empties it, because a state may be used again for an ordinary
    // chunk once its frame is finished.
    if (state != nullptr && !IsJobChunk(state))
        m_JobChunks.push_back(state);
}

// A handful per frame: a scan is cheaper than a set.
bool ClientDynamicVBO::IsJobChunk(const DynamicVBOChunkState* state) const
{
    return std::find(m_JobChunks.begin(), m_JobChunks.end(), state) != m_JobChunks.end();
}

void ClientDynamicVBO::EndFrame()
{
    // Ends the real buffer's frame on the direct path. When calls are streamed, the command
    // written by GfxDeviceClient::EndDynamicVBOFrame does this in order with the draws.
    if (!m_Client.IsSerializing())
        Real().EndFrame();
}
