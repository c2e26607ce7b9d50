#pragma once
// A rigid body of the solver. Bodies live in their world's block allocator
// from b2World::CreateBody to b2World::DestroyBody; main thread only.
// Operations refused while the world is inside a step do nothing. A dynamic
// body's mass, inertia and centre come from its owner (the body's user data)
// each time the mass data is reset; without an owner the fixtures' summed
// mass and centred inertia stand.
#include "Runtime/Physics2D/Solver/Common/b2Math.h"

#include <cstdint>

class b2Body;
class b2Fixture;
class b2Joint;
class b2World;
struct b2ContactEdge;
struct b2FixtureDef;

enum b2BodyType
{
    b2_staticBody = 0,
    b2_kinematicBody = 1,
    b2_dynamicBody = 2
};

// What the solver asks of a body's engine owner when it resets mass data.
class b2BodyOwner
{
public:
    virtual float GetBodyMass() const = 0; // above 0
    virtual bool UsesCustomInertia() const = 0;
    virtual float GetCustomInertia() const = 0;
    virtual bool UsesCustomCenterOfMass() const = 0;
    virtual b2Vec2 GetCustomCenterOfMass() const = 0; // body-local
    // Re-applies the owner's movement constraints after a mass reset; it may
    // call SetFixedRotation, which resets the mass again only on a change.
    virtual void ApplyConstraints(bool removeOnly) = 0;

protected:
    virtual ~b2BodyOwner() = default;
};

struct b2BodyDef
{
    b2BodyType type = b2_staticBody;
    b2Vec2 position = b2Vec2(0.0f, 0.0f);
    float angle = 0.0f;
    b2Vec2 linearVelocity = b2Vec2(0.0f, 0.0f);
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool awake = true;
    bool fixedRotation = false;
    bool bullet = false;
    bool active = true;
    b2BodyOwner* userData = nullptr;
    float gravityScale = 1.0f;
};

// A body's entry for one of its joints.
struct b2JointEdge
{
    b2Body* other;
    b2Joint* joint;
    b2JointEdge* prev;
    b2JointEdge* next;
};


class b2Body
{
public:
    enum
    {
        e_islandFlag = 0x0001,
        e_awakeFlag = 0x0002,
        e_autoSleepFlag = 0x0004,
        e_bulletFlag = 0x0008,
        e_fixedRotationFlag = 0x0010,
        e_activeFlag = 0x0020
    };

    b2Body(const b2BodyDef* def, b2World* world);
    b2Body(const b2Body&) = delete;
    b2Body& operator=(const b2Body&) = delete;

    // Null while the world is locked.
    b2Fixture* CreateFixture(const b2FixtureDef* def);
    void DestroyFixture(b2Fixture* fixture);

    // Neither wakes the body nor looks for new contacts.
    void SetTransform(const b2Vec2& position, float angle);
    const b2Transform& GetTransform() const { return m_xf; }
    const b2Vec2& GetPosition() const { return m_xf.p; }
    float GetAngle() const { return m_sweep.a; }
    const b2Vec2& GetWorldCenter() const { return m_sweep.c; }
    const b2Vec2& GetLocalCenter() const { return m_sweep.localCenter; }

    void SetLinearVelocity(const b2Vec2& v);
    const b2Vec2& GetLinearVelocity() const { return m_linearVelocity; }
    void SetAngularVelocity(float omega);
    float GetAngularVelocity() const { return m_angularVelocity; }
    void ApplyForce(const b2Vec2& force, const b2Vec2& point, bool wake);
    void ApplyForceToCenter(const b2Vec2& force, bool wake);
    void ApplyTorque(float torque, bool wake);
    void ApplyLinearImpulse(const b2Vec2& impulse, const b2Vec2& point, bool wake);
    void ApplyAngularImpulse(float impulse, bool wake);

    float GetMass() const { return m_mass; }
    float GetInertia() const { return m_I + m_mass * b2Dot(m_sweep.localCenter, m_sweep.localCenter); }
    void ResetMassData();

    b2Vec2 GetWorldPoint(const b2Vec2& localPoint) const { return b2Mul(m_xf, localPoint); }
    b2Vec2 GetWorldVector(const b2Vec2& localVector) const { return b2Mul(m_xf.q, localVector); }
    b2Vec2 GetLocalPoint(const b2Vec2& worldPoint) const { return b2MulT(m_xf, worldPoint); }
    b2Vec2 GetLocalVector(const b2Vec2& worldVector) const { return b2MulT(m_xf.q, worldVector); }

