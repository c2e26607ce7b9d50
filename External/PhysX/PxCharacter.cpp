// Capsule controllers moved by the scene's convex sweeps: lift by the step
// offset, slide sideways, put down again, with the ground test at the end.
#include "External/PhysX/PxCharacter.h"

#include "External/PhysX/PxBulletInternal.h"
#include "External/PhysX/PxScene.h"

#include <algorithm>
#include <cmath>

namespace physx
{
namespace
{
// Bounds the sideways sweeps of one attempt; whatever displacement is left after the fourth is
// dropped.
constexpr PxU32 kMaxSlides = 4;
constexpr PxReal kLongestMove = 1e6f;
const PxVec3 kUp(0.0f, 1.0f, 0.0f);

// Positions are kept in doubles and narrowed to PxReal just for poses and queries.
PxVec3 ToVec(const PxExtendedVec3& p) { return PxVec3(PxReal(p.x), PxReal(p.y), PxReal(p.z)); }

// The capsule stands along y; the layer's capsules lie along x.
PxTransform CapsulePose(const PxExtendedVec3& centre) { return PxTransform(ToVec(centre), PxQuat(1.5707964f, PxVec3(0, 0, 1))); }

bool FiniteAll(std::initializer_list<PxReal> values)
{
    for (PxReal v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// What a controller's sweeps pass over: its own actor, triggers, other
// controllers the controller filter refuses, and what the caller's
// pre-filter refuses (given the caller's filter data).
class MoveFilter : public PxQueryFilterCallback
{
public:
    // Holds references only, so it must not outlive the controller or the filters; move() builds
    // one on its stack per call.
    MoveFilter(const PxController& self, const PxControllerFilters& filters) : mSelf(self), mFilters(filters) {}
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor* actor, PxHitFlags& flags) override
    {
        // Sweeps start where the controller's own capsule stands, so without the actor test that
        // capsule could block them.
        if (actor == mSelf.getActor() || (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0)
            return PxQueryHitType::eNONE;
        // findController answers null for an actor no controller owns. With no controller callback
        // set, other controllers go on to the caller's filter like any obstacle.
        if (const PxController* other = mSelf.getControllerManager()->findController(actor))
            if (mFilters.mCCTFilterCallback != nullptr && !mFilters.mCCTFilterCallback->filter(mSelf, *other))
                return PxQueryHitType::eNONE;
        if (mFilters.mFilterCallback != nullptr && (mFilters.mFilterFlags & PxQueryFlag::ePREFILTER) != 0)
        {
            // The caller's answer is reduced to pass or block: a touch counts as a block, since
            // the sweeps ask for a single blocking hit.
            const PxFilterData data = mFilters.mFilterData != nullptr ? *mFilters.mFilterData : PxFilterData();
            return mFilters.mFilterCallback->preFilter(data, shape, actor, flags) == PxQueryHitType::eNONE ? PxQueryHitType::eNONE
                                                                                                           : PxQueryHitType::eBLOCK;
        }
        return PxQueryHitType::eBLOCK;
    }
    // Needed by the interface; move() requests just the pre-filter.
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }

private:
    const PxController& mSelf;
    const PxControllerFilters& mFilters;
};
} // namespace

bool PxCapsuleControllerDesc::isValid() const
{
    return FiniteAll({radius, height, stepOffset, slopeLimit, contactOffset}) && radius > 0.0f && height > 0.0f && stepOffset >= 0.0f &&
           stepOffset <= 2.0f * radius + height && contactOffset > 0.0f && slopeLimit >= 0.0f && slopeLimit <= 1.0f &&
           material != nullptr && std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
}

PxControllerManager* PxCreateControllerManager(PxScene& scene) { return new PxControllerManager(scene); }

void PxControllerManager::release()
{
    // Each release takes the controller out of mControllers, so the loop asks for the last one
    // again instead of iterating over a list that shrinks under it.
    while (!mControllers.empty())
        mControllers.back()->release();
    delete this;
}

PxController* PxControllerManager::findController(const PxRigidActor* actor) const
{
    for (PxController* c : mControllers)
        if (c->getActor() == actor)
            return c;
    return nullptr;
}

// Answers null on an invalid descriptor, without a physics object, or when the actor or shape
// cannot be made. The controller is created last, so no failure path has one to undo.
PxController* PxControllerManager::createController(const PxCapsuleControllerDesc& desc)
{
    if (!desc.isValid())
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                      "PxControllerManager::createController: invalid controller desc");
        return nullptr;
    }
    PxPhysics* physics = PxGetPhysics();
    PxRigidDynamic* actor = physics != nullptr ? physics->createRigidDynamic(CapsulePose(desc.position)) : nullptr;
    if (actor == nullptr)
        return nullptr;
    // Kinematic: the controller sets the pose itself, and forces and contacts do not push the
    // actor.
    actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    // height is the distance between the cap centres and the geometry takes half of it; height 1
    // with radius 0.5 stands 2 tall.
    PxShape* shape = actor->createShape(PxCapsuleGeometry(desc.radius, desc.height * 0.5f), *desc.material);
    if (shape == nullptr)
    {
        // The actor is in neither the scene nor a controller yet, so it has to be released here.
        actor->release();
        return nullptr;
    }
    shape->setContactOffset(desc.contactOffset);
    mScene->addActor(*actor);
    auto* c = new PxController();
    c->mManager = this;
    c->mActor = actor;
    c->mShape = shape;
    c->mPosition = desc.position;
    c->mRadius = desc.radius;
    c->mHeight = desc.height;
    c->mStepOffset = desc.stepOffset;
    c->mSlopeLimit = desc.slopeLimit;
    c->mContactOffset = desc.contactOffset;
    c->mReport = desc.reportCallback;
    c->userData = desc.userData;
    // From here findController recognises the actor, which lets other controllers' moves filter
    // and report it as a controller.
    mControllers.push_back(c);
    return c;
}

