/*
 * Turns the command line, the processor count and the build settings' API list into one installed
 * graphics device, and takes it down again. InitializeGfxDevice drives the path: it parses the
 * options into s_Selection, reduces them to creation flags, tries candidates until one yields a
 * device, then installs the result. Candidates go through CreateDevice, which a test can redirect
 * with s_Sources, while CreateGfxDevice builds a real device straight from the kCreators table.
 * That table's OpenGL entries take their level from s_Selection, so parsing has to come before
 * creation. DestroyGfxDevice undoes the installation and is guarded by s_DeviceInitialized.
 */
#include "Runtime/GfxDevice/RendererSelection.h"

#include <algorithm>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/StartupErrors.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreators.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/MathHooks.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
struct RendererInfo
{
    const char* name;
    bool threadable;
};
#define VELKA_GFX_RENDERER_INFO(type, name, threadable) {name, threadable},
// The macro drops the type number, so a row's position is its type. Rows in VELKA_GFX_RENDERERS
// must stay in ascending order without gaps; the assert below checks their count, not their order.
const RendererInfo kRenderers[] = {VELKA_GFX_RENDERERS(VELKA_GFX_RENDERER_INFO)};
#undef VELKA_GFX_RENDERER_INFO
static_assert(std::size(kRenderers) == kGfxRendererTypeCount);

// The unsigned cast folds both bounds into one comparison: -1 becomes 4294967295, which is not
// below 21.
bool IsRendererType(int type) { return static_cast<unsigned>(type) < static_cast<unsigned>(kGfxRendererTypeCount); }

// One creator per renderer type; the types this player cannot make answer null.
struct CreateRequest
{
    int type;
    GfxDeviceLevelGL levelGL;
    bool referenceRasterizer;
};
using Creator = GfxDevice* (*)(const CreateRequest& request);

GfxDevice* CreateNone(const CreateRequest&) { return nullptr; }
GfxDevice* CreateLegacyGL(const CreateRequest&) { return CreateGfxDeviceGLLegacy(); }
GfxDevice* CreateD3D9(const CreateRequest& r) { return CreateGfxDeviceD3D9(r.referenceRasterizer); }
GfxDevice* CreateD3D11(const CreateRequest&) { return CreateGfxDeviceD3D11(); }
GfxDevice* CreateNull(const CreateRequest&) { return CreateGfxDeviceNull(); }
GfxDevice* CreateD3D12(const CreateRequest&) { return CreateGfxDeviceD3D12(); }

// Shared by types 8, 11 and 17. The hook receives the level and not the type, so r.type matters
// here for the log line alone.
GfxDevice* CreateGL(const CreateRequest& r)
{
    const auto createGLES = GetGfxDeviceHooks().createDeviceGLES;
    if (createGLES == nullptr)
    {
        // Our own line: a program built without the OpenGL ES / core device.
        printf_console("OpenGL: no %s device in this player yet\n", GetGfxDeviceRendererName(r.type));
        return nullptr;
    }
    // Level 0 means no option chose one; 13 is the level that force-glcore and force-glcore45 also
    // select.
    return createGLES(r.levelGL != 0 ? r.levelGL : 13);
}

// Indexed directly by renderer type, so each entry's place matters and a new type needs its entry
// at its own number.
const Creator kCreators[] = {
    CreateLegacyGL, // 0
    CreateD3D9,     // 1
    CreateD3D11,    // 2
    CreateNone,     // 3
    CreateNull,     // 4
    CreateNone,     // 5
    CreateNone,     // 6
    CreateNone,     // 7
    CreateGL,       // 8
    CreateNone,     // 9
    CreateNone,     // 10
    CreateGL,       // 11
    CreateNone,     // 12
    CreateNone,     // 13
    CreateNone,     // 14
    CreateNone,     // 15
    CreateNone,     // 16
    CreateGL,       // 17
    CreateD3D12,    // 18
    CreateNone,     // 19
    CreateNone,     // 20
};
static_assert(std::size(kCreators) == kGfxRendererTypeCount);
} // namespace

