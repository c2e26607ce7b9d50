// The Direct3D 9 layer's adapter: its identity and limits read once from a
// GL context on a hidden window, its modes, format checks and caps, and
// device creation.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "External/D3D9/D3D9Internal.h"
#include "External/Win32/Modules.h"
#include "External/Win32/Window.h"

namespace d3d9layer
{
// Hands out one process-wide counter by reference. Being a function-local static, it is built on
// first use, so code that runs during static initialization can reach it too. D3D9LayerLiveObjects
// reads it from outside the namespace.
std::atomic<int>& LiveObjects()
{
    static std::atomic<int> s_Live{0};
    return s_Live;
}

namespace
{
// Guards both the mode list and the desktop mode. Each reader holds it for a single call only, so
// a mode count can be out of date by the time the modes are enumerated.
std::mutex s_ModeLock;
// Until D3D9LayerSetDisplayModes replaces it, the adapter offers this single mode, which matches
// the default desktop mode below.
std::vector<D3DDISPLAYMODE> s_Modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}};
D3DDISPLAYMODE s_Desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};

LRESULT ProbeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(window, message, wParam, lParam); }

// Fills info from a throwaway GL context and leaves the thread's own context as it was. Each
// failure on the way skips the queries, so valid is not set and the methods that test it answer
// D3DERR_NOTAVAILABLE. GetAdapterInfo runs it once.
void ReadAdapterInfo(AdapterInfo& info)
{
    // Windows lets a window's pixel format be set only once, so the probe uses a window of its own
    // and no application window is committed to the format chosen here.
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &ProbeWindowProc;
    windowClass.lpszClassName = u"VelkaD3D9Probe";
    RegisterClassExW(&windowClass);
    // Created without WS_VISIBLE and one pixel in size, so nothing appears on screen.
    HWND window = CreateWindowExW(0, u"VelkaD3D9Probe", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr)
        return;
    // The caller may already be rendering with GL on this thread. Its context and DC are
    // remembered here, before wglMakeCurrent displaces them, and put back below.
    HDC previousDC = wglGetCurrentDC();
    HGLRC previous = wglGetCurrentContext();
    HDC dc = GetDC(window);
    HGLRC context = nullptr;
    if (dc != nullptr)
    {
        PIXELFORMATDESCRIPTOR descriptor{};
        descriptor.nSize = sizeof(descriptor);
        descriptor.dwFlags = PFD_SUPPORT_OPENGL | PFD_DRAW_TO_WINDOW;
        descriptor.cColorBits = 32;
        // The window needs a pixel format before wglCreateContext can succeed on its DC.
        // ChoosePixelFormat returns 0 on failure, in which case context stays null.
        const int format = ChoosePixelFormat(dc, &descriptor);
        if (format > 0 && SetPixelFormat(dc, format, &descriptor))
            context = wglCreateContext(dc);
    }
    if (context != nullptr && wglMakeCurrent(dc, context))
    {
        // Cuts a long string to the buffer and always terminates it. A null from glGetString
        // becomes an empty string, so later strstr calls have valid text to search.
        auto copy = [](char* to, size_t size, const GLubyte* text) {
            snprintf(to, size, "%s", text ? reinterpret_cast<const char*>(text) : "");
        };
        copy(info.renderer, sizeof(info.renderer), glGetString(GL_RENDERER));
        copy(info.vendor, sizeof(info.vendor), glGetString(GL_VENDOR));
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        // Adding 5 steps over "Mesa " to the number. A version string of "4.6 Mesa 23.1.4" yields
        // 23, 1 and 4. Without that word the three fields keep their earlier values.
        if (const char* mesa = version ? strstr(version, "Mesa ") : nullptr)
            sscanf(mesa + 5, "%d.%d.%d", &info.mesaMajor, &info.mesaMinor, &info.mesaPatch);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &info.maxTextureSize);
        glGetIntegerv(GL_MAX_SAMPLES, &info.maxSamples);
        glGetIntegerv(GL_MAX_DRAW_BUFFERS, &info.maxDrawBuffers);
        // Where the driver doesn't know this enum, GL raises an error and writes nothing, so
        // maxAnisotropy keeps the value it had.
        glGetFloatv(0x84FF /* GL_MAX_TEXTURE_MAX_ANISOTROPY */, &info.maxAnisotropy);
        GLint extensions = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
        // Extensions are walked by index because core profiles no longer return them as one
        // string. The loop ends at the one extension it looks for.
        for (GLint i = 0; i < extensions; ++i)
        {
            const GLubyte* name = glGetStringi(GL_EXTENSIONS, GLuint(i));
            if (name == nullptr || strcmp(reinterpret_cast<const char*>(name), "GL_NVX_gpu_memory_info") != 0)
                continue;
            GLint kib = 0;
            glGetIntegerv(0x9047 /* GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX */, &kib);
            // Only a positive answer without a GL error is stored. Otherwise videoMemoryKB is left
            // alone, and D3D9LayerAdapterVideoMemory reports failure when it is zero.
            if (glGetError() == GL_NO_ERROR && kib > 0)
                info.videoMemoryKB = uint64_t(kib);
            break;
        }
        glGetError();
        // A usable context reports a positive texture size, so this doubles as the test that the
        // queries really worked.
        info.valid = info.maxTextureSize > 0;
    }
    // Restores the earlier context before the probe's is deleted, so the deleted one is no longer
    // current. If there was none, the null handles simply leave the thread without a context.
    wglMakeCurrent(previousDC, previous);
    if (context != nullptr)
        wglDeleteContext(context);
    if (dc != nullptr)
        ReleaseDC(window, dc);
    DestroyWindow(window);
    WGLForgetWindow(window);
}

