#pragma once
// Private to the physics layer: the solver objects behind the public ones,
// and the layer's access to their private parts.
#include "External/PhysX/PxCooking.h"
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxGeometry.h"
#include "External/PhysX/PxJoints.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "External/PhysX/PxSceneQuery.h"
#include "External/PhysX/PxTask.h"

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace physx
{
inline btVector3 ToBt(const PxVec3& v) { return {v.x, v.y, v.z}; }
inline PxVec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const PxQuat& q) { return {q.x, q.y, q.z, q.w}; }
inline PxQuat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform ToBt(const PxTransform& t) { return btTransform(ToBt(t.q), ToBt(t.p)); }
inline PxTransform FromBt(const btTransform& t) { return PxTransform(FromBt(t.getOrigin()), FromBt(t.getRotation())); }

// Reports through the foundation in use (nothing without one).
void PxReportError(PxErrorCode::Enum code, const char* file, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;

// What a solver collision object stands for: the solid part of an actor
// (shape null) or one trigger shape.
struct PxObjectTag
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
};

struct PxPairDecision
{
    bool accepted = false;
    PxPairFlags flags = 0;
};

// A shape this one was paired with in its scene, and the shader's verdict
// on the pair while it holds (both shapes keep a copy).
struct PxPartner
{
    const PxShape* other = nullptr;
    bool decided = false;
    PxPairDecision decision;
};

// Solver objects that live inside the block of their public object are only
// destroyed; the others are deleted. Saves an allocation per actor and per
// primitive or hull shape.
struct PxSolverDelete
{
    bool inPlace = false;
    PxSolverDelete() = default;
    explicit PxSolverDelete(bool placed) : inPlace(placed) {}
    template<class T>
    PxSolverDelete(const std::default_delete<T>&)
    {
    }
    template<class T>
    void operator()(T* p) const
    {
        if (inPlace)
            p->~T();
        else
            delete p;
    }
};
template<class T>
using PxSolverPtr = std::unique_ptr<T, PxSolverDelete>;

// Room for the solver shapes a shape block holds itself.
inline constexpr size_t kPxInlineShapeSize =
    std::max({sizeof(btBoxShape), sizeof(btSphereShape), sizeof(btCapsuleShapeX), sizeof(btConvexHullShape)});

struct PxBulletShape
{
    PxSolverPtr<btCollisionShape> shape;
    // height fields: the scaled samples the shape reads, each cell's split
    // (1: from (x, z) to (x + 1, z + 1)), and the shift from the solver's
    // centred grid to the corner origin
    std::vector<btScalar> heights;
    std::vector<PxU8> cellSplits;
    btVector3 offset{0, 0, 0};
    // trigger shapes: their own object, with no contact response
    std::unique_ptr<btCollisionObject> triggerObject;
    PxObjectTag triggerTag;
    // every shape this one was ever paired with in its scene, until forgotten
    PxInlineArray<PxPartner, 4> partners;
    // the allocation this lives in, with its shape
    void* block = nullptr;
    // where a shape block's own solver shape is built, when it fits
    alignas(16) unsigned char inlineShape[kPxInlineShapeSize];
};

struct PxBulletActor
{
    PxSolverPtr<btCollisionObject> object; // a btRigidBody for dynamics, in the actor's block
    std::unique_ptr<btCompoundShape> compound;
    btEmptyShape empty;
    PxObjectTag tag;
    // calls refused for values that are not finite
    PxU32 refusedCalls = 0;
    // between beginShapeBatch and endShapeBatch, and whether a rebuild waits
    bool shapeBatch = false;
    bool rebuildPending = false;
    // dynamics
    PxReal mass = 1.0f;
    PxVec3 inertia{1.0f, 1.0f, 1.0f};
    PxTransform cmassLocal;
    bool hasTarget = false;
    PxTransform target;
    PxReal sleepThreshold = 0.005f;
    PxReal wakeCounter = 0.4f;
    PxReal maxAngularVelocity = 7.0f;
    PxReal maxDepenetrationVelocity = 1e32f;
    PxU32 positionIterations = 4;
    // place in its scene's actor list
    size_t sceneIndex = 0;
    PxU32 velocityIterations = 1;
    PxReal linearDamping = 0.0f;
    PxReal angularDamping = 0.05f;
    // the allocation this lives in, with its actor
    void* block = nullptr;
};

