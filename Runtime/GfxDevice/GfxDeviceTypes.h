#pragma once
// The records and enumerations every device, the threaded command stream and
// the callers of the device share: the fixed-function state descriptions and
// the state objects made from them, render-surface records and handles, the
// render-target setup, the device's identifiers and the small enumerations.
// Plain values: any thread may copy them. Descriptions are compared byte-wise
// and later cross the command stream, so callers fill every byte (reserved
// bytes zero) and their sizes are pinned below.
#include <cstddef>
#include <cstdint>

// VelkaGfxDeviceEventType, the device event native plug-ins receive, lives
// with the plug-in interface.
#include "Runtime/Serialize/Interfaces/PluginInterface.h"

// Types whose owners are later subsystems; the device only passes them on.
// Corvex::PropertySheet and Corvex::ShaderPassContext are the shader
// library's (Runtime/Shaders/PropertySheet.h).
class GpuProgram;
class GpuProgramParameters;
struct CreateGpuProgramOutput;
class VertexDeclaration;
struct VertexBufferData;
class MaterialPropertyBlock;
class ImageReference;
#include "Runtime/GfxDevice/GfxDisplayList.h" // the device's own: recorded calls
struct GPUSkinningInfo;
struct ComputeShaderKernel;
struct ComputeShaderCB;
struct ComputeShaderParam;
namespace Corvex
{
class SubProgram;
class PropertySheet;
class ShaderPassContext;
}

// One numbering for the device, the shader library and the textures.
enum TextureDimension : int32_t
{
    kTexDimUnknown = -1,
    kTexDimNone = 0,
    kTexDim1D = 1, // old data's value for a 2D texture, turned into 2D at upload
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDimAny = 5,
    kTexDimCount = 6,
};

// Owned by the texture subsystem; the device carries the values unchanged.
enum TextureFormat : int32_t;
enum RenderTextureFormat : int32_t;
enum DepthBufferFormat : int32_t;
enum TextureFilterMode : int32_t;
enum TextureWrapMode : int32_t;
enum TextureColorSpace : int32_t;
enum TextureUsageMode : int32_t;
enum CubemapFace : int32_t;
enum StereoscopicEye : int32_t;

// The transform flags of the scene's objects; bit 2 is an odd negative scale.
using TransformType = int;
using GfxDeviceLevelGL = int32_t;

// How one vertex channel is stored; shared by every device and the mesh side.
enum VertexChannelFormat : uint8_t
{
    kChannelFormatFloat = 0,
    kChannelFormatFloat16 = 1,
    kChannelFormatColor = 2, // four bytes
    kChannelFormatByte = 3,
    kChannelFormatCount = 4,
};

// One shader channel of a layout; dimension 0 marks the channel unused.
struct ChannelInfo
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format; // VertexChannelFormat
    uint8_t dimension;
};
static_assert(sizeof(ChannelInfo) == 4);

// The eight shader channels in channel order (vertex, normal, colour, four
// texture coordinates, tangent); compared byte-wise, so fill every byte.
struct VertexChannelsLayout
{
    ChannelInfo channels[8];
};
static_assert(sizeof(VertexChannelsLayout) == 32);

enum BlendMode : uint8_t
{
    kBlendZero = 0,
    kBlendOne = 1,
    kBlendDstColor = 2,
    kBlendSrcColor = 3,
    kBlendOneMinusDstColor = 4,
    kBlendSrcAlpha = 5,
    kBlendOneMinusSrcColor = 6,
    kBlendDstAlpha = 7,
    kBlendOneMinusDstAlpha = 8,
    kBlendSrcAlphaSaturate = 9,
    kBlendOneMinusSrcAlpha = 10,
};

