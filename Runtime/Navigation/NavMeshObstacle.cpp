/*
 * Turns Transform changes into a version number that rises when the carved volume has to be
 * rebuilt. Message handlers and setters just record bits in m_ChangeFlags; UpdateCarveState later
 * weighs them by comparing the Transform with the last snapshot, and TakeSnapshot clears them.
 * GetCarveShape builds the world-space volume from the current Transform, not from the snapshot.
 * Code that changes the shape has to set kShapeChanged, or the version stays as it was.
 */
#include "Runtime/Navigation/NavMeshObstacle.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Geometry/GameObjectBounds.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Navigation/Core/NavObstacleShapes.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/SceneObjectBounds.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(NavMeshObstacle, &NavMeshObstacle::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(NavMeshObstacle)

namespace
{
const float kObstacleMinSize = 1e-5f;

// Rounds to the nearest thousandth: 0.1236 becomes 123.6, then 124.1 with the half added, floors
// to 124 and gives 0.124.
float RoundToMillis(float v) { return std::floor(v / 0.001f + 0.5f) * 0.001f; }
Vector3f RoundToMillis(const Vector3f& v) { return Vector3f(RoundToMillis(v.x), RoundToMillis(v.y), RoundToMillis(v.z)); }
} // namespace

// The snapshot values here are placeholders. Starting with kShapeChanged set makes the first
// UpdateCarveState replace them with the real Transform before any distance is measured against
// them.
NavMeshObstacle::NavMeshObstacle(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Shape(kBox)
    , m_Center(0.0f, 0.0f, 0.0f)
    , m_Extents(0.5f, 0.5f, 0.5f)
    , m_Carve(false)
    , m_CarveOnlyStationary(true)
    , m_MoveThreshold(0.1f)
    , m_TimeToStationary(0.5f)
    , m_Velocity(0.0f, 0.0f, 0.0f)
    , m_SnapshotPosition(0.0f, 0.0f, 0.0f)
    , m_SnapshotScale(1.0f, 1.0f, 1.0f)
    , m_SnapshotExtentLength(0.0f)
    , m_ChangeFlags(kShapeChanged)
    , m_Version(0)
    , m_StationaryTimer(0.0f)
    , m_Moving(false)
{
}

NavMeshObstacle::~NavMeshObstacle()
{
    // Freed without being disabled first: the world must not keep it.
    if (NavMeshWorld* world = GetNavMeshWorld(); world != nullptr && m_RegistrationIndex != -1)
        world->UnregisterObstacle(m_RegistrationIndex);
}

void NavMeshObstacle::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(NavMeshObstacle), kTransformChanged, &OnTransformChangedMessage,
                                              kTransformChanged.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(NavMeshObstacle), kDidVelocityChange, &OnVelocityChangedMessage,
                                              kDidVelocityChange.m_DataType);
}

// Bits are added and not replaced, so several small changes between two updates are all remembered
// until the next snapshot. No distance is measured here, which keeps the handler cheap when a
// Transform changes often.
void NavMeshObstacle::OnTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    auto& self = *static_cast<NavMeshObstacle*>(receiver);
    const uint32_t mask = uint32_t(data.GetInt());
    if (mask & kPositionChanged)
        self.m_ChangeFlags |= kPositionMoved;
    if (mask & kRotationChanged)
        self.m_ChangeFlags |= kRotationMoved;
    if (mask & kScaleChanged)
        self.m_ChangeFlags |= kScaleMoved;
}

void NavMeshObstacle::OnVelocityChangedMessage(Object* receiver, int, MessageData& data)
{
    // A message without a vector leaves the last velocity in place.
    if (const Vector3f* velocity = data.GetPointer<const Vector3f>())
        static_cast<NavMeshObstacle*>(receiver)->m_Velocity = *velocity;
}

void NavMeshObstacle::Reset()
{
    Behaviour::Reset();
    m_Shape = kBox;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    m_MoveThreshold = 0.1f;
    m_TimeToStationary = 0.5f;
    m_Carve = false;
    m_CarveOnlyStationary = true;
}

void NavMeshObstacle::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // Any value other than the box falls back to the capsule, so a stored 7 becomes 0.
    if (m_Shape != kBox)
        m_Shape = kCapsule;
    // The negated comparison also catches NaN, which a plain "less than" test would let through;
    // the same form is used for the two settings below.
    for (float* e : {&m_Extents.x, &m_Extents.y, &m_Extents.z})
        if (!(*e > kObstacleMinSize))
            *e = kObstacleMinSize;
    if (!(m_MoveThreshold > 0.0f))
        m_MoveThreshold = 0.0f;
    if (!(m_TimeToStationary > 0.0f))
        m_TimeToStationary = 0.0f;
}

