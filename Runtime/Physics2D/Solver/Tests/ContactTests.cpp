/*
 * Follows a contact's life from the table that picks a kind for two shape types, through creation,
 * mixing and updating, to the contact manager that creates, visits and destroys it. Small worlds,
 * stepped by zero time or driven through direct manager calls, let a test run one stage at a time.
 * Listeners count or log the begin, end and pre-solve calls, which shows whether a contact was
 * updated or skipped. Where waking is checked, the bodies are put to sleep by hand just before the
 * call under test, because they start awake.
 */
#include "Runtime/Physics2D/Solver/Tests/WorldTestSupport.h"

#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2ContactKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace worldtest
{
// One fixture of each shape type on its own dynamic body, all overlapping
// the origin.
struct ShapeZoo
{
    b2World world{b2Vec2(0.0f, 0.0f)};
    b2Fixture* fixtures[b2Shape::e_typeCount] = {};

    ShapeZoo()
    {
        fixtures[b2Shape::e_circle] = AddCircle(MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f)), 0.5f);
        fixtures[b2Shape::e_edge] = AddEdge(MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f)), b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
        fixtures[b2Shape::e_polygon] = AddBox(MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f)), 0.5f, 0.5f);
        // Five vertices make four edges, children 0 to 3, so the child indices 3 and 2 used below
        // both exist.
        fixtures[b2Shape::e_chain] =
            AddChain(MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f)),
                     {b2Vec2(-3.0f, 0.0f), b2Vec2(-2.0f, 0.0f), b2Vec2(-1.0f, 0.0f), b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f)});
    }
};

TEST(SolverContactKinds, RegistryPairsShapeTypesWithKindsAndOrders)
{
    struct Row
    {
        b2Shape::Type a, b;
        bool made;
        b2Shape::Type madeA;
        int32_t indexA, indexB; // of the contact made from child indices 3 and 2; chain kinds keep both
    };
    // A kind exists for one order of its two types; the other order is served by swapping the
    // fixtures along with their child indices. A circle given index 3 and a chain given 2 become
    // chain 2, circle 3. Kinds without a chain ignore the indices and store 0. Edges and chains
    // have no kind among themselves.
    const Row rows[] = {
        {b2Shape::e_circle, b2Shape::e_circle, true, b2Shape::e_circle, 0, 0},
        {b2Shape::e_polygon, b2Shape::e_circle, true, b2Shape::e_polygon, 0, 0},
        {b2Shape::e_circle, b2Shape::e_polygon, true, b2Shape::e_polygon, 0, 0},
        {b2Shape::e_polygon, b2Shape::e_polygon, true, b2Shape::e_polygon, 0, 0},
        {b2Shape::e_edge, b2Shape::e_circle, true, b2Shape::e_edge, 0, 0},
        {b2Shape::e_circle, b2Shape::e_edge, true, b2Shape::e_edge, 0, 0},
        {b2Shape::e_edge, b2Shape::e_polygon, true, b2Shape::e_edge, 0, 0},
        {b2Shape::e_polygon, b2Shape::e_edge, true, b2Shape::e_edge, 0, 0},
        {b2Shape::e_chain, b2Shape::e_circle, true, b2Shape::e_chain, 3, 2},
        {b2Shape::e_circle, b2Shape::e_chain, true, b2Shape::e_chain, 2, 3},
        {b2Shape::e_chain, b2Shape::e_polygon, true, b2Shape::e_chain, 3, 2},
        {b2Shape::e_polygon, b2Shape::e_chain, true, b2Shape::e_chain, 2, 3},
        {b2Shape::e_edge, b2Shape::e_edge, false, b2Shape::e_edge, 0, 0},
        {b2Shape::e_edge, b2Shape::e_chain, false, b2Shape::e_edge, 0, 0},
        {b2Shape::e_chain, b2Shape::e_edge, false, b2Shape::e_edge, 0, 0},
        {b2Shape::e_chain, b2Shape::e_chain, false, b2Shape::e_edge, 0, 0},
    };
    ShapeZoo zoo;
    // Apart from the world's own allocator: contacts made here are not linked into the world, and
    // each must be destroyed with the allocator that made it.
    b2BlockAllocator allocator;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.a << " with " << row.b);
        const b2ContactRegister& reg = b2Contact::GetRegister(row.a, row.b);
        EXPECT_EQ(reg.createFcn != nullptr, row.made);
        if (row.made)
        {
            EXPECT_EQ(reg.primary, row.a == row.madeA);
        }

        // Same-type pairs use one fixture twice; the factory does not care.
        b2Fixture* fa = zoo.fixtures[row.a];
        b2Fixture* fb = zoo.fixtures[row.b];
        b2Contact* c = b2Contact::Create(fa, 3, fb, 2, &allocator);
        if (!row.made)
        {
            EXPECT_EQ(c, nullptr);
            continue;
        }
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetFixtureA()->GetType(), row.madeA);
        EXPECT_EQ(c->GetFixtureA(), row.a == row.madeA ? fa : fb);
        EXPECT_EQ(c->GetChildIndexA(), row.indexA);
        EXPECT_EQ(c->GetChildIndexB(), row.indexB);
        EXPECT_EQ(c->m_flags, static_cast<uint32_t>(b2Contact::e_enabledFlag));
        EXPECT_EQ(c->GetManifold()->pointCount, 0);
        b2Contact::Destroy(c, &allocator);
    }
}

