#pragma once
// The seven contact kinds, one per shape-type pair that collides. They add
// no fields, so every contact takes one block of sizeof(b2Contact). The
// non-chain kinds always use child indices 0; the chain kinds keep chain A's
// child index. Main thread only.
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"

#define B2_DECLARE_CONTACT_KIND(Kind)                                                                                                    \
    class Kind : public b2Contact                                                                                                        \
    {                                                                                                                                    \
    public:                                                                                                                              \
        static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator); \
        static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);                                                            \
        Kind(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);                                                  \
        void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;                                    \
    };

B2_DECLARE_CONTACT_KIND(b2CircleContact)
B2_DECLARE_CONTACT_KIND(b2PolygonAndCircleContact)
B2_DECLARE_CONTACT_KIND(b2PolygonContact)
B2_DECLARE_CONTACT_KIND(b2EdgeAndCircleContact)
B2_DECLARE_CONTACT_KIND(b2EdgeAndPolygonContact)
B2_DECLARE_CONTACT_KIND(b2ChainAndCircleContact)
B2_DECLARE_CONTACT_KIND(b2ChainAndPolygonContact)

#undef B2_DECLARE_CONTACT_KIND
