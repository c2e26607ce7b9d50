/*
 * Couples a scene object's Transform to one agent of the world's crowd, held by m_CrowdHandle,
 * which is -1 outside the crowd. Enabling registers the component with the world and tries to join
 * the crowd; changed settings are clamped and sent on as one CrowdAgentParams. Simulated movement
 * comes back through UpdateTransform, while moves made by others reach the crowd through
 * OnTransformChanged. The crowd's position is the agent point, m_BaseOffset below the pivot, so
 * positions are converted on the way in and out. Some calls need a placed agent and log an error
 * without one; others quietly return a fallback.
 */
#include "Runtime/Navigation/NavMeshAgent.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Geometry/GameObjectBounds.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Scene/SceneObjectBounds.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(NavMeshAgent, &NavMeshAgent::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(NavMeshAgent)

namespace
{
// Serves two purposes: in m_CachedYaw it means that the yaw must be read from the Transform again,
// and as a returned destination or distance it means that there is none.
const float kInfinity = std::numeric_limits<float>::infinity();
const float kPi = 3.14159265358979323846f;
// Lower bound for radius and height, both as stored and after scaling, so the crowd gets neither a
// zero nor a negative size.
const float kMinSize = 1e-5f;

// Fetched on every use instead of being kept, because either the world or its crowd may be absent.
// Null covers both cases.
Crowd* TheCrowd()
{
    NavMeshWorld* world = GetNavMeshWorld();
    return world != nullptr ? world->GetCrowd() : nullptr;
}

Vector3f ToVector(const float v[3]) { return Vector3f(v[0], v[1], v[2]); }
} // namespace

// Shortest signed turn from a to b, in radians, for inputs any number of turns apart. From 3 to -3
// the raw difference is -6; adding one full turn gives about 0.283, a small turn forward across
// the half-turn mark.
float DeltaAngleRad(float a, float b)
{
    const float twoPi = 2.0f * kPi;
    float delta = b - a;
    delta -= twoPi * std::floor(delta / twoPi);
    // The floor step leaves a value from zero up to a full turn; the upper half is shorter the
    // other way round, so 4 becomes about -2.283.
    if (delta > kPi)
        delta -= twoPi;
    return delta;
}

NavMeshAgent::NavMeshAgent(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) { Reset(); }

NavMeshAgent::~NavMeshAgent()
{
    // Freed without being disabled first (a whole scene deleted at once):
    // the world must not keep it.
    RemoveFromCrowd();
    if (NavMeshWorld* world = GetNavMeshWorld(); world != nullptr && m_RegistrationIndex != -1)
        world->UnregisterAgent(m_RegistrationIndex);
}

void NavMeshAgent::InitializeClass()
{
    // Registered for the class, with the receiver passed to a static handler. The message's
    // integer is the mask of changed parts that OnTransformChanged tests.
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(NavMeshAgent), kTransformChanged, &OnTransformChangedMessage,
                                              kTransformChanged.m_DataType);
}

void NavMeshAgent::OnTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<NavMeshAgent*>(receiver)->OnTransformChanged(uint32_t(data.GetInt()));
}

void NavMeshAgent::Reset()
{
    // Touches neither m_CrowdHandle nor m_RegistrationIndex, so resetting a live agent leaves it
    // in the crowd. The crowd sees the new values only at the next parameter update.
    Behaviour::Reset();
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_Speed = 3.5f;
    m_AngularSpeed = 120.0f;
    m_CachedYaw = kInfinity;
    m_Acceleration = 8.0f;
    m_StoppingDistance = 0.0f;
    // Zero in these two means that no deactivated link is being remembered; see
    // ActivateCurrentOffMeshLink.
    m_LinkOwner = 0;
    m_RememberedLink = 0;
    m_ObstacleAvoidanceType = 4;
    // Every bit set: no area is excluded.
    m_WalkableMask = 0xFFFFFFFFu;
    m_AvoidancePriority = 50;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
    m_UpdateFlags = kUpdatePosition | kUpdateRotation;
}

