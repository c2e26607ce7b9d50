#pragma once
// The per-draw state of the GLES/core device: the four kinds of state object,
// made once per distinct description and compared by pointer afterwards, the
// rules by which they reach GL through the API object's cache, the texture
// unit records, and the draw loop of DrawBuffers with its primitive counts.
//
// Threading: main thread only. Ownership: state objects live until the
// DeviceStateGLES is destroyed, so the pointers handed out stay valid.
// Errors: none; a state kind GL lacks (min/max without support, advanced
// equations without the extension) leaves the GL equation as it was.
#include <cstdint>
#include <map>
#include <memory>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Math/Matrix4x4.h"

class GpuProgramParameters;
class UniformBufferSetGLES;

struct DeviceBlendStateGLES : DeviceBlendState
{
    BlendStateGLES gl;
};
struct DeviceDepthStateGLES : DeviceDepthState
{
    GLenum depthFunc = 0; // 0 when the comparison is disabled
};
struct DeviceStencilStateGLES : DeviceStencilState
{
    StencilStateGLES gl;
};
struct DeviceRasterStateGLES : DeviceRasterState
{
};

// Indexes of the API object's capability table.
enum
{
    kCapabilityBlendGLES = 0,
    kCapabilityDepthTestGLES = 6,
    kCapabilityLineSmoothGLES = 9,
    kCapabilityPolygonOffsetFillGLES = 11,
    kCapabilityScissorTestGLES = 23,
};

struct TextureUnitGLES
{
    GLuint texture = kGLUnknown;
    int32_t sampler = 4; // 0-3 the shared samplers, 4 none
    int32_t target = 0;
};

class DeviceStateGLES
{
public:
    explicit DeviceStateGLES(ApiGLES& api) : m_Api(api) {}
    DeviceStateGLES(const DeviceStateGLES&) = delete;
    DeviceStateGLES& operator=(const DeviceStateGLES&) = delete;

    // Makes the default depth state and the blend state for targets without
    // colour output, then resets.
    void Init(bool forbidsZeroColorMask);
    // Forgets every cached unit and object; with reapply the API object first
    // re-sends its own cache to GL.
    void Reset(bool reapply);

    const DeviceBlendStateGLES* GetBlendState(const GfxBlendState& description);
    const DeviceDepthStateGLES* GetDepthState(const GfxDepthState& description);
    const DeviceStencilStateGLES* GetStencilState(const GfxStencilState& description);
    const DeviceRasterStateGLES* GetRasterState(const GfxRasterState& description);

    // blendMinMax: the shared capability record's hasBlendMinMax.
    void ApplyBlendState(const DeviceBlendStateGLES* state, bool blendMinMax);
    void ApplyDepthState(const DeviceDepthStateGLES* state);
    void ApplyStencilState(const DeviceStencilStateGLES* state, int reference);
    void ApplyRasterState(const DeviceRasterStateGLES* state);

    const DeviceBlendStateGLES* CurrentBlend() const { return m_Blend; }
    const DeviceDepthStateGLES* CurrentDepth() const { return m_Depth; }
    const DeviceStencilStateGLES* CurrentStencil() const { return m_Stencil; }
    const DeviceRasterStateGLES* CurrentRaster() const { return m_Raster; }
    const DeviceDepthStateGLES* DefaultDepth() const { return m_DefaultDepth; }
    const DeviceBlendStateGLES* NoColorOutputBlend() const { return m_NoColorBlend; }
    size_t BlendStateCount() const { return m_BlendCache.size(); }
    int StencilReference() const { return m_StencilReference; }

    // Binds a texture on a unit: the active unit changes only when it differs;
    // with compute support a changed sampler index binds the shared sampler
    // (made on first use) or sampler 0 for index 4 and above.
    void BindTexture(GLuint texture, int target, int unit, int sampler, bool supportsCompute);
    // Every unit still naming the texture forgets it.
    void ForgetTexture(GLuint texture);
    // Deletes the shared samplers; the context must be current.
    void ReleaseSamplers();

    const TextureUnitGLES& Unit(int unit) const { return m_Units[unit]; }
    int ActiveUnit() const { return m_ActiveUnit; }
    int UnitsInUse() const { return m_UnitsInUse; }
    GLuint SharedSampler(int index) const { return m_Samplers[index]; }

private:
    template<typename Object, typename Description>
    struct Cache
    {
        struct Less
        {
            bool operator()(const Description& a, const Description& b) const;
        };
        std::map<Description, std::unique_ptr<Object>, Less> objects;
        size_t size() const { return objects.size(); }
    };