void PxController::release()
{
    // Leaves the manager's list first, so that findController cannot return a controller whose
    // actor is gone and the manager's release loop comes to its end.
    auto& all = mManager->mControllers;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (mActor != nullptr)
        mActor->release();
    delete this;
}

void PxController::refuse(const char* call)
{
    // Counts each refusal but reports just the first one per controller, so a bad value passed
    // every frame does not flood the log.
    if (mRefused++ == 0)
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "%s: the value is not valid", call);
}

// A teleport: nothing is swept and no callback runs. A refused position leaves the old one in
// place.
bool PxController::setPosition(const PxExtendedVec3& position)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
    {
        refuse("PxController::setPosition");
        return false;
    }
    mPosition = position;
    mActor->setGlobalPose(CapsulePose(mPosition));
    return true;
}

void PxController::setStepOffset(PxReal offset)
{
    // Written as a negated comparison so that NaN is refused too; zero is allowed and turns
    // stepping off.
    if (!(offset >= 0.0f) || !std::isfinite(offset))
        return refuse("PxController::setStepOffset");
    mStepOffset = offset;
}

void PxController::setContactOffset(PxReal offset)
{
    if (!(offset > 0.0f) || !std::isfinite(offset))
        return refuse("PxController::setContactOffset");
    // Kept twice: move() uses the field as the gap its sweeps leave, and the shape uses its own
    // copy for contacts.
    mContactOffset = offset;
    mShape->setContactOffset(offset);
}

void PxController::setRadius(PxReal r)
{
    if (!(r > 0.0f) || !std::isfinite(r))
        return refuse("PxController::setRadius");
    // The centre stays where it is, so the foot moves: going from 0.5 to 0.6 lowers it by 0.1.
    mRadius = r;
    updateShape();
}

void PxController::setHeight(PxReal h)
{
    if (!(h > 0.0f) || !std::isfinite(h))
        return refuse("PxController::setHeight");
    mHeight = h;
    updateShape();
}

// Builds the geometry from both fields, so the changed one must be stored before the call.
void PxController::updateShape() { mShape->setGeometry(PxCapsuleGeometry(mRadius, mHeight * 0.5f)); }