void NavMeshAgent::SmartReset()
{
    AABB bounds;
    bool found = false;
    if (GetGameObjectPtr() != nullptr)
    {
        SceneObjectBounds objectBounds(GetGameObject());
        found = CalculateLocalAABB(objectBounds, bounds);
    }
    if (found)
    {
        // The upper corner is measured from the pivot, which is taken as the middle of the box. A
        // box centred there with extents (0.5, 1, 0.5) gives radius 0.5, height 2 and base offset
        // 1, which puts the agent point at the bottom of the box.
        const Vector3f top = bounds.GetCenter() + bounds.GetExtent();
        // Going through the setters clamps the values and updates an agent that is already in the
        // crowd.
        SetRadius(std::max(top.x, top.z));
        SetHeight(2.0f * top.y);
        SetBaseOffset(top.y);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
        SetBaseOffset(0.0f);
    }
}

void NavMeshAgent::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // GetCrowdParams stores 99 minus this in an unsigned byte, so a value above 99 would wrap
    // round to a large priority.
    m_AvoidancePriority = std::clamp(m_AvoidancePriority, 0, 99);
    // Written so that NaN settles on the lower bound too.
    if (!(m_Speed >= 0.0f))
        m_Speed = 0.0f;
    // Also turns an infinite speed into a finite one.
    m_Speed = std::min(m_Speed, 1e15f);
    if (!(m_StoppingDistance > 0.0f))
        m_StoppingDistance = 0.0f;
    if (!(m_Acceleration > 0.0f))
        m_Acceleration = 0.0f;
    if (!(m_AngularSpeed > 0.0f))
        m_AngularSpeed = 0.0f;
    if (!(m_Height > kMinSize))
        m_Height = kMinSize;
    if (!(m_Radius > kMinSize))
        m_Radius = kMinSize;
}

void NavMeshAgent::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // Loaded values may be out of range, so they are clamped before the crowd sees them. An agent
    // not yet in the crowd hands over its parameters when it joins.
    CheckConsistency();
    if (Crowd* crowd = TheCrowd(); crowd != nullptr && InCrowd())
        crowd->UpdateAgentParameters(m_CrowdHandle, GetCrowdParams());
}

// Needs a game object that has a Transform; neither is checked here.
Transform& NavMeshAgent::GetTransform() const { return *GetGameObject().QueryComponentTransform(); }

CrowdAgentParams NavMeshAgent::GetCrowdParams() const
{
    // Sizes are stored unscaled and scaled here, which is why a change of scale has to send the
    // parameters again. Without a game object the scale counts as one.
    const Vector3f s = GetGameObjectPtr() != nullptr ? GetTransform().GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    CrowdAgentParams params = {};
    // The wider horizontal axis decides, and a mirrored axis counts by its size: radius 0.5 under
    // scale (2, 1, -3) becomes 1.5.
    params.radius = std::max(m_Radius * std::max(std::fabs(s.x), std::fabs(s.z)), kMinSize);
    params.height = std::max(m_Height * std::fabs(s.y), kMinSize);
    params.maxAcceleration = m_Acceleration;
    params.maxSpeed = m_Speed;
    params.stoppingDistance = m_StoppingDistance;
    params.areaMask = m_WalkableMask;
    // The crowd's scale runs the other way: a stored 0 is handed over as 99, 50 as 49 and 99 as 0.
    params.priority = uint8_t(99 - m_AvoidancePriority);
    // The crowd keeps five avoidance levels; a stored value outside them
    // stays as set here and is handed over clamped.
    params.avoidanceType = uint8_t(std::clamp(m_ObstacleAvoidanceType, 0, kCrowdAvoidanceLevels - 1));
    // Avoidance type 0 also drops the avoidance flag, so it switches avoidance off and does not
    // merely pick the lowest level.
    params.updateFlags =
        uint8_t((m_ObstacleAvoidanceType != 0 ? kCrowdAvoidance : 0) | (m_AutoTraverseOffMeshLink ? kCrowdAutoTraverseOffMesh : 0) |
                (m_AutoBraking ? kCrowdAutoBraking : 0) | (m_AutoRepath ? kCrowdAutoRepath : 0));
    return params;
}

// The offset is in local space, so the object's rotation and scale apply to it: with offset 1 and
// a vertical scale of 2, an upright object's agent point lies 2 below its pivot.
Vector3f NavMeshAgent::AgentPosition() const { return GetTransform().TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f)); }

