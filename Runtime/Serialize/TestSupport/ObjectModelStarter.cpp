#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

#include <vector>

#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

void RegisterObjectClass()
{
    RegisterInitializeClassCallback(
        0, [] { Object::RegisterClass(); }, nullptr, nullptr, nullptr);
}

void DeleteAllObjects()
{
    InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal();
    if (map == nullptr)
        return;
    // Deleting changes the map: take the objects out first.
    std::vector<Object*> left;
    for (const auto& entry : *map)
        left.push_back(entry.second);
    for (Object* object : left)
        DeleteObjectUnlocked(object);
}

void ResetObjectModel()
{
    DeleteAllObjects();
    Object::CleanupAllClasses();
    Object::StaticCleanupRegistry();
    Object::StaticInitializeRegistry();
}

void StartObjectModel(const std::vector<ClassRegistration>& classes)
{
    ResetObjectModel();
    for (ClassRegistration registerClasses : classes)
        registerClasses();

    // This layer's wiring: the object model has none beyond its classes.

    Object::InitializeAllClasses();
}

void AddObjectModelClasses(const std::vector<ClassRegistration>& classes)
{
    for (ClassRegistration registerClasses : classes)
        registerClasses();
    Object::InitializeAllClasses();
}
