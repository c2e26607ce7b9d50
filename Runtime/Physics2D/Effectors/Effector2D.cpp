/*
 * Links the solver's contacts to the effectors of the colliders involved. The begin hook builds a
 * record from the effector's side, stores it if the effector needs contacts and calls the virtual
 * handler; the pre-solve hook calls its handler with a fresh record; the end hook removes the
 * stored one. Derived classes read m_Contacts in their step and use the force, drag and normal
 * helpers here. The records and the user list hold raw pointers, so ForgetCollider, ForgetUser and
 * the destructor must cut the links before either side goes away.
 */
#include "Runtime/Physics2D/Effectors/Effector2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2Shape.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(Effector2D)
IMPLEMENT_OBJECT_SERIALIZE(Effector2D)

namespace
{
// The effector handling a contact's side, or null.
Effector2D* EffectorOf(const Collider2D* collider)
{
    return collider != nullptr && collider->GetUsedByEffector() ? collider->GetEffector() : nullptr;
}

// Sorts the contact's A and B sides into own and other, so handlers need not care which fixture
// the solver put first. With ownIsA false, own is fixture B and other is fixture A.
Effector2DContact MakeRecord(b2Contact* contact, bool ownIsA)
{
    b2Fixture* own = ownIsA ? contact->GetFixtureA() : contact->GetFixtureB();
    b2Fixture* other = ownIsA ? contact->GetFixtureB() : contact->GetFixtureA();
    Effector2DContact record;
    record.ownCollider = FixtureCollider(own);
    record.ownBody = record.ownCollider != nullptr ? record.ownCollider->GetBody() : nullptr;
    record.ownFixture = own;
    record.ownChild = ownIsA ? contact->GetChildIndexA() : contact->GetChildIndexB();
    record.otherCollider = FixtureCollider(other);
    // A fixture without a collider still has a body, so the other side falls back to it. The own
    // side needs no such fallback, as the hooks call this only after finding an effector through
    // the own collider.
    record.otherBody = record.otherCollider != nullptr ? record.otherCollider->GetBody() : other->GetBody();
    record.otherFixture = other;
    record.otherChild = ownIsA ? contact->GetChildIndexB() : contact->GetChildIndexA();
    record.contact = contact;
    record.ownIsA = ownIsA;
    return record;
}
} // namespace

std::atomic<int> Effector2D::s_Count{0};

Effector2D::Effector2D(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) { ++s_Count; }

Effector2D::~Effector2D()
{
    --s_Count;
    Physics2DStepEffector::RemoveFromList();
    // Colliders cache a raw pointer to their effector; it is cleared here so none is left pointing
    // at a destroyed object.
    for (Collider2D* user : m_Users)
        user->m_Effector = nullptr;
}

void Effector2D::ForgetUser(const Collider2D* collider)
{
    // AddUser does not check for duplicates, so this removes every entry for the collider.
    m_Users.erase(std::remove(m_Users.begin(), m_Users.end(), collider), m_Users.end());
}

void Effector2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    const int bits = int(mode);
    // Refilters for mode 0 or when bit 0x04 or 0x10 is set: 0x14 qualifies, 0x02 alone does not.
    if (bits == 0 || (bits & 0x04) != 0 || (bits & 0x10) != 0)
        RefreshColliders();
}

void Effector2D::Reset()
{
    Super::Reset();
    m_UseColliderMask = true;
    m_ColliderMask = 0xFFFFFFFFu;
}

void Effector2D::AddToManager()
{
    Physics2DManager* manager = GetPhysics2DManager();
    // NeedsContacts must give the same answer here and in RemoveFromManager, or an effector that
    // was added would not be taken out there.
    if (manager != nullptr && NeedsContacts())
        manager->AddEffector(*this);
}

void Effector2D::RemoveFromManager()
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager != nullptr && NeedsContacts())
        manager->RemoveEffector(*this);
}

void Effector2D::RefreshColliders()
{
    if (!GetEnabled() || GetGameObjectPtr() == nullptr)
        return;
    Velka::GameObject& go = GetGameObject();
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Component& component = go.GetComponentAtIndex(i);
        if (!component.IsDerivedFrom(CLASS_ID(Collider2D)))
            continue;
        auto& collider = static_cast<Collider2D&>(component);
        if (collider.GetEnabled() && collider.GetUsedByEffector() && collider.GetShapeCount() > 0)
            collider.RefilterFixtures();
    }
}

void Effector2D::SetUseColliderMask(bool use)
{
    m_UseColliderMask = use;
    RefreshColliders();
}

void Effector2D::SetColliderMask(uint32_t mask)
{
    m_ColliderMask = mask;
    RefreshColliders();
}

void Effector2D::ForgetCollider(const Collider2D* collider)
{
    // A record is dropped when the collider is on either side, because it holds the fixture and
    // body pointers of both.
    m_Contacts.erase(
        std::remove_if(m_Contacts.begin(), m_Contacts.end(),
                       [collider](const Effector2DContact& c) { return c.ownCollider == collider || c.otherCollider == collider; }),
        m_Contacts.end());
}

bool Effector2D::PassesColliderMask(const Collider2D& collider, const Collider2D& other)
{
    if (!collider.GetUsedByEffector())
        return true;
    const Effector2D* effector = collider.GetEffector();
    // A collider marked as used by an effector but without one is refused here, so it touches
    // nothing.
    if (effector == nullptr || effector->RefusesEveryCollider())
        return false;
    const Velka::GameObject* go = other.GetGameObjectPtr();
    // The layer picks one bit: layer 8 tests 0x100. The modulo keeps the shift below 32, beyond
    // which it would be undefined.
    if (go == nullptr || (effector->m_ColliderMask & (1u << (uint32_t(go->GetLayer()) % 32u))) == 0)
        return false;
    const b2Body* body = other.GetBody();
    return body != nullptr && body->GetType() != b2_staticBody;
}

