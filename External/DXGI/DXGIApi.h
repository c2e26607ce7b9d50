/*
 * Fixes the binary contract between programs and the DXGI layer: structure layouts, enumeration
 * values and virtual-table order. Calls enter at a factory, which hands out adapters and swap
 * chains; an adapter hands out outputs, and GetParent leads back up. Each numbered interface
 * derives from the one before it and appends methods, so one object can serve callers of older and
 * newer versions through a single pointer. Callers reach methods by slot and fields by offset, so
 * reordering, inserting or resizing a declaration can break them without a build error.
 */
#pragma once
// The DXGI declarations that vkd3d's headers leave out: the factory (1 to
// 4), adapter, output and swap-chain (up to 3) interfaces with their real
// identifiers, and the structures, enumerations and flags they take.
// Declared in the Direct3D 12 layer's way (D3D12Api.h): COM methods use
// STDMETHODCALLTYPE; wide strings are our WCHAR; RECT and POINT are the
// Win32 layer's. Only interfaces some object here implements are declared.
#include <cstddef>

#include "External/D3D12/D3D12Api.h"
#include "External/Win32/Window.h"

// An opaque handle: the pointed-to structure is only named, which keeps the handle a distinct type
// that can't be mixed up with an HWND. The factory's outputs store their own object address in it.
typedef struct HMONITOR__* HMONITOR;
union LARGE_INTEGER
{
    // Overlays QuadPart on a little-endian machine, so LowPart has to come first: a QuadPart of
    // 0x0000000100000002 reads as LowPart 2 and HighPart 1.
    struct
    {
        DWORD LowPart;
        LONG HighPart;
    } u;
    int64_t QuadPart;
};
typedef UINT DXGI_USAGE;

// Usage values are single bits joined with OR: a back buffer that is both sampled and rendered to
// asks for 0x10 | 0x20 = 0x30.
#define DXGI_USAGE_SHADER_INPUT 0x00000010u
#define DXGI_USAGE_RENDER_TARGET_OUTPUT 0x00000020u
#define DXGI_USAGE_BACK_BUFFER 0x00000040u
#define DXGI_USAGE_SHARED 0x00000080u
#define DXGI_USAGE_READ_ONLY 0x00000100u
#define DXGI_USAGE_DISCARD_ON_PRESENT 0x00000200u
#define DXGI_USAGE_UNORDERED_ACCESS 0x00000400u

// The one flag that DXGILayerCreateFactory accepts; any other bit makes it answer
// DXGI_ERROR_INVALID_CALL.
#define DXGI_CREATE_FACTORY_DEBUG 0x1u

#define DXGI_MWA_NO_WINDOW_CHANGES 0x1u
#define DXGI_MWA_NO_ALT_ENTER 0x2u
#define DXGI_MWA_NO_PRINT_SCREEN 0x4u
// The OR of the three flags above (1 | 2 | 4 = 7). MakeWindowAssociation refuses bits outside it,
// so a flag added above must be added here too.
#define DXGI_MWA_VALID 0x7u

#define DXGI_PRESENT_TEST 0x00000001u
#define DXGI_PRESENT_DO_NOT_SEQUENCE 0x00000002u
#define DXGI_PRESENT_RESTART 0x00000004u
#define DXGI_PRESENT_DO_NOT_WAIT 0x00000008u
#define DXGI_PRESENT_ALLOW_TEARING 0x00000200u

// Bits for the flags argument of GetDisplayModeList. This layer's outputs ignore that argument, so
// the list is the same with or without them.
#define DXGI_ENUM_MODES_INTERLACED 0x1u
#define DXGI_ENUM_MODES_SCALING 0x2u

#define DXGI_MAX_SWAP_CHAIN_BUFFERS 16