// The Transform goes where its agent point lies on npos.
void NavMeshAgent::PlaceOn(Transform& transform, const float npos[3]) const
{
    // Without an offset the pivot is the agent point, and the conversion can be skipped.
    if (m_BaseOffset == 0.0f)
    {
        transform.SetPositionWithoutNotification(ToVector(npos));
        return;
    }
    // World vector from agent point to pivot, taken before the move; it stays valid because moving
    // changes neither rotation nor scale. With the pivot at height 5 and an unscaled offset of 1
    // it is 1 upwards, so an npos at height 0 puts the pivot at 1.
    const Vector3f offset = transform.GetPosition() - transform.TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f));
    // Written without notification, so that the crowd's own result does not come back through
    // OnTransformChanged as an outside move.
    transform.SetPositionWithoutNotification(ToVector(npos) + offset);
}

void NavMeshAgent::PlaceOn(const float npos[3]) { PlaceOn(GetTransform(), npos); }

bool NavMeshAgent::Guard(const char* operation) const
{
    // Once this has returned true, callers use TheCrowd, the agent and Filter without further null
    // checks.
    if (InCrowd() && TheCrowd() != nullptr)
        return true;
    DebugStringToFileFormatted(__FILE__, __LINE__, kError, GetInstanceID(),
                               "\"%s\" can only be called on an active agent that has been placed on a NavMesh.", operation);
    return false;
}

// Points at the filter the crowd keeps for this agent, so copy it before changing it for a single
// query. Null outside the crowd.
const QueryFilter* NavMeshAgent::Filter() const
{
    Crowd* crowd = TheCrowd();
    return crowd != nullptr && InCrowd() ? crowd->GetAgentFilter(m_CrowdHandle) : nullptr;
}

void NavMeshAgent::AddToManager()
{
    // Registration does not depend on joining the crowd: an agent that finds no mesh stays
    // registered and can join later through OnNavMeshLoaded.
    if (NavMeshWorld* world = GetNavMeshWorld())
        world->RegisterAgent(*this, m_RegistrationIndex);
    AddToCrowd();
}

void NavMeshAgent::RemoveFromManager()
{
    RemoveFromCrowd();
    if (NavMeshWorld* world = GetNavMeshWorld(); world != nullptr && m_RegistrationIndex != -1)
        world->UnregisterAgent(m_RegistrationIndex);
}

void NavMeshAgent::AddToCrowd()
{
    // These cases are no failure and give no warning: the world is not playing, the component is
    // not enabled, or the agent has already joined.
    if (!IsWorldPlaying() || !IsAddedToManager() || InCrowd())
        return;
    Crowd* crowd = TheCrowd();
    if (crowd == nullptr)
    {
        WarningStringObject("Failed to create agent because there is no valid NavMesh", GetInstanceID());
        return;
    }
    // The agent point, not the pivot, has to be near the mesh. Its three floats are passed as an
    // array starting at x.
    const Vector3f position = AgentPosition();
    if (!crowd->AddAgent(&position.x, GetCrowdParams(), m_CrowdHandle))
    {
        // Whatever the failed call left in the handle must not pass for a live agent.
        m_CrowdHandle = -1;
        WarningStringObject("Failed to create agent because it is not close enough to the NavMesh", GetInstanceID());
        return;
    }
    // The object may have been turned while outside the crowd, so the first rotation update starts
    // from its present heading.
    m_CachedYaw = kInfinity;
    // Costs belong to the crowd's agent and start from the shared area settings each time it
    // joins, or from 1 without them. Costs set through SetAreaCost are therefore lost when the
    // agent leaves and joins again, as in Warp.
    float costs[kNavMeshAreaCount];
    const NavMeshAreas* areas = GetNavMeshAreasPtr();
    for (int i = 0; i < kNavMeshAreaCount; ++i)
        costs[i] = areas != nullptr ? areas->GetAreaCost(unsigned(i)) : 1.0f;
    crowd->SetAreaCosts(m_CrowdHandle, costs, kNavMeshAreaCount);
}

void NavMeshAgent::RemoveFromCrowd()
{
    // Makes a second call harmless: disabling, warping and destruction all come through here.
    if (!InCrowd())
        return;
    if (Crowd* crowd = TheCrowd())
        crowd->RemoveAgent(m_CrowdHandle);
    // Cleared even when the crowd has already gone, since the handle means nothing without it.
    m_CrowdHandle = -1;
}