struct PxBulletConvex
{
    std::vector<btVector3> points;
};

struct PxBulletTriangles
{
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    std::vector<btScalar> vertices;
    std::vector<int> indices;
};

// A pair of shapes in a step: ordered by address so that both orders meet.
using PxShapePairKey = std::pair<const PxShape*, const PxShape*>;
inline PxShapePairKey MakePairKey(const PxShape* a, const PxShape* b) { return a < b ? PxShapePairKey(a, b) : PxShapePairKey(b, a); }

struct PxTouch
{
    PxShape* shapes[2] = {nullptr, nullptr};
    PxRigidActor* actors[2] = {nullptr, nullptr};
    std::vector<PxContactPairPoint> points;
    bool hasImpulses = false;
    PxPairFlags flags = 0;
    PxU32 removedFlags = 0;
    // which side is a trigger shape, or -1
    int triggerIndex = -1;
};

class PxBulletStepTask;

struct PxBulletScene
{
    PxScene* owner = nullptr;
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::unique_ptr<btOverlapFilterCallback> filter;
    std::unique_ptr<PxBulletStepTask> stepTask;

    PxSimulationFilterShader shader = nullptr;
    std::vector<PxU8> shaderData;
    PxSimulationEventCallback* callback = nullptr;
    PxCpuDispatcher* cpuDispatcher = nullptr;

    std::vector<PxActor*> actors;
    std::map<PxShapePairKey, PxTouch> touching;
    // pairs of removed shapes, reported lost by the next fetchResults
    std::vector<PxTouch> removedTouches;
    // shapes forgotten since the last fetchResults
    std::unordered_set<const PxShape*> removedShapes;

    // Queries read under it, shared; the step and the writes that prepare
    // it hold it alone, so a query from another thread waits for them.
    std::shared_mutex queryMutex;
    std::mutex stepMutex;
    std::condition_variable stepDone;
    bool stepping = false;
    bool stepFinished = false;
    PxReal stepTime = 0.0f;
};

// The layer's way into the private parts of the public objects.
struct PxLayerAccess
{
    static PxMaterial* NewMaterial() { return new PxMaterial(); }
    static void DeleteMaterial(PxMaterial* m) { delete m; }
    // An object and its solver side share one allocation.
    struct ShapeBlock
    {
        PxShape shape;
        PxBulletShape bullet;
    };
    struct StaticBlock
    {
        PxRigidStatic actor;
        PxBulletActor bullet;
        alignas(16) unsigned char object[sizeof(btCollisionObject)];
    };
    struct DynamicBlock
    {
        PxRigidDynamic actor;
        PxBulletActor bullet;
        alignas(16) unsigned char object[sizeof(btRigidBody)];
    };
    // Where the actor's solver object is built.
    static void* ObjectStorage(PxActor& a)
    {
        if (a.getType() == PxActorType::eRIGID_DYNAMIC)
            return static_cast<DynamicBlock*>(a.mBullet->block)->object;
        return static_cast<StaticBlock*>(a.mBullet->block)->object;
    }
    static PxShape* NewShape()
    {
        auto* b = new ShapeBlock();
        b->bullet.block = b;
        b->shape.mBullet = &b->bullet;
        return &b->shape;
    }
    static void DeleteShape(PxShape* s) { delete static_cast<ShapeBlock*>(s->mBullet->block); }
    static PxRigidStatic* NewStatic()
    {
        auto* b = new StaticBlock();
        b->bullet.block = b;
        b->actor.mBullet = &b->bullet;
        return &b->actor;
    }
    static PxRigidDynamic* NewDynamic()
    {
        auto* b = new DynamicBlock();
        b->bullet.block = b;
        b->actor.mBullet = &b->bullet;
        return &b->actor;
    }
    static void DeleteActor(PxActor* a)
    {
        if (a->getType() == PxActorType::eRIGID_DYNAMIC)
            delete static_cast<DynamicBlock*>(a->mBullet->block);
        else
            delete static_cast<StaticBlock*>(a->mBullet->block);
    }
    static PxConvexMesh* NewConvex() { return new PxConvexMesh(); }
    static void DeleteConvex(PxConvexMesh* m) { delete m; }
    static PxTriangleMesh* NewTriangles() { return new PxTriangleMesh(); }
    static void DeleteTriangles(PxTriangleMesh* m) { delete m; }
    static PxHeightField* NewHeightField() { return new PxHeightField(); }
    static void DeleteHeightField(PxHeightField* h) { delete h; }
    static PxScene* NewScene() { return new PxScene(); }
    static void DeleteScene(PxScene* s) { delete s; }
    static PxPhysics* NewPhysics(PxFoundation& f, const PxTolerancesScale& s) { return new PxPhysics(f, s); }
    static void DeletePhysics(PxPhysics* p) { delete p; }
    static PxCooking* NewCooking(PxFoundation& f, const PxCookingParams& p) { return new PxCooking(f, p); }
    static void DeleteCooking(PxCooking* c) { delete c; }