// The fixed int32_t base here and on the enumerations below keeps every such field four bytes
// wide, which the structures that embed them depend on.
enum DXGI_MODE_SCANLINE_ORDER : int32_t
{
    DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0,
    DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE = 1,
    DXGI_MODE_SCANLINE_ORDER_UPPER_FIELD_FIRST = 2,
    DXGI_MODE_SCANLINE_ORDER_LOWER_FIELD_FIRST = 3
};
enum DXGI_MODE_SCALING : int32_t
{
    DXGI_MODE_SCALING_UNSPECIFIED = 0,
    DXGI_MODE_SCALING_CENTERED = 1,
    DXGI_MODE_SCALING_STRETCHED = 2
};
enum DXGI_MODE_ROTATION : int32_t
{
    DXGI_MODE_ROTATION_UNSPECIFIED = 0,
    DXGI_MODE_ROTATION_IDENTITY = 1,
    DXGI_MODE_ROTATION_ROTATE90 = 2,
    DXGI_MODE_ROTATION_ROTATE180 = 3,
    DXGI_MODE_ROTATION_ROTATE270 = 4
};
// The values have a gap at 2, so a test for a number between 0 and 4 would also let through a
// value that has no name here.
enum DXGI_SWAP_EFFECT : int32_t
{
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
    DXGI_SWAP_EFFECT_FLIP_DISCARD = 4
};
enum DXGI_SCALING : int32_t
{
    DXGI_SCALING_STRETCH = 0,
    DXGI_SCALING_NONE = 1,
    DXGI_SCALING_ASPECT_RATIO_STRETCH = 2
};
enum DXGI_ALPHA_MODE : int32_t
{
    DXGI_ALPHA_MODE_UNSPECIFIED = 0,
    DXGI_ALPHA_MODE_PREMULTIPLIED = 1,
    DXGI_ALPHA_MODE_STRAIGHT = 2,
    DXGI_ALPHA_MODE_IGNORE = 3
};
// Separate bits, not consecutive choices: 64 and 2048 together make 2112. The descriptions carry
// them in a plain UINT Flags field.
enum DXGI_SWAP_CHAIN_FLAG : int32_t
{
    DXGI_SWAP_CHAIN_FLAG_NONPREROTATED = 1,
    DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 2,
    DXGI_SWAP_CHAIN_FLAG_GDI_COMPATIBLE = 4,
    DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT = 64,
    DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING = 2048
};
// Describe sets SOFTWARE for physical devices that Vulkan reports as CPUs and NONE for the others.
enum DXGI_ADAPTER_FLAG : int32_t
{
    DXGI_ADAPTER_FLAG_NONE = 0,
    DXGI_ADAPTER_FLAG_REMOTE = 1,
    DXGI_ADAPTER_FLAG_SOFTWARE = 2
};
enum DXGI_COLOR_SPACE_TYPE : int32_t
{
    DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 = 0,
    DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709 = 1
};
// A bit mask that CheckColorSpaceSupport returns through its support pointer, so callers test the
// bit and don't compare the whole value.
enum DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG : int32_t
{
    DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT = 1
};

// A refresh rate as a fraction, which holds rates a whole number can't: 60000 / 1001 is about
// 59.94 Hz. A caller may leave both parts zero, so check the denominator before dividing.
struct DXGI_RATIONAL
{
    UINT Numerator;
    UINT Denominator;
};
// Serves both as an answer (GetDisplayModeList) and as a request (FindClosestMatchingMode). In a
// request, a zero width, height or refresh rate leaves that part open.
struct DXGI_MODE_DESC
{
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
    DXGI_MODE_SCALING Scaling;
};
// The older description, with window, mode and windowed state in one structure. The factory's
// CreateSwapChain splits it into a DXGI_SWAP_CHAIN_DESC1, a DXGI_SWAP_CHAIN_FULLSCREEN_DESC and a
// separate window argument.
struct DXGI_SWAP_CHAIN_DESC
{
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    DXGI_USAGE BufferUsage;
    UINT BufferCount;
    HWND OutputWindow;
    BOOL Windowed;
    DXGI_SWAP_EFFECT SwapEffect;
    UINT Flags;
};
// Has no window, refresh rate or windowed field: CreateSwapChainForHwnd takes the window as an
// argument and the other two in the full-screen description.
struct DXGI_SWAP_CHAIN_DESC1
{
    UINT Width;
    UINT Height;
    DXGI_FORMAT Format;
    BOOL Stereo;
    DXGI_SAMPLE_DESC SampleDesc;
    DXGI_USAGE BufferUsage;
    UINT BufferCount;
    DXGI_SCALING Scaling;
    DXGI_SWAP_EFFECT SwapEffect;
    DXGI_ALPHA_MODE AlphaMode;
    UINT Flags;
};
// The parts of the older DXGI_MODE_DESC that DXGI_SWAP_CHAIN_DESC1 leaves out. The factory fills
// it positionally from a DXGI_SWAP_CHAIN_DESC, so the field order matters to that initialiser as
// well.
struct DXGI_SWAP_CHAIN_FULLSCREEN_DESC
{
    DXGI_RATIONAL RefreshRate;
    DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
    DXGI_MODE_SCALING Scaling;
    BOOL Windowed;
};
// DirtyRectsCount gives the number of rectangles at pDirtyRects; a count of zero means that the
// whole frame is presented.
struct DXGI_PRESENT_PARAMETERS
{
    UINT DirtyRectsCount;
    RECT* pDirtyRects;
    RECT* pScrollRect;
    POINT* pScrollOffset;
};
// The two adapter descriptions share their fields, said once, so that the
// first is the second's leading part (GetDesc copies it from GetDesc1's).
#define DXGI_ADAPTER_DESC_FIELDS  \
    WCHAR Description[128];       \
    UINT VendorId;                \
    UINT DeviceId;                \
    UINT SubSysId;                \
    UINT Revision;                \
    SIZE_T DedicatedVideoMemory;  \
    SIZE_T DedicatedSystemMemory; \
    SIZE_T SharedSystemMemory;    \
    LUID AdapterLuid;
