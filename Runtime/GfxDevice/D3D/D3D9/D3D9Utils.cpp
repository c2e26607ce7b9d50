/*
 * Turns Direct3D 9 result codes, surface formats and sample counts into the texts and numbers the
 * device code works with. The functions do not depend on one another, and the only state is the
 * buffer for unlisted result codes. Unknown input yields a usable default instead of a failure.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Utils.h"

#include <cstdio>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"

namespace
{
struct ErrorText
{
    HRESULT hr;
    const char* text;
};
// Searched from the top for an exact match. The success codes D3DOK_NOAUTOGEN and S_OK are listed
// too, so getting a text does not mean the call failed.
const ErrorText kErrorTexts[] = {
    {D3DOK_NOAUTOGEN, "no mipmap autogen"},
    {D3DERR_WRONGTEXTUREFORMAT, "wrong texture format"},
    {D3DERR_UNSUPPORTEDCOLOROPERATION, "unsupported color op"},
    {D3DERR_UNSUPPORTEDCOLORARG, "unsupported color arg"},
    {D3DERR_UNSUPPORTEDALPHAOPERATION, "unsupported alpha op"},
    {D3DERR_UNSUPPORTEDALPHAARG, "unsupported alpha arg"},
    {D3DERR_TOOMANYOPERATIONS, "too many texture operations"},
    {D3DERR_CONFLICTINGTEXTUREFILTER, "conflicting texture filters"},
    {D3DERR_UNSUPPORTEDFACTORVALUE, "unsupported factor value"},
    {D3DERR_CONFLICTINGRENDERSTATE, "conflicting render states"},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "unsupported texture filter"},
    {D3DERR_CONFLICTINGTEXTUREPALETTE, "conflicting texture palettes"},
    {D3DERR_DRIVERINTERNALERROR, "internal driver error"},
    {D3DERR_NOTFOUND, "requested item not found"},
    {D3DERR_MOREDATA, "more data than fits into buffer"},
    {D3DERR_DEVICELOST, "device lost"},
    {D3DERR_DEVICENOTRESET, "device not reset"},
    {D3DERR_NOTAVAILABLE, "queried technique not available"},
    {D3DERR_OUTOFVIDEOMEMORY, "out of VRAM"},
    {D3DERR_INVALIDDEVICE, "invalid device"},
    {D3DERR_INVALIDCALL, "invalid call"},
    {D3DERR_DRIVERINVALIDCALL, "driver invalid call"},
    {D3DERR_WASSTILLDRAWING, "was still drawing"},
    {S_OK, "S_OK"},
    {E_FAIL, "E_FAIL"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_OUTOFMEMORY, "out of memory"},
};
// Large enough for the longest message: 22 characters of text, 8 hexadecimal digits and the
// terminator make 31.
char s_ErrorTextBuffer[64];
} // namespace

// Returns a string literal for a listed code and the shared buffer otherwise, so the caller must
// not free the result.
const char* GetD3D9ErrorString(HRESULT hr)
{
    for (const ErrorText& entry : kErrorTexts)
        if (entry.hr == hr)
            return entry.text;
    snprintf(s_ErrorTextBuffer, sizeof(s_ErrorTextBuffer), "unknown error, code 0x%X", unsigned(hr));
    return s_ErrorTextBuffer;
}

// Bits per pixel, averaged over the block for compressed formats: DXT1 packs 4 by 4 pixels into 8
// bytes, 64 / 16 = 4 bits, and DXT3 and DXT5 use 16 bytes, hence 8.
int GetD3DFormatBits(D3DFORMAT format)
{
    switch (DWORD(format))
    {
    case D3DFMT_UNKNOWN:
    // Neither stores pixels, so sizes computed from them come out as 0.
    case kD3DFmtNULL: return 0;
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case kD3DFmtINTZ: return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_L16:
    case D3DFMT_R16F:
    case kD3DFmtDF16: return 16;
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_DXT3:
    case D3DFMT_DXT5: return 8;
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F: return 64;
    case D3DFMT_A32B32G32R32F: return 128;
    case D3DFMT_DXT1: return 4;
    default: ErrorString(Format("Unknown D3D format %x", unsigned(format)).c_str()); return 32;
    }
}

// Formats not listed, D24X8 among them, count as having no stencil; the device's Clear then leaves
// the stencil flag out.
int GetStencilBits(D3DFORMAT format)
{
    switch (DWORD(format))
    {
    case D3DFMT_D24S8:
    case kD3DFmtINTZ: return 8;
    case D3DFMT_D24X4S4: return 4;
    case D3DFMT_D15S1: return 1;
    default: return 0;
    }
}

D3DMULTISAMPLE_TYPE GetD3DMultiSampleType(int samples)
{
    if (samples == 0 || samples == 1)
        return D3DMULTISAMPLE_NONE;
    // The enumerators from 2 to 16 equal their sample count, so 4 casts straight to
    // D3DMULTISAMPLE_4_SAMPLES. Whether the hardware supports the type is not checked here.
    if (samples >= 2 && samples <= 16)
        return D3DMULTISAMPLE_TYPE(samples);
    ErrorString("Unknown sample count");
    return D3DMULTISAMPLE_NONE;
}