    static PxBulletShape*& Bullet(PxShape& s) { return s.mBullet; }
    static PxBulletActor*& Bullet(PxActor& a) { return a.mBullet; }
    static PxBulletScene*& Bullet(PxScene& s) { return s.mBullet; }
    static PxBulletConvex*& Bullet(PxConvexMesh& m) { return m.mBullet; }
    static PxBulletTriangles*& Bullet(PxTriangleMesh& m) { return m.mBullet; }

    static PxRigidActor*& Actor(PxShape& s) { return s.mActor; }
    static PxInlineArray<PxShape*, 1>& Shapes(PxRigidActor& a) { return a.mShapes; }
    static PxScene*& Scene(PxActor& a) { return a.mScene; }
    static PxPhysics*& Physics(PxActor& a) { return a.mPhysics; }
    static PxRigidBodyFlags& BodyFlags(PxRigidBody& b) { return b.mBodyFlags; }
    static void SetGeometry(PxShape& s, const PxGeometry& g) { s.mGeometry.storeAny(g); }
    static void SetFlagsRaw(PxShape& s, PxShapeFlags f) { s.mFlags = f; }
    static PxInlineArray<PxMaterial*, 1>& Materials(PxShape& s) { return s.mMaterials; }

    static PxU32& References(PxMaterial& m) { return m.mReferences; }
    static PxPhysics*& Physics(PxMaterial& m) { return m.mPhysics; }
    static PxU32& References(PxConvexMesh& m) { return m.mReferences; }
    static PxPhysics*& Physics(PxConvexMesh& m) { return m.mPhysics; }
    static std::vector<PxVec3>& Vertices(PxConvexMesh& m) { return m.mVertices; }
    static std::vector<PxHullPolygon>& Polygons(PxConvexMesh& m) { return m.mPolygons; }
    static std::vector<PxU8>& Indices(PxConvexMesh& m) { return m.mIndices; }
    static PxU32& References(PxTriangleMesh& m) { return m.mReferences; }
    static PxPhysics*& Physics(PxTriangleMesh& m) { return m.mPhysics; }
    static std::vector<PxVec3>& Vertices(PxTriangleMesh& m) { return m.mVertices; }
    static std::vector<PxU32>& Indices(PxTriangleMesh& m) { return m.mIndices; }
    static std::vector<PxU32>& Remap(PxTriangleMesh& m) { return m.mRemap; }
    static PxU32& References(PxHeightField& h) { return h.mReferences; }
    static PxPhysics*& Physics(PxHeightField& h) { return h.mPhysics; }
    static PxU32& Rows(PxHeightField& h) { return h.mRows; }
    static PxU32& Columns(PxHeightField& h) { return h.mColumns; }
    static PxReal& Thickness(PxHeightField& h) { return h.mThickness; }
    static PxReal& ConvexEdgeThreshold(PxHeightField& h) { return h.mConvexEdgeThreshold; }
    static PxU32& Flags(PxHeightField& h) { return h.mFlags; }
    static std::vector<PxHeightFieldSample>& Samples(PxHeightField& h) { return h.mSamples; }
    static std::vector<PxShape*>& Shapes(PxHeightField& h) { return h.mShapes; }

    static std::vector<PxMaterial*>& Materials(PxPhysics& p) { return p.mMaterials; }
    static PxU32& SceneCount(PxPhysics& p) { return p.mSceneCount; }
    static PxU32& ConvexCount(PxPhysics& p) { return p.mConvexCount; }
    static PxU32& TriangleMeshCount(PxPhysics& p) { return p.mTriangleMeshCount; }
    static PxU32& HeightFieldCount(PxPhysics& p) { return p.mHeightFieldCount; }
    static PxPhysics*& Physics(PxScene& s) { return s.mPhysics; }
    static PxVec3& Gravity(PxScene& s) { return s.mGravity; }
    static PxReal& BounceThreshold(PxScene& s) { return s.mBounceThreshold; }
    static PxSceneFlags& Flags(PxScene& s) { return s.mFlags; }
    static PxTaskManager*& TaskManager(PxScene& s) { return s.mTaskManager; }
};

