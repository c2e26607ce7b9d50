/*
 * Advances a physics world by running, within one Step, contact update, discrete island solving,
 * continuous sub-steps for bullets, force clearing and a second contact update. Solve floods
 * outwards from each awake body through contacts and joints to build islands, and SolveTOI then
 * builds small islands around the earliest remaining impacts. Both mark membership with the same
 * island flags, so each clears the body flags before it starts. Bodies and joints sit in intrusive
 * linked lists whose links must be repaired before their block memory is freed. The locked flag
 * keeps creation and destruction out while those lists are being walked.
 */
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Physics2D/Solver/Collision/b2TimeOfImpact.h"
#include "Runtime/Physics2D/Solver/Common/b2Timer.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2GearJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Island.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2WorldCallbacks.h"

#include <cstdio>
#include <initializer_list>
#include <new>

namespace
{
// A body moves when it is awake and not static (its active flag aside).
bool b2IsMovingBody(const b2Body* body) { return body->IsAwake() && body->GetType() != b2_staticBody; }

// Adapts the broad-phase's proxy-id callback to the fixture callback of QueryAABB. It only borrows
// both pointers and lives on the caller's stack for one query.
struct b2WorldQueryWrapper
{
    // Reports once per proxy, so a fixture with several child shapes can be reported several times
    // in one query. The broad-phase tests its own boxes, and no exact shape test follows here. The
    // callback's result goes straight back, and false ends the query.
    bool QueryCallback(int32_t proxyId)
    {
        const b2FixtureProxy* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        return callback->ReportFixture(proxy->fixture);
    }

    const b2BroadPhase* broadPhase;
    b2QueryCallback* callback;
};

// Adapts broad-phase ray hits to the user's callback, adding the exact shape test that the box
// test cannot give.
struct b2WorldRayCastWrapper
{
    // The returned fraction steers the rest of the cast: the broad-phase clips the ray to it, so
    // the user's callback decides whether farther fixtures can still be reported.
    float RayCastCallback(const b2RayCastInput& input, int32_t proxyId)
    {
        const b2FixtureProxy* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        b2Fixture* fixture = proxy->fixture;
        b2RayCastOutput output;
        if (fixture->RayCast(&output, input, proxy->childIndex))
        {
            const float fraction = output.fraction;
            // Interpolates along the whole segment, not the clipped part: from (0, 0) to (8, 0), a
            // fraction of 0.25 gives the point (2, 0).
            const b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
            return callback->ReportFixture(fixture, point, output.normal, fraction);
        }
        // A box hit that misses the shape leaves the ray length as it was, so the cast goes on
        // unaffected.
        return input.maxFraction;
    }

    const b2BroadPhase* broadPhase;
    b2RayCastCallback* callback;
};
} // namespace

// Starts empty with automatic force clearing on. The contact manager borrows this world's block
// allocator, so contacts share its lifetime.
b2World::b2World(const b2Vec2& gravity)
{
    m_bodyList = nullptr;
    m_jointList = nullptr;
    m_bodyCount = 0;
    m_jointCount = 0;
    m_sensorFixtureCount = 0;
    m_gravity = gravity;
    m_flags = e_clearForces;
    // Zero makes dtRatio zero in the first step, when there is no earlier step to scale impulses
    // from.
    m_inv_dt0 = 0.0f;
    m_contactManager.m_allocator = &m_blockAllocator;
    m_profile = b2Profile();
}

b2World::~b2World()
{
    // Bodies, contacts and joints go with the block allocator's chunks; only
    // shapes own memory of their own (chain vertices).
    for (b2Body* b = m_bodyList; b; b = b->m_next)
    {
        b2Fixture* f = b->m_fixtureList;
        while (f)
        {
            // Read before Destroy, so the walk does not depend on what the fixture holds
            // afterwards.
            b2Fixture* fNext = f->m_next;
            // The proxies are not taken out of the broad-phase one by one as in DestroyBody,
            // because the whole broad-phase goes with the world. The count is zeroed instead.
            f->m_proxyCount = 0;
            f->Destroy(&m_blockAllocator);
            f = fNext;
        }
    }
}

