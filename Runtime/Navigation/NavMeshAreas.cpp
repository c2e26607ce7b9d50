/*
 * Fills, searches and edits the fixed area table. Reset and the constructor share SetDefaultAreas,
 * so a fresh object and a reset one hold the same areas.
 */
#include "Runtime/Navigation/NavMeshAreas.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(NavMeshAreas)
IMPLEMENT_OBJECT_SERIALIZE(NavMeshAreas)

NavMeshAreas::NavMeshAreas(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) { SetDefaultAreas(); }

void NavMeshAreas::Reset()
{
    Super::Reset();
    SetDefaultAreas();
}

void NavMeshAreas::SetDefaultAreas()
{
    // Every entry is cleared first, so names and costs left from an earlier table cannot survive a
    // reset.
    for (NavMeshAreaData& area : m_Areas)
        area = NavMeshAreaData();
    m_Areas[0].name = "Walkable";
    m_Areas[1].name = "Not Walkable";
    m_Areas[2].name = "Jump";
    m_Areas[2].cost = 2.0f;
}

// Touches entry 0 alone; another area that a project named "Default" keeps its name.
void NavMeshAreas::RenameObsoleteDefault()
{
    if (m_Areas[0].name == "Default")
        m_Areas[0].name = "Walkable";
}

int NavMeshAreas::GetAreaFromName(const VelkaStr& name) const
{
    for (int i = 0; i < kNavMeshAreaCount; ++i)
        if (m_Areas[i].name == name)
            return i;
    // Reached after the exact search fails, so an area really named "Default" wins over the alias.
    if (name == "Default")
    {
        WarningString("The area name 'Default' is obsolete, please use 'Walkable' instead.");
        return 0;
    }
    return -1;
}

void NavMeshAreas::SetAreaCost(unsigned index, float cost)
{
    // The index is unsigned, so a caller's -1 arrives as a huge number and this one test refuses
    // it too.
    if (index >= unsigned(kNavMeshAreaCount))
    {
        ErrorString("Index out of bounds");
        return;
    }
    m_Areas[index].cost = cost;
}

float NavMeshAreas::GetAreaCost(unsigned index) const
{
    if (index >= unsigned(kNavMeshAreaCount))
    {
        ErrorString("Index out of bounds");
        return 0.0f;
    }
    return m_Areas[index].cost;
}

NavMeshAreas* GetNavMeshAreasPtr() { return dynamic_cast<NavMeshAreas*>(GetManagerPtrFromContext(ManagerContext::kNavMeshAreas)); }

NavMeshAreas& GetNavMeshAreas() { return *GetNavMeshAreasPtr(); }
