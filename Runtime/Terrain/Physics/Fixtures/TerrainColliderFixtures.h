#pragma once
// Test data for the terrain collider: a TerrainCollider as stored, the
// collider base's fields then the terrain data reference and the tree flag,
// under its current name or the older "m_CreateTreeColliders". Written
// through the transfer protocol with the serialize fixtures' writers, in
// either byte order. Threading: one record per thread.
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Terrain/TerrainData.h"

struct StoredTerrainCollider
{
    bool isTrigger = false;
    bool enabled = true;
    bool enableTreeColliders = true;
    bool oldTreeFlagName = false;
    int terrainData = 0; // an instance ID (0: none)
    int gameObject = 0;  // the owner's instance ID (0: none)

    static const char* GetTypeString() { return "TerrainCollider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> owner(gameObject);
        transfer.Transfer(owner, "m_GameObject", TransferMetaFlags(0x10041));
        PPtr<PhysicMaterial> material;
        transfer.Transfer(material, "m_Material", TransferMetaFlags(2048));
        transfer.Transfer(isTrigger, "m_IsTrigger", TransferMetaFlags(2048));
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(257));
        transfer.Align();
        transfer.Align();
        PPtr<TerrainData> data(terrainData);
        transfer.Transfer(data, "m_TerrainData");
        transfer.Transfer(enableTreeColliders, oldTreeFlagName ? "m_CreateTreeColliders" : "m_EnableTreeColliders");
    }
};
