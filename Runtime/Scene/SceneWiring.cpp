/*
 * Stores the scene module's own hooks and lists the functions it supplies to the hooks of the
 * core, math, files and serialize modules, mostly readers of player settings.
 */
#include "Runtime/Scene/SceneHooks.h"

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Files/FilesHooks.h"
#include "Runtime/Math/MathHooks.h"
#include "Runtime/Scene/LoadedObjectsRepair.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/SerializeHooks.h"

namespace
{
SceneHooks s_Hooks;

// The cast is unchecked, so the caller must pass a Transform.
bool TransformHasParent(Object& object) { return static_cast<Transform&>(object).GetParent() != nullptr; }
} // namespace

const SceneHooks& GetSceneHooks() { return s_Hooks; }
// Replaces the whole table. To change one hook, copy the current table, edit the copy and set it.
void SetSceneHooks(const SceneHooks& hooks) { s_Hooks = hooks; }

namespace
{
constexpr HookRow kSceneHookRows[] = {
    VELKA_HOOK_ROW(CoreHooks, playerLogSetting, &GetPlayerSettingsUsePlayerLog),
    VELKA_HOOK_ROW(MathHooks, playerSettingsColorSpace, &GetPlayerSettingsColorSpace),
    // The persistent and cache folders are named after the company and product.
    VELKA_HOOK_ROW(FilesHooks, companyName, &GetPlayerSettingsCompanyName),
    VELKA_HOOK_ROW(FilesHooks, productName, &GetPlayerSettingsProductName),
    VELKA_HOOK_ROW(SerializeHooks, transformHasParent, &TransformHasParent),
    VELKA_HOOK_ROW(SerializeHooks, checkLoadedObjects, &CheckLoadedSceneObjects),
};
} // namespace

std::span<const HookRow> SceneHookRows() { return HookRows(kSceneHookRows); }
