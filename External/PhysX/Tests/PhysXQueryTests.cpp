// Overlaps and sweeps of random shapes in a random field: a thread's
// queries reuse what they keep between calls, so the answers of a long
// run on one thread, of several threads at once and of a thread that makes
// only one query must all be the same, bit for bit.
#include "External/PhysX/PxBulletInternal.h"
#include "External/PhysX/PxSceneQuery.h"
#include "External/PhysX/Tests/PhysXLayerWorld.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

namespace physxtest
{
namespace
{
using physx::PxGeometryHolder;
using physx::PxQuat;
using physx::PxTransform;
using physx::PxVec3;

struct RandomQuery
{
    bool sweep = false;
    PxGeometryHolder geometry;
    PxTransform pose;
    PxVec3 dir;
    physx::PxReal distance = 0.0f;
};

// What a query found: the shapes it touched, in order, and for sweeps each
// touch's distance, position and normal.
struct QueryAnswer
{
    std::vector<const physx::PxShape*> shapes;
    std::vector<float> values;
    bool operator==(const QueryAnswer& o) const
    {
        return shapes == o.shapes && values.size() == o.values.size() &&
               (values.empty() || std::memcmp(values.data(), o.values.data(), values.size() * sizeof(float)) == 0);
    }
};

PxQuat RandomRotation(std::mt19937& random)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    const PxQuat q(n(random), n(random), n(random), n(random));
    const float length = std::sqrt(q.magnitudeSquared());
    return PxQuat(q.x / length, q.y / length, q.z / length, q.w / length);
}

PxGeometryHolder RandomPrimitive(std::mt19937& random)
{
    std::uniform_real_distribution<float> size(0.2f, 1.4f);
    switch (std::uniform_int_distribution<int>(0, 2)(random))
    {
    case 0: return PxGeometryHolder(physx::PxBoxGeometry(size(random), size(random), size(random)));
    case 1: return PxGeometryHolder(physx::PxSphereGeometry(size(random)));
    default: return PxGeometryHolder(physx::PxCapsuleGeometry(size(random) * 0.6f, size(random)));
    }
}

std::vector<RandomQuery> RandomQueries(std::mt19937& random, int count)
{
    std::uniform_real_distribution<float> at(-7.0f, 7.0f);
    std::normal_distribution<float> n(0.0f, 1.0f);
    std::vector<RandomQuery> out;
    for (int i = 0; i < count; ++i)
    {
        RandomQuery q;
        q.sweep = i % 2 == 1;
        q.geometry = RandomPrimitive(random);
        q.pose = PxTransform(PxVec3(at(random), at(random), at(random)), RandomRotation(random));
        q.dir = PxVec3(n(random), n(random), n(random)).getNormalized();
        q.distance = std::uniform_real_distribution<float>(0.0f, 12.0f)(random);
        out.push_back(q);
    }
    return out;
}

QueryAnswer Ask(const physx::PxScene& scene, const RandomQuery& q)
{
    QueryAnswer answer;
    const physx::PxQueryFilterData touchAll(physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC | physx::PxQueryFlag::eNO_BLOCK);
    if (!q.sweep)
    {
        physx::PxOverlapHit touches[64];
        physx::PxOverlapBuffer hits(touches, 64);
        physx::PxSceneOverlap(scene, q.geometry.any(), q.pose, hits, touchAll, nullptr);
        for (physx::PxU32 i = 0; i < hits.nbTouches; ++i)
            answer.shapes.push_back(touches[i].shape);
        return answer;
    }
    physx::PxSweepHit touches[64];
    physx::PxSweepBuffer hits(touches, 64);
    physx::PxSceneSweep(scene, q.geometry.any(), q.pose, q.dir, q.distance, hits, physx::PxHitFlag::eDEFAULT, touchAll, nullptr, 0.0f);
    for (physx::PxU32 i = 0; i < hits.nbTouches; ++i)
    {
        const physx::PxSweepHit& h = touches[i];
        answer.shapes.push_back(h.shape);
        answer.values.insert(answer.values.end(),
                             {h.distance, h.position.x, h.position.y, h.position.z, h.normal.x, h.normal.y, h.normal.z});
    }
    return answer;
}

class PhysXSceneQueries : public LayerWorld
{
protected:
    // 60 actors of boxes, spheres, capsules and hulls, static and dynamic,
    // never stepped; then the queries' answers, each on a thread of its own
    // that makes no other query.
    void MakeField()
    {
        std::mt19937 random(20261230);
        std::uniform_real_distribution<float> at(-6.0f, 6.0f);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::vector<PxVec3> cloud;
        for (int i = 0; i < 14; ++i)
            cloud.emplace_back(unit(random), unit(random), unit(random));
        physx::PxConvexMeshDesc desc;
        desc.points.data = cloud.data();
        desc.points.count = static_cast<physx::PxU32>(cloud.size());
        desc.points.stride = sizeof(PxVec3);
        desc.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
        physx::PxDefaultMemoryOutputStream out;
        ASSERT_TRUE(cooking->cookConvexMesh(desc, out));
        physx::PxDefaultMemoryInputData in(out.getData(), out.getSize());
        mHull = physics->createConvexMesh(in);
        ASSERT_NE(mHull, nullptr);
        for (int i = 0; i < 60; ++i)
        {
            const PxTransform pose(PxVec3(at(random), at(random), at(random)), RandomRotation(random));
            physx::PxRigidActor* actor = i % 3 == 0 ? static_cast<physx::PxRigidActor*>(physics->createRigidDynamic(pose))
                                                    : static_cast<physx::PxRigidActor*>(physics->createRigidStatic(pose));
            if (i % 5 == 4)
                actor->createShape(physx::PxConvexMeshGeometry(mHull), *material);
            else
                actor->createShape(RandomPrimitive(random).any(), *material);
            scene->addActor(*actor);
            actors.push_back(actor);
        }
        mQueries = RandomQueries(random, 160);
        for (const RandomQuery& q : mQueries)
        {
            QueryAnswer answer;
            std::thread alone([&] { answer = Ask(*scene, q); });
            alone.join();
            mExpected.push_back(answer);
        }
    }

