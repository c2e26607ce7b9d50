/*
 * Steps the 2D solver world held in gContext and brings transforms, contact messages and collision
 * filtering in line with it. A fixed step runs effectors, pose shift, solver step, write-back to
 * transforms by hierarchy depth, and last the queued contact messages. Between steps
 * InterpolatePoses sets the transforms of listed rigidbodies from their pose records. Manager and
 * world have separate lifetimes and meet in the context, so either can be absent while the other
 * exists. Ignored pairs and layer settings act when the solver asks the contact filter.
 */
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effectors/Effector2D.h"
#include "Runtime/Physics2D/Joints/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/MessageHandler.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

namespace
{
constexpr int kCollider2DClassID = 53;
constexpr int kRigidbody2DClassID = 50;
// Used for a newly created context, and on recreation when no settings object exists.
const b2Vec2 kDefaultGravity(0.0f, -9.81f);

// Null before CreatePhysics2DWorld and again after DestroyPhysics2DWorld.
// RecreatePhysics2DWorldIfEmpty swaps the world inside it and keeps the context itself.
Physics2DWorldContext* gContext = nullptr;

// The cast is unchecked: the element must be a node of a depth bucket, not the list head that
// end() yields.
Rigidbody2D& RigidbodyOf(ListElement* element) { return *static_cast<ListNode<Rigidbody2D>*>(element)->GetData(); }
Rigidbody2DPoseRecord& PoseOf(ListElement* element) { return *static_cast<Rigidbody2DPoseRecord*>(element); }

// Shared by every manager, so that no two states get one stamp.
uint64_t gLastListenerStamp = 0;

// Overwrites context.world, so any earlier world must already be destroyed. The listener and
// filter are members of the context, which therefore has to outlive the world.
void CreateWorldOf(Physics2DWorldContext& context, const b2Vec2& gravity)
{
    context.world = new b2World(gravity);
    context.world->SetContactListener(&context.contactListener);
    context.world->SetContactFilter(&context.contactFilter);
    // A default b2BodyDef describes a static body at the origin. Because of this body an empty
    // world has a body count of 1, not 0.
    const b2BodyDef ground;
    context.groundBody = context.world->CreateBody(&ground);
}

// Leaves world and groundBody null but keeps the context, so a second call returns at once and
// CreateWorldOf can fill the context again.
void DestroyWorldOf(Physics2DWorldContext& context)
{
    if (context.world == nullptr)
        return;
    // Rigidbodies still holding bodies (a shutdown that cleans the classes
    // up first) must not reach into the freed world later.
    for (b2Body* body = context.world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            if (auto* collider = FixtureCollider(fixture))
                collider->ForgetFixtures();
        // The ground body was created without user data, so the cast gives null for it and it is
        // passed over.
        if (auto* rigidbody = dynamic_cast<Rigidbody2D*>(body->GetUserData()))
            rigidbody->ForgetBody();
    }
    for (b2Joint* joint = context.world->GetJointList(); joint != nullptr; joint = joint->GetNext())
        if (auto* component = static_cast<Joint2D*>(joint->GetUserData()))
            component->ForgetJoint();
    // Box2D destroys the joints attached to a body together with it, so the joint components must
    // have let go of theirs before this.
    context.world->DestroyBody(context.groundBody);
    context.groundBody = nullptr;
    delete context.world;
    context.world = nullptr;
}

// Acts on a whole class through the shared message handler, not on a single object, so whoever
// switches a class off has to switch it on again.
void SetClassMessageSupported(int classID, bool supported)
{
    Velka::GameObject::GetMessageHandler().SetMessageSupported(classID, kTransformChanged.m_MessageNumber, supported);
}

} // namespace

Physics2DManager::Physics2DManager()
{
    // The table needs its empty key before the first insert and its deleted key before the first
    // erase. Neither can clash with a stored pair, since IgnoreCollision rejects null and two
    // equal colliders.
    m_IgnoredPairs.set_empty_key(ColliderPair(nullptr, nullptr));
    const auto* allOnes = reinterpret_cast<const Collider2D*>(~uintptr_t(0));
    m_IgnoredPairs.set_deleted_key(ColliderPair(allOnes, allOnes));
    ObjectArray<ClassIDType> classes;
    // Collected once, as the list is walked on every switch of the transform messages, twice in
    // each write-back.
    Object::FindAllDerivedClasses(kCollider2DClassID, classes, true);
    m_ColliderClasses.assign(classes.begin(), classes.end());
}

