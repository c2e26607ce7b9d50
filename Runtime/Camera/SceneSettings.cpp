/*
 * Manages the life of a scene's occlusion tome and hands it to the renderer scene on request. A
 * load passes the stored bytes to SetPVSData, and AwakeFromLoad then asks the renderer scene to
 * rebuild its occlusion state. Unloading goes through ReleaseTome, and MainThreadCleanup detaches
 * the renderer scene before calling it.
 */
#include "Runtime/Camera/SceneSettings.h"

#include <cstring>

#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(SceneSettings)
IMPLEMENT_OBJECT_SERIALIZE(SceneSettings)

bool GetLoadedScenePVS(RendererScenePVSSource& out)
{
    SceneSettings* settings = GetSceneSettingsPtr();
    if (settings == nullptr || settings->GetUmbraTome() == nullptr)
        return false;
    // The pointers are borrowed: they hold only until the tome is released or the object table is
    // reassigned.
    out.tome = settings->GetUmbraTome();
    out.objectInstanceIDs = reinterpret_cast<const int*>(settings->GetPVSObjects().data());
    out.objectCount = int(settings->GetPVSObjects().size());
    return true;
}

SceneSettings* GetSceneSettingsPtr()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kSceneSettings);
    // The slot yields a plain Object, so the class is checked before the cast; an empty slot or
    // another class gives null.
    return manager != nullptr && manager->IsDerivedFrom(CLASS_ID(SceneSettings)) ? static_cast<SceneSettings*>(manager) : nullptr;
}

SceneSettings::SceneSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_PVSObjectsArray(label), m_PVSPortalsArray(label)
{
}

SceneSettings::~SceneSettings() { ReleaseTome(); }

void SceneSettings::ReleaseTome()
{
    if (m_Tome != nullptr && GetIUmbra() != nullptr)
        GetIUmbra()->UnloadTome(m_Tome);
    // Cleared so that a second call, such as the destructor's after MainThreadCleanup, does
    // nothing.
    m_Tome = nullptr;
}

void SceneSettings::SetPVSData(const uint8_t* data, size_t size)
{
    // The old tome goes first, so null or empty bytes leave the manager without one.
    ReleaseTome();
    if (data != nullptr && size != 0 && GetIUmbra() != nullptr)
        m_Tome = GetIUmbra()->LoadTome(data, size);
}

void SceneSettings::GetPVSData(dynamic_array<uint8_t>& out) const
{
    out.clear();
    if (m_Tome == nullptr || GetIUmbra() == nullptr)
        return;
    // A tome is one contiguous block starting at its address.
    const size_t size = GetIUmbra()->GetTomeSize(m_Tome);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(m_Tome);
    out.assign(bytes, bytes + size);
}

void SceneSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (RendererScene* scene = GetRendererScenePtr())
        scene->CleanupPVSAndRequestRebuild();
}

void SceneSettings::MainThreadCleanup()
{
    RendererScene* scene = GetRendererScenePtr();
    // Reset the renderer scene only if it uses this very tome, and before the release, or it would
    // keep a pointer to unloaded data.
    if (scene != nullptr && m_Tome != nullptr && scene->GetTome() == m_Tome)
        scene->CleanupPVSAndRequestRebuild();
    ReleaseTome();
    Super::MainThreadCleanup();
}