TEST(SolverContactKinds, MixingRules)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Fixture* a = AddBox(MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f)), 0.5f, 0.5f, 1.0f, 0.4f, 0.2f);
    b2Fixture* b = AddCircle(MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f)), 0.5f, 1.0f, 0.9f, 0.7f);
    world.Step(0.0f, 8, 3);
    ASSERT_EQ(world.GetContactCount(), 1);
    b2Contact* c = world.GetContactList();
    // Friction is the geometric mean, sqrt(0.4 * 0.9) = 0.6, and restitution the larger value. The
    // maximum returns one input unchanged, so it can be compared exactly.
    EXPECT_NEAR(c->GetFriction(), 0.6f, 1e-6f);
    EXPECT_EQ(c->GetRestitution(), 0.7f);
    EXPECT_EQ(b2MixRestitution(0.7f, 0.2f), 0.7f);
    EXPECT_EQ(b2MixFriction(0.0f, 0.9f), 0.0f);

    // The contact keeps its own mixed values, so fixture changes reach it only through the resets,
    // which also drop the override of 5: sqrt(0.1 * 0.9) = 0.3 and max(0.2, 0) = 0.2.
    a->SetFriction(0.1f);
    b->SetRestitution(0.0f);
    c->SetFriction(5.0f);
    c->ResetFriction();
    c->ResetRestitution();
    EXPECT_NEAR(c->GetFriction(), std::sqrt(0.09f), 1e-6f);
    EXPECT_EQ(c->GetRestitution(), 0.2f);
}

TEST(SolverContactKinds, ChainKindsCollideTheChildEdge)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    // Children cover x from -4 to -2, -2 to 0 and 0 to 2. The ball at 1 meets child 2, and the
    // box, spanning -3.5 to -2.5, meets child 0; neither reaches child 1, hence two contacts.
    AddChain(ground, {b2Vec2(-4.0f, 0.0f), b2Vec2(-2.0f, 0.0f), b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f)});
    b2Body* ball = MakeBody(&world, b2_dynamicBody, b2Vec2(1.0f, 0.45f));
    AddCircle(ball, 0.5f);
    b2Body* box = MakeBody(&world, b2_dynamicBody, b2Vec2(-3.0f, 0.45f));
    AddBox(box, 0.5f, 0.5f);
    world.Step(0.0f, 8, 3);
    ASSERT_EQ(world.GetContactCount(), 2);
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
    {
        EXPECT_EQ(c->GetFixtureA()->GetType(), b2Shape::e_chain);
        EXPECT_TRUE(c->IsTouching());
        const bool isBall = c->GetFixtureB()->GetBody() == ball;
        EXPECT_EQ(c->GetChildIndexA(), isBall ? 2 : 0);
        EXPECT_EQ(c->GetChildIndexB(), 0);
        EXPECT_EQ(c->GetManifold()->pointCount, isBall ? 1 : 2);
    }
}

