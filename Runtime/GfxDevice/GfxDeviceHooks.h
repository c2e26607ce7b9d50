#pragma once
// What the graphics device asks of the libraries above it: the texture and
// shader subsystems' reloads, the native plug-ins' render and device events,
// the back ends' program creators and the OpenGL devices' creators.
// Threading: set on the main thread at start-up and shutdown; the plug-in
// entries are read on the render thread too (stored atomically), the
// program creators on the thread that owns the device.
// Errors: none; a null entry gives the default written next to it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/GfxDevice/GpuProgram.h"

class GfxDevice;
class GpuProgram;
class GpuProgramParameters;
class MaterialPropertyBlock;
class Matrix4x4f;
struct VertexBufferData;
namespace Corvex
{
class PropertySheet;
class ShaderPassContext;
class SubProgram;
}

using GfxRenderEventFunc = void (*)(int eventId);

// What the shader library's look-ups depend on besides the values
// themselves and the device's built-in block: the change stamps of the
// material and global sheets (unique per sheet instance and layout). Given by
// address, since they live in the sheets: they may be read again without a
// call for as long as the same sheet and pass context are in use. While they
// and the block are unchanged, located addresses and texture candidates stay
// valid.
struct ShaderLookupStamp
{
    const uint64_t* sheet; // null without a material sheet
    const uint64_t* global;
};

// Where a texture property of one dimension may come from, kept while the
// stamp holds; only the shader library reads it.
struct ShaderTextureLookup
{
    alignas(8) unsigned char bytes[56];
};

// A read-only look at a property block's two arrays, in the block's own
// layout: 16-byte entries (name, rows, cols, texture dimension, zero,
// array size, first value) and the values they index.
struct ShaderPropertyEntry
{
    int32_t name;
    uint8_t rows;
    uint8_t cols;
    uint8_t texDim;
    uint8_t pad;
    uint32_t arraySize;
    uint32_t offset;
};
static_assert(sizeof(ShaderPropertyEntry) == 16);

struct ShaderPropertiesView
{
    const ShaderPropertyEntry* properties = nullptr;
    uint32_t propertyCount = 0;
    const float* values = nullptr;
    uint32_t valueCount = 0;
};

// Where resolveDisplayListValue found a value (the shader library's
// property sources, in its numbering).
enum ShaderValueSource : int
{
    kShaderValueFromMaterial = 0,
    kShaderValueFromGlobal = 1,
    kShaderValueFromBuiltin = 2,
    kShaderValueNoName = 3,
    kShaderValueFromDefault = 4,
};

// A monitor's rectangle in virtual-screen coordinates.
struct GfxDisplayMonitor
{
    int32_t left, top, width, height;
};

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
    // Where the look-ups' stamps of a sheet and pass context are. With this
    // and the three entries below filled, WriteValues keeps what they answer
    // per program and locates again only when the sheet, context, a stamp or
    // the device's built-in block differs. Null: every value is resolved on
    // every call.
    void (*stampShaderLookups)(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context,
                               ShaderLookupStamp& out) = nullptr;
    // resolveShaderValue with floats by address too: the result stays valid
    // while the stamp holds and is read when the values are packed.
    const float* (*locateShaderValue)(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, int32_t name, int kind,
                                      int* sheetIndex) = nullptr;
    // The candidates of a texture property; the pick writes the IDs of count
    // of them from their slots' bindings as they are now, so a rebinding
    // needs no new look-up. WriteValues keeps the IDs while the slot stamp
    // (GetTexEnvStamp) reads the same: a pick reads nothing else that changes.
    void (*locateShaderTexture)(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, int32_t name, int dimension,
                                ShaderTextureLookup& out) = nullptr;
    void (*pickShaderTextures)(const ShaderTextureLookup* lookups, size_t count, uint32_t* ids) = nullptr;
    // The screen's width and height, which the GL devices' back-buffer
    // surfaces take; false without a screen. Null: the sizes stay as they are.
    bool (*screenSize)(int& width, int& height) = nullptr;
    // For the threaded client, which carries property blocks and shader
    // bindings through its command stream: a block's arrays; the call of
    // SetShaderProperties with a block wrapped around arrays read back from
    // the stream; and a sub-program's GPU program and parameter record
    // (false without them). Null: blocks travel empty, the wrapped call is
    // not made, and a stage binds no program.
    void (*viewShaderProperties)(const MaterialPropertyBlock& block, ShaderPropertiesView& out) = nullptr;
    void (*applyShaderProperties)(GfxDevice& device, const ShaderPropertiesView& view) = nullptr;
    bool (*subProgramBinding)(Corvex::SubProgram* subProgram, GpuProgram** program, GpuProgramParameters** params) = nullptr;
    // For the client's display lists, which refresh values at every play: a
    // value resolved as a draw resolves it from a material sheet (may be
    // null) and a global sheet (may be null). kind 0 float, 1 vector, 2
    // matrix, 3 texture (the ID of the slot taken for dimension), 4 buffer;
    // out takes 1, 4 or 16 floats, a TextureID or a ComputeBufferID. Answers
    // where the value came from (a ShaderValueSource), -1 when there is no
    // answer. Null: lists keep the values they recorded.
    int (*resolveDisplayListValue)(const Corvex::PropertySheet* material, const Corvex::PropertySheet* global, int kind, int32_t name,
                                   int dimension, void* out) = nullptr;
    // The program objects of the back ends, one creator per kind: the base
    // CreateGpuProgram calls the kind's. Null: the kind makes nothing and
    // says nothing.
    GpuProgramCreatorFunc gpuProgramCreators[kGpuProgramCreatorCount] = {};
    // The OpenGL devices live in libraries above this one: type 0 (legacy),
    // and types 8, 11 and 17 with their context level (a GfxDeviceLevelGL).
    // Each answers a new device or null after printing its reason. Null: the
    // types answer null with a "no ... device" line.
    GfxDevice* (*createDeviceGL)() = nullptr;
    GfxDevice* (*createDeviceGLES)(int32_t level) = nullptr;
    // The Direct3D 12 device (type 18) lives in a library above this one.
    // It answers a new device or null after printing its reason. Null: the
    // type answers null with "d3d12: no D3D12 installed.".
    GfxDevice* (*createDeviceD3D12)() = nullptr;
    // The Direct3D 11 device (type 2), likewise; null: the type answers null
    // with "d3d11: no D3D11 installed".
    GfxDevice* (*createDeviceD3D11)() = nullptr;
    // The platform's monitor list for devices that open windows on further
    // monitors: false for an index the list does not have, a monitor the
    // enumeration did not find, or the main display; otherwise its
    // rectangle. The window a device made for it is kept in the list.
    bool (*displayMonitor)(int index, GfxDisplayMonitor* out) = nullptr;
    void (*setDisplayWindow)(int index, void* window) = nullptr;
    // The Direct3D 9 device (type 1), with the reference-rasterizer request;
    // null: the type answers null with "d3d: no D3D9 installed".
    GfxDevice* (*createDeviceD3D9)(bool referenceRasterizer) = nullptr;
};

