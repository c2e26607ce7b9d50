/*
 * Records what PhysX reports during a simulation step and turns it into script messages
 * afterwards. The filter shader decides which pairs are simulated and reported, and finds
 * colliders through small numbers kept in the filter data. The callbacks only fill queues;
 * Dispatch then sends trigger enters and exits, trigger stays, contacts and joint breaks, in that
 * order. Touching trigger pairs are remembered between steps, in m_StayPairs if a receiver handles
 * stay messages and otherwise in m_OtherPairs. These maps hold raw collider pointers, so a
 * collider's pairs must be removed before it is destroyed.
 */
#include "Runtime/Physics/ContactsAndTriggers.h"

#include <cstring>
#include <unordered_map>

#include "External/PhysX/PxJoints.h"
#include "External/PhysX/PxPhysics.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

namespace
{
// Slot 0 stays empty: word 0 names no collider.
std::vector<Collider*> s_ColliderTable(1, nullptr);
// Released table slots, reused last in, first out, so the table grows only when none is free.
std::vector<uint32_t> s_FreeColliderWords;
// Reverse of the table; it lets a repeated acquire return the word the collider already has.
std::unordered_map<const Collider*, uint32_t> s_ColliderWords;

PhysicsContactsAndTriggers s_ContactsAndTriggers;
// Supplies the force reported for a broken joint; while it is null, the message carries 0.
JointBreakForceFunction s_JointBreakForce = nullptr;

constexpr uint32_t kTouchFound = physx::PxPairFlag::eNOTIFY_TOUCH_FOUND;
constexpr uint32_t kTouchPersists = physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
constexpr uint32_t kTouchLost = physx::PxPairFlag::eNOTIFY_TOUCH_LOST;
// A mask, not a bit index: the value 16 is bit 4 of word2.
constexpr uint32_t kFilterCollisionsOffBit = 16;
// The same bit as kSupportsTriggerStay (1 << 9) in ColliderGeometry.h; the two must stay equal.
constexpr uint32_t kHandlesTriggerStay = 0x200;
constexpr physx::PxU32 kContinuousMask = 0x3FF3;

enum TriggerMessage
{
    kTriggerEnterMessage,
    kTriggerExitMessage,
    kTriggerStayMessage,
};

// A missing or static actor counts as standing still, so a contact with static geometry gets the
// moving body's own velocity.
Vector3f LinearVelocity(const physx::PxRigidActor* actor)
{
    if (actor == nullptr || actor->getType() != physx::PxActorType::eRIGID_DYNAMIC)
        return Vector3f(0, 0, 0);
    return FromPx(static_cast<const physx::PxRigidDynamic*>(actor)->getLinearVelocity());
}

Velka::Component* RigidbodyOfActor(const physx::PxRigidActor* actor)
{
    if (actor == nullptr || actor->getType() != physx::PxActorType::eRIGID_DYNAMIC)
        return nullptr;
    // userData is read as a Rigidbody for dynamic actors only; a static actor has no rigidbody to
    // name.
    return static_cast<Rigidbody*>(actor->userData);
}

// Where a side's messages go: its rigidbody, else the collider itself.
Velka::Component& ReceiverOf(Collider& collider)
{
    Velka::Component* body = GetAttachedRigidbody(collider);
    return body != nullptr ? *body : collider;
}

bool HandlesTriggerStay(const Velka::Component& c)
{
    const Velka::GameObject* go = c.GetGameObjectPtr();
    return go != nullptr && (go->GetSupportedMessages() & kHandlesTriggerStay) != 0;
}

void SendCollider(Velka::Component& receiver, const MessageIdentifier& message, Collider& parameter)
{
    if (receiver.GetGameObjectPtr() == nullptr)
        return;
    MessageData data;
    data.SetPointer(&parameter, CLASS_ID(Collider));
    receiver.SendMessageAny(message, data);
}

// Restores the caller's setting however the dispatch ends.
class ImmediateDestructionRefused
{
public:
    ImmediateDestructionRefused() : m_Previous(GetDisableImmediateDestruction()) { SetDisableImmediateDestruction(true); }
    ~ImmediateDestructionRefused() { SetDisableImmediateDestruction(m_Previous); }
    ImmediateDestructionRefused(const ImmediateDestructionRefused&) = delete;
    ImmediateDestructionRefused& operator=(const ImmediateDestructionRefused&) = delete;

private:
    bool m_Previous;
};
} // namespace

