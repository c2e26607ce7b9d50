#pragma once
// What the texture library asks of the render manager above it: the pixel
// rectangle of the camera being rendered (temporary textures of negative
// size, the back buffer's viewport) and the camera check when a render
// surface is released.
// Threading: set on the main thread at start-up and shutdown; called on the
// main thread.
// Errors: none; a null entry gives the default written next to it.
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Rect.h"

class GfxDevice;
class Texture;
struct ColorRGBA32;
namespace Velka
{
class Material;
}

struct TexturesHooks
{
    // The current camera's pixel viewport (Camera::GetScreenViewportRectInt);
    // false when no camera renders. Null: no camera.
    bool (*currentCameraPixelRect)(RectT<int>& out) = nullptr;
    // A render texture's surface is about to be destroyed: every off-screen
    // camera rendering into it logs and loses its target texture. Null: no check.
    void (*renderSurfaceReleased)(RenderSurfaceHandle surface) = nullptr;
    // The splash's screen, pixel space and textured quads (the screen
    // manager's size, SetupPixelCorrectCoordinates, DrawGUITexture with the
    // default material when material is null). Null: a 0 x 0 screen, no
    // pixel space, nothing drawn.
    void (*getScreenSize)(int* width, int* height) = nullptr;
    void (*setupPixelCorrectCoordinates)(GfxDevice& device) = nullptr;
    void (*drawGUITexture)(const Rectf& rect, Texture* texture, ColorRGBA32 color, Velka::Material* material) = nullptr;
    // After the texture loops of a reload: procedural materials unload and/or
    // regenerate their textures, which those loops skip. Null: none exist.
    void (*reloadProceduralMaterials)(bool unload, bool load) = nullptr;
};

inline constexpr HookEntry kTexturesHookEntries[] = {
    VELKA_HOOK(TexturesHooks, currentCameraPixelRect), VELKA_HOOK(TexturesHooks, renderSurfaceReleased),
    VELKA_HOOK(TexturesHooks, getScreenSize),          VELKA_HOOK(TexturesHooks, setupPixelCorrectCoordinates),
    VELKA_HOOK(TexturesHooks, drawGUITexture),         VELKA_HOOK(TexturesHooks, reloadProceduralMaterials),
};
static_assert(HookEntriesCoverTable(kTexturesHookEntries, sizeof(TexturesHooks)));

TexturesHooks GetTexturesHooks();
void SetTexturesHooks(const TexturesHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(TexturesHooks, GetTexturesHooks, SetTexturesHooks);

// The texture library's answers to the libraries below: the shaders'
// texture facts and decode values, the quality settings' texture limits,
// the device's texture reload and render-texture release, and the grab
// pass's temporary textures.
std::span<const HookRow> TexturesHookRows();
// The library's wiring that is no table entry: the default textures are
// made by a callback of the engine's graphics start-up (registered once).
void InstallTexturesSteps();
void UninstallTexturesSteps();
