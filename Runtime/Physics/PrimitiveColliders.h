/*
 * Declares three colliders that keep unscaled numbers in local space and work out scaled sizes on
 * request, so a change of the Transform's scale leaves the stored data as it was. Create and
 * ScaleChanged feed those scaled sizes to the shape, and GetTransformMatrix supplies its frame.
 * The Transfer templates read and write the stored fields directly, without the setters, so
 * loading through them does not by itself update a shape.
 */
#pragma once
// BoxCollider (65), SphereCollider (135) and CapsuleCollider (136): shapes
// built from a few stored numbers and the Transform's lossy scale. The
// centre follows the Transform's position, rotation and scale; the capsule's
// frame also turns the engine's x-axis capsule onto its direction. Box data
// of version 1 stores half sizes ("m_Extents"), read doubled.
// Threading: main thread only. Errors: none; degenerate sizes are raised to
// the minimums of ColliderGeometry.h.
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ColliderGeometry.h"

// The size is the full edge length per axis; it is halved where the geometry is made, since PhysX
// boxes are given by half extents.
class BoxCollider : public Collider
{
    REGISTER_DERIVED_CLASS(BoxCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    BoxCollider(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void Create() override;
    // Sized from the game object's local bounds when it has a renderer.
    void SmartReset() override;
    void GetTransformMatrix(const Transform& transform, Matrix4x4f& out) const override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    // The extra scale multiplies the Transform's own scale, so the default of 1 gives the size the
    // shape itself uses.
    Vector3f GetScaledHalfExtents(const Vector3f& extraScale = Vector3f(1, 1, 1)) const;

protected:
    ~BoxCollider() override = default;
    // Also called by SetSize, not just for a new Transform scale: both end in the same geometry
    // update.
    void ScaleChanged() override;

private:
    Vector3f m_Center{0, 0, 0};
    Vector3f m_Size{1, 1, 1};
};

// One radius serves the three axes, so a non-uniform scale has to be reduced to a single number;
// ScaledSphereRadius decides how.
class SphereCollider : public Collider
{
    REGISTER_DERIVED_CLASS(SphereCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    SphereCollider(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void Create() override;
    void SmartReset() override;
    void GetTransformMatrix(const Transform& transform, Matrix4x4f& out) const override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetScaledRadius(const Vector3f& extraScale = Vector3f(1, 1, 1)) const;
    // Takes the centre through the Transform's scale as well as its rotation and position, like
    // the frame of GetTransformMatrix.
    Vector3f GetWorldCenter() const;

protected:
    ~SphereCollider() override = default;
    void ScaleChanged() override;

private:
    float m_Radius = 0.5f;
    Vector3f m_Center{0, 0, 0};
};

// Radius and height are stored unscaled. Which scale axis acts on which of them depends on the
// direction, so GetScaledDimensions passes the direction along with the scale.
class CapsuleCollider : public Collider
{
    REGISTER_DERIVED_CLASS(CapsuleCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    CapsuleCollider(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void Create() override;
    void SmartReset() override;
    void GetTransformMatrix(const Transform& transform, Matrix4x4f& out) const override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int GetDirection() const { return m_Direction; }
    void SetDirection(int direction);
    CapsuleDimensions GetScaledDimensions(const Vector3f& extraScale = Vector3f(1, 1, 1)) const;
    Matrix4x4f GetWorldMatrix() const;

protected:
    ~CapsuleCollider() override = default;
    void ScaleChanged() override;

private:
    float m_Radius = 0.5f;
    float m_Height = 1.0f;
    // Index of the local axis the capsule lies along. The default 1 is y, the axis from which
    // SmartReset takes the height.
    int m_Direction = 1;
    Vector3f m_Center{0, 0, 0};
};

void RegisterClass_BoxCollider();
void RegisterClass_SphereCollider();
void RegisterClass_CapsuleCollider();

// Reads both layouts and writes the current one. The reading test comes first, so writing always
// takes the m_Size branch.
template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    if (transfer.IsReading() && transfer.IsOldVersion(1))
    {
        // Starting from the current size keeps it when the property is absent; the doubled value
        // is stored only after a real read. Stored extents of (0.5, 1, 1.5) become size (1, 2, 3).
        Vector3f extents = m_Size * 0.5f;
        Vector3fField field{extents};
        transfer.Transfer(field, "m_Extents", TransferMetaFlags(2048));
        if (transfer.DidReadLastProperty())
            m_Size = extents * 2.0f;
    }
    else
    {
        Vector3fField size{m_Size};
        transfer.Transfer(size, "m_Size", TransferMetaFlags(2048));
    }
    // The field wraps the member by reference, so reading through it fills m_Center with no copy
    // back.
    Vector3fField center{m_Center};
    transfer.Transfer(center, "m_Center");
}

// Declares version 2 but has no branch for older data: the same two fields are transferred
// whatever the version.
template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", TransferMetaFlags(2048));
    Vector3fField center{m_Center};
    transfer.Transfer(center, "m_Center");
}

// Sets no version of its own, unlike the box and the sphere. The direction goes through as a plain
// integer without a range check here.
template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", TransferMetaFlags(2048));
    transfer.Transfer(m_Height, "m_Height", TransferMetaFlags(2048));
    transfer.Transfer(m_Direction, "m_Direction");
    Vector3fField center{m_Center};
    transfer.Transfer(center, "m_Center");
}
