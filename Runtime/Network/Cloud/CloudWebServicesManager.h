#pragma once
// CloudWebServicesManager (class 301, manager slot 19): owns the cloud
// service handlers. Made, it puts UpdateCloudServices in loop slot 34 and
// CloseCloudServices on the after-reload and exit-play-mode callbacks (and
// a close of every handler before the engine cleans up);
// destroyed, it takes them away and closes and releases every handler.
// It stores nothing of its own. Threading: main thread.
#include "Runtime/Scene/Managers/GameManager.h"

class CloudWebServicesManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(CloudWebServicesManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    CloudWebServicesManager(MemLabelId label, ObjectCreationMode mode);

protected:
    ~CloudWebServicesManager() override;
};

void RegisterClass_CloudWebServicesManager();

// The loop slot's writer (the shell owns the table); null: no slot is written.
using CloudLoopSlotWriter = void (*)(void (*callback)());
void SetCloudLoopSlotWriter(CloudLoopSlotWriter writer);

template<class TransferFunction>
void CloudWebServicesManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
