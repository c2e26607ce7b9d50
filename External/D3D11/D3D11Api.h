/*
 * Gives the engine and the layer behind it one shared set of Direct3D 11 declarations. A caller
 * fills a descriptor, hands it to a creation method of ID3D11Device, makes views of the resulting
 * resource, binds views, programs and states on ID3D11DeviceContext, and then draws or dispatches.
 * The objects derive from IUnknown, so they live by reference count, and their newer interfaces
 * are asked for by identifier. Callers and implementation must be built against the same
 * declarations, since they agree on struct layouts and virtual tables through nothing else.
 */
#pragma once
// The Direct3D 11 declarations the engine calls: the device, its immediate
// context, resources and views, with their real identifiers and the real
// numeric values of their enumerations and flags. Declared in the Direct3D
// 12 layer's way (D3D12Api.h): COM methods use STDMETHODCALLTYPE, the
// formats, feature levels and topologies are vkd3d's. Only the methods some
// object of the layer implements are declared.
#include <cstddef>

#include "External/DXGI/DXGIApi.h"

// Handed to the creation function as sdkVersion, by which Direct3D 11 tells that the caller was
// built with matching declarations.
#define D3D11_SDK_VERSION 7

// In Direct3D 11 the type matters when no adapter is given; an explicit adapter goes with UNKNOWN,
// and pairing it with HARDWARE is an invalid argument.
enum D3D_DRIVER_TYPE : int32_t
{
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5
};

enum D3D11_CREATE_DEVICE_FLAG : uint32_t
{
    D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1,
    D3D11_CREATE_DEVICE_DEBUG = 0x2,
    D3D11_CREATE_DEVICE_SWITCH_TO_REF = 0x4,
    D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS = 0x8,
    D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20
};

// Usage settles which later calls are legal. DEFAULT memory is written by the GPU or through
// UpdateSubresource, IMMUTABLE must get its data at creation, DYNAMIC is mapped by the CPU for
// writing, and STAGING is for copies and CPU access and takes no bind flags. A zeroed descriptor
// means DEFAULT.
enum D3D11_USAGE : int32_t
{
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3
};

// Bits to combine in BindFlags. A view can be made only of a resource created with the matching
// bit, so later uses have to be known at creation. Direct3D 11 does not let CONSTANT_BUFFER be
// combined with another bit.
enum D3D11_BIND_FLAG : uint32_t
{
    D3D11_BIND_VERTEX_BUFFER = 0x1,
    D3D11_BIND_INDEX_BUFFER = 0x2,
    D3D11_BIND_CONSTANT_BUFFER = 0x4,
    D3D11_BIND_SHADER_RESOURCE = 0x8,
    D3D11_BIND_STREAM_OUTPUT = 0x10,
    D3D11_BIND_RENDER_TARGET = 0x20,
    D3D11_BIND_DEPTH_STENCIL = 0x40,
    D3D11_BIND_UNORDERED_ACCESS = 0x80
};

// Has to agree with the usage: DYNAMIC takes WRITE alone, STAGING takes either bit or both, and
// IMMUTABLE takes none.
enum D3D11_CPU_ACCESS_FLAG : uint32_t
{
    D3D11_CPU_ACCESS_WRITE = 0x10000,
    D3D11_CPU_ACCESS_READ = 0x20000
};

// Several bits bring conditions of their own. GENERATE_MIPS needs the render-target and
// shader-resource bind bits together, TEXTURECUBE needs a 2D texture whose array size is a
// multiple of six, and a buffer is either STRUCTURED or open to raw views, not both.
enum D3D11_RESOURCE_MISC_FLAG : uint32_t
{
    D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1,
    D3D11_RESOURCE_MISC_SHARED = 0x2,
    D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4,
    D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS = 0x10,
    D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS = 0x20,
    D3D11_RESOURCE_MISC_BUFFER_STRUCTURED = 0x40,
    D3D11_RESOURCE_MISC_GDI_COMPATIBLE = 0x200,
    D3D11_RESOURCE_MISC_TILE_POOL = 0x20000,
    D3D11_RESOURCE_MISC_TILED = 0x40000
};

enum D3D11_RESOURCE_DIMENSION : int32_t
{
    D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D11_RESOURCE_DIMENSION_BUFFER = 1,
    D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4
};

// Compare these with ==, not with a bit test. READ_WRITE happens to equal READ | WRITE, but
// WRITE_NO_OVERWRITE is 5, and 5 & D3D11_MAP_READ is non-zero although that mode gives no read
// access.
enum D3D11_MAP : int32_t
{
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5
};

// Turns a wait for the GPU into an immediate DXGI_ERROR_WAS_STILL_DRAWING, so the caller must be
// ready to try again. Direct3D 11 does not accept it with the discard and no-overwrite modes,
// which have no wait to skip.
enum D3D11_MAP_FLAG : uint32_t
{
    D3D11_MAP_FLAG_DO_NOT_WAIT = 0x100000
};

enum D3D11_CLEAR_FLAG : uint32_t
{
    D3D11_CLEAR_DEPTH = 0x1,
    D3D11_CLEAR_STENCIL = 0x2
};

// BUFFER covers typed and structured buffers; BUFFEREX is the kind that carries a flags field and
// so can ask for a raw view.
enum D3D11_SRV_DIMENSION : int32_t
{
    D3D11_SRV_DIMENSION_UNKNOWN = 0,
    D3D11_SRV_DIMENSION_BUFFER = 1,
    D3D11_SRV_DIMENSION_TEXTURE1D = 2,
    D3D11_SRV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_SRV_DIMENSION_TEXTURE2D = 4,
    D3D11_SRV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_SRV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_SRV_DIMENSION_TEXTURE3D = 8,
    D3D11_SRV_DIMENSION_TEXTURECUBE = 9,
    D3D11_SRV_DIMENSION_TEXTURECUBEARRAY = 10,
    D3D11_SRV_DIMENSION_BUFFEREX = 11
};

enum D3D11_RTV_DIMENSION : int32_t
{
    D3D11_RTV_DIMENSION_UNKNOWN = 0,
    D3D11_RTV_DIMENSION_BUFFER = 1,
    D3D11_RTV_DIMENSION_TEXTURE1D = 2,
    D3D11_RTV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_RTV_DIMENSION_TEXTURE2D = 4,
    D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_RTV_DIMENSION_TEXTURE3D = 8
};

// With no buffer entry the numbers sit one lower than in the other view enumerations: TEXTURE2D is
// 3 here and 4 for shader-resource, render-target and unordered-access views. Converting from one
// to another takes a switch, not a cast.
enum D3D11_DSV_DIMENSION : int32_t
{
    D3D11_DSV_DIMENSION_UNKNOWN = 0,
    D3D11_DSV_DIMENSION_TEXTURE1D = 1,
    D3D11_DSV_DIMENSION_TEXTURE1DARRAY = 2,
    D3D11_DSV_DIMENSION_TEXTURE2D = 3,
    D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4,
    D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
    D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY = 6
};

// 6 and 7 are left out: they are the multisampled kinds in the render-target enumeration, and an
// unordered-access view has none. TEXTURE3D thus keeps the value 8 in both.
enum D3D11_UAV_DIMENSION : int32_t
{
    D3D11_UAV_DIMENSION_UNKNOWN = 0,
    D3D11_UAV_DIMENSION_BUFFER = 1,
    D3D11_UAV_DIMENSION_TEXTURE1D = 2,
    D3D11_UAV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_UAV_DIMENSION_TEXTURE2D = 4,
    D3D11_UAV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_UAV_DIMENSION_TEXTURE3D = 8
};