// Gives a collider the number that stands for it in word1 of its filter data. The first collider
// gets 1 and the second 2; once 1 is released, the next new collider gets 1 again. Asking twice
// for the same collider returns the same word.
uint32_t AcquireColliderFilterWord(Collider& collider)
{
    auto found = s_ColliderWords.find(&collider);
    if (found != s_ColliderWords.end())
        return found->second;
    uint32_t word;
    if (!s_FreeColliderWords.empty())
    {
        word = s_FreeColliderWords.back();
        s_FreeColliderWords.pop_back();
        s_ColliderTable[word] = &collider;
    }
    else
    {
        word = uint32_t(s_ColliderTable.size());
        s_ColliderTable.push_back(&collider);
    }
    s_ColliderWords.emplace(&collider, word);
    return word;
}

void ReleaseColliderFilterWord(Collider& collider)
{
    auto found = s_ColliderWords.find(&collider);
    if (found == s_ColliderWords.end())
        return;
    // The slot is emptied before the word can be reused, so filter data still carrying it resolves
    // to null, not to a dead collider.
    s_ColliderTable[found->second] = nullptr;
    s_FreeColliderWords.push_back(found->second);
    s_ColliderWords.erase(found);
}

Collider* ColliderFromFilterWord(uint32_t word) { return word < s_ColliderTable.size() ? s_ColliderTable[word] : nullptr; }

// Decides for each pair of shapes whether it is simulated and which events it reports. The layer
// matrix, the ignore list and the collisions-off bit can each suppress a pair, and they come
// before the trigger test, so they silence triggers too.
physx::PxFilterFlags PhysicsSimulationFilterShader(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData data0,
                                                   physx::PxFilterObjectAttributes attributes1, physx::PxFilterData data1,
                                                   physx::PxPairFlags& pairFlags, const void*, physx::PxU32)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // The low byte of word0 is the layer and the bits above it are pair flags: 0x21C05 means layer
    // 5 with flags 0x21C. Without a manager, no layer pair is rejected.
    const int layer0 = int(data0.word0 & 0xFF), layer1 = int(data1.word0 & 0xFF);
    if (manager != nullptr && !manager->LayersCollide(layer0, layer1))
        return physx::PxFilterFlag::eSUPPRESS;
    const Collider* c0 = ColliderFromFilterWord(data0.word1);
    const Collider* c1 = ColliderFromFilterWord(data1.word1);
    if (c0 != nullptr && c1 != nullptr && c0->IsIgnoring(*c1))
        return physx::PxFilterFlag::eSUPPRESS;
    if (((data0.word2 | data1.word2) & kFilterCollisionsOffBit) != 0)
        return physx::PxFilterFlag::eSUPPRESS;
    // The flags of both sides are merged, so one side asking for a report is enough.
    pairFlags = (data0.word0 >> 8) | (data1.word0 >> 8);
    if (physx::PxFilterObjectIsTrigger(attributes0) || physx::PxFilterObjectIsTrigger(attributes1))
        pairFlags |= physx::PxPairFlag::eNOTIFY_TOUCH_FOUND | physx::PxPairFlag::eNOTIFY_TOUCH_LOST;
    else
        pairFlags |= physx::PxPairFlag::eCONTACT_DEFAULT;
    // Bits of one side are compared with bits two places lower on the other, in both directions.
    // With 0x4 on one side and 0x1 on the other, the shift gives 1 & 1, and the pair gets swept
    // contacts; 0x4 on both gives nothing.
    if ((((data0.word2 >> 2) & data1.word2) | ((data1.word2 >> 2) & data0.word2)) & kContinuousMask)
        pairFlags |= physx::PxPairFlag::eSOLVE_CONTACT | physx::PxPairFlag::eDETECT_CCD_CONTACT;
    return physx::PxFilterFlag::eDEFAULT;
}

