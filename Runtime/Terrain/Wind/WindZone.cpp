/*
 * Keeps the enabled zones in one linked list and works out their wind at a box. The enable and
 * disable hooks link and unlink a zone, and the free functions walk the list and add up what each
 * zone gives. The SpeedTree sum takes one mode at full strength; the force takes every zone, with
 * a pulse over time and, for zones that are not directional, a fall-off with distance. Reach is
 * judged by the box's nearest point, direction by a single sample point.
 */
#include "Runtime/Terrain/Wind/WindZone.h"

#include <cmath>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(WindZone)
IMPLEMENT_OBJECT_SERIALIZE_WITHOUT_SWAPPED_WRITE(WindZone)

namespace
{
StaticInstanceHolder<WindZoneList> s_ZoneList(ProcessStatic::WindZoneList, kMemTerrain, "", "WindZoneList");

// The point half-way between the box centre and the centre of its top face.
Vector3f SamplePoint(const AABB& box)
{
    const Vector3f& c = box.GetCenter();
    return Vector3f(c.x, c.y + box.GetExtent().y * 0.5f, c.z);
}

// 1 - d^2 / r^2; the zone reaches the box only when this is above 0.
float Reach(const Vector3f& position, float radius, const AABB& box)
{
    // The distance is 0 inside the box, which gives 1. A radius of 0 gives NaN or minus infinity,
    // so callers test !(reach > 0), which rejects both. Squaring makes a negative radius act like
    // its positive value.
    const float d2 = CalculateSqrDistance(position, box);
    return 1.0f - d2 / (radius * radius);
}

// Null when the zone has no game object or no transform; PositionOf then falls back to the origin
// and ForwardOf to +z.
const Transform* TransformOf(const WindZone& zone)
{
    const Velka::GameObject* go = zone.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}

Vector3f PositionOf(const Transform* transform) { return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f); }

// The forward axis, normalised.
Vector3f ForwardOf(const Transform* transform)
{
    const Vector3f f = transform != nullptr ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : Vector3f(0.0f, 0.0f, 1.0f);
    const float length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    // A zero-length axis gives a zero vector, and so no wind, instead of a division by zero.
    return length == 0.0f ? Vector3f(0.0f, 0.0f, 0.0f) : f / length;
}

// Unit direction from the zone to p; false for a zero-length offset.
bool Outwards(const Vector3f& p, const Vector3f& position, Vector3f& out)
{
    const Vector3f v = p - position;
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0f)
        return false;
    out = v / length;
    return true;
}

// The zone's SpeedTree contribution at the box whose sample point is p.
inline bool SpeedTreeWindAt(const WindZone& zone, const AABB& box, const Vector3f& p, Vector4f& out)
{
    const Transform* transform = TransformOf(zone);
    // Every mode value other than directional takes the spherical path below.
    if (zone.GetMode() == kWindZoneModeDirectional)
    {
        const Vector3f f = ForwardOf(transform);
        out = Vector4f(f.x, f.y, f.z, zone.GetWindMain());
        return true;
    }
    const Vector3f position = PositionOf(transform);
    if (!(Reach(position, zone.GetRadius(), box) > 0.0f))
        return false;
    Vector3f direction;
    if (!Outwards(p, position, direction))
        return false;
    out = Vector4f(direction.x, direction.y, direction.z, zone.GetWindMain());
    return true;
}
} // namespace

WindZoneList::~WindZoneList()
{
    // Unlinks the first node until only the head is left. The zones themselves are not deleted.
    while (!empty())
        GetNext()->RemoveFromList();
}

WindZoneList& GetWindZoneList() { return *s_ZoneList.Get(); }

