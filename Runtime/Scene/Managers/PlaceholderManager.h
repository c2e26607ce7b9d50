#pragma once
// Field-less stand-ins for the manager-table slots whose subsystems this
// player does not include (audio, physics, networking, navigation,
// lighting…), so a data folder's "mainData" loads and the table check
// passes. A stand-in registers only while its class ID is free, so a real
// class registered first keeps the slot. Threading: class registration, main thread.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

template<int kClassID, class Base>
class PlaceholderManager : public Base
{
public:
    PlaceholderManager(MemLabelId label, ObjectCreationMode mode) : Base(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(PlaceholderManager), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) PlaceholderManager(label, mode) : nullptr;
    }
    static void Register()
    {
        if (Object::ClassIDToRTTI(kClassID) != nullptr)
            return;
        if (Object::ClassIDToRTTI(Base::GetClassIDStatic()) == nullptr)
            Base::RegisterClass();
        const ClassTableEntry* entry = FindClassTableEntry(kClassID);
        Object::RegisterClass(ClassIDType(kClassID), Base::GetClassIDStatic(), entry->name, int(sizeof(PlaceholderManager)), &Produce,
                              false, false);
    }
};

template<int kClassID, class Base>
void RegisterPlaceholderManager()
{
    RegisterInitializeClassCallback(kClassID, &PlaceholderManager<kClassID, Base>::Register, nullptr, nullptr, nullptr);
}

// The cloud services' managers' stand-ins, for starts without their modules.
inline void RegisterPlaceholderCloudManagers()
{
    RegisterPlaceholderManager<292, GlobalGameManager>(); // VelkaAdsSettings
    RegisterPlaceholderManager<301, GlobalGameManager>(); // CloudWebServicesManager
    RegisterPlaceholderManager<303, GlobalGameManager>(); // VelkaAnalyticsManager
}

// The navigation managers' stand-ins, for starts without the AI module.
inline void RegisterPlaceholderNavigationManagers()
{
    RegisterPlaceholderManager<126, GlobalGameManager>(); // NavMeshAreas
    RegisterPlaceholderManager<196, LevelGameManager>();  // NavMeshSettings
}

// The physics manager's stand-in, for starts without the physics module.
inline void RegisterPlaceholderPhysicsManager() { RegisterPlaceholderManager<55, GlobalGameManager>(); }
// The 2D physics settings' stand-in, for starts without the 2D physics module.
inline void RegisterPlaceholderPhysics2DSettings() { RegisterPlaceholderManager<19, GlobalGameManager>(); }

// Every slot class of the table that no subsystem of this tree provides,
// the audio manager's, the 2D settings', the network manager's and the
// master-server interface's stand-ins included (starts without those), and
// the navigation managers' unless asked not to.
inline void RegisterPlaceholderManagersOfUnbuiltSubsystems(bool withNavigation = true)
{
    RegisterPlaceholderManager<11, GlobalGameManager>();  // AudioManager
    RegisterPlaceholderManager<149, GlobalGameManager>(); // NetworkManager
    RegisterPlaceholderManager<155, GlobalGameManager>(); // MasterServerInterface
    RegisterPlaceholderPhysics2DSettings();
    if (withNavigation)
        RegisterPlaceholderNavigationManagers();
    RegisterPlaceholderCloudManagers();
}