inline constexpr HookEntry kGfxDeviceHookEntries[] = {
    VELKA_HOOK(GfxDeviceHooks, reloadTextures),
    VELKA_HOOK(GfxDeviceHooks, rebuildShaders),
    VELKA_HOOK(GfxDeviceHooks, releaseRenderTextures),
    VELKA_HOOK(GfxDeviceHooks, pluginRenderEvents),
    VELKA_HOOK(GfxDeviceHooks, pluginDeviceEvent),
    VELKA_HOOK(GfxDeviceHooks, transformBatchVertices),
    VELKA_HOOK(GfxDeviceHooks, currentCameraView),
    VELKA_HOOK(GfxDeviceHooks, resolveShaderValue),
    VELKA_HOOK(GfxDeviceHooks, resolveShaderTexture),
    VELKA_HOOK(GfxDeviceHooks, resolveShaderBuffer),
    VELKA_HOOK(GfxDeviceHooks, stampShaderLookups),
    VELKA_HOOK(GfxDeviceHooks, locateShaderValue),
    VELKA_HOOK(GfxDeviceHooks, locateShaderTexture),
    VELKA_HOOK(GfxDeviceHooks, pickShaderTextures),
    VELKA_HOOK(GfxDeviceHooks, screenSize),
    VELKA_HOOK(GfxDeviceHooks, viewShaderProperties),
    VELKA_HOOK(GfxDeviceHooks, applyShaderProperties),
    VELKA_HOOK(GfxDeviceHooks, subProgramBinding),
    VELKA_HOOK(GfxDeviceHooks, resolveDisplayListValue),
    VELKA_HOOK(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorLegacyGLSL]),
    VELKA_HOOK(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorGLES]),
    VELKA_HOOK(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D9Vertex]),
    VELKA_HOOK(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D9Pixel]),
    VELKA_HOOK(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D11Vertex]),
    VELKA_HOOK(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D11Pixel]),
    VELKA_HOOK(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D11Geometry]),
    VELKA_HOOK(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D11Hull]),
    VELKA_HOOK(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D11Domain]),
    VELKA_HOOK(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D12]),
    VELKA_HOOK(GfxDeviceHooks, createDeviceGL),
    VELKA_HOOK(GfxDeviceHooks, createDeviceGLES),
    VELKA_HOOK(GfxDeviceHooks, createDeviceD3D12),
    VELKA_HOOK(GfxDeviceHooks, createDeviceD3D11),
    VELKA_HOOK(GfxDeviceHooks, displayMonitor),
    VELKA_HOOK(GfxDeviceHooks, setDisplayWindow),
    VELKA_HOOK(GfxDeviceHooks, createDeviceD3D9),
};
static_assert(kGpuProgramCreatorCount == 10, "one entry of the list above per program creator kind");
static_assert(HookEntriesCoverTable(kGfxDeviceHookEntries, sizeof(GfxDeviceHooks)));

// A copy of the table as it stands.
GfxDeviceHooks GetGfxDeviceHooks();
// The table itself, for the draw paths that read its lookup entries on
// every call: no copy. The plug-in event members read null here (they live
// in their own atomic slots); the entries are installed before drawing starts.
const GfxDeviceHooks& PeekGfxDeviceHooks();
void SetGfxDeviceHooks(const GfxDeviceHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(GfxDeviceHooks, GetGfxDeviceHooks, SetGfxDeviceHooks);

// Fills the hooks of the libraries below with the device's answers: whether
// a device exists and whether it reads and writes sRGB surfaces. Installing
// twice is harmless; uninstalling clears what installing set.
std::span<const HookRow> GfxDeviceHookRows();
