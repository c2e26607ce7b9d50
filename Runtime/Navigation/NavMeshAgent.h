/*
 * Keeps a block of stored movement settings beside the runtime state that links the agent to the
 * world: a registration index that can be written through RegistrationHandle, and a crowd handle
 * that InCrowd tests. The two are separate values, so a registration index says nothing about
 * whether the agent has a crowd slot. The getters in the settings group read the fields directly
 * and so answer the same with or without a slot. Transfer, at the end, carries the settings
 * between the object and its stored form in both directions and leaves the runtime state out.
 */
#pragma once
// NavMeshAgent (class 195): the component that walks its game object over
// the navigation mesh. While enabled in play mode it holds one slot of the
// world's crowd; every frame the world writes the simulated position and a
// rotation turned towards the velocity back to its Transform. Everything
// that needs the crowd tests the slot first; the guarded operations log
// their own message and answer a neutral value outside the crowd.
// Threading: main thread, except UpdateTransform, which the world's jobs
// run for disjoint agents while nothing else touches them.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Crowd/Crowd.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Scene/Behaviour.h"

// A forward declaration is enough, since this header uses Transform through pointers and
// references.
class Transform;

// (b - a) reduced into (-pi, pi].
float DeltaAngleRad(float a, float b);

class NavMeshAgent : public Behaviour
{
    REGISTER_DERIVED_CLASS(NavMeshAgent, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Bits of m_UpdateFlags, tested separately: a value of 3 has both on, while 2 makes
    // GetUpdatePosition false and GetUpdateRotation true.
    enum UpdateFlags : uint8_t
    {
        kUpdatePosition = 1,
        kUpdateRotation = 2,
    };

    NavMeshAgent(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The world's side.
    int& RegistrationHandle() { return m_RegistrationIndex; }
    int GetRegistrationIndex() const { return m_RegistrationIndex; }
    CrowdHandle GetCrowdHandle() const { return m_CrowdHandle; }
    // Handle 0 counts as a slot and -1 alone means none, so a plain truth test on the handle would
    // give the wrong answer for both.
    bool InCrowd() const { return m_CrowdHandle != -1; }
    void AddToCrowd();
    void RemoveFromCrowd();
    void OnNavMeshLoaded();
    // Places the Transform from the crowd and answers the change mask (bit 0
    // position, bit 1 rotation); transform is the agent's Transform.
    uint32_t UpdateTransform(float dt, Transform*& transform);
    CrowdAgentParams GetCrowdParams() const;
    Transform& GetTransform() const;

    // Path and movement.
    bool SetDestination(const Vector3f& target);
    Vector3f GetDestination() const;
    float GetRemainingDistance() const;
    void ResetPath();
    void Stop();
    void Resume();
    void Move(const Vector3f& offset);
    bool Warp(const Vector3f& position);
    void CompleteOffMeshLink();
    bool HasPath() const;
    Vector3f GetPathEndPosition() const;
    Vector3f GetSteeringTarget() const;
    Vector3f GetNextPosition() const;
    void SetNextPosition(const Vector3f& position);
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetDesiredVelocity() const;
    void CopyPathTo(NavMeshPath& path) const;
    bool SetPath(const NavMeshPath& path);
    int CalculatePolygonPath(const Vector3f& target, NavMeshPath& path);
    bool Raycast(const Vector3f& target, NavMeshQueryHit& hit);
    bool FindClosestEdge(NavMeshQueryHit& hit);
    // The mask holds one bit per area index: 5 has bits 0 and 2 set, which are Walkable and Jump
    // in the default area table.
    bool SamplePathPosition(uint32_t areaMask, float maxDistance, NavMeshQueryHit& hit);
    void SetAreaCost(unsigned area, float cost);
    float GetAreaCost(unsigned area) const;
    bool GetCurrentOffMeshLinkData(OffMeshLinkData& data) const;
    bool GetNextOffMeshLinkData(OffMeshLinkData& data) const;
    void ActivateCurrentOffMeshLink(bool activated);
    PolyRef GetCurrentLinkRef() const;
    void SetCurrentLinkRef(PolyRef ref);

    // Settings.
    float GetRadius() const { return m_Radius; }
    void SetRadius(float value);
    float GetHeight() const { return m_Height; }
    void SetHeight(float value);
    float GetBaseOffset() const { return m_BaseOffset; }
    void SetBaseOffset(float value);
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float value);
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float value);
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float value);
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float value);
    int GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    void SetObstacleAvoidanceType(int value);
    uint32_t GetWalkableMask() const { return m_WalkableMask; }
    void SetWalkableMask(uint32_t value);
    int GetAvoidancePriority() const { return m_AvoidancePriority; }
    void SetAvoidancePriority(int value);
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool value);
    bool GetAutoBraking() const { return m_AutoBraking; }
    void SetAutoBraking(bool value);
    bool GetAutoRepath() const { return m_AutoRepath; }
    void SetAutoRepath(bool value);
    bool GetUpdatePosition() const { return (m_UpdateFlags & kUpdatePosition) != 0; }
    void SetUpdatePosition(bool on);
    bool GetUpdateRotation() const { return (m_UpdateFlags & kUpdateRotation) != 0; }
    void SetUpdateRotation(bool on);
    float GetCachedYaw() const { return m_CachedYaw; }