enum BlendOp : uint8_t
{
    kBlendOpAdd = 0,
    kBlendOpSub = 1,
    kBlendOpRevSub = 2,
    kBlendOpMin = 3,
    kBlendOpMax = 4,
    kBlendOpLogicalClear = 5,
    kBlendOpLogicalSet = 6,
    kBlendOpLogicalCopy = 7,
    kBlendOpLogicalCopyInverted = 8,
    kBlendOpLogicalNoop = 9,
    kBlendOpLogicalInvert = 10,
    kBlendOpLogicalAnd = 11,
    kBlendOpLogicalNand = 12,
    kBlendOpLogicalOr = 13,
    kBlendOpLogicalNor = 14,
    kBlendOpLogicalXor = 15,
    kBlendOpLogicalEquivalence = 16,
    kBlendOpLogicalAndReverse = 17,
    kBlendOpLogicalAndInverted = 18,
    kBlendOpLogicalOrReverse = 19,
    kBlendOpLogicalOrInverted = 20,
};

enum ColorWriteMask : uint32_t
{
    kColorWriteA = 1,
    kColorWriteB = 2,
    kColorWriteG = 4,
    kColorWriteR = 8,
    kColorWriteAll = 15,
};

enum CompareFunction : uint8_t
{
    kFuncDisabled = 0, // behaves as always
    kFuncNever = 1,
    kFuncLess = 2,
    kFuncEqual = 3,
    kFuncLEqual = 4,
    kFuncGreater = 5,
    kFuncNotEqual = 6,
    kFuncGEqual = 7,
    kFuncAlways = 8,
};

enum StencilOp : uint8_t
{
    kStencilOpKeep = 0,
    kStencilOpZero = 1,
    kStencilOpReplace = 2,
    kStencilOpIncrSat = 3,
    kStencilOpDecrSat = 4,
    kStencilOpInvert = 5,
    kStencilOpIncrWrap = 6,
    kStencilOpDecrWrap = 7,
};

enum CullMode : int32_t
{
    kCullUnknown = -1, // only as the forced cull mode: no forcing
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
};

struct GfxBlendState
{
    uint32_t renderTargetWriteMask; // low 4 bits: ColorWriteMask
    uint8_t srcBlend;
    uint8_t dstBlend;
    uint8_t srcBlendAlpha;
    uint8_t dstBlendAlpha;
    uint8_t blendOp;
    uint8_t blendOpAlpha;
    bool alphaToMask;
    uint8_t reserved;

    // Blending is off for the factors (one, zero, one, zero).
    bool IsBlendingDisabled() const
    {
        return srcBlend == kBlendOne && dstBlend == kBlendZero && srcBlendAlpha == kBlendOne && dstBlendAlpha == kBlendZero;
    }
};
static_assert(sizeof(GfxBlendState) == 12);
static_assert(offsetof(GfxBlendState, srcBlend) == 4 && offsetof(GfxBlendState, alphaToMask) == 10);

struct GfxDepthState
{
    bool depthWrite;
    uint8_t depthFunc; // CompareFunction
};
static_assert(sizeof(GfxDepthState) == 2);

struct GfxStencilState
{
    bool stencilEnable;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t reserved;
    uint8_t stencilFuncFront;   // CompareFunction
    uint8_t stencilPassOpFront; // StencilOp
    uint8_t stencilFailOpFront;
    uint8_t stencilZFailOpFront;
    uint8_t stencilFuncBack;
    uint8_t stencilPassOpBack;
    uint8_t stencilFailOpBack;
    uint8_t stencilZFailOpBack;
};
static_assert(sizeof(GfxStencilState) == 12);
static_assert(offsetof(GfxStencilState, stencilFuncFront) == 4 && offsetof(GfxStencilState, stencilFuncBack) == 8);

struct GfxRasterState
{
    CullMode cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;
};
static_assert(sizeof(GfxRasterState) == 12);
static_assert(offsetof(GfxRasterState, depthBias) == 4 && offsetof(GfxRasterState, slopeScaledDepthBias) == 8);

// State objects begin with the description they were made from; back ends
// derive from them to add their native objects. Owned by the device.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

using TextureID = uint32_t;       // 0 is none; the device issues them from 11 upward
using ComputeBufferID = uint32_t; // 0 is none; issued from 1 upward