// Maps the driver's strings to a PCI vendor ID, with the first match winning. Both arguments must
// be non-null, which the copy step in ReadAdapterInfo provides for.
DWORD VendorIdOf(const char* vendor, const char* renderer)
{
    if (strstr(vendor, "Intel") != nullptr)
        return 0x8086;
    if (strstr(vendor, "AMD") != nullptr || strstr(vendor, "ATI") != nullptr)
        return 0x1002;
    // Comparing the result of strstr with renderer itself makes this a prefix test: "NV137"
    // matches, while a name with "NV" further along does not.
    if (strstr(vendor, "NVIDIA") != nullptr || strstr(renderer, "NV") == renderer)
        return 0x10DE;
    // The fallback is wider than 16 bits, so it cannot collide with a real PCI vendor ID.
    return 0x10005;
}

// The queries answer for the reference device as for the hardware one.
bool IsDeviceType(D3DDEVTYPE type) { return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF; }

bool IsDisplayFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A2R10G10B10;
}

// Accepts the display formats plus the two with an alpha channel that a display mode cannot have,
// A8R8G8B8 and A1R5G5B5.
bool IsBackBufferFormat(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5: return true;
    default: return false;
    }
}

// The adapter object that D3D9LayerCreate returns. It has no fields of its own: adapter facts come
// from GetAdapterInfo and modes from the locked globals, so all instances give the same answers.
// Adapter 0 is the only one, and other indices are refused.
class Direct3D final : public Object<IDirect3D9>
{
public:
    UINT STDMETHODCALLTYPE GetAdapterCount() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override
    {
        if (adapter != 0 || identifier == nullptr)
            return D3DERR_INVALIDCALL;
        const AdapterInfo& info = GetAdapterInfo();
        *identifier = {};
        snprintf(identifier->Driver, sizeof(identifier->Driver), "mesa");
        snprintf(identifier->Description, sizeof(identifier->Description), "%s", info.renderer);
        snprintf(identifier->DeviceName, sizeof(identifier->DeviceName), "\\\\.\\DISPLAY1");
        // Packs the Mesa version in the usual four-part driver layout. Version 23.1.4 gives a
        // HighPart of 0x00170001 and a LowPart of 4.
        identifier->DriverVersion.u.HighPart = LONG((uint32_t(info.mesaMajor) << 16) | uint32_t(info.mesaMinor));
        identifier->DriverVersion.u.LowPart = DWORD(info.mesaPatch);
        identifier->VendorId = VendorIdOf(info.vendor, info.renderer);
        identifier->DeviceId = 1;
        return D3D_OK;
    }

