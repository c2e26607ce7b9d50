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