WindZone::WindZone(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// Also runs for a zone that was already disabled, so Unlink has to stand being repeated.
WindZone::~WindZone() { Unlink(); }

void WindZone::Reset()
{
    Super::Reset();
    m_Mode = kWindZoneModeDirectional;
    m_Radius = 20.0f;
    m_WindMain = 1.0f;
    m_WindTurbulence = 1.0f;
    m_WindPulseMagnitude = 0.5f;
    m_WindPulseFrequency = 0.01f;
}

void WindZone::AddToManager()
{
    // Unlinking first means that a repeated call moves the zone to the end instead of linking its
    // node twice.
    m_Node.RemoveFromList();
    GetWindZoneList().push_back(m_Node);
    // The registry gets the address of a member, so the entry must be gone before the zone is
    // freed.
    RegisterWindZone(&m_ParticleSource);
}

void WindZone::RemoveFromManager() { Unlink(); }

void WindZone::Unlink()
{
    m_Node.RemoveFromList();
    UnregisterWindZone(&m_ParticleSource);
}

bool WindZone::ComputeSpeedTreeWind(const AABB& box, Vector4f& out) const { return SpeedTreeWindAt(*this, box, SamplePoint(box), out); }

Vector4f WindZone::ComputeWindForce(const AABB& box, float time) const
{
    const Vector3f p = SamplePoint(box);
    // The phase depends on x, z and time but not on height, so boxes stacked vertically pulse
    // together.
    const float phi = 0.1f * p.x + m_WindPulseFrequency * (time * 3.1415927f) + 0.1f * p.z;
    // The cosines add up to 3 at most, so k peaks at 1 + 0.999 times the magnitude: 1.4995 for the
    // default 0.5.
    float k = 1.0f + m_WindPulseMagnitude * 0.333f * (std::cos(0.375f * phi) + std::cos(phi) + std::cos(0.05f * phi));
    const Transform* transform = TransformOf(*this);
    if (m_Mode == kWindZoneModeDirectional)
    {
        const Vector3f f = ForwardOf(transform) * (m_WindMain * k);
        return Vector4f(f.x, f.y, f.z, m_WindTurbulence * k);
    }
    const Vector3f position = PositionOf(transform);
    const float a = Reach(position, m_Radius, box);
    Vector3f direction;
    if (!(a > 0.0f) || !Outwards(p, position, direction))
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // The fall-off scales push and turbulence alike: radius 5 at distance 3 leaves 0.64 of both.
    k *= a;
    const Vector3f f = direction * (m_WindMain * k);
    return Vector4f(f.x, f.y, f.z, m_WindTurbulence * k);
}

WindZoneSettings WindZone::GetWindZoneSettings() const
{
    WindZoneSettings s;
    const Velka::GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform != nullptr)
    {
        // The third column keeps the transform's scale, unlike ForwardOf: a scale of 2 gives an
        // axis of length 2.
        const Matrix4x4f m = transform->GetLocalToWorldMatrix();
        s.position = transform->GetPosition();
        s.forward = Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
    }
    else
    {
        s.position = Vector3f(0.0f, 0.0f, 0.0f);
        s.forward = Vector3f(0.0f, 0.0f, 1.0f);
    }
    s.mode = m_Mode;
    s.radius = m_Radius;
    s.windMain = m_WindMain;
    s.windPulseMagnitude = m_WindPulseMagnitude;
    s.windPulseFrequency = m_WindPulseFrequency;
    return s;
}

Vector3f SumWindZones(const AABB& box, int mode)
{
    Vector3f sum(0.0f, 0.0f, 0.0f);
    // Zones of other mode values count only in the force.
    if (mode != kWindZoneModeDirectional && mode != kWindZoneModeSpherical)
        return sum;
    const Vector3f p = SamplePoint(box);
    const WindZoneList& list = GetWindZoneList();
    // The head is itself a list element, so the walk ends on coming back to it, at once when the
    // list is empty.
    for (const ListElement* e = list.GetNext(); e != &list; e = e->GetNext())
    {
        const WindZone& zone = *static_cast<const WindZoneListNode*>(e)->GetOwner();
        if (zone.GetMode() != mode)
            continue;
        Vector4f out;
        if (SpeedTreeWindAt(zone, box, p, out))
            sum += Vector3f(out.x, out.y, out.z) * out.w;
    }
    return sum;
}

Vector4f ComputeWindForceAtBounds(const AABB& box, float time)
{
    Vector4f sum(0.0f, 0.0f, 0.0f, 0.0f);
    GetWindZoneList().ForEach([&](const WindZone& zone) {
        const Vector4f f = zone.ComputeWindForce(box, time);
        sum.x += f.x;
        sum.y += f.y;
        sum.z += f.z;
        sum.w += f.w;
    });
    return sum;
}

Vector4f ComputeWindForceAtBounds(const AABB& box)
{
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the force is taken at time 0.
    return ComputeWindForceAtBounds(box, time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f);
}
