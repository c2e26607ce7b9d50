/*
 * Ties a wheel component to one slot of a PhysX vehicle that the wheels of a body share.
 * m_WheelIndex names the slot, with -1 for none, while the body holds the vehicle, its table index
 * and the per-wheel query records. Creation finds the nearest body on or above the object, then
 * reuses a disabled slot or builds a vehicle with one slot more. Setters of stored settings keep
 * the value first and, if there is a slot, bring the vehicle up to date and wake the body. Cleanup
 * disables the slot and frees the vehicle with its last wheel.
 */
#include "Runtime/Physics/WheelCollider.h"

#include <algorithm>
#include <cmath>

#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxVehicle.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/VehicleTable.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(WheelCollider, &WheelCollider::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(WheelCollider)

// A named namespace: the unity build joins this file with the others.
namespace wheelcollider
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// Lower limit for lengths and masses, so that a zero scale or mass does not hand PhysX a zero
// radius, travel or mass.
constexpr float kMinLength = 1e-5f;
// UpdateSprungMasses collects slots in arrays of PX_MAX_NB_WHEELS entries, so this limit must not
// go above that.
constexpr int kMaxWheels = 20;
// Bits of the mask read by TransformChangedMask. SetCenter passes these two to run the same path
// as a moved transform.
constexpr int kPositionRotationBits = 3;
constexpr int kScaleBit = 8;
constexpr int kParentBit = 32;

float Floored(float v) { return v < kMinLength ? kMinLength : v; }

Quaternionf AboutAxis(float angle, const Vector3f& axis)
{
    // The axis must have length 1. A quarter turn about y gives (0, 0.707, 0, 0.707).
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}
} // namespace wheelcollider
using wheelcollider::AboutAxis;
using wheelcollider::Floored;

WheelCollider::WheelCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode) {}

void WheelCollider::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(WheelCollider), kTransformChanged, &WheelTransformChanged,
                                              kTransformChanged.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(WheelCollider), kForceRecreateCollider, &WheelForceRecreate,
                                              kForceRecreateCollider.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(WheelCollider), kLayerChanged, &WheelLayersChanged, kLayerChanged.m_DataType);
}

