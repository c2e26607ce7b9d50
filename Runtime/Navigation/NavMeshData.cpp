/*
 * Releases a mesh asset's tiles from the world and converts tiles that were stored in the other
 * byte order.
 */
#include "Runtime/Navigation/NavMeshData.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Navigation/Core/NavMeshTile.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(NavMeshData)
IMPLEMENT_OBJECT_SERIALIZE(NavMeshData)

NavMeshData::NavMeshData(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

void NavMeshData::MainThreadCleanup()
{
    // Has to come before the base cleanup, while the tile bytes are still there; without a world
    // there is nothing to unload.
    if (NavMeshWorld* world = GetNavMeshWorld())
        world->UnloadData(*this);
    Super::MainThreadCleanup();
}

void SwapNavMeshTileFromForeignOrder(NavVector<uint8_t>& data)
{
    if (data.empty())
        return;
    // The size is tested first, so a block shorter than a header is not read by the header swap.
    if (data.size() < sizeof(NavMeshTileHeader) || !NavMeshHeaderSwapEndian(&data[0]))
    {
        ErrorString("!dtNavMeshHeaderSwapEndian (&data[0])");
        return;
    }
    if (!NavMeshDataSwapEndian(&data[0], int(data.size())))
        ErrorString("!dtNavMeshDataSwapEndian (&data[0], data.size ())");
}