void NavMeshObstacle::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::AddToManager()
{
    if (NavMeshWorld* world = GetNavMeshWorld())
        world->RegisterObstacle(*this, m_RegistrationIndex);
    // Makes the next UpdateCarveState raise the version and take a fresh snapshot, whatever moved
    // while the obstacle was not registered.
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::RemoveFromManager()
{
    if (NavMeshWorld* world = GetNavMeshWorld(); world != nullptr && m_RegistrationIndex != -1)
        world->UnregisterObstacle(m_RegistrationIndex);
}

Transform& NavMeshObstacle::GetTransform() const { return *GetGameObject().QueryComponentTransform(); }

// Changing the shape refits it and so overwrites centre and extents. A caller that wants its own
// sizes has to set them after the shape.
void NavMeshObstacle::SetShape(int shape)
{
    if (shape == m_Shape)
        return;
    m_Shape = shape;
    FitExtents();
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::SetCenter(const Vector3f& center)
{
    m_Center = center;
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::SetExtents(const Vector3f& size)
{
    m_Extents = size * 0.5f;
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::SetRadius(float radius)
{
    m_Extents.x = m_Extents.z = std::max(radius, kObstacleMinSize);
    m_ChangeFlags |= kShapeChanged;
}

// The y extent is half the height, so a height of 2 is stored as 1, while SetRadius stores the
// radius unhalved in x and z.
void NavMeshObstacle::SetHeight(float height)
{
    m_Extents.y = std::max(height, kObstacleMinSize) * 0.5f;
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::SetCarving(bool carve)
{
    // An unchanged value returns early, so setting it every frame does not raise the version and
    // cause needless carving.
    if (carve == m_Carve)
        return;
    m_Carve = carve;
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::SetCarveOnlyStationary(bool on)
{
    if (on == m_CarveOnlyStationary)
        return;
    m_CarveOnlyStationary = on;
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::FitExtents()
{
    if (m_Shape != kCapsule && m_Shape != kBox)
    {
        ErrorStringObject("Unknown NavMeshObstacle shape", GetInstanceID());
        return;
    }
    AABB bounds;
    bool found = false;
    if (GetGameObjectPtr() != nullptr)
    {
        SceneObjectBounds objectBounds(GetGameObject());
        found = CalculateLocalAABB(objectBounds, bounds);
    }
    // With no game object or no bounds to fit, unit sizes are used: a cube of side 1, or a capsule
    // of radius 0.5 and height 2.
    if (!found)
    {
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
        m_Extents = m_Shape == kCapsule ? Vector3f(0.5f, 1.0f, 0.5f) : Vector3f(0.5f, 0.5f, 0.5f);
    }
    else if (m_Shape == kBox)
    {
        m_Center = RoundToMillis(bounds.GetCenter());
        m_Extents = RoundToMillis(bounds.GetExtent());
    }
    else
    {
        m_Center = RoundToMillis(bounds.GetCenter());
        const Vector3f e = RoundToMillis(bounds.GetExtent());
        // The wider horizontal side sets the radius: extents (0.3, 1, 0.5) give (0.5, 1, 0.5).
        const float radius = RoundToMillis(std::max(e.x, e.z));
        m_Extents = Vector3f(radius, e.y, radius);
    }
    m_ChangeFlags |= kShapeChanged;
}

// Abs keeps sizes positive under mirrored scales. A capsule has to stay round, so the larger
// horizontal scale applies to both sides: extents (0.5, 1, 0.5) at scale (2, 3, -1) give (1, 3,
// 1).
Vector3f NavMeshObstacle::GetScaledExtents() const
{
    const Vector3f s = Abs(GetTransform().GetWorldScaleLossy());
    if (m_Shape == kBox)
        return Scale(m_Extents, s);
    const float radius = m_Extents.x * std::max(s.x, s.z);
    return Vector3f(radius, m_Extents.y * s.y, radius);
}

void NavMeshObstacle::GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const
{
    const Transform& transform = GetTransform();
    center = transform.TransformPoint(m_Center);
    Matrix3x3f rotation;
    QuaternionToMatrix(transform.GetRotation(), rotation);
    // The axes come from the rotation alone and carry no scale. Scale reaches the carve shape
    // through GetScaledExtents, and having it in the axes as well would count it twice.
    for (int i = 0; i < 3; ++i)
        axes[i] = rotation.GetColumn(i);
}

CarveShape NavMeshObstacle::GetCarveShape() const
{
    CarveShape shape;
    shape.kind = m_Shape == kBox ? kCarveShapeBox : kCarveShapeCapsule;
    Vector3f axes[3];
    GetWorldCenterAndAxes(shape.centre, axes);
    shape.xAxis = axes[0];
    shape.yAxis = axes[1];
    shape.zAxis = axes[2];
    shape.extents = GetScaledExtents();
    Vector3f bounds;
    if (m_Shape == kBox)
        BoxBoundsExtents(&shape.extents.x, &axes[0].x, &axes[1].x, &axes[2].x, &bounds.x);
    else
        CapsuleBoundsExtents(&shape.extents.x, &axes[1].x, &bounds.x);
    // The helpers fill in half sizes along the world axes, so a centre x of 3 with a half size of
    // 1 spans 2 to 4.
    shape.bounds = MinMaxAABB(shape.centre - bounds, shape.centre + bounds);
    return shape;
}

// A shape change counts at once, whatever the threshold. The other bits merely say what to
// measure, and each measure is taken against the snapshot, so slow drift adds up: at 0.04 a frame,
// a threshold of 0.1 is passed on the third frame, at 0.12.
bool NavMeshObstacle::HasMoved(float threshold) const
{
    if (m_ChangeFlags == 0)
        return false;
    if (m_ChangeFlags & kShapeChanged)
        return true;
    const float t2 = threshold * threshold;
    const Transform& transform = GetTransform();
    if ((m_ChangeFlags & kPositionMoved) && SqrMagnitude(transform.GetPosition() - m_SnapshotPosition) > t2)
        return true;
    if (m_ChangeFlags & kRotationMoved)
    {
        // Approximates how far the surface swings, in squares to avoid roots. At scale 1 with
        // extents of 0.5 the factors are 3 and 0.75, so an angle of 0.1 gives 0.0225, above the
        // 0.01 of a 0.1 threshold, while 0.05 gives about 0.0056 and does not count.
        const float a = QuaternionAngle(transform.GetRotation(), m_SnapshotRotation);
        if (SqrMagnitude(m_SnapshotScale) * m_SnapshotExtentLength * a * a > t2)
            return true;
    }
    if ((m_ChangeFlags & kScaleMoved) && SqrMagnitude(transform.GetWorldScaleLossy() - m_SnapshotScale) * m_SnapshotExtentLength > t2)
        return true;
    return false;
}

void NavMeshObstacle::TakeSnapshot()
{
    const Transform& transform = GetTransform();
    m_SnapshotPosition = transform.GetPosition();
    m_SnapshotRotation = transform.GetRotation();
    m_SnapshotScale = transform.GetWorldScaleLossy();
    m_SnapshotExtentLength = SqrMagnitude(GetScaledExtents());
    // Clearing the bits makes HasMoved answer false until something changes again, so it must be
    // called after the bits have been examined.
    m_ChangeFlags = 0;
}

void NavMeshObstacle::UpdateCarveState()
{
    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float threshold = std::max(m_MoveThreshold, kObstacleMinSize);
    // A moving obstacle is held to a tenth of the threshold, so with 0.1 it has to stay within
    // 0.01 to count as still. The lower bound also covers zero and negative settings.
    const float stillThreshold = std::max(0.1f * m_MoveThreshold, kObstacleMinSize);
    // The snapshot clears the bits, so the tests below do not raise the version a second time for
    // the same change.
    if (m_ChangeFlags & kShapeChanged)
    {
        ++m_Version;
        TakeSnapshot();
    }
    // In this mode each move past the threshold raises the version directly and the obstacle is
    // not reported as moving.
    if (!m_CarveOnlyStationary)
    {
        if (HasMoved(threshold))
        {
            ++m_Version;
            TakeSnapshot();
        }
        m_StationaryTimer = 0.0f;
        m_Moving = false;
        return;
    }
    if (m_Moving)
    {
        if (!HasMoved(stillThreshold))
        {
            m_StationaryTimer += dt;
            // With 0.5 seconds to wait and frames of 0.2, the timer reads 0.2, 0.4 and 0.6, so the
            // obstacle settles on the third still frame. The version rises then because the volume
            // has a new resting place.
            if (m_StationaryTimer > m_TimeToStationary)
            {
                m_Moving = false;
                ++m_Version;
            }
            return;
        }
        m_StationaryTimer = 0.0f;
        TakeSnapshot();
        return;
    }
    if (HasMoved(threshold))
    {
        // Raised once as motion begins; further movement refreshes the snapshot and restarts the
        // timer without raising it again.
        ++m_Version;
        m_Moving = true;
        m_StationaryTimer = 0.0f;
        TakeSnapshot();
    }
}
