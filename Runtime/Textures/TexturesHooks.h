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

struct TexturesHooks
{
    // The current camera's pixel viewport (Camera::GetScreenViewportRectInt);
    // false when no camera renders. Null: no camera.
    bool (*currentCameraPixelRect)(RectT<int>& out) = nullptr;
    // A render texture's surface is about to be destroyed: every off-screen
    // camera rendering into it logs and loses its target texture. Null: no check.
    void (*renderSurfaceReleased)(RenderSurfaceHandle surface) = nullptr;
};

inline constexpr HookEntry kTexturesHookEntries[] = {
    VELKA_HOOK(TexturesHooks, currentCameraPixelRect),
    VELKA_HOOK(TexturesHooks, renderSurfaceReleased),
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