void b2World::SetContactFilter(b2ContactFilter* filter) { m_contactManager.m_contactFilter = filter; }

void b2World::SetContactListener(b2ContactListener* listener) { m_contactManager.m_contactListener = listener; }

// Takes effect at the next Solve. It wakes nothing, so a sleeping body stays at rest until
// something else wakes it.
void b2World::SetGravity(const b2Vec2& gravity)
{
    AssertMsg(gravity.IsValid(), "b2World: non-finite gravity");
    m_gravity = gravity;
}

b2Body* b2World::CreateBody(const b2BodyDef* def)
{
    if (IsLocked())
        return nullptr;

    // Construction in block memory pairs with the explicit destructor call and the Free of the
    // same size in DestroyBody; plain delete must not be used on a body.
    void* mem = m_blockAllocator.Allocate(sizeof(b2Body));
    b2Body* b = new (mem) b2Body(def, this);

    // The new body goes in at the head, so the list runs from newest to oldest, which is also the
    // order in which Solve picks its seeds.
    b->m_prev = nullptr;
    b->m_next = m_bodyList;
    if (m_bodyList)
        m_bodyList->m_prev = b;
    m_bodyList = b;
    ++m_bodyCount;
    return b;
}

// Joints go first, then contacts, then fixtures, because joints and contacts still refer to this
// body and its fixtures while they are being removed. The body itself is unlinked and freed last.
void b2World::DestroyBody(b2Body* b)
{
    if (IsLocked())
        return;

    // Taken from the head each time: destroying a joint may also destroy gear
    // joints further down this list.
    while (b->m_jointList)
        DestroyJoint(b->m_jointList->joint);

    b2ContactEdge* ce = b->m_contactList;
    while (ce)
    {
        b2ContactEdge* ce0 = ce;
        // The edge is part of the contact, so the walk must step on before the contact is
        // destroyed.
        ce = ce->next;
        m_contactManager.Destroy(ce0->contact);
    }
    b->m_contactList = nullptr;

    b2Fixture* f = b->m_fixtureList;
    while (f)
    {
        b2Fixture* f0 = f;
        f = f->m_next;

        // Keeps the count in line with the fixtures that exist, since Step skips its sensor
        // refresh altogether when the count is zero.
        if (f0->m_isSensor)
            --m_sensorFixtureCount;
        f0->DestroyProxies(&m_contactManager.m_broadPhase);
        f0->Destroy(&m_blockAllocator);
        f0->~b2Fixture();
        m_blockAllocator.Free(f0, sizeof(b2Fixture));

        // The head is moved on after each fixture, so the body's list never points at a freed one
        // between iterations.
        b->m_fixtureList = f;
        b->m_fixtureCount -= 1;
    }
    b->m_fixtureList = nullptr;
    b->m_fixtureCount = 0;

    if (b->m_prev)
        b->m_prev->m_next = b->m_next;
    if (b->m_next)
        b->m_next->m_prev = b->m_prev;
    if (b == m_bodyList)
        m_bodyList = b->m_next;

    --m_bodyCount;
    b->~b2Body();
    m_blockAllocator.Free(b, sizeof(b2Body));
}