// RAW needs a buffer made with D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS and a view format of
// R32_TYPELESS. APPEND and COUNTER need a structured buffer, because they attach a hidden element
// counter to the view.
enum D3D11_BUFFER_UAV_FLAG : uint32_t
{
    D3D11_BUFFER_UAV_FLAG_RAW = 0x1,
    D3D11_BUFFER_UAV_FLAG_APPEND = 0x2,
    D3D11_BUFFER_UAV_FLAG_COUNTER = 0x4
};

// In the pixel stage these slots are shared with the render targets. With 2 targets bound the
// views start at slot 2, which leaves slots 2 to 7, six views.
#define D3D11_PS_CS_UAV_REGISTER_COUNT 8u

// A depth view with the read-only bits can stay bound for testing while a shader-resource view
// reads the same texture. Without them the two bindings conflict.
enum D3D11_DSV_FLAG : uint32_t
{
    D3D11_DSV_READ_ONLY_DEPTH = 0x1,
    D3D11_DSV_READ_ONLY_STENCIL = 0x2
};

// Zero is not a factor, so a zeroed descriptor is invalid even where blending is off in spirit but
// its fields are checked. The numbers jump from 11 to 14, so a table indexed by the raw value
// needs 20 entries, with 0, 12 and 13 unused.
enum D3D11_BLEND : int32_t
{
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_COLOR = 3,
    D3D11_BLEND_INV_SRC_COLOR = 4,
    D3D11_BLEND_SRC_ALPHA = 5,
    D3D11_BLEND_INV_SRC_ALPHA = 6,
    D3D11_BLEND_DEST_ALPHA = 7,
    D3D11_BLEND_INV_DEST_ALPHA = 8,
    D3D11_BLEND_DEST_COLOR = 9,
    D3D11_BLEND_INV_DEST_COLOR = 10,
    D3D11_BLEND_SRC_ALPHA_SAT = 11,
    D3D11_BLEND_BLEND_FACTOR = 14,
    D3D11_BLEND_INV_BLEND_FACTOR = 15,
    D3D11_BLEND_SRC1_COLOR = 16,
    D3D11_BLEND_INV_SRC1_COLOR = 17,
    D3D11_BLEND_SRC1_ALPHA = 18,
    D3D11_BLEND_INV_SRC1_ALPHA = 19
};

enum D3D11_BLEND_OP : int32_t
{
    D3D11_BLEND_OP_ADD = 1,
    D3D11_BLEND_OP_SUBTRACT = 2,
    D3D11_BLEND_OP_REV_SUBTRACT = 3,
    D3D11_BLEND_OP_MIN = 4,
    D3D11_BLEND_OP_MAX = 5
};

// One bit a channel: red 1, green 2, blue 4, alpha 8. To write colour and keep the stored alpha,
// use 0x7.
#define D3D11_COLOR_WRITE_ENABLE_ALL 0xfu

enum D3D11_COMPARISON_FUNC : int32_t
{
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS = 2,
    D3D11_COMPARISON_EQUAL = 3,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_GREATER = 5,
    D3D11_COMPARISON_NOT_EQUAL = 6,
    D3D11_COMPARISON_GREATER_EQUAL = 7,
    D3D11_COMPARISON_ALWAYS = 8
};

enum D3D11_DEPTH_WRITE_MASK : int32_t
{
    D3D11_DEPTH_WRITE_MASK_ZERO = 0,
    D3D11_DEPTH_WRITE_MASK_ALL = 1
};

// The _SAT forms stop at the ends and the plain ones wrap: at 255 INCR_SAT stays at 255 and INCR
// gives 0; at 0 DECR_SAT stays at 0 and DECR gives 255.
enum D3D11_STENCIL_OP : int32_t
{
    D3D11_STENCIL_OP_KEEP = 1,
    D3D11_STENCIL_OP_ZERO = 2,
    D3D11_STENCIL_OP_REPLACE = 3,
    D3D11_STENCIL_OP_INCR_SAT = 4,
    D3D11_STENCIL_OP_DECR_SAT = 5,
    D3D11_STENCIL_OP_INVERT = 6,
    D3D11_STENCIL_OP_INCR = 7,
    D3D11_STENCIL_OP_DECR = 8
};

// Starts at 2, and D3D11_CULL_MODE at 1, so a zeroed rasterizer descriptor is not valid; both
// fields have to be set.
enum D3D11_FILL_MODE : int32_t
{
    D3D11_FILL_WIREFRAME = 2,
    D3D11_FILL_SOLID = 3
};

enum D3D11_CULL_MODE : int32_t
{
    D3D11_CULL_NONE = 1,
    D3D11_CULL_FRONT = 2,
    D3D11_CULL_BACK = 3
};

// Values are sums of bits: 0x1 linear between levels, 0x4 linear magnification, 0x10 linear
// minification, 0x40 anisotropic, 0x80 comparison. COMPARISON_MIN_MAG_MIP_LINEAR is 0x80 + 0x10 +
// 0x4 + 0x1 = 0x95, and adding 0x40 gives the anisotropic 0xd5.
enum D3D11_FILTER : int32_t
{
    D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR = 0x1,
    D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x4,
    D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR = 0x5,
    D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT = 0x10,
    D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x11,
    D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
    D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
    D3D11_FILTER_ANISOTROPIC = 0x55,
    D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT = 0x80,
    D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT = 0x94,
    D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR = 0x95,
    D3D11_FILTER_COMPARISON_ANISOTROPIC = 0xd5
};

// At a coordinate of 1.25, WRAP samples 0.25, MIRROR 0.75 and CLAMP the edge at 1, while BORDER
// returns the sampler's BorderColor. Zero is not a mode, so all three address fields need a value.
enum D3D11_TEXTURE_ADDRESS_MODE : int32_t
{
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_MIRROR = 2,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
    D3D11_TEXTURE_ADDRESS_BORDER = 4,
    D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5
};

enum D3D11_INPUT_CLASSIFICATION : int32_t
{
    D3D11_INPUT_PER_VERTEX_DATA = 0,
    D3D11_INPUT_PER_INSTANCE_DATA = 1
};
// Given as AlignedByteOffset, it puts an element right after the one before it in the same slot,
// with padding where the format needs it. After a 12-byte element at 0, the next 4-byte-aligned
// one lands at 12.
#define D3D11_APPEND_ALIGNED_ELEMENT 0xffffffffu

// EVENT and TIMESTAMP mark a single point and take End alone. OCCLUSION and TIMESTAMP_DISJOINT
// measure a span, so they need Begin before End.
enum D3D11_QUERY : int32_t
{
    D3D11_QUERY_EVENT = 0,
    D3D11_QUERY_OCCLUSION = 1,
    D3D11_QUERY_TIMESTAMP = 2,
    D3D11_QUERY_TIMESTAMP_DISJOINT = 3
};

// With this flag GetData does not submit recorded work. A loop that polls with it can spin without
// end if nothing else flushes the commands the query waits for.
enum D3D11_ASYNC_GETDATA_FLAG : uint32_t
{
    D3D11_ASYNC_GETDATA_DONOTFLUSH = 0x1
};

// An alias and not a second enumeration, so a value needs no cast on its way to code that takes
// D3D_PRIMITIVE_TOPOLOGY. Topologies with no D3D11_ constant below, such as patch lists, are
// passed under their D3D_ names.
typedef D3D_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY;
constexpr D3D_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
constexpr D3D_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = D3D_PRIMITIVE_TOPOLOGY_POINTLIST;
constexpr D3D_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY_LINELIST = D3D_PRIMITIVE_TOPOLOGY_LINELIST;
constexpr D3D_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = D3D_PRIMITIVE_TOPOLOGY_LINESTRIP;
constexpr D3D_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
constexpr D3D_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;