// Frees the dispatchers the scene queries keep per thread; the foundation's
// release calls it while its allocator is still in place.
void PxReleaseQueryDispatchers();

// Sets the solver's global hooks: material combination per contact and
// the filter between parts of compound shapes.
void PxInstallSolverCallbacks();

// Shapes and mesh references.
void PxAddMeshReference(const PxGeometryHolder& g);
void PxRemoveMeshReference(const PxGeometryHolder& g);
// Keeps the list of shapes built on a height field (nothing for other
// geometries), so that edits of its samples reach them.
void PxTrackHeightFieldShape(PxShape& shape, const PxGeometryHolder& g, bool add);
// Brings a height-field shape's solver samples, bounds and broad-phase entry
// up to its field's samples in rows [row0, row1) and columns [column0,
// column1), keeping the shape and its actor.
void PxRefreshHeightFieldShape(PxShape& shape, PxU32 row0, PxU32 row1, PxU32 column0, PxU32 column1, bool shrinkBounds);
// A solver shape for the geometry; false when it cannot be made. inPlace
// builds primitives and hulls in out's own storage (out must then outlive
// the shape and never hand it to another PxBulletShape).
bool PxBuildBulletShape(const PxGeometryHolder& g, PxBulletShape& out, bool inPlace = false);
// Puts the actor's solid shapes into its solver object again, and its
// trigger shapes into their own objects.
void PxRebuildActorCollision(PxRigidActor& actor);
// The world pose of a shape's solver geometry (local pose and offset).
btTransform PxShapeWorldTransform(PxShape& shape);
bool PxIsSolidShape(const PxShape& s);
// Whether the point (in the geometry's frame) lies inside a solid convex
// geometry, its surface included; false for meshes, planes and height fields.
bool PxGeometryContainsPoint(const PxGeometryHolder& g, const PxVec3& local);
bool PxIsTriggerShape(const PxShape& s);

// The shader's verdict on a pair, or null while it has none. Written by the
// filter during a step, read on the main thread after it.
const PxPairDecision* PxFindDecision(const PxShape& a, const PxShape& b);

// The objects of the tree's leaves whose boxes, grown by aabbMin and
// aabbMax, the ray from `from` meets before lambdaMax (inverse: the
// direction's inverse, signs: its negative axes), in the order of the
// tree's own rayTestInternal.
void PxTreeRayWalk(const btDbvt& tree, const btVector3& from, const btVector3& inverse, const unsigned int signs[3], btScalar lambdaMax,
                   const btVector3& aabbMin, const btVector3& aabbMax, PxInlineArray<const btCollisionObject*, 16>& out);

// A sweep that tries every object whose box meets the box around the
// whole cast, each for an overlap where the cast starts first: the plain
// form of the scene's sweep (which narrows both by boxes), for tests.
bool PxSceneSweepOverCastBox(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir,
                             PxReal distance, PxHitCallback<PxSweepHit>& hits, PxHitFlags hitFlags, const PxQueryFilterData& filterData,
                             PxQueryFilterCallback* filterCall);

// Scene membership, called by actors and shapes.
void PxSceneInsertObjects(PxScene& scene, PxRigidActor& actor);
void PxSceneRemoveObjects(PxScene& scene, PxRigidActor& actor);
// Forgets the shape's pairs; touching ones are reported lost with the
// removed flag.
void PxSceneForgetShape(PxScene& scene, PxShape& shape, bool reportLost);

// Joints: their constraints enter the scene's solver before a step (kept
// while unchanged); after it the ones broken in the step are collected
// (each once). A released actor leaves its joints attached to the world; a
// removed actor or a released scene takes their constraints out.
void PxJointsBeforeStep(PxScene& scene, PxReal dt);
void PxJointsAfterStep(PxScene& scene, PxReal dt, std::vector<PxConstraintInfo>& broken);
void PxJointsActorReleased(PxRigidActor& actor);
void PxJointsActorRemoved(PxRigidActor& actor);
void PxJointsSceneReleased(PxScene& scene);
} // namespace physx