    void TearDown() override
    {
        for (physx::PxActor* a : actors)
            a->release();
        actors.clear();
        if (mHull != nullptr)
            mHull->release();
        LayerWorld::TearDown();
    }

    physx::PxConvexMesh* mHull = nullptr;
    std::vector<RandomQuery> mQueries;
    std::vector<QueryAnswer> mExpected;
};

TEST_F(PhysXSceneQueries, OneThreadsLongRunAnswersAsAFreshThreadForEachQuery)
{
    MakeField();
    size_t touched = 0, empty = 0, swept = 0;
    for (const QueryAnswer& a : mExpected)
    {
        touched += a.shapes.size();
        empty += a.shapes.empty() ? 1 : 0;
        swept += a.values.empty() ? 0 : 1;
    }
    // The field is dense enough for most mQueries to meet something, and
    // sparse enough for some to meet nothing.
    ASSERT_GT(touched, 100u);
    ASSERT_GT(empty, 5u);
    ASSERT_GT(swept, 20u);
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < mQueries.size(); ++i)
            EXPECT_TRUE(Ask(*scene, mQueries[i]) == mExpected[i]) << "query " << i << ", round " << round;
}

using PhysXSceneQueryThreads = PhysXSceneQueries;

TEST_F(PhysXSceneQueryThreads, QueriesFromSeveralThreadsAtOnceAnswerAsAFreshThread)
{
    MakeField();
    constexpr size_t kThreads = 4;
    std::vector<std::vector<QueryAnswer>> got(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread starts elsewhere in the list, so different
            // mQueries run side by side.
            for (size_t k = 0; k < mQueries.size(); ++k)
                got[t].push_back(Ask(*scene, mQueries[(k + t * 37) % mQueries.size()]));
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t t = 0; t < kThreads; ++t)
        for (size_t k = 0; k < mQueries.size(); ++k)
        {
            const size_t i = (k + t * 37) % mQueries.size();
            EXPECT_TRUE(got[t][k] == mExpected[i]) << "thread " << t << ", query " << i;
        }
}

