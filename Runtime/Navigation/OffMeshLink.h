#pragma once
// OffMeshLink (class 191): a manual off-mesh connection between the
// positions of two Transforms. While its game object is active and it is
// enabled it keeps one dynamic connection in the world's mesh, re-made when
// its settings or (with auto update) its end points change; cost and
// activation go to the connection as they change.
// Threading: main thread only.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Transform;

class OffMeshLink : public Behaviour
{
    REGISTER_DERIVED_CLASS(OffMeshLink, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    OffMeshLink(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    int& RegistrationHandle() { return m_RegistrationIndex; }
    int GetRegistrationIndex() const { return m_RegistrationIndex; }
    PolyRef GetConnectionRef() const { return m_ConnectionRef; }

    void Connect();
    void Disconnect();
    // Only while the game object is active and the component enabled.
    void Reconnect();
    bool EndPointsMoved() const;
    void UpdateConnection();
    void DropConnection() { Disconnect(); }

    PPtr<Transform> GetStartTransform() const { return m_Start; }
    void SetStartTransform(PPtr<Transform> start) { m_Start = start; }
    PPtr<Transform> GetEndTransform() const { return m_End; }
    void SetEndTransform(PPtr<Transform> end) { m_End = end; }
    unsigned GetArea() const { return m_AreaIndex; }
    void SetArea(unsigned area);
    float GetCostOverride() const { return m_CostOverride; }
    void SetCostOverride(float cost);
    bool GetActivated() const { return m_Activated; }
    void SetActivated(bool activated);
    bool GetBiDirectional() const { return m_BiDirectional; }
    // Taken at the next connection.
    void SetBiDirectional(bool on) { m_BiDirectional = on; }
    bool GetAutoUpdatePositions() const { return m_AutoUpdatePositions; }
    void SetAutoUpdatePositions(bool on) { m_AutoUpdatePositions = on; }
    bool GetNeedsUpdate() const { return m_NeedsUpdate; }
    // The connection is re-made at the next link update.
    void MarkNeedsUpdate() { m_NeedsUpdate = true; }
    const Vector3f& GetRegisteredStart() const { return m_RegisteredStart; }
    const Vector3f& GetRegisteredEnd() const { return m_RegisteredEnd; }
    float GetConnectionRadius() const { return m_ConnectionRadius; }

protected:
    ~OffMeshLink() override;

private:
    bool ActiveAndEnabled() const;

    PolyRef m_ConnectionRef = 0;
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    Vector3f m_RegisteredEnd;
    Vector3f m_RegisteredStart;
    float m_ConnectionRadius = 0.5f;
    float m_CostOverride;
    UInt32 m_AreaIndex;
    int32_t m_RegistrationIndex = -1;
    bool m_AutoUpdatePositions;
    bool m_NeedsUpdate = false;
    bool m_BiDirectional;
    bool m_Activated;
};

void RegisterClass_OffMeshLink();

template<class TransferFunction>
void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
        transfer.Transfer(m_AreaIndex, "m_NavMeshLayer");
    else
        transfer.Transfer(m_AreaIndex, "m_AreaIndex");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_End, "m_End");
    transfer.Transfer(m_CostOverride, "m_CostOverride");
    transfer.Align();
    transfer.Transfer(m_BiDirectional, "m_BiDirectional");
    transfer.Transfer(m_Activated, "m_Activated");
    transfer.Transfer(m_AutoUpdatePositions, "m_AutoUpdatePositions");
}
