#pragma once
// The table of the engine's 25 managers: 21 global ones loaded once from
// "mainData" and 4 that every scene carries. Each slot has a fixed class
// name; the class IDs are looked up once the classes are registered, and a
// name the player does not register (an absent optional module) leaves its
// slot empty for good. Accessors such as GetTimeManager read one slot.
// Threading: main thread only, no locks; loading threads never write slots.
// Ownership: the slots point at objects owned by the object model; a
// destroyed manager clears its own slots (GameManager::MainThreadCleanup).
// Errors: reads take the slot unchecked (0..24); nothing is reported here.
#include <cstdint>

class Object;

enum ManagerKind : int
{
    kGlobalManager = 0,
    kLevelManager = 1,
};

// The slot list: X(slot, class name, kind). Slot numbers are fixed; every
// accessor reads its own.
#define VELKA_MANAGER_SLOTS(X)                            \
    X(0, PlayerSettings, kGlobalManager)                  \
    X(1, InputManager, kGlobalManager)                    \
    X(2, TagManager, kGlobalManager)                      \
    X(3, AudioManager, kGlobalManager)                    \
    X(4, ScriptMapper, kGlobalManager)                    \
    X(5, MonoManager, kGlobalManager)                     \
    X(6, GraphicsSettings, kGlobalManager)                \
    X(7, TimeManager, kGlobalManager)                     \
    X(8, DelayedCallManager, kGlobalManager)              \
    X(9, PhysicsManager, kGlobalManager)                  \
    X(10, BuildSettings, kGlobalManager)                  \
    X(11, QualitySettings, kGlobalManager)                \
    X(12, ResourceManager, kGlobalManager)                \
    X(13, NetworkManager, kGlobalManager)                 \
    X(14, MasterServerInterface, kGlobalManager)          \
    X(15, NavMeshAreas, kGlobalManager)                   \
    X(16, Physics2DSettings, kGlobalManager)              \
    X(17, VelkaAdsSettings, kGlobalManager)               \
    X(18, RuntimeInitializeOnLoadManager, kGlobalManager) \
    X(19, CloudWebServicesManager, kGlobalManager)        \
    X(20, VelkaAnalyticsManager, kGlobalManager)          \
    X(21, SceneSettings, kLevelManager)                   \
    X(22, RenderSettings, kLevelManager)                  \
    X(23, LightmapSettings, kLevelManager)                \
    X(24, NavMeshSettings, kLevelManager)

class ManagerContext
{
public:
    enum Slot : int
    {
#define VELKA_MANAGER_SLOT_ENUM(slot, Name, kind) k##Name = slot,
        VELKA_MANAGER_SLOTS(VELKA_MANAGER_SLOT_ENUM)
#undef VELKA_MANAGER_SLOT_ENUM
        kManagerCount = 25,
        kGlobalManagerCount = 21, // slots 0..20
    };

    struct SlotInfo
    {
        int slot;
        const char* className;
        ManagerKind kind;
    };
    static const SlotInfo kSlots[kManagerCount];

    // All class IDs to -1, then each slot's name through the class registry;
    // the pointers stay as they are.
    void InitializeClassIDs();

    // Zeroed by static initialisation.
    Object* m_Managers[kManagerCount];
    int32_t m_ManagerClassIDs[kManagerCount];
};

namespace ManagerContextDetail
{
extern ManagerContext g_Context;
}

inline Object* GetManagerPtrFromContext(int slot) { return ManagerContextDetail::g_Context.m_Managers[slot]; }
inline Object& GetManagerFromContext(int slot) { return *ManagerContextDetail::g_Context.m_Managers[slot]; }
inline bool IsManagerContextAvailable(int slot) { return ManagerContextDetail::g_Context.m_Managers[slot] != nullptr; }
// The same read out of line, for code that takes its address.
Object* GetGameManagerPtr(int slot);
// Null clears the slot.
void SetManagerPtrInContext(int slot, Object* manager);
const ManagerContext& GetManagerContext();
// Engine initialisation without graphics, once every class is registered.
void InitializeManagerContext();