void WheelCollider::Reset()
{
    Super::Reset();
    // Writes the fields directly and leaves the vehicle alone. SmartReset has the same numbers but
    // goes through the setters, so a wheel with a slot follows at once; change both together.
    m_Center = Vector3f(0, 0, 0);
    m_Radius = 0.5f;
    m_SuspensionSpring = JointSpring{35000.0f, 4500.0f, 0.5f};
    m_SuspensionDistance = 0.3f;
    m_ForceAppPointDistance = 0.0f;
    m_Mass = 20.0f;
    m_WheelDampingRate = 0.25f;
    m_Friction[0] = WheelFrictionCurve{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    m_Friction[1] = WheelFrictionCurve{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
}

void WheelCollider::SmartReset()
{
    SetCenter(Vector3f(0, 0, 0));
    SetRadius(0.5f);
    SetSuspensionSpring(JointSpring{35000.0f, 4500.0f, 0.5f});
    SetSuspensionDistance(0.3f);
    SetForceAppPointDistance(0.0f);
    SetMass(20.0f);
    SetWheelDampingRate(0.25f);
    SetForwardFriction(WheelFrictionCurve{0.4f, 1.0f, 0.8f, 0.5f, 1.0f});
    SetSidewaysFriction(WheelFrictionCurve{0.2f, 1.0f, 0.5f, 0.75f, 1.0f});
}

void WheelCollider::CheckConsistency()
{
    Super::CheckConsistency();
    // The target splits the travel into compression (1 - t) * d and droop t * d, so a value of 1.5
    // would make the compression negative.
    m_SuspensionSpring.targetPosition = std::clamp(m_SuspensionSpring.targetPosition, 0.0f, 1.0f);
}

void WheelCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Fields filled by loading have not reached the vehicle. Passing each setter its own stored
    // value still works, because an unchanged value skips just the store and not the write to the
    // vehicle.
    if (m_WheelIndex != -1)
    {
        SetCenter(m_Center);
        SetRadius(m_Radius);
        SetSuspensionSpring(m_SuspensionSpring);
        SetSuspensionDistance(m_SuspensionDistance);
        SetForceAppPointDistance(m_ForceAppPointDistance);
        SetMass(m_Mass);
        SetWheelDampingRate(m_WheelDampingRate);
        SetForwardFriction(m_Friction[0]);
        SetSidewaysFriction(m_Friction[1]);
    }
    Super::AwakeFromLoad(mode);
}

void WheelCollider::Deactivate(DeactivateOperation operation) { Super::Deactivate(operation); }

void WheelCollider::MainThreadCleanup() { Super::MainThreadCleanup(); }

physx::PxVehicleNoDrive* WheelCollider::Vehicle() const
{
    return m_AttachedRigidbody != nullptr ? m_AttachedRigidbody->GetVehicle() : nullptr;
}

bool WheelCollider::HasWheel() const
{
    // The slot number alone is not enough, since the body, its actor or its vehicle may be absent.
    // Code that uses Vehicle() unchecked relies on this test.
    return m_WheelIndex != -1 && m_AttachedRigidbody != nullptr && m_AttachedRigidbody->GetActor() != nullptr &&
           m_AttachedRigidbody->GetVehicle() != nullptr;
}

void WheelCollider::WakeBody() const
{
    if (m_AttachedRigidbody != nullptr)
        Rigidbody::WakeUpActor(m_AttachedRigidbody->GetActor());
}

Rigidbody* WheelCollider::FindAttachedRigidbody(const Rigidbody* ignore) const
{
    if (GetGameObjectPtr() == nullptr)
        return nullptr;
    // Starts at the wheel's own object, so a body there wins over one on a parent. The ignored
    // body is passed over and the search goes on above it.
    for (const Transform* t = GetGameObject().QueryComponentTransform(); t != nullptr; t = t->GetParent())
    {
        auto* body = static_cast<Rigidbody*>(t->GetGameObject().QueryComponentExactTypeImplementation(CLASS_ID(Rigidbody)));
        if (body != nullptr && body != ignore)
            return body;
    }
    return nullptr;
}

void WheelCollider::CreateIfNeeded()
{
    if (m_WheelIndex == -1 && GetGameObjectPtr() != nullptr && IsActive() && m_Enabled)
        Create();
}

void WheelCollider::Create()
{
    const Rigidbody* ignore = m_CreateIgnoring;
    // The old slot is given up before the search, so a wheel that has lost its body ends with no
    // slot.
    if (m_WheelIndex != -1)
        Cleanup();
    if (FindAttachedRigidbody(ignore) == nullptr)
    {
        ErrorStringObject("WheelCollider requires an attached Rigidbody to function.", GetInstanceID());
        return;
    }
    CreateWheel(ignore);
}

void WheelCollider::CreateWheel(const Rigidbody* ignore)
{
    Rigidbody* body = FindAttachedRigidbody(ignore);
    if (body == nullptr)
        return;
    body->Create(true);
    // Set before any slot work, because Vehicle() and the geometry code reach the vehicle through
    // this pointer. It stays set on the error path below, while m_WheelIndex stays -1.
    m_AttachedRigidbody = body;
    if (body->GetActor() == nullptr)
    {
        ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", GetInstanceID());
        return;
    }
    // A slot left by a removed wheel is taken first, which avoids a rebuild. With four slots and
    // slot 1 disabled, this wheel becomes 1 and the vehicle keeps four slots.
    if (physx::PxVehicleNoDrive* vehicle = body->GetVehicle())
        for (physx::PxU32 i = 0; i < vehicle->getNbWheels(); ++i)
            if (vehicle->mWheelsSimData.getIsWheelDisabled(i))
            {
                SetupWheel(*body, *vehicle, int(i));
                QueueVehicleFilterRewrite(body->GetVehicleIndex());
                return;
            }
    AddWheel(*body);
}

void WheelCollider::AddWheel(Rigidbody& body)
{
    // The wheel count is fixed when a vehicle is allocated, so one more wheel means a new vehicle
    // of n + 1 slots that takes over the old one's state. The old one stays registered until its
    // data has been copied.
    physx::PxVehicleNoDrive* old = body.GetVehicle();
    const int n = old != nullptr ? int(old->getNbWheels()) : 0;
    if (n == wheelcollider::kMaxWheels)
    {
        ErrorStringObject("Could not create wheel collider.  Maximum number of wheels per actor is 20.", GetInstanceID());
        return;
    }
    physx::PxVehicleNoDrive* vehicle = physx::PxVehicleNoDrive::allocate(physx::PxU32(n + 1));
    if (vehicle == nullptr)
        return;
    // New records start in the air with no surface and an identity pose.
    auto* results = new physx::PxWheelQueryResult[size_t(n + 1)];
    physx::PxWheelQueryResult* oldResults = body.GetWheelQueryResults();
    // Carrying the records over keeps the other wheels' last ground contact readable until the
    // next update.
    for (int i = 0; i < n && oldResults != nullptr; ++i)
        results[i] = oldResults[i];
    const int oldIndex = body.GetVehicleIndex();
    // SetupWheel reads the vehicle and its index from the body, so both are set before it runs.
    body.SetVehicle(vehicle);
    const int index = AddVehicle(vehicle, results, physx::PxU32(n + 1));
    body.SetVehicleIndex(index);
    m_WheelIndex = n;

    physx::PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    sim.setMinLongSlipDenominator(4.0f);
    if (old != nullptr)
        sim.setTireLoadFilterData(old->mWheelsSimData.getTireLoadFilterData());
    for (int i = 0; i < n; ++i)
    {
        sim.copy(old->mWheelsSimData, physx::PxU32(i), physx::PxU32(i));
        vehicle->mWheelsDynData.setUserData(physx::PxU32(i), old->mWheelsDynData.getUserData(physx::PxU32(i)));
        // The old word names the old vehicle's place, so its upper half gets the new index + 1.
        physx::PxFilterData filter = old->mWheelsSimData.getSceneQueryFilterData(physx::PxU32(i));
        filter.word2 = (uint32_t(index + 1) << 16) | (filter.word2 & 0xFFFFu);
        sim.setSceneQueryFilterData(physx::PxU32(i), filter);
    }
    SetupWheel(body, *vehicle, n);
    // Comes after the sim data is complete and before RemoveVehicle, which finds the body through
    // the actor given here.
    vehicle->setup(GetPhysicsSDK(), body.GetActor(), sim);
    vehicle->setToRestState();
    // setToRestState zeroes the wheel motion, so the old speeds and angles are put back after it.
    for (int i = 0; i < n; ++i)
    {
        const auto w = physx::PxU32(i);
        vehicle->mWheelsDynData.setWheelRotationSpeed(w, old->mWheelsDynData.getWheelRotationSpeed(w));
        vehicle->mWheelsDynData.setWheelRotationAngle(w, old->mWheelsDynData.getWheelRotationAngle(w));
        vehicle->mWheelsDynData.setTireForceShaderData(w, old->mWheelsDynData.getTireForceShaderData(w));
    }
    // The vehicle keeps this pointer to the component's own curves, so later changes to m_Friction
    // reach the tire function without another call.
    vehicle->mWheelsDynData.setTireForceShaderData(physx::PxU32(n), m_Friction);
    vehicle->mWheelsDynData.setTireForceShaderFunction(&WheelTireForce);
    if (old != nullptr)
    {
        // The new vehicle is last in the table, so it moves into the freed place and the body's
        // index changes again. With the old one at 3 among five vehicles, the new one is added at
        // 5 and ends at 3, its filter words queued for a rewrite.
        RemoveVehicle(old, oldIndex);
        old->free();
    }
    // Only now: the old vehicle's registration pointed at the old records.
    body.SetWheelQueryResults(results);
}

void WheelCollider::SetupWheel(Rigidbody& body, physx::PxVehicleNoDrive& vehicle, int index)
{
    physx::PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    const auto i = physx::PxU32(index);
    // Must come before UpdateSprungMasses, which passes over disabled slots.
    sim.enableWheel(i);
    // Applies to the vehicle as a whole, so setting up a wheel replaces values given earlier to
    // ConfigureVehicleSubsteps.
    sim.setSubStepCount(5.0f, 5, 1);
    const float d = GetScaledSuspensionDistance();
    const float t = m_SuspensionSpring.targetPosition;
    physx::PxVehicleSuspensionData suspension;
    suspension.mSpringStrength = m_SuspensionSpring.spring;
    suspension.mSpringDamperRate = m_SuspensionSpring.damper;
    // With d = 0.3 and t = 0.5 both parts are 0.15; t = 1 leaves the whole travel to droop.
    suspension.mMaxCompression = (1.0f - t) * d;
    suspension.mMaxDroop = t * d;
    // A first value; UpdateSprungMasses below replaces it with this wheel's share.
    suspension.mSprungMass = body.GetMass();
    sim.setSuspensionData(i, suspension);
    m_WheelIndex = index;
    const float r = GetScaledRadius();
    physx::PxVehicleWheelData wheel;
    wheel.mRadius = r;
    wheel.mWidth = 0.1f;
    wheel.mMass = Floored(m_Mass);
    // Solid cylinder about its axle: mass 20 and radius 0.5 give 2.5. WriteWheelData and SetMass
    // use the same formula and must stay in step.
    wheel.mMOI = 0.5f * wheel.mMass * r * r;
    wheel.mDampingRate = m_WheelDampingRate;
    wheel.mMaxBrakeTorque = 1500.0f;
    sim.setWheelData(i, wheel);
    sim.setTireData(i, physx::PxVehicleTireData());
    // Must be set before UpdateWheelGeometry, which reads the direction back to place the wheel
    // centre.
    sim.setSuspTravelDirection(i, physx::PxVec3(0.0f, -1.0f, 0.0f));
    UpdateWheelGeometry();
    vehicle.mWheelsDynData.setUserData(i, this);
    // -1 tells PhysX that no shape of the actor belongs to this wheel.
    sim.setWheelShapeMapping(i, -1);
    const uint32_t layer = GetGameObjectPtr() != nullptr ? uint32_t(GetGameObject().GetLayer()) : 0u;
    // Layer, collider word, vehicle index + 1 in the upper half, then 0: the layout that
    // VehicleRaycastPreFilter takes apart.
    sim.setSceneQueryFilterData(
        i, physx::PxFilterData(layer, AcquireColliderFilterWord(*this), uint32_t(body.GetVehicleIndex() + 1) << 16, 0));
    UpdateSprungMasses(body, vehicle, body.GetMass());
    vehicle.mWheelsDynData.setTireForceShaderData(i, m_Friction);
}

float WheelCollider::GetScaledRadius() const
{
    // World scale along y serves for radius and travel alike, and its sign is dropped: radius 0.5
    // at scale -2 gives 1.
    const float s = GetGameObjectPtr() != nullptr ? GetOwnTransform().GetWorldScaleLossy().y : 1.0f;
    return Floored(std::fabs(m_Radius * s));
}

float WheelCollider::GetScaledSuspensionDistance() const
{
    const float s = GetGameObjectPtr() != nullptr ? GetOwnTransform().GetWorldScaleLossy().y : 1.0f;
    return Floored(std::fabs(m_SuspensionDistance * s));
}

void WheelCollider::UpdateWheelGeometry()
{
    physx::PxVehicleNoDrive* vehicle = Vehicle();
    if (vehicle == nullptr || m_WheelIndex < 0 || GetGameObjectPtr() == nullptr)
        return;
    const Transform& own = GetOwnTransform();
    const Transform& bodyTransform = *m_AttachedRigidbody->GetGameObject().QueryComponentTransform();
    const Vector3f p = own.TransformPoint(m_Center);
    const Vector3f c = bodyTransform.GetLocalToWorldMatrixNoScale().MultiplyPoint3(m_AttachedRigidbody->GetCenterOfMass());
    // PhysX wants the offset from the centre of mass, in the body's frame. Both points are taken
    // in world space first, and the matrix without scale keeps the distance in world units.
    const Vector3f v = bodyTransform.GetWorldToLocalMatrixNoScale().MultiplyVector3(p - c);
    physx::PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    const auto i = physx::PxU32(m_WheelIndex);
    const Vector3f dir = FromPx(sim.getSuspTravelDirection(i));
    // m_Center marks the wheel at full compression, so the stored centre lies (1 - t) * d further
    // along the travel: 0.15 for t = 0.5 and d = 0.3.
    const Vector3f centre = v + dir * ((1.0f - m_SuspensionSpring.targetPosition) * GetScaledSuspensionDistance());
    sim.setWheelCentreOffset(i, ToPx(centre));
    PlaceForcePoints();
}

void WheelCollider::PlaceForcePoints()
{
    physx::PxVehicleNoDrive* vehicle = Vehicle();
    if (vehicle == nullptr || m_WheelIndex < 0)
        return;
    physx::PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    const auto i = physx::PxU32(m_WheelIndex);
    const float s = std::fabs(GetOwnTransform().GetWorldScaleLossy().y);
    // A distance of 0 puts the point at the bottom of the wheel, and larger values raise it. With
    // radius 0.5 at scale 1, a distance of 0.5 brings it to the wheel centre.
    const physx::PxVec3 point =
        sim.getWheelCentreOffset(i) + sim.getSuspTravelDirection(i) * (GetScaledRadius() - m_ForceAppPointDistance * s);
    sim.setTireForceAppPointOffset(i, point);
    sim.setSuspForceAppPointOffset(i, point);
}

void WheelCollider::WriteWheelData()
{
    // Vehicle() is not tested here, so callers check HasWheel first. Reading the record back keeps
    // the fields not set here, such as mass and damping.
    physx::PxVehicleWheelsSimData& sim = Vehicle()->mWheelsSimData;
    const auto i = physx::PxU32(m_WheelIndex);
    physx::PxVehicleWheelData data = sim.getWheelData(i);
    data.mRadius = GetScaledRadius();
    data.mMOI = 0.5f * data.mMass * data.mRadius * data.mRadius;
    sim.setWheelData(i, data);
}

void WheelCollider::WriteSuspensionTravel()
{
    physx::PxVehicleWheelsSimData& sim = Vehicle()->mWheelsSimData;
    const auto i = physx::PxU32(m_WheelIndex);
    // Read back first so that spring strength, damper rate and sprung mass survive.
    physx::PxVehicleSuspensionData data = sim.getSuspensionData(i);
    const float d = GetScaledSuspensionDistance();
    data.mMaxCompression = (1.0f - m_SuspensionSpring.targetPosition) * d;
    data.mMaxDroop = m_SuspensionSpring.targetPosition * d;
    sim.setSuspensionData(i, data);
}

void WheelCollider::UpdateSprungMasses(Rigidbody&, physx::PxVehicleNoDrive& vehicle, float totalMass)
{
    physx::PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    // Enabled slots are packed together for PhysX, and indices leads back to the real slot: with
    // slot 1 of four disabled, entries 0, 1, 2 stand for slots 0, 2, 3.
    physx::PxU32 indices[physx::PX_MAX_NB_WHEELS];
    physx::PxVec3 offsets[physx::PX_MAX_NB_WHEELS];
    physx::PxU32 k = 0;
    for (physx::PxU32 i = 0; i < sim.getNbWheels(); ++i)
    {
        if (sim.getIsWheelDisabled(i))
            continue;
        // The centre of mass may have moved since the other wheels were placed, so each offset is
        // refreshed before it is read.
        if (auto* wheel = static_cast<WheelCollider*>(vehicle.mWheelsDynData.getUserData(i)))
            wheel->UpdateWheelGeometry();
        indices[k] = i;
        offsets[k] = sim.getWheelCentreOffset(i);
        ++k;
    }
    if (k == 0)
        return;
    physx::PxReal masses[physx::PX_MAX_NB_WHEELS];
    // The offsets are measured from the centre of mass, so it is passed as the origin. The 1
    // selects y as the gravity axis.
    physx::PxVehicleComputeSprungMasses(k, offsets, physx::PxVec3(0, 0, 0), totalMass, 1, masses);
    bool negative = false;
    for (physx::PxU32 j = 0; j < k; ++j)
        negative = negative || masses[j] < 0.0f;
    for (physx::PxU32 j = 0; j < k; ++j)
    {
        physx::PxVehicleSuspensionData data = sim.getSuspensionData(indices[j]);
        // Shares can come out negative when the centre of mass lies outside the wheels. One
        // negative share discards the whole result, and a mass of 1000 on four wheels becomes 250
        // each.
        const float m = negative ? totalMass / float(k) : masses[j];
        data.mSprungMass = Floored(m);
        sim.setSuspensionData(indices[j], data);
    }
}

void WheelCollider::Cleanup()
{
    if (m_WheelIndex == -1)
        return;
    if (physx::PxVehicleNoDrive* vehicle = Vehicle())
    {
        const auto i = physx::PxU32(m_WheelIndex);
        // Keeps later loops over the slots from reaching this component.
        vehicle->mWheelsDynData.setUserData(i, nullptr);
        vehicle->mWheelsSimData.disableWheel(i);
        // Zero filter words make the pre-filter turn down whatever this slot's ray meets.
        vehicle->mWheelsSimData.setSceneQueryFilterData(i, physx::PxFilterData());
        // The slot itself stays for CreateWheel to reuse; the vehicle goes when no enabled slot is
        // left.
        bool allDisabled = true;
        for (physx::PxU32 w = 0; w < vehicle->getNbWheels(); ++w)
            allDisabled = allDisabled && vehicle->mWheelsSimData.getIsWheelDisabled(w);
        if (allDisabled)
        {
            // Unregistered before it is freed, so the table does not hold a freed vehicle.
            RemoveVehicle(vehicle, m_AttachedRigidbody->GetVehicleIndex());
            vehicle->free();
            m_AttachedRigidbody->SetVehicle(nullptr);
            m_AttachedRigidbody->SetVehicleIndex(-1);
        }
    }
    m_WheelIndex = -1;
    m_AttachedRigidbody = nullptr;
    Super::Cleanup();
}

void WheelCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
        m_Center = center;
    if (!HasWheel())
        return;
    // A new centre shifts the load between the wheels, so this takes the transform path, which
    // recomputes the sprung masses as well as the offset.
    TransformChangedMask(wheelcollider::kPositionRotationBits);
    WakeBody();
}

void WheelCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    if (!HasWheel())
        return;
    // The centre offset does not depend on the radius, so just the force points and the wheel
    // record follow.
    PlaceForcePoints();
    WriteWheelData();
    WakeBody();
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    if (spring.spring != m_SuspensionSpring.spring || spring.damper != m_SuspensionSpring.damper ||
        spring.targetPosition != m_SuspensionSpring.targetPosition)
        m_SuspensionSpring = spring;
    if (!HasWheel())
        return;
    // The target position enters the centre offset, so a new spring setting can move the wheel.
    UpdateWheelGeometry();
    physx::PxVehicleWheelsSimData& sim = Vehicle()->mWheelsSimData;
    physx::PxVehicleSuspensionData data = sim.getSuspensionData(physx::PxU32(m_WheelIndex));
    data.mSpringStrength = m_SuspensionSpring.spring;
    data.mSpringDamperRate = m_SuspensionSpring.damper;
    sim.setSuspensionData(physx::PxU32(m_WheelIndex), data);
    // Reads the record again, so strength and damper rate have to be stored before this call.
    WriteSuspensionTravel();
    WakeBody();
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    if (distance != m_SuspensionDistance)
        m_SuspensionDistance = distance;
    if (!HasWheel())
        return;
    UpdateWheelGeometry();
    WriteSuspensionTravel();
    WakeBody();
}