    float GetLinearDamping() const { return m_linearDamping; }
    void SetLinearDamping(float d) { m_linearDamping = d; }
    float GetAngularDamping() const { return m_angularDamping; }
    void SetAngularDamping(float d) { m_angularDamping = d; }
    float GetGravityScale() const { return m_gravityScale; }
    void SetGravityScale(float s) { m_gravityScale = s; }

    void SetType(b2BodyType type);
    b2BodyType GetType() const { return m_type; }

    void SetBullet(bool flag)
    {
        if (flag)
            m_flags |= e_bulletFlag;
        else
            m_flags &= static_cast<uint16_t>(~e_bulletFlag);
    }
    bool IsBullet() const { return (m_flags & e_bulletFlag) != 0; }

    void SetSleepingAllowed(bool flag)
    {
        if (flag)
            m_flags |= e_autoSleepFlag;
        else
        {
            m_flags &= static_cast<uint16_t>(~e_autoSleepFlag);
            SetAwake(true);
        }
    }
    bool IsSleepingAllowed() const { return (m_flags & e_autoSleepFlag) != 0; }

    // Waking zeroes the sleep time when the body was asleep; sleeping also
    // zeroes both velocities, the force and the torque.
    void SetAwake(bool flag)
    {
        if (flag)
        {
            if ((m_flags & e_awakeFlag) == 0)
            {
                m_flags |= e_awakeFlag;
                m_sleepTime = 0.0f;
            }
        }
        else
        {
            m_flags &= static_cast<uint16_t>(~e_awakeFlag);
            m_sleepTime = 0.0f;
            m_linearVelocity.SetZero();
            m_angularVelocity = 0.0f;
            m_force.SetZero();
            m_torque = 0.0f;
        }
    }
    bool IsAwake() const { return (m_flags & e_awakeFlag) != 0; }

    void SetActive(bool flag);
    bool IsActive() const { return (m_flags & e_activeFlag) != 0; }

    void SetFixedRotation(bool flag);
    bool IsFixedRotation() const { return (m_flags & e_fixedRotationFlag) != 0; }

    b2Fixture* GetFixtureList() { return m_fixtureList; }
    const b2Fixture* GetFixtureList() const { return m_fixtureList; }
    int32_t GetFixtureCount() const { return m_fixtureCount; }
    b2JointEdge* GetJointList() { return m_jointList; }
    b2ContactEdge* GetContactList() { return m_contactList; }
    const b2ContactEdge* GetContactList() const { return m_contactList; }
    b2Body* GetNext() { return m_next; }
    const b2Body* GetNext() const { return m_next; }
    b2BodyOwner* GetUserData() const { return m_userData; }
    void SetUserData(b2BodyOwner* owner) { m_userData = owner; }
    b2World* GetWorld() { return m_world; }
    const b2World* GetWorld() const { return m_world; }

    // False for two static bodies, and for a joint to the other body without
    // collideConnected.
    bool ShouldCollide(const b2Body* other) const;

    void SynchronizeFixtures();
    void SynchronizeTransform()
    {
        m_xf.q.Set(m_sweep.a);
        m_xf.p = m_sweep.c - b2Mul(m_xf.q, m_sweep.localCenter);
    }
    // Moves the body to the sweep's fraction alpha and makes that the start.
    void Advance(float alpha)
    {
        m_sweep.Advance(alpha);
        m_sweep.c = m_sweep.c0;
        m_sweep.a = m_sweep.a0;
        SynchronizeTransform();
    }

    b2BodyType m_type;
    uint16_t m_flags;
    int32_t m_islandIndex;
    b2Transform m_xf;
    b2Sweep m_sweep;
    b2Vec2 m_linearVelocity;
    float m_angularVelocity;
    b2Vec2 m_force;
    float m_torque;
    b2World* m_world;
    b2Body* m_prev;
    b2Body* m_next;
    b2Fixture* m_fixtureList;
    int32_t m_fixtureCount;
    b2JointEdge* m_jointList;
    b2ContactEdge* m_contactList;
    float m_mass, m_invMass;
    float m_I, m_invI; // about the centre of mass
    float m_linearDamping;
    float m_angularDamping;
    float m_gravityScale;
    float m_sleepTime;
    b2BodyOwner* m_userData;
};