    // Counts exact format matches only, the same test EnumAdapterModes uses, so indices from 0 to
    // count - 1 are valid there while the list is unchanged.
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        if (adapter != 0)
            return 0;
        std::lock_guard<std::mutex> lock(s_ModeLock);
        UINT count = 0;
        for (const D3DDISPLAYMODE& mode : s_Modes)
            count += mode.Format == format ? 1 : 0;
        return count;
    }

    HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* displayMode) override
    {
        if (adapter != 0 || displayMode == nullptr)
            return D3DERR_INVALIDCALL;
        std::lock_guard<std::mutex> lock(s_ModeLock);
        // The index counts only modes of the requested format, because the decrement runs only
        // after the format matched. With formats X8R8G8B8, R5G6B5, X8R8G8B8 and index 1, the first
        // entry lowers index to 0, the second is skipped and the third is returned.
        for (const D3DDISPLAYMODE& mode : s_Modes)
            if (mode.Format == format && index-- == 0)
            {
                *displayMode = mode;
                return D3D_OK;
            }
        return D3DERR_INVALIDCALL;
    }

    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override
    {
        if (adapter != 0 || displayMode == nullptr)
            return D3DERR_INVALIDCALL;
        std::lock_guard<std::mutex> lock(s_ModeLock);
        *displayMode = s_Desktop;
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                              BOOL windowed) override
    {
        if (adapter != 0)
            return D3DERR_INVALIDCALL;
        if (!IsDeviceType(type) || !GetAdapterInfo().valid)
            return D3DERR_NOTAVAILABLE;
        if (!IsDisplayFormat(displayFormat) || !IsBackBufferFormat(backBufferFormat))
            return D3DERR_NOTAVAILABLE;
        // Full screen needs the back buffer in the display's depth.
        const bool deep = displayFormat == D3DFMT_X8R8G8B8 || displayFormat == D3DFMT_A2R10G10B10;
        // Depth is compared as two classes, 32-bit and 16-bit, not as exact formats. An R5G6B5
        // back buffer on an X8R8G8B8 display passes when windowed and fails in full screen.
        const bool deepBack =
            backBufferFormat == D3DFMT_A8R8G8B8 || backBufferFormat == D3DFMT_X8R8G8B8 || backBufferFormat == D3DFMT_A2R10G10B10;
        if (!windowed && deep != deepBack)
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }

    // Answers by the first case that applies, so the order of the tests matters: RESZ,
    // depth-stencil, render target, the two query flags, then plain textures. A request with both
    // depth-stencil and render-target usage is judged as depth alone.
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                                D3DRESOURCETYPE resourceType, D3DFORMAT format) override
    {
        if (adapter != 0)
            return D3DERR_INVALIDCALL;
        if (!IsDeviceType(type) || !GetAdapterInfo().valid || !IsDisplayFormat(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        // The depth resolve request is asked for as a render-target surface.
        if (format == kD3DFmtRESZ)
            return (usage & D3DUSAGE_RENDERTARGET) && resourceType == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
        if (usage & D3DUSAGE_DEPTHSTENCIL)
        {
            if (resourceType == D3DRTYPE_SURFACE)
                return IsDepthFormat(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
            // Depth textures: the four-character ones and D16.
            if (resourceType == D3DRTYPE_TEXTURE)
                return format == kD3DFmtINTZ || format == kD3DFmtDF16 || format == D3DFMT_D16 ? D3D_OK : D3DERR_NOTAVAILABLE;
            // Cube, volume and other resource types have no depth variant here.
            return D3DERR_NOTAVAILABLE;
        }
        if (usage & D3DUSAGE_RENDERTARGET)
        {
            // The NULL format is not in IsRenderTargetFormat, so it has to be answered first. It
            // exists as a surface only, never as a texture.
            if (format == kD3DFmtNULL)
                return resourceType == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
            return IsRenderTargetFormat(format) && (resourceType == D3DRTYPE_SURFACE || resourceType == D3DRTYPE_TEXTURE)
                       ? D3D_OK
                       : D3DERR_NOTAVAILABLE;
        }
        if (usage & D3DUSAGE_QUERY_VERTEXTEXTURE)
            return format == D3DFMT_R16F || format == D3DFMT_R32F || format == D3DFMT_A32B32G32R32F ? D3D_OK : D3DERR_NOTAVAILABLE;
        if (usage & D3DUSAGE_QUERY_SRGBWRITE)
            return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ? D3D_OK : D3DERR_NOTAVAILABLE;
        GLenum internalFormat = 0;
        switch (format)
        {
        // GLFormatOf has no entry for these texture formats and would refuse them, so they are
        // accepted by name.
        case D3DFMT_A8:
        case D3DFMT_L8:
        case D3DFMT_A8L8:
        case D3DFMT_L16:
        case D3DFMT_DXT1:
        case D3DFMT_DXT3:
        case D3DFMT_DXT5: return D3D_OK;
        // GLFormatOf also knows the depth formats, so they are ruled out here: D3DFMT_D24S8
        // without depth-stencil usage is not available.
        default: return GLFormatOf(format, internalFormat) && !IsDepthFormat(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
        }
    }

    HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL, D3DMULTISAMPLE_TYPE samples,
                                                         DWORD* qualityLevels) override
    {
        // Cleared before any check, so a caller that ignores the result still reads zero levels
        // after a failure. Each success below sets it to one level, meaning quality 0 is the only
        // choice.
        if (qualityLevels != nullptr)
            *qualityLevels = 0;
        if (adapter != 0)
            return D3DERR_INVALIDCALL;
        GLenum internalFormat = 0;
        if (!IsDeviceType(type) || !GLFormatOf(format, internalFormat))
            return D3DERR_NOTAVAILABLE;
        const int count = int(samples);
        // No multisampling is accepted before the adapter's sample limit is consulted, for any
        // format GLFormatOf knows.
        if (count == D3DMULTISAMPLE_NONE)
        {
            if (qualityLevels != nullptr)
                *qualityLevels = 1;
            return D3D_OK;
        }
        // Powers of two up to the driver's limit.
        if (count < 2 || (count & (count - 1)) != 0 || count > GetAdapterInfo().maxSamples)
            return D3DERR_NOTAVAILABLE;
        if (qualityLevels != nullptr)
            *qualityLevels = 1;
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                                     D3DFORMAT depthFormat) override
    {
        if (adapter != 0)
            return D3DERR_INVALIDCALL;
        // Each format is tested on its own, so any supported depth format pairs with any supported
        // render target, whatever their bit depths.
        if (!IsDeviceType(type) || !IsDisplayFormat(adapterFormat) || !IsRenderTargetFormat(renderTargetFormat) ||
            !IsDepthFormat(depthFormat))
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (adapter != 0 || caps == nullptr)
            return D3DERR_INVALIDCALL;
        if (!IsDeviceType(type) || !GetAdapterInfo().valid)
            return D3DERR_NOTAVAILABLE;
        FillCaps(*caps);
        // FillCaps writes the hardware type, so this must follow it for a reference-device query
        // to get its own type back.
        caps->DeviceType = type;
        return D3D_OK;
    }

    // Builds the device in two steps, construction and then Initialize, and hands it out only if
    // both succeed. The output pointer is nulled early, so it stays null on every later failure.
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                           D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override
    {
        if (device == nullptr)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter != 0 || parameters == nullptr)
            return D3DERR_INVALIDCALL;
        // The reference device is described but cannot be made: there is no
        // reference rasterizer, and the caller says so.
        if (type != D3DDEVTYPE_HAL || !GetAdapterInfo().valid)
            return D3DERR_NOTAVAILABLE;
        // The window in the presentation parameters wins, with the focus window as the fallback.
        // Having neither is an invalid call.
        HWND window = parameters->hDeviceWindow != nullptr ? parameters->hDeviceWindow : focusWindow;
        if (window == nullptr)
            return D3DERR_INVALIDCALL;
        Device* made = new Device(this, window, behaviorFlags);
        const HRESULT result = made->Initialize(*parameters);
        if (FAILED(result))
        {
            // The device is a reference-counted COM object, so a failed one is given up through
            // Release and not deleted directly.
            made->Release();
            return result;
        }
        *device = made;
        return D3D_OK;
    }
};
} // namespace