void NavMeshAgent::OnNavMeshLoaded()
{
    if (!InCrowd())
        AddToCrowd();
}

void NavMeshAgent::OnTransformChanged(uint32_t mask)
{
    Crowd* crowd = TheCrowd();
    if (crowd == nullptr || !InCrowd())
        return;
    // With position updates off, Transform and crowd agent may drift apart on purpose, so the move
    // is not passed on.
    if ((mask & kPositionChanged) != 0 && GetUpdatePosition())
    {
        const Vector3f position = AgentPosition();
        crowd->SetAgentPosition(m_CrowdHandle, &position.x);
    }
    // Someone else turned the object; the next update continues from that heading instead of
    // snapping back to the old one.
    if ((mask & kRotationChanged) != 0 && GetUpdateRotation())
        m_CachedYaw = kInfinity;
    // Radius and height are handed over scaled, so the crowd's copies are now out of date.
    if ((mask & kScaleChanged) != 0)
    {
        CheckConsistency();
        crowd->UpdateAgentParameters(m_CrowdHandle, GetCrowdParams());
    }
}

uint32_t NavMeshAgent::UpdateTransform(float dt, Transform*& transform)
{
    Transform& t = GetTransform();
    // Set before the early return, so the caller gets the Transform even when the mask is 0.
    transform = &t;
    const Crowd* crowd = TheCrowd();
    const CrowdAgent* agent = crowd != nullptr && InCrowd() ? crowd->GetAgent(m_CrowdHandle) : nullptr;
    if (agent == nullptr)
        return 0;
    // Collects which parts were written. The writes send no notification themselves, so this mask
    // is how the caller learns of them.
    uint32_t mask = 0;
    if (GetUpdatePosition())
    {
        PlaceOn(t, agent->npos);
        mask |= kPositionChanged;
    }
    if (GetUpdateRotation())
    {
        UpdateRotation(t, *agent, dt);
        mask |= kRotationChanged;
    }
    return mask;
}

void NavMeshAgent::UpdateRotation(Transform& transform, const CrowdAgent& agent, float dt)
{
    // The yaw is kept between frames and read back only after something has invalidated it.
    if (m_CachedYaw == kInfinity)
        m_CachedYaw = QuaternionToEuler(transform.GetRotation()).y;
    const float vx = agent.vel[0], vz = agent.vel[2];
    const float planar = vx * vx + vz * vz;
    // This is the squared speed, so the limit is about 0.03 units per second. Below it the
    // direction of travel means little and the heading is held.
    if (planar > 0.001f)
    {
        // With x first, yaw 0 faces along z and a quarter turn faces along x.
        const float target = std::atan2(vx, vz);
        const float delta = DeltaAngleRad(m_CachedYaw, target);
        // The turn rate is capped by the angular speed and eases off near the target. At speed 3.5
        // and 120 degrees per second (about 2.09 radians), a gap of 1 radian asks for 4.5 and is
        // capped to 2.09, while a gap of 0.1 turns at only 0.45.
        const float rate = std::min(m_AngularSpeed * 2.0f * kPi / 360.0f, (std::sqrt(planar) + 1.0f) * std::fabs(delta));
        // Limited to the remaining gap, so a long frame cannot swing past the target.
        const float step = std::min(std::fabs(delta), rate * dt);
        m_CachedYaw += delta < 0.0f ? -step : step;
    }
    // Built from the yaw alone, so any pitch or roll of the object is removed, even while the
    // agent stands still.
    transform.SetRotationWithoutNotification(Quaternionf(0.0f, std::sin(m_CachedYaw * 0.5f), 0.0f, std::cos(m_CachedYaw * 0.5f)));
}

// ---- path and movement

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    if (!Guard("SetDestination"))
        return false;
    return TheCrowd()->RequestMoveTarget(m_CrowdHandle, &target.x);
}

Vector3f NavMeshAgent::GetDestination() const
{
    float out[3];
    Crowd* crowd = TheCrowd();
    // Asking without an agent or a destination is allowed: it gives infinity in all three parts
    // and logs nothing.
    if (crowd == nullptr || !InCrowd() || !crowd->GetDestination(m_CrowdHandle, out))
        return Vector3f(kInfinity, kInfinity, kInfinity);
    return ToVector(out);
}