void WheelCollider::SetForceAppPointDistance(float distance)
{
    if (distance != m_ForceAppPointDistance)
        m_ForceAppPointDistance = distance;
    if (!HasWheel())
        return;
    PlaceForcePoints();
    WakeBody();
}

void WheelCollider::SetMass(float mass)
{
    if (mass != m_Mass)
        m_Mass = Floored(mass);
    if (!HasWheel())
        return;
    physx::PxVehicleWheelsSimData& sim = Vehicle()->mWheelsSimData;
    physx::PxVehicleWheelData data = sim.getWheelData(physx::PxU32(m_WheelIndex));
    const float r = GetScaledRadius();
    data.mMass = m_Mass;
    data.mMOI = 0.5f * m_Mass * r * r;
    sim.setWheelData(physx::PxU32(m_WheelIndex), data);
    WakeBody();
}

void WheelCollider::SetWheelDampingRate(float rate)
{
    // Keeps a new rate at 0.001 or more, so that a free wheel still loses speed.
    if (rate != m_WheelDampingRate)
        m_WheelDampingRate = rate < 0.001f ? 0.001f : rate;
    if (!HasWheel())
        return;
    physx::PxVehicleWheelsSimData& sim = Vehicle()->mWheelsSimData;
    physx::PxVehicleWheelData data = sim.getWheelData(physx::PxU32(m_WheelIndex));
    data.mDampingRate = m_WheelDampingRate;
    sim.setWheelData(physx::PxU32(m_WheelIndex), data);
    WakeBody();
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    // The vehicle's shader data points at m_Friction, so nothing has to be written to it; waking
    // the body lets the new curve act.
    m_Friction[0] = curve;
    if (HasWheel())
        WakeBody();
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    m_Friction[1] = curve;
    if (HasWheel())
        WakeBody();
}

