/*
 * Declares two thin collider types that each store one dimension and leave body choice, offset and
 * fixture handling to the base class. Loading writes the fields directly; clamping and building
 * follow in the base's AwakeFromLoad.
 */
#pragma once
// BoxCollider2D (class 61) and CircleCollider2D (class 58): one polygon or
// circle fixture each. Sizes and radii are clamped, never refused; a box the
// solver would reject builds nothing and sets errorState 1.
// Threading: main thread only.
#include "Runtime/Physics2D/Collider2D.h"

class BoxCollider2D final : public Collider2D
{
    REGISTER_DERIVED_CLASS(BoxCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    BoxCollider2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void SmartReset() override;
    void Create(const Rigidbody2D* excluded) override;

    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);

protected:
    ~BoxCollider2D() override;
    void ClampStoredValues() override;

private:
    // Full width and height in local space, before the transform's scale; Create halves them
    // around the offset.
    Vector2f m_Size{1, 1};
};

class CircleCollider2D final : public Collider2D
{
    REGISTER_DERIVED_CLASS(CircleCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    CircleCollider2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void SmartReset() override;
    void Create(const Rigidbody2D* excluded) override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);

protected:
    ~CircleCollider2D() override;
    void ClampStoredValues() override;

private:
    // Local radius; Create multiplies it by the larger axis scale.
    float m_Radius = 0.5f;
};

void RegisterClass_BoxCollider2D();
void RegisterClass_CircleCollider2D();

// Version 1 kept the offset as "m_Center".
template<class TransferFunction>
void ReadOldColliderCenter(TransferFunction& transfer, Vector2f& offset)
{
    // When writing, or reading newer data, the offset stays as the base class transferred it.
    if (!transfer.IsReading() || !transfer.IsVersionSmallerOrEqual(1))
        return;
    Vector2f center = offset;
    Vector2fField field{center};
    transfer.Transfer(field, "m_Center");
    if (!transfer.DidReadLastProperty())
        return;
    // One bad component drops the whole center: (NaN, 2) gives (0, 0).
    offset = IsFinite(center) ? center : Vector2f(0, 0);
}

template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    // The base goes first because it fills m_Offset, which the old center may then replace. In the
    // reverse order the base transfer could overwrite the converted value.
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    Vector2fField size{m_Size};
    transfer.Transfer(size, "m_Size");
    Vector2f offset = GetOffset();
    ReadOldColliderCenter(transfer, offset);
    // Stores without a rebuild; SetOffset would start one while the object is still being read.
    SetStoredOffset(offset);
}

template<class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Radius, "m_Radius");
    Vector2f offset = GetOffset();
    ReadOldColliderCenter(transfer, offset);
    SetStoredOffset(offset);
}