b2Joint* b2World::CreateJoint(const b2JointDef* def)
{
    if (IsLocked())
        return nullptr;
    AssertMsg(b2IsJointDefFinite(def), "b2World: non-finite joint definition");

    b2Joint* j = b2Joint::Create(def, &m_blockAllocator);
    if (j == nullptr)
        return nullptr;

    j->m_prev = nullptr;
    j->m_next = m_jointList;
    if (m_jointList)
        m_jointList->m_prev = j;
    m_jointList = j;
    ++m_jointCount;

    // The joint's own bodies: a gear joint replaces the definition's.
    b2Body* bodyA = j->m_bodyA;
    b2Body* bodyB = j->m_bodyB;

    // Each joint carries two edges, one for each body's list, and each edge names the body at the
    // far end. Solve follows these edges to reach the neighbours.
    j->m_edgeA.joint = j;
    j->m_edgeA.other = bodyB;
    j->m_edgeA.prev = nullptr;
    j->m_edgeA.next = bodyA->m_jointList;
    if (bodyA->m_jointList)
        bodyA->m_jointList->prev = &j->m_edgeA;
    bodyA->m_jointList = &j->m_edgeA;

    // If both ends are the same body, this edge simply lands in front of the first one in the same
    // list, and DestroyJoint can still unlink the two in turn.
    j->m_edgeB.joint = j;
    j->m_edgeB.other = bodyA;
    j->m_edgeB.prev = nullptr;
    j->m_edgeB.next = bodyB->m_jointList;
    if (bodyB->m_jointList)
        bodyB->m_jointList->prev = &j->m_edgeB;
    bodyB->m_jointList = &j->m_edgeB;

    // Contacts that already exist between the two bodies were accepted before this joint did, so
    // they are marked to be filtered again.
    if (!def->collideConnected)
        FlagMutualContactsForFiltering(bodyA, bodyB);

    return j;
}

void b2World::DestroyJoint(b2Joint* j)
{
    if (IsLocked())
        return;

    // A gear joint reads its two joints at every step, so it goes first.
    if (j->m_type == e_revoluteJoint || j->m_type == e_prismaticJoint)
    {
        b2Joint* g = m_jointList;
        while (g)
        {
            // Saved first because the recursive call frees g. That call removes only g, as a gear
            // joint does not enter this search itself, so next stays valid.
            b2Joint* next = g->m_next;
            if (g->m_type == e_gearJoint)
            {
                const b2GearJoint* gear = static_cast<const b2GearJoint*>(g);
                if (gear->m_joint1 == j || gear->m_joint2 == j)
                    DestroyJoint(g);
            }
            g = next;
        }
    }

    // Copied now because it is needed after the joint's memory has been released.
    const bool collideConnected = j->m_collideConnected;

    if (j->m_prev)
        j->m_prev->m_next = j->m_next;
    if (j->m_next)
        j->m_next->m_prev = j->m_prev;
    if (j == m_jointList)
        m_jointList = j->m_next;

    b2Body* bodyA = j->m_bodyA;
    b2Body* bodyB = j->m_bodyB;
    // The bodies may have been resting on this joint's support; asleep, they would hang in place
    // without it.
    bodyA->SetAwake(true);
    bodyB->SetAwake(true);

    // Unlinks the edge from its body's list. The head test is needed as well as the neighbour
    // tests, because the first edge has no predecessor whose link could be changed.
    if (j->m_edgeA.prev)
        j->m_edgeA.prev->next = j->m_edgeA.next;
    if (j->m_edgeA.next)
        j->m_edgeA.next->prev = j->m_edgeA.prev;
    if (&j->m_edgeA == bodyA->m_jointList)
        bodyA->m_jointList = j->m_edgeA.next;
    j->m_edgeA.prev = nullptr;
    j->m_edgeA.next = nullptr;

    if (j->m_edgeB.prev)
        j->m_edgeB.prev->next = j->m_edgeB.next;
    if (j->m_edgeB.next)
        j->m_edgeB.next->prev = j->m_edgeB.prev;
    if (&j->m_edgeB == bodyB->m_jointList)
        bodyB->m_jointList = j->m_edgeB.next;
    j->m_edgeB.prev = nullptr;
    j->m_edgeB.next = nullptr;

    b2Joint::Destroy(j, &m_blockAllocator);
    --m_jointCount;

    if (!collideConnected)
        FlagMutualContactsForFiltering(bodyA, bodyB);
}

