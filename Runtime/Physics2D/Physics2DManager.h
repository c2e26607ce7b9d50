#pragma once
// The 2D physics world: Physics2DManager, the module's IPhysics2D object,
// keeps the rigidbodies in 64 depth buckets, the interpolation list, the
// effectors that need a per-step update and the ignored collider pairs, and
// runs the fixed step (step the world, write awake bodies back parents
// first, send the step's messages) and the per-frame interpolation.
// Physics2DWorldContext is the one global record of the solver world, its
// static ground body, contact listener and filter and the manager that was
// installed when it was made; Physics2DSettings' class initialisation makes
// it and its clean-up destroys it.
// Threading: main thread only, no locks; the solver runs synchronously in
// FixedUpdate. Ownership: the manager is the module's (made by its set-up,
// deleted by its clean-up); the context owns the world. Errors: with no
// context or no world every operation here does nothing.
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics2D/Queries/RaycastHit2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2WorldCallbacks.h"
#include "Runtime/Scene/ListNode.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"

class Collider2D;
class Object;
class Rigidbody2D;
class b2Body;
class b2World;
namespace Velka
{
class GameObject;
}

inline constexpr int kPhysics2DDepthBuckets = 64;

// The module interface, in its slot order.
class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;
    // One fixed step.
    virtual void FixedUpdate() = 0;
    // Once per frame after the fixed steps.
    virtual void UpdateInterpolation() = 0;
    // The managed "Collision2D" of a queued collision message (null until
    // the contact listener lands).
    virtual void* CreateCollision2D(const void* queuedCollision) = 0;
    // The single-hit form of the 3D-ray query (a Ray, a RaycastHit2D); true
    // when one hit was written.
    virtual bool GetFirstRayIntersection(const void* ray, float distance, int layerMask, void* hit) = 0;
    // The game object a query hit on the collider refers to: the collider's
    // attached Rigidbody2D's when it has one, else the collider's own; null
    // for a null collider.
    virtual Velka::GameObject* GetHitGameObject(Object* hitCollider) = 0;
};

// An effector's part of the manager's per-step list.
class Physics2DStepEffector : public ListElement
{
public:
    virtual bool HasCurrentContacts() const = 0;
    virtual void StepFixedUpdate(float dt) = 0;

protected:
    ~Physics2DStepEffector() = default;
};

class Physics2DManager final : public IPhysics2D
{
public:
    Physics2DManager();
    ~Physics2DManager() override;
    Physics2DManager(const Physics2DManager&) = delete;
    Physics2DManager& operator=(const Physics2DManager&) = delete;

    void FixedUpdate() override;
    void UpdateInterpolation() override;
    void* CreateCollision2D(const void* queuedCollision) override;
    bool GetFirstRayIntersection(const void* ray, float distance, int layerMask, void* hit) override;
    Velka::GameObject* GetHitGameObject(Object* hitCollider) override;

    // The fixed step with a given time step (FixedUpdate reads it from the
    // time manager).
    void StepWorld(float dt);
    // Before the solver's step: interpolated bodies keep their last pose as
    // the one to blend from, the others forget theirs.
    void ShiftPosesForStep();
    // The step's write-back: pending moves end, the interpolation list is
    // rebuilt when the buckets changed, awake bodies are written parents first.
    void WriteBackBodies();
    // The interpolation with given times (UpdateInterpolation reads them).
    void InterpolatePoses(float time, float fixedTime, float fixedDt);

    // Into bucket min(ancestors, 63) as its newest member.
    void AddRigidbody(Rigidbody2D& rigidbody);
    void RemoveRigidbody(Rigidbody2D& rigidbody);
    void AddEffector(Physics2DStepEffector& effector);
    void RemoveEffector(Physics2DStepEffector& effector);

    // Switches "OnTransformChanged" for every collider class.
    void SetTransformMessagesEnabled(bool enabled);
    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    bool GetDepthListsChanged() const { return m_DepthListsChanged; }
    // Inside the write-back: names the state of every component list and of
    // the message receivers (with the collider classes switched off as the
    // write-back has them), new whenever either changed since the last
    // call, never the same for two states or two managers.
    uint64_t GetListenerStamp();