bool Effector2D::CollidersPassMasks(const Collider2D& a, const Collider2D& b)
{
    // The test runs both ways because either collider may have an effector of its own; one refusal
    // is enough to reject the pair.
    return a.GetEnabled() && b.GetEnabled() && PassesColliderMask(a, b) && PassesColliderMask(b, a);
}

void Effector2D::BeginContactHook(b2Contact* contact)
{
    // Both sides are visited, so two colliders with effectors give each effector a record seen
    // from its own side. If they share one effector, it gets two records.
    for (const bool ownIsA : {true, false})
    {
        Effector2D* effector = EffectorOf(FixtureCollider(ownIsA ? contact->GetFixtureA() : contact->GetFixtureB()));
        if (effector == nullptr)
            continue;
        Effector2DContact record = MakeRecord(contact, ownIsA);
        // The vector stores a copy before the handler runs, so changes the handler makes to the
        // record's fields are not kept.
        if (effector->NeedsContacts())
            effector->m_Contacts.push_back(record);
        if (effector->GetEnabled())
            effector->OnContactBegin(record);
    }
}

void Effector2D::PreSolveHook(b2Contact* contact)
{
    for (const bool ownIsA : {true, false})
    {
        Effector2D* effector = EffectorOf(FixtureCollider(ownIsA ? contact->GetFixtureA() : contact->GetFixtureB()));
        if (effector == nullptr || !effector->GetEnabled())
            continue;
        // The record is rebuilt for this call and m_Contacts is left alone, so effectors that keep
        // no contacts are served too.
        Effector2DContact record = MakeRecord(contact, ownIsA);
        effector->OnContactPreSolve(record);
    }
}

void Effector2D::EndContactHook(b2Contact* contact)
{
    for (b2Fixture* fixture : {contact->GetFixtureA(), contact->GetFixtureB()})
    {
        const Collider2D* collider = FixtureCollider(fixture);
        // Neither the used-by-effector flag nor the enabled state is checked here, unlike at
        // begin: a record must go even if either was switched off during the contact.
        Effector2D* effector = collider != nullptr ? collider->GetEffector() : nullptr;
        if (effector == nullptr)
            continue;
        auto& contacts = effector->m_Contacts;
        auto found = std::find_if(contacts.begin(), contacts.end(), [contact](const Effector2DContact& c) { return c.contact == contact; });
        // One record is erased per fixture, which matches the begin hook: an effector on both
        // sides stored two and loses one on each pass.
        if (found != contacts.end())
            contacts.erase(found);
    }
}

void Effector2D::ApplyForce(b2Body& body, const b2Vec2& force, const b2Vec2& point)
{
    if (body.GetType() == b2_dynamicBody)
        body.ApplyForce(force, point, true);
}

void Effector2D::ApplyDrag(b2Body& body, float drag, float angularDrag, float dt)
{
    if (body.GetType() == b2_staticBody)
        return;
    // Dividing keeps the factor between 0 and 1 for any positive drag, so strong drag slows a body
    // without reversing it. With drag 5 and dt 0.02 the factor is 1 / 1.1, taking a speed of 11 to
    // 10.
    if (drag > 0.0f)
        body.SetLinearVelocity((1.0f / (1.0f + drag * dt)) * body.GetLinearVelocity());
    if (angularDrag > 0.0f && !body.IsFixedRotation())
        body.SetAngularVelocity(body.GetAngularVelocity() * (1.0f / (1.0f + angularDrag * dt)));
}

b2Vec2 Effector2D::FixtureCentre(const b2Fixture& fixture, int32_t child)
{
    b2AABB box;
    fixture.GetShape()->ComputeAABB(&box, fixture.GetBody()->GetTransform(), child);
    return box.GetCenter();
}

b2Vec2 Effector2D::ContactNormal(const Effector2DContact& contact, b2Vec2* firstPoint)
{
    b2WorldManifold manifold;
    contact.contact->GetWorldManifold(&manifold);
    if (firstPoint != nullptr)
        *firstPoint = manifold.points[0];
    // With the effector on side B, a solver normal of (0, -1) is returned as (0, 1).
    return contact.ownIsA ? manifold.normal : -manifold.normal;
}

b2Vec2 Effector2D::NormalInEffectorFrame(const Effector2DContact& contact, const b2Vec2& normal)
{
    float s = 0.0f;
    float c = 1.0f;
    if (contact.ownBody != nullptr && contact.ownBody->GetType() != b2_staticBody)
    {
        s = contact.ownBody->GetTransform().q.s;
        c = contact.ownBody->GetTransform().q.c;
    }
    else if (contact.ownCollider != nullptr)
    {
        // This branch also serves a collider without a body. With neither body nor collider, s = 0
        // and c = 1 leave the normal unchanged.
        const float angle = QuaternionToEuler(contact.ownCollider->GetGameObject().QueryComponentTransform()->GetRotation()).z;
        s = std::sin(angle);
        c = std::cos(angle);
    }
    // Rotates by the negative of the frame's angle. For a platform turned 90 degrees (s = 1, c =
    // 0), the world normal (-1, 0) becomes (0, 1), its local up.
    return b2Vec2(normal.x * c + normal.y * s, normal.y * c - normal.x * s);
}