struct DXGI_ADAPTER_DESC
{
    DXGI_ADAPTER_DESC_FIELDS
};
struct DXGI_ADAPTER_DESC1
{
    DXGI_ADAPTER_DESC_FIELDS
    UINT Flags;
};
#undef DXGI_ADAPTER_DESC_FIELDS
// Guards the memcpy in the adapter's GetDesc: the shared fields must sit at the same offsets and
// Flags must lie past the shorter structure. With a 2-byte WCHAR and 8-byte SIZE_T the shared part
// takes 256 + 16 + 24 + 8 = 304 bytes, and Flags starts at 304.
static_assert(offsetof(DXGI_ADAPTER_DESC1, Flags) >= sizeof(DXGI_ADAPTER_DESC) &&
              offsetof(DXGI_ADAPTER_DESC1, AdapterLuid) == offsetof(DXGI_ADAPTER_DESC, AdapterLuid));
// DeviceName holds 31 characters and a terminator, so longer monitor names are cut.
// DesktopCoordinates stores right and bottom edges, not a width and height.
struct DXGI_OUTPUT_DESC
{
    WCHAR DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    DXGI_MODE_ROTATION Rotation;
    HMONITOR Monitor;
};
struct DXGI_FRAME_STATISTICS
{
    UINT PresentCount;
    UINT PresentRefreshCount;
    UINT SyncRefreshCount;
    LARGE_INTEGER SyncQPCTime;
    LARGE_INTEGER SyncGPUTime;
};
struct DXGI_RGBA
{
    float r, g, b, a;
};
// Element names give row and column; the third row, _31 and _32, is the translation.
struct DXGI_MATRIX_3X2_F
{
    float _11, _12, _21, _22, _31, _32;
};
// Named but not defined, which is enough for pointer parameters. Code that includes just this
// header can pass the gamma structures along but can't read or size them.
struct DXGI_GAMMA_CONTROL_CAPABILITIES;
struct DXGI_GAMMA_CONTROL;
struct IDXGISurface;
struct IDXGIOutput;
struct IDXGIAdapter;
struct IDXGIAdapter1;
struct IDXGISwapChain;
struct IDXGISwapChain1;

// The root of the other interfaces. Counting IUnknown's three methods as slots 0 to 2, these four
// take slots 3 to 6, and derived interfaces start at slot 7.
MIDL_INTERFACE("aec22fb8-76f3-4639-9be0-28eb43a67a2e")
IDXGIObject : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT * size, void* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParent(REFIID iid, void** parent) = 0;
};

// Adds slot 7, which moves the first swap-chain method to slot 8, while adapters, outputs and
// factories start their own methods at 7.
MIDL_INTERFACE("3d3e0379-f9de-4d58-bb6c-18d62992f1a6")
IDXGIDeviceSubObject : public IDXGIObject { virtual HRESULT STDMETHODCALLTYPE GetDevice(REFIID iid, void** device) = 0; };

