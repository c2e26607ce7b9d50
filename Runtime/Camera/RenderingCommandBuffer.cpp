/*
 * Records rendering commands into one growing byte stream and replays them later against the
 * graphics device. Each Add method writes an int32 kind, then a fixed record, and for draws with
 * properties two arrays behind it; objects go in as instance IDs and are looked up again at
 * replay. ExecuteCommands walks the stream and hands one command at a time to ExecuteOne, which
 * answers the offset of the next one, or 0 to stop. The temporaries list outlives a replay:
 * GetTemporaryRT adds to it, later commands find textures in it by name, and
 * ReleaseTemporaryRenderTextures empties it. The last draw's material lookup is kept only through
 * a run of consecutive draws.
 */
#include "Runtime/Camera/RenderingCommandBuffer.h"

#include <algorithm>
#include <cstdarg>

#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace CBRecords = CommandBufferRecords;

namespace cmdbuf
{
constexpr size_t kInitialCapacity = 256;
constexpr size_t kStreamAlignment = 64;
// Stands in as the previous kind while the first command runs; it is only ever seen in the
// unknown-command message.
constexpr int kPreviousKindAtStart = 15;

// Asked for afresh at replay rather than stored with a command, so a built-in texture type
// resolves against the camera that is current when the stream runs. Null without a manager.
Camera* CurrentCamera()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
}

// Wraps an ID that is already a property index; no string lookup takes place, which is why records
// can hold plain integers for names.
Corvex::FastPropertyName NameFromID(int32_t nameID)
{
    Corvex::FastPropertyName name;
    name.index = nameID;
    return name;
}

CBRecords::StoredTarget Store(const RenderTargetRef& ref) { return CBRecords::StoredTarget{ref.instanceID, ref.type, ref.nameID}; }

// The attribute needs this separate declaration because GCC refuses it on a function definition.
// Its numbers count parameters from 1: the format is the second, the checked arguments start at
// the third.
void ReportOnce(int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ReportOnce(int mode, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const VelkaStr text = VFormat(format, args);
    va_end(args);
    DebugStringToFileOnce(text.c_str(), mode, 0);
}

// Reads one fixed record at offset; false when it would pass the end.
template<class T>
bool ReadRecord(const uint8_t* data, size_t size, size_t offset, T& out)
{
    // The first test keeps the unsigned subtraction from wrapping. With size 100 and offset 96, 4
    // bytes are left, so an 8-byte record is refused.
    if (offset > size || size - offset < sizeof(T))
        return false;
    // Copied out instead of read through a cast, as the stream promises no alignment for T: a
    // record starts right behind a 4-byte kind.
    std::memcpy(&out, data + offset, sizeof(T));
    return true;
}

// A render texture, or null for any other texture (or none).
RenderTexture* AsRenderTexture(Texture* texture)
{
    return texture != nullptr && texture->IsDerivedFrom(CLASS_ID(RenderTexture)) ? static_cast<RenderTexture*>(texture) : nullptr;
}

// The active targets before the replay, made active again (at mip 0) when
// a command changed them.
struct SavedTargets
{
    GfxRenderTargetSetup setup{};
    RenderTexture* textures[kMaxSupportedRenderTargets] = {};

    void Save(GfxDevice& device)
    {
        // The count is at least 1, so slot 0 is saved even when the device reports no active color
        // target, and at most the size of the two arrays.
        setup.colorCount = std::clamp(device.GetActiveRenderTargetCount(), 1, kMaxSupportedRenderTargets);
        for (int i = 0; i < setup.colorCount; ++i)
        {
            device.GetActiveRenderColorSurface(&setup.color[i], i);
            // The surfaces and the render textures are saved side by side because SetActive takes
            // both; slot i of one must describe the same target as slot i of the other.
            textures[i] = RenderTexture::GetActive(i);
        }
        device.GetActiveRenderDepthSurface(&setup.depth);
        setup.mipLevel = 0;
        setup.cubemapFace = device.GetActiveCubemapFace();
    }
    void Restore() const { RenderTexture::SetActive(setup, textures, 0); }
};

// Saved and restored around a replay that ran anything.
class PassStencilScope
{
public:
    // The destructor puts back the value found here, not false, so a replay started inside another
    // leaves the outer one's setting as it was.
    PassStencilScope() : m_Saved(gPassStencilAllowed) { gPassStencilAllowed = true; }
    ~PassStencilScope() { gPassStencilAllowed = m_Saved; }
    PassStencilScope(const PassStencilScope&) = delete;
    PassStencilScope& operator=(const PassStencilScope&) = delete;

private:
    bool m_Saved;
};
} // namespace cmdbuf


Camera* GetCommandBufferCurrentCamera() { return cmdbuf::CurrentCamera(); }

// The label serves the temporaries list only. The stream lives under kMemUtility, and the
// reallocation and the free must name that same label.
RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label) : m_TempRTs(label), m_Name("Unnamed command buffer"), m_Label(label)
{
    // Allocated up front, so Append can rely on m_Data and m_Capacity describing a real block from
    // the start.
    m_Data = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemUtility, cmdbuf::kInitialCapacity, cmdbuf::kStreamAlignment));
    m_Capacity = cmdbuf::kInitialCapacity;
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    // Temporaries still listed are not returned: their owner's clean-up has
    // done that, or the pool reclaims them itself.
    VELKA_FREE(kMemUtility, m_Data);
}