// The torque lives in the vehicle and not in the component, so without a slot it reads 0.
float WheelCollider::GetMotorTorque() const { return HasWheel() ? Vehicle()->getDriveTorque(physx::PxU32(m_WheelIndex)) : 0.0f; }

// Torques and angles that are not finite never reach the vehicle.
void WheelCollider::SetMotorTorque(float torque)
{
    if (!HasWheel() || !std::isfinite(torque))
        return;
    Vehicle()->setDriveTorque(physx::PxU32(m_WheelIndex), torque);
    WakeBody();
}

float WheelCollider::GetBrakeTorque() const { return HasWheel() ? Vehicle()->getBrakeTorque(physx::PxU32(m_WheelIndex)) : 0.0f; }

void WheelCollider::SetBrakeTorque(float torque)
{
    if (!HasWheel() || !std::isfinite(torque))
        return;
    Vehicle()->setBrakeTorque(physx::PxU32(m_WheelIndex), torque);
    WakeBody();
}

float WheelCollider::GetSteerAngle() const
{
    // Radians to degrees: 1.5708 * 0.5 / pi * 360 is 90.
    return HasWheel() ? Vehicle()->getSteerAngle(physx::PxU32(m_WheelIndex)) * 0.5f / wheelcollider::kPi * 360.0f : 0.0f;
}

