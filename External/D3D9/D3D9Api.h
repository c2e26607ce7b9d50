/*
 * Declares the constants, plain structs and abstract interfaces through which a caller drives
 * Direct3D 9; it contains no function bodies. IDirect3D9 answers questions about adapters and
 * formats and makes an IDirect3DDevice9. The device makes buffers, surfaces, textures, shaders and
 * queries, takes them back through its Set calls, and its draws use whatever is bound at that
 * moment. Calls go through the virtual table, so the order of the methods is part of the contract:
 * caller and implementation must be built from the same declarations. The order and width of
 * struct fields bind both sides in the same way.
 */
#pragma once
// The Direct3D 9 declarations the engine and its plug-ins see: the types,
// values and interfaces of the calls the Direct3D 9 back end makes, in their
// published names and values. The interfaces carry only those calls (this
// is our own layer: no other implementation stands behind them), with the
// COM calling convention of the other layers (IUnknown and HRESULT come from
// the Direct3D 12 declarations).
#include <cstdint>

// LARGE_INTEGER, RECT and the COM types as the DXGI declarations have them.
#include "External/DXGI/DXGIApi.h"

// Alpha is in the top byte and blue in the lowest, so on a little-endian machine the bytes in
// memory are B, G, R, A.
typedef DWORD D3DCOLOR;
// Each argument is cut to 8 bits, so 256 becomes 0 instead of spilling into the next channel.
// D3DCOLOR_ARGB(255, 51, 102, 204) is 0xFF3366CC.
#define D3DCOLOR_ARGB(a, r, g, b) ((D3DCOLOR)((((a)&0xffu) << 24) | (((r)&0xffu) << 16) | (((g)&0xffu) << 8) | ((b)&0xffu)))

#define D3D_SDK_VERSION 32
#define D3DADAPTER_DEFAULT 0

// The top bit marks a failure and the low 16 bits hold the code: 2152 is 0x868, so
// D3DERR_DEVICELOST is 0x88760868.
#define MAKE_D3DHRESULT(code) ((HRESULT)(0x88760000u | (code)))
// The top bit is clear, so SUCCEEDED accepts these values. D3DOK_NOAUTOGEN is 0x0876086F, and only
// a comparison with D3D_OK tells it from plain success.
#define MAKE_D3DSTATUS(code) ((HRESULT)(0x08760000u | (code)))
#define D3D_OK S_OK
#define D3DOK_NOAUTOGEN MAKE_D3DSTATUS(2159)
#define D3DERR_WRONGTEXTUREFORMAT MAKE_D3DHRESULT(2072)
#define D3DERR_UNSUPPORTEDCOLOROPERATION MAKE_D3DHRESULT(2073)
#define D3DERR_UNSUPPORTEDCOLORARG MAKE_D3DHRESULT(2074)
#define D3DERR_UNSUPPORTEDALPHAOPERATION MAKE_D3DHRESULT(2075)
#define D3DERR_UNSUPPORTEDALPHAARG MAKE_D3DHRESULT(2076)
#define D3DERR_TOOMANYOPERATIONS MAKE_D3DHRESULT(2077)
#define D3DERR_CONFLICTINGTEXTUREFILTER MAKE_D3DHRESULT(2078)
#define D3DERR_UNSUPPORTEDFACTORVALUE MAKE_D3DHRESULT(2079)
#define D3DERR_CONFLICTINGRENDERSTATE MAKE_D3DHRESULT(2081)
#define D3DERR_UNSUPPORTEDTEXTUREFILTER MAKE_D3DHRESULT(2082)
#define D3DERR_CONFLICTINGTEXTUREPALETTE MAKE_D3DHRESULT(2086)
#define D3DERR_DRIVERINTERNALERROR MAKE_D3DHRESULT(2087)
#define D3DERR_NOTFOUND MAKE_D3DHRESULT(2150)
#define D3DERR_MOREDATA MAKE_D3DHRESULT(2151)
// The device cannot be used or reset yet. The caller keeps asking TestCooperativeLevel until the
// answer changes to D3DERR_DEVICENOTRESET, and only then calls Reset.
#define D3DERR_DEVICELOST MAKE_D3DHRESULT(2152)
#define D3DERR_DEVICENOTRESET MAKE_D3DHRESULT(2153)
#define D3DERR_NOTAVAILABLE MAKE_D3DHRESULT(2154)
#define D3DERR_OUTOFVIDEOMEMORY MAKE_D3DHRESULT(380)
#define D3DERR_INVALIDDEVICE MAKE_D3DHRESULT(2155)
#define D3DERR_INVALIDCALL MAKE_D3DHRESULT(2156)
#define D3DERR_DRIVERINVALIDCALL MAKE_D3DHRESULT(2157)
#define D3DERR_WASSTILLDRAWING MAKE_D3DHRESULT(540)