// In calls that take a first slot and a count, first + count must not go past the limit: with 14
// constant buffer slots, first 12 allows a count of at most 2.
#define D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT 14u
#define D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT 128u
#define D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT 16u
#define D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT 32u
// The blend descriptors hold this many RenderTarget entries, written there as a plain 8; the two
// must stay equal.
#define D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT 8u
#define D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE 16u

#define D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION 16384u
// Follows from the largest side: 16384 is 2 to the 14th, and halving it down to 1 gives 14 + 1 =
// 15 levels.
#define D3D11_REQ_MIP_LEVELS 15u

#define D3D11_SO_BUFFER_SLOT_COUNT 4u
#define D3D11_SO_STREAM_COUNT 4u
#define D3D11_SO_OUTPUT_COMPONENT_COUNT 128u
// Passed as rasterizedStream when the primitives are only to be captured: no stream then goes on
// to the rasterizer. Zero would not do, as it names stream 0.
#define D3D11_SO_NO_RASTERIZED_STREAM 0xffffffffu

// DXGI's answer to a Map that would wait, when told not to.
#define DXGI_ERROR_WAS_STILL_DRAWING _HRESULT_TYPEDEF_(0x887A000A)

struct D3D11_BUFFER_DESC
{
    // A constant buffer's size must be a multiple of 16, so 20 bytes of data need a width of 32.
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    // Matters for a buffer made with D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, where it is the size
    // of one element and must be a multiple of 4.
    UINT StructureByteStride;
};