// Follows the live shape to its actor, so a collider without a shape, or one on a static actor,
// has no attached rigidbody.
Velka::Component* GetAttachedRigidbody(const Collider& collider)
{
    const physx::PxShape* shape = collider.GetShape();
    return shape != nullptr ? RigidbodyOfActor(shape->getActor()) : nullptr;
}

// Presents a record from the viewpoint of the side in receivingSide. ProcessContacts changes that
// field between messages, so a view has to be built while its own message is being handled.
CollisionView ViewCollisionRecord(const ContactRecord& record)
{
    const int self = record.receivingSide != 0 ? 1 : 0;
    const int other = 1 - self;
    CollisionView view;
    view.impulse = record.impulse;
    // The record holds the velocity of side 0 minus that of side 1, and the view wants the other
    // side relative to the receiver. If body 0 moves at 5 along x towards a resting body, side 0
    // sees -5 and side 1 sees 5.
    view.relativeVelocity = self == 0 ? -record.relativeVelocity : record.relativeVelocity;
    view.rigidbody = record.rigidbody[other];
    view.collider = record.collider[other];
    view.contacts.reserve(record.contacts.size());
    // PhysX normals point from the second shape to the first, so flipping them for side 1 makes
    // them point towards the receiver on both sides. A missing collider is given as ID 0.
    for (const ContactPointRecord& c : record.contacts)
    {
        const Collider* mine = self == 0 ? c.collider0 : c.collider1;
        const Collider* theirs = self == 0 ? c.collider1 : c.collider0;
        view.contacts.push_back(CollisionView::Point{c.point, self == 0 ? c.normal : -c.normal, mine != nullptr ? mine->GetInstanceID() : 0,
                                                     theirs != nullptr ? theirs->GetInstanceID() : 0});
    }
    return view;
}

void PhysicsContactsAndTriggers::onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs, physx::PxU32 count)
{
    // With an actor or shape removed, its userData can no longer be read, so the whole header is
    // dropped here and single pairs are skipped below.
    if ((header.flags & (physx::PxContactPairHeaderFlag::eREMOVED_ACTOR_0 | physx::PxContactPairHeaderFlag::eREMOVED_ACTOR_1)) != 0)
        return;
    // One stack buffer reused for all pairs. Points beyond kMaxContacts are not extracted, and the
    // summed impulse covers the extracted ones only.
    physx::PxContactPairPoint points[ContactRecord::kMaxContacts];
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        const physx::PxContactPair& pair = pairs[i];
        if ((pair.flags & (physx::PxContactPairFlag::eREMOVED_SHAPE_0 | physx::PxContactPairFlag::eREMOVED_SHAPE_1)) != 0)
            continue;
        ContactRecord& record = m_Contacts.emplace_back();
        record.events = pair.events;
        record.rigidbody[0] = RigidbodyOfActor(header.actors[0]);
        record.rigidbody[1] = RigidbodyOfActor(header.actors[1]);
        record.collider[0] = static_cast<Collider*>(pair.shapes[0]->userData);
        record.collider[1] = static_cast<Collider*>(pair.shapes[1]->userData);
        // A pair without points, such as one that has just separated, is still recorded, with an
        // empty contact list.
        if (pair.contactCount > 0)
        {
            const physx::PxU32 n = pair.extractContacts(points, physx::PxU32(ContactRecord::kMaxContacts));
            // Impulses are present in the contact stream only when this flag is set; otherwise the
            // record's impulse is left as it was created.
            const bool impulses = (pair.flags & physx::PxContactPairFlag::eINTERNAL_HAS_IMPULSES) != 0;
            for (physx::PxU32 p = 0; p < n; ++p)
            {
                record.contacts.push_back(
                    ContactPointRecord{record.collider[0], record.collider[1], FromPx(points[p].position), FromPx(points[p].normal)});
                if (impulses)
                    record.impulse += FromPx(points[p].impulse);
            }
        }
        record.relativeVelocity = LinearVelocity(header.actors[0]) - LinearVelocity(header.actors[1]);
    }
}

