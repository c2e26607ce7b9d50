// Vehicles of the layer: see PxVehicle.h for what is real and what is only
// recorded.
#include "External/PhysX/PxVehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>

#include "External/PhysX/PxScene.h"

namespace physx
{
namespace
{
bool Finite(PxReal v) { return std::isfinite(v); }

// Adapts the batch's shader to the scene query's filter callback.
class ShaderFilter final : public PxQueryFilterCallback
{
public:
    explicit ShaderFilter(const PxBatchQueryDesc& desc) : mDesc(desc) {}
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor*, PxHitFlags& flags) override
    {
        if (mDesc.preFilterShader == nullptr)
            return PxQueryHitType::eBLOCK;
        return mDesc.preFilterShader(filterData, shape->getQueryFilterData(), mDesc.filterShaderData, mDesc.filterShaderDataSize, flags);
    }
    PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) override
    {
        if (mDesc.postFilterShader == nullptr)
            return PxQueryHitType::eBLOCK;
        return mDesc.postFilterShader(filterData, hit.shape->getQueryFilterData(), mDesc.filterShaderData, mDesc.filterShaderDataSize, hit);
    }

private:
    const PxBatchQueryDesc& mDesc;
};

// The centre of mass with the body's own axes: wheel offsets are in those.
PxTransform VehicleFrame(const PxRigidDynamic& actor)
{
    const PxTransform body = actor.getGlobalPose();
    return PxTransform(body.transform(actor.getCMassLocalPose().p), body.q);
}

// Iinv * t in world axes for a body whose principal axes are q.
PxVec3 ApplyInverseInertia(const PxQuat& q, const PxVec3& inertia, const PxVec3& t)
{
    const PxVec3 local = q.rotateInv(t);
    const PxVec3 scaled(inertia.x > 0.0f ? local.x / inertia.x : 0.0f, inertia.y > 0.0f ? local.y / inertia.y : 0.0f,
                        inertia.z > 0.0f ? local.z / inertia.z : 0.0f);
    return q.rotate(scaled);
}

// Bit for bit: a direction found for one wheel serves every later wheel
// whose inputs have the same bits, so the result cannot differ.
bool SameBits(const PxVec3& a, const PxVec3& b) { return std::memcmp(&a, &b, sizeof(PxVec3)) == 0; }
bool SameBits(PxReal a, PxReal b) { return std::memcmp(&a, &b, sizeof(PxReal)) == 0; }

// Room for a record per wheel of which only the used ones are made: an
// update builds records for its own wheels, not for the most a vehicle can have.
template<class T>
class WheelRecords
{
    static_assert(std::is_trivially_destructible_v<T>);

public:
    // Default-initialised: what the record's own initialisers set, nothing more.
    T& Make(PxU32 i) { return *new (&mSlots[i]) T; }
    T& operator[](PxU32 i) { return *std::launder(reinterpret_cast<T*>(&mSlots[i])); }
    const T& operator[](PxU32 i) const { return *std::launder(reinterpret_cast<const T*>(&mSlots[i])); }

private:
    struct alignas(T) Slot
    {
        unsigned char bytes[sizeof(T)];
    };
    Slot mSlots[PX_MAX_NB_WHEELS];
};

// Solves a 3 x 3 system by Cramer's rule; false when singular.
bool Solve3(const double a[3][3], const double b[3], double x[3])
{
    auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(a);
    if (std::fabs(d) < 1e-12)
        return false;
    for (int c = 0; c < 3; ++c)
    {
        double m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                m[r][k] = k == c ? b[r] : a[r][k];
        x[c] = det(m) / d;
    }
    return true;
}
} // namespace

PxVehicleWheelsSimData* PxVehicleWheelsSimData::allocate(PxU32 nbWheels)
{
    auto* data = new PxVehicleWheelsSimData();
    data->mWheels.resize(std::min(nbWheels, PX_MAX_NB_WHEELS));
    return data;
}

void PxVehicleWheelsSimData::free() { delete this; }