// Reserves bytes at the end and returns where to write them. The pointer holds only until the next
// Append, which may move the whole stream, so callers fill it at once.
void* RenderingCommandBuffer::Append(size_t bytes)
{
    if (m_Size + bytes > m_Capacity)
    {
        // Growing by the larger of the two is enough in one step: the old capacity already covers
        // m_Size, so adding at least bytes covers the new end. A large property block thus gets
        // its room without a loop, while small records share one growth step.
        m_Capacity += bytes > m_GrowthStep ? bytes : m_GrowthStep;
        m_Data = static_cast<uint8_t*>(VELKA_REALLOC_ALIGNED(kMemUtility, m_Data, m_Capacity, cmdbuf::kStreamAlignment));
    }
    void* out = m_Data + m_Size;
    m_Size += bytes;
    return out;
}

// Despite its name it writes nothing to the stream; it only counts. The counts belong in the fixed
// record, which goes in ahead of the arrays, so they must be known before anything is appended. A
// null block gives 0 and 0.
void RenderingCommandBuffer::AppendPropertyBlock(const MaterialPropertyBlock* properties, int32_t& propertyCount, int32_t& valueCount)
{
    propertyCount = 0;
    valueCount = 0;
    if (properties == nullptr)
        return;
    propertyCount = int32_t(properties->GetPropertiesEnd() - properties->GetPropertiesBegin());
    valueCount = int32_t(properties->GetBufferEnd() - properties->GetBufferBegin());
}

void RenderingCommandBuffer::AppendPropertyArrays(int32_t propertyCount, int32_t valueCount, const MaterialPropertyBlock* properties)
{
    // Both arrays or neither, so a reader never meets one without the other.
    if (propertyCount == 0 || valueCount == 0)
        return;
    const size_t propertyBytes = size_t(propertyCount) * sizeof(MaterialPropertyBlock::Property);
    const size_t valueBytes = size_t(valueCount) * sizeof(float);
    // This copy must finish before the second Append below, which may reallocate and leave the
    // first pointer dangling.
    std::memcpy(Append(propertyBytes), properties->GetPropertiesBegin(), propertyBytes);
    std::memcpy(Append(valueBytes), properties->GetBufferBegin(), valueBytes);
}

// Stores instance IDs, not pointers, so an object destroyed between recording and replay is looked
// up and found missing instead of being followed through a stale address. ID 0 means none was
// given, which the replay tells apart from a destroyed one. The pass fits in 16 bits with its
// sign, so -1 still means every pass.
void RenderingCommandBuffer::AddDrawRenderer(Renderer* renderer, Velka::Material* material, int subMeshIndex, int shaderPass)
{
    AppendValue(int32_t(kCommandDrawRenderer));
    AppendValue(CBRecords::DrawRenderer{renderer != nullptr ? renderer->GetInstanceID() : 0,
                                        material != nullptr ? material->GetInstanceID() : 0, int16_t(subMeshIndex), int16_t(shaderPass)});
}

void RenderingCommandBuffer::AddDrawMesh(const Matrix4x4f& matrix, Mesh* mesh, Velka::Material* material, int subMeshIndex, int shaderPass,
                                         const MaterialPropertyBlock* properties)
{
    // The record is completed before the kind is written, since its two counts come from the
    // property block. The stream order is then kind, record, properties, values, exactly as
    // ExecuteOne steps through it.
    CBRecords::DrawMesh record;
    record.matrix = matrix;
    record.meshID = mesh != nullptr ? mesh->GetInstanceID() : 0;
    record.materialID = material != nullptr ? material->GetInstanceID() : 0;
    record.subMeshIndex = int16_t(subMeshIndex);
    record.shaderPass = int16_t(shaderPass);
    AppendPropertyBlock(properties, record.propertyCount, record.valueCount);
    AppendValue(int32_t(kCommandDrawMesh));
    AppendValue(record);
    AppendPropertyArrays(record.propertyCount, record.valueCount, properties);
}

void RenderingCommandBuffer::AddDrawProcedural(const Matrix4x4f& matrix, Velka::Material* material, int shaderPass,
                                               GfxPrimitiveType topology, int vertexCount, int instanceCount,
                                               const MaterialPropertyBlock* properties)
{
    // Must stay the same size as the indirect record: the replay handles both in one branch and
    // uses this one's size to find the property arrays.
    CBRecords::DrawProcedural record;
    record.matrix = matrix;
    record.materialID = material != nullptr ? material->GetInstanceID() : 0;
    record.shaderPass = shaderPass;
    record.topology = int32_t(topology);
    record.vertexCount = vertexCount;
    record.instanceCount = instanceCount;
    AppendPropertyBlock(properties, record.propertyCount, record.valueCount);
    AppendValue(int32_t(kCommandDrawProcedural));
    AppendValue(record);
    AppendPropertyArrays(record.propertyCount, record.valueCount, properties);
}

