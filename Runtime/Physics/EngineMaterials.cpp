/*
 * Keeps a table of owned surface materials and mirrors each into a PhysX material once a caller
 * asks for it. Creating takes a free slot or a new one, GetLayerMaterialOf makes or refreshes the
 * PhysX copy, and SyncLayerMaterials pushes later edits into copies that already exist.
 * ForgetLayerMaterials must run before the physics layer stops; the stored values survive it, so
 * the next GetLayerMaterialOf can build the copies again.
 */
#include "Runtime/Physics/EngineMaterials.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "External/PhysX/PxPhysics.h"
#include "Runtime/Physics/PhysicsSDK.h"

namespace
{
// Slot 0 is the default material; released slots are reused.
std::vector<std::unique_ptr<EngineMaterial>>& Table()
{
    // Materials are held by pointer, so one already handed out keeps its address when the vector
    // grows.
    static std::vector<std::unique_ptr<EngineMaterial>> table;
    return table;
}
std::vector<size_t>& FreeSlots()
{
    static std::vector<size_t> slots;
    return slots;
}
int s_LiveMaterials = 0;

void CopyToLayer(const EngineMaterial& from, physx::PxMaterial& to)
{
    to.setStaticFriction(std::max(from.staticFriction, 0.0f));
    to.setDynamicFriction(std::max(from.dynamicFriction, 0.0f));
    // Only NaN differs from itself, so a NaN restitution is passed on as 0.
    to.setRestitution(from.restitution == from.restitution ? from.restitution : 0.0f);
    to.setFrictionCombineMode(physx::PxCombineMode::Enum(from.frictionCombine));
    to.setRestitutionCombineMode(physx::PxCombineMode::Enum(from.restitutionCombine));
}

// The default's layer material is the layer's own; the others are ours.
void DropLayer(EngineMaterial& material)
{
    if (material.layer != nullptr && material.tableSlot != 0)
        material.layer->release();
    // Cleared for slot 0 as well, so the next GetLayerMaterialOf fetches the layer's default
    // afresh.
    material.layer = nullptr;
}

EngineMaterial& Fill(size_t slot)
{
    Table()[slot] = std::make_unique<EngineMaterial>();
    Table()[slot]->tableSlot = int(slot);
    ++s_LiveMaterials;
    return *Table()[slot];
}
} // namespace

EngineMaterial* CreateEngineMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    if (s_LiveMaterials >= kMaxEngineMaterials)
        return nullptr;
    auto& table = Table();
    // In an empty table this is slot 0, so the first material made becomes the default, whatever
    // its values.
    size_t slot = table.size();
    if (!FreeSlots().empty())
    {
        slot = FreeSlots().back();
        FreeSlots().pop_back();
    }
    else
        table.emplace_back();
    EngineMaterial& material = Fill(slot);
    material.staticFriction = staticFriction;
    material.dynamicFriction = dynamicFriction;
    material.restitution = restitution;
    return &material;
}

void ReleaseEngineMaterial(EngineMaterial* material)
{
    // The slot must hold this very pointer, so null or a material the table did not make is
    // ignored.
    if (material == nullptr || material->tableSlot < 0 || size_t(material->tableSlot) >= Table().size() ||
        Table()[size_t(material->tableSlot)].get() != material)
        return;
    const size_t slot = size_t(material->tableSlot);
    DropLayer(*material);
    Table()[slot].reset();
    --s_LiveMaterials;
    // The default's slot is refilled only by GetDefaultEngineMaterial.
    if (slot != 0)
        FreeSlots().push_back(slot);
}

EngineMaterial& GetDefaultEngineMaterial()
{
    auto& table = Table();
    if (table.empty() || table[0] == nullptr)
    {
        if (table.empty())
            table.emplace_back();
        EngineMaterial& material = Fill(0);
        material.staticFriction = 1.0f;
        material.dynamicFriction = 1.0f;
        material.restitution = 0.01f;
    }
    return *table[0];
}

int GetEngineMaterialCount() { return s_LiveMaterials; }

physx::PxMaterial* GetLayerMaterialOf(EngineMaterial& material)
{
    physx::PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return nullptr;
    // A new copy has restitution 0 only until CopyToLayer sets the stored value below.
    if (material.layer == nullptr)
        material.layer = material.tableSlot == 0 ? GetDefaultSDKMaterial()
                                                 : physics->createMaterial(material.staticFriction, material.dynamicFriction, 0.0f);
    if (material.layer != nullptr)
        CopyToLayer(material, *material.layer);
    return material.layer;
}

void SyncLayerMaterials()
{
    for (auto& material : Table())
        if (material != nullptr && material->layer != nullptr)
            CopyToLayer(*material, *material->layer);
}

void ForgetLayerMaterials()
{
    for (auto& material : Table())
        if (material != nullptr)
            DropLayer(*material);
}

void ReleaseAllEngineMaterials()
{
    // Must precede the clear: EngineMaterial has no destructor that would release its PhysX copy.
    ForgetLayerMaterials();
    Table().clear();
    FreeSlots().clear();
    s_LiveMaterials = 0;
}