// The nodes sit inside rigidbodies and effectors, which may outlive the manager. Unlinking them
// leaves none pointing at a freed list head.
Physics2DManager::~Physics2DManager()
{
    for (ListHead& bucket : m_DepthBuckets)
        bucket.UnlinkAll();
    m_InterpolationList.UnlinkAll();
    m_EffectorList.UnlinkAll();
}

// Files the rigidbody by transform depth so that write-back reaches parents before children.
// Calling it again moves the rigidbody to the bucket of its present depth. Without a game object
// or transform the depth counts as 0.
void Physics2DManager::AddRigidbody(Rigidbody2D& rigidbody)
{
    int depth = 0;
    if (Velka::GameObject* gameObject = rigidbody.GetGameObjectPtr())
        if (const Transform* transform = gameObject->QueryComponentTransform())
            depth = GetTransformDepth(*transform);
    // Depths beyond the last bucket share it, and within a bucket the order is that of insertion,
    // not of depth.
    const int bucket = std::clamp(depth, 0, kPhysics2DDepthBuckets - 1);
    ListNode<Rigidbody2D>& node = rigidbody.GetDepthListNode();
    node.RemoveFromList();
    m_DepthBuckets[size_t(bucket)].push_back(node);
    m_DepthListsChanged = true;
}

// The pose record is unlinked here too, because the interpolation list is rebuilt only in the next
// write-back and InterpolatePoses may run before that and follow the record's owner.
void Physics2DManager::RemoveRigidbody(Rigidbody2D& rigidbody)
{
    rigidbody.GetDepthListNode().RemoveFromList();
    rigidbody.GetPoseRecord().RemoveFromList();
    m_DepthListsChanged = true;
}

// Unlinking first means that adding an effector twice leaves one entry, at the end of the list.
void Physics2DManager::AddEffector(Physics2DStepEffector& effector)
{
    effector.RemoveFromList();
    m_EffectorList.push_back(effector);
}

void Physics2DManager::RemoveEffector(Physics2DStepEffector& effector) { effector.RemoveFromList(); }

// Keeps colliders from hearing of transform changes that come from the solver itself. Switching
// may move the receiver change count, so callers read the count again afterwards.
void Physics2DManager::SetTransformMessagesEnabled(bool enabled)
{
    for (ClassIDType classID : m_ColliderClasses)
        SetClassMessageSupported(int(classID), enabled);
    m_TransformMessagesEnabled = enabled;
}

void Physics2DManager::FixedUpdate()
{
    if (const TimeManager* time = GetTimeManagerPtr())
        StepWorld(time->GetFixedDeltaTime());
}

// The order matters: poses shift before the solver moves the bodies, and messages go out once the
// transforms carry the new poses. Box2D locks the world during Step, so scripts that create or
// destroy bodies have to wait until it returns.
void Physics2DManager::StepWorld(float dt)
{
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return;

    for (ListElement* element = m_EffectorList.begin(); element != m_EffectorList.end();)
    {
        auto& effector = *static_cast<Physics2DStepEffector*>(element);
        // The next element is taken before the effector runs, so an effector that unlinks itself
        // while stepping does not break the walk.
        element = element->GetNext();
        if (effector.HasCurrentContacts())
            effector.StepFixedUpdate(dt);
    }

    ShiftPosesForStep();

    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // Without settings the step uses 8 velocity and 3 position iterations, the counts Box2D
    // commonly suggests.
    const int velocityIterations = settings != nullptr ? settings->GetStepVelocityIterations() : 8;
    const int positionIterations = settings != nullptr ? settings->GetStepPositionIterations() : 3;
    world->Step(dt, velocityIterations, positionIterations);

    WriteBackBodies();

    // Scripts destroying objects in the step's messages destroy them after
    // the last message.
    const bool deferred = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    if (gContext != nullptr)
        gContext->contactListener.DispatchMessages();
    // Puts back the earlier value instead of false, so a caller that had already deferred
    // destruction keeps it deferred.
    SetDisableImmediateDestruction(deferred);
}

