#pragma once
// NavMeshAreas (class 126, manager slot 15): the project's 32 navigation
// areas, one per bit of an area mask, each with a name and the cost that
// multiplies the distance travelled in it. Loaded once with the global
// managers; the table is fixed, never resized.
// Threading: main thread only. Errors: an index of 32 or more is logged
// ("Index out of bounds") and changes nothing; the obsolete name "Default"
// answers area 0 with a warning.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

inline constexpr int kNavMeshAreaCount = 32;

struct NavMeshAreaData
{
    VelkaStr name;
    float cost = 1.0f;
    DECLARE_SERIALIZE(NavMeshAreaData)
};

class NavMeshAreas : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(NavMeshAreas, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    NavMeshAreas(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;

    // The first area whose name is exactly name; -1 when none is.
    int GetAreaFromName(const VelkaStr& name) const;
    void SetAreaCost(unsigned index, float cost);
    float GetAreaCost(unsigned index) const;
    const NavMeshAreaData& GetArea(int index) const { return m_Areas[index]; }

protected:
    ~NavMeshAreas() override = default;

private:
    void SetDefaultAreas();
    void RenameObsoleteDefault();

    NavMeshAreaData m_Areas[kNavMeshAreaCount];
};

void RegisterClass_NavMeshAreas();
NavMeshAreas* GetNavMeshAreasPtr();
NavMeshAreas& GetNavMeshAreas();

template<class TransferFunction>
void NavMeshAreaData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(cost, "cost");
}

template<class TransferFunction>
void NavMeshAreas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    std::vector<NavMeshAreaData> areas;
    if (!transfer.IsReading())
        areas.assign(m_Areas, m_Areas + kNavMeshAreaCount);
    transfer.Transfer(areas, "areas", TransferMetaFlags(2048));
    // A stored table of fewer areas leaves the rest as they were.
    if (transfer.IsReading() && (!transfer.IsReadingBackwardsCompatible() || transfer.DidReadLastProperty()))
        for (size_t i = 0; i < areas.size() && i < size_t(kNavMeshAreaCount); ++i)
            m_Areas[i] = areas[i];
    RenameObsoleteDefault();
}