void PxVehicleWheelsSimData::setSubStepCount(PxReal threshold, PxU32 low, PxU32 high)
{
    if (!(threshold > 0.0f) || low == 0 || high == 0)
        return;
    mSubStepThreshold = threshold;
    mLowSubSteps = low;
    mHighSubSteps = high;
}

void PxVehicleWheelsDynData::setToRestState()
{
    for (Wheel& w : mWheels)
    {
        w.omega = 0.0f;
        w.angle = 0.0f;
        w.driveTorque = 0.0f;
        w.brakeTorque = 0.0f;
        w.steer = 0.0f;
        w.jounce = 0.0f;
        w.hasJounce = false;
    }
}

PxVehicleDrivableSurfaceToTireFrictionPairs* PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(PxU32 tires, PxU32 surfaces)
{
    auto* pairs = new PxVehicleDrivableSurfaceToTireFrictionPairs();
    pairs->mTireTypes = tires;
    pairs->mSurfaceTypes = surfaces;
    return pairs;
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::setup(PxU32 tires, PxU32 surfaces, const PxMaterial**, const PxU32*)
{
    mTireTypes = tires;
    mSurfaceTypes = surfaces;
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::release() { delete this; }

PxVehicleNoDrive* PxVehicleNoDrive::allocate(PxU32 nbWheels)
{
    if (nbWheels == 0 || nbWheels > PX_MAX_NB_WHEELS)
        return nullptr;
    auto* vehicle = new PxVehicleNoDrive();
    vehicle->mWheelsSimData.mWheels.resize(nbWheels);
    vehicle->mWheelsDynData.mWheels.resize(nbWheels);
    vehicle->mRays.resize(nbWheels);
    return vehicle;
}

void PxVehicleNoDrive::setup(PxPhysics*, PxRigidDynamic* actor, const PxVehicleWheelsSimData& wheelsData)
{
    mActor = actor;
    if (&wheelsData != &mWheelsSimData)
    {
        const size_t n = mWheelsSimData.mWheels.size();
        mWheelsSimData = wheelsData;
        mWheelsSimData.mWheels.resize(n);
    }
}

void PxVehicleNoDrive::setToRestState()
{
    mWheelsDynData.setToRestState();
    for (RayResult& r : mRays)
        r = RayResult();
}

void PxVehicleNoDrive::free() { delete this; }

// Non-finite values never reach the integrator.
void PxVehicleNoDrive::setDriveTorque(PxU32 id, PxReal torque)
{
    if (id < mWheelsDynData.mWheels.size() && Finite(torque))
        mWheelsDynData.mWheels[id].driveTorque = torque;
}

void PxVehicleNoDrive::setBrakeTorque(PxU32 id, PxReal torque)
{
    if (id < mWheelsDynData.mWheels.size() && Finite(torque))
        mWheelsDynData.mWheels[id].brakeTorque = std::max(torque, 0.0f);
}

void PxVehicleNoDrive::setSteerAngle(PxU32 id, PxReal angle)
{
    if (id < mWheelsDynData.mWheels.size() && Finite(angle))
        mWheelsDynData.mWheels[id].steer = angle;
}

void PxVehicleNoDrive::update(PxReal dt, const PxVec3& gravity, PxWheelQueryResult* results, PxU32 nbResults)
{
    PxRigidDynamic* actor = mActor;
    if (actor == nullptr || !(dt > 0.0f))
        return;
    const PxU32 n = std::min(getNbWheels(), nbResults);
    const PxTransform frame = VehicleFrame(*actor);
    const PxReal g = gravity.magnitude();
    const bool moves =
        actor->getScene() != nullptr && (actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0 && !actor->isSleeping();

    // Per wheel, what the ray found; the pose does not move between sub-steps.
    struct Contact
    {
        bool grounded = false;
        PxReal jounce = 0.0f;
        PxVec3 dir, point, normal, tirePoint, suspPoint;
    };
    WheelRecords<Contact> contacts;
    const PxVec3* normalFrom = nullptr;
    PxVec3 normalOut;
    for (PxU32 i = 0; i < n; ++i)
    {
        const auto& sim = mWheelsSimData.mWheels[i];
        Contact& c = contacts.Make(i);
        // Wheels mostly share their travel direction and their ground's
        // normal: each is normalised once per update.
        if (i > 0 && SameBits(sim.travel, mWheelsSimData.mWheels[i - 1].travel))
            c.dir = contacts[i - 1].dir;
        else
            c.dir = frame.q.rotate(sim.travel).getNormalized();
        const RayResult& ray = mRays[i];
        const PxReal travel = sim.suspension.mMaxCompression + sim.suspension.mMaxDroop;
        if (!sim.disabled && ray.hit && ray.block.distance - sim.wheel.mRadius <= travel)
        {
            c.grounded = true;
            c.jounce = std::min(sim.suspension.mMaxCompression - (ray.block.distance - sim.wheel.mRadius), sim.suspension.mMaxCompression);
            c.point = ray.block.position;
            if (normalFrom != nullptr && SameBits(ray.block.normal, *normalFrom))
                c.normal = normalOut;
            else
            {
                c.normal = ray.block.normal.getNormalized();
                normalFrom = &ray.block.normal;
                normalOut = c.normal;
            }
        }
        else
            c.jounce = -sim.suspension.mMaxDroop;
        // The force points move with the wheel along its travel.
        const PxVec3 shift = c.dir * -c.jounce;
        c.tirePoint = frame.transform(sim.tirePoint) + shift;
        // Usually one point carries both forces.
        c.suspPoint = SameBits(sim.suspPoint, sim.tirePoint) ? c.tirePoint : frame.transform(sim.suspPoint) + shift;
    }

    // Gravity is the scene's, but the dampers must see the velocity it
    // gives within the step: it is added per sub-step here and taken off
    // again before the scene adds it for real.
    const bool gravityOn = (actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0;
    const PxVec3 stepGravity = gravityOn && moves ? gravity : PxVec3(0.0f);
    PxVec3 v = actor->getLinearVelocity();
    PxVec3 w = actor->getAngularVelocity();
    const PxReal invMass = actor->getInvMass();
    const PxVec3 inertia = actor->getMassSpaceInertiaTensor();
    const PxVec3 forwardAxis = frame.q.rotate(PxVec3(0, 0, 1));
    const PxReal forwardSpeed = std::fabs(v.dot(forwardAxis));
    const PxU32 steps = forwardSpeed < mWheelsSimData.mSubStepThreshold ? mWheelsSimData.mLowSubSteps : mWheelsSimData.mHighSubSteps;
    const PxReal h = dt / PxReal(std::max<PxU32>(steps, 1));

    // What does not change between sub-steps, once per wheel, packed with
    // the wheel's spin so the sub-steps read one small record a wheel and
    // write the wheel's state back once at the end. Nothing here reorders
    // the arithmetic: every value comes out bit for bit as computed in place.
    struct Prepared
    {
        PxVec3 dir, up, suspArm, tireArm, contactArm, longDir, latDir;
        PxReal radius, recipRadius, moi, restLoad, recipRestLoad;
        PxReal compression, springStrength, damperRate, dampingRate, driveTorque, brakeStep, omega, angle;
        PxReal springForce, longSlip, latSlip;
        const void* tireShaderData;
        bool grounded, active;
    };
    WheelRecords<Prepared> prepared;
    const PxVec3 com = frame.p;
    for (PxU32 i = 0; i < n; ++i)
    {
        const auto& sim = mWheelsSimData.mWheels[i];
        const auto& dyn = mWheelsDynData.mWheels[i];
        const Contact& c = contacts[i];
        Prepared& p = prepared.Make(i);
        p.radius = std::max(sim.wheel.mRadius, 1e-5f);
        p.moi = sim.wheel.mMOI > 0.0f ? sim.wheel.mMOI : 0.5f * sim.wheel.mMass * p.radius * p.radius;
        p.restLoad = std::max(sim.suspension.mSprungMass * g, 1e-5f);
        p.recipRadius = 1.0f / p.radius;
        p.recipRestLoad = 1.0f / p.restLoad;
        p.up = -c.dir;
        p.dir = c.dir;
        // Steering turns the wheel about the body's up axis. A wheel
        // steered, placed and grounded like an earlier one (the two of an
        // axle) takes that one's directions.
        const Prepared* twin = nullptr;
        for (PxU32 j = 0; j < i && twin == nullptr; ++j)
            if (SameBits(mWheelsDynData.mWheels[j].steer, dyn.steer) && contacts[j].grounded == c.grounded &&
                SameBits(prepared[j].up, p.up) && (!c.grounded || SameBits(contacts[j].normal, c.normal)))
                twin = &prepared[j];
        if (twin != nullptr)
        {
            p.longDir = twin->longDir;
            p.latDir = twin->latDir;
        }
        else
        {
            PxVec3 fwd = frame.q.rotate(PxVec3(std::sin(dyn.steer), 0.0f, std::cos(dyn.steer)));
            if (c.grounded)
            {
                const PxVec3 n0 = c.normal.magnitudeSquared() > 0.0f ? c.normal : p.up;
                fwd = (fwd - n0 * fwd.dot(n0)).getNormalized();
                p.latDir = n0.cross(fwd).getNormalized();
            }
            else
                p.latDir = p.up.cross(fwd).getNormalized();
            p.longDir = fwd;
        }
        p.suspArm = c.suspPoint - com;
        p.tireArm = c.tirePoint - com;
        p.contactArm = c.point - com;
        p.compression = c.jounce + sim.suspension.mMaxDroop;
        p.springStrength = sim.suspension.mSpringStrength;
        p.damperRate = sim.suspension.mSpringDamperRate;
        p.dampingRate = sim.wheel.mDampingRate;
        p.driveTorque = dyn.driveTorque;
        p.brakeStep = dyn.brakeTorque * h / p.moi;
        p.omega = dyn.omega;
        p.angle = dyn.angle;
        p.springForce = p.longSlip = p.latSlip = 0.0f;
        p.tireShaderData = dyn.tireShaderData;
        p.grounded = c.grounded;
        p.active = !sim.disabled;
    }
    const PxVehicleComputeTireForce tireForceFunction = mWheelsDynData.mTireForce;
    const PxReal recipG = g > 0.0f ? 1.0f / g : 0.0f;
    const PxReal minLongDenominator = mWheelsSimData.mMinLongSlipDenominator;
    // The body's inverse inertia in world axes, once.
    const PxQuat principal = frame.q * actor->getCMassLocalPose().q;
    const PxU32 stepCount = std::max<PxU32>(steps, 1);
    // Within a sub-step the body's velocities are fixed: the slips of all
    // wheels come first, then the calls (the arc tangent and the tire
    // function, which clobber every vector register), then the forces in
    // wheel order, so the velocities and sums stay in registers.
    // A wheel whose spring pushes with exactly zero gets no tire force and
    // no implicit tire term, so before the last sub-step (whose slips are
    // reported) its slips are not needed and are not computed.
    struct Slip
    {
        PxReal spring, vLat, longBase, denom, longSlip, latSlip, wheelTorque, longForce, latForce;
        bool unloaded;
    };
    Slip slips[PX_MAX_NB_WHEELS];
    for (PxU32 step = 0; step < stepCount; ++step)
    {
        const bool lastStep = step + 1 == stepCount;
        for (PxU32 i = 0; i < n; ++i)
        {
            const Prepared& p = prepared[i];
            if (!p.active || !p.grounded)
                continue;
            Slip& sl = slips[i];
            const PxReal jounceSpeed = (v + w.cross(p.suspArm)).dot(p.dir);
            PxReal spring = p.springStrength * p.compression + p.damperRate * jounceSpeed;
            sl.spring = std::max(spring, 0.0f);
            // Zero, not NaN: a NaN spring takes the full path as it always did.
            sl.unloaded = sl.spring == 0.0f && !lastStep;
            if (sl.unloaded)
                continue;
            const PxVec3 contactVel = v + w.cross(p.contactArm);
            const PxReal vLong = contactVel.dot(p.longDir);
            sl.vLat = contactVel.dot(p.latDir);
            sl.denom = std::max(std::fabs(vLong), minLongDenominator);
            sl.longSlip = (p.omega * p.radius - vLong) / sl.denom;
            sl.longBase = std::max(std::fabs(vLong), 1.0f);
        }
        for (PxU32 i = 0; i < n; ++i)
        {
            const Prepared& p = prepared[i];
            if (!p.active || !p.grounded)
                continue;
            Slip& sl = slips[i];
            if (sl.unloaded)
            {
                sl.wheelTorque = sl.longForce = sl.latForce = 0.0f;
                continue;
            }
            sl.latSlip = std::atan2(sl.vLat, sl.longBase);
            PxReal wheelTorque = 0.0f, longForce = 0.0f, latForce = 0.0f, align = 0.0f;
            const PxReal spring = sl.spring;
            if (tireForceFunction != nullptr && spring > 0.0f)
                tireForceFunction(p.tireShaderData, 1.0f, sl.longSlip, sl.latSlip, 0.0f, p.omega, p.radius, p.recipRadius, p.restLoad,
                                  spring * p.recipRestLoad, spring, g, recipG, wheelTorque, longForce, latForce, align);
            if (!Finite(longForce) || !Finite(latForce) || !Finite(wheelTorque))
                longForce = latForce = wheelTorque = 0.0f;
            sl.wheelTorque = wheelTorque;
            sl.longForce = longForce;
            sl.latForce = latForce;
        }
        PxVec3 force(0.0f), torque(0.0f);
        for (PxU32 i = 0; i < n; ++i)
        {
            Prepared& p = prepared[i];
            if (!p.active)
                continue;
            PxReal wheelTorque = 0.0f, stiffTerm = 0.0f;
            if (p.grounded)
            {
                const Slip& sl = slips[i];
                const PxReal spring = sl.spring;
                wheelTorque = sl.wheelTorque;
                // The tire's pull on the wheel, taken implicitly: its slope
                // at zero slip is at most load / (0.1 x denominator) per m/s.
                // Unloaded, the term is a signed zero, which adds nothing to the inertia.
                if (!sl.unloaded)
                    stiffTerm = std::fabs(sl.longSlip) < 0.5f ? h * p.radius * p.radius * spring * 10.0f / sl.denom : 0.0f;
                const PxVec3 suspForce = p.up * spring;
                const PxVec3 tireForce = p.longDir * sl.longForce + p.latDir * sl.latForce;
                force += suspForce + tireForce;
                torque += p.suspArm.cross(suspForce) + p.tireArm.cross(tireForce);
                p.springForce = spring;
                if (!sl.unloaded)
                {
                    p.longSlip = sl.longSlip;
                    p.latSlip = sl.latSlip;
                }
            }
            else
            {
                p.springForce = 0.0f;
                p.longSlip = p.latSlip = 0.0f;
            }
            const PxReal drive = p.driveTorque + wheelTorque - p.dampingRate * p.omega;
            p.omega += drive * h / (p.moi + stiffTerm);
            // Brakes stop the wheel but never turn it back.
            if (std::fabs(p.omega) <= p.brakeStep)
                p.omega = 0.0f;
            else
                p.omega -= p.omega > 0.0f ? p.brakeStep : -p.brakeStep;
            p.angle += p.omega * h;
        }
        if (moves)
        {
            v += force * (invMass * h) + stepGravity * h;
            w += ApplyInverseInertia(principal, inertia, torque * h);
        }
    }
    for (PxU32 i = 0; i < n; ++i)
    {
        auto& dyn = mWheelsDynData.mWheels[i];
        dyn.omega = prepared[i].omega;
        dyn.angle = prepared[i].angle;
    }
    if (moves)
    {
        v = v - stepGravity * dt;
        actor->setLinearVelocity(v, false);
        actor->setAngularVelocity(w, false);
    }
    for (PxU32 i = 0; i < n; ++i)
    {
        const auto& sim = mWheelsSimData.mWheels[i];
        const auto& dyn = mWheelsDynData.mWheels[i];
        const Contact& c = contacts[i];
        PxWheelQueryResult& r = results[i];
        const PxReal travel = sim.suspension.mMaxCompression + sim.suspension.mMaxDroop;
        r.suspLineStart = frame.transform(sim.centre) - c.dir * sim.suspension.mMaxCompression;
        r.suspLineDir = c.dir;
        r.suspLineLength = travel + sim.wheel.mRadius;
        r.isInAir = !c.grounded;
        r.tireContactShape = c.grounded ? mRays[i].block.shape : nullptr;
        r.tireContactActor = c.grounded ? mRays[i].block.actor : nullptr;
        r.tireSurfaceType = c.grounded ? 0u : 0xffffffffu;
        r.tireContactPoint = c.grounded ? c.point : PxVec3();
        r.tireContactNormal = c.grounded ? c.normal : PxVec3();
        r.tireFriction = c.grounded ? 1.0f : 0.0f;
        r.suspJounce = sim.disabled ? 0.0f : c.jounce;
        r.suspSpringForce = prepared[i].springForce;
        r.tireLongitudinalDir = prepared[i].longDir;
        r.tireLateralDir = prepared[i].latDir;
        r.longitudinalSlip = prepared[i].longSlip;
        r.lateralSlip = prepared[i].latSlip;
        r.steerAngle = dyn.steer;
        // Only the position: callers compose the rotation from the steer
        // and rotation angles when they need it, which saves four sines a wheel.
        r.localPose.p = sim.centre - sim.travel * r.suspJounce;
    }
}

PxBatchQuery* PxBatchQuery::create(const PxScene& scene, const PxBatchQueryDesc& desc) { return new PxBatchQuery(scene, desc); }

void PxBatchQuery::release() { delete this; }

void PxBatchQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, const PxFilterData& filter, void* userData)
{
    mQueued.push_back(Ray{origin, unitDir, distance, filter, userData});
}

void PxBatchQuery::execute()
{
    ShaderFilter filter(mDesc);
    const PxU32 count = std::min(PxU32(mQueued.size()), mDesc.maxNbRaycasts);
    for (PxU32 i = 0; i < count; ++i)
    {
        const Ray& ray = mQueued[i];
        PxRaycastBuffer hit;
        const PxQueryFilterData data(ray.filter, PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
        PxSceneRaycast(mScene, ray.origin, ray.dir, ray.distance, hit, PxHitFlag::eDEFAULT, data, &filter);
        PxRaycastQueryResult& out = mDesc.raycastResults[i];
        out = PxRaycastQueryResult();
        out.hasBlock = hit.hasBlock;
        out.block = hit.block;
        out.userData = ray.userData;
    }
    mQueued.clear();
}

void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleNoDrive** vehicles, PxU32 nbSceneQueryResults,
                                 PxRaycastQueryResult* sceneQueryResults, const bool* vehiclesToRaycast)
{
    if (batchQuery == nullptr || sceneQueryResults == nullptr)
        return;
    struct Slot
    {
        PxVehicleNoDrive* vehicle;
        PxU32 wheel;
    };
    std::vector<Slot> slots;
    for (PxU32 v = 0; v < nbVehicles; ++v)
    {
        PxVehicleNoDrive* vehicle = vehicles[v];
        if (vehicle == nullptr)
            continue;
        for (PxVehicleNoDrive::RayResult& r : vehicle->mRays)
            r = PxVehicleNoDrive::RayResult();
        PxRigidDynamic* actor = vehicle->getRigidDynamicActor();
        if (actor == nullptr || (vehiclesToRaycast != nullptr && !vehiclesToRaycast[v]))
            continue;
        const PxTransform frame = VehicleFrame(*actor);
        const PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
        for (PxU32 i = 0; i < sim.getNbWheels(); ++i)
        {
            if (sim.getIsWheelDisabled(i) || slots.size() >= nbSceneQueryResults)
                continue;
            const PxVehicleSuspensionData& susp = sim.getSuspensionData(i);
            const PxVec3 dir = frame.q.rotate(sim.getSuspTravelDirection(i)).getNormalized();
            const PxVec3 start = frame.transform(sim.getWheelCentreOffset(i)) - dir * susp.mMaxCompression;
            const PxReal length = susp.mMaxCompression + susp.mMaxDroop + sim.getWheelData(i).mRadius;
            batchQuery->raycast(start, dir, length, sim.getSceneQueryFilterData(i));
            slots.push_back(Slot{vehicle, i});
        }
    }
    batchQuery->execute();
    for (size_t k = 0; k < slots.size(); ++k)
    {
        PxVehicleNoDrive::RayResult& r = slots[k].vehicle->mRays[slots[k].wheel];
        r.hit = sceneQueryResults[k].hasBlock;
        r.block = sceneQueryResults[k].block;
    }
}

void PxVehicleUpdates(PxReal timestep, const PxVec3& gravity, const PxVehicleDrivableSurfaceToTireFrictionPairs&, PxU32 nbVehicles,
                      PxVehicleNoDrive** vehicles, PxVehicleWheelQueryResult* results)
{
    for (PxU32 v = 0; v < nbVehicles; ++v)
        if (vehicles[v] != nullptr && results != nullptr && results[v].wheelQueryResults != nullptr)
            vehicles[v]->update(timestep, gravity, results[v].wheelQueryResults, results[v].nbWheelQueryResults);
}

void PxVehicleComputeSprungMasses(PxU32 count, const PxVec3* coords, const PxVec3& centreOfMass, PxReal totalMass, PxU32 gravityDirection,
                                  PxReal* sprungMasses)
{
    if (count == 0)
        return;
    // The two axes across gravity.
    const PxU32 a0 = gravityDirection == 0 ? 1u : 0u;
    const PxU32 a1 = gravityDirection == 2 ? 1u : 2u;
    auto axis = [](const PxVec3& v, PxU32 k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); };
    const double equal = double(totalMass) / double(count);
    for (PxU32 i = 0; i < count; ++i)
        sprungMasses[i] = PxReal(equal);
    if (count == 1)
        return;
    // The masses nearest the equal split whose weights balance about the
    // centre of mass: m = e + A^T (A A^T)^-1 (b - A e).
    std::vector<double> rows[3];
    rows[0].assign(count, 1.0);
    rows[1].resize(count);
    rows[2].resize(count);
    for (PxU32 i = 0; i < count; ++i)
    {
        rows[1][i] = double(axis(coords[i], a0) - axis(centreOfMass, a0));
        rows[2][i] = double(axis(coords[i], a1) - axis(centreOfMass, a1));
    }
    const double target[3] = {double(totalMass), 0.0, 0.0};
    auto solveWith = [&](std::initializer_list<int> use) {
        int idx[3];
        int k = 0;
        for (int r : use)
            idx[k++] = r;
        double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        double residual[3] = {0, 0, 0};
        for (int r = 0; r < k; ++r)
        {
            double ae = 0.0;
            for (PxU32 i = 0; i < count; ++i)
                ae += rows[idx[r]][i] * equal;
            residual[r] = target[idx[r]] - ae;
            for (int c = 0; c < k; ++c)
            {
                double s = 0.0;
                for (PxU32 i = 0; i < count; ++i)
                    s += rows[idx[r]][i] * rows[idx[c]][i];
                m[r][c] = s;
            }
        }
        double y[3];
        if (!Solve3(m, residual, y))
            return false;
        for (PxU32 i = 0; i < count; ++i)
        {
            double value = equal;
            for (int r = 0; r < k; ++r)
                value += rows[idx[r]][i] * y[r];
            sprungMasses[i] = PxReal(value);
        }
        return true;
    };
    if (solveWith({0, 1, 2}) || solveWith({0, 1}) || solveWith({0, 2}))
        return;
    for (PxU32 i = 0; i < count; ++i)
        sprungMasses[i] = PxReal(equal);
}
} // namespace physx
