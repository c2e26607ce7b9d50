#include "Runtime/Serialize/BaseClasses/ImmediatePtr.h"

#include "Runtime/Serialize/Persistent/PersistentManager.h"

Object* ResolveImmediateReference(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    LockObjectCreation();
    Object* object = Object::IDToPointer(instanceID);
    UnlockObjectCreation();
    if (object != nullptr)
        return object;
    // A reference read during a load names an object produced and queued by
    // that load; it is linked now and read later.
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager ? manager->FindInActivationQueue(instanceID) : nullptr;
}