struct D3D11_TEXTURE2D_DESC
{
    UINT Width;
    UINT Height;
    // Zero asks for the full chain down to one texel. The longer side decides: 256 x 64 gives 9
    // levels, from 256 to 1.
    UINT MipLevels;
    // Counts faces for a cube texture, so a single cube has 6 and an array of two has 12.
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

// Has no SampleDesc, because a 1D texture cannot be multisampled.
struct D3D11_TEXTURE1D_DESC
{
    UINT Width;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

struct D3D11_TEXTURE3D_DESC
{
    UINT Width;
    UINT Height;
    // Halves from level to level like the other sides, unlike an array size: 32 deep is 16 at
    // level 1. A 3D texture has no array slices, so its subresource index is simply the level.
    UINT Depth;
    UINT MipLevels;
    DXGI_FORMAT Format;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

// Creation takes one of these for each subresource, with the levels of a slice together: index =
// level + slice * level count. With 4 levels, level 1 of slice 2 is entry 1 + 2 * 4 = 9.
struct D3D11_SUBRESOURCE_DATA
{
    const void* pSysMem;
    // Bytes from one row to the next, and in block-compressed formats a row is a row of blocks: a
    // BC1 texture 64 texels wide has 16 blocks of 8 bytes, a pitch of at least 128.
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

// RowPitch can be larger than a row of texels, so step by it and not by width times texel size.
// The pointer holds only until Unmap, and after a discard the old contents must be taken as lost.
struct D3D11_MAPPED_SUBRESOURCE
{
    void* pData;
    UINT RowPitch;
    UINT DepthPitch;
};

// Right, bottom and back are exclusive: left 0 and right 16 cover 16 texels, and equal edges make
// an empty box. For a buffer, left and right are bytes, top and front are 0, and bottom and back
// are 1; leaving those at 0 would make the box empty.
struct D3D11_BOX
{
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

// Both fields count elements, not bytes. With a 16-byte element, FirstElement 4 starts at byte 64.
struct D3D11_BUFFER_SRV
{
    UINT FirstElement;
    UINT NumElements;
};
struct D3D11_BUFFEREX_SRV
{
    UINT FirstElement;
    UINT NumElements;
    // With D3D11_BUFFEREX_SRV_FLAG_RAW the elements are 4-byte words, so byte 64 is FirstElement
    // 16.
    UINT Flags;
};
#define D3D11_BUFFEREX_SRV_FLAG_RAW 0x1u
// MostDetailedMip becomes level 0 for the shader. A MipLevels of 0xffffffff takes the rest of the
// chain: from level 2 of 9 that is 7 levels. The other shader-resource structs with this pair use
// it alike.
struct D3D11_TEX1D_SRV
{
    UINT MostDetailedMip;
    UINT MipLevels;
};
struct D3D11_TEX1D_ARRAY_SRV
{
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT FirstArraySlice;
    UINT ArraySize;
};
struct D3D11_TEX3D_SRV
{
    UINT MostDetailedMip;
    UINT MipLevels;
};
struct D3D11_TEXCUBE_SRV
{
    UINT MostDetailedMip;
    UINT MipLevels;
};
// Mixes two units: First2DArrayFace counts 2D slices and NumCubes counts whole cubes. The second
// cube alone is face 6 with a count of 1.
struct D3D11_TEXCUBE_ARRAY_SRV
{
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT First2DArrayFace;
    UINT NumCubes;
};
struct D3D11_TEX2D_SRV
{
    UINT MostDetailedMip;
    UINT MipLevels;
};
struct D3D11_TEX2D_ARRAY_SRV
{
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT FirstArraySlice;
    UINT ArraySize;
};
// A multisampled texture has a single level, so there is nothing to choose; the field only keeps
// the struct from being empty.
struct D3D11_TEX2DMS_SRV
{
    UINT UnusedField_NothingToDefine;
};
// ViewDimension tells which union member is read. The members share memory, so setting another one
// overwrites the first. Format may differ from the resource's when the resource is typeless, and
// must then name a concrete type; passing no descriptor takes the resource's own format and its
// whole extent.
struct D3D11_SHADER_RESOURCE_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D11_SRV_DIMENSION ViewDimension;
    union
    {
        D3D11_BUFFER_SRV Buffer;
        D3D11_TEX1D_SRV Texture1D;
        D3D11_TEX1D_ARRAY_SRV Texture1DArray;
        D3D11_TEX2D_SRV Texture2D;
        D3D11_TEX2D_ARRAY_SRV Texture2DArray;
        D3D11_TEX2DMS_SRV Texture2DMS;
        D3D11_TEX3D_SRV Texture3D;
        D3D11_TEXCUBE_SRV TextureCube;
        D3D11_TEXCUBE_ARRAY_SRV TextureCubeArray;
        D3D11_BUFFEREX_SRV BufferEx;
    };
};

struct D3D11_TEX2D_RTV
{
    UINT MipSlice;
};
struct D3D11_TEX2D_ARRAY_RTV
{
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
// W slices are the depth slices of the chosen level, not of level 0: a texture 32 deep has slices
// 0 to 15 at MipSlice 1.
struct D3D11_TEX3D_RTV
{
    UINT MipSlice;
    UINT FirstWSlice;
    UINT WSize;
};
// The union holds members for 2D, 2D array and 3D targets. A multisampled 2D target needs none,
// since its only level is the whole choice.
struct D3D11_RENDER_TARGET_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D11_RTV_DIMENSION ViewDimension;
    union
    {
        D3D11_TEX2D_RTV Texture2D;
        D3D11_TEX2D_ARRAY_RTV Texture2DArray;
        D3D11_TEX3D_RTV Texture3D;
    };
};

struct D3D11_TEX2D_DSV
{
    UINT MipSlice;
};
struct D3D11_TEX2D_ARRAY_DSV
{
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
// A depth texture that is also sampled is created typeless and given one format per view:
// R24G8_TYPELESS is seen as D24_UNORM_S8_UINT here and as R24_UNORM_X8_TYPELESS in the
// shader-resource view.
struct D3D11_DEPTH_STENCIL_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D11_DSV_DIMENSION ViewDimension;
    // Takes D3D11_DSV_FLAG bits, and 0 gives a writable view. It sits before the union, unlike the
    // flags of a buffer view, so it applies whatever the dimension.
    UINT Flags;
    union
    {
        D3D11_TEX2D_DSV Texture2D;
        D3D11_TEX2D_ARRAY_DSV Texture2DArray;
    };
};

// The output is source * SrcBlend, combined by BlendOp with destination * DestBlend. With
// SRC_ALPHA and INV_SRC_ALPHA, a source of 1.0 at alpha 0.25 over 0.4 gives 0.25 + 0.3 = 0.55. The
// alpha fields do the same for alpha and do not take the _COLOR factors.
struct D3D11_RENDER_TARGET_BLEND_DESC
{
    BOOL BlendEnable;
    D3D11_BLEND SrcBlend;
    D3D11_BLEND DestBlend;
    D3D11_BLEND_OP BlendOp;
    D3D11_BLEND SrcBlendAlpha;
    D3D11_BLEND DestBlendAlpha;
    D3D11_BLEND_OP BlendOpAlpha;
    UINT8 RenderTargetWriteMask;
};
struct D3D11_BLEND_DESC
{
    BOOL AlphaToCoverageEnable;
    // When false, entry 0 of RenderTarget serves all eight targets and the others are ignored, so
    // filling entry 1 alone has no effect.
    BOOL IndependentBlendEnable;
    D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

// Bitwise operations between the output and the stored value, used in place of blending. Zero is
// CLEAR and not a neutral choice, so a zeroed field changes the target once LogicOpEnable is set;
// NOOP keeps it.
enum D3D11_LOGIC_OP : int32_t
{
    D3D11_LOGIC_OP_CLEAR = 0,
    D3D11_LOGIC_OP_SET = 1,
    D3D11_LOGIC_OP_COPY = 2,
    D3D11_LOGIC_OP_COPY_INVERTED = 3,
    D3D11_LOGIC_OP_NOOP = 4,
    D3D11_LOGIC_OP_INVERT = 5,
    D3D11_LOGIC_OP_AND = 6,
    D3D11_LOGIC_OP_NAND = 7,
    D3D11_LOGIC_OP_OR = 8,
    D3D11_LOGIC_OP_NOR = 9,
    D3D11_LOGIC_OP_XOR = 10,
    D3D11_LOGIC_OP_EQUIV = 11,
    D3D11_LOGIC_OP_AND_REVERSE = 12,
    D3D11_LOGIC_OP_AND_INVERTED = 13,
    D3D11_LOGIC_OP_OR_REVERSE = 14,
    D3D11_LOGIC_OP_OR_INVERTED = 15
};
// The two logic fields stand in the middle, so this is not the older struct with a tail:
// converting means copying field by field. BlendEnable and LogicOpEnable must not both be set on a
// target.
struct D3D11_RENDER_TARGET_BLEND_DESC1
{
    BOOL BlendEnable;
    BOOL LogicOpEnable;
    D3D11_BLEND SrcBlend;
    D3D11_BLEND DestBlend;
    D3D11_BLEND_OP BlendOp;
    D3D11_BLEND SrcBlendAlpha;
    D3D11_BLEND DestBlendAlpha;
    D3D11_BLEND_OP BlendOpAlpha;
    D3D11_LOGIC_OP LogicOp;
    UINT8 RenderTargetWriteMask;
};
struct D3D11_BLEND_DESC1
{
    BOOL AlphaToCoverageEnable;
    BOOL IndependentBlendEnable;
    D3D11_RENDER_TARGET_BLEND_DESC1 RenderTarget[8];
};

// One of the three operations runs for each sample: StencilFailOp if the stencil test fails,
// StencilDepthFailOp if it passes and the depth test fails, StencilPassOp if both pass.
struct D3D11_DEPTH_STENCILOP_DESC
{
    D3D11_STENCIL_OP StencilFailOp;
    D3D11_STENCIL_OP StencilDepthFailOp;
    D3D11_STENCIL_OP StencilPassOp;
    D3D11_COMPARISON_FUNC StencilFunc;
};
struct D3D11_DEPTH_STENCIL_DESC
{
    // Switches off the test and the depth writes together. To write depth without rejecting
    // anything, leave it on with D3D11_COMPARISON_ALWAYS.
    BOOL DepthEnable;
    D3D11_DEPTH_WRITE_MASK DepthWriteMask;
    D3D11_COMPARISON_FUNC DepthFunc;
    BOOL StencilEnable;
    // ANDed with the reference and the stored value before they are compared: under mask 0x0f,
    // 0x13 and 0x03 count as equal. The write mask separately limits which stored bits may change.
    UINT8 StencilReadMask;
    UINT8 StencilWriteMask;
    D3D11_DEPTH_STENCILOP_DESC FrontFace;
    D3D11_DEPTH_STENCILOP_DESC BackFace;
};

struct D3D11_RASTERIZER_DESC
{
    D3D11_FILL_MODE FillMode;
    D3D11_CULL_MODE CullMode;
    // False makes triangles that appear clockwise the front ones. It decides what CullMode removes
    // and also which of FrontFace and BackFace the stencil test uses.
    BOOL FrontCounterClockwise;
    // An integer number of depth steps, not a distance: its effect depends on the depth format.
    // SlopeScaledDepthBias adds to it in proportion to the triangle's slope, and a non-zero
    // DepthBiasClamp limits the sum.
    INT DepthBias;
    FLOAT DepthBiasClamp;
    FLOAT SlopeScaledDepthBias;
    BOOL DepthClipEnable;
    BOOL ScissorEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
};

struct D3D11_SAMPLER_DESC
{
    D3D11_FILTER Filter;
    D3D11_TEXTURE_ADDRESS_MODE AddressU;
    D3D11_TEXTURE_ADDRESS_MODE AddressV;
    D3D11_TEXTURE_ADDRESS_MODE AddressW;
    FLOAT MipLODBias;
    // Read with the anisotropic filters, where it runs from 1 to 16; ComparisonFunc likewise
    // matters only with a comparison filter.
    UINT MaxAnisotropy;
    D3D11_COMPARISON_FUNC ComparisonFunc;
    FLOAT BorderColor[4];
    FLOAT MinLOD;
    // A zeroed descriptor leaves this at 0, which holds sampling to the most detailed level of the
    // view. Use a large value to let the whole chain take part.
    FLOAT MaxLOD;
};

struct D3D11_INPUT_ELEMENT_DESC
{
    // Matched with the vertex program's input signature together with SemanticIndex, so an input
    // written TEXCOORD3 is the name "TEXCOORD" and index 3. Case does not matter in the match.
    LPCSTR SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    UINT AlignedByteOffset;
    D3D11_INPUT_CLASSIFICATION InputSlotClass;
    // Must be 0 for per-vertex data. For per-instance data it is the number of instances that
    // share one element: at 2, instances 0 and 1 read element 0 and instances 2 and 3 read element
    // 1.
    UINT InstanceDataStepRate;
};

// Depth is mapped into MinDepth to MaxDepth, within 0 to 1. A zeroed MaxDepth squeezes all
// geometry onto depth 0, so the usual 0 and 1 have to be written out.
struct D3D11_VIEWPORT
{
    FLOAT TopLeftX;
    FLOAT TopLeftY;
    FLOAT Width;
    FLOAT Height;
    FLOAT MinDepth;
    FLOAT MaxDepth;
};
typedef RECT D3D11_RECT;

struct D3D11_QUERY_DESC
{
    D3D11_QUERY Query;
    UINT MiscFlags;
};
// Timestamps taken between the query's Begin and End are usable only if Disjoint is false. Their
// difference divided by Frequency is then in seconds: 50,000 ticks at 25,000,000 a second are 2
// ms.
struct D3D11_QUERY_DATA_TIMESTAMP_DISJOINT
{
    UINT64 Frequency;
    BOOL Disjoint;
};

struct D3D11_BUFFER_UAV
{
    UINT FirstElement;
    UINT NumElements;
    UINT Flags;
};
struct D3D11_TEX2D_UAV
{
    UINT MipSlice;
};
struct D3D11_TEX2D_ARRAY_UAV
{
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
struct D3D11_TEX3D_UAV
{
    UINT MipSlice;
    UINT FirstWSlice;
    UINT WSize;
};
// Unlike a shader-resource view this reaches one level only, so a pass that writes a whole chain
// needs a view per level. The union offers buffer, 2D, 2D array and 3D.
struct D3D11_UNORDERED_ACCESS_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D11_UAV_DIMENSION ViewDimension;
    union
    {
        D3D11_BUFFER_UAV Buffer;
        D3D11_TEX2D_UAV Texture2D;
        D3D11_TEX2D_ARRAY_UAV Texture2DArray;
        D3D11_TEX3D_UAV Texture3D;
    };
};

// Entries are laid out in their buffer in the order given, without padding, so the order fixes the
// offsets a later reader must use. StartComponent 1 with ComponentCount 3 takes y, z and w; the
// two may not add up to more than 4.
struct D3D11_SO_DECLARATION_ENTRY
{
    UINT Stream;
    LPCSTR SemanticName; // null: a gap of ComponentCount components
    UINT SemanticIndex;
    BYTE StartComponent;
    BYTE ComponentCount;
    BYTE OutputSlot;
};

// The value tells CheckFeatureSupport which record data points at, and size must be that record's
// size. Records are declared here for THREADING, DOUBLES, D3D10_X_HARDWARE_OPTIONS, D3D11_OPTIONS
// and D3D11_OPTIONS1.
enum D3D11_FEATURE : int32_t
{
    D3D11_FEATURE_THREADING = 0,
    D3D11_FEATURE_DOUBLES = 1,
    D3D11_FEATURE_FORMAT_SUPPORT = 2,
    D3D11_FEATURE_FORMAT_SUPPORT2 = 3,
    D3D11_FEATURE_D3D10_X_HARDWARE_OPTIONS = 4,
    D3D11_FEATURE_D3D11_OPTIONS = 5,
    D3D11_FEATURE_ARCHITECTURE_INFO = 6,
    D3D11_FEATURE_D3D9_OPTIONS = 7,
    D3D11_FEATURE_SHADER_MIN_PRECISION_SUPPORT = 8,
    D3D11_FEATURE_D3D9_SHADOW_SUPPORT = 9,
    D3D11_FEATURE_D3D11_OPTIONS1 = 10
};
struct D3D11_FEATURE_DATA_THREADING
{
    BOOL DriverConcurrentCreates;
    BOOL DriverCommandLists;
};
struct D3D11_FEATURE_DATA_DOUBLES
{
    BOOL DoublePrecisionFloatShaderOps;
};
struct D3D11_FEATURE_DATA_D3D10_X_HARDWARE_OPTIONS
{
    BOOL ComputeShaders_Plus_RawAndStructuredBuffers_Via_Shader_4_x;
};
struct D3D11_FEATURE_DATA_D3D11_OPTIONS
{
    BOOL OutputMergerLogicOp;
    BOOL UAVOnlyRenderingForcedSampleCount;
    BOOL DiscardAPIsSeenByDriver;
    BOOL FlagsForUpdateAndCopySeenByDriver;
    BOOL ClearView;
    BOOL CopyWithOverlap;
    BOOL ConstantBufferPartialUpdate;
    BOOL ConstantBufferOffsetting;
    BOOL MapNoOverwriteOnDynamicConstantBuffer;
    BOOL MapNoOverwriteOnDynamicBufferSRV;
    BOOL MultisampleRTVWithForcedSampleCountOne;
    BOOL SAD4ShaderInstructions;
    BOOL ExtendedDoublesShaderInstructions;
    BOOL ExtendedResourceSharing;
};
enum D3D11_TILED_RESOURCES_TIER : int32_t
{
    D3D11_TILED_RESOURCES_NOT_SUPPORTED = 0,
    D3D11_TILED_RESOURCES_TIER_1 = 1,
    D3D11_TILED_RESOURCES_TIER_2 = 2
};
struct D3D11_FEATURE_DATA_D3D11_OPTIONS1
{
    D3D11_TILED_RESOURCES_TIER TiledResourcesTier;
    BOOL MinMaxFiltering;
    BOOL ClearViewAlsoSupportsDepthOnlyFormats;
    BOOL MapOnDefaultBuffers;
};

// Tiled resources: 64 KB tiles of a tiled texture, backed by the tiles of
// a tile pool buffer.
#define D3D11_2_TILED_RESOURCE_TILE_SIZE_IN_BYTES 65536u
// X, Y and Z count tiles within the subresource, not texels. A 2D texture of 4-byte texels has
// tiles of 128 x 128 (128 * 128 * 4 = 65536), so texel (300, 140) lies in tile (2, 1).
struct D3D11_TILED_RESOURCE_COORDINATE
{
    UINT X;
    UINT Y;
    UINT Z;
    UINT Subresource;
};
// With bUseBox set, the region is a box of Width x Height x Depth tiles and NumTiles must equal
// the product: 8 for 4 x 2 x 1. Without it, NumTiles tiles are taken in order, row after row, and
// can run on into the next subresource.
struct D3D11_TILE_REGION_SIZE
{
    UINT NumTiles;
    BOOL bUseBox;
    UINT Width;
    UINT16 Height;
    UINT16 Depth;
};
struct D3D11_SUBRESOURCE_TILING
{
    UINT WidthInTiles;
    UINT16 HeightInTiles;
    UINT16 DepthInTiles;
    UINT StartTileIndexInOverallResource;
};
// Stands in StartTileIndexInOverallResource for a subresource that belongs to the packed levels,
// which has no tiles of its own to index. Test for it before using the number.
#define D3D11_PACKED_TILE 0xffffffffu
struct D3D11_TILE_SHAPE
{
    UINT WidthInTexels;
    UINT HeightInTexels;
    UINT DepthInTexels;
};
// Standard and packed levels together make up the texture's level count. The packed ones are
// mapped as one group of NumTilesForPackedMips tiles, beginning at
// StartTileIndexInOverallResource.
struct D3D11_PACKED_MIP_DESC
{
    UINT8 NumStandardMips;
    UINT8 NumPackedMips;
    UINT NumTilesForPackedMips;
    UINT StartTileIndexInOverallResource;
};
// Direct3D 11 takes one of these values per range, or 0 for consecutive pool tiles. From offset 5
// with a count of 3, 0 maps tiles 5, 6 and 7, while REUSE_SINGLE_TILE maps tile 5 three times.
// NULL removes the mapping; SKIP leaves the old one as it is.
enum D3D11_TILE_RANGE_FLAG : uint32_t
{
    D3D11_TILE_RANGE_NULL = 0x1,
    D3D11_TILE_RANGE_SKIP = 0x2,
    D3D11_TILE_RANGE_REUSE_SINGLE_TILE = 0x4
};
enum D3D11_TILE_MAPPING_FLAG : uint32_t
{
    D3D11_TILE_MAPPING_NO_OVERWRITE = 0x1
};
enum D3D11_TILE_COPY_FLAG : uint32_t
{
    D3D11_TILE_COPY_NO_OVERWRITE = 0x1,
    D3D11_TILE_COPY_LINEAR_BUFFER_TO_SWIZZLED_TILED_RESOURCE = 0x2,
    D3D11_TILE_COPY_SWIZZLED_TILED_RESOURCE_TO_LINEAR_BUFFER = 0x4
};
enum D3D11_CHECK_MULTISAMPLE_QUALITY_LEVELS_FLAG : uint32_t
{
    D3D11_CHECK_MULTISAMPLE_QUALITY_LEVELS_TILED_RESOURCE = 0x1
};
// NO_OVERWRITE is the caller's promise not to touch data that the GPU may still use, and DISCARD
// gives up the old contents. They are alternatives and do not combine.
enum D3D11_COPY_FLAGS : uint32_t
{
    D3D11_COPY_NO_OVERWRITE = 0x1,
    D3D11_COPY_DISCARD = 0x2
};

// Needed ahead of the definitions: GetDevice below takes an ID3D11Device, which can be defined
// only after the objects it creates. The two class types stay incomplete in this header, so code
// using it can pass pointers to them but not call through them.
struct ID3D11Device;
struct ID3D11ClassLinkage;
struct ID3D11ClassInstance;

// In Direct3D 11 GetDevice adds a reference to what it hands out, so the caller must release it.
// The size of GetPrivateData is read as the room at data and written back as the size of the
// stored item.
MIDL_INTERFACE("1841e5c8-16b0-489b-bcc8-44cfb0d5deae")
ID3D11DeviceChild : public IUnknown
{
    virtual void STDMETHODCALLTYPE GetDevice(ID3D11Device * *device) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT * size, void* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* object) = 0;
};

// GetType tells which derived interface a plain resource pointer may be cast to, with no
// QueryInterface and no extra reference.
MIDL_INTERFACE("dc8e63f3-d12b-4952-b47b-5e45026a862d")
ID3D11Resource : public ID3D11DeviceChild { virtual void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION * dimension) = 0; };

MIDL_INTERFACE("48570b85-d1ee-4fcd-a250-eb350722b037")
ID3D11Buffer : public ID3D11Resource { virtual void STDMETHODCALLTYPE GetDesc(D3D11_BUFFER_DESC * desc) = 0; };

MIDL_INTERFACE("f8fb5c27-c6b3-4f75-a4c8-439af2ef564c")
ID3D11Texture1D : public ID3D11Resource { virtual void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE1D_DESC * desc) = 0; };

MIDL_INTERFACE("037e866e-f56d-4357-a8af-9dabbe6e250e")
ID3D11Texture3D : public ID3D11Resource { virtual void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE3D_DESC * desc) = 0; };

MIDL_INTERFACE("6f15aaf2-d208-4e89-9ab4-489535d34f9c")
ID3D11Texture2D : public ID3D11Resource { virtual void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC * desc) = 0; };

