/*
 * Holds the one global manager table and the functions that write it. InitializeManagerContext
 * turns slot names into class IDs, which the loading code needs before it can bind pointers.
 */
#include "Runtime/Scene/Managers/ManagerContext.h"

#include "Runtime/Serialize/BaseClasses/Object.h"

namespace ManagerContextDetail
{
ManagerContext g_Context;
}

// Indexed by position elsewhere, so the slot list must stay in ascending slot order without gaps.
const ManagerContext::SlotInfo ManagerContext::kSlots[kManagerCount] = {
#define VELKA_MANAGER_SLOT_INFO(slot, Name, kind) {slot, #Name, kind},
    VELKA_MANAGER_SLOTS(VELKA_MANAGER_SLOT_INFO)
#undef VELKA_MANAGER_SLOT_INFO
};

void ManagerContext::InitializeClassIDs()
{
    for (int i = 0; i < kManagerCount; ++i)
        m_ManagerClassIDs[i] = -1;
    for (int i = 0; i < kManagerCount; ++i)
        m_ManagerClassIDs[i] = Object::StringToClassID(kSlots[i].className);
}

Object* GetGameManagerPtr(int slot) { return GetManagerPtrFromContext(slot); }

void SetManagerPtrInContext(int slot, Object* manager) { ManagerContextDetail::g_Context.m_Managers[slot] = manager; }

const ManagerContext& GetManagerContext() { return ManagerContextDetail::g_Context; }

void InitializeManagerContext() { ManagerContextDetail::g_Context.InitializeClassIDs(); }