void Physics2DManager::ShiftPosesForStep()
{
    for (ListElement* element = m_InterpolationList.begin(); element != m_InterpolationList.end(); element = element->GetNext())
    {
        Rigidbody2D& rigidbody = *PoseOf(element).owner;
        if (!rigidbody.IsBodyActive())
            continue;
        // The list is refreshed only when the depth lists change, so it can still hold a rigidbody
        // whose interpolation has since been turned off.
        if (rigidbody.GetInterpolation() != kRigidbody2DInterpolateNone)
            rigidbody.ShiftPoses();
        else
            rigidbody.ResetPoses(false);
    }
}

// Gives the same number as long as neither the component lists nor the message receivers change,
// so one comparison shows whether something learnt under an earlier stamp still holds. Zero means
// no stamp yet. If the last stamp is 7, a changed component list makes the next call return 8.
uint64_t Physics2DManager::GetListenerStamp()
{
    const uint64_t lists = Velka::GameObject::GetComponentListsVersion();
    const uint64_t receivers = MessageHandler::GetReceiverChangeCount();
    if (m_ListenerStamp == 0 || lists != m_StampComponentLists || receivers != m_StampReceiverChanges)
    {
        m_ListenerStamp = ++gLastListenerStamp;
        m_StampComponentLists = lists;
        m_StampReceiverChanges = receivers;
    }
    return m_ListenerStamp;
}

// Goes from the shallowest bucket to the deepest, because moving a parent drags its children
// along. Were a child written to x = 5 first and its parent then moved by 2, the child would end
// at 7.
void Physics2DManager::WriteBackBodies()
{
    // Has to be read before the switch below, which may itself move the count.
    const bool receiversAsLeft = MessageHandler::GetReceiverChangeCount() == m_ReceiverChangesAfterSwitching;
    SetTransformMessagesEnabled(false);
    // Keeps the manager's own switching from costing a new stamp. If the count was left at 40, is
    // still 40 and becomes 43 by switching off, 43 is the new baseline. Had someone else made it
    // 41, the baseline stays and the next GetListenerStamp issues a new stamp.
    if (receiversAsLeft && m_ListenerStamp != 0)
        m_StampReceiverChanges = MessageHandler::GetReceiverChangeCount();
    // The rigidbodies' own receipt of their transform's change is a no-op
    // here only while they see this manager's messages off.
    const bool ownReceiptIgnored = GetPhysics2DManager() == this;
    const bool rebuild = m_DepthListsChanged;
    // Emptied here and refilled during the walk, which puts the interpolation list in depth order
    // as well.
    if (rebuild)
        m_InterpolationList.UnlinkAll();
    for (ListHead& bucket : m_DepthBuckets)
        for (ListElement* element = bucket.begin(); element != bucket.end();)
        {
            // A parent change during the write may move the rigidbody.
            ListElement* next = element->GetNext();
            Rigidbody2D& rigidbody = RigidbodyOf(element);
            element = next;
            // The list head is no rigidbody node, so it must not reach RigidbodyOf. The prefetch
            // is a mere cache hint and changes no result.
            if (next != bucket.end())
            {
                __builtin_prefetch(next->GetNext());
                RigidbodyOf(next).PrefetchWriteBack();
            }
            if (!rigidbody.IsBodyActive())
                continue;
            // Comes before the awake test, so moves are also ended for bodies that are asleep
            // after the step.
            rigidbody.EndPositionMove();
            rigidbody.EndRotationMove();
            // Sleeping bodies are listed too. A body that wakes later is then already in the list,
            // with no rebuild needed.
            if (rebuild && rigidbody.GetInterpolation() != kRigidbody2DInterpolateNone)
                m_InterpolationList.push_back(rigidbody.GetPoseRecord());
            if (!rigidbody.GetBody()->IsAwake())
                continue;
            // The stamp is asked for again for each body, since listeners run by an earlier write
            // may have changed components or receivers.
            if (ownReceiptIgnored)
                rigidbody.WriteBodyPoseToTransformInStep(GetListenerStamp());
            else
                rigidbody.WriteBodyPoseToTransform();
        }
    m_DepthListsChanged = false;
    // A receiver changed by the last body's listeners gets a new stamp
    // before switching back hides the change.
    GetListenerStamp();
    SetTransformMessagesEnabled(true);
    // The next pass compares against this count to learn whether anyone but the manager changed
    // receivers in between.
    m_ReceiverChangesAfterSwitching = MessageHandler::GetReceiverChangeCount();
}

