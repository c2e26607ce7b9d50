#pragma once
// The one way to see the Direct3D 12 declarations (vkd3d 1.2's headers)
// together with the Win32 layer's types. Every user of the Direct3D 12 and
// DXGI layers, and the engine's Direct3D code, includes this header instead
// of the vkd3d headers.
//
// How the two sets of Windows types coexist:
// - WinTypes.h comes first. Its integer and handle types (BYTE, DWORD, LONG,
//   BOOL, UINT, LONG_PTR, ULONG_PTR, HANDLE) are the same types as vkd3d's on
//   this LP64 target, so vkd3d's typedefs of them merely repeat them.
// - WCHAR, HWND, HMODULE and RECT differ (ours: char16_t, distinct handle
//   types, Window.h's RECT). While vkd3d's headers are read these four names
//   are renamed to vkd3d's own (Vkd3dWCHAR, a 16-bit unsigned short through
//   VKD3D_WIN32_WCHAR; Vkd3dHWND; Vkd3dHMODULE; Vkd3dRECT); afterwards they
//   are ours again. So D3D12_RECT is Vkd3dRECT (the same four LONGs as our
//   RECT), and SetName takes a `const Vkd3dWCHAR*`: D3D12SetName below
//   converts from ours. Devices use 2-byte wide characters to match.
// - COM interfaces have no virtual destructor (objects go by Release), so
//   the warning about it is off from here on in a source that includes this.
// - vkd3d's headers declare HRESULT, GUID, IID, LUID, IUnknown and the COM
//   macros (STDMETHODCALLTYPE is the ms_abi calling convention, so
//   every COM method of our own layers is declared with it).
// - WIDL_EXPLICIT_AGGREGATE_RETURNS makes methods that return a structure
//   (GetCPUDescriptorHandleForHeapStart, GetDesc) pass it the way vkd3d's
//   objects return it; without it such calls crash.
// - NOMINMAX keeps vkd3d from defining min and max macros.
//
// Interface identifiers: vkd3d declares them (DEFINE_GUID); the Direct3D 12
// layer's library holds their definitions, so users link VelkaD3D12.
#include <cstdint>

#include "External/Win32/WinTypes.h"

#ifndef WIDL_EXPLICIT_AGGREGATE_RETURNS
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef VKD3D_WIN32_WCHAR
#define VKD3D_WIN32_WCHAR
#endif

#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

#define WCHAR Vkd3dWCHAR
#define HWND Vkd3dHWND
#define HMODULE Vkd3dHMODULE
#define RECT Vkd3dRECT
// vkd3d_windows.h must come first: it defines COM_NO_WINDOWS_H.
// clang-format off
#include <vkd3d_windows.h>
#include <vkd3d_d3d12.h>
#include <vkd3d_d3d12sdklayers.h>
// clang-format on
#undef WCHAR
#undef HWND
#undef HMODULE
#undef RECT

static_assert(sizeof(Vkd3dWCHAR) == sizeof(WCHAR), "vkd3d's wide characters are 16 bits like ours");

// DXGI's result codes beyond the ones vkd3d defines.
#define DXGI_ERROR_UNSUPPORTED _HRESULT_TYPEDEF_(0x887A0004)
#define DXGI_ERROR_NOT_CURRENTLY_AVAILABLE _HRESULT_TYPEDEF_(0x887A0022)
#define DXGI_STATUS_OCCLUDED _HRESULT_TYPEDEF_(0x087A0001)

// SetName with one of our wide strings.
inline HRESULT D3D12SetName(ID3D12Object* object, const WCHAR* name)
{
    static_assert(sizeof(Vkd3dWCHAR) == sizeof(char16_t));
    return object->SetName(reinterpret_cast<const Vkd3dWCHAR*>(name));
}