TEST(SolverContactUpdate, SensorTouchesWithoutPointsWakeOrPreSolve)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    TestListener listener;
    world.SetContactListener(&listener);
    b2Body* sensorBody = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    AddCircle(sensorBody, 1.0f, 1.0f, 0.6f, 0.0f, true);
    b2Body* other = MakeBody(&world, b2_dynamicBody, b2Vec2(0.5f, 0.0f));
    AddBox(other, 0.5f, 0.5f);
    sensorBody->SetAwake(false);
    other->SetAwake(false);
    // A new pair with a sensor wakes nobody; its update neither.
    world.Step(0.0f, 8, 3);
    ASSERT_EQ(world.GetContactCount(), 1);
    b2Contact* c = world.GetContactList();
    EXPECT_TRUE(c->IsTouching());
    // A sensor pair gets a yes-or-no overlap test and no manifold points.
    EXPECT_EQ(c->GetManifold()->pointCount, 0);
    EXPECT_FALSE(sensorBody->IsAwake());
    EXPECT_FALSE(other->IsAwake());
    EXPECT_EQ(listener.begins, 1);

    // The box's near side is now at 1.1, past the sensor's radius of 1. Update is called directly
    // because the manager passes over a pair whose bodies both sleep.
    other->SetTransform(b2Vec2(1.6f, 0.0f), 0.0f);
    c->Update(&listener);
    EXPECT_FALSE(c->IsTouching());
    EXPECT_FALSE(other->IsAwake());
    EXPECT_EQ(listener.log, (std::vector<std::string>{"Begin", "End"}));
}

TEST(SolverContactUpdate, ImpulsesFollowTheirFeatureIds)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    TestListener listener;
    world.SetContactListener(&listener);
    MakeGround(&world);
    b2Body* box = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.49f));
    AddBox(box, 0.5f, 0.5f);
    world.Step(0.0f, 8, 3);
    b2Contact* c = world.GetContactList();
    ASSERT_EQ(c->GetManifold()->pointCount, 2);
    // A zero step still runs both contact passes.
    ASSERT_EQ(listener.log, (std::vector<std::string>{"Begin", "PreSolve", "PreSolve"}));

    // Points into the live contact, so values written here are the old manifold for the next
    // update, which rebuilds the points and carries impulses over where the whole id key matches.
    b2Manifold* m = c->GetManifold();
    m->points[0].normalImpulse = 3.0f;
    m->points[0].tangentImpulse = -1.0f;
    m->points[1].normalImpulse = 4.0f;
    m->points[1].id.key ^= 0x01000000u; // a feature no new point has
    c->Update(&listener);
    EXPECT_EQ(m->points[0].normalImpulse, 3.0f);
    EXPECT_EQ(m->points[0].tangentImpulse, -1.0f);
    // No old key matched, so the 4 is dropped and the point starts from zero.
    EXPECT_EQ(m->points[1].normalImpulse, 0.0f);
    EXPECT_EQ(listener.begins, 1);
    // Two from the zero step and one from the direct update.
    EXPECT_EQ(listener.preSolves, 3);

    // Touching changes wake both bodies.
    box->SetAwake(false);
    box->SetTransform(b2Vec2(0.0f, 3.0f), 0.0f);
    c->Update(&listener);
    EXPECT_TRUE(box->IsAwake());
    EXPECT_EQ(listener.ends, 1);
    EXPECT_EQ(listener.preSolves, 3);
}

// Switches the contact off in each PreSolve and records the state in which the update handed it
// over. An update enables the contact again unless the keep-disabled flag is set, so the record
// shows which of the two happened.
struct DisablingListener : TestListener
{
    bool keep = false;
    std::vector<bool> enabledAtPreSolve;
    void PreSolve(b2Contact* contact, const b2Manifold* old) override
    {
        TestListener::PreSolve(contact, old);
        // Recorded before the flag is cleared; afterwards it would always read false.
        enabledAtPreSolve.push_back(contact->IsEnabled());
        contact->m_flags &= ~static_cast<uint32_t>(b2Contact::e_enabledFlag);
        if (keep)
            contact->m_flags |= b2Contact::e_keepDisabledFlag;
    }
    void EndContact(b2Contact* contact) override
    {
        TestListener::EndContact(contact);
        // The keep flag outlives updates, so it is cleared here and the contact enabled; otherwise
        // the next touch of the same contact would start disabled.
        contact->m_flags &= ~static_cast<uint32_t>(b2Contact::e_keepDisabledFlag);
        contact->m_flags |= b2Contact::e_enabledFlag;
    }
};