// Slots 7 to 18. Methods the layer refuses still need their place here, or every later method
// would be called through the wrong slot.
MIDL_INTERFACE("ae02eedb-c735-4690-8d52-5a8dc20213aa")
IDXGIOutput : public IDXGIObject
{
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC * desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplayModeList(DXGI_FORMAT format, UINT flags, UINT * count, DXGI_MODE_DESC * modes) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindClosestMatchingMode(const DXGI_MODE_DESC* mode, DXGI_MODE_DESC* closest, IUnknown* device) = 0;
    virtual HRESULT STDMETHODCALLTYPE WaitForVBlank() = 0;
    virtual HRESULT STDMETHODCALLTYPE TakeOwnership(IUnknown * device, BOOL exclusive) = 0;
    virtual void STDMETHODCALLTYPE ReleaseOwnership() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGammaControlCapabilities(DXGI_GAMMA_CONTROL_CAPABILITIES * capabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetGammaControl(const DXGI_GAMMA_CONTROL* gamma) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGammaControl(DXGI_GAMMA_CONTROL * gamma) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDisplaySurface(IDXGISurface * surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData(IDXGISurface * surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS * statistics) = 0;
};

MIDL_INTERFACE("2411e7e1-12ac-4ccf-bd14-9798e8534dc0")
IDXGIAdapter : public IDXGIObject
{
    virtual HRESULT STDMETHODCALLTYPE EnumOutputs(UINT index, IDXGIOutput * *output) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC * desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID iid, LARGE_INTEGER * umdVersion) = 0;
};

// Appends GetDesc1 at slot 10, after the three methods of IDXGIAdapter, so a pointer to this
// interface is also a valid IDXGIAdapter pointer. EnumAdapters relies on that.
MIDL_INTERFACE("29038f61-3839-4626-91fd-086879011a05")
IDXGIAdapter1 : public IDXGIAdapter { virtual HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1 * desc) = 0; };

// Slots 8 to 17. GetBuffer takes an interface id because the surface may be a Direct3D 12 resource
// or another layer's texture.
MIDL_INTERFACE("310d36a0-d2e7-4c0a-aa04-6a9d23b8886a")
IDXGISwapChain : public IDXGIDeviceSubObject
{
    virtual HRESULT STDMETHODCALLTYPE Present(UINT syncInterval, UINT flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(UINT index, REFIID iid, void** surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL fullscreen, IDXGIOutput * target) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL * fullscreen, IDXGIOutput * *target) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC * desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput * *output) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS * statistics) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLastPresentCount(UINT * count) = 0;
};

// Slots 18 to 28. GetDesc1 and Present1 stand beside the older GetDesc and Present under new
// names, since changing the older signatures would break existing callers.
MIDL_INTERFACE("790a45f7-0d42-4876-983a-0a55cfe6f4aa")
IDXGISwapChain1 : public IDXGISwapChain
{
    virtual HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1 * desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC * desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHwnd(HWND * window) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCoreWindow(REFIID iid, void** window) = 0;
    virtual HRESULT STDMETHODCALLTYPE Present1(UINT syncInterval, UINT flags, const DXGI_PRESENT_PARAMETERS* parameters) = 0;
    virtual BOOL STDMETHODCALLTYPE IsTemporaryMonoSupported() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRestrictToOutput(IDXGIOutput * *output) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBackgroundColor(const DXGI_RGBA* colour) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBackgroundColor(DXGI_RGBA * colour) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRotation(DXGI_MODE_ROTATION rotation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRotation(DXGI_MODE_ROTATION * rotation) = 0;
};

// Slots 29 to 35, following IDXGISwapChain1 directly.
MIDL_INTERFACE("a8be2ac4-199f-4946-b331-79599fb98de7")
IDXGISwapChain2 : public IDXGISwapChain1
{
    virtual HRESULT STDMETHODCALLTYPE SetSourceSize(UINT width, UINT height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSourceSize(UINT * width, UINT * height) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMaximumFrameLatency(UINT latency) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaximumFrameLatency(UINT * latency) = 0;
    virtual HANDLE STDMETHODCALLTYPE GetFrameLatencyWaitableObject() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMatrixTransform(const DXGI_MATRIX_3X2_F* matrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMatrixTransform(DXGI_MATRIX_3X2_F * matrix) = 0;
};

// Slots 36 to 39. GetCurrentBackBufferIndex tells a Direct3D 12 program which buffer to draw next.
// ResizeBuffers1 takes its node masks and queues as arrays with one entry for each buffer.
MIDL_INTERFACE("94d99bdb-f1f8-4ab0-b236-7da0170edab1")
IDXGISwapChain3 : public IDXGISwapChain2
{
    virtual UINT STDMETHODCALLTYPE GetCurrentBackBufferIndex() = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE space, UINT * support) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColorSpace1(DXGI_COLOR_SPACE_TYPE space) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResizeBuffers1(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags,
                                                     const UINT* nodeMasks, IUnknown* const* queues) = 0;
};

// Slots 7 to 11. CreateSwapChain's device parameter is a plain IUnknown because a Direct3D 12
// program passes its command queue there, whereas a Direct3D 11 program passes its device.
MIDL_INTERFACE("7b7166ec-21c7-44ae-b21a-c9ae321ae369")
IDXGIFactory : public IDXGIObject
{
    virtual HRESULT STDMETHODCALLTYPE EnumAdapters(UINT index, IDXGIAdapter * *adapter) = 0;
    virtual HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND window, UINT flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND * window) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown * device, DXGI_SWAP_CHAIN_DESC * desc, IDXGISwapChain * *swapChain) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE module, IDXGIAdapter * *adapter) = 0;
};

