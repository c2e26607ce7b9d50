#include "Runtime/Scene/Managers/BuildSettings.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(BuildSettings)

IMPLEMENT_OBJECT_SERIALIZE_KIND(BuildSettings, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(BuildSettings, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(BuildSettings, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(BuildSettings, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(BuildSettings, StreamedBinaryWrite<false>)
// Never written byte-swapped, and nothing to remap.
void BuildSettings::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}
void BuildSettings::VirtualRedirectTransfer(RemapPPtrTransfer&) {}

namespace
{

bool EqualsIgnoringCase(const VelkaStr& a, const VelkaStr& b)
{
    if (a.size() != b.size())
        return false;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

template<class Pairs>
void SortByKey(Pairs& pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

template<class Pairs, class Key>
Hash128 FindByKey(const Pairs& pairs, const Key& key)
{
    auto it = std::lower_bound(pairs.begin(), pairs.end(), key, [](const auto& pair, const Key& k) { return pair.first < k; });
    return it != pairs.end() && !(key < it->first) ? it->second : Hash128();
}

void RegisterPreloadOnce()
{
    CallbackArray& callbacks = GlobalCallbacks::Get().afterPreloadGlobalManagers;
    for (uint32_t i = 0; i < callbacks.GetNumRegistered(); ++i)
        if (callbacks.GetCallback(i) == &PreloadBuildSettingsPlugins)
            return;
    callbacks.Register(&PreloadBuildSettingsPlugins, "afterPreloadGlobalManagers");
}
}

BuildSettings::BuildSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    std::memset(m_Flags, 0, sizeof(m_Flags));
    for (Flag flag : {kHasShadows, kHasSoftShadows, kHasLocalLightShadows, kEnableDynamicBatching, kIsDebugBuild, kUsesOnMouseEvents})
        m_Flags[flag] = 1;
    m_Version = "1.6.0";
    m_NumericVersion = ::GetNumericVersion(m_Version.c_str());
    // Every construction would register again; one entry is enough.
    RegisterPreloadOnce();
}

void BuildSettings::FinishRead()
{
    // Lookups bisect, so a file listing its hashes out of order must not
    // hide them.
    SortByKey(runtimeClassHashes);
    SortByKey(scriptHashes);
    m_NumericVersion = ::GetNumericVersion(m_Version.c_str());
}

void BuildSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Levels = scenes;
    if (m_Levels.empty())
    {
        m_Levels.push_back("mainData");
        scenes.push_back(VelkaStr());
    }
    else
    {
        m_Levels[0] = "mainData";
        for (size_t i = 1; i < m_Levels.size(); ++i)
            m_Levels[i] = FormatTempString("level%d", int(i - 1)).c_str();
    }
    m_NumericVersion = ::GetNumericVersion(m_Version.c_str());
}

VelkaStr BuildSettings::GetLevelPathName(int index) const
{
    if (index < 0 || size_t(index) >= m_Levels.size())
        return VelkaStr();
    return m_Levels[size_t(index)];
}

VelkaStr BuildSettings::GetSceneName(int index) const
{
    if (index < 0 || size_t(index) >= scenes.size())
        return VelkaStr();
    return DeletePathNameExtension(GetLastPathNameComponent(scenes[size_t(index)]));
}

int BuildSettings::GetSceneIndex(const VelkaStr& name) const
{
    for (size_t i = 0; i < scenes.size(); ++i)
        if (EqualsIgnoringCase(GetSceneName(int(i)), name))
            return int(i);
    return -1;
}

Hash128 BuildSettings::GetClassHash(int classID) const { return FindByKey(runtimeClassHashes, int32_t(classID)); }

Hash128 BuildSettings::GetScriptHash(const Hash128& scriptTypeHash) const { return FindByKey(scriptHashes, scriptTypeHash); }


bool LoadNativePlugin(const char* name)
{
    auto load = GetSceneHooks().loadNativePlugin;
    return load != nullptr && load(name);
}

void PreloadBuildSettingsPlugins()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return;
    for (const VelkaStr& plugin : settings->preloadedPlugins)
        LoadNativePlugin(plugin.c_str());
}

BuildSettings* GetBuildSettingsPtr() { return static_cast<BuildSettings*>(GetManagerPtrFromContext(ManagerContext::kBuildSettings)); }

BuildSettings& GetBuildSettings() { return *GetBuildSettingsPtr(); }