// The first character goes into the lowest byte, so the code reads in order in little-endian
// memory: 'DXT1' is 0x31545844. The casts through BYTE keep a negative char from setting the bits
// above its own.
#define D3DMAKEFOURCC(a, b, c, d) ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))

// The fixed DWORD base gives fields of this type four bytes and lets values outside the list, such
// as the four-character codes below, be held and compared.
enum D3DFORMAT : DWORD
{
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    // Names list the channels from the highest bits to the lowest, so this one lies in memory as
    // B, G, R, A, while D3DFMT_A8B8G8R8 lies as R, G, B, A.
    D3DFMT_A8R8G8B8 = 21,
    // X marks bits that are stored but carry no alpha.
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    // Red is in the lowest ten bits here and blue in D3DFMT_A2R10G10B10; mixing up the two swaps
    // the channels without any error.
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_A16B16G16R16 = 36,
    // Luminance: a shader reads the one stored value in red, green and blue alike.
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_L16 = 81,
    // Index buffer formats, with 2 or 4 bytes for each index.
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_R16F = 111,
    D3DFMT_G16R16F = 112,
    D3DFMT_A16B16G16R16F = 113,
    D3DFMT_R32F = 114,
    D3DFMT_G32R32F = 115,
    D3DFMT_A32B32G32R32F = 116,
    // The DXT formats store blocks of 4 x 4 texels, 8 bytes a block for DXT1 and 16 for DXT3 and
    // DXT5. Sizes and pitches count blocks: a 16-texel row of DXT1 is 4 * 8 = 32 bytes for four
    // rows of texels.
    D3DFMT_DXT1 = D3DMAKEFOURCC('D', 'X', 'T', '1'),
    D3DFMT_DXT3 = D3DMAKEFOURCC('D', 'X', 'T', '3'),
    D3DFMT_DXT5 = D3DMAKEFOURCC('D', 'X', 'T', '5'),
    D3DFMT_FORCE_DWORD = 0x7fffffff,
};
// The four-character formats drivers offer beyond the published list.
constexpr D3DFORMAT kD3DFmtINTZ = D3DFORMAT(D3DMAKEFOURCC('I', 'N', 'T', 'Z'));
constexpr D3DFORMAT kD3DFmtDF16 = D3DFORMAT(D3DMAKEFOURCC('D', 'F', '1', '6'));
// A colour target that stores nothing, for passes that write only depth but still need a target
// bound.
constexpr D3DFORMAT kD3DFmtNULL = D3DFORMAT(D3DMAKEFOURCC('N', 'U', 'L', 'L'));
// Never the format of a real surface: it is passed to CheckDeviceFormat to learn whether the depth
// resolve below can be used.
constexpr D3DFORMAT kD3DFmtRESZ = D3DFORMAT(D3DMAKEFOURCC('R', 'E', 'S', 'Z'));
// Written to D3DRS_POINTSIZE where "RESZ" passes: resolves the bound
// depth-stencil surface into the "INTZ" texture on sampler 0.
constexpr DWORD kD3DResolveDepthRESZ = 0x7FA05000;

enum D3DDEVTYPE : DWORD
{
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
    D3DDEVTYPE_NULLREF = 4,
};

