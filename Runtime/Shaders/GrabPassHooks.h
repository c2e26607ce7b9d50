#pragma once
// What a grab pass asks of the libraries above the shader library: the
// current camera and its rectangles (the camera library) and temporary
// render textures with their grab and bind operations (the texture
// library). Render textures and cameras are opaque here.
// Threading: the table is set on the main thread at start-up and shutdown;
// the entries are called on the main thread.
// Errors: none; without the entries a grab pass does nothing.
#include "Runtime/Core/Utilities/HookTable.h"

struct GrabPassCameraInfo
{
    float pixelWidth = 0.0f, pixelHeight = 0.0f;
    float renderX = 0.0f, renderY = 0.0f, renderWidth = 0.0f, renderHeight = 0.0f;
    bool hdr = false;
};

struct GrabPassHooks
{
    // The camera rendering now, null when none. Null: no camera.
    void* (*getCurrentCamera)() = nullptr;
    // Pixel and render rectangles and the HDR flag. Null: a grab does nothing.
    void (*getCameraInfo)(void* camera, GrabPassCameraInfo& out) = nullptr;
    // Render textures are enabled and the device can grab. Null: false.
    bool (*renderTexturesEnabled)() = nullptr;
    // The active render texture's size; false for the back buffer. Null: false.
    bool (*getActiveRenderTextureSize)(int& width, int& height) = nullptr;
    // A temporary render texture (width, height, depth argument, format,
    // flags, colour-space choice, anti-aliasing), null when none. Null: none.
    void* (*getTempBuffer)(int width, int height, int depth, int format, int flags, int colorSpace, int antiAliasing) = nullptr;
    void (*releaseTempBuffer)(void* texture) = nullptr;
    void (*setName)(void* texture, const char* name) = nullptr;
    void (*grabPixels)(void* texture, int x, int y, int width, int height) = nullptr;
    void (*correctVerticalTexelSize)(void* texture, bool shouldBeFlipped) = nullptr;
    void (*setFilterMode)(void* texture, int filterMode) = nullptr;
    // Binds the texture as the global texture property of that number.
    void (*setGlobalProperty)(void* texture, int propertyName) = nullptr;
};

inline constexpr HookEntry kGrabPassHookEntries[] = {
    VELKA_HOOK(GrabPassHooks, getCurrentCamera),
    VELKA_HOOK(GrabPassHooks, getCameraInfo),
    VELKA_HOOK(GrabPassHooks, renderTexturesEnabled),
    VELKA_HOOK(GrabPassHooks, getActiveRenderTextureSize),
    VELKA_HOOK(GrabPassHooks, getTempBuffer),
    VELKA_HOOK(GrabPassHooks, releaseTempBuffer),
    VELKA_HOOK(GrabPassHooks, setName),
    VELKA_HOOK(GrabPassHooks, grabPixels),
    VELKA_HOOK(GrabPassHooks, correctVerticalTexelSize),
    VELKA_HOOK(GrabPassHooks, setFilterMode),
    VELKA_HOOK(GrabPassHooks, setGlobalProperty),
};
static_assert(HookEntriesCoverTable(kGrabPassHookEntries, sizeof(GrabPassHooks)));

GrabPassHooks GetGrabPassHooks();
void SetGrabPassHooks(const GrabPassHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(GrabPassHooks, GetGrabPassHooks, SetGrabPassHooks);