// GetResource returns the viewed resource with a reference added; a caller that drops the pointer
// without Release keeps the resource alive.
MIDL_INTERFACE("839d1216-bb2e-412b-b7f4-a9dbebe08ed1")
ID3D11View : public ID3D11DeviceChild { virtual void STDMETHODCALLTYPE GetResource(ID3D11Resource * *resource) = 0; };

MIDL_INTERFACE("b0e06fe0-8192-4e1a-b1ca-36d7414710b2")
ID3D11ShaderResourceView : public ID3D11View { virtual void STDMETHODCALLTYPE GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC * desc) = 0; };

MIDL_INTERFACE("dfdba067-0b8d-4865-875b-d7b4516cc164")
ID3D11RenderTargetView : public ID3D11View { virtual void STDMETHODCALLTYPE GetDesc(D3D11_RENDER_TARGET_VIEW_DESC * desc) = 0; };

MIDL_INTERFACE("9fdac92a-1876-48c3-afad-25b94f84a9b6")
ID3D11DepthStencilView : public ID3D11View { virtual void STDMETHODCALLTYPE GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC * desc) = 0; };

MIDL_INTERFACE("28acf509-7f5c-48f6-8611-f316010a6380")
ID3D11UnorderedAccessView : public ID3D11View { virtual void STDMETHODCALLTYPE GetDesc(D3D11_UNORDERED_ACCESS_VIEW_DESC * desc) = 0; };