void WheelCollider::SetSteerAngle(float degrees)
{
    if (!HasWheel())
        return;
    // Unlike the torques, an angle that is not finite is taken as 0 and still written, as is one
    // too small to matter.
    if (!std::isfinite(degrees) || std::fabs(degrees) < 1e-5f)
        degrees = 0.0f;
    degrees = std::clamp(degrees, -360.0f, 360.0f);
    Vehicle()->setSteerAngle(physx::PxU32(m_WheelIndex), degrees / 360.0f * 2.0f * wheelcollider::kPi);
    WakeBody();
}

bool WheelCollider::IsGrounded() const
{
    if (!HasWheel() || m_AttachedRigidbody->GetWheelQueryResults() == nullptr)
        return false;
    // The record comes from the last update; a newly added wheel counts as in the air until then.
    return !m_AttachedRigidbody->GetWheelQueryResults()[m_WheelIndex].isInAir;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const
{
    if (!HasWheel() || m_AttachedRigidbody->GetWheelQueryResults() == nullptr)
        return false;
    const physx::PxWheelQueryResult& r = m_AttachedRigidbody->GetWheelQueryResults()[m_WheelIndex];
    // The test is on the shape, since the collider below is read from it. On failure hit is left
    // untouched.
    if (r.tireContactShape == nullptr)
        return false;
    hit.point = FromPx(r.tireContactPoint);
    hit.normal = FromPx(r.tireContactNormal);
    hit.forwardDir = FromPx(r.tireLongitudinalDir);
    hit.sidewaysDir = FromPx(r.tireLateralDir);
    hit.force = r.suspSpringForce;
    hit.forwardSlip = r.longitudinalSlip;
    hit.sidewaysSlip = r.lateralSlip;
    hit.collider = static_cast<Collider*>(r.tireContactShape->userData);
    return true;
}

void WheelCollider::GetWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    if (m_AttachedRigidbody == nullptr)
        return;
    // A body without a slot for this wheel has no local pose: all zero.
    Vector3f local(0, 0, 0);
    Quaternionf localRotation(0, 0, 0, 0);
    if (HasWheel() && m_AttachedRigidbody->GetWheelQueryResults() != nullptr)
    {
        const physx::PxVehicleNoDrive& vehicle = *Vehicle();
        const auto i = physx::PxU32(m_WheelIndex);
        const physx::PxWheelQueryResult& r = m_AttachedRigidbody->GetWheelQueryResults()[m_WheelIndex];
        // Adds back the centre of mass that UpdateWheelGeometry took out. The travel direction
        // points down, so subtracting along it lifts the wheel by its current jounce: 0.05 raises
        // it 0.05.
        local = m_AttachedRigidbody->GetCenterOfMass() + FromPx(vehicle.mWheelsSimData.getWheelCentreOffset(i)) -
                FromPx(vehicle.mWheelsSimData.getSuspTravelDirection(i)) * r.suspJounce;
        // The right factor acts first: the wheel rolls about x and is then steered about y.
        localRotation =
            AboutAxis(r.steerAngle, Vector3f(0, 1, 0)) * AboutAxis(vehicle.mWheelsDynData.getWheelRotationAngle(i), Vector3f(1, 0, 0));
    }
    const Transform& bodyTransform = *m_AttachedRigidbody->GetGameObject().QueryComponentTransform();
    position = bodyTransform.GetLocalToWorldMatrixNoScale().MultiplyPoint3(local);
    rotation = bodyTransform.GetRotation() * localRotation;
}