void RenderingCommandBuffer::AddDrawProceduralIndirect(const Matrix4x4f& matrix, Velka::Material* material, int shaderPass,
                                                       GfxPrimitiveType topology, ComputeBufferID buffer, uint32_t argsOffset,
                                                       const MaterialPropertyBlock* properties)
{
    CBRecords::DrawProceduralIndirect record;
    record.matrix = matrix;
    record.materialID = material != nullptr ? material->GetInstanceID() : 0;
    record.shaderPass = shaderPass;
    record.topology = int32_t(topology);
    // Only the buffer's ID is kept; the draw's arguments are read from the buffer at replay, so
    // the buffer has to exist then.
    record.bufferID = int32_t(buffer);
    record.argsOffset = argsOffset;
    AppendPropertyBlock(properties, record.propertyCount, record.valueCount);
    AppendValue(int32_t(kCommandDrawProceduralIndirect));
    AppendValue(record);
    AppendPropertyArrays(record.propertyCount, record.valueCount, properties);
}

// The target is kept as a reference of instance ID, type and name ID. It may therefore name a
// temporary that no GetTemporaryRT has created yet at recording time.
void RenderingCommandBuffer::AddSetRenderTarget(const RenderTargetRef& target, int mipLevel, int cubeFace)
{
    AppendValue(int32_t(kCommandSetRenderTarget));
    AppendValue(CBRecords::SetRenderTarget{cmdbuf::Store(target), mipLevel, cubeFace});
}

void RenderingCommandBuffer::AddSetRenderTargetMulti(int count, const RenderTargetRef* colors, const RenderTargetRef& depth, int mipLevel,
                                                     int cubeFace)
{
    CBRecords::SetRenderTargetMulti record;
    // Stored as given. The replay accepts 1 to kMaxSupportedRenderTargets and stops the whole
    // stream at any other count.
    record.colorCount = count;
    // All eight slots are filled so the record holds no uninitialised bytes in them, while colors
    // is read only below count. With a count of 2, slots 2 to 7 get instance 0, type 0 and name ID
    // -1, the value for "no name".
    for (int i = 0; i < 8; ++i)
    {
        const bool used = i < count;
        record.colorInstanceIDs[i] = used ? colors[i].instanceID : 0;
        record.colorTypes[i] = used ? colors[i].type : 0;
        record.colorNameIDs[i] = used ? colors[i].nameID : -1;
    }
    record.depth = cmdbuf::Store(depth);
    record.mipLevel = mipLevel;
    record.cubeFace = cubeFace;
    AppendValue(int32_t(kCommandSetRenderTargetMulti));
    AppendValue(record);
}

void RenderingCommandBuffer::AddBlit(const RenderTargetRef& source, const RenderTargetRef& destination, Velka::Material* material, int pass)
{
    AppendValue(int32_t(kCommandBlit));
    // The closing 0 fills a field the replay does not read. Material ID 0 selects the plain copy
    // at replay.
    AppendValue(CBRecords::Blit{cmdbuf::Store(source), cmdbuf::Store(destination), material != nullptr ? material->GetInstanceID() : 0,
                                int16_t(pass), 0});
}

void RenderingCommandBuffer::AddClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    AppendValue(int32_t(kCommandClearRenderTarget));
    AppendValue(CBRecords::ClearRenderTarget{{color.r, color.g, color.b, color.a}, int32_t(clearFlags), depth, stencil});
}

// Creates no texture. The request is only written down, and the pool is asked when the replay
// reaches it, so a stream replayed twice asks twice.
void RenderingCommandBuffer::AddGetTemporaryRT(int nameID, int width, int height, int colorFormat, int depthFormat, int filterMode,
                                               int readWrite, int antiAliasing)
{
    AppendValue(int32_t(kCommandGetTemporaryRT));
    AppendValue(CBRecords::GetTemporaryRT{nameID, width, height, colorFormat, depthFormat, filterMode, readWrite, antiAliasing});
}

void RenderingCommandBuffer::AddReleaseTemporaryRT(int nameID)
{
    AppendValue(int32_t(kCommandReleaseTemporaryRT));
    AppendValue(CBRecords::ReleaseTemporaryRT{nameID});
}

void RenderingCommandBuffer::AddSetGlobalFloat(int nameID, float value)
{
    AppendValue(int32_t(kCommandSetGlobalFloat));
    AppendValue(CBRecords::SetGlobalFloat{nameID, value});
}

void RenderingCommandBuffer::AddSetGlobalVector(int nameID, const Vector4f& value)
{
    AppendValue(int32_t(kCommandSetGlobalVector));
    AppendValue(CBRecords::SetGlobalVector{nameID, {value.x, value.y, value.z, value.w}});
}

void RenderingCommandBuffer::AddSetGlobalMatrix(int nameID, const Matrix4x4f& value)
{
    CBRecords::SetGlobalMatrix record;
    record.nameID = nameID;
    // Copies the matrix's floats in memory order; the replay copies them back the same way, so no
    // row or column convention enters here.
    std::memcpy(record.value, value.GetPtr(), sizeof(record.value));
    AppendValue(int32_t(kCommandSetGlobalMatrix));
    AppendValue(record);
}

void RenderingCommandBuffer::AddSetGlobalTexture(int nameID, const RenderTargetRef& texture)
{
    AppendValue(int32_t(kCommandSetGlobalTexture));
    AppendValue(CBRecords::SetGlobalTexture{nameID, cmdbuf::Store(texture)});
}

