#pragma once
// What fonts ask of the text users above them: the text-mesh cache, the 3D
// text meshes and the managed font's rebuild callback. Null entries do
// nothing (no cache, no text meshes, no scripts).
// Threading: set on the main thread at start-up and shutdown; read on the
// main thread.
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Core/Utilities/PlayerLoopSlots.h"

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
    // Writes a slot of the player loop's callbacks (the shell owns them);
    // null: the text module has no per-frame step.
    void (*setPlayerLoopSlot)(PlayerLoopSlot slot, void (*callback)()) = nullptr;
};

inline constexpr HookEntry kTextHookEntries[] = {
    VELKA_HOOK(TextHooks, flushTextMeshCache),
    VELKA_HOOK(TextHooks, rebuildAllTextMeshes),
    VELKA_HOOK(TextHooks, invokeTextureRebuilt),
    VELKA_HOOK(TextHooks, setPlayerLoopSlot),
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

// The text library's rows: the fonts' cache flush, TextMesh rebuilds and the
// managed font's event.
std::span<const HookRow> TextHookRows();