namespace
{

const char kNoDeviceMessage[] =
    "Failed to initialize Direct3D.\r\nMake sure you have at least DirectX 9.0c installed, have drivers for your\r\n"
    "graphics card and have not disabled 3D acceleration\r\nin display settings.";

GfxDeviceSelectionState s_Selection;
// Kept apart from IsGfxDeviceCreated because initialization can finish with no device and still
// leave a texture-identifier map to delete.
bool s_DeviceInitialized = false;

bool DefaultHasOption(std::string_view name) { return HasARGV(name); }
int DefaultProcessorCount() { return systeminfo::GetProcessorCount(); }

bool DefaultGraphicsAPIs(std::vector<int32_t>& out)
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return false;
    // An empty list still answers true; false is kept for missing build settings.
    out = settings->m_GraphicsAPIs;
    return true;
}

// Threadable types come through the client; the others carry the direct
// flag, with which the client maker returns the real device alone.
GfxDevice* DefaultCreateDevice(int type, uint32_t flags) { return CreateClientGfxDevice(type, flags); }

// Each field is tested on every call, so replaced sources take effect at once and a null field
// falls back to its default.
GfxDeviceSelectionSources s_Sources;

bool HasOption(std::string_view name) { return (s_Sources.hasOption ? s_Sources.hasOption : DefaultHasOption)(name); }
int ProcessorCount() { return (s_Sources.processorCount ? s_Sources.processorCount : DefaultProcessorCount)(); }
bool GraphicsAPIs(std::vector<int32_t>& out) { return (s_Sources.graphicsAPIs ? s_Sources.graphicsAPIs : DefaultGraphicsAPIs)(out); }
GfxDevice* CreateDevice(int type, uint32_t flags)
{
    return (s_Sources.createDevice ? s_Sources.createDevice : DefaultCreateDevice)(type, flags);
}

// Type 17 with flags 1 gives 1 | 4 = 5, while type 2 keeps 1. A type out of range counts as not
// threadable and gets the direct bit too.
uint32_t WithDirectUnlessThreadable(int type, uint32_t flags)
{
    return IsGfxDeviceRendererThreadable(type) ? flags : flags | kGfxCreateDirect;
}

// The colour space asks whether sRGB surfaces can be used.
bool InstalledDeviceSupportsSRGB() { return IsGfxDeviceCreated() && gGraphicsCaps.hasSRGBReadWrite; }

struct RendererOption
{
    const char* name;
    int renderer;
    GfxDeviceLevelGL level; // 0: leaves the level as it is
};
// The core options: the first one present wins.
const RendererOption kCoreOptions[] = {
    {"force-glcore32", kGfxRendererOpenGLCore, 6},  {"force-glcore33", kGfxRendererOpenGLCore, 7},
    {"force-glcore40", kGfxRendererOpenGLCore, 8},  {"force-glcore41", kGfxRendererOpenGLCore, 9},
    {"force-glcore42", kGfxRendererOpenGLCore, 10}, {"force-glcore43", kGfxRendererOpenGLCore, 11},
    {"force-glcore44", kGfxRendererOpenGLCore, 12}, {"force-glcore45", kGfxRendererOpenGLCore, 13},
    {"force-glcore", kGfxRendererOpenGLCore, 13},
};
// Every one present applies, in this order, so the last one present wins.
const RendererOption kOrderedOptions[] = {
    {"force-gles20", kGfxRendererOpenGLES20, 1}, {"force-gles30", kGfxRendererOpenGLES3x, 2},
    {"force-gles31", kGfxRendererOpenGLES3x, 3}, {"force-gles31aep", kGfxRendererOpenGLES3x, 4},
    {"force-gles", kGfxRendererOpenGLES3x, 4},   {"force-opengl", kGfxRendererOpenGL, 5},
    {"force-d3d11", kGfxRendererD3D11, 0},       {"force-d3d12", kGfxRendererD3D12, 0},
};