float WheelCollider::GetRpm() const
{
    // Radians per second to turns per minute: 10 gives about 95.5.
    return HasWheel() ? Vehicle()->mWheelsDynData.getWheelRotationSpeed(physx::PxU32(m_WheelIndex)) / wheelcollider::kTwoPi * 60.0f : 0.0f;
}

float WheelCollider::GetSprungMass() const
{
    return HasWheel() ? Vehicle()->mWheelsSimData.getSuspensionData(physx::PxU32(m_WheelIndex)).mSprungMass : 0.0f;
}

void WheelCollider::ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold)
{
    if (!HasWheel())
        return;
    // The negated comparison also turns down NaN.
    if (!(speedThreshold > 0.0f) || stepsBelowThreshold <= 0 || stepsAboveThreshold <= 0)
    {
        ErrorStringObject("Invalid configuration of vehicle substeps.", GetInstanceID());
        return;
    }
    Vehicle()->mWheelsSimData.setSubStepCount(speedThreshold, physx::PxU32(stepsBelowThreshold), physx::PxU32(stepsAboveThreshold));
}

namespace wheelcollider
{
// Inlined into the tire function, which the vehicles call per wheel and sub-step.
inline float CurveAt(const WheelFrictionCurve& curve, float s)
{
    // Rises from 0 to the extremum and arrives flat, since the slope of u + u^2 - u^3 is 0 at u =
    // 1; at u = 0.5 the factor is 0.625. For slips of 0 and above, an extremum slip of 0 skips
    // this branch, so nothing is divided by zero.
    if (s < curve.extremumSlip)
    {
        const float u = s / curve.extremumSlip;
        return (u + u * u - u * u * u) * curve.extremumValue;
    }
    if (s < curve.asymptoteSlip)
    {
        // Eases between the two values, flat at both ends. From slip 0.4, value 1 to slip 0.8,
        // value 0.5, a slip of 0.6 gives u = 0.5 and the value 0.75.
        const float u = (s - curve.extremumSlip) / (curve.asymptoteSlip - curve.extremumSlip);
        return curve.extremumValue + (curve.asymptoteValue - curve.extremumValue) * (3.0f * u * u - 2.0f * u * u * u);
    }
    return curve.asymptoteValue;
}
} // namespace wheelcollider

float WheelCollider::CurveValue(const WheelFrictionCurve& curve, float s) { return wheelcollider::CurveAt(curve, s); }

