#pragma once
// Direct3D 12 layer: "d3d12.dll" over vkd3d 1.2 on Vulkan, and the Win32
// events that fences signal.
// Real: D3D12CreateDevice (vkd3d's device, queues, lists, heaps, resources,
// fences and pipeline states, on the adapter's Vulkan physical device, or
// the first one without an adapter), D3D12SerializeRootSignature (vkd3d's
// serializer), D3D12GetDebugInterface (our ID3D12Debug: EnableDebugLayer
// turns on vkd3d's warnings and, when installed, Vulkan's validation layer,
// for devices created afterwards), events with timed waits.
// Real: the register scan of shader bytecode (vkd3d-shader's descriptor
// scan), so that the engine learns what a program declares without calling
// vkd3d itself.
// Fake: no device answers ID3D12InfoQueue (E_NOINTERFACE); the debug layer
// reports through vkd3d's and Vulkan's own output, not a message queue.
//
// Threading: any thread; vkd3d's objects are as thread-safe as Direct3D
// 12's. Errors: HRESULTs; no Vulkan driver makes D3D12CreateDevice fail.
#include "External/D3D12/D3D12Api.h"

struct vkd3d_instance;

// Registers "d3d12.dll" (D3D12CreateDevice, D3D12GetDebugInterface,
// D3D12SerializeRootSignature) with the Win32 layer's module table.
void InstallD3D12Modules() noexcept;

// The entry points, as "d3d12.dll" exports them.
HRESULT D3D12LayerCreateDevice(IUnknown* adapter, D3D_FEATURE_LEVEL minimumLevel, REFIID iid, void** device) noexcept;
HRESULT D3D12LayerGetDebugInterface(REFIID iid, void** debug) noexcept;
HRESULT D3D12LayerSerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC* desc, D3D_ROOT_SIGNATURE_VERSION version, ID3DBlob** blob,
                                         ID3DBlob** errorBlob) noexcept;

// The descriptor registers a DXBC container's program declares in register
// space 0, per kind: the highest register plus its array size (an unbounded
// array counts as 255), 0 when none is declared.
struct D3D12ShaderRegisterCounts
{
    uint32_t srvs = 0;
    uint32_t cbvs = 0;
    uint32_t samplers = 0;
    uint32_t uavs = 0;
};
// 0 and the counts filled, or the shader scanner's negative result code
// (the counts then zero) for bytecode it refuses. Any bytes are safe input.
int D3D12LayerScanShaderRegisters(const void* bytecode, size_t size, D3D12ShaderRegisterCounts& counts) noexcept;

// The process's vkd3d instance, made on first use (null when Vulkan cannot
// start); the DXGI layer enumerates its physical devices, which devices are
// then made on. The caller owns one reference (vkd3d_instance_decref).
vkd3d_instance* D3D12LayerAcquireInstance() noexcept;

// What a DXGI adapter answers so that a device is made on its Vulkan
// physical device (a VkPhysicalDevice, passed as void*).
MIDL_INTERFACE("6f7c4c5a-3a4e-4bd7-9d52-0b8f1c2e7a31")
IVelkaVulkanAdapter : public IUnknown
{
    virtual void* STDMETHODCALLTYPE GetVulkanPhysicalDevice() = 0;
    virtual LUID STDMETHODCALLTYPE GetAdapterLuid() = 0;
};
extern "C" const IID IID_IVelkaVulkanAdapter;

// Events (auto-reset or manual-reset, as Win32's), closed by CloseHandle.
#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000L
#endif
#ifndef WAIT_TIMEOUT
#define WAIT_TIMEOUT 0x00000102L
#endif
#ifndef WAIT_FAILED
#define WAIT_FAILED 0xFFFFFFFFu
#endif
#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif
HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, LPCSTR name) noexcept;
BOOL SetEvent(HANDLE event) noexcept;
BOOL ResetEvent(HANDLE event) noexcept;
// WAIT_OBJECT_0 when signalled within the time (an auto-reset event is then
// reset), WAIT_TIMEOUT, or WAIT_FAILED with ERROR_INVALID_HANDLE.
DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds) noexcept;

// The debug interface's ID3D12InfoQueue, declared for the engine's filter
// set-up; only its first methods are declared, since no object has it.
enum D3D12_MESSAGE_CATEGORY : int32_t
{
    D3D12_MESSAGE_CATEGORY_APPLICATION_DEFINED = 0
};
enum D3D12_MESSAGE_SEVERITY : int32_t
{
    D3D12_MESSAGE_SEVERITY_CORRUPTION = 0,
    D3D12_MESSAGE_SEVERITY_ERROR = 1,
    D3D12_MESSAGE_SEVERITY_WARNING = 2,
    D3D12_MESSAGE_SEVERITY_INFO = 3,
    D3D12_MESSAGE_SEVERITY_MESSAGE = 4
};
enum D3D12_MESSAGE_ID : int32_t
{
    D3D12_MESSAGE_ID_UNKNOWN = 0
};
struct D3D12_INFO_QUEUE_FILTER_DESC
{
    UINT NumCategories;
    D3D12_MESSAGE_CATEGORY* pCategoryList;
    UINT NumSeverities;
    D3D12_MESSAGE_SEVERITY* pSeverityList;
    UINT NumIDs;
    D3D12_MESSAGE_ID* pIDList;
};
struct D3D12_INFO_QUEUE_FILTER
{
    D3D12_INFO_QUEUE_FILTER_DESC AllowList;
    D3D12_INFO_QUEUE_FILTER_DESC DenyList;
};
struct D3D12_MESSAGE;
MIDL_INTERFACE("0742a90b-c387-483f-b946-30a7e4e61458")
ID3D12InfoQueue : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetMessageCountLimit(UINT64 limit) = 0;
    virtual void STDMETHODCALLTYPE ClearStoredMessages() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMessage(UINT64 index, D3D12_MESSAGE * message, SIZE_T * length) = 0;
    virtual UINT64 STDMETHODCALLTYPE GetNumMessagesAllowedByStorageFilter() = 0;
    virtual UINT64 STDMETHODCALLTYPE GetNumMessagesDeniedByStorageFilter() = 0;
    virtual UINT64 STDMETHODCALLTYPE GetNumStoredMessages() = 0;
    virtual UINT64 STDMETHODCALLTYPE GetNumStoredMessagesAllowedByRetrievalFilter() = 0;
    virtual UINT64 STDMETHODCALLTYPE GetNumMessagesDiscardedByMessageCountLimit() = 0;
    virtual UINT64 STDMETHODCALLTYPE GetMessageCountLimit() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddStorageFilterEntries(D3D12_INFO_QUEUE_FILTER * filter) = 0;
};
extern "C" const IID IID_ID3D12InfoQueue;