void Physics2DManager::UpdateInterpolation()
{
    if (m_InterpolationList.empty())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    InterpolatePoses(float(time->GetCurTime()), float(time->GetFixedTime()), time->GetFixedDeltaTime());
}

// Places transforms between two fixed steps. Interpolate mode blends the last two poses, so the
// transform trails the body by up to one step; the other mode runs ahead from the current pose by
// velocity.
void Physics2DManager::InterpolatePoses(float time, float fixedTime, float fixedDt)
{
    if (m_InterpolationList.empty())
        return;
    const bool receiversAsLeft = MessageHandler::GetReceiverChangeCount() == m_ReceiverChangesAfterSwitching;
    SetTransformMessagesEnabled(false);
    // The poses written below are not the bodies' own, so the rigidbodies must not hear of them as
    // moves.
    SetClassMessageSupported(kRigidbody2DClassID, false);
    const uint64_t receiversSwitchedOff = MessageHandler::GetReceiverChangeCount();
    // With time 1.03, fixedTime 1.02 and fixedDt 0.02 the fraction is 0.5. A zero fixedDt gives
    // infinity, hence 1, when time is ahead, and NaN when both times are equal.
    const double fraction = (double(time) - double(fixedTime)) / double(fixedDt);
    // NaN lands on 0.
    const float t = fraction >= 1.0 ? 1.0f : (fraction > 0.0 ? float(fraction) : 0.0f);
    // Not clamped, unlike t: extrapolation carries on for as long as no new step arrives.
    const float elapsed = float(double(time) - double(fixedTime));
    for (ListElement* element = m_InterpolationList.begin(); element != m_InterpolationList.end(); element = element->GetNext())
    {
        Rigidbody2DPoseRecord& pose = PoseOf(element);
        Rigidbody2D& rigidbody = *pose.owner;
        const uint8_t mode = rigidbody.GetInterpolation();
        // A valid previous pose is required in both modes, although extrapolation reads only the
        // current one.
        if (!rigidbody.IsBodyActive() || !pose.previousPoseValid || mode == kRigidbody2DInterpolateNone || !rigidbody.GetBody()->IsAwake())
            continue;
        Transform& transform = *rigidbody.GetGameObject().QueryComponentTransform();
        // The solver has no z, so the transform keeps its own.
        const float z = transform.GetPosition().z;
        Vector3f position;
        Quaternionf rotation;
        if (mode == kRigidbody2DInterpolate)
        {
            // With t = 0.5, a previous x of 2 and a current x of 4 give 3. At t = 1 the previous
            // pose has weight 0 and the result is the current pose.
            position = Vector3f(pose.currentPosition.x * t + pose.previousPosition.x * (1.0f - t),
                                pose.currentPosition.y * t + pose.previousPosition.y * (1.0f - t), z);
            rotation = Slerp(pose.previousRotation, pose.currentRotation, t);
        }
        else
        {
            const Vector2f v = rigidbody.GetVelocity();
            // A velocity of 3 and an elapsed time of 0.01 move x by 0.03.
            position = Vector3f(pose.currentPosition.x + v.x * elapsed, pose.currentPosition.y + v.y * elapsed, z);
            rotation = pose.currentRotation;
            const float degreesPerSecond = rigidbody.GetAngularVelocity();
            // Written as a negated comparison so that NaN enters the branch too. It then spreads
            // into rotation and is caught by the finiteness test below, where a plain greater-than
            // would have skipped it.
            if (!(std::fabs(degreesPerSecond) <= 1e-6f))
            {
                const float omega = rigidbody.GetBody()->GetAngularVelocity();
                Quaternionf turn(0, 0, 0, 1);
                if (!(std::fabs(omega) <= 1e-5f))
                {
                    // A quaternion holds half the turning angle: 2 radians per second over 0.01
                    // seconds turn by 0.02, so half is 0.01.
                    const float half = omega * elapsed * 0.5f;
                    turn = Normalize(Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
                }
                rotation = turn * rotation;
            }
        }
        // A pose that is not finite (a script put NaN into the body between
        // steps) never reaches the transform: the body starts again at the
        // origin, as after a step.
        if (!IsFinite(position) || !IsFinite(rotation))
        {
            rigidbody.ResetNonFiniteBody();
            rigidbody.WriteBodyPoseToTransform();
            rigidbody.ResetPoses(false);
            continue;
        }
        // Raised just for the transform call, so code reached from it can tell this write from
        // others. The non-finite case leaves the loop body earlier, so the flag cannot stay set
        // there.
        pose.writing = true;
        transform.SetPositionAndRotationSafe(position, rotation);
        pose.writtenPosition = position;
        pose.writtenRotation = rotation;
        pose.writing = false;
    }
    // Switching back restores the receivers only if nobody changed them meanwhile.
    const bool balanced = receiversAsLeft && MessageHandler::GetReceiverChangeCount() == receiversSwitchedOff;
    SetClassMessageSupported(kRigidbody2DClassID, true);
    SetTransformMessagesEnabled(true);
    // When not balanced, the old count stays. The next write-back then sees a mismatch and takes a
    // new listener stamp.
    if (balanced)
        m_ReceiverChangesAfterSwitching = MessageHandler::GetReceiverChangeCount();
}

// The pointer must refer to a Physics2DContactRecord, as the cast does not check it. Null gives
// null.
void* Physics2DManager::CreateCollision2D(const void* queuedCollision)
{
    return queuedCollision != nullptr ? CreateManagedCollision2D(*static_cast<const Physics2DContactRecord*>(queuedCollision)) : nullptr;
}

// No collider exists yet to be hit.
Velka::GameObject* Physics2DManager::GetHitGameObject(Object* hitCollider)
{
    auto* collider = dynamic_cast<Velka::Component*>(hitCollider);
    if (collider == nullptr)
        return nullptr;
    // The attached rigidbody's object takes precedence, so a hit on a collider of a child object
    // can report the object that carries the rigidbody.
    if (Rigidbody2D* rigidbody = FindAttachedRigidbody2D(collider->GetGameObjectPtr(), nullptr))
        return rigidbody->GetGameObjectPtr();
    return collider->GetGameObjectPtr();
}

Physics2DWorldContext* GetPhysics2DWorldContext() { return gContext; }
b2World* GetPhysics2DWorld() { return gContext != nullptr ? gContext->world : nullptr; }
b2Body* GetGroundBody() { return gContext != nullptr ? gContext->groundBody : nullptr; }
// Null also while a context exists, once ForgetPhysics2DManager has cleared the manager.
Physics2DManager* GetPhysics2DManager() { return gContext != nullptr ? static_cast<Physics2DManager*>(gContext->manager) : nullptr; }

// Does nothing if a context exists. The context is built by placement new, which is why
// DestroyPhysics2DWorld calls its destructor by hand and frees the memory under the same label.
void CreatePhysics2DWorld()
{
    if (gContext != nullptr)
        return;
    void* memory = VELKA_MALLOC(kMemPhysics, sizeof(Physics2DWorldContext));
    gContext = new (memory) Physics2DWorldContext();
    gContext->manager = GetIPhysics2D();
    CreateWorldOf(*gContext, kDefaultGravity);
}

void DestroyPhysics2DWorld()
{
    if (gContext == nullptr)
        return;
    // The world goes first because it holds pointers to the listener and filter inside the
    // context.
    DestroyWorldOf(*gContext);
    gContext->manager = nullptr;
    gContext->~Physics2DWorldContext();
    VELKA_FREE(kMemPhysics, gContext);
    gContext = nullptr;
}

// Replaces the world so that it starts with the gravity from the settings. World and ground body
// pointers taken earlier are dangling after a replacement.
void RecreatePhysics2DWorldIfEmpty()
{
    if (gContext == nullptr || gContext->world == nullptr)
        return;
    b2World& world = *gContext->world;
    // The ground body accounts for the one body allowed. Fixtures or joints attached to it also
    // count as use and keep the world.
    if (world.GetBodyCount() > 1 || world.GetJointCount() != 0)
        return;
    b2Body* ground = gContext->groundBody;
    if (ground != nullptr && (ground->GetFixtureList() != nullptr || ground->GetJointList() != nullptr))
        return;
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const b2Vec2 gravity = settings != nullptr ? b2Vec2(settings->GetGravity().x, settings->GetGravity().y) : kDefaultGravity;
    DestroyWorldOf(*gContext);
    CreateWorldOf(*gContext, gravity);
}

void ForgetPhysics2DManager(IPhysics2D* manager)
{
    // The comparison lets a manager that is not the registered one go away without cutting off the
    // one that is.
    if (gContext != nullptr && gContext->manager == manager)
        gContext->manager = nullptr;
}

void Physics2DFixedUpdateHook()
{
    if (gContext != nullptr && gContext->manager != nullptr)
        gContext->manager->FixedUpdate();
}

void Physics2DPostStepHook()
{
    if (gContext != nullptr && gContext->manager != nullptr)
        gContext->manager->UpdateInterpolation();
}

// Unsigned arithmetic wraps, so any pair of IDs is valid input. The two arguments are mixed
// differently, so swapping them generally changes the hash and callers must pass them in a fixed
// order.
uint32_t Physics2DManager::HashInstanceIDs(uint32_t a, uint32_t b)
{
    const uint32_t x = a * 4097u + 2127912214u;
    const uint32_t y = x ^ (x >> 19) ^ b ^ 3345072700u;
    const uint32_t z = y + (y << 5) + 374761393u;
    return (z - 744332180u) ^ (z << 9);
}

size_t Physics2DManager::ColliderPairHash::operator()(const ColliderPair& pair) const
{
    // The table's own empty and deleted keys are never real colliders.
    const auto sentinel = [](const Collider2D* c) { return c == nullptr || reinterpret_cast<uintptr_t>(c) == ~uintptr_t(0); };
    // The reserved keys hold no real objects, and reading an instance ID through them would be an
    // invalid access.
    if (sentinel(pair.first) || sentinel(pair.second))
        return 0;
    // Reads through both pointers, and the table hashes stored keys again when it grows. A
    // collider therefore has to leave through RemoveIgnoredPairs before it is destroyed.
    return HashInstanceIDs(uint32_t(pair.first->GetInstanceID()), uint32_t(pair.second->GetInstanceID()));
}

// Makes the pair independent of argument order: colliders with IDs 12 and 7 give the pair (7, 12)
// either way. Both pointers must be non-null.
Physics2DManager::ColliderPair Physics2DManager::OrderedPair(const Collider2D* a, const Collider2D* b)
{
    return a->GetInstanceID() < b->GetInstanceID() ? ColliderPair(a, b) : ColliderPair(b, a);
}

void Physics2DManager::IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    const ColliderPair key = OrderedPair(a, b);
    if (ignore)
        m_IgnoredPairs.insert(key);
    else
    {
        auto found = m_IgnoredPairs.find(key);
        // A pair that was not ignored changes nothing, so the refiltering is skipped.
        if (found == m_IgnoredPairs.end())
            return;
        m_IgnoredPairs.erase(found);
    }
    // Box2D does not filter an existing contact again by itself, so a change would otherwise miss
    // colliders that already touch.
    a->RefilterFixtures();
    b->RefilterFixtures();
}

