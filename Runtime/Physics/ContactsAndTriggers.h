#pragma once
// Contacts and triggers of the main physics scene: the pair filter over the
// shapes' filter words, the reports the layer delivers inside fetchResults
// (collision records, trigger events, broken joints) and their dispatch to
// scripts at the end of each fixed step, in the order trigger enter and
// exit, trigger stay, collision enter, exit and stay, joint break, with
// immediate destruction refused while they are delivered. Trigger pairs
// that touch are kept in two maps, the pairs whose game objects handle
// "OnTriggerStay" getting one stay message per step from the step after
// they entered or were promoted.
// Also the collider table behind filter word 1: a collider's number while
// it has a shape (0 names none), so that the filter and queries find the
// collider from the 32-bit word on any machine.
// Threading: the filter runs on the layer's worker threads during a step and
// only reads the filter words, the layer matrix, the collider table and the
// colliders' ignore lists, which the main thread changes between steps;
// everything else on the main thread.
// Ownership: records hold plain pointers; a collider leaving the scene takes
// its trigger pairs with it (Collider::Cleanup), so none dangles.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "External/PhysX/PxScene.h"
#include "Runtime/Math/Vector3.h"

class Collider;
class Object;
namespace Velka
{
class Component;
class GameObject;
} // namespace Velka

// Filter word 1 of a collider's shapes: a number that stays its own while
// the collider is in the table.
uint32_t AcquireColliderFilterWord(Collider& collider);
void ReleaseColliderFilterWord(Collider& collider);
// The collider a word names, or null (0, released, or never given).
Collider* ColliderFromFilterWord(uint32_t word);

// Pairs of the main scene's actors with a shape on either layer pass
// through the filter again at the next step.
void RefilterActorsOnLayers(int layerA, int layerB);

// The main scene's pair filter (see the shader contract in PxScene.h).
physx::PxFilterFlags PhysicsSimulationFilterShader(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData data0,
                                                   physx::PxFilterObjectAttributes attributes1, physx::PxFilterData data1,
                                                   physx::PxPairFlags& pairFlags, const void* constantBlock,
                                                   physx::PxU32 constantBlockSize);

struct ContactPointRecord
{
    Collider* collider0 = nullptr;
    Collider* collider1 = nullptr;
    Vector3f point{0, 0, 0};
    // from shape 1 towards shape 0, as the layer reports it
    Vector3f normal{0, 0, 0};
};

// One reported shape pair of a step: the message data of the collision
// messages (data type 100004).
struct ContactRecord
{
    static constexpr size_t kMaxContacts = 16;
    uint32_t events = 0;
    // which side the message being delivered goes to
    uint8_t receivingSide = 0;
    // the actors' rigidbodies (null for static actors)
    Velka::Component* rigidbody[2] = {nullptr, nullptr};
    Collider* collider[2] = {nullptr, nullptr};
    Vector3f impulse{0, 0, 0};
    // actor 0's linear velocity minus actor 1's
    Vector3f relativeVelocity{0, 0, 0};
    std::vector<ContactPointRecord> contacts;
};

// What a receiving side sees of a record: the other side, its relative
// velocity and the contact normals pointing away from the other side.
struct CollisionView
{
    Vector3f impulse{0, 0, 0};
    Vector3f relativeVelocity{0, 0, 0};
    Velka::Component* rigidbody = nullptr;
    Collider* collider = nullptr;
    struct Point
    {
        Vector3f point;
        Vector3f normal;
        int thisColliderID;
        int otherColliderID;
    };
    std::vector<Point> contacts;
};
CollisionView ViewCollisionRecord(const ContactRecord& record);
// The managed Collision of the record's receiving side (null without the
// scripting classes).
void* ConvertCollisionToManaged(const ContactRecord& record);

// The collider's attached rigidbody: the user data of the dynamic actor its
// shape is on; null for static actors and colliders without a shape.
Velka::Component* GetAttachedRigidbody(const Collider& collider);

class PhysicsContactsAndTriggers final : public physx::PxSimulationEventCallback
{
public:
    void onConstraintBreak(physx::PxConstraintInfo* constraints, physx::PxU32 count) override;
    void onWake(physx::PxActor**, physx::PxU32) override {}
    void onSleep(physx::PxActor**, physx::PxU32) override {}
    void onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs, physx::PxU32 count) override;
    void onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count) override;

    // The end of a fixed step: the four dispatch steps, immediate destruction
    // refused meanwhile.
    void Dispatch();
    void ProcessTriggers();
    void ProcessTriggerStays();
    void ProcessContacts();
    void ProcessJointBreaks();

    // Both maps lose the collider's pairs (it left the scene: no exit).
    void RemoveTriggerPairsOfCollider(const Collider& collider);
    void RemoveTriggerPairsOfRigidbody(const Velka::Component& rigidbody);
    // Pairs of the other map the collider (or a collider of the body) is in
    // move into the stay map, marked just-entered.
    void PromoteTriggerPairsOfCollider(const Collider& collider);
    void PromoteTriggerPairsOfRigidbody(const Velka::Component& rigidbody);
    // Everything queued and both maps.
    void Reset();

    // Joints the layer broke are queued by the instance ID of the component
    // in their user data.
    void QueueJointBreak(int jointInstanceID) { m_JointBreaks.push_back(jointInstanceID); }

    size_t GetStayPairCount() const { return m_StayPairs.size(); }
    size_t GetOtherPairCount() const { return m_OtherPairs.size(); }

private:
    struct TriggerEvent
    {
        uint32_t status = 0;
        Collider* trigger = nullptr;
        Collider* other = nullptr;
    };
    struct TriggerPair
    {
        bool justEntered = true;
        Collider* trigger = nullptr;
        Collider* other = nullptr;
    };
    using PairKey = std::pair<const physx::PxShape*, const physx::PxShape*>;
    using PairMap = std::map<PairKey, TriggerPair>;

    template<class Match>
    void Promote(Match match);
    static void SendTriggerMessage(int messageKind, Collider& other, Collider& trigger);

    std::vector<ContactRecord> m_Contacts;
    std::vector<TriggerEvent> m_TriggerEvents;
    std::vector<int> m_JointBreaks;
    PairMap m_StayPairs;
    PairMap m_OtherPairs;
};

PhysicsContactsAndTriggers& GetPhysicsContactsAndTriggers();

// The force a broken joint reports, by the joint component; none set: 0.
using JointBreakForceFunction = float (*)(Object& joint);
void SetJointBreakForceFunction(JointBreakForceFunction function);
