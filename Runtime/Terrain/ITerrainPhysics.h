#pragma once
// The terrain-physics module's interface, installed with SetITerrainPhysics
// (null without the module): the terrain manager asks it for a collider on
// the terrain GameObjects it creates.
// Threading: main thread only. Ownership: the module owns the object.
class TerrainData;
namespace Velka
{
class GameObject;
}

class ITerrainPhysics
{
public:
    virtual ~ITerrainPhysics() = default;
    // Adds a terrain collider to the GameObject and gives it the terrain data.
    virtual void CreateTerrainCollider(Velka::GameObject& gameObject, TerrainData* terrainData) = 0;
};
