#pragma once
// Callback interfaces of the world: the contact filter and listener the
// engine installs, and the query and ray-cast receivers. All are called
// synchronously on the main thread, the filter and listener from inside the
// world's operations while it may be locked.
#include "Runtime/Physics2D/Solver/Common/b2Math.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

#include <cstdint>

class b2Contact;
class b2Fixture;
struct b2Manifold;

// The default answer: equal non-zero group indices decide by their sign,
// otherwise category and mask bits of both sides must match.
class b2ContactFilter
{
public:
    virtual ~b2ContactFilter() = default;
    virtual bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB);
};

// Impulses the contact solver applied at the solved points of one contact.
struct b2ContactImpulse
{
    float normalImpulses[b2_maxManifoldPoints];
    float tangentImpulses[b2_maxManifoldPoints];
    int32_t count;
};

// Every callback does nothing by default.
class b2ContactListener
{
public:
    virtual ~b2ContactListener() = default;
    virtual void BeginContact(b2Contact* contact) { (void)contact; }
    virtual void EndContact(b2Contact* contact) { (void)contact; }
    virtual void PreSolve(b2Contact* contact, const b2Manifold* oldManifold)
    {
        (void)contact;
        (void)oldManifold;
    }
    virtual void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
    {
        (void)contact;
        (void)impulse;
    }
};

// Receives each fixture whose fat box overlaps the query box; false ends the query.
class b2QueryCallback
{
public:
    virtual ~b2QueryCallback() = default;
    virtual bool ReportFixture(b2Fixture* fixture) = 0;
};

// Receives each hit; the answer steers the cast: 0 ends it, a positive value
// becomes the new maximum fraction, a negative one leaves it as it was.
class b2RayCastCallback
{
public:
    virtual ~b2RayCastCallback() = default;
    virtual float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) = 0;
};