TEST(SolverContactUpdate, DisabledContactsComeBackUnlessKeptDisabled)
{
    for (const bool keep : {false, true})
    {
        SCOPED_TRACE(keep ? "keep-disabled" : "plain");
        b2World world(b2Vec2(0.0f, -10.0f));
        DisablingListener listener;
        listener.keep = keep;
        world.SetContactListener(&listener);
        MakeGround(&world);
        b2Body* box = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.49f));
        AddBox(box, 0.5f, 0.5f);
        // Free fall over three steps drops 10 * (1 + 2 + 3) / 3600, about 0.0167, taking the box
        // from 0.49 to 0.473, which is under the 0.48 checked below.
        for (int i = 0; i < 3; ++i)
            world.Step(1.0f / 60.0f, 8, 3);
        ASSERT_GE(listener.enabledAtPreSolve.size(), 2u);
        EXPECT_TRUE(listener.enabledAtPreSolve[0]);
        for (size_t i = 1; i < listener.enabledAtPreSolve.size(); ++i)
            EXPECT_EQ(listener.enabledAtPreSolve[i], !keep) << i;
        // Disabled every step, the box sinks into the ground either way
        // (a solved contact would lift it to about 0.515).
        EXPECT_LT(box->GetPosition().y, 0.48f);

        // Ending the contact clears the flag.
        box->SetTransform(b2Vec2(0.0f, 5.0f), 0.0f);
        world.Step(1.0f / 60.0f, 8, 3);
        ASSERT_EQ(listener.ends, 1);
        // The manager may have removed the contact already, as the boxes are far apart; the flag
        // can be read only if it is still listed.
        if (world.GetContactCount() == 1)
        {
            EXPECT_EQ(world.GetContactList()->m_flags & b2Contact::e_keepDisabledFlag, 0u);
        }
    }
}

// Contact manager.

TEST(SolverContactManager, DefaultFilterGroupsThenCategoriesAndMasks)
{
    struct Row
    {
        int16_t groupA, groupB;
        uint16_t categoryA, maskA, categoryB, maskB;
        bool collide;
    };
    // Equal nonzero groups decide alone: negative refuses, positive accepts even with empty masks.
    // Otherwise each side's category must be in the other's mask. In the sixth row A's mask 0x0004
    // misses B's category 0x0002; in the seventh B's mask misses A's category.
    const Row rows[] = {
        {-3, -3, 0x0001, 0xFFFF, 0x0001, 0xFFFF, false}, {2, 2, 0x0001, 0x0000, 0x0002, 0x0000, true},
        {-3, 2, 0x0001, 0xFFFF, 0x0001, 0xFFFF, true},   {0, 0, 0x0001, 0xFFFF, 0x0001, 0xFFFF, true},
        {0, 0, 0x0001, 0x0002, 0x0002, 0x0001, true},    {0, 0, 0x0001, 0x0004, 0x0002, 0x0001, false},
        {0, 0, 0x0001, 0x0002, 0x0002, 0x0004, false},   {-3, 3, 0x0001, 0x0000, 0x0001, 0xFFFF, false},
    };
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Fixture* a = AddCircle(MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f)), 0.5f);
    b2Fixture* b = AddCircle(MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f)), 0.5f);
    b2ContactFilter filter;
    for (const Row& row : rows)
    {
        a->m_filter = {row.categoryA, row.maskA, row.groupA};
        b->m_filter = {row.categoryB, row.maskB, row.groupB};
        EXPECT_EQ(filter.ShouldCollide(a, b), row.collide) << row.groupA << " " << row.groupB;
        EXPECT_EQ(filter.ShouldCollide(b, a), row.collide) << row.groupA << " " << row.groupB;
    }
    b2Filter defaults;
    EXPECT_EQ(defaults.categoryBits, 0x0001);
    EXPECT_EQ(defaults.maskBits, 0xFFFF);
    EXPECT_EQ(defaults.groupIndex, 0);
}