void WheelCollider::WheelTireForce(const void* shaderData, float, float longSlip, float latSlip, float, float, float wheelRadius, float,
                                   float, float, float tireLoad, float, float, float& wheelTorque, float& tireLongForceMag,
                                   float& tireLatForceMag, float& tireAlignMoment)
{
    // Set before the first return, so the caller gets defined outputs on each path; the aligning
    // moment stays 0.
    wheelTorque = tireLongForceMag = tireLatForceMag = tireAlignMoment = 0.0f;
    if (shaderData == nullptr)
        return;
    const auto* curves = static_cast<const WheelFrictionCurve*>(shaderData);
    const WheelFrictionCurve& forward = curves[0];
    const WheelFrictionCurve& sideways = curves[1];
    float lon = wheelcollider::CurveAt(forward, std::fabs(longSlip)) * (longSlip >= 0.0f ? 1.0f : -1.0f);
    // The curve takes the size of the slip and the sign is put back afterwards; the sideways force
    // points against the slip.
    float lat = -wheelcollider::CurveAt(sideways, std::fabs(latSlip)) * (latSlip >= 0.0f ? 1.0f : -1.0f);
    // Limits the combined force to an ellipse whose half axes are the two extremum values. With
    // both directions at their peak k is 2, and each is cut to 0.707 of its value.
    const float a = lon / forward.extremumValue;
    const float b = lat / sideways.extremumValue;
    const float k = a * a + b * b;
    if (k > 1.0f)
    {
        const float scale = 1.0f / std::sqrt(k);
        lon *= scale;
        lat *= scale;
    }
    // Stiffness comes after the limit, so it scales the finished force. At stiffness 1, 0.707
    // under a load of 4000 gives 2828, and with radius 0.5 the wheel is turned back by -1414.
    tireLongForceMag = forward.stiffness * lon * tireLoad;
    tireLatForceMag = sideways.stiffness * lat * tireLoad;
    wheelTorque = -tireLongForceMag * wheelRadius;
}

void WheelCollider::TransformChangedMask(int mask)
{
    // A parent change matters when the nearest body is now another one; the wheel is then created
    // again and set up in full on the new body.
    if ((mask & wheelcollider::kParentBit) != 0)
    {
        if (FindAttachedRigidbody(nullptr) != m_AttachedRigidbody && IsActive() && m_Enabled)
            Create();
        return;
    }
    if (m_WheelIndex == -1 || m_AttachedRigidbody == nullptr || !HasWheel())
        return;
    UpdateWheelGeometry();
    // Moving one wheel changes what the others carry, so the shares of the whole vehicle are
    // computed again.
    UpdateSprungMasses(*m_AttachedRigidbody, *Vehicle(), m_AttachedRigidbody->GetMass());
    // Radius and travel depend on the scale, so a mere move or turn leaves their records alone.
    if ((mask & wheelcollider::kScaleBit) != 0)
    {
        WriteWheelData();
        WriteSuspensionTravel();
    }
    WakeBody();
}

void WheelCollider::WheelTransformChanged(Object* receiver, int, MessageData& data)
{
    // A body's pose written back moves its wheels with it, placement unchanged.
    if (Rigidbody::IsWritingPoses())
        return;
    static_cast<WheelCollider*>(receiver)->TransformChangedMask(int(data.m_Data));
}

void WheelCollider::WheelForceRecreate(Object* receiver, int, MessageData&)
{
    auto& wheel = *static_cast<WheelCollider*>(receiver);
    if (wheel.IsActive() && wheel.m_Enabled)
        wheel.Create();
}

void WheelCollider::WheelLayersChanged(Object* receiver, int, MessageData&)
{
    auto& wheel = *static_cast<WheelCollider*>(receiver);
    if (!wheel.HasWheel())
        return;
    physx::PxVehicleWheelsSimData& sim = wheel.Vehicle()->mWheelsSimData;
    physx::PxFilterData filter = sim.getSceneQueryFilterData(physx::PxU32(wheel.m_WheelIndex));
    // The other words keep the collider and the vehicle; the new layer counts from the next cast.
    filter.word0 = uint32_t(wheel.GetGameObject().GetLayer());
    sim.setSceneQueryFilterData(physx::PxU32(wheel.m_WheelIndex), filter);
}

std::vector<WheelCollider*> WheelsOfVehicle(const physx::PxVehicleNoDrive* vehicle)
{
    std::vector<WheelCollider*> wheels;
    if (vehicle == nullptr)
        return wheels;
    // Slots without a component are left out, so a position in the result need not be the slot
    // number.
    for (physx::PxU32 i = 0; i < vehicle->getNbWheels(); ++i)
        if (auto* wheel = static_cast<WheelCollider*>(vehicle->mWheelsDynData.getUserData(i)))
            wheels.push_back(wheel);
    return wheels;
}