// A sweep's answer, touches and block alike, from either candidate search.
QueryAnswer SweepAnswer(const physx::PxScene& scene, const RandomQuery& q, const physx::PxQueryFilterData& filter, bool overCastBox)
{
    physx::PxSweepHit touches[64];
    physx::PxSweepBuffer hits(touches, 64);
    if (overCastBox)
        physx::PxSceneSweepOverCastBox(scene, q.geometry.any(), q.pose, q.dir, q.distance, hits, physx::PxHitFlag::eDEFAULT, filter,
                                       nullptr);
    else
        physx::PxSceneSweep(scene, q.geometry.any(), q.pose, q.dir, q.distance, hits, physx::PxHitFlag::eDEFAULT, filter, nullptr, 0.0f);
    QueryAnswer answer;
    auto add = [&](const physx::PxSweepHit& h) {
        answer.shapes.push_back(h.shape);
        answer.values.insert(answer.values.end(),
                             {h.distance, h.position.x, h.position.y, h.position.z, h.normal.x, h.normal.y, h.normal.z});
    };
    for (physx::PxU32 i = 0; i < hits.nbTouches; ++i)
        add(touches[i]);
    answer.values.push_back(hits.hasBlock ? 1.0f : 0.0f);
    if (hits.hasBlock)
        add(hits.block);
    return answer;
}

using PhysXSweepCandidates = PhysXSceneQueries;

// Sweeps look only at the objects their shape's box passes on its way;
// they answer exactly as when every object in the box around the whole
// cast is tried, for touches, the closest block, and casts along an axis.
TEST_F(PhysXSweepCandidates, AlongTheCastAnswerAsOverTheWholeCastsBox)
{
    MakeField();
    std::mt19937 random(7103);
    std::vector<RandomQuery> sweeps = RandomQueries(random, 600);
    const PxVec3 axes[] = {PxVec3(1, 0, 0), PxVec3(0, -1, 0), PxVec3(0, 0, 1)};
    for (size_t i = 0; i < sweeps.size(); ++i)
    {
        if (i % 5 == 0)
            sweeps[i].dir = axes[i / 5 % 3];
        if (i % 7 == 0)
            sweeps[i].distance = 0.0f;
    }
    const physx::PxQueryFilterData touchAll(physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC | physx::PxQueryFlag::eNO_BLOCK);
    const physx::PxQueryFilterData blocks(physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC);
    size_t touched = 0, blocked = 0;
    for (size_t i = 0; i < sweeps.size(); ++i)
        for (const physx::PxQueryFilterData& filter : {touchAll, blocks})
        {
            const QueryAnswer plain = SweepAnswer(*scene, sweeps[i], filter, true);
            EXPECT_TRUE(SweepAnswer(*scene, sweeps[i], filter, false) == plain) << "sweep " << i;
            (filter.flags & physx::PxQueryFlag::eNO_BLOCK ? touched : blocked) += plain.shapes.empty() ? 0 : 1;
        }
    // Most sweeps meet something, under either filter.
    EXPECT_GT(touched, 300u);
    EXPECT_GT(blocked, 300u);
}

btTransform ToBullet(const PxTransform& pose)
{
    return btTransform(btQuaternion(pose.q.x, pose.q.y, pose.q.z, pose.q.w), btVector3(pose.p.x, pose.p.y, pose.p.z));
}

// Whether a query shape and a box without rounded edges touch, by the
// solver's general contact test.
bool SolverSaysShapeTouchesBox(btCollisionWorld& world, btCollisionShape& query, const btTransform& pose, const PxVec3& half,
                               const PxTransform& boxPose)
{
    btBoxShape box(btVector3(half.x, half.y, half.z));
    box.setMargin(0.0f);
    btCollisionObject a, b;
    a.setCollisionShape(&query);
    a.setWorldTransform(pose);
    b.setCollisionShape(&box);
    b.setWorldTransform(ToBullet(boxPose));
    struct Touch : btCollisionWorld::ContactResultCallback
    {
        bool found = false;
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*, int,
                                 int) override
        {
            found = found || cp.getDistance() <= 0.0f;
            return 0;
        }
    } touch;
    world.contactPairTest(&a, &b, touch);
    return touch.found;
}

bool SolverSaysTouch(btCollisionWorld& world, const PxVec3& centre, float radius, const PxVec3& half, const PxTransform& boxPose)
{
    btSphereShape sphere(radius);
    return SolverSaysShapeTouchesBox(world, sphere, btTransform(btQuaternion::getIdentity(), btVector3(centre.x, centre.y, centre.z)), half,
                                     boxPose);
}