// Runs the probe on the first call and returns the same record from then on. Threads arriving
// during the probe wait in call_once, and afterwards the record is read without a lock. A failed
// probe is kept as well and is not retried.
const AdapterInfo& GetAdapterInfo()
{
    static AdapterInfo s_Info;
    static std::once_flag s_Once;
    std::call_once(s_Once, [] { ReadAdapterInfo(s_Info); });
    return s_Info;
}

// The color formats accepted as render targets. Each of them also has an entry in GLFormatOf, so a
// format added here needs one there too.
bool IsRenderTargetFormat(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A16B16G16R16:
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_G32R32F:
    case D3DFMT_A32B32G32R32F: return true;
    default: return false;
    }
}

bool IsDepthFormat(D3DFORMAT format)
{
    return format == D3DFMT_D16 || format == D3DFMT_D24S8 || format == D3DFMT_D24X8 || format == D3DFMT_D32;
}

// Gives the sized GL storage format for a D3D format. Several D3D formats share one GL format:
// X8R8G8B8 is stored as GL_RGBA8, alpha channel included, and differences in channel order are not
// expressed here. On false, internalFormat is left untouched.
bool GLFormatOf(D3DFORMAT format, GLenum& internalFormat)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8: internalFormat = GL_RGBA8; return true;
    case D3DFMT_R5G6B5: internalFormat = GL_RGB565; return true;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: internalFormat = GL_RGB5_A1; return true;
    case D3DFMT_A4R4G4B4: internalFormat = GL_RGBA4; return true;
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10: internalFormat = GL_RGB10_A2; return true;
    case D3DFMT_G16R16: internalFormat = GL_RG16; return true;
    case D3DFMT_A16B16G16R16: internalFormat = GL_RGBA16; return true;
    case D3DFMT_R16F: internalFormat = GL_R16F; return true;
    case D3DFMT_G16R16F: internalFormat = GL_RG16F; return true;
    case D3DFMT_A16B16G16R16F: internalFormat = GL_RGBA16F; return true;
    case D3DFMT_R32F: internalFormat = GL_R32F; return true;
    case D3DFMT_G32R32F: internalFormat = GL_RG32F; return true;
    case D3DFMT_A32B32G32R32F: internalFormat = GL_RGBA32F; return true;
    case D3DFMT_D16: internalFormat = GL_DEPTH_COMPONENT16; return true;
    case D3DFMT_D24S8: internalFormat = GL_DEPTH24_STENCIL8; return true;
    case D3DFMT_D24X8: internalFormat = GL_DEPTH_COMPONENT24; return true;
    // The D3D format is a 32-bit integer depth, but the storage chosen is 32-bit floating point.
    case D3DFMT_D32: internalFormat = GL_DEPTH_COMPONENT32F; return true;
    default: return false;
    }
}