// Like the other program interfaces and the input layout, it adds no methods. The separate types
// stop a program from being bound to the wrong stage at compile time, and the separate identifiers
// do the same for QueryInterface.
MIDL_INTERFACE("3b301d64-d678-4289-8897-22f8928b72f3")
ID3D11VertexShader : public ID3D11DeviceChild{};
MIDL_INTERFACE("8e5c6061-628a-4c8e-8264-bbe45cb3d5dd")
ID3D11HullShader : public ID3D11DeviceChild{};
MIDL_INTERFACE("f582c508-0f36-490c-9977-31eece268cfa")
ID3D11DomainShader : public ID3D11DeviceChild{};
MIDL_INTERFACE("38325b96-effb-4022-ba02-2e795b70275c")
ID3D11GeometryShader : public ID3D11DeviceChild{};
MIDL_INTERFACE("ea82e40d-51dc-4f33-93d4-db7c9125ae8c")
ID3D11PixelShader : public ID3D11DeviceChild{};
MIDL_INTERFACE("4f5b196e-c2bd-495e-bd01-1fded38e4969")
ID3D11ComputeShader : public ID3D11DeviceChild{};
MIDL_INTERFACE("e4819ddc-4cf0-4025-bd26-5de82a3e07b7")
ID3D11InputLayout : public ID3D11DeviceChild{};

MIDL_INTERFACE("75b68faa-347d-4159-8f45-a0640f01cd9a")
ID3D11BlendState : public ID3D11DeviceChild { virtual void STDMETHODCALLTYPE GetDesc(D3D11_BLEND_DESC * desc) = 0; };
MIDL_INTERFACE("03823efb-8d8f-4e1c-9aa2-f64bb2cbfdf1")
ID3D11DepthStencilState : public ID3D11DeviceChild { virtual void STDMETHODCALLTYPE GetDesc(D3D11_DEPTH_STENCIL_DESC * desc) = 0; };
MIDL_INTERFACE("9bb4ab81-ab1a-4d8f-b506-fc04200b6ee7")
ID3D11RasterizerState : public ID3D11DeviceChild { virtual void STDMETHODCALLTYPE GetDesc(D3D11_RASTERIZER_DESC * desc) = 0; };
// Derives from the older state, so it can be bound through OMSetBlendState unchanged. GetDesc1 is
// the call that can report the logic fields, for which D3D11_BLEND_DESC has no room.
MIDL_INTERFACE("cc86fabe-da55-401d-85e7-e3c9de2877e9")
ID3D11BlendState1 : public ID3D11BlendState { virtual void STDMETHODCALLTYPE GetDesc1(D3D11_BLEND_DESC1 * desc) = 0; };
MIDL_INTERFACE("da6fea51-564c-4487-9810-f0d0f9b4e3a5")
ID3D11SamplerState : public ID3D11DeviceChild { virtual void STDMETHODCALLTYPE GetDesc(D3D11_SAMPLER_DESC * desc) = 0; };

// GetDataSize gives the bytes GetData writes for this object: a UINT64 for occlusion and timestamp
// queries, a BOOL for an event, and a struct for a disjoint query.
MIDL_INTERFACE("4b35d0cd-1e15-4258-9c98-1b1333f6dd3b")
ID3D11Asynchronous : public ID3D11DeviceChild { virtual UINT STDMETHODCALLTYPE GetDataSize() = 0; };
MIDL_INTERFACE("d6c00747-87b7-425e-b84d-44d108560afd")
ID3D11Query : public ID3D11Asynchronous { virtual void STDMETHODCALLTYPE GetDesc(D3D11_QUERY_DESC * desc) = 0; };