// A field of turned boxes, dynamic and static by turns, two in three on an
// offset shape pose; with twoOnSome every third actor holds two boxes.
class BoxField : public LayerWorld
{
protected:
    struct Box
    {
        const physx::PxShape* shape;
        PxVec3 half;
    };

    std::vector<Box> AddBoxes(std::mt19937& random, int count, bool twoOnSome)
    {
        std::uniform_real_distribution<float> at(-5.0f, 5.0f);
        std::uniform_real_distribution<float> size(0.1f, 1.5f);
        std::vector<Box> boxes;
        for (int i = 0; i < count; ++i)
        {
            const PxTransform pose(PxVec3(at(random), at(random), at(random)), RandomRotation(random));
            physx::PxRigidActor* actor = i % 2 == 0 ? static_cast<physx::PxRigidActor*>(physics->createRigidDynamic(pose))
                                                    : static_cast<physx::PxRigidActor*>(physics->createRigidStatic(pose));
            for (int s = 0; s < (twoOnSome ? 1 + i % 3 / 2 : 1); ++s)
            {
                const PxVec3 half(size(random), size(random), size(random));
                physx::PxShape* shape = actor->createShape(physx::PxBoxGeometry(half), *material);
                if (i % 3 != 0)
                    shape->setLocalPose(PxTransform(PxVec3(at(random), at(random), at(random)) * 0.3f, RandomRotation(random)));
                boxes.push_back({shape, half});
            }
            scene->addActor(*actor);
            actors.push_back(actor);
        }
        return boxes;
    }
};

using PhysXSphereBoxOverlaps = BoxField;

// Spheres in a field of turned boxes, some on an offset shape pose, some
// with two boxes on one actor: the scene's overlap finds the boxes the
// solver's contact test finds, no more, no fewer.
TEST_F(PhysXSphereBoxOverlaps, TouchTheBoxesTheSolversContactTestTouches)
{
    std::mt19937 random(4021);
    std::uniform_real_distribution<float> at(-5.0f, 5.0f);
    const std::vector<Box> boxes = AddBoxes(random, 50, true);
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher solverDispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&solverDispatcher, &broadphase, &configuration);
    const physx::PxQueryFilterData touchAll(physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC | physx::PxQueryFlag::eNO_BLOCK);
    size_t touched = 0, inside = 0, missed = 0;
    for (int q = 0; q < 600; ++q)
    {
        const PxVec3 centre(at(random), at(random), at(random));
        const float radius = std::uniform_real_distribution<float>(0.05f, 1.6f)(random);
        physx::PxOverlapHit hits[64];
        physx::PxOverlapBuffer buffer(hits, 64);
        physx::PxSceneOverlap(*scene, physx::PxSphereGeometry(radius), PxTransform(centre, RandomRotation(random)), buffer, touchAll,
                              nullptr);
        std::vector<const physx::PxShape*> got;
        for (physx::PxU32 i = 0; i < buffer.nbTouches; ++i)
            got.push_back(hits[i].shape);
        std::vector<const physx::PxShape*> expected;
        for (const Box& box : boxes)
        {
            const PxTransform boxPose = box.shape->getActor()->getGlobalPose() * box.shape->getLocalPose();
            if (SolverSaysTouch(world, centre, radius, box.half, boxPose))
                expected.push_back(box.shape);
            const PxVec3 local = boxPose.transformInv(centre);
            inside += std::abs(local.x) < box.half.x && std::abs(local.y) < box.half.y && std::abs(local.z) < box.half.z ? 1 : 0;
        }
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << "query " << q;
        touched += expected.size();
        missed += expected.empty() ? 1 : 0;
    }
    // Touches, misses and centres inside a box all come up.
    EXPECT_GT(touched, 300u);
    EXPECT_GT(missed, 50u);
    EXPECT_GT(inside, 20u);
}
// Whether a capsule along its pose's x axis and a box touch, by the solver.
bool SolverSaysCapsuleTouches(btCollisionWorld& world, const PxTransform& pose, float radius, float halfHeight, const PxVec3& half,
                              const PxTransform& boxPose)
{
    btCapsuleShapeX capsule(radius, 2.0f * halfHeight);
    return SolverSaysShapeTouchesBox(world, capsule, ToBullet(pose), half, boxPose);
}