void Apply(GfxDeviceSelectionState& state, const RendererOption& option)
{
    state.forcedRenderer = option.renderer;
    // Level 0 leaves an earlier level standing: force-glcore33 with force-d3d11 ends as renderer 2
    // with level 7.
    if (option.level != 0)
        state.levelGL = option.level;
}
} // namespace

const char* GetGfxDeviceRendererName(int type) { return IsRendererType(type) ? kRenderers[type].name : "Unknown device type"; }

bool IsGfxDeviceRendererThreadable(int type) { return IsRendererType(type) && kRenderers[type].threadable; }

const GfxDeviceSelectionState& GetGfxDeviceSelectionState() { return s_Selection; }

void ParseGfxDeviceCommandLine()
{
    // Options are gathered in a fresh local and stored at the end, so nothing from an earlier
    // parse survives.
    GfxDeviceSelectionState state;
    if (HasOption("force-gfx-direct"))
        state.threadingMode = kGfxSelectionDirect;
    else if (HasOption("force-gfx-st"))
        state.threadingMode = kGfxSelectionForceSingleThreaded;
    else if (HasOption("force-gfx-mt"))
        state.threadingMode = kGfxSelectionForceThreaded;
    // Tested before the tables, so any renderer option found later replaces it.
    if (HasOption("force-d3d9"))
        state.forcedRenderer = kGfxRendererD3D9;
    for (const RendererOption& option : kCoreOptions)
    {
        if (HasOption(option.name))
        {
            Apply(state, option);
            // With force-glcore32 and force-glcore45 both present, the search stops at the first
            // row and the level is 6.
            break;
        }
    }
    for (const RendererOption& option : kOrderedOptions)
        if (HasOption(option.name))
            Apply(state, option);
    if (HasOption("force-d3d9-ref"))
        state.referenceRasterizer = true;
    // No graphics wanted: the null device, whatever else was forced.
    if (HasOption("nographics"))
        state.forcedRenderer = kGfxRendererNull;
    s_Selection = state;
}

GfxDevice* CreateGfxDevice(int type, bool referenceRasterizer)
{
    // The table lookup below has no bounds check of its own, so types out of range have to leave
    // here.
    if (!IsRendererType(type))
        return nullptr;
    return kCreators[type]({type, s_Selection.levelGL, referenceRasterizer});
}

GfxDevice* CreateGfxDeviceFromBuildSettings(uint32_t flags)
{
    std::vector<int32_t> types;
    if (!GraphicsAPIs(types))
        return nullptr;
    // The direct bit is worked out afresh for each entry. With the list 17, 2 and flags 1, type 17
    // is tried with 5 and type 2 again with 1.
    for (int32_t type : types)
        if (GfxDevice* device = CreateDevice(type, WithDirectUnlessThreadable(type, flags)))
            return device;
    return nullptr;
}

bool InitializeGfxDevice()
{
    AssertMsg(!IsGfxDeviceCreated(), "InitializeGfxDevice: a device is already installed");
    GlobalCallbacks::Get().beforeInitializeGfxDevice.Invoke();
    ParseGfxDeviceCommandLine();
    const GfxDeviceSelectionState& state = s_Selection;

    // The default for threading: more than one processor and neither batchmode nor automated
    // given. The two force modes below ignore it.
    const bool capable = ProcessorCount() > 1 && !HasOption("batchmode") && !HasOption("automated");
    uint32_t flags = 0;
    switch (state.threadingMode)
    {
    case kGfxSelectionForceThreaded: flags = kGfxCreateThreaded; break;
    case kGfxSelectionForceSingleThreaded: flags = 0; break;
    // The direct bit does not displace the threaded one: on a capable machine the flags are 4 | 1
    // = 5.
    case kGfxSelectionDirect: flags = kGfxCreateDirect | (capable ? kGfxCreateThreaded : 0u); break;
    default: flags = capable ? kGfxCreateThreaded : 0u; break;
    }
    if (state.referenceRasterizer)
        flags |= kGfxCreateReferenceRasterizer;

    GfxDevice* device = nullptr;
    if (IsRendererType(state.forcedRenderer))
    {
        printf_console("Forcing GfxDevice: %s\n", GetGfxDeviceRendererName(state.forcedRenderer));
        // A renderer that cannot be threaded keeps every later candidate off
        // the client as well.
        flags = WithDirectUnlessThreadable(state.forcedRenderer, flags);
        device = CreateDevice(state.forcedRenderer, flags);
    }
    // A forced renderer is a preference, not a demand: if it fails, the build settings' list and
    // then the two Direct3D types are still tried.
    if (device == nullptr)
        device = CreateGfxDeviceFromBuildSettings(flags);
    if (device == nullptr)
        device = CreateDevice(kGfxRendererD3D11, flags);
    if (device == nullptr)
        device = CreateDevice(kGfxRendererD3D9, flags);
    if (device == nullptr)
        AddErrorMessage("%s", kNoDeviceMessage);

    // A null device is installed as well, and the steps after it run regardless, so
    // DestroyGfxDevice finds the same state to release in either case.
    SetGfxDevice(device);
    gGraphicsCaps.DeriveDeferredSupport();
    CreateTextureIdMap();
    s_DeviceInitialized = true;
    NotifyPluginsOfDeviceEvent(0);
    return device != nullptr;
}