// The methods stand in this header's own order and some of the platform's are absent, so the
// virtual table fits only code compiled against this declaration; moving or inserting a method
// means rebuilding both sides. The stage macro writes the same four setters for six stages, 24 in
// all, and is undefined afterwards. Most calls return nothing, so failures there cannot be
// reported by result; Map and GetData do return one.
MIDL_INTERFACE("c0bfa96c-e089-44fb-8eaf-26f8796190da")
ID3D11DeviceContext : public ID3D11DeviceChild
{
    virtual HRESULT STDMETHODCALLTYPE Map(ID3D11Resource * resource, UINT subresource, D3D11_MAP type, UINT flags,
                                          D3D11_MAPPED_SUBRESOURCE * mapped) = 0;
    virtual void STDMETHODCALLTYPE Unmap(ID3D11Resource * resource, UINT subresource) = 0;
    virtual void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource * destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                                                         ID3D11Resource * source, UINT sourceSubresource, const D3D11_BOX* box) = 0;
    virtual void STDMETHODCALLTYPE CopyResource(ID3D11Resource * destination, ID3D11Resource * source) = 0;
    virtual void STDMETHODCALLTYPE UpdateSubresource(ID3D11Resource * destination, UINT subresource, const D3D11_BOX* box, const void* data,
                                                     UINT rowPitch, UINT depthPitch) = 0;
    virtual void STDMETHODCALLTYPE ClearRenderTargetView(ID3D11RenderTargetView * view, const FLOAT colour[4]) = 0;
    virtual void STDMETHODCALLTYPE ClearDepthStencilView(ID3D11DepthStencilView * view, UINT flags, FLOAT depth, UINT8 stencil) = 0;
    virtual void STDMETHODCALLTYPE Flush() = 0;
#define VELKA_D3D11_STAGE_METHODS(prefix, Shader)                                                                                    \
    virtual void STDMETHODCALLTYPE prefix##SetShader(Shader* shader, ID3D11ClassInstance* const* instances, UINT instanceCount) = 0; \
    virtual void STDMETHODCALLTYPE prefix##SetConstantBuffers(UINT first, UINT count, ID3D11Buffer* const* buffers) = 0;             \
    virtual void STDMETHODCALLTYPE prefix##SetShaderResources(UINT first, UINT count, ID3D11ShaderResourceView* const* views) = 0;   \
    virtual void STDMETHODCALLTYPE prefix##SetSamplers(UINT first, UINT count, ID3D11SamplerState* const* samplers) = 0;
    VELKA_D3D11_STAGE_METHODS(VS, ID3D11VertexShader)
    VELKA_D3D11_STAGE_METHODS(HS, ID3D11HullShader)
    VELKA_D3D11_STAGE_METHODS(DS, ID3D11DomainShader)
    VELKA_D3D11_STAGE_METHODS(GS, ID3D11GeometryShader)
    VELKA_D3D11_STAGE_METHODS(PS, ID3D11PixelShader)
    VELKA_D3D11_STAGE_METHODS(CS, ID3D11ComputeShader)
#undef VELKA_D3D11_STAGE_METHODS
    virtual void STDMETHODCALLTYPE IASetInputLayout(ID3D11InputLayout * layout) = 0;
    virtual void STDMETHODCALLTYPE IASetVertexBuffers(UINT first, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                                      const UINT* offsets) = 0;
    virtual void STDMETHODCALLTYPE IASetIndexBuffer(ID3D11Buffer * buffer, DXGI_FORMAT format, UINT offset) = 0;
    virtual void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;
    virtual void STDMETHODCALLTYPE RSSetState(ID3D11RasterizerState * state) = 0;
    virtual void STDMETHODCALLTYPE RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) = 0;
    virtual void STDMETHODCALLTYPE RSSetScissorRects(UINT count, const D3D11_RECT* rects) = 0;
    virtual void STDMETHODCALLTYPE OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth) = 0;
    virtual void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState * state, const FLOAT factor[4], UINT sampleMask) = 0;
    virtual void STDMETHODCALLTYPE OMSetDepthStencilState(ID3D11DepthStencilState * state, UINT stencilRef) = 0;
    virtual void STDMETHODCALLTYPE Draw(UINT vertexCount, UINT startVertex) = 0;
    virtual void STDMETHODCALLTYPE DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) = 0;
    virtual void STDMETHODCALLTYPE DrawInstanced(UINT vertexCountPerInstance, UINT instanceCount, UINT startVertex, UINT startInstance) = 0;
    virtual void STDMETHODCALLTYPE DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount, UINT startIndex, INT baseVertex,
                                                        UINT startInstance) = 0;
    virtual void STDMETHODCALLTYPE Dispatch(UINT x, UINT y, UINT z) = 0;
    virtual void STDMETHODCALLTYPE Begin(ID3D11Asynchronous * async) = 0;
    virtual void STDMETHODCALLTYPE End(ID3D11Asynchronous * async) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetData(ID3D11Asynchronous * async, void* data, UINT size, UINT flags) = 0;
    virtual void STDMETHODCALLTYPE CSSetUnorderedAccessViews(UINT first, UINT count, ID3D11UnorderedAccessView* const* views,
                                                             const UINT* initialCounts) = 0;
    virtual void STDMETHODCALLTYPE OMSetRenderTargetsAndUnorderedAccessViews(
        UINT targetCount, ID3D11RenderTargetView* const* targets, ID3D11DepthStencilView* depth, UINT firstView, UINT viewCount,
        ID3D11UnorderedAccessView* const* views, const UINT* initialCounts) = 0;
    virtual void STDMETHODCALLTYPE ResolveSubresource(ID3D11Resource * destination, UINT destinationSubresource, ID3D11Resource * source,
                                                      UINT sourceSubresource, DXGI_FORMAT format) = 0;
    virtual void STDMETHODCALLTYPE GenerateMips(ID3D11ShaderResourceView * view) = 0;
    // Offsets in bytes; -1 appends where the buffer's last output ended.
    virtual void STDMETHODCALLTYPE SOSetTargets(UINT count, ID3D11Buffer* const* buffers, const UINT* offsets) = 0;
    // The four UINT arguments of DrawInstanced read from the buffer (made
    // with D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS) at the byte offset.
    virtual void STDMETHODCALLTYPE DrawInstancedIndirect(ID3D11Buffer * arguments, UINT offset) = 0;
};

// Adds copy flags to the two copy and update calls, taken from D3D11_COPY_FLAGS. The discard calls
// tell that the old contents are no longer needed, and ClearView clears only the given rectangles,
// or the whole view when there are none.
MIDL_INTERFACE("bb2c6faa-b5fb-4082-8e6b-388b8cfa90e1")
ID3D11DeviceContext1 : public ID3D11DeviceContext
{
    virtual void STDMETHODCALLTYPE CopySubresourceRegion1(ID3D11Resource * destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                                                          ID3D11Resource * source, UINT sourceSubresource, const D3D11_BOX* box,
                                                          UINT copyFlags) = 0;
    virtual void STDMETHODCALLTYPE UpdateSubresource1(ID3D11Resource * destination, UINT subresource, const D3D11_BOX* box,
                                                      const void* data, UINT rowPitch, UINT depthPitch, UINT copyFlags) = 0;
    virtual void STDMETHODCALLTYPE DiscardResource(ID3D11Resource * resource) = 0;
    virtual void STDMETHODCALLTYPE DiscardView(ID3D11View * view) = 0;
    virtual void STDMETHODCALLTYPE ClearView(ID3D11View * view, const FLOAT colour[4], const D3D11_RECT* rects, UINT rectCount) = 0;
};