    ListHead& GetDepthBucket(int index) { return m_DepthBuckets[size_t(index)]; }
    ListHead& GetInterpolationList() { return m_InterpolationList; }
    ListHead& GetEffectorList() { return m_EffectorList; }
    const std::vector<ClassIDType>& GetColliderClasses() const { return m_ColliderClasses; }

    // Smaller instance ID first.
    using ColliderPair = std::pair<const Collider2D*, const Collider2D*>;
    struct ColliderPairHash
    {
        size_t operator()(const ColliderPair& pair) const;
    };
    using IgnoredPairTable = dense_hash_set<ColliderPair, ColliderPairHash, std::equal_to<ColliderPair>, MemLabelIdentifier::kMemPhysics2D>;
    static ColliderPair OrderedPair(const Collider2D* a, const Collider2D* b);
    // The pair's hash from the two instance IDs, smaller first.
    static uint32_t HashInstanceIDs(uint32_t a, uint32_t b);

    // Nothing for null or identical colliders; un-ignoring an absent pair
    // refilters nothing.
    void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore);
    bool GetIgnoreCollision(const Collider2D* a, const Collider2D* b) const;
    void RemoveIgnoredPairs(const Collider2D* collider);
    // Sets the settings' matrix and refilters the non-static bodies on either layer.
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;

    // The contact listener's queries and clean-ups; nothing without a world.
    bool IsTouching(const Collider2D* a, const Collider2D* b) const;
    bool IsTouchingLayers(const Collider2D* collider, int layerMask) const;
    // Before a collider destroys its fixtures: 5 when it rebuilds them at once, else 0.
    void SetColliderContactsState(const Collider2D* collider, int32_t state);
    void RemoveColliderContacts(const Collider2D* collider);
    void RemoveRigidbodyContacts(const Rigidbody2D* rigidbody);
    IgnoredPairTable& GetIgnoredPairs() { return m_IgnoredPairs; }

    // The queries (Queries/Physics2DQueries.cpp). Array forms write at most
    // capacity hits and return that number, list forms fill the list and
    // return its size. Hits come once per collider at its smallest fraction,
    // by fraction, then by instance ID; overlaps by transform z, then by
    // instance ID. startInColliders (or the settings' switch) reports the
    // colliders holding the start first, with fraction 0.
    int Linecast(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth, float maxDepth, bool startInColliders,
                 RaycastHit2D* hits, int capacity);
    int LinecastAll(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth, float maxDepth, bool startInColliders,
                    std::vector<RaycastHit2D>& hits);
    // An infinite distance casts 100000 units and gives fractions as distances.
    int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth,
                bool startInColliders, RaycastHit2D* hits, int capacity);
    int RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth,
                   bool startInColliders, std::vector<RaycastHit2D>& hits);
    // A 3D ray through the colliders' planes, in the order it meets them.
    int GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask, RaycastHit2D* hits,
                           int capacity);
    int GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask,
                              std::vector<RaycastHit2D>& hits);
    Collider2D* OverlapPoint(const Vector2f& point, int layerMask, float minDepth, float maxDepth);
    int OverlapPointAll(const Vector2f& point, int layerMask, float minDepth, float maxDepth, std::vector<Collider2D*>& colliders);
    // A radius below 0.00001 tests the centre as a point.
    Collider2D* OverlapCircle(const Vector2f& centre, float radius, int layerMask, float minDepth, float maxDepth);
    int OverlapCircleAll(const Vector2f& centre, float radius, int layerMask, float minDepth, float maxDepth,
                         std::vector<Collider2D*>& colliders);
    // The box between the corners with the solver's polygon skin.
    Collider2D* OverlapArea(const Vector2f& a, const Vector2f& b, int layerMask, float minDepth, float maxDepth);
    int OverlapAreaAll(const Vector2f& a, const Vector2f& b, int layerMask, float minDepth, float maxDepth,
                       std::vector<Collider2D*>& colliders);
    // Shape casts: radii or sizes of 0.0001 or less find nothing; a box's
    // angle is in degrees and stays constant along the sweep.
    int CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance, int layerMask, float minDepth,
                   float maxDepth, RaycastHit2D* hits, int capacity);
    int CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance, int layerMask, float minDepth,
                      float maxDepth, std::vector<RaycastHit2D>& hits);
    int BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance, int layerMask,
                float minDepth, float maxDepth, RaycastHit2D* hits, int capacity);
    int BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance, int layerMask,
                   float minDepth, float maxDepth, std::vector<RaycastHit2D>& hits);

