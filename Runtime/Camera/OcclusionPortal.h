#pragma once
// OcclusionPortal (class 41): opens and closes one portal of the scene's
// occlusion data at run time. The portal index is given by the occlusion
// module when the renderer scene builds its gate state; -1 until then, and
// for portals no data names. An inactive portal never blocks.
// Threading: main thread only. Ownership: owns nothing.
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/GameObject.h"

class OcclusionPortal : public Velka::Component
{
    REGISTER_DERIVED_CLASS(OcclusionPortal, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    OcclusionPortal(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;

    // m_Open on an active game object, else open.
    bool GetEffectiveOpen() const;
    bool GetOpen() const { return m_Open; }
    void SetOpen(bool open);
    int GetPortalIndex() const { return m_PortalIndex; }
    void SetPortalIndex(int index) { m_PortalIndex = index; }
    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetSize() const { return m_Size; }

protected:
    ~OcclusionPortal() override = default;

private:
    Vector3f m_Center{0, 0, 0};
    Vector3f m_Size{1, 1, 1};
    int m_PortalIndex = -1;
    bool m_Open = true;
};

void RegisterClass_OcclusionPortal();

template<class TransferFunction>
void OcclusionPortal::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Open, "m_Open", TransferMetaFlags(1));
    transfer.Align();
    Vector3fField center{m_Center};
    transfer.Transfer(center, "m_Center");
    Vector3fField size{m_Size};
    transfer.Transfer(size, "m_Size");
}