// Picks the GL format and type for reading pixels back. A false return still sets both outputs, to
// 8-bit BGRA; it tells the caller that the data is not in the format's own layout.
bool ReadbackFormat(D3DFORMAT format, GLenum& glFormat, GLenum& glType)
{
    switch (format)
    {
    case D3DFMT_A32B32G32R32F: glFormat = GL_RGBA, glType = GL_FLOAT; return true;
    case D3DFMT_R32F: glFormat = GL_RED, glType = GL_FLOAT; return true;
    case D3DFMT_A16B16G16R16F: glFormat = GL_RGBA, glType = GL_HALF_FLOAT; return true;
    default: glFormat = GL_BGRA, glType = GL_UNSIGNED_BYTE; return false;
    }
}

// Bytes per pixel for the layouts ReadbackFormat chooses, so the two must change together. Four
// float channels take 16 bytes and four half floats take 8. One float and 8-bit BGRA both take 4,
// which the default covers.
UINT ReadbackBytes(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A32B32G32R32F: return 16;
    case D3DFMT_A16B16G16R16F: return 8;
    default: return 4;
    }
}

void FillCaps(D3DCAPS9& caps)
{
    const AdapterInfo& info = GetAdapterInfo();
    // Zeroing first means every capability not set below reads as unsupported.
    caps = {};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps2 = D3DCAPS2_CANAUTOGENMIPMAP;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    // Material sources, directional and positional lights, local viewer.
    caps.VertexProcessingCaps = 0x02 | 0x08 | 0x10 | 0x20;
    caps.MaxActiveLights = 8;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                             D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_INDEPENDENTWRITEMASKS |
                             D3DPMISCCAPS_SEPARATEALPHABLEND | D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS |
                             D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING;
    // Anisotropy is advertised only when the driver's limit is above 1, since a limit of 1 is no
    // more than ordinary filtering. MaxAnisotropy below comes from the same value.
    caps.RasterCaps = D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS |
                      D3DPRASTERCAPS_DEPTHBIAS | (info.maxAnisotropy > 1.0f ? D3DPRASTERCAPS_ANISOTROPY : 0u);
    caps.SrcBlendCaps = 0x3FFF;
    caps.DestBlendCaps = 0x3FFF;
    caps.TextureCaps = D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPVOLUMEMAP |
                       D3DPTEXTURECAPS_MIPCUBEMAP;
    caps.MaxTextureWidth = DWORD(info.maxTextureSize);
    caps.MaxTextureHeight = DWORD(info.maxTextureSize);
    caps.MaxVolumeExtent = 2048;
    caps.MaxAnisotropy = DWORD(info.maxAnisotropy);
    caps.StencilCaps = 0xFF | D3DSTENCILCAPS_TWOSIDED;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.MaxStreams = 4;
    caps.MaxStreamStride = 2048;
    caps.MaxPrimitiveCount = 0xFFFFFF;
    // A limit above 0xFFFF tells applications that 32-bit index buffers can be used.
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    // Capped at 4, the most render targets Direct3D 9 allows: a driver limit of 8 reports 4, and a
    // limit of 2 reports 2.
    caps.NumSimultaneousRTs = DWORD(info.maxDrawBuffers < 4 ? info.maxDrawBuffers : 4);
    caps.StretchRectFilterCaps = 0x03000300;
}
} // namespace d3d9layer