float NavMeshAgent::GetRemainingDistance() const
{
    if (!Guard("GetRemainingDistance"))
        return kInfinity;
    return TheCrowd()->GetRemainingDistance(m_CrowdHandle);
}

void NavMeshAgent::ResetPath()
{
    if (Guard("ResetPath"))
        TheCrowd()->ResetPath(m_CrowdHandle);
}

void NavMeshAgent::Stop()
{
    if (Guard("Stop"))
        TheCrowd()->SetStopped(m_CrowdHandle, true);
}

void NavMeshAgent::Resume()
{
    if (Guard("Resume"))
        TheCrowd()->SetStopped(m_CrowdHandle, false);
}

void NavMeshAgent::Move(const Vector3f& offset)
{
    if (!Guard("Move"))
        return;
    Crowd* crowd = TheCrowd();
    const float* npos = crowd->GetAgent(m_CrowdHandle)->npos;
    const Vector3f to = ToVector(npos) + offset;
    crowd->MoveAgent(m_CrowdHandle, &to.x);
    // The crowd's position is read again because the move may end somewhere other than the point
    // asked for; the Transform follows the result.
    if (GetUpdatePosition())
        PlaceOn(crowd->GetAgent(m_CrowdHandle)->npos);
}

bool NavMeshAgent::Warp(const Vector3f& position)
{
    // Leaving first means that the position change below finds no crowd agent to move. Joining
    // again then creates a new one at the new place, without the old one's path.
    RemoveFromCrowd();
    GetTransform().SetPosition(position);
    AddToCrowd();
    // False when no mesh is near enough; the object has been moved all the same and is left
    // outside the crowd.
    return InCrowd();
}

void NavMeshAgent::CompleteOffMeshLink()
{
    if (Guard("CompleteOffMeshLink"))
        TheCrowd()->CompleteOffMeshLink(m_CrowdHandle, true);
}

bool NavMeshAgent::HasPath() const
{
    Crowd* crowd = TheCrowd();
    return crowd != nullptr && InCrowd() && crowd->HasPath(m_CrowdHandle);
}

Vector3f NavMeshAgent::GetPathEndPosition() const
{
    // Outside the crowd there is no corridor: the agent's own place.
    Crowd* crowd = TheCrowd();
    if (crowd == nullptr || !InCrowd())
        return GetTransform().GetPosition();
    return ToVector(crowd->GetAgent(m_CrowdHandle)->corridor.GetTarget());
}

Vector3f NavMeshAgent::GetSteeringTarget() const
{
    float out[3];
    Crowd* crowd = TheCrowd();
    if (crowd == nullptr || !InCrowd() || !crowd->GetSteeringTarget(m_CrowdHandle, out))
        return GetTransform().GetPosition();
    return ToVector(out);
}

Vector3f NavMeshAgent::GetNextPosition() const
{
    Crowd* crowd = TheCrowd();
    if (crowd == nullptr || !InCrowd())
        return GetTransform().GetPosition();
    const Transform& transform = GetTransform();
    // Adds the vector from agent point to pivot, so the result is where the Transform would be,
    // comparable with its position.
    return ToVector(crowd->GetAgent(m_CrowdHandle)->npos) + (transform.GetPosition() - AgentPosition());
}

void NavMeshAgent::SetNextPosition(const Vector3f& position)
{
    Crowd* crowd = TheCrowd();
    if (crowd == nullptr || !InCrowd())
        return;
    const Transform& transform = GetTransform();
    // The reverse of GetNextPosition: the caller gives a pivot position and the crowd wants the
    // agent point. With an unscaled offset of 1, a pivot at height 3 means an agent point at 2.
    const Vector3f agentPoint = position - (transform.GetPosition() - AgentPosition());
    crowd->MoveAgent(m_CrowdHandle, &agentPoint.x);
    if (GetUpdatePosition())
        PlaceOn(crowd->GetAgent(m_CrowdHandle)->npos);
}

Vector3f NavMeshAgent::GetVelocity() const
{
    Crowd* crowd = TheCrowd();
    if (crowd == nullptr || !InCrowd())
        return Vector3f(0.0f, 0.0f, 0.0f);
    // The crowd agent has several velocities: this reports observedVel, GetDesiredVelocity reports
    // nvel, and UpdateRotation turns by vel.
    return ToVector(crowd->GetAgent(m_CrowdHandle)->observedVel);
}