private:
    // The array forms' hits and the overlap singles' colliders, kept between
    // queries so that a query allocates only when a list outgrows them.
    std::vector<RaycastHit2D> m_QueryHits;
    std::vector<Collider2D*> m_QueryColliders;

    IgnoredPairTable m_IgnoredPairs;
    std::array<ListHead, kPhysics2DDepthBuckets> m_DepthBuckets;
    ListHead m_InterpolationList;
    ListHead m_EffectorList;
    std::vector<ClassIDType> m_ColliderClasses;
    bool m_TransformMessagesEnabled = true;
    bool m_DepthListsChanged = true;
    // The listener stamp and what it was taken from. The manager's own
    // switching of classes off and back on does not change the receivers
    // it leaves, so a change count still at the one it left after switching
    // them back means the table is as it was when the stamp was taken.
    uint64_t m_ListenerStamp = 0;
    uint64_t m_StampComponentLists = 0;
    uint64_t m_StampReceiverChanges = 0;
    uint64_t m_ReceiverChangesAfterSwitching = ~uint64_t(0);
};

enum Physics2DContactState : int32_t
{
    kPhysics2DContactDead = 0,
    kPhysics2DContactBegan = 1,
    kPhysics2DContactEnded = 2,
    kPhysics2DContactBeganAndEnded = 3,
    kPhysics2DContactTouching = 4,
    kPhysics2DContactRebuilding = 5,
};

// One per collider pair however many of their fixtures touch; the queued
// copies are what collision messages carry.
struct Physics2DContactRecord
{
    Rigidbody2D* rigidbodyA = nullptr;
    Rigidbody2D* rigidbodyB = nullptr;
    Collider2D* colliderA = nullptr;
    Collider2D* colliderB = nullptr;
    int32_t pointCount = 0;
    int32_t touchingCount = 0;
    Vector2f normal{0, 0};
    Vector2f points[2] = {Vector2f(0, 0), Vector2f(0, 0)};
    float separations[2] = {0, 0};
    Vector2f relativeVelocity{0, 0};
    int32_t state = kPhysics2DContactDead;
    bool receiverIsA = false;
    bool isTrigger = false;
    bool enterReported = false;
    bool enabled = false;
};

// Turns the solver's fixture contacts into the collider pairs' records and,
// after the step, the records into the collision and trigger messages. The
// solver callbacks only change records; nothing is sent inside the step.
class Physics2DContactListener final : public b2ContactListener
{
public:
    Physics2DContactListener();
    // Contacts keep pointers to this listener's record entries.
    Physics2DContactListener(const Physics2DContactListener&) = delete;
    Physics2DContactListener& operator=(const Physics2DContactListener&) = delete;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

    void DispatchMessages();

    bool IsTouching(const Collider2D* a, const Collider2D* b) const;
    bool IsTouchingLayers(const Collider2D* collider, int layerMask) const;
    void SetColliderContactsState(const Collider2D* collider, int32_t state);
    void RemoveColliderContacts(const Collider2D* collider);
    void RemoveRigidbodyContacts(const Rigidbody2D* rigidbody);

    // Null when the pair has no record.
    const Physics2DContactRecord* FindRecord(const Collider2D* a, const Collider2D* b) const;
    size_t GetRecordCount() const { return m_Records.size(); }

    // The key carries the pair's hash (the pair table's, so the records keep
    // their order), so that a record is found and erased without reading its
    // colliders, which may already be gone when objects are deleted at once.
    struct RecordKey
    {
        Physics2DManager::ColliderPair pair;
        uint32_t hash;
        bool operator==(const RecordKey& other) const { return pair == other.pair; }
    };
    struct RecordKeyHash
    {
        size_t operator()(const RecordKey& key) const { return key.hash; }
    };
    static RecordKey MakeKey(const Collider2D* a, const Collider2D* b);
    // The same key from two collider fixtures' cached owners and orders,
    // without reading the colliders.
    static RecordKey MakeKey(const b2Fixture* a, const b2Fixture* b);

private:
    // The record and its place in the lists of the objects it belongs to:
    // its two colliders (the key's order) and its two rigidbodies.
    enum Membership : uint8_t
    {
        kFirstCollider,
        kSecondCollider,
        kRigidbodyA,
        kRigidbodyB,
        kMembershipCount
    };
    // Kept apart from the table, in blocks that never move, so that the
    // table stays small to walk and a contact can keep a pointer to its
    // record; a free entry's key is the empty one.
    // Two whole cache lines each.
    struct alignas(64) RecordEntry
    {
        Physics2DContactRecord record;
        uint32_t positions[kMembershipCount];
        RecordKey key;
    };
    struct ListedRecord
    {
        RecordKey key;
        Membership membership;
    };
    using RecordTable = dense_hash_map<RecordKey, RecordEntry*, RecordKeyHash, std::equal_to<RecordKey>, MemLabelIdentifier::kMemPhysics2D>;