void PhysicsContactsAndTriggers::onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count)
{
    constexpr physx::PxU32 kRemoved = physx::PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER | physx::PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        const physx::PxTriggerPair& pair = pairs[i];
        if ((pair.flags & kRemoved) != 0)
        {
            // The shapes serve purely as key values and are not dereferenced, since they may be
            // gone. Such a pair is forgotten without queuing an exit message.
            const PairKey key(pair.triggerShape, pair.otherShape);
            m_StayPairs.erase(key);
            m_OtherPairs.erase(key);
            continue;
        }
        m_TriggerEvents.push_back(TriggerEvent{uint32_t(pair.status), static_cast<Collider*>(pair.triggerShape->userData),
                                               static_cast<Collider*>(pair.otherShape->userData)});
    }
}

// Queues instance IDs instead of pointers, because a message handler may destroy a joint before
// its break is processed.
void PhysicsContactsAndTriggers::onConstraintBreak(physx::PxConstraintInfo* constraints, physx::PxU32 count)
{
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        const physx::PxConstraintInfo& info = constraints[i];
        if (info.type != physx::PxConstraintExtIDs::eJOINT || info.externalReference == nullptr)
            continue;
        auto* joint = static_cast<Object*>(static_cast<physx::PxJoint*>(info.externalReference)->userData);
        if (joint == nullptr)
            continue;
        const int id = joint->GetInstanceID();
        if (Object::IDToPointer(id) != nullptr || ReadObjectFromPersistentManager(id) != nullptr)
            m_JointBreaks.push_back(id);
    }
}

void PhysicsContactsAndTriggers::Dispatch()
{
    // Handlers run while these lists are being walked, so immediate destruction is refused
    // throughout. ProcessJointBreaks lifts that briefly for its own joints.
    ImmediateDestructionRefused refused;
    ProcessTriggers();
    ProcessTriggerStays();
    ProcessContacts();
    ProcessJointBreaks();
}

// Sends up to four messages for one event. The trigger and the other side's receiver are always
// addressed; the other collider itself is added if it is a trigger below its body, and the
// trigger's body if it sits on a different game object. A trigger without a body touched by a
// solid child collider gives two: one to the trigger, one to the child's body.
void PhysicsContactsAndTriggers::SendTriggerMessage(int messageKind, Collider& other, Collider& trigger)
{
    const MessageIdentifier& message =
        messageKind == kTriggerEnterMessage ? kEnterTrigger : (messageKind == kTriggerExitMessage ? kExitTrigger : kStayTrigger);
    // Both receivers are resolved before the first message, as a handler could change what the
    // colliders are attached to.
    Velka::Component& otherReceiver = ReceiverOf(other);
    Velka::Component& triggerReceiver = ReceiverOf(trigger);
    SendCollider(trigger, message, other);
    SendCollider(otherReceiver, message, trigger);
    if (otherReceiver.GetGameObjectPtr() != other.GetGameObjectPtr() && other.GetIsTrigger())
        SendCollider(other, message, trigger);
    if (triggerReceiver.GetGameObjectPtr() != trigger.GetGameObjectPtr())
        SendCollider(triggerReceiver, message, other);
}

void PhysicsContactsAndTriggers::ProcessTriggers()
{
    // A handler may queue no events (no step runs meanwhile), but keep the
    // walk safe against it anyway.
    std::vector<TriggerEvent> events;
    events.swap(m_TriggerEvents);
    for (const TriggerEvent& e : events)
    {
        // Null colliders come from RemoveTriggerPairsOfCollider, and a missing shape means the
        // collider was torn down after the event was queued.
        if (e.trigger == nullptr || e.other == nullptr || e.trigger->GetShape() == nullptr || e.other->GetShape() == nullptr)
            continue;
        const PairKey key(e.trigger->GetShape(), e.other->GetShape());
        int message;
        if (e.status == kTouchFound)
        {
            message = kTriggerEnterMessage;
            // Stay support is judged once, on entering. A handler that appears later takes effect
            // through the Promote functions.
            const bool stays = HandlesTriggerStay(ReceiverOf(*e.other)) || HandlesTriggerStay(ReceiverOf(*e.trigger));
            PairMap& into = stays ? m_StayPairs : m_OtherPairs;
            (stays ? m_OtherPairs : m_StayPairs).erase(key);
            // Stored before the message goes out, so a handler that removes either collider also
            // removes this pair.
            into[key] = TriggerPair{true, e.trigger, e.other};
        }
        else
        {
            message = kTriggerExitMessage;
            // Both maps are cleared because a promoted pair is present in each.
            m_StayPairs.erase(key);
            m_OtherPairs.erase(key);
        }
        SendTriggerMessage(message, *e.other, *e.trigger);
    }
}

