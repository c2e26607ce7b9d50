#pragma once
// What the colour-space answers ask of the player settings and the graphics
// device, which come later in start-up.
// Threading: set on the main thread at start-up and shutdown; read on it.
// Errors: none; a null entry gives the default written next to it.
#include "Runtime/Core/Utilities/HookTable.h"

struct MathHooks
{
    // False when no player settings are loaded; otherwise stores their
    // "m_ActiveColorSpace" in outColorSpace. Null: no settings loaded.
    bool (*playerSettingsColorSpace)(int& outColorSpace) = nullptr;
    // True when the installed device can read and write sRGB surfaces, which
    // linear rendering needs. Null: no device, no sRGB.
    bool (*deviceSupportsSRGB)() = nullptr;
};

inline constexpr HookEntry kMathHookEntries[] = {
    VELKA_HOOK(MathHooks, playerSettingsColorSpace),
    VELKA_HOOK(MathHooks, deviceSupportsSRGB),
};
static_assert(HookEntriesCoverTable(kMathHookEntries, sizeof(MathHooks)));

const MathHooks& GetMathHooks();
void SetMathHooks(const MathHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(MathHooks, GetMathHooks, SetMathHooks);