    void Link(const void* object, const RecordKey& key, RecordEntry& entry, Membership membership);
    void Unlink(const void* object, RecordEntry& entry, Membership membership);
    void EraseRecord(RecordTable::iterator it);
    // The contact's record through the entry the contact noted while it
    // still holds the key, else found and noted again. Null when the pair
    // has no record.
    RecordEntry* ContactEntry(b2Contact* contact, const RecordKey& key);
    RecordEntry* AcquireEntry(const RecordKey& key);
    void ReleaseEntry(RecordEntry* entry);
    // Erases every record the object's list names.
    void EraseObjectRecords(const void* object);
    // Notes a record whose state was written outside the dispatch: without
    // receivers the dispatch settles only the noted ones.
    void NoteStateWritten(RecordEntry& entry);
    // The dispatch's walk without receivers over the noted records alone,
    // erasing in the table's order as the whole walk does.
    void SettleWrittenRecords();

    RecordTable m_Records;
    std::vector<std::unique_ptr<RecordEntry[]>> m_EntryBlocks;
    std::vector<RecordEntry*> m_FreeEntries;
    // Releases since the free entries were last put in address order.
    size_t m_UnsortedReleases = 0;
    // Unique across listeners and never 0, so that a contact's note is
    // trusted only by the listener that wrote it.
    uint32_t m_Stamp;
    // Each collider's and rigidbody's records, so that removing an object's
    // contacts costs only its own; an entry is removed by moving the list's
    // last one into its place.
    struct ObjectHash
    {
        size_t operator()(const void* object) const { return size_t((uintptr_t(object) >> 4) * 0x9E3779B97F4A7C15ull >> 17); }
    };
    using ObjectLists =
        dense_hash_map<const void*, std::vector<ListedRecord>, ObjectHash, std::equal_to<const void*>, MemLabelIdentifier::kMemPhysics2D>;
    ObjectLists m_RecordsByObject;
    std::vector<Physics2DContactRecord> m_Queue;
    // Records whose state was written since the last dispatch (repeats and
    // released entries included); every other record is touching and
    // reported. Past the table's size the next dispatch walks them all.
    std::vector<RecordEntry*> m_Written;
    bool m_WrittenOverflowed = false;
};
// Kinematic and static bodies make no solid contacts with each other;
// disabled colliders, layers the settings keep apart and ignored pairs none.
class Physics2DContactFilter final : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};

struct Physics2DWorldContext
{
    IPhysics2D* manager = nullptr;
    b2World* world = nullptr;
    b2Body* groundBody = nullptr;
    Physics2DContactListener contactListener;
    Physics2DContactFilter contactFilter;
};

// Null before CreatePhysics2DWorld and after DestroyPhysics2DWorld.
Physics2DWorldContext* GetPhysics2DWorldContext();
b2World* GetPhysics2DWorld();
b2Body* GetGroundBody();
// The context's manager as the world manager; null without one.
Physics2DManager* GetPhysics2DManager();

// The world with gravity (0, -9.81) and the manager GetIPhysics2D holds.
void CreatePhysics2DWorld();
void DestroyPhysics2DWorld();
// After all scenes were unloaded: a world holding only a bare ground body
// starts again with the settings' gravity.
void RecreatePhysics2DWorldIfEmpty();
// The module's clean-up: a context still naming the deleted manager lets it go.
void ForgetPhysics2DManager(IPhysics2D* manager);

// The Physics2DFixedUpdate (every fixed step) and Physics2DPostStep (after
// the fixed steps) player-loop slots; both call through the context's
// manager and do nothing without one.
void Physics2DFixedUpdateHook();
void Physics2DPostStepHook();
