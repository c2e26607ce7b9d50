// Fixed joints over the solver's fixed constraint: the break force becomes
// an impulse threshold for each step, and a constraint the solver switched
// off is reported broken once.
#include "External/PhysX/PxJoint.h"

#include "External/PhysX/PxBulletInternal.h"

#include <algorithm>
#include <cmath>

namespace physx
{
// The solver side of one joint, owned by it from creation to PxJoint::release.
struct PxJointLayer
{
    // the world side of a joint to a static actor or to nothing (the
    // solver's shared fixed body would outlive the layer's allocator)
    std::unique_ptr<btRigidBody> fixed;
    // Members are destroyed in reverse order, so the constraint goes before the fixed body it may
    // refer to.
    std::unique_ptr<btFixedConstraint> constraint;
    btJointFeedback feedback;
    PxScene* scene = nullptr;
    // PX_MAX_F32 stands for unbreakable until setBreakForce lowers it; PxSceneUpdateJoints turns
    // it into an infinite threshold.
    PxReal breakForce = PX_MAX_F32;
    PxReal breakTorque = PX_MAX_F32;
    PxVec3 force;
    // Set at the first report, so a joint that stays disabled is not reported again by later
    // steps.
    bool reported = false;
};

namespace
{
// A dynamic actor gives its own body. Any other actor, or null, gives a massless body made on
// first use and kept in the layer, which the solver cannot move.
btRigidBody& SolverBody(PxRigidActor* actor, PxJointLayer& layer)
{
    if (actor != nullptr && actor->getType() == PxActorType::eRIGID_DYNAMIC)
        return *static_cast<btRigidBody*>(PxLayerAccess::Bullet(*actor)->object.get());
    if (layer.fixed == nullptr)
    {
        layer.fixed = std::make_unique<btRigidBody>(btScalar(0), nullptr, nullptr);
        layer.fixed->setMassProps(btScalar(0), btVector3(0, 0, 0));
    }
    return *layer.fixed;
}

PxTransform CentreOfMassFrame(PxRigidActor* actor)
{
    if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return actor != nullptr ? actor->getGlobalPose() : PxTransform(PxIdentity);
    return PxTransform(PxIdentity);
}
} // namespace

PxJoint* PxFixedJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                            const PxTransform& localFrame1)
{
    // Either actor may be null, and the scene then comes from the other one. Two nulls, or an
    // actor in no scene, leave no world to add the constraint to and are refused.
    PxScene* scene = actor0 != nullptr ? actor0->getScene() : (actor1 != nullptr ? actor1->getScene() : nullptr);
    if (scene == nullptr || (actor0 != nullptr && actor0->getScene() != scene) || (actor1 != nullptr && actor1->getScene() != scene) ||
        !localFrame0.isValid() || !localFrame1.isValid())
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxFixedJointCreate: the actors must be in one scene");
        return nullptr;
    }
    PxBulletScene& b = *PxLayerAccess::Bullet(*scene);
    if (b.stepping)
    {
        PxReportError(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__, "PxFixedJointCreate: not allowed while the scene simulates");
        return nullptr;
    }
    // Frames relative to each solver body: dynamic bodies are at their
    // centre of mass, static actors count as the world.
    auto frameOf = [](PxRigidActor* actor, const PxTransform& local) {
        // The local frame is given from the actor's origin, but the solver's body sits at the
        // centre of mass. With that centre at (1,0,0) and no rotation, a frame at (3,0,0) becomes
        // (2,0,0).
        if (actor != nullptr && actor->getType() == PxActorType::eRIGID_DYNAMIC)
            return ToBt(PxLayerAccess::Bullet(*actor)->cmassLocal.getInverse() * local);
        return ToBt(CentreOfMassFrame(actor) * local);
    };
    auto* joint = new PxJoint();
    joint->mLayer = new PxJointLayer();
    joint->mLayer->scene = scene;
    btRigidBody& body0 = SolverBody(actor0, *joint->mLayer);
    btRigidBody& body1 = SolverBody(actor1, *joint->mLayer);
    joint->mLayer->constraint =
        std::make_unique<btFixedConstraint>(body0, body1, frameOf(actor0, localFrame0), frameOf(actor1, localFrame1));
    // Without a feedback object the solver would not write out the applied force that
    // PxSceneCollectBrokenJoints reads.
    joint->mLayer->constraint->setJointFeedback(&joint->mLayer->feedback);
    joint->mLayer->constraint->setUserConstraintPtr(joint);
    // The flag turns off collisions between the two linked bodies.
    b.world->addConstraint(joint->mLayer->constraint.get(), true);
    b.joints.push_back(joint);
    return joint;
}