// Walking one body's list is enough, since a contact between the pair has an edge in both. This
// only sets marks; no contact is created or removed here.
void b2World::FlagMutualContactsForFiltering(b2Body* bodyA, b2Body* bodyB)
{
    for (b2ContactEdge* edge = bodyB->GetContactList(); edge; edge = edge->next)
    {
        if (edge->other == bodyA)
            edge->contact->FlagForFiltering();
    }
}

// Builds and solves one island at a time by depth-first search, then refreshes the broad-phase
// once for all of them. Sleeping bodies start no island but are drawn in when an awake one reaches
// them.
void b2World::Solve(const b2TimeStep& step)
{
    // These three times add up over all islands, so they restart at zero for each step.
    m_profile.solveInit = 0.0f;
    m_profile.solveVelocity = 0.0f;
    m_profile.solvePosition = 0.0f;

    // Sized for the worst case of everything in a single island, then emptied and reused for each
    // one, so Add needs no bounds check.
    b2Island island(m_bodyCount, m_contactManager.m_contactCount, m_jointCount, &m_stackAllocator, m_contactManager.m_contactListener);

    for (b2Body* b = m_bodyList; b; b = b->m_next)
        b->m_flags &= static_cast<uint16_t>(~b2Body::e_islandFlag);
    // No contact's island flag is set: the step's Collide just cleared them.
    for (b2Joint* j = m_jointList; j; j = j->m_next)
        j->m_islandFlag = false;

    // A body is flagged when it is pushed, not when it is popped, so it enters the stack at most
    // once per island and one slot per body is enough.
    const int32_t stackSize = m_bodyCount;
    b2Body** stack = static_cast<b2Body**>(m_stackAllocator.Allocate(stackSize * static_cast<int32_t>(sizeof(b2Body*))));
    for (b2Body* seed = m_bodyList; seed; seed = seed->m_next)
    {
        if (seed->m_flags & b2Body::e_islandFlag)
            continue;
        if (!seed->IsAwake() || !seed->IsActive())
            continue;
        if (seed->GetType() == b2_staticBody)
            continue;

        island.Clear();
        int32_t stackCount = 0;
        stack[stackCount++] = seed;
        seed->m_flags |= b2Body::e_islandFlag;

        while (stackCount > 0)
        {
            b2Body* b = stack[--stackCount];
            island.Add(b);
            // A sleeping body reached through a contact or joint must respond together with the
            // rest of its island.
            b->SetAwake(true);

            // Static bodies do not carry an island across themselves.
            if (b->GetType() == b2_staticBody)
                continue;

            for (b2ContactEdge* ce = b->m_contactList; ce; ce = ce->next)
            {
                b2Contact* contact = ce->contact;
                if (contact->m_flags & b2Contact::e_islandFlag)
                    continue;
                // Only contacts that can push are followed; two bodies with merely overlapping
                // boxes may end up in separate islands.
                if (!contact->IsEnabled() || !contact->IsTouching())
                    continue;
                // Sensors detect overlap without any response, so they must not join islands or
                // reach the solver.
                if (contact->m_fixtureA->m_isSensor || contact->m_fixtureB->m_isSensor)
                    continue;

                island.Add(contact);
                contact->m_flags |= b2Contact::e_islandFlag;

                b2Body* other = ce->other;
                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= b2Body::e_islandFlag;
            }

            for (b2JointEdge* je = b->m_jointList; je; je = je->next)
            {
                b2Joint* joint = je->joint;
                if (joint->m_islandFlag)
                    continue;
                b2Body* other = je->other;
                if (!other->IsActive())
                    continue;
                // A joint from a body to itself constrains nothing.
                if (other == b)
                    continue;

                // A gear joint also moves bodies C and D, which must be in
                // this island for their velocities to be there.
                b2Body* extra[2] = {nullptr, nullptr};
                if (joint->m_type == e_gearJoint)
                {
                    b2GearJoint* gear = static_cast<b2GearJoint*>(joint);
                    extra[0] = gear->GetBodyC();
                    extra[1] = gear->GetBodyD();
                    // The gear is left out entirely if any of its bodies is inactive, as a partial
                    // set would leave it without a velocity to work on.
                    if (!extra[0]->IsActive() || !extra[1]->IsActive())
                        continue;
                }

                island.Add(joint);
                joint->m_islandFlag = true;

                // The extra entries are null for joints other than gears. Flagged bodies are
                // skipped, which also covers a gear whose bodies coincide.
                for (b2Body* linked : {other, extra[0], extra[1]})
                {
                    if (linked == nullptr || (linked->m_flags & b2Body::e_islandFlag))
                        continue;
                    stack[stackCount++] = linked;
                    linked->m_flags |= b2Body::e_islandFlag;
                }
            }
        }

        b2Profile profile;
        island.Solve(&profile, step, m_gravity, true);
        m_profile.solveInit += profile.solveInit;
        m_profile.solveVelocity += profile.solveVelocity;
        m_profile.solvePosition += profile.solvePosition;

        // Static bodies are released so that later islands can include them too: two separate
        // stacks on one ground body form two islands, each holding the ground. Moving bodies keep
        // the flag, which stops them from seeding again.
        for (int32_t i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* b = island.m_bodies[i];
            if (b->GetType() == b2_staticBody)
                b->m_flags &= static_cast<uint16_t>(~b2Body::e_islandFlag);
        }
    }

    // Must come before the island is destroyed at the end of the function, because the stack
    // allocator takes blocks back in reverse order of allocation.
    m_stackAllocator.Free(stack);

    {
        b2Timer timer;
        for (b2Body* b = m_bodyList; b; b = b->GetNext())
        {
            // Here the flag means that the body was solved in this step. The others did not move,
            // so their proxies are still right.
            if ((b->m_flags & b2Body::e_islandFlag) == 0)
                continue;
            if (b->GetType() == b2_staticBody)
                continue;
            b->SynchronizeFixtures();
        }
        // Runs after all proxies have moved, so pairs are found from final positions.
        m_contactManager.FindNewContacts();
        m_profile.broadphase = timer.GetMilliseconds();
    }
}