void PhysicsContactsAndTriggers::ProcessTriggerStays()
{
    // Handlers may add or drop pairs (promotion, deactivation): walk a copy
    // of the keys and look each up again.
    std::vector<PairKey> keys;
    keys.reserve(m_StayPairs.size());
    for (const auto& entry : m_StayPairs)
        keys.push_back(entry.first);
    for (const PairKey& key : keys)
    {
        auto it = m_StayPairs.find(key);
        if (it == m_StayPairs.end())
            continue;
        TriggerPair& pair = it->second;
        // Skips the Dispatch in which the pair entered, since ProcessTriggers ran just before: the
        // enter message comes in one step and the first stay in the next.
        if (pair.justEntered)
        {
            pair.justEntered = false;
            continue;
        }
        // The key keeps the shapes the pair began with. If either collider has since been given
        // another shape, the entry is stale and is dropped without a message.
        if (pair.trigger->GetShape() == key.first && pair.other->GetShape() == key.second)
        {
            // References are taken out of the entry first, because a handler may erase it and
            // leave pair dangling.
            Collider& trigger = *pair.trigger;
            Collider& other = *pair.other;
            SendTriggerMessage(kTriggerStayMessage, other, trigger);
        }
        else
            m_StayPairs.erase(it);
    }
}

// For each record, sends enter, exit and stay as its event bits ask, to side 0 and then side 1. A
// side's rigidbody is preferred over its collider as receiver.
void PhysicsContactsAndTriggers::ProcessContacts()
{
    // Runs parallel to kEvents, so the two arrays must be reordered together.
    static const MessageIdentifier* const kOrder[3] = {&kEnterContact, &kExitContact, &kStayContact};
    static constexpr uint32_t kEvents[3] = {kTouchFound, kTouchLost, kTouchPersists};
    std::vector<ContactRecord> records;
    records.swap(m_Contacts);
    for (ContactRecord& record : records)
        for (int e = 0; e < 3; ++e)
        {
            if ((record.events & kEvents[e]) == 0)
                continue;
            for (uint8_t side = 0; side < 2; ++side)
            {
                record.receivingSide = side;
                Velka::Component* receiver = record.rigidbody[side] != nullptr ? record.rigidbody[side] : record.collider[side];
                if (receiver == nullptr || receiver->GetGameObjectPtr() == nullptr)
                    continue;
                MessageData data;
                // The message points into the local records vector, so the data is valid only
                // until the handler returns.
                data.SetPointer(&record, kMessageDataCollision);
                receiver->SendMessageAny(*kOrder[e], data);
            }
        }
}

void PhysicsContactsAndTriggers::ProcessJointBreaks()
{
    std::vector<int> ids;
    ids.swap(m_JointBreaks);
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(id);
        auto* joint = dynamic_cast<Velka::Component*>(object);
        // An inactive game object gets no message, but its joint is still destroyed below.
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr && joint->GetGameObject().IsActive())
        {
            const float force = s_JointBreakForce != nullptr ? s_JointBreakForce(*joint) : 0.0f;
            uint32_t bits;
            // The float travels as its raw bits inside an integer field: 1.0 is sent as
            // 0x3F800000, not as 1.
            std::memcpy(&bits, &force, sizeof(bits));
            MessageData data;
            data.m_Type = kMessageDataFloat;
            data.m_Data = intptr_t(bits);
            joint->GetGameObject().SendMessageAny(kJointBreak, data);
        }
        // Looked up again because the handler may have destroyed the joint; this time it is not
        // loaded from storage.
        joint = dynamic_cast<Velka::Component*>(Object::IDToPointer(id));
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr)
        {
            // Dispatch is refusing immediate destruction at this point, so it is allowed for this
            // one call and refused again for the handlers of the remaining joints.
            SetDisableImmediateDestruction(false);
            DestroyObjectHighLevel(joint);
            SetDisableImmediateDestruction(true);
        }
    }
}