void NavMeshAgent::SetVelocity(const Vector3f& velocity)
{
    if (Crowd* crowd = TheCrowd(); crowd != nullptr && InCrowd())
        crowd->SetAgentVelocity(m_CrowdHandle, &velocity.x);
}

Vector3f NavMeshAgent::GetDesiredVelocity() const
{
    Crowd* crowd = TheCrowd();
    if (crowd == nullptr || !InCrowd())
        return Vector3f(0.0f, 0.0f, 0.0f);
    return ToVector(crowd->GetAgent(m_CrowdHandle)->nvel);
}

void NavMeshAgent::CopyPathTo(NavMeshPath& path) const
{
    // Cleared before the early return, so a path object used again never keeps old polygons. Its
    // source and target do stay as they were in that case.
    path.polygons.clear();
    path.status = NavMeshPath::kInvalid;
    Crowd* crowd = TheCrowd();
    if (crowd == nullptr || !InCrowd())
        return;
    const PathCorridor& corridor = crowd->GetAgent(m_CrowdHandle)->corridor;
    path.polygons.assign(corridor.GetPath(), corridor.GetPath() + corridor.GetPathCount());
    path.source = ToVector(corridor.GetPos());
    path.target = ToVector(corridor.GetTarget());
    // An invalid corridor still has its polygons copied, but the status stays kInvalid.
    if (corridor.IsValid())
        path.status = corridor.IsPartial() ? NavMeshPath::kPartial : NavMeshPath::kComplete;
}

bool NavMeshAgent::SetPath(const NavMeshPath& path)
{
    if (!Guard("SetPath"))
        return false;
    Crowd* crowd = TheCrowd();
    if (path.status == NavMeshPath::kInvalid || path.polygons.empty())
    {
        // Handing over an unusable path also drops the one being followed.
        crowd->ResetPath(m_CrowdHandle);
        return false;
    }
    crowd->SetPath(m_CrowdHandle, &path.source.x, &path.target.x, path.polygons.data(), int(path.polygons.size()),
                   path.status == NavMeshPath::kPartial);
    const PathCorridor& corridor = crowd->GetAgent(m_CrowdHandle)->corridor;
    // Success means that the corridor ends on the polygon the given path ends on.
    return corridor.GetLastPoly() == path.polygons.back();
}

int NavMeshAgent::CalculatePolygonPath(const Vector3f& target, NavMeshPath& path)
{
    if (!Guard("CalculatePolygonPath"))
        return 0;
    // NaN or infinity would make the search meaningless; the caller's path is left unchanged.
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z))
        return 0;
    const Vector3f from = ToVector(TheCrowd()->GetAgent(m_CrowdHandle)->npos);
    return GetNavMeshWorld()->CalculatePolygonPath(path, from, target, *Filter());
}

bool NavMeshAgent::Raycast(const Vector3f& target, NavMeshQueryHit& hit)
{
    if (!Guard("Raycast"))
        return false;
    const Vector3f from = ToVector(TheCrowd()->GetAgent(m_CrowdHandle)->npos);
    return GetNavMeshWorld()->Raycast(hit, from, target, *Filter());
}

bool NavMeshAgent::FindClosestEdge(NavMeshQueryHit& hit)
{
    if (!Guard("DistanceToEdge"))
        return false;
    const Vector3f from = ToVector(TheCrowd()->GetAgent(m_CrowdHandle)->npos);
    return GetNavMeshWorld()->FindClosestEdge(hit, from, *Filter());
}