TEST(SolverContactManager, PairsOfOneBodyOrReportedTwiceMakeNoSecondContact)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    b2Fixture* fa = AddBox(a, 0.5f, 0.5f);
    AddCircle(a, 0.5f);
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(0.5f, 0.0f));
    b2Fixture* fb = AddBox(b, 0.5f, 0.5f);
    world.Step(0.0f, 8, 3);
    // Body a's box and circle each pair with b's box; the pair they form with each other is
    // refused, as both sit on one body.
    EXPECT_EQ(world.GetContactCount(), 2);

    b2BroadPhase& bp = world.m_contactManager.m_broadPhase;
    // Touching a proxy puts it back among those the broad phase searches for, so the known pairs
    // are reported again and must be recognised in the bodies' contact lists.
    bp.TouchProxy(fa->GetProxy(0)->proxyId);
    bp.TouchProxy(fb->GetProxy(0)->proxyId);
    world.m_contactManager.FindNewContacts();
    EXPECT_EQ(world.GetContactCount(), 2);

    // In either order.
    world.m_contactManager.AddPair(const_cast<b2FixtureProxy*>(fb->GetProxy(0)), const_cast<b2FixtureProxy*>(fa->GetProxy(0)));
    EXPECT_EQ(world.GetContactCount(), 2);
}

TEST(SolverContactManager, NewContactIsListedAndLinkedAndWakesUnlessSensor)
{
    for (const bool sensor : {false, true})
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
        AddCircle(a, 0.5f, 1.0f, 0.6f, 0.0f, sensor);
        b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(0.5f, 0.0f));
        AddCircle(b, 0.5f);
        a->SetAwake(false);
        b->SetAwake(false);
        // Only finds pairs; no collision pass follows, so the new-contact flag is still set when
        // read below.
        world.m_contactManager.FindNewContacts();
        ASSERT_EQ(world.GetContactCount(), 1);
        b2Contact* c = world.GetContactList();
        EXPECT_TRUE(c->m_flags & b2Contact::e_newContactFlag);
        // A contact carries one edge for each body's list, and an edge's other is the body at the
        // far end.
        EXPECT_EQ(a->GetContactList()->contact, c);
        EXPECT_EQ(b->GetContactList()->contact, c);
        EXPECT_EQ(a->GetContactList()->other, b);
        EXPECT_EQ(a->IsAwake(), !sensor);
        EXPECT_EQ(b->IsAwake(), !sensor);
    }
}

TEST(SolverContactManager, RestingPairsAreLeftAloneEvenWhenTheirBoxesPart)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    TestListener listener;
    world.SetContactListener(&listener);
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    AddCircle(a, 0.5f);
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(0.9f, 0.0f));
    AddCircle(b, 0.5f);
    world.Step(0.0f, 8, 3);
    ASSERT_EQ(world.GetContactCount(), 1);
    // With both asleep, the collision pass leaves the contact before testing its boxes, so it
    // still reads as touching at a distance of 10.
    a->SetAwake(false);
    b->SetAwake(false);
    b->SetTransform(b2Vec2(10.0f, 0.0f), 0.0f);
    const int preSolves = listener.preSolves;

    world.m_contactManager.Collide(false);
    EXPECT_EQ(world.GetContactCount(), 1);
    EXPECT_TRUE(world.GetContactList()->IsTouching());
    EXPECT_EQ(listener.preSolves, preSolves);

    // Once one wakes the boxes are tested and the contact goes, with its end.
    b->SetAwake(true);
    world.m_contactManager.Collide(false);
    EXPECT_EQ(world.GetContactCount(), 0);
    EXPECT_EQ(listener.ends, 1);
}

