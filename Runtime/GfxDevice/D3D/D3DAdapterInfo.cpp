/*
 * Turns a DXGI adapter description into the identity part of GraphicsCaps, sets the caps that do
 * not depend on the feature level, and prints a summary. The vendor id goes through a table lookup
 * with a hex fallback and the description through a UTF-16 to UTF-8 conversion on their way into
 * the caps. The log step reads the caps back, so they must be filled first, including the version
 * string and memory size, which the identity step leaves alone.
 */
#include "Runtime/GfxDevice/D3D/D3DAdapterInfo.h"

#include <cstdio>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

const char* GetD3DAdapterVendorName(UINT vendor)
{
    struct Vendor
    {
        UINT id;
        const char* name;
    };
    static const Vendor kVendors[] = {
        {0x0000, "REFERENCE"},
        {0x3D3D, "3dLabs"},
        {0x102B, "Matrox"},
        {0x5333, "S3"},
        {0x1039, "SIS"},
        {0x18CA, "XGI"},
        {0x8086, "Intel"},
        {0x1002, "ATI"},
        {0x10DE, "NVIDIA"},
        {0x1023, "Trident"},
        {0x104A, "Imagination Technologies"},
        {0x1106, "VIA/S3"},
        {0x121A, "3dfx"},
        {0x1AB8, "Parallels"},
        {0x1414, "Microsoft"},
        {0x15AD, "VMWare"},
        {0x4D4F4351, "Qualcomm"},
        {0x4144564E, "NVIDIA"},
    };
    // Compares the whole 32-bit id: the last two table entries do not fit in 16 bits, so narrowing
    // the id would lose them.
    for (const Vendor& v : kVendors)
        if (v.id == vendor)
            return v.name;
    return nullptr;
}

std::string GetD3DAdapterVendorText(UINT vendorID)
{
    if (const char* name = GetD3DAdapterVendorName(vendorID))
        return name;
    // The longest result is 12 characters, 8 hex digits and the bracket, 22 bytes with the
    // terminator.
    char unknown[32];
    snprintf(unknown, sizeof(unknown), "Unknown (ID=%x)", vendorID);
    return unknown;
}

std::string D3DAdapterTextToUTF8(const WCHAR* text, size_t capacity)
{
    std::string out;
    // The capacity test comes first, so an array filled to its last unit without a terminator is
    // not read past its end.
    for (size_t i = 0; i < capacity && text[i] != 0; ++i)
    {
        uint32_t c = text[i];
        // A high surrogate joins the low one after it, and ++i consumes that second unit. D83D
        // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < capacity && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[++i]) - 0xDC00);
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
        {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    // The limit counts bytes, not characters. A unit yields at most three bytes, so a 128-unit
    // adapter description stays within 384.
    if (out.size() > 1024)
        out.resize(1024);
    return out;
}

void FillD3DAdapterIdentityCaps(GraphicsCaps& caps, const DXGI_ADAPTER_DESC& desc)
{
    caps.rendererString = D3DAdapterTextToUTF8(desc.Description, 128).c_str();
    caps.vendorString = GetD3DAdapterVendorText(desc.VendorId).c_str();
    caps.vendorID = static_cast<int>(desc.VendorId);
    caps.rendererID = static_cast<int>(desc.DeviceId);
    caps.driverVersionString = "";
    caps.driverLibraryString = "";
}

std::string D3DFeatureLevelVersionText(const char* api, D3D_FEATURE_LEVEL level)
{
    char version[64];
    // The major and minor numbers sit in the top two nibbles of the 16-bit level: 0xB100 prints as
    // 11.1.
    snprintf(version, sizeof(version), "%s [level %i.%i]", api, (level >> 12) & 0xF, (level >> 8) & 0xF);
    return version;
}

void LogD3DAdapterCaps(const GraphicsCaps& caps, const DXGI_ADAPTER_DESC& desc)
{
    printf_console("Direct3D:\n");
    printf_console("    Version:  %s\n", caps.fixedVersionString.c_str());
    printf_console("    Renderer: %s (ID=0x%x)\n", caps.rendererString.c_str(), desc.DeviceId);
    printf_console("    Vendor:   %s\n", caps.vendorString.c_str());
    printf_console("    VRAM:     %i MB\n", static_cast<int>(caps.videoMemoryMB));
}

void FillD3DCommonCaps(GraphicsCaps& caps)
{
    caps.maxVSyncInterval = 4;
    caps.needsToSwizzleVertexColors = false;
    caps.maxTexImageUnits8 = 8;
    caps.hasAnisoFilter = true;
    caps.hasMipLevelBias = true;
    caps.hasS3TCCompression = true;
    caps.supportsDXTFormats = true;
    caps.hasAutoMipMapGeneration = true;
    caps.hasMultiplicativeBlend = true;
    caps.hasBlendSub = true;
    caps.hasBlendMinMax = true;
    caps.hasStencil = true;
    caps.hasTwoSidedStencil = true;
    caps.has3DTexture = true;
    caps.hasRenderToTexture = true;
    caps.hasRenderToCubemap = true;
    caps.clearIsLimitedToViewport = false;
    caps.hasMultiSampleRenderTargets = true;
}
