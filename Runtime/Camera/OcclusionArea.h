#pragma once
// OcclusionArea (class 192): a volume that only the occlusion bake reads. The
// player stores it and hands centre and size to scripts.
// Threading: main thread only. Ownership: owns nothing.
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/GameObject.h"

class OcclusionArea : public Velka::Component
{
    REGISTER_DERIVED_CLASS(OcclusionArea, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    OcclusionArea(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    void SetSize(const Vector3f& size) { m_Size = size; }
    bool IsViewVolume() const { return m_IsViewVolume; }

protected:
    ~OcclusionArea() override = default;

private:
    Vector3f m_Size{1, 1, 1};
    Vector3f m_Center{0, 0, 0};
    bool m_IsViewVolume = true;
};

void RegisterClass_OcclusionArea();

template<class TransferFunction>
void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    Vector3fField size{m_Size};
    transfer.Transfer(size, "m_Size");
    Vector3fField center{m_Center};
    transfer.Transfer(center, "m_Center");
    transfer.Transfer(m_IsViewVolume, "m_IsViewVolume", TransferMetaFlags(1));
    transfer.Align();
}