// Copies matching pairs into the stay map and leaves m_OtherPairs untouched, which keeps the walk
// valid. A pair already there keeps its state; a new one is marked as just entered, so the next
// stay pass skips it.
template<class Match>
void PhysicsContactsAndTriggers::Promote(Match match)
{
    for (const auto& [key, pair] : m_OtherPairs)
        if (pair.trigger != nullptr && pair.other != nullptr && match(pair))
            m_StayPairs.try_emplace(key, TriggerPair{true, pair.trigger, pair.other});
}

void PhysicsContactsAndTriggers::PromoteTriggerPairsOfCollider(const Collider& collider)
{
    Promote([&](const TriggerPair& p) { return p.trigger == &collider || p.other == &collider; });
}

void PhysicsContactsAndTriggers::PromoteTriggerPairsOfRigidbody(const Velka::Component& rigidbody)
{
    Promote([&](const TriggerPair& p) {
        return GetAttachedRigidbody(*p.trigger) == &rigidbody || GetAttachedRigidbody(*p.other) == &rigidbody;
    });
}

void PhysicsContactsAndTriggers::RemoveTriggerPairsOfCollider(const Collider& collider)
{
    for (PairMap* map : {&m_StayPairs, &m_OtherPairs})
        for (auto it = map->begin(); it != map->end();)
            it = it->second.trigger == &collider || it->second.other == &collider ? map->erase(it) : std::next(it);
    // Queued events are blanked rather than erased, and ProcessTriggers passes over the null
    // pointers.
    for (TriggerEvent& e : m_TriggerEvents)
        if (e.trigger == &collider || e.other == &collider)
            e.trigger = e.other = nullptr;
}

// Membership is found through each shape's current actor, so this has to run while the shapes are
// still attached to the body.
void PhysicsContactsAndTriggers::RemoveTriggerPairsOfRigidbody(const Velka::Component& rigidbody)
{
    for (PairMap* map : {&m_StayPairs, &m_OtherPairs})
        for (auto it = map->begin(); it != map->end();)
        {
            const bool ofBody =
                GetAttachedRigidbody(*it->second.trigger) == &rigidbody || GetAttachedRigidbody(*it->second.other) == &rigidbody;
            it = ofBody ? map->erase(it) : std::next(it);
        }
}

// Forgets queued events and remembered pairs; the collider words stay assigned.
void PhysicsContactsAndTriggers::Reset()
{
    m_Contacts.clear();
    m_TriggerEvents.clear();
    m_JointBreaks.clear();
    m_StayPairs.clear();
    m_OtherPairs.clear();
}

PhysicsContactsAndTriggers& GetPhysicsContactsAndTriggers() { return s_ContactsAndTriggers; }

void SetJointBreakForceFunction(JointBreakForceFunction function) { s_JointBreakForce = function; }

// PhysX keeps a pair's filter result, so a change in the layer matrix needs resetFiltering to make
// the shader judge existing pairs again. Layers are read from each shape's filter data, the same
// byte the shader uses.
void RefilterActorsOnLayers(int layerA, int layerB)
{
    physx::PxScene* scene = GetMainPhysicsScene();
    if (scene == nullptr)
        return;
    const physx::PxActorTypeFlags kinds = physx::PxActorTypeFlag::eRIGID_STATIC | physx::PxActorTypeFlag::eRIGID_DYNAMIC;
    std::vector<physx::PxActor*> actors(scene->getNbActors(kinds));
    scene->getActors(kinds, actors.data(), physx::PxU32(actors.size()));
    std::vector<physx::PxShape*> shapes;
    for (physx::PxActor* actor : actors)
    {
        auto& rigid = static_cast<physx::PxRigidActor&>(*actor);
        shapes.resize(rigid.getNbShapes());
        rigid.getShapes(shapes.data(), physx::PxU32(shapes.size()));
        for (const physx::PxShape* shape : shapes)
        {
            const int layer = int(shape->getSimulationFilterData().word0 & 0xFF);
            if (layer == layerA || layer == layerB)
            {
                // Resetting covers the whole actor, so the first matching shape is enough and the
                // loop stops.
                scene->resetFiltering(*actor);
                break;
            }
        }
    }
}
