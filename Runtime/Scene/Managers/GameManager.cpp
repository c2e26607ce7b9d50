/*
 * Clears a manager's slots in the manager table when the object is cleaned up, and registers the
 * three abstract manager classes with the object model and the serializer.
 */
#include "Runtime/Scene/Managers/GameManager.h"

#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(GameManager)
IMPLEMENT_REGISTER_CLASS(LevelGameManager)
IMPLEMENT_REGISTER_CLASS(GlobalGameManager)
IMPLEMENT_OBJECT_SERIALIZE(GameManager)
IMPLEMENT_OBJECT_SERIALIZE(LevelGameManager)
IMPLEMENT_OBJECT_SERIALIZE(GlobalGameManager)

void GameManager::MainThreadCleanup()
{
    // Every slot is compared: one object may sit in more than one.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        if (GetManagerPtrFromContext(slot) == this)
            SetManagerPtrInContext(slot, nullptr);
    // The base cleanup runs once no slot points here any more.
    Super::MainThreadCleanup();
}
