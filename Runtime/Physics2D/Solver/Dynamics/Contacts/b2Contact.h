#pragma once
// A contact joins one child of one fixture's shape to one child of another's
// once their fat boxes overlap. It owns the pair's manifold with the carried
// impulses, the touching and enabled state and the mixed material values.
// Contacts are made and destroyed by the contact manager through the factory
// below, all in one block size of the world's block allocator. Main thread
// only.
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2Shape.h"
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"
#include "Runtime/Physics2D/Solver/Common/b2Math.h"

#include <cmath>
#include <cstdint>

class b2BlockAllocator;
class b2Body;
class b2Contact;
class b2ContactListener;
class b2Fixture;

inline float b2MixFriction(float friction1, float friction2) { return std::sqrt(friction1 * friction2); }

inline float b2MixRestitution(float restitution1, float restitution2) { return restitution1 > restitution2 ? restitution1 : restitution2; }

using b2ContactCreateFcn = b2Contact* (*)(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                          b2BlockAllocator* allocator);
using b2ContactDestroyFcn = void (*)(b2Contact* contact, b2BlockAllocator* allocator);

struct b2ContactRegister
{
    b2ContactCreateFcn createFcn;
    b2ContactDestroyFcn destroyFcn;
    bool primary;
};

// A contact's entry in one body's contact list.
struct b2ContactEdge
{
    b2Body* other;
    b2Contact* contact;
    b2ContactEdge* prev;
    b2ContactEdge* next;
};

class b2Contact
{
public:
    enum
    {
        e_islandFlag = 0x01,
        e_touchingFlag = 0x02,
        e_enabledFlag = 0x04,
        e_filterFlag = 0x08,
        e_bulletHitFlag = 0x10,
        e_toiFlag = 0x20,
        // Set by the engine with the enabled bit cleared: the update no longer
        // re-enables the contact until its EndContact clears this again.
        e_keepDisabledFlag = 0x40,
        e_newContactFlag = 0x80
    };

    virtual void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) = 0;
    virtual ~b2Contact() = default;
    b2Contact(const b2Contact&) = delete;
    b2Contact& operator=(const b2Contact&) = delete;

    // Null when the two shape types have no contact kind; A and B may come
    // back swapped to fit the kind.
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);
    // The registered kind for (type A, type B), for tests and the shape casts.
    static const b2ContactRegister& GetRegister(b2Shape::Type typeA, b2Shape::Type typeB);

    // Recomputes the manifold and the touching state and reports the changes
    // to the listener, which may be null.
    void Update(b2ContactListener* listener);

    b2Manifold* GetManifold() { return &m_manifold; }
    const b2Manifold* GetManifold() const { return &m_manifold; }
    void GetWorldManifold(b2WorldManifold* worldManifold) const;
    bool IsTouching() const { return (m_flags & e_touchingFlag) != 0; }
    void SetEnabled(bool flag)
    {
        if (flag)
            m_flags |= e_enabledFlag;
        else
            m_flags &= ~static_cast<uint32_t>(e_enabledFlag);
    }
    bool IsEnabled() const { return (m_flags & e_enabledFlag) != 0; }
    bool IsKeptDisabled() const { return (m_flags & e_keepDisabledFlag) != 0; }
    // Off until the contact ends, in one write.
    void KeepDisabled() { m_flags = (m_flags & ~static_cast<uint32_t>(e_enabledFlag)) | e_keepDisabledFlag; }
    void ClearKeptDisabled() { m_flags &= ~static_cast<uint32_t>(e_keepDisabledFlag); }
    void FlagForFiltering() { m_flags |= e_filterFlag; }
    b2Contact* GetNext() { return m_next; }
    const b2Contact* GetNext() const { return m_next; }
    b2Fixture* GetFixtureA() { return m_fixtureA; }
    const b2Fixture* GetFixtureA() const { return m_fixtureA; }
    int32_t GetChildIndexA() const { return m_indexA; }
    b2Fixture* GetFixtureB() { return m_fixtureB; }
    const b2Fixture* GetFixtureB() const { return m_fixtureB; }
    int32_t GetChildIndexB() const { return m_indexB; }
    void SetFriction(float friction) { m_friction = friction; }
    float GetFriction() const { return m_friction; }
    void ResetFriction();
    void SetRestitution(float restitution) { m_restitution = restitution; }
    float GetRestitution() const { return m_restitution; }
    void ResetRestitution();
    void SetTangentSpeed(float speed) { m_tangentSpeed = speed; }
    float GetTangentSpeed() const { return m_tangentSpeed; }
    // The listener's own note about the contact, with a stamp it chooses;
    // both start at zero and the solver never reads them (Update only
    // prefetches the first 128 bytes at the note before the narrow phase).
    void* GetUserData() const { return m_userData; }
    uint32_t GetUserStamp() const { return m_userStamp; }
    void SetUserData(void* data, uint32_t stamp)
    {
        m_userData = data;
        m_userStamp = stamp;
    }

    uint32_t m_flags;
    // Beside the flags, where the alignment leaves room.
    uint32_t m_userStamp;
    b2Contact* m_prev;
    b2Contact* m_next;
    b2ContactEdge m_nodeA;
    b2ContactEdge m_nodeB;
    b2Fixture* m_fixtureA;
    b2Fixture* m_fixtureB;
    int32_t m_indexA;
    int32_t m_indexB;
    b2Manifold m_manifold;
    int32_t m_toiCount;
    float m_toi;
    float m_friction;
    float m_restitution;
    float m_tangentSpeed;
    void* m_userData;

protected:
    b2Contact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
};