void PxJoint::release()
{
    // The world and the scene's list hold plain pointers, so both must let go before the layer and
    // the joint are deleted.
    PxBulletScene& b = *PxLayerAccess::Bullet(*mLayer->scene);
    b.world->removeConstraint(mLayer->constraint.get());
    b.joints.erase(std::remove(b.joints.begin(), b.joints.end(), this), b.joints.end());
    delete mLayer;
    delete this;
}

void PxJoint::setBreakForce(PxReal force, PxReal torque)
{
    if (!(force > 0.0f) || !(torque > 0.0f))
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxJoint::setBreakForce: force and torque must be > 0");
    mLayer->breakForce = force;
    mLayer->breakTorque = torque;
}

// Bullet disables a constraint whose impulse reaches the breaking threshold, so the enabled flag
// is the broken state.
bool PxJoint::isBroken() const { return !mLayer->constraint->isEnabled(); }

PxVec3 PxJoint::getConstraintForce() const { return mLayer->force; }

void PxSceneUpdateJoints(PxScene& scene, PxReal dt)
{
    for (PxJoint* joint : PxLayerAccess::Bullet(scene)->joints)
    {
        // Bullet has one threshold for the whole constraint, so the smaller of the two limits
        // counts. A limit of 600 with a step of 1/60 becomes an impulse of 10, which is why this
        // must run again whenever dt changes.
        PxJointLayer& j = *PxLayerAccess::Layer(*joint);
        // The solver compares the impulse of one step with the threshold.
        const PxReal limit = std::min(j.breakForce, j.breakTorque);
        j.constraint->setBreakingImpulseThreshold(limit >= PX_MAX_F32 ? SIMD_INFINITY : limit * dt);
    }
}

void PxSceneCollectBrokenJoints(PxScene& scene, PxReal dt, std::vector<PxConstraintInfo>& broken)
{
    for (PxJoint* joint : PxLayerAccess::Bullet(scene)->joints)
    {
        PxJointLayer& j = *PxLayerAccess::Layer(*joint);
        if (j.constraint->isEnabled())
        {
            // While the joint holds, the reading is refreshed each step; after a break it stays at
            // the value worked out below.
            j.force = FromBt(j.feedback.m_appliedForceBodyA);
            continue;
        }
        if (j.reported)
            continue;
        j.reported = true;
        // The impulse that broke it, as a force over the step.
        const btScalar impulse = j.constraint->getBreakingImpulseThreshold();
        // Feedback gives only the direction; the size comes from the threshold divided by the same
        // dt that made it, so 10 over 1/60 reads as 600. With no direction to go by, the x axis is
        // used.
        const PxVec3 along = FromBt(j.feedback.m_appliedForceBodyA);
        const PxReal length = std::sqrt(along.magnitudeSquared());
        j.force = length > 0.0f ? along * (PxReal(impulse) / dt / length) : PxVec3(PxReal(impulse) / dt, 0.0f, 0.0f);
        PxConstraintInfo info;
        info.constraint = nullptr;
        info.externalReference = joint;
        info.type = PxConstraintExtIDs::eJOINT;
        broken.push_back(info);
    }
}
} // namespace physx