MIDL_INTERFACE("770aae78-f26f-4dba-a829-253c83d1b387")
IDXGIFactory1 : public IDXGIFactory
{
    virtual HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT index, IDXGIAdapter1 * *adapter) = 0;
    virtual BOOL STDMETHODCALLTYPE IsCurrent() = 0;
};

// Slots 14 to 24. The Register methods return a cookie that the matching Unregister method takes
// back.
MIDL_INTERFACE("50c83a1c-e072-4c48-87b0-3630fa36a6d0")
IDXGIFactory2 : public IDXGIFactory1
{
    virtual BOOL STDMETHODCALLTYPE IsWindowedStereoEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSwapChainForHwnd(IUnknown * device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                                             const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc,
                                                             IDXGIOutput* restrictToOutput, IDXGISwapChain1** swapChain) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSwapChainForCoreWindow(IUnknown * device, IUnknown * window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                                                   IDXGIOutput* restrictToOutput, IDXGISwapChain1** swapChain) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSharedResourceAdapterLuid(HANDLE resource, LUID * luid) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterStereoStatusWindow(HWND window, UINT message, DWORD * cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterStereoStatusEvent(HANDLE event, DWORD * cookie) = 0;
    virtual void STDMETHODCALLTYPE UnregisterStereoStatus(DWORD cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterOcclusionStatusWindow(HWND window, UINT message, DWORD * cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterOcclusionStatusEvent(HANDLE event, DWORD * cookie) = 0;
    virtual void STDMETHODCALLTYPE UnregisterOcclusionStatus(DWORD cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSwapChainForComposition(IUnknown * device, const DXGI_SWAP_CHAIN_DESC1* desc,
                                                                    IDXGIOutput* restrictToOutput, IDXGISwapChain1** swapChain) = 0;
};

MIDL_INTERFACE("25483823-cd46-4c7d-86ca-47aa95b837bd")
IDXGIFactory3 : public IDXGIFactory2 { virtual UINT STDMETHODCALLTYPE GetCreationFlags() = 0; };

// Slots 26 and 27, after GetCreationFlags at 25. Both methods take an interface id, so the caller
// picks the adapter version it receives.
MIDL_INTERFACE("1bc6ea02-ef36-464f-bf0c-21ca39e5168a")
IDXGIFactory4 : public IDXGIFactory3
{
    virtual HRESULT STDMETHODCALLTYPE EnumAdapterByLuid(LUID luid, REFIID iid, void** adapter) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumWarpAdapter(REFIID iid, void** adapter) = 0;
};

// What a Direct3D 11 device answers besides its own interfaces.
MIDL_INTERFACE("54ec77fa-1377-44e6-8c32-88fd5f44c84c")
IDXGIDevice : public IDXGIObject
{
    virtual HRESULT STDMETHODCALLTYPE GetAdapter(IDXGIAdapter * *adapter) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetGPUThreadPriority(int priority) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGPUThreadPriority(int* priority) = 0;
};

// C linkage keeps the identifier names unmangled, and extern is needed because a const at
// namespace scope is otherwise private to its source file. These lines only declare; each
// identifier needs exactly one definition in the program.
extern "C"
{
    extern const IID IID_IDXGIObject;
    extern const IID IID_IDXGIDevice;
    extern const IID IID_IDXGIDeviceSubObject;
    extern const IID IID_IDXGIOutput;
    extern const IID IID_IDXGIAdapter;
    extern const IID IID_IDXGIAdapter1;
    extern const IID IID_IDXGISwapChain;
    extern const IID IID_IDXGISwapChain1;
    extern const IID IID_IDXGISwapChain2;
    extern const IID IID_IDXGISwapChain3;
    extern const IID IID_IDXGIFactory;
    extern const IID IID_IDXGIFactory1;
    extern const IID IID_IDXGIFactory2;
    extern const IID IID_IDXGIFactory3;
    extern const IID IID_IDXGIFactory4;
}
