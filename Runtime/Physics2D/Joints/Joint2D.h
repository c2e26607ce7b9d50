#pragma once
// Joint2D (class 230, abstract) and AnchoredJoint2D (class 229, abstract):
// the base of the 2D joint components. A joint ties the Rigidbody2D of its
// own game object (body A) to a connected Rigidbody2D or, without one, to the
// world's ground body, through at most one solver joint built from the
// definition its concrete class fills. Every change of bodies, anchors or the
// collision switch destroys and rebuilds the solver joint.
// Threading: main thread only, outside the solver step. Errors: a joint
// connected to its own rigidbody warns "Cannot create 2D joint on '%s' as it
// connects to itself." and builds nothing.
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Rigidbody2D;
class b2Body;
class b2Joint;
struct b2JointDef;

class Joint2D : public Behaviour
{
    REGISTER_DERIVED_CLASS(Joint2D, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Joint2D(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Builds the definition and the solver joint.
    virtual void Create() = 0;
    // forgetReference: the hinge and slider drop the reference angle they keep across rebuilds.
    virtual void DestroyJoint(bool forgetReference);
    void RecreateJoint(bool forgetReference);

    PPtr<Rigidbody2D> GetConnectedBodyReference() const { return m_ConnectedRigidBody; }
    // Rebuilds even when the reference is the one already set.
    void SetConnectedBody(PPtr<Rigidbody2D> body);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool enable);

    // (0, 0) and 0 without a solver joint or for time steps below 0.0001.
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;

    b2Joint* GetSolverJoint() const { return m_Joint; }
    // The world went away with the solver joint in it.
    void ForgetJoint() { m_Joint = nullptr; }

protected:
    ~Joint2D() override;

    // The own game object's body, made when missing.
    b2Body* GetOwnBody() const;
    // The connected rigidbody's body, made when missing; the ground body
    // when the reference does not resolve.
    b2Body* GetConnectedBody() const;
    Rigidbody2D* GetConnectedRigidbody() const;
    // Fills the definition's common part and makes the solver joint.
    void CreateSolverJoint(b2JointDef& definition);
    // The concrete joints' shared start: false when nothing may be built.
    bool MayCreate(bool needsConnectedBody) const;
    bool IsBuildable() const;

    b2Joint* m_Joint = nullptr;

private:
    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    bool m_EnableCollision = false;
    PPtr<Rigidbody2D> m_PreviousConnectedBody;
};

class AnchoredJoint2D : public Joint2D
{
    REGISTER_DERIVED_CLASS(AnchoredJoint2D, Joint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    AnchoredJoint2D(MemLabelId label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;

    const Vector2f& GetAnchor() const { return m_Anchor; }
    virtual void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    virtual void SetConnectedAnchor(const Vector2f& anchor);

protected:
    ~AnchoredJoint2D() override = default;
    // The anchors scaled by the transforms' lossy world scales.
    void ScaledAnchors(Vector2f& anchorA, Vector2f& anchorB) const;

private:
    Vector2f m_Anchor{0, 0};
    Vector2f m_ConnectedAnchor{0, 0};
};

void RegisterClass_Joint2D();
void RegisterClass_AnchoredJoint2D();

template<class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody");
}

template<class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    Vector2fField anchor{m_Anchor};
    transfer.Transfer(anchor, "m_Anchor");
    Vector2fField connected{m_ConnectedAnchor};
    transfer.Transfer(connected, "m_ConnectedAnchor");
}