enum D3DRESOURCETYPE : DWORD
{
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

enum D3DPOOL : DWORD
{
    // Resources of this pool do not survive a Reset and must be released before it, then made
    // again. D3DPOOL_MANAGED keeps a system memory copy, so its resources stay valid.
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    // Memory the CPU can read and write but a draw cannot use; the destination of
    // GetRenderTargetData belongs here.
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

// From 2 upwards the value is the sample count itself. The value 1 does not mean one sample: it
// leaves the choice to MultiSampleQuality.
enum D3DMULTISAMPLE_TYPE : DWORD
{
    D3DMULTISAMPLE_NONE = 0,
    D3DMULTISAMPLE_NONMASKABLE = 1,
    D3DMULTISAMPLE_2_SAMPLES = 2,
    D3DMULTISAMPLE_4_SAMPLES = 4,
    D3DMULTISAMPLE_8_SAMPLES = 8,
    D3DMULTISAMPLE_16_SAMPLES = 16,
};

enum D3DSWAPEFFECT : DWORD
{
    // The back buffer's contents are undefined after Present, so each frame has to be drawn in
    // full. Multisampled back buffers require this effect.
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

enum D3DBACKBUFFER_TYPE : DWORD
{
    D3DBACKBUFFER_TYPE_MONO = 0,
};

// The values are bits, not counts, so that D3DCAPS9::PresentationIntervals can combine them: three
// refreshes are 0x4. The default of 0 waits for one refresh, and not waiting at all needs
// D3DPRESENT_INTERVAL_IMMEDIATE.
#define D3DPRESENT_INTERVAL_DEFAULT 0x00000000u
#define D3DPRESENT_INTERVAL_ONE 0x00000001u
#define D3DPRESENT_INTERVAL_TWO 0x00000002u
#define D3DPRESENT_INTERVAL_THREE 0x00000004u
#define D3DPRESENT_INTERVAL_FOUR 0x00000008u
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000u

#define D3DUSAGE_RENDERTARGET 0x00000001u
#define D3DUSAGE_DEPTHSTENCIL 0x00000002u
#define D3DUSAGE_WRITEONLY 0x00000008u
// Needed on a resource that is to be locked with D3DLOCK_DISCARD or D3DLOCK_NOOVERWRITE.
#define D3DUSAGE_DYNAMIC 0x00000200u
#define D3DUSAGE_AUTOGENMIPMAP 0x00000400u
// The QUERY flags are questions for CheckDeviceFormat and are not passed when a resource is
// created.
#define D3DUSAGE_QUERY_SRGBREAD 0x00010000u
#define D3DUSAGE_QUERY_VERTEXTEXTURE 0x00100000u
#define D3DUSAGE_QUERY_SRGBWRITE 0x00040000u

#define D3DLOCK_READONLY 0x00000010u
// The caller gives up the old contents and gets fresh memory, so the lock need not wait for draws
// still reading the buffer. Anything not written again is undefined.
#define D3DLOCK_DISCARD 0x00002000u
// The caller promises to leave alone what earlier draws may still read. The usual pattern appends
// with this flag and, when the buffer is full, starts again at offset 0 with D3DLOCK_DISCARD.
#define D3DLOCK_NOOVERWRITE 0x00001000u

// Without this flag Direct3D 9 may switch the calling thread's x87 unit to single precision, which
// changes the results of the caller's own double arithmetic.
#define D3DCREATE_FPU_PRESERVE 0x00000002u
#define D3DCREATE_MULTITHREADED 0x00000004u
// A pure device gives up most Get calls for state, so the caller has to keep its own copy of what
// it has set.
#define D3DCREATE_PUREDEVICE 0x00000010u
// Exactly one of the software, hardware and mixed vertex processing flags has to be given to
// CreateDevice.
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020u
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040u
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080u

// The flags choose which of the colour, depth and stencil arguments of Clear are used. Depth and
// stencil need a bound surface that has them.
#define D3DCLEAR_TARGET 0x00000001u
#define D3DCLEAR_ZBUFFER 0x00000002u
#define D3DCLEAR_STENCIL 0x00000004u

struct D3DDISPLAYMODE
{
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

// Read by CreateDevice and Reset, and written by them too: Direct3D 9 fills in the values it
// chose, such as a windowed back buffer size given as 0. The struct therefore cannot be const or
// shared between devices without care.
struct D3DPRESENT_PARAMETERS
{
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    // While this is TRUE the device makes and binds a depth surface in AutoDepthStencilFormat;
    // otherwise that format is ignored.
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    // Must be 0 for a windowed device.
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

#define MAX_DEVICE_IDENTIFIER_STRING 512
struct D3DADAPTER_IDENTIFIER9
{
    char Driver[MAX_DEVICE_IDENTIFIER_STRING];
    char Description[MAX_DEVICE_IDENTIFIER_STRING];
    char DeviceName[32];
    // Four 16-bit numbers from the highest to the lowest part, so two versions can be compared as
    // one 64-bit integer.
    LARGE_INTEGER DriverVersion;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
};

// Builds the first token of a shader's stream: the upper half says vertex (0xFFFE) or pixel
// (0xFFFF), the lower half the model. D3DVS_VERSION(3, 0) is 0xFFFE0300. Versions can be ordered
// with < only within the same kind.
#define D3DVS_VERSION(major, minor) (0xFFFE0000u | ((major) << 8) | (minor))
#define D3DPS_VERSION(major, minor) (0xFFFF0000u | ((major) << 8) | (minor))
// The upper half is masked off, so this works for both kinds of shader: 0xFFFE0300 gives 3.
#define D3DSHADER_VERSION_MAJOR(version) (((version) >> 8) & 0xFF)
#define D3DSHADER_VERSION_MINOR(version) (((version) >> 0) & 0xFF)

// The capability values below are bits for particular fields of D3DCAPS9. The same number recurs
// with another meaning, 0x00000100 for instance, so a bit has to be tested against its own field.
#define D3DCAPS2_CANAUTOGENMIPMAP 0x40000000u
#define D3DDEVCAPS_HWTRANSFORMANDLIGHT 0x00010000u
#define D3DPMISCCAPS_MASKZ 0x00000002u
#define D3DPMISCCAPS_CULLNONE 0x00000010u
#define D3DPMISCCAPS_CULLCW 0x00000020u
#define D3DPMISCCAPS_CULLCCW 0x00000040u
#define D3DPMISCCAPS_COLORWRITEENABLE 0x00000080u
#define D3DPMISCCAPS_BLENDOP 0x00000800u
#define D3DPMISCCAPS_INDEPENDENTWRITEMASKS 0x00004000u
#define D3DPMISCCAPS_SEPARATEALPHABLEND 0x00020000u
#define D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS 0x00040000u
#define D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING 0x00080000u
#define D3DPRASTERCAPS_ANISOTROPY 0x00020000u
#define D3DPRASTERCAPS_MIPMAPLODBIAS 0x00002000u
#define D3DPRASTERCAPS_SCISSORTEST 0x01000000u
#define D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS 0x02000000u
#define D3DPRASTERCAPS_DEPTHBIAS 0x04000000u
#define D3DPBLENDCAPS_SRCCOLOR 0x00000004u
#define D3DPBLENDCAPS_DESTCOLOR 0x00000040u
// Read together with D3DPTEXTURECAPS_NONPOW2CONDITIONAL: neither bit means sizes are unrestricted,
// both mean other sizes work under limits such as clamped addressing and no mip levels, and this
// one alone means powers of two only.
#define D3DPTEXTURECAPS_POW2 0x00000002u
#define D3DPTEXTURECAPS_VOLUMEMAP 0x00002000u
#define D3DPTEXTURECAPS_NONPOW2CONDITIONAL 0x00000100u
#define D3DPTEXTURECAPS_CUBEMAP 0x00000800u
#define D3DPTEXTURECAPS_MIPMAP 0x00004000u
#define D3DPTEXTURECAPS_MIPVOLUMEMAP 0x00008000u
#define D3DPTEXTURECAPS_MIPCUBEMAP 0x00010000u
#define D3DPTFILTERCAPS_MAGFANISOTROPIC 0x04000000u
#define D3DSTENCILCAPS_KEEP 0x00000001u
#define D3DSTENCILCAPS_TWOSIDED 0x00000100u
#define D3DDTCAPS_UBYTE4 0x00000001u
#define D3DDTCAPS_FLOAT16_2 0x00000100u
#define D3DDTCAPS_FLOAT16_4 0x00000200u

struct D3DVSHADERCAPS2_0
{
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
};
struct D3DPSHADERCAPS2_0
{
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
    INT NumInstructionSlots;
};

// Filled by GetDeviceCaps of either the device or IDirect3D9, so a caller can examine an adapter
// before making a device.
struct D3DCAPS9
{
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD VolumeTextureAddressCaps;
    DWORD LineCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    // A token in the form of D3DVS_VERSION, so "caps.VertexShaderVersion >= D3DVS_VERSION(3, 0)"
    // is the test for model 3.0. PixelShaderVersion is compared with D3DPS_VERSION in the same
    // way.
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float PixelShader1xMaxValue;
    DWORD DevCaps2;
    float MaxNpatchTessellationLevel;
    DWORD Reserved5;
    UINT MasterAdapterOrdinal;
    UINT AdapterOrdinalInGroup;
    UINT NumberOfAdaptersInGroup;
    DWORD DeclTypes;
    // The number of targets that can be bound at once; indices for SetRenderTarget stay below it.
    DWORD NumSimultaneousRTs;
    DWORD StretchRectFilterCaps;
    D3DVSHADERCAPS2_0 VS20Caps;
    D3DPSHADERCAPS2_0 PS20Caps;
    DWORD VertexTextureFilterCaps;
    DWORD MaxVShaderInstructionsExecuted;
    DWORD MaxPShaderInstructionsExecuted;
    DWORD MaxVertexShader30InstructionSlots;
    DWORD MaxPixelShader30InstructionSlots;
};

// The numbers have gaps, so a table indexed by state has unused entries and a loop over all
// indices meets values that name no state.
enum D3DRENDERSTATETYPE : DWORD
{
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    // An integer from 0 to 255 compared with the pixel's alpha, so a threshold of one half is 128
    // and not a float.
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    // A D3DCOLOR that texture stages read through D3DTA_TFACTOR.
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    // A float passed as its bit pattern in the DWORD: 1.0f is 0x3F800000, and an integer 1 would
    // be almost zero. D3DRS_SLOPESCALEDEPTHBIAS and D3DRS_DEPTHBIAS are passed the same way.
    D3DRS_POINTSIZE = 154,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    // While on, counter-clockwise faces use the four CCW states below and clockwise faces the
    // ordinary ones. The reference value and both masks are shared by the two sides.
    D3DRS_TWOSIDEDSTENCILMODE = 185,
    D3DRS_CCW_STENCILFAIL = 186,
    D3DRS_CCW_STENCILZFAIL = 187,
    D3DRS_CCW_STENCILPASS = 188,
    D3DRS_CCW_STENCILFUNC = 189,
    // The masks of targets 1 to 3. Target 0 uses D3DRS_COLORWRITEENABLE at 168, so the state for
    // target n is not 168 + n.
    D3DRS_COLORWRITEENABLE1 = 190,
    D3DRS_COLORWRITEENABLE2 = 191,
    D3DRS_COLORWRITEENABLE3 = 192,
    D3DRS_SRGBWRITEENABLE = 194,
    D3DRS_DEPTHBIAS = 195,
    // While off, alpha is blended with the colour's factors and operation and the three states
    // below have no effect.
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};
// One past the largest state the layer keeps.
constexpr DWORD kD3D9RenderStateCount = 210;

enum D3DFILLMODE : DWORD
{
    D3DFILL_POINT = 1,
    D3DFILL_WIREFRAME = 2,
    D3DFILL_SOLID = 3,
};
enum D3DBLEND : DWORD
{
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    // The factor is the smaller of source alpha and one minus destination alpha for colour, and 1
    // for alpha.
    D3DBLEND_SRCALPHASAT = 11,
};
enum D3DBLENDOP : DWORD
{
    D3DBLENDOP_ADD = 1,
    // Source minus destination; D3DBLENDOP_REVSUBTRACT is destination minus source.
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};
// Names the winding that is thrown away, not the one that is drawn: D3DCULL_CCW, the default,
// keeps clockwise triangles.
enum D3DCULL : DWORD
{
    D3DCULL_NONE = 1,
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
};
// The new value stands on the left: D3DCMP_LESS passes a pixel nearer than the stored depth. For
// stencil the reference is on the left, so it passes when the masked reference is less than the
// masked stored value.
enum D3DCMPFUNC : DWORD
{
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
enum D3DSTENCILOP : DWORD
{
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    // The SAT forms stop at the ends of the range, 255 staying 255 in an 8-bit stencil, while
    // D3DSTENCILOP_INCR and D3DSTENCILOP_DECR wrap around, 255 going to 0.
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};
// Bits for the D3DRS_COLORWRITEENABLE states; all four together are 0xF, and 0 writes no colour at
// all.
#define D3DCOLORWRITEENABLE_RED (1u << 0)
#define D3DCOLORWRITEENABLE_GREEN (1u << 1)
#define D3DCOLORWRITEENABLE_BLUE (1u << 2)
#define D3DCOLORWRITEENABLE_ALPHA (1u << 3)

enum D3DTRANSFORMSTATETYPE : DWORD
{
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    // The matrix of stage 0; the further stages follow in order from 16.
    D3DTS_TEXTURE0 = 16,
    D3DTS_WORLD = 256,
};

// Direct3D 9 multiplies a row vector by the matrix, so a translation is in m[3][0] to m[3][2] and
// transforms combine as world * view * projection. Code written for column vectors has to
// transpose.
struct D3DMATRIX
{
    float m[4][4];
};

// Fixed-function lighting.
struct D3DCOLORVALUE
{
    float r, g, b, a;
};
struct D3DVECTOR
{
    float x, y, z;
};
enum D3DLIGHTTYPE : DWORD
{
    D3DLIGHT_POINT = 1,
    D3DLIGHT_SPOT = 2,
    D3DLIGHT_DIRECTIONAL = 3,
};
// Which fields count depends on Type: a directional light has no position, range or attenuation, a
// point light has no direction, and the cone fields matter only for a spot light.
struct D3DLIGHT9
{
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    // Vertices farther away than this get no light at all, whatever the attenuation would give.
    float Range;
    float Falloff;
    // The light is divided by Attenuation0 + Attenuation1 * d + Attenuation2 * d * d. With 1, 0
    // and 0.25, a distance of 2 gives 1 / 2.
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    // The full angle of the inner cone in radians, inside which the light is at full strength. It
    // must not exceed Phi, the outer cone where the light ends; Falloff shapes the change between
    // them.
    float Theta;
    float Phi;
};
struct D3DMATERIAL9
{
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    // The exponent of the specular highlight: a larger value makes it smaller and sharper.
    float Power;
};
// Where lighting takes a material colour from: the material itself, or the vertex's diffuse
// (COLOR1) or specular (COLOR2) colour. The vertex sources count only while D3DRS_COLORVERTEX is
// on.
enum D3DMATERIALCOLORSOURCE : DWORD
{
    D3DMCS_MATERIAL = 0,
    D3DMCS_COLOR1 = 1,
    D3DMCS_COLOR2 = 2,
};

struct D3DVIEWPORT9
{
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    // Depth 0 to 1 after projection is mapped onto MinZ to MaxZ. A zeroed struct would therefore
    // flatten all depth to 0.
    float MinZ;
    float MaxZ;
};

// x2 and y2 lie just outside the area, so the width is x2 - x1. These are corners, not a position
// and a size.
struct D3DRECT
{
    LONG x1;
    LONG y1;
    LONG x2;
    LONG y2;
};

// Draw calls count primitives, not vertices. For n primitives a triangle list reads 3n vertices, a
// triangle strip or fan n + 2, a line list 2n and a line strip n + 1.
enum D3DPRIMITIVETYPE : DWORD
{
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// A BYTE base, so that the values fit the one-byte fields of D3DVERTEXELEMENT9.
enum D3DDECLTYPE : BYTE
{
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    // Four bytes stored as a D3DCOLOR, which the shader receives as red, green, blue, alpha from 0
    // to 1, so B and R change places on the way.
    D3DDECLTYPE_D3DCOLOR = 4,
    // The shader receives whole numbers from 0 to 255, as bone indices need; D3DDECLTYPE_UBYTE4N
    // divides by 255.
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_SHORT4 = 7,
    D3DDECLTYPE_UBYTE4N = 8,
    D3DDECLTYPE_FLOAT16_2 = 15,
    D3DDECLTYPE_FLOAT16_4 = 16,
    D3DDECLTYPE_UNUSED = 17,
};
enum D3DDECLMETHOD : BYTE
{
    D3DDECLMETHOD_DEFAULT = 0,
};
enum D3DDECLUSAGE : BYTE
{
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_TESSFACTOR = 8,
    // A position already in screen space: such vertices skip the transforms and lighting.
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
    D3DDECLUSAGE_DEPTH = 12,
    D3DDECLUSAGE_SAMPLE = 13,
};
// Eight bytes: where the attribute lies (stream and byte offset), how it is stored, and the usage
// with its index that ties it to a shader input.
struct D3DVERTEXELEMENT9
{
    WORD Stream;
    WORD Offset;
    BYTE Type;
    BYTE Method;
    BYTE Usage;
    BYTE UsageIndex;
};
// Ends an element array; readers stop at stream 0xFF, and an array without it would be read past
// its end. The macro expands to a braced list and so fits only inside an initialiser.
#define D3DDECL_END()                        \
    {                                        \
        0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0 \
    }
#define MAXD3DDECLLENGTH 64

// The top two bits of SetStreamSourceFreq's setting choose the mode and the rest is a count. For
// 100 instances the geometry stream gets this flag | 100 = 0x40000064, and the per-instance stream
// D3DSTREAMSOURCE_INSTANCEDATA | 1. Both go back to 1 for ordinary draws.
#define D3DSTREAMSOURCE_INDEXEDDATA (1u << 30)
#define D3DSTREAMSOURCE_INSTANCEDATA (2u << 30)

enum D3DTEXTURESTAGESTATETYPE : DWORD
{
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
};
enum D3DTEXTUREOP : DWORD
{
    // As a stage's colour operation this ends the chain: that stage and the ones after it have no
    // effect.
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    // The product is doubled and then clamped, so 0.5 * 0.5 gives 0.5 instead of 0.25.
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
};
#define D3DTA_DIFFUSE 0x00000000u
// The result of the stage before; in stage 0, which has none, it is the diffuse colour.
#define D3DTA_CURRENT 0x00000001u
#define D3DTA_TEXTURE 0x00000002u
#define D3DTA_TFACTOR 0x00000003u

enum D3DTEXTUREFILTERTYPE : DWORD
{
    // Meaningful as the mip filter, where it keeps sampling on the largest level.
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
};

enum D3DSAMPLERSTATETYPE : DWORD
{
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    // A float passed as its bits in the DWORD, like the float render states.
    D3DSAMP_MIPMAPLODBIAS = 8,
    // The index of the largest level that may be used, not a count: 0 allows all levels, and 2 on
    // a 256-texel texture starts at 64.
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
};
enum D3DTEXTUREADDRESS : DWORD
{
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};
#define D3DTEXF_ANISOTROPIC ((D3DTEXTUREFILTERTYPE)3)
// The same order as OpenGL's cube map face targets, which are consecutive, so a face can be added
// to GL_TEXTURE_CUBE_MAP_POSITIVE_X.
enum D3DCUBEMAP_FACES : DWORD
{
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};
// Vertex shader samplers are numbered from 257, far above the pixel stages, so a table indexed by
// stage needs them mapped first.
#define D3DDMAPSAMPLER 256u
#define D3DVERTEXTEXTURESAMPLER0 (D3DDMAPSAMPLER + 1)

// The type fixes what GetData writes: a BOOL for the event and disjoint queries, a DWORD of passed
// samples for occlusion, and 64-bit integers for the timestamp and its frequency. GetDataSize
// gives the size in bytes.
enum D3DQUERYTYPE : DWORD
{
    D3DQUERYTYPE_EVENT = 8,
    D3DQUERYTYPE_OCCLUSION = 9,
    D3DQUERYTYPE_TIMESTAMP = 10,
    D3DQUERYTYPE_TIMESTAMPDISJOINT = 11,
    D3DQUERYTYPE_TIMESTAMPFREQ = 12,
};
// END is the lower bit and BEGIN the higher. Event and timestamp queries take only END; occlusion
// and disjoint queries bracket their work with BEGIN and END.
#define D3DISSUE_END (1u << 0)
#define D3DISSUE_BEGIN (1u << 1)
// Sends queued commands on their way. A loop that polls without it can wait for work that was
// never submitted.
#define D3DGETDATA_FLUSH (1u << 0)

struct D3DSURFACE_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};
struct D3DLOCKED_RECT
{
    // Bytes from one row to the next, which can exceed the row's own size, so row y starts at
    // pBits + y * Pitch. For DXT formats it steps over a row of blocks.
    INT Pitch;
    void* pBits;
};
// Right, Bottom and Back are exclusive. Front and Back come last here, unlike in the boxes of
// Direct3D 11 and 12, which matters when the struct is filled by position.
struct D3DBOX
{
    UINT Left, Top, Right, Bottom, Front, Back;
};
struct D3DLOCKED_BOX
{
    INT RowPitch;
    INT SlicePitch;
    void* pBits;
};
struct D3DVOLUME_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Width;
    UINT Height;
    UINT Depth;
};
struct D3DVERTEXBUFFER_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    // A fixed-function vertex format code; 0 for a buffer whose layout comes from a vertex
    // declaration.
    DWORD FVF;
};
struct D3DINDEXBUFFER_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
};

struct IDirect3DDevice9;

struct IDirect3DResource9 : public IUnknown
{
    // Like the other calls that hand out an interface, this follows COM's rule: the returned
    // pointer carries a reference which the caller must release.
    virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) = 0;
    virtual D3DRESOURCETYPE STDMETHODCALLTYPE GetType() = 0;
};

struct IDirect3DSurface9 : public IDirect3DResource9
{
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) = 0;
    // Plain off-screen surfaces in system memory only (GetRenderTargetData's
    // destination); render targets and depth surfaces cannot be locked.
    virtual HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    // Ends the lock; pBits must not be used after it.
    virtual HRESULT STDMETHODCALLTYPE UnlockRect() = 0;
};

// Textures: a level count, and their levels (and faces) locked in system
// memory and uploaded as they are unlocked.
struct IDirect3DBaseTexture9 : public IDirect3DResource9
{
    virtual DWORD STDMETHODCALLTYPE GetLevelCount() = 0;
};
struct IDirect3DTexture9 : public IDirect3DBaseTexture9
{
    virtual HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) = 0;
    // Render-target and depth textures: the level as a surface to draw into.
    virtual HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
};
struct IDirect3DCubeTexture9 : public IDirect3DBaseTexture9
{
    virtual HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                               DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) = 0;
};
struct IDirect3DVolumeTexture9 : public IDirect3DBaseTexture9
{
    virtual HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockBox(UINT level) = 0;
};