// The factory behind the exported Direct3DCreate9. The SDK version must match exactly, otherwise
// the result is null. On success the caller owns the object and ends its use with Release.
IDirect3D9* STDMETHODCALLTYPE D3D9LayerCreate(UINT sdkVersion) noexcept
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return new d3d9layer::Direct3D();
}

// Replaces the whole mode list and the desktop mode under one lock, so no reader sees a
// half-written list. The modes are copied, and the caller keeps its vector. An empty list is
// accepted and makes every mode count 0.
void D3D9LayerSetDisplayModes(const std::vector<D3DDISPLAYMODE>& modes, const D3DDISPLAYMODE& desktop) noexcept
{
    std::lock_guard<std::mutex> lock(d3d9layer::s_ModeLock);
    d3d9layer::s_Modes = modes;
    d3d9layer::s_Desktop = desktop;
}

// Converts the stored KiB to bytes, so 8388608 becomes 8589934592, or 8 GiB. It returns false and
// leaves bytes untouched when the probe failed or the driver gave no memory size.
bool D3D9LayerAdapterVideoMemory(UINT adapter, uint64_t* bytes) noexcept
{
    const d3d9layer::AdapterInfo& info = d3d9layer::GetAdapterInfo();
    if (adapter != 0 || bytes == nullptr || !info.valid || info.videoMemoryKB == 0)
        return false;
    *bytes = info.videoMemoryKB * 1024;
    return true;
}

int D3D9LayerLiveObjects() noexcept { return d3d9layer::LiveObjects().load(); }

namespace
{
// The cast drops the function's type, so the signature and calling convention of D3D9LayerCreate
// must stay those that callers of Direct3DCreate9 expect.
const Win32ModuleExport kExports[] = {{"Direct3DCreate9", reinterpret_cast<FARPROC>(&D3D9LayerCreate)}};
}

// The last argument is the number of entries in kExports and must grow with the table.
void InstallD3D9Modules() noexcept { Win32RegisterModule("d3d9.dll", kExports, 1); }