// Repeatedly finds the earliest impact left in the step, moves the bodies involved to that moment,
// solves them for the remaining time and searches again. Cached impact times keep later searches
// from recomputing pairs that did not move.
void b2World::SolveTOI(const b2TimeStep& step)
{
    // The joint capacity is zero because these sub-steps add no joints to the island.
    b2Island island(2 * b2_maxTOIContacts, b2_maxTOIContacts, 0, &m_stackAllocator, m_contactManager.m_contactListener);

    for (b2Body* b = m_bodyList; b; b = b->m_next)
    {
        b->m_flags &= static_cast<uint16_t>(~b2Body::e_islandFlag);
        // Restarts each sweep at the beginning of the step; alpha0 is the fraction of the step
        // already consumed.
        b->m_sweep.alpha0 = 0.0f;
    }

    // The first search clears the contacts' TOI state as it reaches them,
    // which saves a walk over the whole list.
    bool firstSearch = true;
    for (;;)
    {
        b2Contact* minContact = nullptr;
        float minAlpha = 1.0f;

        for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
        {
            if (firstSearch)
            {
                c->m_flags &= ~static_cast<uint32_t>(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
                c->m_toiCount = 0;
                c->m_toi = 1.0f;
            }
            if (!c->IsEnabled())
                continue;
            // Drops a pair that keeps colliding within one step, so the outer loop cannot go on
            // with it without end.
            if (c->m_toiCount > b2_maxSubSteps)
                continue;

            float alpha = 1.0f;
            if (c->m_flags & b2Contact::e_toiFlag)
            {
                alpha = c->m_toi;
            }
            else
            {
                b2Fixture* fA = c->GetFixtureA();
                b2Fixture* fB = c->GetFixtureB();
                if (fA->IsSensor() || fB->IsSensor())
                    continue;

                b2Body* bA = fA->GetBody();
                b2Body* bB = fB->GetBody();
                if (!b2IsMovingBody(bA) && !b2IsMovingBody(bB))
                    continue;
                // Continuous collision only for pairs with a bullet.
                if (!bA->IsBullet() && !bB->IsBullet())
                    continue;

                // Bodies may have been advanced by different amounts in earlier sub-steps. The one
                // behind is brought up to the later alpha0, so that both sweeps cover the same
                // remaining interval.
                float alpha0 = bA->m_sweep.alpha0;
                if (bA->m_sweep.alpha0 < bB->m_sweep.alpha0)
                {
                    alpha0 = bB->m_sweep.alpha0;
                    bA->m_sweep.Advance(alpha0);
                }
                else if (bB->m_sweep.alpha0 < bA->m_sweep.alpha0)
                {
                    alpha0 = bA->m_sweep.alpha0;
                    bB->m_sweep.Advance(alpha0);
                }

                b2TOIInput input;
                input.proxyA.Set(fA->GetShape(), c->GetChildIndexA());
                input.proxyB.Set(fB->GetShape(), c->GetChildIndexB());
                input.sweepA = bA->m_sweep;
                input.sweepB = bB->m_sweep;
                input.tMax = 1.0f;

                b2TOIOutput output;
                b2TimeOfImpact(&output, &input);

                // The result is a fraction of the remaining interval, not of the step. With alpha0
                // at 0.25 and beta at 0.5, alpha is 0.25 + 0.75 * 0.5 = 0.625 of the step.
                const float beta = output.t;
                if (output.state == b2TOIOutput::e_touching)
                    alpha = b2Min(alpha0 + (1.0f - alpha0) * beta, 1.0f);
                else
                    alpha = 1.0f;

                // Cached until the flag is cleared, which happens when this contact is handled or
                // when a dynamic body of a solved sub-step touches it.
                c->m_toi = alpha;
                c->m_flags |= b2Contact::e_toiFlag;
            }

            // Strictly less, so a contact with alpha 1 is never chosen and the first of several
            // equal times wins.
            if (alpha < minAlpha)
            {
                minContact = c;
                minAlpha = alpha;
            }
        }

        firstSearch = false;
        // An impact this close to the end of the step counts as none. This also keeps the
        // sub-step's dt above zero for the division below.
        if (minContact == nullptr || 1.0f - 10.0f * b2_epsilon < minAlpha)
            break;

        b2Fixture* fA = minContact->GetFixtureA();
        b2Fixture* fB = minContact->GetFixtureB();
        b2Body* bA = fA->GetBody();
        b2Body* bB = fB->GetBody();

        // Copies are needed because Advance changes the sweeps, and the impact may still turn out
        // not to be real.
        const b2Sweep backup1 = bA->m_sweep;
        const b2Sweep backup2 = bB->m_sweep;

        bA->Advance(minAlpha);
        bB->Advance(minAlpha);

        // Recomputes the contact at the impact pose. The listener may run here and disable it.
        minContact->Update(m_contactManager.m_contactListener);
        minContact->m_flags &= ~static_cast<uint32_t>(b2Contact::e_toiFlag);
        ++minContact->m_toiCount;

        if (!minContact->IsEnabled() || !minContact->IsTouching())
        {
            // Disabling takes the contact out of the following searches, which would otherwise
            // pick the same impact again. Sweeps and transforms are both restored, since the
            // transform is derived from the sweep.
            minContact->SetEnabled(false);
            bA->m_sweep = backup1;
            bB->m_sweep = backup2;
            bA->SynchronizeTransform();
            bB->SynchronizeTransform();
            continue;
        }

        bA->SetAwake(true);
        bB->SetAwake(true);

        island.Clear();
        island.Add(bA);
        island.Add(bB);
        island.Add(minContact);

        bA->m_flags |= b2Body::e_islandFlag;
        bB->m_flags |= b2Body::e_islandFlag;
        minContact->m_flags |= b2Contact::e_islandFlag;

        b2Body* bodies[2] = {bA, bB};
        for (int32_t i = 0; i < 2; ++i)
        {
            b2Body* body = bodies[i];
            // Only dynamic bodies respond to contacts, so only their other contacts can matter to
            // the result.
            if (body->m_type != b2_dynamicBody)
                continue;

            for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
            {
                // Unlike in Solve, the island is smaller than the world, and Add does not check
                // its bounds. Contacts beyond the limit are left out of this sub-step.
                if (island.m_bodyCount == island.m_bodyCapacity)
                    break;
                if (island.m_contactCount == island.m_contactCapacity)
                    break;

                b2Contact* contact = ce->contact;
                if (contact->m_flags & b2Contact::e_islandFlag)
                    continue;

                b2Body* other = ce->other;
                // Two ordinary dynamic bodies are not solved against each other here; a dynamic
                // neighbour is taken in only if one of the two is a bullet.
                if (other->m_type == b2_dynamicBody && !body->IsBullet() && !other->IsBullet())
                    continue;

                if (contact->m_fixtureA->m_isSensor || contact->m_fixtureB->m_isSensor)
                    continue;

                const b2Sweep backup = other->m_sweep;
                // Bodies already in the island stand at minAlpha, so only a newcomer is moved
                // there before its contact is tested.
                if ((other->m_flags & b2Body::e_islandFlag) == 0)
                    other->Advance(minAlpha);

                contact->Update(m_contactManager.m_contactListener);

                if (!contact->IsEnabled() || !contact->IsTouching())
                {
                    // The neighbour takes no part in this sub-step, so it goes back to where it
                    // was.
                    other->m_sweep = backup;
                    other->SynchronizeTransform();
                    continue;
                }

                contact->m_flags |= b2Contact::e_islandFlag;
                island.Add(contact);

                if (other->m_flags & b2Body::e_islandFlag)
                    continue;

                other->m_flags |= b2Body::e_islandFlag;
                // Static bodies join the island as obstacles and need no waking.
                if (other->m_type != b2_staticBody)
                    other->SetAwake(true);
                island.Add(other);
            }
        }

        b2TimeStep subStep;
        // Covers only the time after the impact: with a dt of 0.02 and minAlpha at 0.75, the
        // sub-step lasts 0.005 and inv_dt is 200.
        subStep.dt = (1.0f - minAlpha) * step.dt;
        subStep.inv_dt = 1.0f / subStep.dt;
        subStep.dtRatio = 1.0f;
        subStep.positionIterations = 20;
        subStep.velocityIterations = step.velocityIterations;
        subStep.warmStarting = false;
        // The indices are those that Add stored in the two bodies, so they must be read before
        // another island takes the bodies in.
        island.SolveTOI(subStep, bA->m_islandIndex, bB->m_islandIndex);

        for (int32_t i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* body = island.m_bodies[i];
            body->m_flags &= static_cast<uint16_t>(~b2Body::e_islandFlag);
            if (body->m_type != b2_dynamicBody)
                continue;

            // A dynamic body has moved, so its proxies are updated and the cached impact times of
            // all its contacts are dropped. The next search computes them again from the new
            // sweeps.
            body->SynchronizeFixtures();
            for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
                ce->contact->m_flags &= ~static_cast<uint32_t>(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
        }

        // The moved bodies may now overlap others, and such new pairs must be in the contact list
        // before the next search.
        m_contactManager.FindNewContacts();
    }
}

void b2World::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    b2Timer stepTimer;

    // Pairs involving new fixtures must exist before Collide, or they would go unnoticed for this
    // step.
    if (m_flags & e_newFixture)
    {
        m_contactManager.FindNewContacts();
        m_flags &= ~e_newFixture;
    }

    // Held through both Collide calls and all solving, so a callback that tries to create or
    // destroy something cannot alter a list that is being walked.
    m_flags |= e_locked;

    b2TimeStep step;
    step.dt = dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    // A dt of zero is allowed: contacts and sensors are still updated, but nothing is solved.
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    // Scales the impulses kept from the last step to the new length: after a dt of 0.02, a dt of
    // 0.01 gives 50 * 0.01 = 0.5.
    step.dtRatio = m_inv_dt0 * dt;
    step.warmStarting = true;

    {
        b2Timer timer;
        m_contactManager.Collide(true);
        m_profile.collide = timer.GetMilliseconds();
    }

    if (step.dt > 0.0f)
    {
        b2Timer timer;
        Solve(step);
        m_profile.solve = timer.GetMilliseconds();
    }

    if (step.dt > 0.0f)
    {
        b2Timer timer;
        SolveTOI(step);
        m_profile.solveTOI = timer.GetMilliseconds();
        // Stored only for a positive dt, so a zero-length step in between does not spoil the next
        // ratio.
        m_inv_dt0 = step.inv_dt;
    }

    // With the flag set, an applied force lasts for one step; without it, forces stay until
    // ClearForces is called.
    if (m_flags & e_clearForces)
        ClearForces();

    // Sensor contacts between two resting bodies are refreshed every step, so
    // moving a sleeping sensor away ends its contact at once.
    for (b2Contact* c = m_sensorFixtureCount > 0 ? m_contactManager.m_contactList : nullptr; c; c = c->GetNext())
    {
        if (!c->IsEnabled())
            continue;
        const b2Fixture* fA = c->GetFixtureA();
        const b2Fixture* fB = c->GetFixtureB();
        if (b2IsMovingBody(fA->GetBody()) || b2IsMovingBody(fB->GetBody()))
            continue;
        if (fA->IsSensor() || fB->IsSensor())
            c->Update(m_contactManager.m_contactListener);
    }

    {
        b2Timer timer;
        m_contactManager.Collide(false);
        // Added to the first Collide's time, so the profile shows the sum of both.
        m_profile.collide += timer.GetMilliseconds();
    }

    m_flags &= ~e_locked;

    // Scratch left over here would grow every later step's scratch into the heap.
    if (m_stackAllocator.GetAllocation() != 0 || m_stackAllocator.GetEntryCount() != 0)
    {
        char message[128];
        std::snprintf(message, sizeof(message), "b2World::Step: %d bytes in %d blocks of scratch left at the end of the step",
                      static_cast<int>(m_stackAllocator.GetAllocation()), static_cast<int>(m_stackAllocator.GetEntryCount()));
        VELKA_FATAL(message);
    }

    m_profile.step = stepTimer.GetMilliseconds();
}

void b2World::ClearForces()
{
    for (b2Body* body = m_bodyList; body; body = body->GetNext())
    {
        body->m_force.SetZero();
        body->m_torque = 0.0f;
    }
}

void b2World::QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const
{
    b2WorldQueryWrapper wrapper;
    wrapper.broadPhase = &m_contactManager.m_broadPhase;
    wrapper.callback = callback;
    m_contactManager.m_broadPhase.Query(&wrapper, aabb);
}

void b2World::RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const
{
    b2WorldRayCastWrapper wrapper;
    wrapper.broadPhase = &m_contactManager.m_broadPhase;
    wrapper.callback = callback;
    b2RayCastInput input;
    // The ray ends at point2; nothing beyond the segment is reported.
    input.maxFraction = 1.0f;
    input.p1 = point1;
    input.p2 = point2;
    m_contactManager.m_broadPhase.RayCast(&wrapper, input);
}
