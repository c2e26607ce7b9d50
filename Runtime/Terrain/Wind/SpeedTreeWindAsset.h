#pragma once
// SpeedTreeWindAsset (class 228): the wind description of a SpeedTree tree,
// one SpeedTreeWind streamed as "m_Wind" after the asset's name. Awake
// registers its wind with the wind manager, clean-up unregisters it.
// Threading: main thread only. Errors: none beyond the transfer's own.
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

class SpeedTreeWindAsset : public NamedObject
{
    REGISTER_DERIVED_CLASS(SpeedTreeWindAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    SpeedTreeWindAsset(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Never handed out for writing: the manager advances it.
    const SpeedTreeWind& GetWind() const { return m_Wind; }
    SpeedTreeWind& GetWindForManager() { return m_Wind; }

private:
    ~SpeedTreeWindAsset() override = default;

    SpeedTreeWind m_Wind;
};

void RegisterClass_SpeedTreeWindAsset();

template<class TransferFunction>
void SpeedTreeWindAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Wind, "m_Wind");
}