bool Physics2DManager::GetIgnoreCollision(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    return m_IgnoredPairs.find(OrderedPair(a, b)) != m_IgnoredPairs.end();
}

// Erasing from this kind of table marks the slot as deleted and moves no other entry, so the walk
// can go on from the erased position. No fixtures are refiltered.
void Physics2DManager::RemoveIgnoredPairs(const Collider2D* collider)
{
    if (collider == nullptr)
        return;
    // In place, without hashing partners that may already be gone.
    for (auto it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end(); ++it)
        if (it->first == collider || it->second == collider)
            m_IgnoredPairs.erase(it);
}

void Physics2DManager::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (settings == nullptr)
        return;
    // Stored before the refiltering, since ShouldCollide reads the layer matrix from the settings.
    // Without a world the setting is still kept.
    settings->IgnoreLayerCollision(layer1, layer2, ignore);
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return;
    // Layers 2 and 5 give 4 | 32 = 36. The modulo keeps the shift below 32, so it stays defined
    // for a negative layer too: -1 becomes 31.
    const uint32_t mask = (1u << (unsigned(layer1) % 32u)) | (1u << (unsigned(layer2) % 32u));
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        // A contact between a moving and a static body is reached from the moving body's fixtures.
        if (body->GetType() == b2_staticBody)
            continue;
        auto* rigidbody = dynamic_cast<Rigidbody2D*>(body->GetUserData());
        if (rigidbody == nullptr || rigidbody->GetGameObjectPtr() == nullptr)
            continue;
        if ((mask & (1u << (unsigned(rigidbody->GetGameObject().GetLayer()) % 32u))) == 0)
            continue;
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixture->Refilter();
    }
}

