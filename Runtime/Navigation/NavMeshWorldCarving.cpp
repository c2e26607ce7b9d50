/*
 * Hands the carving's tile requests to the navigation world, turning its plain box arrays and tile
 * records into the types the carving takes. It keeps no tiles itself, so results follow the
 * world's current surfaces.
 */
#include "Runtime/Navigation/NavMeshWorldCarving.h"

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshWorld.h"

void NavMeshWorldCarveServices::CollectTileBounds(std::vector<CarveTileBounds>& out) const
{
    std::vector<NavTileBounds> tiles;
    m_World.CollectTileBounds(tiles);
    // Entries already in out stay and count towards the room: 3 held and 5 tiles reserve 8.
    out.reserve(out.size() + tiles.size());
    for (const NavTileBounds& t : tiles)
        out.push_back(
            {MinMaxAABB(Vector3f(t.bmin[0], t.bmin[1], t.bmin[2]), Vector3f(t.bmax[0], t.bmax[1], t.bmax[2])), t.x, t.y, t.surface});
}

const unsigned char* NavMeshWorldCarveServices::FindBakedTileData(int surface, int x, int y, int& size) const
{
    const NavMeshTileData* tile = m_World.FindBakedTileData(surface, x, y);
    // The bytes stay the tile record's own, so the pointer lasts only as long as they do; no tile
    // gives null and size 0.
    size = tile != nullptr ? int(tile->m_MeshData.size()) : 0;
    return tile != nullptr ? tile->m_MeshData.data() : nullptr;
}

void NavMeshWorldCarveServices::RestoreBakedTile(int surface, int x, int y) { m_World.RestoreBakedTile(surface, x, y); }

void NavMeshWorldCarveServices::RemoveTileAt(int surface, int x, int y) { m_World.RemoveTileAt(surface, x, y); }

void NavMeshWorldCarveServices::AddCarvedTile(unsigned char* data, int size, int surface) { m_World.AddCarvedTile(data, size, surface); }

const NavMeshParams& NavMeshWorldCarveServices::GetCarveParams() const { return m_World.GetParams(); }
