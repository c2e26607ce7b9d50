#pragma once
// The navigation world's tile services as the carving reads them: the
// world's baked tiles of every surface, its tile swaps and its bake
// settings. Main thread, except FindBakedTileData, which the carving's jobs
// call while the world's surfaces stay as they are.
#include <vector>

#include "Runtime/Navigation/Carving/NavMeshCarving.h"

class NavMeshWorld;

class NavMeshWorldCarveServices : public CarveTileServices
{
public:
    explicit NavMeshWorldCarveServices(NavMeshWorld& world) : m_World(world) {}

    void CollectTileBounds(std::vector<CarveTileBounds>& out) const override;
    const unsigned char* FindBakedTileData(int surface, int x, int y, int& size) const override;
    void RestoreBakedTile(int surface, int x, int y) override;
    void RemoveTileAt(int surface, int x, int y) override;
    void AddCarvedTile(unsigned char* data, int size, int surface) override;
    const NavMeshParams& GetCarveParams() const override;

private:
    NavMeshWorld& m_World;
};