void DestroyGfxDevice()
{
    if (!s_DeviceInitialized)
        return;
    // Cleared before the teardown, so a second call returns at the test above.
    s_DeviceInitialized = false;
    if (IsGfxDeviceCreated())
    {
        NotifyPluginsOfDeviceEvent(1);
        // The pointer is taken while the device is still installed, then the global is emptied, so
        // the device is no longer the installed one while it is being deleted.
        GfxDevice* device = &GetGfxDevice();
        SetGfxDevice(nullptr);
        VELKA_DELETE(device, kMemGfxDevice);
    }
    ReleaseGraphicsCapsStrings();
    DestroyTextureIdMap();
}

int ChooseAntiAliasingForVideoMemory(int width, int height, int colorBytes, int singleBytes, int depthBytes, int samples)
{
    if (!gGraphicsCaps.hasMultiSampleRenderTargets)
        return 0;
    IVRDevice* vr = GetIVRDevice();
    if (vr != nullptr && vr->DisablesBackBufferAntiAliasing())
        return 0;
    const int memoryKB = static_cast<int>(gGraphicsCaps.videoMemoryMB * 1024.0f);
    // With 1024 MB, memoryKB is 1048576 and the smaller of 1032192 and 524288 is 524288. With 256
    // MB, the smaller of 262144 and 131072 is 131072.
    const int budgetKB = std::min(std::max(memoryKB - 16384, 262144), static_cast<int>(memoryKB * 0.5));
    int s = samples;
    do
    {
        // 64 bits: 8 samples of 8 K need more bytes than an int holds.
        const int64_t bytes = (int64_t(std::max(s, 1)) * (colorBytes + depthBytes) + singleBytes) * int64_t(width) * height;
        // For 1920 x 1080 with 4 bytes each for colour, single and depth, 8 samples need 137700
        // KB. That misses a budget of 131072 KB, so 4 samples are tried, need 72900 KB and are
        // kept. An exact match with the budget does not count as fitting.
        if (bytes / 1024 < budgetKB)
            break;
        s /= 2;
    } while (s > 1);
    // One sample is no multisampling and is reported as 0; a request for 3 that does not fit
    // halves to 1 and ends here too.
    return s > 1 ? s : 0;
}

void SetGfxDeviceSelectionSourcesForTests(const GfxDeviceSelectionSources& sources) { s_Sources = sources; }

namespace
{
constexpr HookRow kGfxDeviceHookRows[] = {
    VELKA_HOOK_ROW(MathHooks, deviceSupportsSRGB, &InstalledDeviceSupportsSRGB),
    VELKA_HOOK_ROW(SceneHooks, playerSettings.graphicsDeviceExists, &IsGfxDeviceCreated),
};
} // namespace

std::span<const HookRow> GfxDeviceHookRows() { return HookRows(kGfxDeviceHookRows); }