using PhysXCapsuleBoxOverlaps = BoxField;

// Capsules anywhere in a field of turned boxes, and capsules laid along a
// box's face at their radius from it, a little nearer or farther: the
// scene's overlap (and so the check a sweep makes where it starts) finds
// the boxes the solver's contact test finds, no more, no fewer.
TEST_F(PhysXCapsuleBoxOverlaps, TouchTheBoxesTheSolversContactTestTouches)
{
    std::mt19937 random(5113);
    std::uniform_real_distribution<float> at(-5.0f, 5.0f);
    const std::vector<Box> boxes = AddBoxes(random, 40, false);
    struct Capsule
    {
        PxTransform pose;
        float radius;
        float halfHeight;
    };
    std::vector<Capsule> capsules;
    for (int q = 0; q < 600; ++q)
        capsules.push_back({PxTransform(PxVec3(at(random), at(random), at(random)), RandomRotation(random)),
                            std::uniform_real_distribution<float>(0.05f, 1.2f)(random),
                            std::uniform_real_distribution<float>(0.0f, 2.0f)(random)});
    // Along a face (the capsule's axis turned into the face's plane), at the
    // radius plus these fractions of it.
    const float offsets[] = {-1e-2f, -1e-3f, -1e-4f, -1e-5f, 0.0f, 1e-5f, 1e-4f, 1e-3f, 1e-2f};
    for (int q = 0; q < 40; ++q)
    {
        const Box& box = boxes[size_t(q) % boxes.size()];
        const PxTransform boxPose = box.shape->getActor()->getGlobalPose() * box.shape->getLocalPose();
        const float radius = std::uniform_real_distribution<float>(0.05f, 1.0f)(random);
        const float halfHeight = std::uniform_real_distribution<float>(0.0f, 0.5f)(random) * box.half.y;
        const float across = std::uniform_real_distribution<float>(-0.5f, 0.5f)(random);
        // Face +x of the box, the capsule's axis along the box's y.
        const PxQuat alongY(1.57079633f, PxVec3(0, 0, 1));
        for (const float offset : offsets)
        {
            const PxVec3 local(box.half.x + radius * (1.0f + offset), 0.0f, across * box.half.z);
            capsules.push_back({boxPose * PxTransform(local, alongY), radius, halfHeight});
        }
    }
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher solverDispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&solverDispatcher, &broadphase, &configuration);
    const physx::PxQueryFilterData touchAll(physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC | physx::PxQueryFlag::eNO_BLOCK);
    size_t touched = 0, missed = 0, throughBox = 0;
    for (size_t q = 0; q < capsules.size(); ++q)
    {
        const Capsule& c = capsules[q];
        physx::PxOverlapHit hits[64];
        physx::PxOverlapBuffer buffer(hits, 64);
        physx::PxSceneOverlap(*scene, physx::PxCapsuleGeometry(c.radius, c.halfHeight), c.pose, buffer, touchAll, nullptr);
        std::vector<const physx::PxShape*> got;
        for (physx::PxU32 i = 0; i < buffer.nbTouches; ++i)
            got.push_back(hits[i].shape);
        std::vector<const physx::PxShape*> expected;
        for (const Box& box : boxes)
        {
            const PxTransform boxPose = box.shape->getActor()->getGlobalPose() * box.shape->getLocalPose();
            if (SolverSaysCapsuleTouches(world, c.pose, c.radius, c.halfHeight, box.half, boxPose))
                expected.push_back(box.shape);
            const PxVec3 centre = boxPose.transformInv(c.pose.p);
            throughBox += std::abs(centre.x) < box.half.x && std::abs(centre.y) < box.half.y && std::abs(centre.z) < box.half.z ? 1 : 0;
        }
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << "capsule " << q;
        touched += expected.size();
        missed += expected.empty() ? 1 : 0;
    }
    // Touches, misses and capsules through a box all come up.
    EXPECT_GT(touched, 300u);
    EXPECT_GT(missed, 50u);
    EXPECT_GT(throughBox, 20u);
}
// The leaves a ray meets in one broadphase tree, from the scene's walk and
// from the tree's own rayTestInternal.
struct TreeRay
{
    btVector3 from, inverse, lo, hi;
    unsigned int signs[3];
    btScalar length;
};

