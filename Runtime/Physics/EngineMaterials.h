#pragma once
// The physics engine's materials as the components see them: friction,
// restitution and the combine modes of one surface. The first material
// made is the engine's default, used by colliders without a material; at
// most 65535 exist at a time.
// Threading: main thread only. Ownership: the table owns every material;
// a released one must not be used again.
#include <cstdint>

namespace physx
{
class PxMaterial;
}

struct EngineMaterial
{
    float staticFriction = 0.0f;
    float dynamicFriction = 0.0f;
    float restitution = 0.0f;
    int frictionCombine = 0;
    int restitutionCombine = 0;
    // The table's slot; set by the table.
    int tableSlot = -1;
    // The physics layer's copy, made when a shape first needs it.
    physx::PxMaterial* layer = nullptr;
};

inline constexpr int kMaxEngineMaterials = 65535;

// Null when the table is full.
EngineMaterial* CreateEngineMaterial(float staticFriction, float dynamicFriction, float restitution);
void ReleaseEngineMaterial(EngineMaterial* material);
// The first material, made with the scene defaults (1, 1, 0.01) when none exists.
EngineMaterial& GetDefaultEngineMaterial();
int GetEngineMaterialCount();
// Releases every material, the default included.
void ReleaseAllEngineMaterials();
// The layer's material for this one, made on first use (the default
// material's is the layer's default) and brought up to date; null without
// the layer.
physx::PxMaterial* GetLayerMaterialOf(EngineMaterial& material);
// Copies every material's values into its layer material.
void SyncLayerMaterials();
// Releases the layer materials (before the layer stops); the engine
// materials stay.
void ForgetLayerMaterials();