// Device-independent head of every render-surface record; back ends extend it.
struct RenderSurfaceBase
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t reserved;
    int32_t samples; // 1 when not multisampled
    uint32_t createFlags;
    uint8_t loadAction; // handed to the next render-target setup, then reset to 0
    uint8_t storeAction;
    bool colorSurface;
    bool backBuffer;
};

// Surface creation flags.
enum SurfaceCreateFlags : uint32_t
{
    kSurfaceCreateMipmap = 2,
    kSurfaceCreateSRGB = 4,
    kSurfaceCreateShadowmap = 8,
    kSurfaceCreateRandomWrite = 0x10,
    kSurfaceCreateSampleOnly = 0x20,
    kSurfaceCreateNeverUsed = 0x40,
    kSurfaceCreateAutoGenMips = 0x80,
    kSurfaceCreateVR = 0x400,
};

// A typed pointer; null is the invalid handle.
template<class Tag, class T>
struct ObjectHandle
{
    T* object = nullptr;

    ObjectHandle() = default;
    explicit ObjectHandle(T* o) : object(o) {}
    bool IsValid() const { return object != nullptr; }
    void Reset() { object = nullptr; }
    friend bool operator==(const ObjectHandle& a, const ObjectHandle& b) { return a.object == b.object; }
};
struct RenderSurface_Tag;
struct ComputeProgram_Tag;
struct ConstantBuffer_Tag;
using RenderSurfaceHandle = ObjectHandle<RenderSurface_Tag, RenderSurfaceBase>;
using ComputeProgramHandle = ObjectHandle<ComputeProgram_Tag, void>;
using ConstantBufferHandle = ObjectHandle<ConstantBuffer_Tag, void>;

constexpr int kMaxSupportedRenderTargets = 8;

struct GfxRenderTargetSetup
{
    RenderSurfaceHandle color[kMaxSupportedRenderTargets];
    RenderSurfaceHandle depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubemapFace; // CubemapFace, -1 none
    uint32_t flags;      // bit 4 is passed to the back end's target switch
    uint8_t colorLoadAction[kMaxSupportedRenderTargets];
    uint8_t colorStoreAction[kMaxSupportedRenderTargets];
    uint8_t depthLoadAction;
    uint8_t depthStoreAction;
};

enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// Triangles, lines or points drawn from vertexCount vertices.
inline int GetPrimitiveCount(int vertexCount, GfxPrimitiveType topology)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return vertexCount / 3;
    case kPrimitiveTriangleStrip: return vertexCount > 2 ? vertexCount - 2 : 0;
    case kPrimitiveQuads: return vertexCount / 4 * 2;
    case kPrimitiveLines: return vertexCount / 2;
    case kPrimitiveLineStrip: return vertexCount > 1 ? vertexCount - 1 : 0;
    case kPrimitivePoints: return vertexCount;
    }
    return 0;
}

class VertexBuffer;
class IndexBuffer;

struct VertexStreamSource
{
    VertexBuffer* buffer;
    uint32_t stride;
};

struct DrawBuffersRange
{
    uint32_t topology; // GfxPrimitiveType
    uint32_t firstIndexByte;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t unused; // no draw reads it; the dynamic vertex buffer writes 0
};
static_assert(sizeof(DrawBuffersRange) == 28);

enum ShaderType : int32_t
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6,
};

enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

// Texture and buffer uploads: the data stays valid until the device consumed it.
enum GfxUploadFlags : uint32_t
{
    kUploadDataStaysValid = 1,
};

struct GfxTextureParam
{
    int32_t textureUnit;
    int32_t samplerIndex; // -1 none
    TextureID texture;
};

struct SparseTextureInfo
{
    int32_t tileWidth;
    int32_t tileHeight;
};

enum ImmediateShapeType : int32_t
{
    kImmediateShapeCube = 0,
    kImmediateShapeDodecahedron = 1,
};