bool Physics2DManager::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings != nullptr && settings->GetIgnoreLayerCollision(layer1, layer2);
}

// The tests run from body types through ownership and enabled state to masks or layers, and end
// with the ignored pairs.
bool Physics2DContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    // Two bodies of which neither is dynamic, such as two kinematic ones, get a contact only if at
    // least one fixture is a sensor.
    if (fixtureA->GetBody()->GetType() != b2_dynamicBody && fixtureB->GetBody()->GetType() != b2_dynamicBody && !fixtureA->IsSensor() &&
        !fixtureB->IsSensor())
        return false;
    const Collider2D* a = FixtureCollider(fixtureA);
    const Collider2D* b = FixtureCollider(fixtureB);
    // Fixtures that no collider owns follow the solver's rules alone.
    if (a == nullptr || b == nullptr)
        return true;
    if (!a->GetEnabled() || !b->GetEnabled())
        return false;
    // An effector's collider mask stands in for the layer matrix.
    const auto usesMask = [](const Collider2D& c) {
        return c.GetUsedByEffector() && c.GetEffector() != nullptr && c.GetEffector()->GetUseColliderMask();
    };
    // One effector with a mask is enough to bypass the layer matrix for the pair. Pairs set
    // through IgnoreCollision still count.
    if (usesMask(*a) || usesMask(*b))
    {
        if (!Effector2D::CollidersPassMasks(*a, *b))
            return false;
        Physics2DManager* maskManager = GetPhysics2DManager();
        return maskManager == nullptr || !maskManager->GetIgnoreCollision(a, b);
    }
    Physics2DManager* manager = GetPhysics2DManager();
    // Colliders without a game object have no layer to look up, so for them the ignored pairs
    // alone decide.
    if (manager != nullptr && a->GetGameObjectPtr() != nullptr && b->GetGameObjectPtr() != nullptr &&
        manager->GetIgnoreLayerCollision(a->GetGameObject().GetLayer(), b->GetGameObject().GetLayer()))
        return false;
    return manager == nullptr || !manager->GetIgnoreCollision(a, b);
}

// Contact state lives in the context's listener, not in the manager. Without a context the queries
// here answer false and the calls that change contacts do nothing.
bool Physics2DManager::IsTouching(const Collider2D* a, const Collider2D* b) const
{
    return gContext != nullptr && gContext->contactListener.IsTouching(a, b);
}

bool Physics2DManager::IsTouchingLayers(const Collider2D* collider, int layerMask) const
{
    return gContext != nullptr && gContext->contactListener.IsTouchingLayers(collider, layerMask);
}

void Physics2DManager::SetColliderContactsState(const Collider2D* collider, int32_t state)
{
    if (gContext != nullptr)
        gContext->contactListener.SetColliderContactsState(collider, state);
}

void Physics2DManager::RemoveColliderContacts(const Collider2D* collider)
{
    if (gContext != nullptr)
        gContext->contactListener.RemoveColliderContacts(collider);
}

void Physics2DManager::RemoveRigidbodyContacts(const Rigidbody2D* rigidbody)
{
    if (gContext != nullptr)
        gContext->contactListener.RemoveRigidbodyContacts(rigidbody);
}
