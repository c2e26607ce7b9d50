#pragma once
// A recorded list of rendering commands that scripts fill once and the
// engine replays at camera and light events, or at once on request.
// Recording appends fixed-layout records to one flat byte stream; replay
// decodes it front to back. Objects are recorded by instance ID and looked
// up each time a command runs, so a destroyed object makes its command a
// silent no-op.
// Threading: recording, replay and event lists are main thread; the
// reference count is atomic, so a render thread may hold a reference.
// Ownership: reference counted; the managed object holds one reference and
// each event-list entry one more; the last Release deletes the buffer.
// Errors: replay messages are reported once per text (errors for invalid
// passes and unknown kinds, warnings for targets that do not resolve); a
// failing command is skipped and the next one runs; an unknown kind, or a
// record that would run past the stream end, stops the replay.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class MaterialPropertyBlock;
class RenderTexture;
class Renderer;
class Mesh;
class Texture;
namespace Velka
{
class Material;
}
namespace Corvex
{
class ShaderPassContext;
}

enum RenderCommandType : int32_t
{
    kCommandDrawRenderer = 0,
    kCommandDrawMesh = 1,
    kCommandDrawProcedural = 2,
    kCommandDrawProceduralIndirect = 3,
    kCommandSetRenderTarget = 4,
    kCommandSetRenderTargetMulti = 5,
    kCommandBlit = 6,
    kCommandClearRenderTarget = 7,
    kCommandGetTemporaryRT = 8,
    kCommandReleaseTemporaryRT = 9,
    kCommandSetGlobalFloat = 10,
    kCommandSetGlobalVector = 11,
    kCommandSetGlobalMatrix = 12,
    kCommandSetGlobalTexture = 13,
    kCommandIssuePluginEvent = 14,
    kRenderCommandTypeCount = 15,
};

// The 23 camera events; each before/after pair brackets one step.
enum RenderCameraEventType : int
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventBeforeReflections = 21,
    kCameraEventAfterReflections = 22,
    kRenderCameraEventTypeCount = 23,
};

enum RenderLightEventType : int
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
    kRenderLightEventTypeCount = 4,
};

// Types 1-14 name a texture of the current camera; 1 and 2 may be the back
// buffer (no texture).
enum BuiltinRenderTextureType : int32_t
{
    kBuiltinRenderTextureNone = 0,
    kBuiltinRenderTextureCurrentActive = 1,
    kBuiltinRenderTextureCameraTarget = 2,
    kBuiltinRenderTextureLast = 14,
    // What the bindings write for a target made from a texture.
    kRenderTargetFromTexture = 15,
};

// How scripts name a target; commands store it as instanceID, type, nameID.
struct RenderTargetRef
{
    int32_t type = kRenderTargetFromTexture;
    int32_t nameID = -1;
    int32_t instanceID = 0;
};

// The camera being rendered, the render manager's current camera (null when
// there is none); a built-in target resolves to its built-in texture.
Camera* GetCommandBufferCurrentCamera();

class RenderingCommandBuffer
{
public:
    struct TempRT
    {
        int32_t nameID;
        RenderTexture* texture;
        Texture* asTexture; // the same object as a texture
    };

