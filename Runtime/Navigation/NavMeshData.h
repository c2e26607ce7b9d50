#pragma once
// NavMeshData (class 238): one baked navigation mesh as the player reads it,
// the tiles as opaque blocks in the tile format, the parameters they were
// baked with, the height data that refines agent heights and the off-mesh
// links the baker generated. Immutable once loaded; the tiles' bytes are lent
// to the tiled mesh while a surface made from the asset is loaded.
// Threading: main thread only. Errors: a tile whose byte order cannot be
// converted is logged and kept as read (the mesh refuses it later).
#include <cstdint>
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"
#include "Runtime/Navigation/Crowd/HeightMeshData.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

struct NavMeshTileData
{
    // A 72-byte header, then the tile's arrays; may be empty.
    NavVector<uint8_t> m_MeshData;
    DECLARE_SERIALIZE(NavMeshTileData)
};

// The core's parameters stored as "NavMeshParams".
struct NavMeshParamsField
{
    NavMeshParams& params;
    static constexpr const char* GetTypeString() { return "NavMeshParams"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(params.tileSize, "tileSize");
        transfer.Transfer(params.walkableHeight, "walkableHeight");
        transfer.Transfer(params.walkableRadius, "walkableRadius");
        transfer.Transfer(params.walkableClimb, "walkableClimb");
        transfer.Transfer(params.cellSize, "cellSize");
    }
};

struct AutoOffMeshLinkData
{
    StoredVector3 m_Start;
    StoredVector3 m_End;
    float m_Radius = 0.0f;
    uint16_t m_LinkType = 0;
    uint8_t m_Area = 0;
    // Nonzero: both ways.
    uint8_t m_LinkDirection = 0;
    DECLARE_SERIALIZE(AutoOffMeshLinkData)
};
static_assert(sizeof(AutoOffMeshLinkData) == 32);
static_assert(offsetof(AutoOffMeshLinkData, m_Radius) == 24 && offsetof(AutoOffMeshLinkData, m_LinkType) == 28 &&
              offsetof(AutoOffMeshLinkData, m_Area) == 30 && offsetof(AutoOffMeshLinkData, m_LinkDirection) == 31);

class NavMeshData : public NamedObject
{
    REGISTER_DERIVED_CLASS(NavMeshData, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    NavMeshData(MemLabelId label, ObjectCreationMode mode);

    // Unloads every surface made from this asset before its bytes go.
    void MainThreadCleanup() override;

    const NavVector<NavMeshTileData>& GetNavMeshTiles() const { return m_NavMeshTiles; }
    // The tile bytes the mesh borrows.
    NavVector<NavMeshTileData>& GetNavMeshTilesForLoading() { return m_NavMeshTiles; }
    const NavMeshParams& GetNavMeshParams() const { return m_NavMeshParams; }
    const NavVector<HeightmapData>& GetHeightmaps() const { return m_Heightmaps; }
    const NavVector<HeightMeshData>& GetHeightMeshes() const { return m_HeightMeshes; }
    const NavVector<AutoOffMeshLinkData>& GetOffMeshLinks() const { return m_OffMeshLinks; }

protected:
    ~NavMeshData() override = default;

private:
    NavVector<NavMeshTileData> m_NavMeshTiles;
    NavMeshParams m_NavMeshParams = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    NavVector<HeightmapData> m_Heightmaps;
    NavVector<HeightMeshData> m_HeightMeshes;
    NavVector<AutoOffMeshLinkData> m_OffMeshLinks;
};

void RegisterClass_NavMeshData();

// Converts a tile read in the other byte order, header first; logs the
// failing step and leaves the bytes as they are.
void SwapNavMeshTileFromForeignOrder(NavVector<uint8_t>& data);

template<class TransferFunction>
void NavMeshTileData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_MeshData, "m_MeshData");
    transfer.Align();
    if (transfer.IsReading() && transfer.ConvertEndianess())
        SwapNavMeshTileFromForeignOrder(m_MeshData);
}

template<class TransferFunction>
void AutoOffMeshLinkData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_End, "m_End");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_LinkType, "m_LinkType");
    transfer.Transfer(m_Area, "m_Area");
    transfer.Transfer(m_LinkDirection, "m_LinkDirection");
}

template<class TransferFunction>
void NavMeshData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_NavMeshTiles, "m_NavMeshTiles");
    NavMeshParamsField params{m_NavMeshParams};
    transfer.Transfer(params, "m_NavMeshParams");
    transfer.Transfer(m_Heightmaps, "m_Heightmaps");
    transfer.Transfer(m_HeightMeshes, "m_HeightMeshes");
    transfer.Transfer(m_OffMeshLinks, "m_OffMeshLinks");
}
