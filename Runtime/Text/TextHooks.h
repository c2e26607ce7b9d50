#pragma once
// What fonts ask of the text users above them: the text-mesh cache, the 3D
// text meshes and the managed font's rebuild callback. Null entries do
// nothing (no cache, no text meshes, no scripts).
// Threading: set on the main thread at start-up and shutdown; read on the
// main thread.
#include "Runtime/Core/Utilities/HookTable.h"

class Font;

struct TextHooks
{
    // Destroys every cached text mesh.
    void (*flushTextMeshCache)() = nullptr;
    // Every TextMesh rebuilds its mesh.
    void (*rebuildAllTextMeshes)() = nullptr;
    // The managed VelkaEngine.Font's InvokeTextureRebuilt_Internal for the
    // font's wrapper, when it has one.
    void (*invokeTextureRebuilt)(Font& font) = nullptr;
};

inline constexpr HookEntry kTextHookEntries[] = {
    VELKA_RESERVED_HOOK(TextHooks, flushTextMeshCache, TextRendering),
    VELKA_RESERVED_HOOK(TextHooks, rebuildAllTextMeshes, TextRendering),
    VELKA_RESERVED_HOOK(TextHooks, invokeTextureRebuilt, TextRendering),
};
static_assert(HookEntriesCoverTable(kTextHookEntries, sizeof(TextHooks)));

const TextHooks& GetTextHooks();
void SetTextHooks(const TextHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(TextHooks, GetTextHooks, SetTextHooks);

// Through the hooks: the cache flush, then every TextMesh.
void RefreshAllTextMeshes();
void FlushTextMeshCache();
void InvokeFontTextureRebuilt(Font& font);
// The time manager's frame count, 0 without one.
int CurrentFontFrame();