struct IDirect3DVertexBuffer9 : public IDirect3DResource9
{
    // Offset and size are in bytes, and a size of 0 with offset 0 locks the whole buffer. The
    // pointer in data is already moved to the offset.
    virtual HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DIndexBuffer9 : public IDirect3DResource9
{
    virtual HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DVertexDeclaration9 : public IUnknown
{
    // With null elements only the count is written, so a caller can size its array first. The
    // count includes the end marker.
    virtual HRESULT STDMETHODCALLTYPE GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) = 0;
};

struct IDirect3DQuery9 : public IUnknown
{
    virtual D3DQUERYTYPE STDMETHODCALLTYPE GetType() = 0;
    virtual DWORD STDMETHODCALLTYPE GetDataSize() = 0;
    virtual HRESULT STDMETHODCALLTYPE Issue(DWORD flags) = 0;
    // S_FALSE means the result is not ready yet. It passes SUCCEEDED, so a caller has to compare
    // with S_OK before reading data.
    virtual HRESULT STDMETHODCALLTYPE GetData(void* data, DWORD size, DWORD flags) = 0;
};

struct IDirect3DVertexShader9 : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) = 0;
    // The token stream; a null `data` asks for its size in bytes.
    virtual HRESULT STDMETHODCALLTYPE GetFunction(void* data, UINT* size) = 0;
};
struct IDirect3DPixelShader9 : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFunction(void* data, UINT* size) = 0;
};