// Works on a local position: an attempt with the step lift, perhaps a second without it, then the
// ground test. The position and the actor's pose are written once at the end, before the callbacks
// run. The unnamed parameters have no effect. A refused move answers 0 and changes no position.
PxControllerCollisionFlags PxController::move(const PxVec3& disp, PxReal minDist, PxReal, const PxControllerFilters& filters,
                                              const PxObstacleContext*)
{
    if (!disp.isFinite() || disp.magnitude() > kLongestMove)
    {
        refuse("PxController::move");
        return 0;
    }
    MoveFilter filter(*this, filters);
    // Without ePREFILTER the scene would not consult MoveFilter.
    const PxQueryFilterData queryData(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
    const PxCapsuleGeometry capsule(mRadius, mHeight * 0.5f);
    const PxReal skin = mContactOffset;
    const PxVec3 moveDir = disp.getNormalized();
    const PxReal moveLength = disp.magnitude();
    PxExtendedVec3 pos = mPosition;
    std::vector<PxSweepHit> touched;

    // How far the capsule can go along dir, keeping the skin; the hit found.
    auto sweep = [&](const PxVec3& dir, PxReal distance, PxSweepHit& hit) {
        // Zero, negative and NaN distances go back unchanged without a query.
        if (!(distance > 0.0f))
            return distance;
        // Looks one skin beyond the distance, so a surface that would end up closer than the skin
        // is found as well.
        if (!PxSceneQueryExt::sweepSingle(mManager->getScene(), capsule, CapsulePose(pos), dir, distance + skin,
                                          PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE, hit, queryData, &filter))
        {
            // The callers reuse one hit for several sweeps; a null shape is their sign that this
            // one met nothing.
            hit.shape = nullptr;
            return distance;
        }
        touched.push_back(hit);
        // With distance 1 and skin 0.1, a hit at 0.7 allows 0.6 and a hit at 0.05 allows 0, never
        // a step back. A hit at 1.1 allows the full 1, so a hit alone does not mean the capsule
        // was stopped; callers compare distances too.
        return std::max(0.0f, std::min(distance, hit.distance - skin));
    };
    // A capsule meeting an edge gets a slanted normal; what counts is the
    // surface under the contact, read by a short ray just past it.
    auto surfaceNormal = [&](const PxSweepHit& h) {
        PxVec3 into(-h.normal.x, 0.0f, -h.normal.z);
        // A level floor or ceiling has no sideways direction to probe, and its own normal already
        // serves.
        if (into.magnitude() < 1e-6f)
            return h.normal;
        into = into.getNormalized();
        PxRaycastHit ray;
        // Starts 0.01 past the contact and 0.05 above it; the ray of 0.1 therefore ends 0.05
        // below. A hit at distance zero is ignored and the sweep's normal is used.
        const PxVec3 origin = h.position + into * 0.01f + kUp * 0.05f;
        if (PxSceneQueryExt::raycastSingle(mManager->getScene(), origin, -kUp, 0.1f, PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE, ray,
                                           queryData, &filter) &&
            ray.distance > 0.0f)
            return ray.normal;
        return h.normal;
    };
    auto advance = [&](const PxVec3& d) {
        pos.x += double(d.x);
        pos.y += double(d.y);
        pos.z += double(d.z);
    };

    PxControllerCollisionFlags flags = 0;
    // Measured from the position before the move, skin included, so the lift does not shift step
    // heights. Centre 1.1, height 1, radius 0.5 and skin 0.1 give a foot at 0.
    const PxReal foot = PxReal(mPosition.y) - mRadius - mHeight * 0.5f - skin;
    // One try of the three passes; true when a wall stopped the sideways
    // part while the capsule was lifted.
    auto attempt = [&](PxReal lift) {
        bool walled = false;
        // Up: the lift and the move's upward part.
        PxSweepHit hit;
        // With lift 0.3 and disp.y 0.2 this asks for 0.5. A ceiling met during the lift alone also
        // sets the up flag.
        const PxReal up = sweep(kUp, lift + std::max(disp.y, 0.0f), hit);
        if (hit.shape != nullptr && up < lift + std::max(disp.y, 0.0f))
            flags |= PxControllerCollisionFlag::eCOLLISION_UP;
        advance(kUp * up);

        // Sideways, sliding along what is hit.
        const PxExtendedVec3 sideStart = pos;
        PxVec3 remaining(disp.x, 0.0f, disp.z);
        for (PxU32 i = 0; i < kMaxSlides && remaining.magnitude() > 1e-6f; ++i)
        {
            const PxReal length = remaining.magnitude();
            const PxVec3 dir = remaining * (1.0f / length);
            const PxReal moved = sweep(dir, length, hit);
            advance(dir * moved);
            // A hit within the skin beyond the end still lets the whole length pass, so nothing is
            // left to slide.
            if (hit.shape == nullptr || moved >= length)
                break;
            PxVec3 rest = dir * (length - moved);
            const PxVec3 n = hit.normal;
            // An edge higher than the step offset above the foot is a wall
            // whatever lies on top of it.
            const PxVec3 surface = surfaceNormal(hit);
            // A ledge with a level top has surface.y 1 while the capsule's round cap may report
            // n.y 0.4; that difference marks an edge. On a plain slope the two agree.
            const bool edge = std::fabs(surface.y - n.y) > 0.05f;
            const bool tooHigh = edge && hit.position.y - foot > mStepOffset;
            // Removing the part along n turns the rest uphill: n (-0.6, 0.8, 0) and rest (1, 0, 0)
            // give (0.64, 0.48, 0).
            if (n.y > 0.0f && !tooHigh && surface.y >= mSlopeLimit)
                rest = rest - n * rest.dot(n); // a walkable slope is climbed
            else
            {
                flags |= PxControllerCollisionFlag::eCOLLISION_SIDES;
                // Only a contact above the step offset asks for the retry without lift; a low
                // steep one just slides.
                walled = walled || hit.position.y - foot > mStepOffset;
                PxVec3 wall(n.x, 0.0f, n.z);
                if (wall.magnitude() < 1e-6f)
                    break;
                wall = wall.getNormalized();
                // Keeps the part along the wall: normal (-1, 0, 0) and rest (0.5, 0, 0.5) leave
                // (0, 0, 0.5). y is cleared because an earlier slope may have tilted the rest.
                rest = rest - wall * rest.dot(wall);
                rest.y = 0.0f;
            }
            remaining = rest;
        }

        // Down: the lift again and the move's downward part; a landing too
        // steep to stand on, or higher than the step offset above the foot,
        // takes back the sideways part.
        const PxReal down = std::max(0.0f, up - disp.y);
        const PxExtendedVec3 sideEnd = pos;
        PxReal fall = sweep(-kUp, down, hit);
        const bool badLanding = hit.shape != nullptr && (surfaceNormal(hit).y < mSlopeLimit || hit.position.y - foot > mStepOffset);
        if (badLanding && (sideEnd.x != sideStart.x || sideEnd.z != sideStart.z))
        {
            // sideStart is still at the lifted height, so the same downward distance applies
            // again.
            pos = sideStart;
            fall = sweep(-kUp, down, hit);
        }
        if (hit.shape != nullptr && fall < down)
            flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
        advance(-kUp * fall);
        return walled && lift > 0.0f;
    };
    // Shorter moves skip the passes but still get the ground test and the pose update.
    if (moveLength >= minDist)
    {
        // A purely vertical move needs no step, so it is not lifted.
        const PxReal lift = disp.x != 0.0f || disp.z != 0.0f ? mStepOffset : 0.0f;
        // A wall above the step offset: the step up is given up.
        if (attempt(lift))
        {
            // Position, flags and hits all go back, so the abandoned attempt is neither kept nor
            // reported.
            pos = mPosition;
            flags = 0;
            touched.clear();
            attempt(0.0f);
        }
    }
    // Standing: ground within the skin.
    if ((flags & PxControllerCollisionFlag::eCOLLISION_DOWN) == 0)
    {
        // A landed capsule rests one skin above the ground; the extra 1e-3 absorbs rounding. This
        // hit is not added to touched, so it reaches no callback.
        PxSweepHit ground;
        if (PxSceneQueryExt::sweepSingle(mManager->getScene(), capsule, CapsulePose(pos), -kUp, skin + 1e-3f,
                                         PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE, ground, queryData, &filter))
            flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
    }
    mPosition = pos;
    mActor->setGlobalPose(CapsulePose(mPosition));

    if (mReport != nullptr)
    {
        std::vector<const PxShape*> reported;
        for (const PxSweepHit& h : touched)
        {
            // One report per shape and move, from its first hit, though several sweeps may meet
            // it.
            if (std::find(reported.begin(), reported.end(), h.shape) != reported.end())
                continue;
            reported.push_back(h.shape);
            if (PxController* other = mManager->findController(h.actor))
            {
                PxControllersHit c;
                c.controller = this;
                c.other = other;
                c.worldPos = PxExtendedVec3(h.position.x, h.position.y, h.position.z);
                c.worldNormal = h.normal;
                // Direction and length describe the requested move, not the part that was
                // travelled.
                c.dir = moveDir;
                c.length = moveLength;
                mReport->onControllerHit(c);
                continue;
            }
            PxControllerShapeHit s;
            s.controller = this;
            s.shape = h.shape;
            s.actor = h.actor;
            s.worldPos = PxExtendedVec3(h.position.x, h.position.y, h.position.z);
            s.worldNormal = h.normal;
            s.dir = moveDir;
            s.length = moveLength;
            mReport->onShapeHit(s);
        }
    }
    return flags;
}
} // namespace physx
