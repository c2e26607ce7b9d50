/*
 * Ties two transforms together as a connection in the navigation mesh and keeps it in step with
 * the component. Registering only marks the link as due; UpdateConnection later makes the
 * connection, while loading an active link connects at once. Ends and area are fixed when a
 * connection is added, so changing them means Disconnect followed by Connect, whereas cost and
 * activation are changed on the live connection. A zero reference means not connected.
 */
#include "Runtime/Navigation/OffMeshLink.h"

#include <limits>

#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(OffMeshLink)
IMPLEMENT_OBJECT_SERIALIZE(OffMeshLink)

namespace
{
// Infinitely far from any finite position, so a link that has never stored its ends counts as
// moved.
const float kUnconnected = std::numeric_limits<float>::infinity();
// The built-in "Not Walkable" area.
const unsigned kNotWalkableArea = 1;
} // namespace

OffMeshLink::OffMeshLink(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_RegisteredEnd(kUnconnected, kUnconnected, kUnconnected)
    , m_RegisteredStart(kUnconnected, kUnconnected, kUnconnected)
{
    Reset();
}

OffMeshLink::~OffMeshLink()
{
    // Freed without being disabled first: no connection or registration stays.
    Disconnect();
    if (NavMeshWorld* world = GetNavMeshWorld(); world != nullptr && m_RegistrationIndex != -1)
        world->UnregisterOffMeshLink(m_RegistrationIndex);
}

void OffMeshLink::Reset()
{
    Behaviour::Reset();
    m_CostOverride = -1.0f;
    m_AreaIndex = 0;
    m_AutoUpdatePositions = false;
    m_BiDirectional = true;
    m_Activated = true;
}

bool OffMeshLink::ActiveAndEnabled() const { return GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled(); }

void OffMeshLink::Connect()
{
    Transform* start = m_Start;
    Transform* end = m_End;
    NavMeshWorld* world = GetNavMeshWorld();
    if (start == nullptr || end == nullptr || world == nullptr)
        return;
    if (m_AreaIndex == kNotWalkableArea)
        return;
    const Vector3f a = start->GetPosition();
    const Vector3f b = end->GetPosition();
    m_ConnectionRef = world->AddOffMeshLink(a, b, GetInstanceID(), m_BiDirectional, int(m_AreaIndex));
    if (m_ConnectionRef != 0)
    {
        // A new connection knows nothing of the override or activation, so both are applied again
        // after each add.
        world->SetOffMeshLinkCostOverride(m_ConnectionRef, m_CostOverride);
        world->SetOffMeshLinkActive(m_ConnectionRef, m_Activated);
        world->GetOffMeshLinkInfo(m_ConnectionRef, m_RegisteredStart, m_RegisteredEnd, m_ConnectionRadius);
    }
    else
    {
        // Remembering the ends of a refused attempt keeps EndPointsMoved from asking for another
        // one every update while the transforms stand still.
        m_RegisteredStart = a;
        m_RegisteredEnd = b;
    }
}

void OffMeshLink::Disconnect()
{
    if (m_ConnectionRef == 0)
        return;
    if (NavMeshWorld* world = GetNavMeshWorld())
        world->RemoveOffMeshLink(m_ConnectionRef);
    m_ConnectionRef = 0;
}

void OffMeshLink::Reconnect()
{
    if (!ActiveAndEnabled())
        return;
    Disconnect();
    Connect();
    m_NeedsUpdate = false;
}

bool OffMeshLink::EndPointsMoved() const
{
    const Transform* start = m_Start;
    const Transform* end = m_End;
    if (start == nullptr || end == nullptr)
        return false;
    // Squared lengths avoid a root. With radius 0.5 the limit is 0.25: a shift of exactly 0.5
    // keeps the connection, one of 0.6 gives 0.36 and replaces it.
    const float r2 = m_ConnectionRadius * m_ConnectionRadius;
    return SqrMagnitude(start->GetPosition() - m_RegisteredStart) > r2 || SqrMagnitude(end->GetPosition() - m_RegisteredEnd) > r2;
}

void OffMeshLink::UpdateConnection()
{
    // A disabled link keeps m_NeedsUpdate set, so the request is still there once it is active.
    if (!(m_NeedsUpdate || (m_AutoUpdatePositions && EndPointsMoved())) || !ActiveAndEnabled())
        return;
    Disconnect();
    Connect();
    m_NeedsUpdate = false;
}

void OffMeshLink::SetArea(unsigned area)
{
    if (area == m_AreaIndex)
        return;
    m_AreaIndex = area;
    Reconnect();
}

void OffMeshLink::SetCostOverride(float cost)
{
    if (cost == m_CostOverride)
        return;
    // Stored even while unconnected, since Connect passes it on to the next connection.
    m_CostOverride = cost;
    if (NavMeshWorld* world = GetNavMeshWorld(); world != nullptr && m_ConnectionRef != 0)
        world->SetOffMeshLinkCostOverride(m_ConnectionRef, cost);
}

void OffMeshLink::SetActivated(bool activated)
{
    if (activated == m_Activated)
        return;
    m_Activated = activated;
    if (NavMeshWorld* world = GetNavMeshWorld(); world != nullptr && m_ConnectionRef != 0)
        world->SetOffMeshLinkActive(m_ConnectionRef, activated);
}

void OffMeshLink::AddToManager()
{
    if (m_RegistrationIndex != -1)
        return;
    if (NavMeshWorld* world = GetNavMeshWorld())
    {
        world->RegisterOffMeshLink(*this, m_RegistrationIndex);
        m_NeedsUpdate = true;
    }
}

void OffMeshLink::RemoveFromManager()
{
    // Must come first: unregistering alone would leave the connection in the mesh.
    Disconnect();
    if (NavMeshWorld* world = GetNavMeshWorld(); world != nullptr && m_RegistrationIndex != -1)
        world->UnregisterOffMeshLink(m_RegistrationIndex);
}

void OffMeshLink::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    if (!ActiveAndEnabled())
        return;
    Disconnect();
    Connect();
    m_NeedsUpdate = false;
}