bool NavMeshAgent::SamplePathPosition(uint32_t areaMask, float maxDistance, NavMeshQueryHit& hit)
{
    if (!Guard("SamplePathPosition"))
        return false;
    const NavMeshWorld& world = *GetNavMeshWorld();
    Crowd* crowd = TheCrowd();
    const CrowdAgent& agent = *crowd->GetAgent(m_CrowdHandle);
    const TiledNavMesh& mesh = *world.GetMesh();
    const PolyRef link = crowd->GetAgentAnimationLink(m_CrowdHandle);
    // While the agent is on a link, the flags reported are those of the link, not of the
    // corridor's first polygon.
    const PolyRef current = link != 0 ? link : agent.corridor.GetFirstPoly();
    const int32_t currentFlags = current != 0 ? int32_t(mesh.GetPolyFlags(current)) : 0;
    // Nothing to walk: the answer is the present position at distance 0. The negated test also
    // catches a NaN distance.
    if (agent.cornerCount == 0 || !(maxDistance > 0.0f))
    {
        hit = NavMeshQueryHit{ToVector(agent.npos), Vector3f(0.0f, 0.0f, 0.0f), 0.0f, currentFlags, 0};
        return false;
    }
    QueryFilter filter = *Filter();
    // Narrows a copy, so the mask applies to this query and not to the agent's own movement.
    filter.includeMask &= areaMask;
    // The agent already stands on an area the mask excludes, which counts as a hit at distance 0.
    if (!filter.PassFilter(agent.corridor.GetFirstPoly(), mesh))
    {
        hit = NavMeshQueryHit{ToVector(agent.corridor.GetPos()), Vector3f(0.0f, 0.0f, 0.0f), 0.0f, currentFlags, 1};
        return true;
    }
    Vector3f from = ToVector(agent.corridor.GetPos());
    float travelled = 0.0f;
    // Follows the known corners leg by leg with a raycast on each. With maxDistance 5 and legs of
    // 3 and 4, the first is walked whole, leaving 2, and the second is cut half way.
    for (int i = 0; i < agent.cornerCount; ++i)
    {
        const Vector3f corner = ToVector(&agent.cornerVerts[3 * i]);
        const float length = Magnitude(corner - from);
        const float remaining = maxDistance - travelled;
        const bool cut = length >= remaining;
        const Vector3f to = cut ? from + (corner - from) * (length > 0.0f ? remaining / length : 0.0f) : corner;
        if (world.Raycast(hit, from, to, filter))
        {
            // The raycast measures from the start of its own leg, so the earlier legs are added.
            hit.distance += travelled;
            return true;
        }
        if (cut)
        {
            hit.distance = maxDistance;
            return false;
        }
        travelled += length;
        from = corner;
    }
    return false;
}

void NavMeshAgent::SetAreaCost(unsigned area, float cost)
{
    if (!Guard("SetAreaCost"))
        return;
    // Being unsigned, a negative index from a caller arrives as a huge one and is caught here too.
    if (area >= unsigned(kNavMeshAreaCount))
    {
        ErrorString("Area index out of bounds");
        return;
    }
    TheCrowd()->SetAreaCost(m_CrowdHandle, int(area), cost);
}

float NavMeshAgent::GetAreaCost(unsigned area) const
{
    if (!Guard("GetAreaCost"))
        return 0.0f;
    if (area >= unsigned(kNavMeshAreaCount))
    {
        ErrorString("Area index out of bounds");
        return 0.0f;
    }
    // The cost of this agent alone, which may differ from the shared area settings.
    return Filter()->areaCost[area];
}

bool NavMeshAgent::GetCurrentOffMeshLinkData(OffMeshLinkData& data) const
{
    // Cleared first, so a false result leaves default data instead of the caller's old values.
    data = OffMeshLinkData{};
    Crowd* crowd = TheCrowd();
    return crowd != nullptr && InCrowd() && crowd->GetCurrentOffMeshLinkData(m_CrowdHandle, data);
}

bool NavMeshAgent::GetNextOffMeshLinkData(OffMeshLinkData& data) const
{
    data = OffMeshLinkData{};
    Crowd* crowd = TheCrowd();
    return crowd != nullptr && InCrowd() && crowd->GetNextOffMeshLinkData(m_CrowdHandle, data);
}

