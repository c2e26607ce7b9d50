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

bool TransformHasParent(Object& object)
{
    return static_cast<Transform&>(object).GetParent() != nullptr;
}
} // namespace

const SceneHooks& GetSceneHooks() { return s_Hooks; }
void SetSceneHooks(const SceneHooks& hooks) { s_Hooks = hooks; }

void InstallSceneHooks()
{
    CoreHooks core = GetCoreHooks();
    core.playerLogSetting = &GetPlayerSettingsUsePlayerLog;
    SetCoreHooks(core);

    MathHooks math = GetMathHooks();
    math.playerSettingsColorSpace = &GetPlayerSettingsColorSpace;
    SetMathHooks(math);

    // The persistent and cache folders are named after the company and product.
    FilesHooks files = GetFilesHooks();
    files.companyName = &GetPlayerSettingsCompanyName;
    files.productName = &GetPlayerSettingsProductName;
    SetFilesHooks(files);

    SerializeHooks serialize = GetSerializeHooks();
    serialize.transformHasParent = &TransformHasParent;
    serialize.checkLoadedObjects = &CheckLoadedSceneObjects;
    SetSerializeHooks(serialize);
}

void UninstallSceneHooks()
{
    CoreHooks core = GetCoreHooks();
    ClearHookIf(core.playerLogSetting, &GetPlayerSettingsUsePlayerLog);
    SetCoreHooks(core);

    MathHooks math = GetMathHooks();
    ClearHookIf(math.playerSettingsColorSpace, &GetPlayerSettingsColorSpace);
    SetMathHooks(math);

    FilesHooks files = GetFilesHooks();
    ClearHookIf(files.companyName, &GetPlayerSettingsCompanyName);
    ClearHookIf(files.productName, &GetPlayerSettingsProductName);
    SetFilesHooks(files);

    SerializeHooks serialize = GetSerializeHooks();
    ClearHookIf(serialize.transformHasParent, &TransformHasParent);
    ClearHookIf(serialize.checkLoadedObjects, &CheckLoadedSceneObjects);
    SetSerializeHooks(serialize);
}