TEST(SolverContactManager, FlaggedOnlyPassVisitsNewAndFilterFlaggedContacts)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    TestListener listener;
    world.SetContactListener(&listener);
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    AddCircle(a, 0.5f);
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(0.9f, 0.0f));
    b2Fixture* fb = AddCircle(b, 0.5f);
    world.m_contactManager.FindNewContacts();
    b2ContactManager& cm = world.m_contactManager;

    // Passing true limits the pass to contacts carrying the new or filter flag, and a visit clears
    // the flag; so the second call finds nothing to do, while false visits the contact without a
    // flag.
    cm.Collide(true);
    EXPECT_EQ(listener.preSolves, 1);
    EXPECT_EQ(world.GetContactList()->m_flags & b2Contact::e_newContactFlag, 0u);
    cm.Collide(true);
    EXPECT_EQ(listener.preSolves, 1);
    cm.Collide(false);
    EXPECT_EQ(listener.preSolves, 2);

    world.GetContactList()->FlagForFiltering();
    cm.Collide(true);
    EXPECT_EQ(listener.preSolves, 3);
    EXPECT_EQ(world.GetContactList()->m_flags & b2Contact::e_filterFlag, 0u);

    // Refiltering against a filter that now says no destroys the contact.
    fb->m_filter.groupIndex = -1;
    // Writing the filters alone flags nothing; Refilter marks the contacts of fb, and the next
    // pass asks the filter again. A shared group of -1 makes it refuse.
    a->GetFixtureList()->m_filter.groupIndex = -1;
    fb->Refilter();
    cm.Collide(true);
    EXPECT_EQ(world.GetContactCount(), 0);
    EXPECT_EQ(listener.ends, 1);
}

TEST(SolverContactManager, DestroyEndsTouchingContactsAndWakesOnPointsUnlessSensor)
{
    struct Row
    {
        bool sensor;
        bool touching;
        bool wakes;
        int ends;
    };
    // Waking depends on manifold points, the end call on touching, so a sensor pair gets an end
    // but wakes nobody. The last row's circles are 1.05 apart, beyond their summed radii of 1, yet
    // the padded broad-phase boxes still meet and give a contact.
    const Row rows[] = {
        {false, true, true, 1},
        {true, true, false, 1},
        {false, false, false, 0},
    };
    for (const Row& row : rows)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        TestListener listener;
        world.SetContactListener(&listener);
        b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
        AddCircle(a, 0.5f, 1.0f, 0.6f, 0.0f, row.sensor);
        b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(row.touching ? 0.9f : 1.05f, 0.0f));
        AddCircle(b, 0.5f);
        world.Step(0.0f, 8, 3);
        ASSERT_EQ(world.GetContactCount(), 1);
        ASSERT_EQ(world.GetContactList()->IsTouching(), row.touching);
        a->SetAwake(false);
        b->SetAwake(false);
        world.m_contactManager.Destroy(world.GetContactList());
        EXPECT_EQ(world.GetContactCount(), 0);
        EXPECT_EQ(listener.ends, row.ends);
        EXPECT_EQ(a->IsAwake(), row.wakes);
        EXPECT_EQ(b->IsAwake(), row.wakes);
        EXPECT_EQ(a->GetContactList(), nullptr);
        EXPECT_EQ(b->GetContactList(), nullptr);
    }
}

TEST(SolverContactManager, ContactListsStayLinkedNewestFirst)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* hub = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    AddCircle(hub, 1.0f);
    std::vector<b2Body*> spokes;
    for (int i = 0; i < 5; ++i)
    {
        const float angle = 1.2f * static_cast<float>(i);
        // Each spoke reaches in to 1.2 - 0.3 = 0.9 from the hub's centre, inside its radius of 1,
        // while neighbouring spokes lie 1.35 or more apart, too far to pair with each other: five
        // contacts, all with the hub.
        b2Body* s = MakeBody(&world, b2_dynamicBody, b2Vec2(1.2f * std::cos(angle), 1.2f * std::sin(angle)));
        AddCircle(s, 0.3f);
        spokes.push_back(s);
    }
    world.Step(0.0f, 8, 3);
    ASSERT_EQ(world.GetContactCount(), 5);
    // Destroying a body destroys its contacts, so each call unlinks one from both the hub's list
    // and the world's.
    world.DestroyBody(spokes[2]);
    world.DestroyBody(spokes[0]);
    int count = 0;
    b2ContactEdge* prev = nullptr;
    for (b2ContactEdge* e = hub->GetContactList(); e; e = e->next)
    {
        // Walking forward while comparing prev catches a removal that repaired only one direction.
        EXPECT_EQ(e->prev, prev);
        EXPECT_NE(e->other, spokes[2]);
        EXPECT_NE(e->other, spokes[0]);
        prev = e;
        ++count;
    }
    EXPECT_EQ(count, 3);
    EXPECT_EQ(world.GetContactCount(), 3);
    const b2Contact* p = nullptr;
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
    {
        EXPECT_EQ(c->m_prev, p);
        p = c;
    }
}
} // namespace worldtest