    ApiGLES& m_Api;
    TextureUnitGLES m_Units[kGLESTextureUnits];
    int m_UnitsInUse = 0;
    int m_ActiveUnit = -1;
    GLuint m_Samplers[4] = {};
    const DeviceDepthStateGLES* m_Depth = nullptr;
    const DeviceStencilStateGLES* m_Stencil = nullptr;
    const DeviceBlendStateGLES* m_Blend = nullptr;
    const DeviceRasterStateGLES* m_Raster = nullptr;
    Cache<DeviceDepthStateGLES, GfxDepthState> m_DepthCache;
    Cache<DeviceStencilStateGLES, GfxStencilState> m_StencilCache;
    Cache<DeviceBlendStateGLES, GfxBlendState> m_BlendCache;
    Cache<DeviceRasterStateGLES, GfxRasterState> m_RasterCache;
    const DeviceDepthStateGLES* m_DefaultDepth = nullptr;
    const DeviceBlendStateGLES* m_NoColorBlend = nullptr;
    int m_StencilReference = -1;
};

// Triangles, lines or points a range of n indices (or vertices) draws.
int PrimitiveCountGLES(int topology, int count);

struct DrawResultGLES
{
    int primitives = 0;
    int vertices = 0;
    int draws = 0;
};

// Sets the vertex attributes for a draw starting at firstVertex.
struct AttributeSetupGLES
{
    void (*setup)(void* user, int firstVertex, int vertexCount) = nullptr;
    void* user = nullptr;
};

// The draw loop of DrawBuffers: every range draws with its own base vertex.
// Where base-vertex drawing exists the attributes are set once at 0; without
// it they are set again at each range's base vertex, so a range never reads
// another range's vertices. indexBuffer 0 draws arrays. geometryInput: the
// input topology of the program's geometry stage, -1 without one; a range of
// another topology is reported once and still drawn. stats may be null.
DrawResultGLES DrawRangesGLES(ApiGLES& api, GLuint indexBuffer, const DrawBuffersRange* ranges, int rangeCount,
                              const AttributeSetupGLES& attributes, int geometryInput = -1, GfxDeviceStats* stats = nullptr);

// World, view and projection with the world-view product kept lazily.
// Dirty bits: 0 world, 1 view, 2 projection.
struct TransformStateGLES
{
    enum : uint32_t
    {
        kWorldDirty = 1,
        kViewDirty = 2,
        kProjectionDirty = 4,
    };
    Matrix4x4f world = Matrix4x4f::identity;
    Matrix4x4f view = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
    Matrix4x4f worldView = Matrix4x4f::identity;
    uint32_t dirty = kWorldDirty | kViewDirty | kProjectionDirty;

    void SetWorld(const Matrix4x4f& matrix)
    {
        world = matrix;
        dirty |= kWorldDirty;
    }
    // A new view resets the world to the identity.
    void SetView(const Matrix4x4f& matrix)
    {
        view = matrix;
        world = Matrix4x4f::identity;
        dirty |= kWorldDirty | kViewDirty;
    }
    void SetProjection(const Matrix4x4f& matrix)
    {
        projection = matrix;
        dirty |= kProjectionDirty;
    }
    // Brings world-view up to date; clears bits 0 and 1.
    void UpdateWorldView();
};

// Writes the per-object built-in matrices a program reads as plain uniforms
// (glUniformMatrix4fv), each only when the dirty bits say its inputs changed,
// bringing world-view up to date first. Entries inside a uniform buffer (key
// not 0) go into that buffer's copy in buffers, found through the program's
// blocks in params; without both they are skipped. Returns the number of
// matrices written.
int WriteBuiltinMatricesGLES(ApiGLES& api, const BuiltinMatrixParamSlots& slots, TransformStateGLES& transform,
                             const GpuProgramParameters* params = nullptr, UniformBufferSetGLES* buffers = nullptr);

// The device's vertex declarations: the channel table of a layout, handed
// out as the engine's opaque VertexDeclaration handle.
struct VertexDeclarationGLES
{
    ChannelInfo channels[8];
    static const VertexDeclarationGLES* FromHandle(const VertexDeclaration* handle)
    {
        return reinterpret_cast<const VertexDeclarationGLES*>(handle);
    }
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override { Clear(); }
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};