struct IDirect3DSwapChain9 : public IUnknown
{
    // Has a flags argument at the end which the device's own Present lacks.
    virtual HRESULT STDMETHODCALLTYPE Present(const RECT* source, const RECT* dest, HWND window, const void* dirty, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT index, DWORD type, IDirect3DSurface9** surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) = 0;
};

struct IDirect3D9;

struct IDirect3DDevice9 : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE TestCooperativeLevel() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** direct3D) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** swapChain) = 0;
    // Needs the caller to have released its D3DPOOL_DEFAULT resources first, including surfaces
    // obtained from GetBackBuffer or GetRenderTarget.
    virtual HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE Present(const RECT* source, const RECT* dest, HWND window, const void* dirty) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT swapChain, UINT index, DWORD type, IDirect3DSurface9** surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                                         HANDLE* shared) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                        IDirect3DIndexBuffer9** buffer, HANDLE* shared) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                                         DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                                                DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                                                HANDLE* shared) = 0;
    // Copies from the GPU to system memory, so it has to wait for the drawing into the target.
    // Source and destination must agree in size and format.
    virtual HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) = 0;
    virtual HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                                  const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                                  IDirect3DSurface9** surface, HANDLE* shared) = 0;
    // Direct3D 9 sets the viewport to the whole new target when index 0 changes, so a smaller
    // viewport has to be set after this call. Index 0 cannot be null.
    virtual HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginScene() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndScene() = 0;
    // A count of 0 with null rects clears the whole viewport, which is not the whole target when
    // the viewport is smaller.
    virtual HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT* rect) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    // baseVertex is added to each index read, so index 5 with a base of 100 fetches vertex 105.
    // minIndex and vertexCount only describe the range of indices used, before that addition.
    virtual HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                                           UINT startIndex, UINT primitiveCount) = 0;
    // Vertices come straight from the caller's memory. Direct3D 9 leaves stream 0 unset
    // afterwards, so a later buffer draw must call SetStreamSource again.
    virtual HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                              IDirect3DVertexDeclaration9** declaration) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT stream, UINT setting) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* indices) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) = 0;
    // Fixed-function lighting: eight lights may be enabled at once.
    virtual HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* material) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLight(DWORD index, D3DLIGHT9* light) = 0;
    virtual HRESULT STDMETHODCALLTYPE LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD index, BOOL* enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
    // start and count are in registers of four floats: start 4 and count 4 read 16 floats into c4
    // to c7. The integer form also takes four values a register, the BOOL form one.
    virtual HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT start, const float* data, UINT count) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT start, const int* data, UINT count) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT start, const float* data, UINT count) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT start, const int* data, UINT count) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                    IDirect3DTexture9** texture, HANDLE* shared) = 0;
    // One edge length serves for width and height, since cube faces are square. As in the other
    // texture calls, a levels value of 0 asks for the full mip chain.
    virtual HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                        IDirect3DCubeTexture9** texture, HANDLE* shared) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                                          D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) = 0;
    // Stages 0-15, and D3DVERTEXTEXTURESAMPLER0 + 0-3 for vertex shaders.
    virtual HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    // Samplers are numbered like the stages of SetTexture. The state belongs to the sampler, not
    // the texture, and stays when another texture is bound.
    virtual HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
};

struct IDirect3D9 : public IUnknown
{
    virtual UINT STDMETHODCALLTYPE GetAdapterCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    // mode runs from 0 to GetAdapterModeCount - 1 for the same adapter and format.
    virtual HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                                      BOOL windowed) = 0;
    // Asks whether the format works for one usage and resource type beside the given display
    // format. Each combination needs its own call.
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                                        D3DRESOURCETYPE resourceType, D3DFORMAT format) = 0;
    // On success qualityLevels receives a count, so valid values for MultiSampleQuality run from 0
    // to one less.
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                                                 D3DMULTISAMPLE_TYPE samples, DWORD* qualityLevels) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                             D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                                   D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;
};

// The type to cast the address of "Direct3DCreate9" to after GetProcAddress. The calling
// convention is part of it and must match the export.
typedef IDirect3D9*(STDMETHODCALLTYPE* Direct3DCreate9Function)(UINT sdkVersion);
