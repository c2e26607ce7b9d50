#pragma once
// D3DX9's shader assembler, our own: D3DXAssembleShader turns shader-model
// 2.0 and 3.0 assembly text ("vs_2_0", "vs_2_x", "vs_3_0", "ps_2_0",
// "ps_2_x", "ps_3_0") into the token stream IDirect3DDevice9's
// CreateVertexShader and CreatePixelShader read.
// Real: the version line, declarations, def/defi/defb, every instruction of
// the two models with its modifiers, swizzles, write masks, relative
// addressing and predication; the register and instruction-count limits of
// the model unless D3DXSHADER_SKIPVALIDATION is given.
// Not offered: macros and include handlers (a non-empty define list or an
// include handler is refused with D3DERR_INVALIDCALL), preprocessor lines,
// shader model 1.
// Errors: a negative result and, in the error buffer, one line per error as
// "(line): error: text"; no shader buffer is made then. Input over 1 MiB
// or flow control nested deeper than 64 is an error, not a crash.
// Threading: any thread; the buffers are free-threaded COM objects.
#include "External/D3D9/D3D9Api.h"

#define D3DXSHADER_DEBUG (1 << 0)
#define D3DXSHADER_SKIPVALIDATION (1 << 1)
#define D3DXSHADER_SKIPOPTIMIZATION (1 << 2)

struct D3DXMACRO
{
    const char* Name;
    const char* Definition;
};
struct ID3DXInclude;

struct ID3DXBuffer : public IUnknown
{
    virtual void* STDMETHODCALLTYPE GetBufferPointer() = 0;
    virtual DWORD STDMETHODCALLTYPE GetBufferSize() = 0;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

HRESULT D3DXAssembleShader(const char* source, UINT sourceLength, const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                           ID3DXBuffer** shader, ID3DXBuffer** errors) noexcept;
// A buffer of `size` bytes, zeroed.
HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer) noexcept;
