/*
 * Keeps one table of callbacks and routes the fonts' requests through it, doing nothing where an
 * entry is null. TextHookRows() only lists the implementations; calls reach them once
 * SetTextHooks() has stored a table that holds them.
 */
#include "Runtime/Text/TextHooks.h"

#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Text/TextBindings.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshCache.h"

namespace
{
TextHooks s_Hooks;

constexpr HookRow kTextHookRows[] = {
    VELKA_HOOK_ROW(TextHooks, flushTextMeshCache, &FlushTextMeshCacheEntries),
    VELKA_HOOK_ROW(TextHooks, rebuildAllTextMeshes, &RebuildAllTextMeshes),
    VELKA_HOOK_ROW(TextHooks, invokeTextureRebuilt, &InvokeManagedFontTextureRebuilt),
};
} // namespace

std::span<const HookRow> TextHookRows() { return HookRows(kTextHookRows); }

const TextHooks& GetTextHooks() { return s_Hooks; }
void SetTextHooks(const TextHooks& hooks) { s_Hooks = hooks; }

void FlushTextMeshCache()
{
    if (s_Hooks.flushTextMeshCache != nullptr)
        s_Hooks.flushTextMeshCache();
}

void RefreshAllTextMeshes()
{
    // The flush comes first because each rebuild takes its layout from the cache and could
    // otherwise get the old one back.
    FlushTextMeshCache();
    if (s_Hooks.rebuildAllTextMeshes != nullptr)
        s_Hooks.rebuildAllTextMeshes();
}

void InvokeFontTextureRebuilt(Font& font)
{
    if (s_Hooks.invokeTextureRebuilt != nullptr)
        s_Hooks.invokeTextureRebuilt(font);
}

int CurrentFontFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}
