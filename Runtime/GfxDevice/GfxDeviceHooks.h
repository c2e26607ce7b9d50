#pragma once
// What the graphics device asks of the libraries above it: the texture and
// shader subsystems' reloads and the native plug-ins' render and device
// events.
// Threading: set on the main thread at start-up and shutdown; the plug-in
// entries are read on the render thread too (stored atomically).
// Errors: none; a null entry gives the default written next to it.
#include <cstdint>

#include "Runtime/Core/Utilities/HookTable.h"

class Matrix4x4f;
struct VertexBufferData;
namespace Corvex
{
class PropertySheet;
class ShaderPassContext;
}

using GfxRenderEventFunc = void (*)(int eventId);

struct GfxDeviceHooks
{
    // The resource reloads of ReloadGfxResources. Null: nothing is reloaded.
    void (*reloadTextures)() = nullptr;
    void (*rebuildShaders)() = nullptr;
    void (*releaseRenderTextures)() = nullptr;
    // The render-event entries of the loaded native plug-ins: writes at most
    // capacity callbacks and returns how many there are. Null: no plug-in
    // receives the event.
    int (*pluginRenderEvents)(GfxRenderEventFunc* out, int capacity) = nullptr;
    // The native plug-ins' device notification: the device's native pointer,
    // its renderer type and the event (0 created, 1 about to be destroyed, 2
    // before and 3 after a reset). Null: no plug-in hears of the device.
    void (*pluginDeviceEvent)(void* nativeDevice, int32_t rendererType, int32_t eventType) = nullptr;
    // Dynamic batching's vertex transformation: writes count vertices of the
    // source, from firstVertex on, packed by stride with the channels of
    // channelMask (position by the matrix, normal by its 3x3 part or, with
    // batchFlags 0x10, its inverse transpose, tangent by the 3x3 part, the
    // rest copied; batchFlags 1/2/4/8 ask for default normal, colour, first
    // texture coordinate and tangent). Null: meshes are not appended.
    void (*transformBatchVertices)(uint8_t* destination, uint32_t stride, const Matrix4x4f& matrix, const VertexBufferData& source,
                                   uint32_t firstVertex, uint32_t count, uint32_t channelMask, uint32_t batchFlags) = nullptr;
    // The render manager's current camera: its world-to-camera matrix, false
    // when there is no camera. Null: no camera, the view is left as it is.
    bool (*currentCameraView)(Matrix4x4f& worldToCamera) = nullptr;
    // The values GpuProgramParameters::WriteValues packs: name looked up in
    // the sheet, the pass context's global sheet, then the built-ins and
    // defaults. kind 0 float, 1 vector, 2 matrix; the result points at 1, 4
    // or 16 floats. sheetIndex: the sheet's property index, -1 for built-in
    // and default values. Null: zeros, and no texture or buffer.
    const float* (*resolveShaderValue)(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, int32_t name, int kind,
                                       int* sheetIndex) = nullptr;
    uint32_t (*resolveShaderTexture)(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, int32_t name,
                                     int dimension) = nullptr;
    uint32_t (*resolveShaderBuffer)(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, int32_t name,
                                    int* sheetIndex) = nullptr;
};

inline constexpr HookEntry kGfxDeviceHookEntries[] = {
    VELKA_HOOK(GfxDeviceHooks, reloadTextures),
    VELKA_HOOK(GfxDeviceHooks, rebuildShaders),
    VELKA_RESERVED_HOOK(GfxDeviceHooks, releaseRenderTextures, "render textures"),
    VELKA_HOOK(GfxDeviceHooks, pluginRenderEvents),
    VELKA_HOOK(GfxDeviceHooks, pluginDeviceEvent),
    VELKA_RESERVED_HOOK(GfxDeviceHooks, transformBatchVertices, "meshes"),
    VELKA_RESERVED_HOOK(GfxDeviceHooks, currentCameraView, "render manager"),
    VELKA_HOOK(GfxDeviceHooks, resolveShaderValue),
    VELKA_HOOK(GfxDeviceHooks, resolveShaderTexture),
    VELKA_HOOK(GfxDeviceHooks, resolveShaderBuffer),
};
static_assert(HookEntriesCoverTable(kGfxDeviceHookEntries, sizeof(GfxDeviceHooks)));

// A copy of the table as it stands.
GfxDeviceHooks GetGfxDeviceHooks();
void SetGfxDeviceHooks(const GfxDeviceHooks& hooks);

// Fills the hooks of the libraries below with the device's answers: whether
// a device exists and whether it reads and writes sRGB surfaces. Installing
// twice is harmless; uninstalling clears what installing set.
void InstallGfxDeviceHooks();
void UninstallGfxDeviceHooks();