std::vector<const btCollisionObject*> ScenesWalk(const btDbvt& tree, const TreeRay& r)
{
    physx::PxInlineArray<const btCollisionObject*, 16> met;
    physx::PxTreeRayWalk(tree, r.from, r.inverse, r.signs, r.length, r.lo, r.hi, met);
    return std::vector<const btCollisionObject*>(met.begin(), met.end());
}

std::vector<const btCollisionObject*> TreesOwnWalk(btDbvt& tree, const TreeRay& r)
{
    struct Collect : btDbvt::ICollide
    {
        std::vector<const btCollisionObject*> met;
        void Process(const btDbvtNode* leaf) override
        {
            met.push_back(static_cast<const btCollisionObject*>(static_cast<const btBroadphaseProxy*>(leaf->data)->m_clientObject));
        }
    } collect;
    btAlignedObjectArray<const btDbvtNode*> stack;
    unsigned int signs[3] = {r.signs[0], r.signs[1], r.signs[2]};
    tree.rayTestInternal(tree.m_root, r.from, r.from, r.inverse, signs, r.length, r.lo, r.hi, stack, collect);
    return collect.met;
}

// Rays with boxes of their own, at random and along axes, through a field
// of random boxes and through a tree of nested boxes deeper than the walk's
// stack in place: the scene's walk meets the leaves the tree's own walk
// meets, in its order.
TEST(PhysXTreeRayWalk, MeetsTheLeavesTheTreesOwnWalkMeetsInItsOrder)
{
    std::mt19937 random(9127);
    std::uniform_real_distribution<float> at(-10.0f, 10.0f);
    std::uniform_real_distribution<float> size(0.05f, 2.0f);
    std::normal_distribution<float> n(0.0f, 1.0f);
    std::vector<btBroadphaseProxy> proxies(600);
    btDbvt field, nested;
    for (size_t i = 0; i < 400; ++i)
    {
        proxies[i].m_clientObject = &proxies[i];
        const btVector3 c(at(random), at(random), at(random)), h(size(random), size(random), size(random));
        field.insert(btDbvtVolume::FromMM(c - h, c + h), &proxies[i]);
    }
    for (size_t i = 400; i < proxies.size(); ++i)
    {
        proxies[i].m_clientObject = &proxies[i];
        const btScalar h = btScalar(i - 399) * 0.05f;
        nested.insert(btDbvtVolume::FromMM(btVector3(-h, -h, -h), btVector3(h, h, h * 2.0f)), &proxies[i]);
    }
    ASSERT_GT(btDbvt::maxdepth(nested.m_root), 130);
    size_t met = 0, missed = 0;
    for (int q = 0; q < 800; ++q)
    {
        btVector3 dir(n(random), n(random), n(random));
        if (q % 5 == 0)
            dir = btVector3(0, 0, 0), dir[q / 5 % 3] = q % 2 == 0 ? 1.0f : -1.0f;
        dir.normalize();
        TreeRay r;
        r.from = btVector3(at(random), at(random), at(random));
        for (int i = 0; i < 3; ++i)
        {
            r.inverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
            r.signs[i] = r.inverse[i] < btScalar(0);
        }
        r.length = std::uniform_real_distribution<float>(0.0f, 25.0f)(random);
        const btScalar grow = q % 3 == 0 ? 0.0f : size(random);
        r.lo = -btVector3(grow, grow, grow);
        r.hi = btVector3(grow, grow, grow);
        for (btDbvt* tree : {&field, &nested})
        {
            const std::vector<const btCollisionObject*> expected = TreesOwnWalk(*tree, r);
            EXPECT_EQ(ScenesWalk(*tree, r), expected) << "ray " << q;
            (expected.empty() ? missed : met) += 1;
        }
    }
    // Rays that meet many leaves (the nested tree) and none both come up.
    EXPECT_GT(met, 800u);
    EXPECT_GT(missed, 100u);
    field.clear();
    nested.clear();
}
} // namespace
} // namespace physxtest