void NavMeshAgent::ActivateCurrentOffMeshLink(bool activated)
{
    const PolyRef current = GetCurrentLinkRef();
    // Both directions need the agent to be on a link at the time of the call.
    if (current == 0)
        return;
    NavMeshWorld& world = *GetNavMeshWorld();
    if (!activated)
    {
        // The owner and the link are noted when switching off, so that switching on again reaches
        // the same link.
        uint32_t owner = 0;
        world.GetMesh()->GetOffMeshConnectionUserID(current, &owner);
        m_RememberedLink = current;
        m_LinkOwner = int32_t(owner);
    }
    // A live OffMeshLink component is switched through itself. With no owner, or one that is gone
    // or of another class, the connection in the mesh is set directly; without a remembered link
    // that is the current one.
    Object* object = m_LinkOwner != 0 ? Object::IDToPointer(m_LinkOwner) : nullptr;
    if (auto* link = dynamic_cast<OffMeshLink*>(object))
        link->SetActivated(activated);
    else
        world.SetOffMeshLinkActive(m_RememberedLink != 0 ? m_RememberedLink : current, activated);
    if (activated)
    {
        m_RememberedLink = 0;
        m_LinkOwner = 0;
    }
}

PolyRef NavMeshAgent::GetCurrentLinkRef() const
{
    Crowd* crowd = TheCrowd();
    return crowd != nullptr && InCrowd() ? crowd->GetAgentAnimationLink(m_CrowdHandle) : 0;
}

void NavMeshAgent::SetCurrentLinkRef(PolyRef ref)
{
    if (Crowd* crowd = TheCrowd(); crowd != nullptr && InCrowd())
        crowd->SetAgentAnimationLink(m_CrowdHandle, ref);
}

// ---- settings

void NavMeshAgent::SettingsChanged()
{
    // Clamping comes first because GetCrowdParams relies on the ranges. Outside the crowd the new
    // value is just stored and goes along when the agent joins.
    CheckConsistency();
    if (Crowd* crowd = TheCrowd(); crowd != nullptr && InCrowd())
        crowd->UpdateAgentParameters(m_CrowdHandle, GetCrowdParams());
}

// Each setter stores first and clamps afterwards: SetAvoidancePriority(150) ends up as 99, which
// the crowd receives as 0.
#define NAV_AGENT_SETTER(Name, Type, field)  \
    void NavMeshAgent::Set##Name(Type value) \
    {                                        \
        field = value;                       \
        SettingsChanged();                   \
    }
NAV_AGENT_SETTER(Radius, float, m_Radius)
NAV_AGENT_SETTER(Height, float, m_Height)
NAV_AGENT_SETTER(Speed, float, m_Speed)
NAV_AGENT_SETTER(AngularSpeed, float, m_AngularSpeed)
NAV_AGENT_SETTER(Acceleration, float, m_Acceleration)
NAV_AGENT_SETTER(StoppingDistance, float, m_StoppingDistance)
NAV_AGENT_SETTER(ObstacleAvoidanceType, int, m_ObstacleAvoidanceType)
NAV_AGENT_SETTER(WalkableMask, uint32_t, m_WalkableMask)
NAV_AGENT_SETTER(AvoidancePriority, int, m_AvoidancePriority)
NAV_AGENT_SETTER(AutoTraverseOffMeshLink, bool, m_AutoTraverseOffMeshLink)
NAV_AGENT_SETTER(AutoBraking, bool, m_AutoBraking)
NAV_AGENT_SETTER(AutoRepath, bool, m_AutoRepath)
#undef NAV_AGENT_SETTER

void NavMeshAgent::SetBaseOffset(float value)
{
    // The offset is not among the crowd's parameters. The agent stays where it is on the mesh, and
    // the Transform moves to match the new offset.
    m_BaseOffset = value;
    Crowd* crowd = TheCrowd();
    if (crowd != nullptr && InCrowd() && GetUpdatePosition())
        PlaceOn(crowd->GetAgent(m_CrowdHandle)->npos);
}

void NavMeshAgent::SetUpdatePosition(bool on)
{
    // Switching on moves nothing by itself; the next UpdateTransform puts the Transform on the
    // crowd's position.
    m_UpdateFlags = uint8_t(on ? (m_UpdateFlags | kUpdatePosition) : (m_UpdateFlags & ~kUpdatePosition));
}

void NavMeshAgent::SetUpdateRotation(bool on)
{
    // While this was off, OnTransformChanged ignored rotations, so the cached yaw may be stale. If
    // it was already on, the cached yaw is kept.
    if (on && !GetUpdateRotation())
        m_CachedYaw = kInfinity;
    m_UpdateFlags = uint8_t(on ? (m_UpdateFlags | kUpdateRotation) : (m_UpdateFlags & ~kUpdateRotation));
}
