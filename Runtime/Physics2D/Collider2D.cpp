/*
 * Manages the life of a collider's fixtures: when to build them, on which body, and when they are
 * out of date. Loading, property setters and transform messages lead to Recreate, which wakes
 * touching bodies, removes the old fixtures through Cleanup and calls the subclass's Create.
 * Create comes back through CalculateBodyAndMatrix and CreateFixtures, which records the matrix
 * and body scale it built with. TransformChanged later compares fresh values with that record, so
 * a move that leaves the shape unchanged relative to its body costs no rebuild.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Geometry/GameObjectBounds.h"
#include "Runtime/Physics2D/Effectors/Effector2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2Shape.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/SceneObjectBounds.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Collider2D, &Collider2D::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Collider2D)

namespace
{
// Absolute limit for each matrix element, whereas the scale limit below is the square of a
// distance, 0.00001 squared.
constexpr float kMatrixTolerance = 1e-5f;
constexpr float kScaleToleranceSquared = 1e-10f;

// Angle in radians. A quaternion holds half the angle, so a quarter turn stores the sine and
// cosine of an eighth turn, about 0.707 each.
Matrix4x4f RotationAboutZ(float angle)
{
    Matrix4x4f m;
    m.SetTR(Vector3f(0, 0, 0), Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)));
    return m;
}

// Falls back to (1, 1, 1) for a null body or one with no Rigidbody2D behind it, such as the ground
// body, so the scale test in TransformChanged stays neutral there.
Vector3f BodyScaleOf(const b2Body* body)
{
    if (body != nullptr)
        if (auto* rigidbody = dynamic_cast<Rigidbody2D*>(body->GetUserData()))
            if (const Transform* transform = rigidbody->GetGameObject().QueryComponentTransform())
                return transform->GetLocalScale();
    return Vector3f(1, 1, 1);
}

// A rigidbody without a solver body is passed over too, since there is nothing to attach a fixture
// to. The search then goes on to the ancestors.
bool Qualifies(const Rigidbody2D* rigidbody, const Rigidbody2D* excluded)
{
    return rigidbody != nullptr && rigidbody != excluded && rigidbody->GetGameObjectPtr() != nullptr &&
           rigidbody->GetGameObject().IsActive() && rigidbody->GetBody() != nullptr;
}

void WakeBody(b2Body* body)
{
    if (body != nullptr)
        body->SetAwake(true);
}
} // namespace

Collider2D::Collider2D(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// Deactivation or the world's end normally removed the fixtures already.
Collider2D::~Collider2D()
{
    // Comes before the contact records are dropped, because Cleanup still sets their state through
    // the manager.
    if (!m_Fixtures.empty())
        Cleanup(false);
    // No record may name a collider that is gone.
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RemoveColliderContacts(this);
    SetCachedEffector(nullptr);
}

void Collider2D::InitializeClass()
{
    // Handlers are static and get the receiver as a plain Object; registering them under this
    // class is what makes their static_cast to Collider2D valid.
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Collider2D), kTransformChanged, &TransformChangedMessage,
                                              kTransformChanged.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Collider2D), kDidAddComponent, &ComponentAddedMessage, kDidAddComponent.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Collider2D), kDidRemoveComponent, &ComponentRemovedMessage,
                                              kDidRemoveComponent.m_DataType);
}

void Collider2D::ComponentAddedMessage(Object* receiver, int, MessageData& data)
{
    auto* collider = static_cast<Collider2D*>(receiver);
    const Object* added = data.GetPointer<Object>();
    if (added != nullptr && added->IsDerivedFrom(CLASS_ID(Effector2D)))
        collider->SetCachedEffector(const_cast<Effector2D*>(static_cast<const Effector2D*>(added)));
}

void Collider2D::ComponentRemovedMessage(Object* receiver, int, MessageData& data)
{
    auto* collider = static_cast<Collider2D*>(receiver);
    const Object* removed = data.GetPointer<Object>();
    if (collider->m_Effector != nullptr && removed != nullptr && removed->IsDerivedFrom(CLASS_ID(Effector2D)))
        collider->SetCachedEffector(nullptr);
}

void Collider2D::FindEffector()
{
    Effector2D* found = nullptr;
    if (GetGameObjectPtr() != nullptr)
    {
        Velka::GameObject& go = GetGameObject();
        for (int i = 0; i < go.GetComponentCount() && found == nullptr; ++i)
            if (go.GetComponentAtIndex(i).IsDerivedFrom(CLASS_ID(Effector2D)))
                found = static_cast<Effector2D*>(&go.GetComponentAtIndex(i));
    }
    SetCachedEffector(found);
}

// The effector knows the colliders that name it, so whichever of the two
// goes first, the other never keeps its pointer.
void Collider2D::SetCachedEffector(Effector2D* effector)
{
    // Returning early for the same effector avoids a needless ForgetUser and AddUser pair.
    // Otherwise the old effector must be told before the pointer is overwritten.
    if (m_Effector == effector)
        return;
    if (m_Effector != nullptr)
        m_Effector->ForgetUser(this);
    m_Effector = effector;
    if (m_Effector != nullptr)
        m_Effector->AddUser(this);
}

void Collider2D::TransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->TransformChanged(int(data.m_Data));
}

void Collider2D::Reset()
{
    Super::Reset();
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Offset = Vector2f(0, 0);
    m_IsTrigger = false;
    m_UsedByEffector = false;
}

void Collider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // A virtual call, so a subclass's own limits, such as those on size or radius, are applied as
    // well.
    ClampStoredValues();
}

void Collider2D::ClampStoredValues()
{
    if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
        m_Offset = Vector2f(0, 0);
}

void Collider2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The loader does not check what it read.
    ClampStoredValues();
    if (GetGameObjectPtr() == nullptr || !IsActive())
        return;
    // Mode 0 and the bits 0x04 and 0x10 lead to a rebuild, and 0x10 also keeps the contacts. So
    // 0x04 rebuilds and drops them, 0x14 rebuilds and keeps them, and 0x01 goes straight to the
    // effector search.
    const int bits = int(mode);
    if (bits == 0 || (bits & 0x04) != 0 || (bits & 0x10) != 0)
        Recreate((bits & 0x10) != 0, nullptr);
    FindEffector();
}

void Collider2D::AddToManager()
{
    // Loading may have built the fixtures already; a second Create would append another set to the
    // list.
    if (m_Fixtures.empty())
        Create(nullptr);
}

void Collider2D::RemoveFromManager()
{
    Cleanup(false);
    // A disabled collider forgets its contacts and ignored pairs as a deactivated one does.
    if (Physics2DManager* manager = GetPhysics2DManager())
    {
        manager->RemoveColliderContacts(this);
        manager->RemoveIgnoredPairs(this);
    }
}

void Collider2D::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Cleanup(false);
    if (Physics2DManager* manager = GetPhysics2DManager())
    {
        manager->RemoveColliderContacts(this);
        manager->RemoveIgnoredPairs(this);
    }
}

// Picks the body and expresses the collider in that body's frame, which has a position and a
// planar rotation but no scale. Scale therefore stays in the matrix and is baked into the shape's
// points. With no qualifying rigidbody the local-to-world matrix is used as it is, on the ground
// body.
void Collider2D::CalculateBodyAndMatrix(const Rigidbody2D* excluded, b2Body*& body, Matrix4x4f& shapeMatrix) const
{
    const Transform& transform = *GetGameObject().QueryComponentTransform();
    const Matrix4x4f local = transform.GetLocalToWorldMatrix();
    auto* own = static_cast<Rigidbody2D*>(GetGameObject().QueryComponentExactTypeImplementation(CLASS_ID(Rigidbody2D)));
    if (Qualifies(own, excluded))
    {
        body = own->GetBody();
        // Collider and body share one origin here, so translation is dropped and the planar
        // rotation undone. An object at (5, 2), turned a quarter turn and scaled by 2, leaves just
        // the scale of 2.
        Matrix4x4f noTranslation = local;
        noTranslation.SetPosition(Vector3f(0, 0, 0));
        shapeMatrix = RotationAboutZ(-Physics2DAngleOf(transform.GetRotation())) * noTranslation;
        return;
    }
    for (const Transform* parent = transform.GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        if (parent->GetGameObjectPtr() == nullptr)
            continue;
        auto* rigidbody = static_cast<Rigidbody2D*>(parent->GetGameObject().QueryComponentExactTypeImplementation(CLASS_ID(Rigidbody2D)));
        if (!Qualifies(rigidbody, excluded))
            continue;
        body = rigidbody->GetBody();
        // The inverse holds the ancestor's position and planar angle but not its scale, which thus
        // remains in the result. With an unrotated parent at (10, 0) and the collider at (12, 0),
        // the matrix moves points by (2, 0).
        const float angle = Physics2DAngleOf(parent->GetRotation());
        Matrix4x4f inverse;
        inverse.SetTRInverse(parent->GetPosition(), Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)));
        shapeMatrix = inverse * local;
        return;
    }
    body = GetGroundBody();
    shapeMatrix = local;
}

// Treats the point as lying at z = 0 and drops the resulting z, so a tilt out of the plane
// flattens the shape. With scale 2 and translation (1, 0), the point (0.5, 0.5) maps to (2, 1).
b2Vec2 Collider2D::MapPoint(const Matrix4x4f& m, const Vector2f& p)
{
    return b2Vec2(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3));
}

void Collider2D::ResolveMaterial(float& friction, float& bounciness) const
{
    const PhysicsMaterial2DValues values = ResolvePhysicsMaterial2D(m_Material);
    friction = values.friction;
    bounciness = values.bounciness;
}

// Appends to m_Fixtures without clearing it, so the old fixtures must be gone first. The enabled
// state is tested here, which lets a subclass's Create run for a disabled collider without
// attaching anything.
void Collider2D::CreateFixtures(const Matrix4x4f& shapeMatrix, b2FixtureDef& def, b2Body* body, const std::vector<b2Shape*>* shapes)
{
    if (GetGameObjectPtr() == nullptr || !IsActive() || !GetEnabled() || body == nullptr)
        return;
    float friction = 0.4f, bounciness = 0.0f;
    ResolveMaterial(friction, bounciness);
    def.friction = friction;
    def.restitution = bounciness;
    def.density = 1.0f;
    def.userData = this;
    def.isSensor = m_IsTrigger;
    if (shapes != nullptr)
    {
        m_Fixtures.reserve(shapes->size());
        for (b2Shape* shape : *shapes)
        {
            // One definition serves the whole list and just its shape changes. A null result is
            // skipped, so the fixture count can be lower than the shape count.
            def.shape = shape;
            if (b2Fixture* fixture = body->CreateFixture(&def))
                m_Fixtures.push_back(fixture);
        }
    }
    else if (b2Fixture* fixture = body->CreateFixture(&def))
        m_Fixtures.push_back(fixture);
    // The baseline for TransformChanged. A Create that gives up before this call leaves the
    // identity matrix set by Cleanup.
    m_ShapeMatrix = shapeMatrix;
    m_BodyScale = BodyScaleOf(body);
}

// Safe to call with no fixtures: it then just resets the error state and matrix. Contact states
// are set before any fixture is destroyed, so the manager already knows whether the pairs are
// ending or being rebuilt.
void Collider2D::Cleanup(bool keepContacts)
{
    if (!m_Fixtures.empty())
    {
        // A rebuild keeps the pairs touching when the new fixtures touch again.
        if (Physics2DManager* manager = GetPhysics2DManager())
            manager->SetColliderContactsState(this, keepContacts ? kPhysics2DContactRebuilding : kPhysics2DContactDead);
        b2Body* body = m_Fixtures.front()->GetBody();
        if (body != nullptr && body->GetType() == b2_staticBody && GetGroundBody() != nullptr)
            body = GetGroundBody();
        if (body != nullptr)
            for (b2Fixture* fixture : m_Fixtures)
                body->DestroyFixture(fixture);
        // Swapping with an empty vector releases the storage too, which clear() need not do.
        std::vector<b2Fixture*>().swap(m_Fixtures);
    }
    m_ErrorState = 0;
    m_ShapeMatrix = Matrix4x4f::identity;
}

// The pointers are dropped without DestroyFixture, because the fixtures no longer exist. The
// effector is told first, while the list is still filled.
void Collider2D::ForgetFixtures()
{
    if (m_Effector != nullptr)
        m_Effector->ForgetCollider(this);
    std::vector<b2Fixture*>().swap(m_Fixtures);
    m_ShapeMatrix = Matrix4x4f::identity;
}

void Collider2D::Recreate(bool keepContacts, const Rigidbody2D* excluded)
{
    // Must come before Cleanup: the bodies are found through the first fixture, and with an empty
    // list the call returns at once.
    WakeContactingBodies();
    const bool enabled = GetGameObjectPtr() != nullptr && IsActive() && GetEnabled();
    // Contacts are kept just when a rebuild follows. A disabled or inactive collider ends them,
    // whatever the caller asked for.
    Cleanup(keepContacts && enabled);
    if (enabled)
        Create(excluded);
}

void Collider2D::WakeContactingBodies()
{
    if (m_Fixtures.empty() || m_Fixtures.front()->GetBody() == nullptr)
        return;
    // The list belongs to the body, so contacts of other colliders on the same body are walked and
    // woken as well. Both sides are woken so that a sleeping body resting on this shape reacts to
    // the change.
    for (b2ContactEdge* edge = m_Fixtures.front()->GetBody()->GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if (contact->IsKeptDisabled())
            continue;
        WakeBody(contact->GetFixtureA()->GetBody());
        WakeBody(contact->GetFixtureB()->GetBody());
    }
}

void Collider2D::RefilterFixtures()
{
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    // The fixtures share one body, as CreateFixtures takes a single one, so waking the first
    // fixture's body is enough.
    if (!m_Fixtures.empty())
        WakeBody(m_Fixtures.front()->GetBody());
}

b2Body* Collider2D::GetBody() const { return m_Fixtures.empty() ? nullptr : m_Fixtures.front()->GetBody(); }

Rigidbody2D* Collider2D::GetAttachedRigidbody() const
{
    const b2Body* body = GetBody();
    // A static body counts as unattached, even when a Rigidbody2D owns it.
    if (body == nullptr || body->GetType() == b2_staticBody)
        return nullptr;
    return dynamic_cast<Rigidbody2D*>(body->GetUserData());
}

Collider2DBounds Collider2D::GetBounds() const
{
    Collider2DBounds bounds;
    const Vector3f c = GetGameObject().QueryComponentTransform()->GetPosition();
    bounds.center = c;
    const b2Body* body = GetBody();
    // Without fixtures the result is a zero-sized box at the transform's position.
    if (body == nullptr)
        return bounds;
    const b2Transform& xf = body->GetTransform();
    // Inverted infinities let the first child box replace all four limits. A body was found, so
    // there is at least one fixture to do so.
    float lx = INFINITY, ly = INFINITY, ux = -INFINITY, uy = -INFINITY;
    for (const b2Fixture* fixture : m_Fixtures)
    {
        const b2Shape* shape = fixture->GetShape();
        for (int32_t child = 0; child < shape->GetChildCount(); ++child)
        {
            b2AABB box;
            shape->ComputeAABB(&box, xf, child);
            // The skin radius is no part of the collider's extent.
            if (shape->GetType() == b2Shape::e_polygon || shape->GetType() == b2Shape::e_edge)
            {
                // ComputeAABB grows these shapes by their radius. A unit box at the origin with
                // radius 0.01 reports -0.51 to 0.51 and is cut back to -0.5 to 0.5. A circle's
                // radius is its real size and stays.
                const float r = shape->m_radius;
                box.lowerBound = b2Vec2(box.lowerBound.x + r, box.lowerBound.y + r);
                box.upperBound = b2Vec2(box.upperBound.x - r, box.upperBound.y - r);
            }
            lx = std::min(lx, box.lowerBound.x);
            ly = std::min(ly, box.lowerBound.y);
            ux = std::max(ux, box.upperBound.x);
            uy = std::max(uy, box.upperBound.y);
        }
    }
    bounds.center = Vector3f((lx + ux) * 0.5f, (ly + uy) * 0.5f, c.z);
    bounds.extents = Vector3f((ux - lx) * 0.5f, (uy - ly) * 0.5f, 0.0f);
    return bounds;
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    if (GetGameObjectPtr() == nullptr || !IsActive())
        return false;
    for (const b2Fixture* fixture : m_Fixtures)
    {
        const b2Shape* shape = fixture->GetShape();
        // Edges and chains are lines with no interior, so no point can be inside them.
        if (shape->GetType() == b2Shape::e_edge || shape->GetType() == b2Shape::e_chain)
            continue;
        if (shape->TestPoint(fixture->GetBody()->GetTransform(), b2Vec2(point.x, point.y)))
            return true;
    }
    return false;
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    // The sensor flag is handed to the solver in CreateFixtures, so changing it means new
    // fixtures.
    Recreate(true, nullptr);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    const float dx = offset.x - m_Offset.x, dy = offset.y - m_Offset.y;
    // Compares squared lengths: a shift of up to 0.00001 is ignored, which spares a rebuild for
    // rounding noise.
    if (dx * dx + dy * dy <= 1e-10f)
        return;
    m_Offset = offset;
    Recreate(true, nullptr);
}

void Collider2D::SetUsedByEffector(bool used) { m_UsedByEffector = used; }

void Collider2D::SetMaterial(PPtr<PhysicsMaterial2D> material)
{
    // Compares identity, not content: assigning the same material again does not push its edited
    // values to the fixtures.
    if (material.GetInstanceID() == m_Material.GetInstanceID())
        return;
    m_Material = material;
    float friction = 0.4f, bounciness = 0.0f;
    ResolveMaterial(friction, bounciness);
    // Friction and bounciness do not affect the shape, so the fixtures are updated in place and no
    // contact is broken.
    for (b2Fixture* fixture : m_Fixtures)
    {
        fixture->SetFriction(friction);
        fixture->SetRestitution(bounciness);
    }
}

void Collider2D::TransformChanged(int changeMask)
{
    if (!IsAddedToManager())
        return;
    // A missing manager does not block the update; one that has switched transform messages off
    // does.
    if (const Physics2DManager* manager = GetPhysics2DManager(); manager != nullptr && !manager->GetTransformMessagesEnabled())
        return;
    if ((changeMask & kParentingChanged) != 0)
    {
        // The test looks for a change of owner: moving under another parent below the same
        // rigidbody does not rebuild here.
        if (GetAttachedRigidbody() != FindAttachedRigidbody2D(GetGameObjectPtr(), nullptr))
            Recreate(true, nullptr);
        return;
    }
    if ((changeMask & (kPositionChanged | kRotationChanged | kScaleChanged)) == 0)
        return;
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    // Computes what Create would use now. Moving an object with its own rigidbody by (3, 0) gives
    // the same matrix, as translation is removed; on the ground body the x translation differs by
    // 3 and forces a rebuild.
    CalculateBodyAndMatrix(nullptr, body, matrix);
    const Vector3f s = BodyScaleOf(body);
    const float dx = s.x - m_BodyScale.x, dy = s.y - m_BodyScale.y, dz = s.z - m_BodyScale.z;
    // A collider that has not been built yet holds scale (0, 0, 0), which differs from (1, 1, 1)
    // by 3 when squared, so its first transform message counts as stale.
    bool stale = dx * dx + dy * dy + dz * dz > kScaleToleranceSquared;
    for (int i = 0; i < 16 && !stale; ++i)
        stale = std::fabs(matrix[i] - m_ShapeMatrix[i]) > kMatrixTolerance;
    if (stale)
        Recreate(true, nullptr);
}

// Runs a hull build in advance, so bad points are refused here before they reach the shape's Set.
// It welds close points, wraps the rest in a convex hull and requires three corners, usable edges
// and a positive area.
bool IsValidSolverPolygon(const b2Vec2* points, int count)
{
    if (count < 3 || count > b2_maxPolygonVertices)
        return false;
    b2Vec2 kept[b2_maxPolygonVertices];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        bool unique = true;
        // Points closer than 0.0025 to a kept one are merged. A box flattened to zero height has
        // two pairs of equal corners, keeps two points and is refused.
        for (int j = 0; j < n && unique; ++j)
            unique = b2DistanceSquared(points[i], kept[j]) >= 0.0025f * 0.0025f;
        if (unique)
            kept[n++] = points[i];
    }
    if (n < 3)
        return false;
    // The rightmost point, the lower one on a tie, is certain to be a hull corner, so the wrap can
    // start and end there.
    int start = 0;
    for (int i = 1; i < n; ++i)
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;
    int hull[b2_maxPolygonVertices];
    int m = 0;
    int h = start;
    for (;;)
    {
        // Stops a wrap that rounding keeps from returning to its start, and keeps the write below
        // inside the array. A full hull that closes properly leaves the loop before reaching this
        // test.
        if (m == b2_maxPolygonVertices)
            return false;
        hull[m++] = h;
        int e = 0;
        for (int j = 1; j < n; ++j)
        {
            // The candidate may be the current corner itself, which gives no direction to compare;
            // the next point takes its place.
            if (e == h)
            {
                e = j;
                continue;
            }
            const b2Vec2 r = kept[e] - kept[h];
            const b2Vec2 v = kept[j] - kept[h];
            const float c = b2Cross(r, v);
            // A negative cross product means j lies clockwise of the candidate, so taking it walks
            // the hull counter-clockwise. On a straight line the farther point wins, which leaves
            // middle points out.
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared()))
                e = j;
        }
        h = e;
        if (e == start)
            break;
    }
    // Points on one line end here: (0, 0), (1, 0) and (2, 0) wrap from one end to the other and
    // back, giving two corners.
    if (m < 3)
        return false;
    float area = 0.0f;
    for (int i = 0; i < m; ++i)
    {
        const b2Vec2 a = kept[hull[i]], b = kept[hull[(i + 1) % m]];
        if ((b - a).LengthSquared() <= b2_epsilon * b2_epsilon)
            return false;
        // Sums signed triangles from the origin, which is positive for this counter-clockwise
        // order. A 2 by 1 box adds up to 2 wherever it lies.
        area += 0.5f * b2Cross(a, b);
    }
    return area > b2_epsilon;
}

// On failure both outputs stay untouched, so callers can return and keep their reset values.
// Extents are half sizes: the box doubles them, while the circle takes the larger as its radius.
bool Collider2D::GetLocalRendererBounds(Vector3f& center, Vector3f& extents) const
{
    Velka::GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return false;
    SceneObjectBounds bounds(*go);
    AABB local;
    if (!CalculateLocalAABB(bounds, local))
        return false;
    center = local.GetCenter();
    extents = local.GetExtent();
    return true;
}