// In UpdateTileMappings the regions and the ranges are two separate lists walked side by side:
// together they must cover the same number of tiles, but their borders need not meet. Regions of 4
// and 4 tiles can be served by ranges of 6 and 2.
MIDL_INTERFACE("420d5b32-b90c-4da4-bef0-359f6a24a83a")
ID3D11DeviceContext2 : public ID3D11DeviceContext1
{
    virtual HRESULT STDMETHODCALLTYPE UpdateTileMappings(
        ID3D11Resource * tiledResource, UINT regionCount, const D3D11_TILED_RESOURCE_COORDINATE* regionStarts,
        const D3D11_TILE_REGION_SIZE* regionSizes, ID3D11Buffer* tilePool, UINT rangeCount, const UINT* rangeFlags,
        const UINT* poolStartOffsets, const UINT* rangeTileCounts, UINT flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyTileMappings(
        ID3D11Resource * destination, const D3D11_TILED_RESOURCE_COORDINATE* destinationStart, ID3D11Resource* source,
        const D3D11_TILED_RESOURCE_COORDINATE* sourceStart, const D3D11_TILE_REGION_SIZE* size, UINT flags) = 0;
    virtual void STDMETHODCALLTYPE UpdateTiles(ID3D11Resource * destination, const D3D11_TILED_RESOURCE_COORDINATE* start,
                                               const D3D11_TILE_REGION_SIZE* size, const void* data, UINT flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResizeTilePool(ID3D11Buffer * tilePool, UINT64 newSizeInBytes) = 0;
    virtual void STDMETHODCALLTYPE TiledResourceBarrier(ID3D11DeviceChild * before, ID3D11DeviceChild * after) = 0;
    virtual BOOL STDMETHODCALLTYPE IsAnnotationEnabled() = 0;
    virtual void STDMETHODCALLTYPE SetMarkerInt(LPCWSTR label, INT data) = 0;
    virtual void STDMETHODCALLTYPE BeginEventInt(LPCWSTR label, INT data) = 0;
    virtual void STDMETHODCALLTYPE EndEvent() = 0;
};

// The creation methods return their object with one reference owned by the caller.
// CreateInputLayout takes bytecode as well as elements because the layout is matched with a
// program's input signature; the layout can then serve other programs with that signature.
MIDL_INTERFACE("db6f6ddb-ac77-4e88-8253-819df9bbf140")
ID3D11Device : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                                   ID3D11Buffer** buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                                      ID3D11Texture1D** texture) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                                      ID3D11Texture2D** texture) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                                      ID3D11Texture3D** texture) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateShaderResourceView(ID3D11Resource * resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                               ID3D11ShaderResourceView** view) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateRenderTargetView(ID3D11Resource * resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                                             ID3D11RenderTargetView** view) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDepthStencilView(ID3D11Resource * resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                                             ID3D11DepthStencilView** view) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT * levels) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT * size, void* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* object) = 0;
    virtual D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() = 0;
    virtual UINT STDMETHODCALLTYPE GetCreationFlags() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() = 0;
    virtual void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext * *context) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                                         ID3D11VertexShader** shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateHullShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                                       ID3D11HullShader** shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDomainShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                                         ID3D11DomainShader** shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateGeometryShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                                           ID3D11GeometryShader** shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                                        ID3D11PixelShader** shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateComputeShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                                          ID3D11ComputeShader** shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode,
                                                        SIZE_T length, ID3D11InputLayout** layout) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D11Resource * resource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
                                                                ID3D11UnorderedAccessView** view) = 0;
    // The bytecode is a geometry program, or a vertex or domain program
    // whose outputs are streamed as they leave it.
    virtual HRESULT STDMETHODCALLTYPE CreateGeometryShaderWithStreamOutput(
        const void* bytecode, SIZE_T length, const D3D11_SO_DECLARATION_ENTRY* entries, UINT entryCount, const UINT* strides,
        UINT strideCount, UINT rasterizedStream, ID3D11ClassLinkage* linkage, ID3D11GeometryShader** shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size) = 0;
};

// GetImmediateContext1 gives the newer interface to the same context as GetImmediateContext, not a
// second one, so state set through either is shared.
MIDL_INTERFACE("a04bfb29-08ef-43d6-a49c-a9bdbdcbe686")
ID3D11Device1 : public ID3D11Device
{
    virtual void STDMETHODCALLTYPE GetImmediateContext1(ID3D11DeviceContext1 * *context) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDeferredContext1(UINT flags, ID3D11DeviceContext1 * *context) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBlendState1(const D3D11_BLEND_DESC1* desc, ID3D11BlendState1** state) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenSharedResource1(HANDLE resource, REFIID iid, void** out) = 0;
};

// The order for tiled work is to create the texture, ask GetResourceTiling how many tiles it has
// and which levels are packed, and then map tiles through ID3D11DeviceContext2.
// CheckMultisampleQualityLevels1 differs from the older call by its flags, which can ask about
// tiled textures.
MIDL_INTERFACE("9d06dffa-d1e5-4d07-83a8-1bb123f2f841")
ID3D11Device2 : public ID3D11Device1
{
    virtual void STDMETHODCALLTYPE GetImmediateContext2(ID3D11DeviceContext2 * *context) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDeferredContext2(UINT flags, ID3D11DeviceContext2 * *context) = 0;
    // Sizes in tiles; the counts are in-out as the caller passes them.
    virtual void STDMETHODCALLTYPE GetResourceTiling(ID3D11Resource * resource, UINT * tileCount, D3D11_PACKED_MIP_DESC * packedMips,
                                                     D3D11_TILE_SHAPE * standardTileShape, UINT * subresourceTilingCount,
                                                     UINT firstSubresourceTiling, D3D11_SUBRESOURCE_TILING * subresourceTilings) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckMultisampleQualityLevels1(DXGI_FORMAT format, UINT sampleCount, UINT flags, UINT * levels) = 0;
};

// The type to cast the address of D3D11CreateDevice to when it is looked up at run time. The cast
// is unchecked, so the parameters must stay the same as those of D3D11LayerCreateDevice.
typedef HRESULT (*PFN_D3D11_CREATE_DEVICE)(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                                           const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion,
                                           ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** immediateContext);

// Declarations only: each identifier needs exactly one definition in a source file, or the link
// fails where it is used. C linkage keeps the names unmangled. The values must equal those in the
// MIDL_INTERFACE lines above, or a query by constant and a query by type would ask for different
// interfaces.
extern "C"
{
    extern const IID IID_ID3D11DeviceChild;
    extern const IID IID_ID3D11Resource;
    extern const IID IID_ID3D11Buffer;
    extern const IID IID_ID3D11Texture1D;
    extern const IID IID_ID3D11Texture2D;
    extern const IID IID_ID3D11Texture3D;
    extern const IID IID_ID3D11View;
    extern const IID IID_ID3D11ShaderResourceView;
    extern const IID IID_ID3D11RenderTargetView;
    extern const IID IID_ID3D11DepthStencilView;
    extern const IID IID_ID3D11UnorderedAccessView;
    extern const IID IID_ID3D11VertexShader;
    extern const IID IID_ID3D11HullShader;
    extern const IID IID_ID3D11DomainShader;
    extern const IID IID_ID3D11GeometryShader;
    extern const IID IID_ID3D11PixelShader;
    extern const IID IID_ID3D11ComputeShader;
    extern const IID IID_ID3D11InputLayout;
    extern const IID IID_ID3D11BlendState;
    extern const IID IID_ID3D11DepthStencilState;
    extern const IID IID_ID3D11RasterizerState;
    extern const IID IID_ID3D11SamplerState;
    extern const IID IID_ID3D11Asynchronous;
    extern const IID IID_ID3D11Query;
    extern const IID IID_ID3D11DeviceContext;
    extern const IID IID_ID3D11DeviceContext1;
    extern const IID IID_ID3D11DeviceContext2;
    extern const IID IID_ID3D11Device;
    extern const IID IID_ID3D11Device1;
    extern const IID IID_ID3D11Device2;
    extern const IID IID_ID3D11BlendState1;
    // The private-data key of an object's debug name (its bytes, no zero).
    extern const GUID WKPDID_D3DDebugObjectName;
}