// The function must stay loaded until the last replay of this buffer, since only its address is
// recorded.
void RenderingCommandBuffer::AddIssuePluginEvent(GfxRenderEventFunc callback, int eventID)
{
    CBRecords::IssuePluginEvent record;
    // The pointer travels as raw bytes, so the field has to match its size exactly, or the replay
    // would rebuild a different address.
    static_assert(sizeof(callback) == sizeof(record.callbackBits));
    std::memcpy(record.callbackBits, &callback, sizeof(callback));
    record.eventID = eventID;
    AppendValue(int32_t(kCommandIssuePluginEvent));
    AppendValue(record);
}

// ---------------------------------------------------------------- replay

bool RenderingCommandBuffer::ResolveRenderTarget(int type, int nameID, const char* label, Texture*& inOut) const
{
    // On entry inOut holds the texture found by instance ID. A built-in type replaces it with the
    // current camera's texture; otherwise a name ID replaces it with the temporary of that name;
    // with neither it stays as it is. False means the caller should skip its command, and a
    // warning has been logged.
    if (type >= kBuiltinRenderTextureCurrentActive && type <= kBuiltinRenderTextureLast)
    {
        Camera* camera = cmdbuf::CurrentCamera();
        inOut = camera != nullptr ? camera->GetBuiltinRenderTexture(type) : nullptr;
        // These two types may legitimately have no texture behind them, so null counts as resolved
        // and callers must cope with it. The multi-target command, for one, then takes the back
        // buffer's surfaces. Any other built-in type without a texture is a failure.
        if (inOut != nullptr || type == kBuiltinRenderTextureCurrentActive || type == kBuiltinRenderTextureCameraTarget)
            return true;
        cmdbuf::ReportOnce(kWarning, "CommandBuffer: built-in render texture type %i not found while executing %s (%s)", type,
                           m_Name.c_str(), label);
        return false;
    }
    // No name was recorded, so the texture from the instance ID stands, null included.
    if (nameID == -1)
        return true;
    // Takes the first entry with the name. The list also holds temporaries left from an earlier
    // replay of this buffer, as long as nothing has released them.
    for (const TempRT& entry : m_TempRTs)
        if (entry.nameID == nameID)
        {
            inOut = entry.asTexture;
            return true;
        }
    const char* name = cmdbuf::NameFromID(nameID).GetName();
    cmdbuf::ReportOnce(kWarning, "CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                       name != nullptr ? name : "", m_Name.c_str(), label);
    return false;
}

// A material destroyed after recording: the command draws nothing.
void RenderingCommandBuffer::ReportDestroyedMaterial(const char* label) const
{
    cmdbuf::ReportOnce(kWarning, "CommandBuffer: the material was destroyed before executing %s (%s)", m_Name.c_str(), label);
}

// Looks up the material and its shader facts once for a run of draws with the same kind, material
// and pass; mesh, renderer and sub-mesh may differ within the run. The kind is part of the key
// because the messages name the command. Leaves m_LastDraw ready for DrawPasses, so the two must
// be called in this order.
Velka::Material* RenderingCommandBuffer::DrawMaterial(int32_t kind, int32_t materialID, int32_t pass)
{
    DrawLookup& last = m_LastDraw;
    // Also answers a cached null, so a run of draws with a destroyed material costs one lookup and
    // one report.
    if (last.kind == kind && last.materialID == materialID && last.pass == pass)
        return last.material;
    // Starting from a fresh struct also forgets the earlier pass range, which DrawPasses would
    // otherwise hand out for the new material.
    last = DrawLookup{};
    last.kind = kind;
    last.materialID = materialID;
    last.pass = pass;
    last.material = PPtr<Velka::Material>(materialID);
    // ID 0 was recorded for a null material and is skipped without a word; only an ID that no
    // longer finds its object is reported.
    if (last.material == nullptr && materialID != 0)
        ReportDestroyedMaterial(kind == kCommandDrawRenderer     ? "DrawRenderer"
                                : kind == kCommandDrawMesh       ? "DrawMesh"
                                : kind == kCommandDrawProcedural ? "DrawProcedural"
                                                                 : "DrawProceduralIndirect");
    // Each step tolerates null, so a material without a usable shader ends with 0 passes and
    // sub-shader 0.
    Shader* shader = last.material != nullptr ? last.material->GetShader() : nullptr;
    const Corvex::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    last.hasShader = shader != nullptr;
    last.passCount = parsed != nullptr ? parsed->GetActiveSubShader().passCount : 0;
    last.subShader = parsed != nullptr ? parsed->activeSubShader : 0;
    return last.material;
}

// Every pass for -1, else the one given; false (after the once-only error)
// for a pass outside the material's passes. Called after DrawMaterial
// returned a material.
bool RenderingCommandBuffer::DrawPasses(const char* command)
{
    DrawLookup& last = m_LastDraw;
    // Later draws of the run reuse the range, or the refusal, worked out by the first.
    if (last.resolved)
        return last.passesValid;
    last.resolved = true;
    const int count = last.passCount;
    // The range is half open. With 3 passes, -1 gives 0 to 3, pass 2 gives 2 to 3, and pass 3 or
    // -2 is refused. With no passes, -1 gives an empty range and draws nothing without an error.
    if (last.pass == -1)
    {
        last.first = 0;
        last.last = count;
    }
    else if (last.pass < 0 || last.pass >= count)
    {
        cmdbuf::ReportOnce(kErrorWithLocation, "RenderingCommandBuffer: invalid pass index %i in %s", last.pass, command);
        return last.passesValid = false;
    }
    else
    {
        last.first = last.pass;
        last.last = last.pass + 1;
    }
    return last.passesValid = true;
}

void RenderingCommandBuffer::ExecuteCommands(Corvex::ShaderPassContext& context)
{
    // Leaves before any device state is read or changed. Replay does not consume the stream, so
    // the same commands can run again.
    if (m_Size == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    GfxMatrixStateSaver matrices(device);
    cmdbuf::SavedTargets targets;
    // Taken before the first command, since any later point might already see targets that a
    // command has set.
    targets.Save(device);
    cmdbuf::PassStencilScope stencil;
    m_TargetsChanged = false;
    // Cleared here and again at the end because it holds a raw material pointer, which must not
    // survive to a later replay when the material may be gone.
    m_LastDraw = DrawLookup{};

    // Fixed for the whole loop, so nothing may be recorded into this buffer while it replays: an
    // Append could move the storage under this pointer.
    const uint8_t* data = m_Data;
    const size_t size = m_Size;
    size_t position = 0;
    int32_t previous = cmdbuf::kPreviousKindAtStart;
    while (position < size)
    {
        int32_t kind;
        if (!cmdbuf::ReadRecord(data, size, position, kind))
        {
            AssertMsg(false, "command buffer stream ends inside a command kind");
            break;
        }
        position += sizeof(kind);
        // Position now stands just behind the kind. For a DrawRenderer at the start of the stream
        // that is 4, and the answer is 4 plus the record's size, where the next kind begins.
        const size_t next = ExecuteOne(kind, previous, position, context);
        // 0 can serve as the stop signal because a real next offset lies at least one kind past
        // the start.
        if (next == 0)
            break;
        position = next;
        previous = kind;
        // Any command other than a draw ends the run, so the next draw looks its material up
        // afresh.
        if (kind != kCommandDrawRenderer && kind != kCommandDrawMesh && kind != kCommandDrawProcedural &&
            kind != kCommandDrawProceduralIndirect)
            m_LastDraw = DrawLookup{};
    }
    m_LastDraw = DrawLookup{};
    // Runs in the function body, so the targets are back before the stencil flag and the matrix
    // saver are unwound, in that order, by their destructors.
    if (m_TargetsChanged)
        targets.Restore();
}

// Runs the one command whose record starts at position. A command that cannot run, because an
// object is gone or a name is unresolved, still answers the offset behind it, so the rest of the
// stream goes on. Only a damaged record or an unknown kind answers 0 and ends the replay.
size_t RenderingCommandBuffer::ExecuteOne(int32_t kind, int32_t previous, size_t position, Corvex::ShaderPassContext& context)
{
    const uint8_t* data = m_Data;
    const size_t size = m_Size;
    GfxDevice& device = GetGfxDevice();
    // A record that would run past the stream end stops the replay: the
    // stream is only ever written here, so that means it was damaged.
    auto truncated = [] {
        AssertMsg(false, "command buffer record runs past the stream end");
        return size_t(0);
    };
    // The variable property arrays after a draw record; null views when empty.
    auto propertyArrays = [&](int32_t propertyCount, int32_t valueCount, size_t at, size_t& end, const uint8_t*& properties,
                              const uint8_t*& values) {
        properties = values = nullptr;
        end = at;
        // Mirrors AppendPropertyArrays, which writes neither array when one count is 0. With 2
        // properties and 0 values, stepping over 2 properties would land inside the following
        // command.
        if (propertyCount == 0 || valueCount == 0)
            return true;
        // Checked before the casts to size_t, where a negative count would turn into a huge one.
        if (propertyCount < 0 || valueCount < 0)
            return false;
        const size_t propertyBytes = size_t(propertyCount) * sizeof(MaterialPropertyBlock::Property);
        const size_t valueBytes = size_t(valueCount) * sizeof(float);
        // Compares against the bytes left instead of adding to at, so large counts cannot wrap the
        // sum. With size 200 and at 160, 40 bytes are left; 24 of properties fit, but the
        // remaining 16 do not hold 20 of values, so the record is refused.
        if (at > size || size - at < propertyBytes || size - at - propertyBytes < valueBytes)
            return false;
        properties = data + at;
        values = data + at + propertyBytes;
        end = at + propertyBytes + valueBytes;
        return true;
    };

    switch (kind)
    {
    case kCommandDrawRenderer:
    {
        CBRecords::DrawRenderer r;
        if (!cmdbuf::ReadRecord(data, size, position, r))
            return truncated();
        Velka::Material* material = DrawMaterial(kind, r.materialID, r.shaderPass);
        Renderer* renderer = PPtr<Renderer>(r.rendererID);
        // Without a shader the pass count is 0, and a specific pass would be reported as invalid;
        // leaving here skips the draw quietly.
        if (material == nullptr || renderer == nullptr || !m_LastDraw.hasShader)
            return position + sizeof(r);
        if (!DrawPasses("DrawRenderer"))
            return position + sizeof(r);
        const DrawLookup& passes = m_LastDraw;
        // Read at replay, so the renderer is drawn where it is now. The mesh and procedural draws
        // use the matrix stored in their record instead.
        const TransformInfo& info = static_cast<BaseRenderer*>(renderer)->GetTransformInfo();
        device.SetWorldMatrixAndType(info.worldMatrix, info.transformType);
        // A pass for which SetPassSlow returns null is left out, and the others still draw. The
        // same test guards the mesh and procedural draws.
        for (int pass = passes.first; pass < passes.last; ++pass)
            if (const ChannelAssigns* channels = material->SetPassSlow(pass, context, passes.subShader))
                renderer->Render(renderer->GetSubsetIndex(r.subMeshIndex), *channels);
        return position + sizeof(r);
    }
    case kCommandDrawMesh:
    {
        CBRecords::DrawMesh r;
        if (!cmdbuf::ReadRecord(data, size, position, r))
            return truncated();
        size_t end;
        const uint8_t* properties;
        const uint8_t* values;
        if (!propertyArrays(r.propertyCount, r.valueCount, position + sizeof(r), end, properties, values))
            return truncated();
        Velka::Material* material = DrawMaterial(kind, r.materialID, r.shaderPass);
        // A missing mesh is skipped without a report. The answer is end, not the record's size,
        // since the property arrays must be stepped over even when nothing is drawn.
        Mesh* mesh = material != nullptr ? static_cast<Mesh*>(PPtr<Mesh>(r.meshID)) : nullptr;
        if (mesh == nullptr)
            return end;
        if (!DrawPasses("DrawMesh"))
            return end;
        const DrawLookup& passes = m_LastDraw;
        // The view reads the stream in place: both arrays are 4-byte aligned.
        MaterialPropertyBlock block(reinterpret_cast<MaterialPropertyBlock::Property*>(const_cast<uint8_t*>(properties)),
                                    properties != nullptr ? size_t(r.propertyCount) : 0,
                                    reinterpret_cast<float*>(const_cast<uint8_t*>(values)), values != nullptr ? size_t(r.valueCount) : 0);
        // Type 1 carries no negative-scale bit: the winding stays as recorded.
        device.SetWorldMatrixAndType(r.matrix, 1);
        // The block is set between SetPassSlow and the draw, anew for each pass drawn. It points
        // into m_Data, which therefore has to stay in place until the loop is done.
        for (int pass = passes.first; pass < passes.last; ++pass)
            if (const ChannelAssigns* channels = material->SetPassSlow(pass, context, passes.subShader))
            {
                device.SetShaderProperties(block);
                DrawUtil::DrawMeshRaw(*channels, mesh->GetDrawInterface(), r.subMeshIndex, 0, nullptr);
            }
        return end;
    }
    case kCommandDrawProcedural:
    case kCommandDrawProceduralIndirect:
    {
        // Both procedural kinds share the steps and differ in the record read and the final draw
        // call. Only the record chosen by indirect is filled; the other stays uninitialised and
        // must not be read.
        const bool indirect = kind == kCommandDrawProceduralIndirect;
        CBRecords::DrawProcedural direct;
        CBRecords::DrawProceduralIndirect viaBuffer;
        // Lets sizeof(direct) give the start of the property arrays for either kind.
        static_assert(sizeof(direct) == sizeof(viaBuffer));
        if (indirect ? !cmdbuf::ReadRecord(data, size, position, viaBuffer) : !cmdbuf::ReadRecord(data, size, position, direct))
            return truncated();
        const int32_t propertyCount = indirect ? viaBuffer.propertyCount : direct.propertyCount;
        const int32_t valueCount = indirect ? viaBuffer.valueCount : direct.valueCount;
        size_t end;
        const uint8_t* properties;
        const uint8_t* values;
        if (!propertyArrays(propertyCount, valueCount, position + sizeof(direct), end, properties, values))
            return truncated();
        Velka::Material* material =
            DrawMaterial(kind, indirect ? viaBuffer.materialID : direct.materialID, indirect ? viaBuffer.shaderPass : direct.shaderPass);
        if (material == nullptr)
            return end;
        if (!DrawPasses(indirect ? "DrawProceduralIndirect" : "DrawProcedural"))
            return end;
        const DrawLookup& passes = m_LastDraw;
        MaterialPropertyBlock block(reinterpret_cast<MaterialPropertyBlock::Property*>(const_cast<uint8_t*>(properties)),
                                    properties != nullptr ? size_t(propertyCount) : 0,
                                    reinterpret_cast<float*>(const_cast<uint8_t*>(values)), values != nullptr ? size_t(valueCount) : 0);
        device.SetWorldMatrixAndType(indirect ? viaBuffer.matrix : direct.matrix, 1);
        // Procedural draws have no mesh, so the channels only tell whether the pass can be drawn
        // and are not passed on.
        for (int pass = passes.first; pass < passes.last; ++pass)
            if (material->SetPassSlow(pass, context, passes.subShader) != nullptr)
            {
                device.SetShaderProperties(block);
                if (indirect)
                    DrawUtil::DrawProceduralIndirect(GfxPrimitiveType(viaBuffer.topology), ComputeBufferID(viaBuffer.bufferID),
                                                     viaBuffer.argsOffset);
                else
                    DrawUtil::DrawProcedural(GfxPrimitiveType(direct.topology), direct.vertexCount, direct.instanceCount);
            }
        return end;
    }
    case kCommandSetRenderTarget:
    {
        CBRecords::SetRenderTarget r;
        if (!cmdbuf::ReadRecord(data, size, position, r))
            return truncated();
        Texture* texture = PPtr<Texture>(r.target.instanceID);
        // The flag is raised only when SetActive reports success, so a command that failed to bind
        // causes no restore at the end.
        if (ResolveRenderTarget(r.target.type, r.target.nameID, "SetRenderTarget", texture) &&
            RenderTexture::SetActive(cmdbuf::AsRenderTexture(texture), r.mipLevel, r.cubeFace))
            m_TargetsChanged = true;
        return position + sizeof(r);
    }
    case kCommandSetRenderTargetMulti:
    {
        CBRecords::SetRenderTargetMulti r;
        if (!cmdbuf::ReadRecord(data, size, position, r))
            return truncated();
        // Guards the loop below, which indexes the setup and texture arrays by this count. A count
        // out of range is treated like a damaged record and stops the replay.
        if (r.colorCount < 1 || r.colorCount > kMaxSupportedRenderTargets)
            return truncated();
        GfxRenderTargetSetup setup{};
        RenderTexture* textures[kMaxSupportedRenderTargets] = {};
        bool resolved = true;
        // A texture counts only when it has (or can make) surfaces and render textures are on.
        auto usable = [](Texture* texture) {
            // Null also answers for a texture that is not a render texture, and the callers below
            // then fall back to the back buffer's surface.
            RenderTexture* rt = cmdbuf::AsRenderTexture(texture);
            return rt != nullptr && RenderTexture::IsEnabled() && rt->Create() && rt->IsCreated() ? rt : nullptr;
        };
        // Ends at the first color that does not resolve. What has been filled in so far is local,
        // so nothing is bound yet.
        for (int i = 0; i < r.colorCount && resolved; ++i)
        {
            Texture* texture = PPtr<Texture>(r.colorInstanceIDs[i]);
            resolved = ResolveRenderTarget(r.colorTypes[i], r.colorNameIDs[i], "SetRenderTarget color buffer", texture);
            textures[i] = usable(texture);
            if (textures[i] != nullptr)
                setup.color[i] = textures[i]->GetColorSurfaceHandle();
            else
                device.GetBackBufferColorSurface(&setup.color[i]);
        }
        Texture* depthTexture = PPtr<Texture>(r.depth.instanceID);
        if (resolved)
            resolved = ResolveRenderTarget(r.depth.type, r.depth.nameID, "SetRenderTarget depth buffer", depthTexture);
        // All or nothing: with one unresolved color or depth the command is skipped and the
        // earlier targets stay active.
        if (!resolved)
            return position + sizeof(r);
        if (RenderTexture* depth = usable(depthTexture))
            setup.depth = depth->GetDepthSurfaceHandle();
        else
            device.GetBackBufferDepthSurface(&setup.depth);
        setup.colorCount = r.colorCount;
        setup.mipLevel = r.mipLevel;
        setup.cubemapFace = r.cubeFace;
        // The setup and the textures describe the same slots; a slot that fell back to the back
        // buffer has a null texture next to its surface.
        if (RenderTexture::SetActive(setup, textures, 0))
            m_TargetsChanged = true;
        return position + sizeof(r);
    }
    case kCommandBlit:
    {
        CBRecords::Blit r;
        if (!cmdbuf::ReadRecord(data, size, position, r))
            return truncated();
        Texture* source = PPtr<Texture>(r.source.instanceID);
        Texture* destination = PPtr<Texture>(r.destination.instanceID);
        Texture* sourceFromID = source;
        if (!ResolveRenderTarget(r.source.type, r.source.nameID, "Blit source", source))
            return position + sizeof(r);
        // A built-in source that resolves to none keeps the recorded texture.
        if (source == nullptr)
            source = sourceFromID;
        if (!ResolveRenderTarget(r.destination.type, r.destination.nameID, "Blit destination", destination))
            return position + sizeof(r);
        Velka::Material* material = PPtr<Velka::Material>(r.materialID);
        // ID 0 means a plain copy was asked for. A nonzero ID without an object means the material
        // is gone, and the blit is dropped rather than turned into a copy.
        if (material == nullptr && r.materialID != 0)
        {
            ReportDestroyedMaterial("Blit");
            return position + sizeof(r);
        }
        // A destination that is no render texture, or none at all, is passed on as null.
        if (material != nullptr)
            BlitWithMaterial(source, cmdbuf::AsRenderTexture(destination), material, r.pass, true, -1);
        else
            BlitCopy(source, cmdbuf::AsRenderTexture(destination));
        // Set without a check, as neither blit call reports whether it changed the targets; at
        // worst the restore is redundant.
        m_TargetsChanged = true;
        return position + sizeof(r);
    }
    case kCommandClearRenderTarget:
    {
        CBRecords::ClearRenderTarget r;
        if (!cmdbuf::ReadRecord(data, size, position, r))
            return truncated();
        // Acts on whatever targets the commands before it left active.
        device.Clear(uint32_t(r.clearFlags), r.color, r.depth, r.stencil);
        return position + sizeof(r);
    }
    case kCommandGetTemporaryRT:
    {
        CBRecords::GetTemporaryRT r;
        if (!cmdbuf::ReadRecord(data, size, position, r))
            return truncated();
        RenderBufferManager* pool = GetRenderBufferManagerPtr();
        // The size, formats and sample count are the recorded ones, but the pool decides now, and
        // without a pool there is no texture.
        RenderTexture* texture =
            pool != nullptr ? pool->GetTempBuffer(r.width, r.height, DepthBufferFormat(r.depthFormat), RenderTextureFormat(r.colorFormat),
                                                  0, RenderTextureReadWrite(r.readWrite), r.antiAliasing)
                            : nullptr;
        // A request the pool refuses (a bad sample count, a camera-relative
        // size without a camera) records nothing, so later commands naming
        // it take the "not found" path instead of binding a null texture.
        if (texture == nullptr)
            return position + sizeof(r);
        texture->SetFilterMode(r.filterMode);
        // The texture is made known in two ways: as a shader property for later draws using this
        // context, and in m_TempRTs for later commands that name it as a target or source.
        context.properties.SetTexture(cmdbuf::NameFromID(r.nameID), &texture->GetShaderTexture());
        // The same texture is stored twice: ResolveRenderTarget hands out the Texture view, the
        // release calls use the RenderTexture one.
        m_TempRTs.push_back(TempRT{r.nameID, texture, texture});
        return position + sizeof(r);
    }
    case kCommandReleaseTemporaryRT:
    {
        CBRecords::ReleaseTemporaryRT r;
        if (!cmdbuf::ReadRecord(data, size, position, r))
            return truncated();
        // Releases the first entry with the name; a name that is not listed is ignored. The entry
        // may come from an earlier replay of this buffer.
        for (size_t i = 0; i < m_TempRTs.size(); ++i)
            if (m_TempRTs[i].nameID == r.nameID)
            {
                if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
                    pool->ReleaseTempBuffer(m_TempRTs[i].texture);
                // The last entry fills the gap, so the list's order is not kept. If the released
                // entry is itself the last, it is copied onto itself and then popped.
                m_TempRTs[i] = m_TempRTs.back();
                m_TempRTs.pop_back();
                break;
            }
        return position + sizeof(r);
    }
    case kCommandSetGlobalFloat:
    {
        CBRecords::SetGlobalFloat r;
        if (!cmdbuf::ReadRecord(data, size, position, r))
            return truncated();
        // Written to the property sheet of the context given to the replay, the same context
        // SetPassSlow receives, so position in the stream matters: draws recorded earlier have
        // already run.
        context.properties.SetFloat(cmdbuf::NameFromID(r.nameID), r.value);
        return position + sizeof(r);
    }
    case kCommandSetGlobalVector:
    {
        CBRecords::SetGlobalVector r;
        if (!cmdbuf::ReadRecord(data, size, position, r))
            return truncated();
        context.properties.SetVector(cmdbuf::NameFromID(r.nameID), Vector4f(r.value[0], r.value[1], r.value[2], r.value[3]));
        return position + sizeof(r);
    }
    case kCommandSetGlobalMatrix:
    {
        CBRecords::SetGlobalMatrix r;
        if (!cmdbuf::ReadRecord(data, size, position, r))
            return truncated();
        Matrix4x4f matrix;
        std::memcpy(matrix.GetPtr(), r.value, sizeof(r.value));
        context.properties.SetMatrix(cmdbuf::NameFromID(r.nameID), matrix);
        return position + sizeof(r);
    }
    case kCommandSetGlobalTexture:
    {
        CBRecords::SetGlobalTexture r;
        if (!cmdbuf::ReadRecord(data, size, position, r))
            return truncated();
        Texture* texture = PPtr<Texture>(r.texture.instanceID);
        // A reference that resolves to null sets the property to no texture, while one that fails
        // to resolve leaves the property's earlier value alone.
        if (ResolveRenderTarget(r.texture.type, r.texture.nameID, "SetGlobalTexture", texture))
            context.properties.SetTexture(cmdbuf::NameFromID(r.nameID), texture != nullptr ? &texture->GetShaderTexture() : nullptr);
        return position + sizeof(r);
    }
    case kCommandIssuePluginEvent:
    {
        CBRecords::IssuePluginEvent r;
        if (!cmdbuf::ReadRecord(data, size, position, r))
            return truncated();
        GfxRenderEventFunc callback;
        // Rebuilds the pointer from the bytes AddIssuePluginEvent stored; both copies use the
        // pointer's own size.
        std::memcpy(&callback, r.callbackBits, sizeof(callback));
        device.IssuePluginEvent(callback, r.eventID);
        return position + sizeof(r);
    }
    default:
        // Record sizes are known only per kind, so behind an unknown one there is no way to find
        // the next command, and the replay has to end. The previous kind in the message hints at
        // which record the stream went wrong after.
        cmdbuf::ReportOnce(kErrorWithLocation, "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", kind, previous,
                           m_Name.c_str());
        return 0;
    }
}

// Returns to the pool what the stream did not release itself. Must come after the last replay that
// still names these textures; afterwards their names no longer resolve. Without a pool the entries
// are just dropped.
void RenderingCommandBuffer::ReleaseTemporaryRenderTextures()
{
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        for (const TempRT& entry : m_TempRTs)
            pool->ReleaseTempBuffer(entry.texture);
    // Swapping with an empty temporary frees the list's storage too, since the temporary takes the
    // old contents and is destroyed at the end of the statement. The new list keeps the same
    // memory label.
    dynamic_array<TempRT>(m_Label).swap(m_TempRTs);
}
