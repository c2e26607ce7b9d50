#pragma once
// Collider2D (class 53, abstract): turns the shape its subclass describes into
// solver fixtures on one body, the body of the nearest active Rigidbody2D
// (own game object first, then ancestors) or else the world's static ground
// body, and rebuilds them when the transform, the owner, the trigger flag or
// the offset change. Subclasses implement Create with the body and shape
// matrix CalculateBodyAndMatrix gives and hand their shapes to CreateFixtures.
// Threading: main thread only, never inside the solver step.
// Errors: a shape the solver would refuse builds nothing and sets
// m_ErrorState (1: no shape, 2: pieces dropped); nothing is logged.
#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Effector2D;
class Rigidbody2D;
class b2Body;
class b2Shape;
struct MessageData;

struct Collider2DBounds
{
    Vector3f center{0, 0, 0};
    Vector3f extents{0, 0, 0};
};

class Collider2D : public Behaviour, public b2FixtureCollider
{
    REGISTER_DERIVED_CLASS(Collider2D, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Collider2D(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Builds the shapes and fixtures; excluded is a rigidbody going away.
    virtual void Create(const Rigidbody2D* excluded) = 0;

    // b2FixtureCollider.
    bool IsTrigger() const override { return m_IsTrigger; }
    void* OwnerCollider() override { return this; }
    int32_t OwnerOrder() const override { return GetInstanceID(); }

    // The body to build on and the matrix from the collider's space to that body's.
    void CalculateBodyAndMatrix(const Rigidbody2D* excluded, b2Body*& body, Matrix4x4f& shapeMatrix) const;
    // With shapes: one fixture per shape in list order; without: one from def.
    void CreateFixtures(const Matrix4x4f& shapeMatrix, b2FixtureDef& def, b2Body* body, const std::vector<b2Shape*>* shapes = nullptr);
    void Recreate(bool keepContacts, const Rigidbody2D* excluded);
    void Cleanup(bool keepContacts);
    // The world went away with the fixtures in it.
    void ForgetFixtures();
    void RefilterFixtures();
    void WakeContactingBodies();

    b2Body* GetBody() const;
    Rigidbody2D* GetAttachedRigidbody() const;
    Collider2DBounds GetBounds() const;
    bool OverlapPoint(const Vector2f& point) const;
    int GetShapeCount() const { return int(m_Fixtures.size()); }
    const std::vector<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    int GetErrorState() const { return m_ErrorState; }
    const Matrix4x4f& GetShapeMatrix() const { return m_ShapeMatrix; }

    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset);
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    void SetUsedByEffector(bool used);
    // The first component of the game object deriving from Effector2D, kept
    // as components come and go; null without one.
    Effector2D* GetEffector() const { return m_Effector; }
    PPtr<PhysicsMaterial2D> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<PhysicsMaterial2D> material);

    // "OnTransformChanged".
    void TransformChanged(int changeMask);

protected:
    ~Collider2D() override;
    // A point of the shape in the body's space.
    static b2Vec2 MapPoint(const Matrix4x4f& m, const Vector2f& p);
    // The material's friction and bounciness, or the settings' default's, or 0.4 / 0.
    void ResolveMaterial(float& friction, float& bounciness) const;

    // The game object's renderer bounds in its local space, for the
    // subclasses' SmartReset; false without a renderer with bounds.
    bool GetLocalRendererBounds(Vector3f& center, Vector3f& extents) const;

    // The limits CheckConsistency and loading apply; subclasses add theirs.
    virtual void ClampStoredValues();
    // The loader's write: no rebuild.
    void SetStoredOffset(const Vector2f& offset) { m_Offset = offset; }

    int m_ErrorState = 0;

private:
    static void TransformChangedMessage(Object* receiver, int messageID, MessageData& data);
    static void ComponentAddedMessage(Object* receiver, int messageID, MessageData& data);
    static void ComponentRemovedMessage(Object* receiver, int messageID, MessageData& data);
    void FindEffector();
    void SetCachedEffector(Effector2D* effector);
    friend class Effector2D;

    PPtr<PhysicsMaterial2D> m_Material;
    Vector2f m_Offset{0, 0};
    bool m_IsTrigger = false;
    bool m_UsedByEffector = false;
    std::vector<b2Fixture*> m_Fixtures;
    Effector2D* m_Effector = nullptr;
    Matrix4x4f m_ShapeMatrix = Matrix4x4f::identity;
    Vector3f m_BodyScale{0, 0, 0};
};

// The collider owning a solver fixture; null for fixtures no collider made.
// What a dynamic cast of the owner would give, without its cost (nor a read
// of the owner) on every contact.
inline Collider2D* FixtureCollider(const b2Fixture* fixture) { return static_cast<Collider2D*>(fixture->GetOwnerCollider()); }

// True when the solver's polygon set-up accepts the points.
bool IsValidSolverPolygon(const b2Vec2* points, int count);

void RegisterClass_Collider2D();

template<class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
    transfer.Align();
    Vector2fField offset{m_Offset};
    transfer.Transfer(offset, "m_Offset");
}