    explicit RenderingCommandBuffer(MemLabelId label);
    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the buffer when this was the last reference.
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            VELKA_DELETE(this, m_Label);
    }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

    const VelkaStr& GetName() const { return m_Name; }
    void SetName(const VelkaStr& name) { m_Name = name; }
    // The stream is emptied; capacity, name and temporaries stay.
    void Clear() { m_Size = 0; }
    size_t GetSizeInBytes() const { return m_Size; }
    size_t GetCapacityInBytes() const { return m_Capacity; }
    const uint8_t* GetStreamData() const { return m_Data; }

    // Recording. A null object records instance ID 0.
    void AddDrawRenderer(Renderer* renderer, Velka::Material* material, int subMeshIndex, int shaderPass);
    void AddDrawMesh(const Matrix4x4f& matrix, Mesh* mesh, Velka::Material* material, int subMeshIndex, int shaderPass,
                     const MaterialPropertyBlock* properties);
    void AddDrawProcedural(const Matrix4x4f& matrix, Velka::Material* material, int shaderPass, GfxPrimitiveType topology, int vertexCount,
                           int instanceCount, const MaterialPropertyBlock* properties);
    void AddDrawProceduralIndirect(const Matrix4x4f& matrix, Velka::Material* material, int shaderPass, GfxPrimitiveType topology,
                                   ComputeBufferID buffer, uint32_t argsOffset, const MaterialPropertyBlock* properties);
    void AddSetRenderTarget(const RenderTargetRef& target, int mipLevel, int cubeFace);
    // The caller has checked 1 <= count <= 8.
    void AddSetRenderTargetMulti(int count, const RenderTargetRef* colors, const RenderTargetRef& depth, int mipLevel, int cubeFace);
    void AddBlit(const RenderTargetRef& source, const RenderTargetRef& destination, Velka::Material* material, int pass);
    void AddClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil);
    void AddGetTemporaryRT(int nameID, int width, int height, int colorFormat, int depthFormat, int filterMode, int readWrite,
                           int antiAliasing);
    void AddReleaseTemporaryRT(int nameID);
    void AddSetGlobalFloat(int nameID, float value);
    void AddSetGlobalVector(int nameID, const Vector4f& value);
    void AddSetGlobalMatrix(int nameID, const Matrix4x4f& value);
    void AddSetGlobalTexture(int nameID, const RenderTargetRef& texture);
    void AddIssuePluginEvent(GfxRenderEventFunc callback, int eventID);

    // Replays the whole stream; global values go to the context's sheet.
    void ExecuteCommands(Corvex::ShaderPassContext& context);
    // Returns every temporary to the pool and empties the list.
    void ReleaseTemporaryRenderTextures();
    const dynamic_array<TempRT>& GetTemporaries() const { return m_TempRTs; }

    // The stream bytes as they are, for tests of a damaged stream.
    uint8_t* GetStreamDataForTests() { return m_Data; }

    ~RenderingCommandBuffer();

private:
    void* Append(size_t bytes);
    template<class T>
    void AppendValue(const T& value)
    {
        static_assert(sizeof(T) % 4 == 0);
        std::memcpy(Append(sizeof(T)), &value, sizeof(T));
    }
    void AppendPropertyBlock(const MaterialPropertyBlock* properties, int32_t& propertyCount, int32_t& valueCount);
    void AppendPropertyArrays(int32_t propertyCount, int32_t valueCount, const MaterialPropertyBlock* properties);
    // Runs the command whose payload starts at position; the position after
    // it, or 0 to stop the replay.
    size_t ExecuteOne(int32_t kind, int32_t previous, size_t position, Corvex::ShaderPassContext& context);
    // Built-in types through the current camera, texture references as
    // given, names through the temporaries; false (warned once) when the
    // command must be skipped.
    bool ResolveRenderTarget(int type, int nameID, const char* label, Texture*& inOut) const;
    // The material of a draw and the passes it runs (false when the draw is
    // skipped for its pass index), looked up once for back-to-back draws of
    // one material, pass and kind: nothing between two draws can destroy
    // the material or change its shader.
    struct DrawLookup
    {
        int32_t kind = -1;
        int32_t materialID = 0;
        int32_t pass = 0;
        Velka::Material* material = nullptr;
        bool hasShader = false;
        int passCount = 0;
        bool resolved = false;
        bool passesValid = false;
        int first = 0;
        int last = 0;
        int subShader = 0;
    };
    void ReportDestroyedMaterial(const char* label) const;
    Velka::Material* DrawMaterial(int32_t kind, int32_t materialID, int32_t pass);
    bool DrawPasses(const char* command);

    // The stream: every item 4-byte aligned, sizes multiples of 4.
    uint8_t* m_Data = nullptr;
    size_t m_Capacity = 0;
    size_t m_Size = 0;
    size_t m_GrowthStep = 8192;
    dynamic_array<TempRT> m_TempRTs;
    VelkaStr m_Name;
    std::atomic<int> m_RefCount{1};
    bool m_TargetsChanged = false; // during one replay
    DrawLookup m_LastDraw;         // during one replay
    MemLabelId m_Label;
};