protected:
    // Protected, so outside code can neither put an agent on the stack nor delete one through this
    // type.
    ~NavMeshAgent() override;

private:
    static void OnTransformChangedMessage(Object* receiver, int messageID, MessageData& data);
    void OnTransformChanged(uint32_t mask);
    bool Guard(const char* operation) const;
    Vector3f AgentPosition() const;
    void PlaceOn(const float npos[3]);
    // Takes the Transform from its caller and, being const, leaves the agent's own fields alone;
    // the overload above is not const and takes the position alone.
    void PlaceOn(Transform& transform, const float npos[3]) const;
    void UpdateRotation(Transform& transform, const CrowdAgent& agent, float dt);
    void SettingsChanged();
    const QueryFilter* Filter() const;

    // The fields without an initializer get their values from the constructor, so a new one needs
    // a value there or here. The handles start at -1 because 0 would read as a real slot, and the
    // link fields start at 0.
    float m_Radius;
    float m_Height;
    float m_BaseOffset;
    float m_Speed;
    float m_AngularSpeed;
    float m_CachedYaw;
    float m_Acceleration;
    float m_StoppingDistance;
    CrowdHandle m_CrowdHandle = -1;
    int32_t m_LinkOwner = 0;
    PolyRef m_RememberedLink = 0;
    int32_t m_RegistrationIndex = -1;
    int32_t m_ObstacleAvoidanceType;
    uint32_t m_WalkableMask;
    int32_t m_AvoidancePriority;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;
    // Not part of Transfer, so a choice made through SetUpdatePosition or SetUpdateRotation is not
    // stored with the agent.
    uint8_t m_UpdateFlags;
};

void RegisterClass_NavMeshAgent();

// The same statements serve reading and writing, so their order is the stored order. It differs
// from the order of the fields (height comes after the flags, for example), and sorting the calls
// to match the class would change the layout of stored data.
template<class TransferFunction>
void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Acceleration, "m_Acceleration");
    // The stored name differs from the field's name. It has to stay as it is for data matched by
    // name to find its value.
    transfer.Transfer(m_AvoidancePriority, "avoidancePriority");
    transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
    transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
    transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
    transfer.Transfer(m_AutoBraking, "m_AutoBraking");
    transfer.Transfer(m_AutoRepath, "m_AutoRepath");
    // The three flags above are single bytes; aligning here puts m_Height at the same place for
    // the reader as for the writer.
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_BaseOffset, "m_BaseOffset");
    transfer.Transfer(m_WalkableMask, "m_WalkableMask");
    transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
}
