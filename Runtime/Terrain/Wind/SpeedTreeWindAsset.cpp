/*
 * Keeps the wind manager's registry in step with this asset's lifetime: awakening adds the address
 * of its wind, and main-thread clean-up removes it before the object goes.
 */
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"

#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

IMPLEMENT_REGISTER_CLASS(SpeedTreeWindAsset)
IMPLEMENT_OBJECT_SERIALIZE_WITHOUT_SWAPPED_WRITE(SpeedTreeWindAsset)

SpeedTreeWindAsset::SpeedTreeWindAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

void SpeedTreeWindAsset::MainThreadCleanup()
{
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->Unregister(m_Wind);
    Super::MainThreadCleanup();
}

void SpeedTreeWindAsset::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Awakening again is harmless, since Register ignores a wind it already holds.
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->Register(m_Wind);
}