// Fixed record layouts, after the 4-byte kind.
namespace CommandBufferRecords
{
struct StoredTarget
{
    int32_t instanceID;
    int32_t type;
    int32_t nameID;
};
static_assert(sizeof(StoredTarget) == 12);

struct DrawRenderer
{
    int32_t rendererID;
    int32_t materialID;
    int16_t subMeshIndex;
    int16_t shaderPass;
};
static_assert(sizeof(DrawRenderer) == 12);

struct DrawMesh
{
    Matrix4x4f matrix;
    int32_t meshID;
    int32_t materialID;
    int16_t subMeshIndex;
    int16_t shaderPass;
    int32_t propertyCount;
    int32_t valueCount;
};
static_assert(sizeof(DrawMesh) == 84);

struct DrawProcedural
{
    Matrix4x4f matrix;
    int32_t materialID;
    int32_t shaderPass;
    int32_t topology;
    int32_t vertexCount;
    int32_t instanceCount;
    int32_t propertyCount;
    int32_t valueCount;
};
static_assert(sizeof(DrawProcedural) == 92);

struct DrawProceduralIndirect
{
    Matrix4x4f matrix;
    int32_t materialID;
    int32_t shaderPass;
    int32_t topology;
    int32_t bufferID;
    uint32_t argsOffset;
    int32_t propertyCount;
    int32_t valueCount;
};
static_assert(sizeof(DrawProceduralIndirect) == 92);

struct SetRenderTarget
{
    StoredTarget target;
    int32_t mipLevel;
    int32_t cubeFace;
};
static_assert(sizeof(SetRenderTarget) == 20);

struct SetRenderTargetMulti
{
    int32_t colorCount;
    int32_t colorInstanceIDs[8];
    int32_t colorTypes[8];
    int32_t colorNameIDs[8];
    StoredTarget depth;
    int32_t mipLevel;
    int32_t cubeFace;
};
static_assert(sizeof(SetRenderTargetMulti) == 120);

struct Blit
{
    StoredTarget source;
    StoredTarget destination;
    int32_t materialID;
    int16_t pass;
    int16_t unused;
};
static_assert(sizeof(Blit) == 32);

struct ClearRenderTarget
{
    float color[4];
    int32_t clearFlags;
    float depth;
    int32_t stencil;
};
static_assert(sizeof(ClearRenderTarget) == 28);

struct GetTemporaryRT
{
    int32_t nameID;
    int32_t width;
    int32_t height;
    int32_t colorFormat;
    int32_t depthFormat;
    int32_t filterMode;
    int32_t readWrite;
    int32_t antiAliasing;
};
static_assert(sizeof(GetTemporaryRT) == 32);

struct ReleaseTemporaryRT
{
    int32_t nameID;
};

struct SetGlobalFloat
{
    int32_t nameID;
    float value;
};
static_assert(sizeof(SetGlobalFloat) == 8);

struct SetGlobalVector
{
    int32_t nameID;
    float value[4];
};
static_assert(sizeof(SetGlobalVector) == 20);

struct SetGlobalMatrix
{
    int32_t nameID;
    float value[16];
};
static_assert(sizeof(SetGlobalMatrix) == 68);

struct SetGlobalTexture
{
    int32_t nameID;
    StoredTarget texture;
};
static_assert(sizeof(SetGlobalTexture) == 16);

// The callback keeps its full 64-bit pointer, so the record is 12 bytes.
struct IssuePluginEvent
{
    uint32_t callbackBits[2];
    int32_t eventID;
};
static_assert(sizeof(IssuePluginEvent) == 12);
} // namespace CommandBufferRecords
