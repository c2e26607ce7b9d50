#pragma once
// SceneSettings (class 29, per-scene manager slot 21): the scene's baked
// occlusion data (the tome) and the tables that map the tome's objects and
// portals to the scene's renderers and portal components. The stored bytes
// are handed to the occlusion module as they are read and never kept; they
// are written back from the tome.
// Threading: main thread only. Ownership: the tome is owned (released through
// IUmbra); the tables hold references.
// Errors: bytes the module cannot load leave no tome (the module logs why).
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Renderer;
class OcclusionPortal;
class SafeBinaryRead;
struct UmbraTome;

class SceneSettings : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(SceneSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    SceneSettings(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    const UmbraTome* GetUmbraTome() const { return m_Tome; }
    bool HasOcclusionData() const { return m_Tome != nullptr; }
    const dynamic_array<PPtr<Renderer>>& GetPVSObjects() const { return m_PVSObjectsArray; }
    const dynamic_array<PPtr<OcclusionPortal>>& GetPortals() const { return m_PVSPortalsArray; }
    // Releases the current tome and loads one from the bytes (none when empty).
    void SetPVSData(const uint8_t* data, size_t size);
    // The tome's bytes, or none without a tome.
    void GetPVSData(dynamic_array<uint8_t>& out) const;

protected:
    ~SceneSettings() override;

private:
    void ReleaseTome();

    const UmbraTome* m_Tome = nullptr;
    // Read by the renderer scene as plain instance IDs.
    dynamic_array<PPtr<Renderer>> m_PVSObjectsArray;
    dynamic_array<PPtr<OcclusionPortal>> m_PVSPortalsArray;
};

// The manager of slot 21, or null.
SceneSettings* GetSceneSettingsPtr();
// The loaded scene settings' occlusion data for the renderer scene (the
// camera table's getScenePVS); false without settings or a tome.
struct RendererScenePVSSource;
bool GetLoadedScenePVS(RendererScenePVSSource& out);
void RegisterClass_SceneSettings();
static_assert(sizeof(PPtr<Renderer>) == sizeof(int), "the renderer scene reads the object table as instance IDs");

template<class TransferFunction>
void SceneSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (!transfer.IsRemapPPtrTransfer())
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        if (!transfer.IsReading())
            GetPVSData(bytes);
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        transfer.Transfer(data, "m_PVSData");
        // Converting reads visit fields that are not stored too.
        constexpr bool converting = std::is_same_v<TransferFunction, SafeBinaryRead>;
        if (transfer.IsReading() && (!converting || transfer.DidReadLastProperty()))
            SetPVSData(data.data(), data.size());
        transfer.Align();
    }
    // The stored tables are "vector"s; the manager keeps dynamic arrays.
    std::vector<PPtr<Renderer>> objects(m_PVSObjectsArray.begin(), m_PVSObjectsArray.end());
    transfer.Transfer(objects, "m_PVSObjectsArray");
    m_PVSObjectsArray.assign(objects.begin(), objects.end());
    std::vector<PPtr<OcclusionPortal>> portals(m_PVSPortalsArray.begin(), m_PVSPortalsArray.end());
    transfer.Transfer(portals, "m_PVSPortalsArray");
    m_PVSPortalsArray.assign(portals.begin(), portals.end());
}
