// The physics object, materials, shapes, rigid actors, meshes and height
// fields, over the solver's collision objects and rigid bodies.
// Real: all of it. Each actor is one solver object holding its solid shapes
// (a compound when there are several or they are offset); each trigger
// shape is an object of its own with no contact response. Per-body solver
// iteration counts are kept and the scene steps with the largest. Height
// fields split each cell as its sample's tessellation flag says.
#include "External/PhysX/PxPhysics.h"

#include "External/PhysX/PxBulletInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace physx
{
namespace
{
// The one live physics object: PxCreatePhysics sets it and refuses a second while it is set, and
// PxPhysics::release clears it so that a new one can be made.
PxPhysics* gPhysics = nullptr;
constexpr PxU32 kMaxMaterials = 65535;
// Bullet adds a convex hull's margin outside its points, so this is how far a hull's collision
// surface stands out from its mesh, in world length units.
constexpr btScalar kConvexMargin = 0.005f;
// A terrain's largest heightmap.
constexpr PxU32 kMaxHeightFieldSide = 4097;

// The range test behind most setters here. NaN and both infinities fail as well as negative
// numbers; zero passes.
bool IsFiniteNonNegative(PxReal v) { return std::isfinite(v) && v >= 0.0f; }

void AddMaterialReference(PxMaterial* m)
{
    if (m != nullptr)
        ++PxLayerAccess::References(*m);
}

// Gives up one reference; the last one takes the material off its physics object's list and
// deletes it. The list entry has to go first, because PxPhysics::release deletes whatever is still
// on that list and would otherwise delete this material a second time.
void DropMaterialReference(PxMaterial* m)
{
    if (m == nullptr)
        return;
    PxU32& refs = PxLayerAccess::References(*m);
    if (--refs > 0)
        return;
    PxPhysics* physics = PxLayerAccess::Physics(*m);
    if (physics != nullptr)
    {
        auto& list = PxLayerAccess::Materials(*physics);
        list.erase(std::remove(list.begin(), list.end(), m), list.end());
    }
    PxLayerAccess::DeleteMaterial(m);
}

// Final teardown of a shape that no actor's solver object uses any more. Callers must first take
// it out of the actor's collision, since the solver shape goes with it.
void ReleaseShape(PxShape* shape)
{
    for (PxMaterial* m : PxLayerAccess::Materials(*shape))
        DropMaterialReference(m);
    // The height field's list of shapes is reached through the geometry, so the shape must leave
    // that list before the mesh reference is given up: dropping the last reference deletes the
    // field.
    PxTrackHeightFieldShape(*shape, shape->getGeometry(), false);
    PxRemoveMeshReference(shape->getGeometry());
    PxLayerAccess::DeleteShape(shape);
}

// The solver body of a dynamic actor, or null for a static one, whose object is a plain
// btCollisionObject and must not be cast to btRigidBody. The PxRigidBody methods use the result
// without a null test, so they rely on the actor being dynamic.
btRigidBody* Body(PxActor& actor)
{
    PxBulletActor* b = PxLayerAccess::Bullet(actor);
    return actor.getType() == PxActorType::eRIGID_DYNAMIC ? static_cast<btRigidBody*>(b->object.get()) : nullptr;
}

const btRigidBody* Body(const PxActor& actor) { return Body(const_cast<PxActor&>(actor)); }

// A value that is not finite never reaches the solver: the call is dropped
// and counted, and only an actor's first refusal is reported, so a script
// that keeps pushing NaN does not flood the log.
void RefuseNonFinite(PxActor& actor, const char* file, int line, const char* message)
{
    // The counter goes up on every refusal, reported or not, and getRefusedCallCount reads it
    // back.
    if (PxLayerAccess::Bullet(actor)->refusedCalls++ == 0)
        PxReportError(PxErrorCode::eINVALID_PARAMETER, file, line, "%s", message);
}

bool IsKinematic(const PxRigidBody& body) { return (body.getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0; }

// Puts the stored mass and inertia into the solver body: kinematics carry
// none, as the solver wants of bodies it must not move.
void ApplyMass(PxRigidBody& body)
{
    // Must run after each change to the stored mass, the stored inertia or the kinematic flag, as
    // the solver body keeps its own inverse copies. The stored values stay as set while the body
    // is kinematic, so they come back when the flag is cleared.
    PxBulletActor* b = PxLayerAccess::Bullet(body);
    btRigidBody* rb = Body(body);
    // Read before setMassProps, which itself changes the static flag according to the mass.
    const int flags = rb->getCollisionFlags();
    if (IsKinematic(body) || b->mass <= 0.0f)
        rb->setMassProps(0.0f, btVector3(0, 0, 0));
    else
        rb->setMassProps(b->mass, ToBt(b->inertia));
    // setMassProps marks a massless body static; the layer decides that.
    int kept = flags & ~btCollisionObject::CF_STATIC_OBJECT;
    if (IsKinematic(body))
        kept |= btCollisionObject::CF_KINEMATIC_OBJECT;
    else
        kept &= ~btCollisionObject::CF_KINEMATIC_OBJECT;
    rb->setCollisionFlags(kept);
    // setMassProps updates the inverse inertia in body axes only; this turns it into the
    // world-space tensor that addTorque and the solver use.
    rb->updateInertiaTensor();
}

// Runs a change to an actor's solver objects while they are out of the world, then puts them back.
// Bullet's world keeps broadphase proxies and contact pairs that refer to an object's current
// shape and flags, so these must not change under it. Without a scene the change just runs.
template<class F>
void WithActorOutOfScene(PxRigidActor& actor, F&& change)
{
    // The scene is read once, before the removal, so the actor goes back to the scene it came from
    // whatever the removal does to it.
    PxScene* scene = actor.getScene();
    if (scene != nullptr)
        PxSceneRemoveObjects(*scene, actor);
    change();
    if (scene != nullptr)
        PxSceneInsertObjects(*scene, actor);
}

// Builds the actor's solver object in storage that belongs to the actor and links the two both
// ways: the tag leads from the object to the actor, the owning pointer from the actor to the
// object. The object starts with the empty shape, as the actor has no shapes yet.
void InitActor(PxRigidActor& actor, PxPhysics& physics, const PxTransform& pose)
{
    PxBulletActor* b = PxLayerAccess::Bullet(actor);
    PxLayerAccess::Physics(actor) = &physics;
    b->tag.actor = &actor;
    void* storage = PxLayerAccess::ObjectStorage(actor);
    if (actor.getType() == PxActorType::eRIGID_DYNAMIC)
    {
        // The null motion state means poses are read and written on the body itself. Mass 1 and
        // unit inertia are a non-zero start, so that Bullet sets the body up as a dynamic one.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &b->empty, btVector3(1, 1, 1));
        info.m_startWorldTransform = ToBt(pose);
        info.m_friction = 0.0f;
        info.m_restitution = 0.0f;
        info.m_linearDamping = 0.0f;
        info.m_angularDamping = 0.0f;
        auto* body = new (storage) btRigidBody(info);
        // The deleter is told that the object was built in place, so its memory must not be handed
        // to the heap: it is part of the actor.
        b->object = PxSolverPtr<btCollisionObject>(body, PxSolverDelete(true));
        // The same conversion as in setSleepThreshold: an energy of 0.005 per unit mass gives
        // sqrt(2 * 0.005) = 0.1 for both the linear and the angular speed.
        body->setSleepingThresholds(std::sqrt(2.0f * b->sleepThreshold), std::sqrt(2.0f * b->sleepThreshold));
    }
    else
    {
        b->object = PxSolverPtr<btCollisionObject>(new (storage) btCollisionObject(), PxSolverDelete(true));
        b->object->setWorldTransform(ToBt(pose));
        b->object->setCollisionShape(&b->empty);
        b->object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    }
    // This flag asks Bullet to call the global contact-added callback for the object's new contact
    // points. It is added to the flags already there, so a static object stays static.
    b->object->setCollisionFlags(b->object->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    b->object->setUserPointer(&b->tag);
}
} // namespace

// ---- materials ----

void PxMaterial::release() { DropMaterialReference(this); }

void PxMaterial::setStaticFriction(PxReal v)
{
    // A refused value leaves the old friction in place; the same holds for the other setters that
    // report an error.
    if (!IsFiniteNonNegative(v))
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxMaterial::setStaticFriction: friction must be finite and >= 0");
    mStaticFriction = v;
}

void PxMaterial::setDynamicFriction(PxReal v)
{
    if (!IsFiniteNonNegative(v))
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxMaterial::setDynamicFriction: friction must be finite and >= 0");
    mDynamicFriction = v;
}

void PxMaterial::setRestitution(PxReal v)
{
    if (!std::isfinite(v))
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxMaterial::setRestitution: restitution must be finite");
    // Out of range but finite values are pulled in, not refused: 1.5 becomes 1 and -0.2 becomes 0.
    mRestitution = std::clamp(v, 0.0f, 1.0f);
}

void PxMaterial::setFrictionCombineMode(PxCombineMode::Enum mode)
{
    // A mode outside the enum is dropped without a report and the old mode stays.
    if (mode >= PxCombineMode::eAVERAGE && mode < PxCombineMode::eN_VALUES)
        mFrictionCombine = mode;
}

void PxMaterial::setRestitutionCombineMode(PxCombineMode::Enum mode)
{
    if (mode >= PxCombineMode::eAVERAGE && mode < PxCombineMode::eN_VALUES)
        mRestitutionCombine = mode;
}

// Combines one property of two touching materials. When their modes differ, the one later in the
// enum wins, so the result does not depend on which material comes first. With multiply against
// average, values 0.5 and 0.8 give 0.4; with average on both sides they give 0.65.
PxReal PxCombineMaterialValues(PxCombineMode::Enum mode0, PxReal v0, PxCombineMode::Enum mode1, PxReal v1)
{
    switch (std::max(mode0, mode1))
    {
    case PxCombineMode::eMIN: return std::min(v0, v1);
    case PxCombineMode::eMULTIPLY: return v0 * v1;
    case PxCombineMode::eMAX: return std::max(v0, v1);
    case PxCombineMode::eAVERAGE:
    case PxCombineMode::eN_VALUES: break;
    }
    return (v0 + v1) * 0.5f;
}

// ---- shapes ----

bool PxIsSolidShape(const PxShape& s)
{
    // A shape with neither flag is not solid and not a trigger: PxRebuildActorCollision then
    // leaves it out of the actor's collision and gives it no trigger object.
    return (s.getFlags() & PxShapeFlag::eSIMULATION_SHAPE) != 0 && (s.getFlags() & PxShapeFlag::eTRIGGER_SHAPE) == 0;
}

bool PxIsTriggerShape(const PxShape& s) { return (s.getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0; }

// Swaps the geometry for another of the same type. The new solver shape is built in full before
// anything is touched, so a failed build leaves the shape as it was. PxRefreshHeightFieldShape
// also comes here when a height field cannot be updated in place.
void PxShape::setGeometry(const PxGeometry& geometry)
{
    if (geometry.getType() != getGeometryType() || !PxIsValidGeometry(geometry))
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxShape::setGeometry: the geometry is not valid or not of the shape's type");
    PxGeometryHolder holder(geometry);
    PxBulletShape rebuilt;
    if (!PxBuildBulletShape(holder, rebuilt))
        return;
    auto apply = [&] {
        // The new reference is taken before the old one is given up. When both geometries use the
        // same mesh, the other order could bring its count to zero and delete it in between.
        PxAddMeshReference(holder);
        PxTrackHeightFieldShape(*this, mGeometry, false);
        PxTrackHeightFieldShape(*this, holder, true);
        PxRemoveMeshReference(mGeometry);
        mGeometry = holder;
        PxBulletShape* b = mBullet;
        // The old solver shape goes first, while the height and split arrays it points into still
        // exist. Moving a vector hands over its buffer, so the new height field's pointers into
        // the rebuilt arrays stay right after the moves.
        b->shape = std::move(rebuilt.shape);
        b->heights = std::move(rebuilt.heights);
        b->cellSplits = std::move(rebuilt.cellSplits);
        b->offset = rebuilt.offset;
        // Lets code that is handed a Bullet shape, such as a compound's child, find the PxShape
        // behind it.
        b->shape->setUserPointer(this);
        if (mActor != nullptr)
            PxRebuildActorCollision(*mActor);
    };
    if (mActor != nullptr)
        WithActorOutOfScene(*mActor, apply);
    else
        apply();
}

bool PxShape::getBoxGeometry(PxBoxGeometry& g) const
{
    // The typed getters return false on another geometry type and leave the caller's struct
    // untouched.
    if (getGeometryType() != PxGeometryType::eBOX)
        return false;
    g = mGeometry.box();
    return true;
}
bool PxShape::getSphereGeometry(PxSphereGeometry& g) const
{
    if (getGeometryType() != PxGeometryType::eSPHERE)
        return false;
    g = mGeometry.sphere();
    return true;
}
bool PxShape::getCapsuleGeometry(PxCapsuleGeometry& g) const
{
    if (getGeometryType() != PxGeometryType::eCAPSULE)
        return false;
    g = mGeometry.capsule();
    return true;
}
bool PxShape::getPlaneGeometry(PxPlaneGeometry& g) const
{
    if (getGeometryType() != PxGeometryType::ePLANE)
        return false;
    g = mGeometry.plane();
    return true;
}
bool PxShape::getConvexMeshGeometry(PxConvexMeshGeometry& g) const
{
    if (getGeometryType() != PxGeometryType::eCONVEXMESH)
        return false;
    g = mGeometry.convexMesh();
    return true;
}
bool PxShape::getTriangleMeshGeometry(PxTriangleMeshGeometry& g) const
{
    if (getGeometryType() != PxGeometryType::eTRIANGLEMESH)
        return false;
    g = mGeometry.triangleMesh();
    return true;
}
bool PxShape::getHeightFieldGeometry(PxHeightFieldGeometry& g) const
{
    if (getGeometryType() != PxGeometryType::eHEIGHTFIELD)
        return false;
    g = mGeometry.heightField();
    return true;
}

void PxShape::setLocalPose(const PxTransform& pose)
{
    if (!pose.isValid())
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxShape::setLocalPose: pose is not valid");
    // The local pose is part of the solver's compound, or the reason there is none, so the actor's
    // collision has to be built again.
    mLocalPose = pose;
    if (mActor != nullptr)
        WithActorOutOfScene(*mActor, [&] { PxRebuildActorCollision(*mActor); });
}

void PxShape::setSimulationFilterData(const PxFilterData& data)
{
    // Equal words return at once, which spares the scene a pointless round of pair filtering.
    if (data == mSimulationFilter)
        return;
    mSimulationFilter = data;
    // The layer asks the shader as soon as two boxes meet: a shape already in
    // a scene meets its overlaps again, so the new words decide its pairs.
    if (mActor != nullptr && mActor->getScene() != nullptr && !PxLayerAccess::Bullet(*mActor->getScene())->stepping)
        mActor->getScene()->resetFiltering(*mActor);
}

void PxShape::setMaterials(PxMaterial* const* materials, PxU16 count)
{
    if (materials == nullptr || count == 0)
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxShape::setMaterials: at least one material is needed");
    // The whole list is checked before the first change, so a null in the middle leaves the
    // shape's materials as they were.
    for (PxU16 i = 0; i < count; ++i)
        if (materials[i] == nullptr)
            return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxShape::setMaterials: material %u is null", i);
    // New references are taken before the old ones are dropped. A material present in both lists,
    // with the shape as its last holder, would otherwise be deleted just before it is used again.
    std::vector<PxMaterial*> old(mMaterials.begin(), mMaterials.end());
    mMaterials.clear();
    for (PxU16 i = 0; i < count; ++i)
    {
        AddMaterialReference(materials[i]);
        mMaterials.push_back(materials[i]);
    }
    for (PxMaterial* m : old)
        DropMaterialReference(m);
}

PxU32 PxShape::getMaterials(PxMaterial** buffer, PxU32 size) const
{
    // Returns the number written, not the number the shape has: a buffer of 2 for a shape with 3
    // materials gets the first 2.
    const PxU32 n = std::min(size, static_cast<PxU32>(mMaterials.size()));
    std::copy_n(mMaterials.begin(), n, buffer);
    return n;
}

void PxShape::setContactOffset(PxReal offset)
{
    // The contact offset must stay above the rest offset at each call, so the order matters when
    // both change. From contact 0.02 and rest 0 to contact 0.1 and rest 0.05, set the contact
    // offset first, because a rest offset of 0.05 is refused while contact is 0.02. To lower both,
    // it may have to be the rest offset first.
    if (!std::isfinite(offset) || offset <= mRestOffset)
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxShape::setContactOffset: the offset must be finite and above the rest offset");
    mContactOffset = offset;
}

void PxShape::setRestOffset(PxReal offset)
{
    if (!std::isfinite(offset) || offset >= mContactOffset)
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxShape::setRestOffset: the offset must be finite and below the contact offset");
    mRestOffset = offset;
}

void PxShape::setFlag(PxShapeFlag::Enum flag, bool value)
{
    // Passes through setFlags with one bit changed, so its rule holds between calls too: to turn a
    // simulation shape into a trigger, clear the simulation flag first and then set the trigger
    // flag.
    setFlags(value ? (mFlags | flag) : (mFlags & ~static_cast<PxShapeFlags>(flag)));
}

void PxShape::setFlags(PxShapeFlags flags)
{
    if ((flags & PxShapeFlag::eTRIGGER_SHAPE) != 0 && (flags & PxShapeFlag::eSIMULATION_SHAPE) != 0)
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxShape::setFlags: a shape cannot be a simulation shape and a trigger at once");
    if (flags == mFlags)
        return;
    // With no actor there is no collision to rebuild; the flags are just stored.
    if (mActor == nullptr)
    {
        mFlags = flags;
        return;
    }
    PxScene* scene = mActor->getScene();
    // The scene is told while the shape still has its old flags and its solver objects are still
    // in the world.
    if (scene != nullptr)
        PxSceneForgetShape(*scene, *this, false);
    WithActorOutOfScene(*mActor, [&] {
        mFlags = flags;
        PxRebuildActorCollision(*mActor);
    });
}

// World transform of the solver's shape, used to place trigger objects. It is the actor's pose,
// then the local pose, then the offset from the PhysX origin to the solver shape's own centre,
// which is non-zero for height fields only. The shape must have an actor.
btTransform PxShapeWorldTransform(PxShape& shape)
{
    const PxRigidActor* actor = shape.getActor();
    btTransform t = ToBt(actor->getGlobalPose() * shape.getLocalPose());
    return t * btTransform(btQuaternion::getIdentity(), PxLayerAccess::Bullet(shape)->offset);
}

// ---- actors ----

void PxActor::release()
{
    // The cast holds because the actors built here are rigid ones. The order below matters: joints
    // and scene let go of the actor while its shapes still exist, then the shapes are released,
    // and the actor is deleted last.
    auto& rigid = static_cast<PxRigidActor&>(*this);
    PxJointsActorReleased(rigid);
    if (mScene != nullptr)
        mScene->removeActor(*this, false);
    for (PxShape* s : PxLayerAccess::Shapes(rigid))
        ReleaseShape(s);
    PxLayerAccess::Shapes(rigid).clear();
    PxLayerAccess::DeleteActor(this);
}

void PxActor::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    mActorFlags = value ? (mActorFlags | flag) : (mActorFlags & ~static_cast<PxActorFlags>(flag));
    // Gravity is the one flag that must reach the solver body at once; the others are just stored.
    if (flag == PxActorFlag::eDISABLE_GRAVITY && mType == PxActorType::eRIGID_DYNAMIC)
    {
        btRigidBody* rb = Body(*this);
        int f = rb->getFlags();
        rb->setFlags(value ? (f | BT_DISABLE_WORLD_GRAVITY) : (f & ~BT_DISABLE_WORLD_GRAVITY));
        // BT_DISABLE_WORLD_GRAVITY keeps Bullet's world from writing its gravity to the body, but
        // a value already written would go on acting, so it is zeroed here. When the flag is
        // cleared the scene's gravity is written back; a body outside a scene has none to take.
        if (value)
            rb->setGravity(btVector3(0, 0, 0));
        else if (mScene != nullptr)
            rb->setGravity(ToBt(mScene->getGravity()));
    }
}

PxU32 PxActor::getRefusedCallCount() const { return mBullet->refusedCalls; }

PxTransform PxRigidActor::getGlobalPose() const
{
    const PxBulletActor* b = mBullet;
    const PxTransform objectPose = FromBt(b->object->getWorldTransform());
    // The solver places a dynamic body at its centre of mass, so the centre-of-mass pose is
    // undone. With the centre at y = 1 in the actor and the body at y = 5, the actor is at y = 4.
    // Static objects sit at the actor's pose itself.
    if (mType == PxActorType::eRIGID_DYNAMIC)
        return objectPose * b->cmassLocal.getInverse();
    return objectPose;
}

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake)
{
    if (!pose.isValid())
        return RefuseNonFinite(*this, __FILE__, __LINE__, "PxRigidActor::setGlobalPose: pose is not valid");
    PxBulletActor* b = mBullet;
    if (mType == PxActorType::eRIGID_DYNAMIC)
    {
        btRigidBody* rb = Body(*this);
        const btTransform t = ToBt(pose * b->cmassLocal);
        rb->setWorldTransform(t);
        // The interpolation transform must jump along with the pose. Bullet works out a kinematic
        // body's velocity from the gap between the two, so a teleport would otherwise count as
        // very fast motion.
        rb->setInterpolationWorldTransform(t);
        if (autowake && !IsKinematic(*static_cast<PxRigidBody*>(this)))
            rb->activate(true);
    }
    else
        b->object->setWorldTransform(ToBt(pose));
    if (mScene != nullptr)
    {
        auto* world = PxLayerAccess::Bullet(*mScene)->world.get();
        // Updates the broadphase box now rather than at the next step, so queries made before then
        // find the actor at its new pose.
        world->updateSingleAabb(b->object.get());
        // Trigger shapes are separate solver objects and do not follow the actor by themselves.
        // Those without a broadphase handle are not in the world and are skipped.
        for (PxShape* s : mShapes)
        {
            btCollisionObject* trigger = PxLayerAccess::Bullet(*s)->triggerObject.get();
            if (trigger != nullptr && trigger->getBroadphaseHandle() != nullptr)
            {
                trigger->setWorldTransform(PxShapeWorldTransform(*s));
                world->updateSingleAabb(trigger);
            }
        }
    }
}

// Validates everything before allocating, builds the solver shape, takes the references and then
// attaches the shape to the actor. Returns null after any refusal, with the actor unchanged.
PxShape* PxRigidActor::createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount, PxShapeFlags flags)
{
    if (!PxIsValidGeometry(geometry))
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxRigidActor::createShape: the geometry is not valid");
        return nullptr;
    }
    // Just the first material has to exist here. Later null entries are skipped when the list is
    // copied, unlike in setMaterials, which refuses them.
    if (materials == nullptr || materialCount == 0 || materials[0] == nullptr)
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxRigidActor::createShape: at least one material is needed");
        return nullptr;
    }
    if ((flags & PxShapeFlag::eTRIGGER_SHAPE) != 0 && (flags & PxShapeFlag::eSIMULATION_SHAPE) != 0)
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                      "PxRigidActor::createShape: a shape cannot be a simulation shape and a trigger at once");
        return nullptr;
    }
    const PxGeometryType::Enum type = geometry.getType();
    if (type == PxGeometryType::ePLANE && mType == PxActorType::eRIGID_DYNAMIC)
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxRigidActor::createShape: planes are for static actors only");
        return nullptr;
    }
    auto holder = PxGeometryHolder(geometry);
    PxShape* shape = PxLayerAccess::NewShape();
    PxBulletShape* bullet = PxLayerAccess::Bullet(*shape);
    // The solver shape may be built inside the PxBulletShape itself, as that object is new and
    // stays where it is. No references have been taken yet, so deleting the bare shape is all the
    // cleanup a failure needs.
    if (!PxBuildBulletShape(holder, *bullet, true))
    {
        PxLayerAccess::DeleteShape(shape);
        return nullptr;
    }
    PxLayerAccess::SetGeometry(*shape, geometry);
    PxLayerAccess::SetFlagsRaw(*shape, flags);
    PxLayerAccess::Actor(*shape) = this;
    bullet->shape->setUserPointer(shape);
    // The trigger tag names both actor and shape, as a trigger object stands for one shape and not
    // for the whole actor.
    bullet->triggerTag.actor = this;
    bullet->triggerTag.shape = shape;
    PxAddMeshReference(holder);
    PxTrackHeightFieldShape(*shape, holder, true);
    for (PxU16 i = 0; i < materialCount; ++i)
    {
        if (materials[i] == nullptr)
            continue;
        AddMaterialReference(materials[i]);
        PxLayerAccess::Materials(*shape).push_back(materials[i]);
    }
    WithActorOutOfScene(*this, [&] {
        mShapes.push_back(shape);
        PxRebuildActorCollision(*this);
    });
    return shape;
}

// Removes and destroys the shape, so the caller's reference is dead afterwards. The actor's
// collision is rebuilt before the shape is released, because until then the solver object still
// points at its solver shape, directly or through the compound.
void PxRigidActor::detachShape(PxShape& shape, bool wakeOnLostTouch)
{
    PxShape** it = std::find(mShapes.begin(), mShapes.end(), &shape);
    if (it == mShapes.end())
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxRigidActor::detachShape: the shape is not the actor's");
    // Told while the shape is still attached and its solver objects still exist.
    if (mScene != nullptr)
        PxSceneForgetShape(*mScene, shape, true);
    WithActorOutOfScene(*this, [&] {
        mShapes.erase(it);
        PxRebuildActorCollision(*this);
    });
    if (wakeOnLostTouch && mType == PxActorType::eRIGID_DYNAMIC)
        Body(*this)->activate(true);
    ReleaseShape(&shape);
}

PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 size, PxU32 start) const
{
    // The start index allows reading in pages: with 5 shapes, start 3 and room for 10, two are
    // written and 2 is returned; a start at or past the end gives 0.
    if (start >= mShapes.size())
        return 0;
    const PxU32 n = std::min(size, static_cast<PxU32>(mShapes.size()) - start);
    std::copy_n(mShapes.begin() + start, n, buffer);
    return n;
}

// Puts off collision rebuilds while many shapes are added, so the compound is built once instead
// of once per shape. Each batch needs a matching endShapeBatch, as until then the solver object
// keeps its old collision shape.
void PxRigidActor::beginShapeBatch()
{
    if (mScene != nullptr)
        return PxReportError(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__, "PxRigidActor::beginShapeBatch: the actor is in a scene");
    mBullet->shapeBatch = true;
}

void PxRigidActor::endShapeBatch()
{
    PxBulletActor* b = mBullet;
    // Cleared first, because PxRebuildActorCollision on a batching actor would just mark the
    // rebuild as pending again.
    b->shapeBatch = false;
    if (b->rebuildPending)
        PxRebuildActorCollision(*this);
}

// Makes the actor's solver objects match its shapes: first the trigger objects, then the single
// collision shape of the main object. Call it with the actor out of its scene when flags or shapes
// have changed, as it may destroy trigger objects and the old compound.
void PxRebuildActorCollision(PxRigidActor& actor)
{
    PxBulletActor* b = PxLayerAccess::Bullet(actor);
    // Nothing reads the collision of a batching actor before the batch ends.
    b->rebuildPending = b->shapeBatch;
    if (b->shapeBatch)
        return;
    const bool dynamic = actor.getType() == PxActorType::eRIGID_DYNAMIC;
    // The solver body's origin is the centre of mass, so local poses, which are relative to the
    // actor, are shifted back by it. Static actors have no such shift.
    const PxTransform cmassInverse = dynamic ? b->cmassLocal.getInverse() : PxTransform();
    size_t solidCount = 0;
    PxShape* firstSolid = nullptr;
    for (PxShape* s : PxLayerAccess::Shapes(actor))
    {
        PxBulletShape* bs = PxLayerAccess::Bullet(*s);
        if (PxIsSolidShape(*s))
        {
            firstSolid = solidCount == 0 ? s : firstSolid;
            ++solidCount;
        }
        if (PxIsTriggerShape(*s))
        {
            if (!bs->triggerObject)
            {
                bs->triggerObject = std::make_unique<btCollisionObject>();
                bs->triggerObject->setUserPointer(&bs->triggerTag);
            }
            bs->triggerObject->setCollisionShape(bs->shape.get());
            // The object has to count as active: Bullet skips a pair when both sides are inactive,
            // and a trigger could then miss a sleeping body.
            bs->triggerObject->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
            bs->triggerObject->setActivationState(DISABLE_DEACTIVATION);
        }
        else
            bs->triggerObject.reset();
    }
    btCollisionShape* used = &b->empty;
    std::unique_ptr<btCompoundShape> compound;
    if (solidCount == 1)
    {
        PxBulletShape* bs = PxLayerAccess::Bullet(*firstSolid);
        const PxTransform local = cmassInverse * firstSolid->getLocalPose();
        // A lone solid shape can be used directly if it sits exactly at the body's origin. The
        // test is exact, so a tiny offset leads to a compound, which is right but slower. A centre
        // of mass moved to y = 1 puts the shape at y = -1 and also takes the compound.
        const bool identity = local.p == PxVec3() && local.q.w == 1.0f && bs->offset.isZero();
        if (identity)
            used = bs->shape.get();
    }
    if (solidCount > 0 && used == &b->empty)
    {
        // The first argument turns on the compound's bounding-box tree, used from 9 solid shapes
        // on; with fewer the children are tested one after another.
        compound = std::make_unique<btCompoundShape>(solidCount > 8, static_cast<int>(solidCount));
        for (PxShape* s : PxLayerAccess::Shapes(actor))
        {
            if (!PxIsSolidShape(*s))
                continue;
            PxBulletShape* bs = PxLayerAccess::Bullet(*s);
            const btTransform local = ToBt(cmassInverse * s->getLocalPose()) * btTransform(btQuaternion::getIdentity(), bs->offset);
            compound->addChildShape(local, bs->shape.get());
        }
        used = compound.get();
    }
    // The object is pointed at its new shape before the old compound is destroyed by the
    // assignment below; the other order would leave it with a dangling pointer in between. With no
    // solid shapes it gets the empty shape.
    b->object->setCollisionShape(used);
    b->compound = std::move(compound);
}

void PxRigidBody::setMass(PxReal mass)
{
    if (!IsFiniteNonNegative(mass))
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxRigidBody::setMass: mass must be finite and >= 0");
    // Zero is accepted and stands for an immovable mass: ApplyMass gives the solver an inverse
    // mass of 0, and getInvMass returns 0.
    mBullet->mass = mass;
    ApplyMass(*this);
}

PxReal PxRigidBody::getMass() const { return mBullet->mass; }

PxReal PxRigidBody::getInvMass() const { return mBullet->mass > 0.0f ? 1.0f / mBullet->mass : 0.0f; }

void PxRigidBody::setMassSpaceInertiaTensor(const PxVec3& m)
{
    if (!m.isFinite() || m.x < 0.0f || m.y < 0.0f || m.z < 0.0f)
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxRigidBody::setMassSpaceInertiaTensor: the tensor must be finite and >= 0");
    // A zero component is allowed. Bullet turns it into an inverse of 0, so torque does not turn
    // the body about that axis.
    mBullet->inertia = m;
    ApplyMass(*this);
}

PxVec3 PxRigidBody::getMassSpaceInertiaTensor() const { return mBullet->inertia; }

void PxRigidBody::setCMassLocalPose(const PxTransform& pose)
{
    if (!pose.isValid())
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxRigidBody::setCMassLocalPose: pose is not valid");
    // Read before the centre of mass changes, since getGlobalPose depends on it. The body is then
    // moved so that the actor stays put: with the actor at y = 4, a centre moved from 0 to y = 1
    // puts the body at y = 5, and getGlobalPose still gives 4.
    const PxTransform actorPose = getGlobalPose();
    WithActorOutOfScene(*this, [&] {
        mBullet->cmassLocal = pose;
        btRigidBody* rb = Body(*this);
        const btTransform t = ToBt(actorPose * pose);
        rb->setWorldTransform(t);
        rb->setInterpolationWorldTransform(t);
        // Child transforms in the compound are relative to the centre of mass, so they must be
        // made anew or the shapes would shift along with it.
        PxRebuildActorCollision(*this);
    });
}

PxTransform PxRigidBody::getCMassLocalPose() const { return mBullet->cmassLocal; }

void PxRigidBody::setLinearVelocity(const PxVec3& v, bool autowake)
{
    if (!v.isFinite())
        return RefuseNonFinite(*this, __FILE__, __LINE__, "PxRigidBody::setLinearVelocity: velocity is not valid");
    Body(*this)->setLinearVelocity(ToBt(v));
    // Setting a zero velocity does not wake the body, so stopping one that already sleeps leaves
    // it asleep.
    if (autowake && v != PxVec3())
        Body(*this)->activate(true);
}

PxVec3 PxRigidBody::getLinearVelocity() const { return FromBt(Body(*this)->getLinearVelocity()); }

void PxRigidBody::setAngularVelocity(const PxVec3& v, bool autowake)
{
    if (!v.isFinite())
        return RefuseNonFinite(*this, __FILE__, __LINE__, "PxRigidBody::setAngularVelocity: velocity is not valid");
    Body(*this)->setAngularVelocity(ToBt(v));
    if (autowake && v != PxVec3())
        Body(*this)->activate(true);
}

PxVec3 PxRigidBody::getAngularVelocity() const { return FromBt(Body(*this)->getAngularVelocity()); }

void PxRigidBody::setLinearDamping(PxReal d)
{
    if (!IsFiniteNonNegative(d))
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxRigidBody::setLinearDamping: damping must be finite and >= 0");
    // Just the layer's stored value changes; the solver body's own damping is not touched here.
    // The angular damping and the two velocity limits work in the same way.
    mBullet->linearDamping = d;
}

PxReal PxRigidBody::getLinearDamping() const { return mBullet->linearDamping; }

void PxRigidBody::setAngularDamping(PxReal d)
{
    if (!IsFiniteNonNegative(d))
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxRigidBody::setAngularDamping: damping must be finite and >= 0");
    mBullet->angularDamping = d;
}

PxReal PxRigidBody::getAngularDamping() const { return mBullet->angularDamping; }

void PxRigidBody::setMaxAngularVelocity(PxReal v)
{
    if (!IsFiniteNonNegative(v))
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxRigidBody::setMaxAngularVelocity: the limit must be finite and >= 0");
    mBullet->maxAngularVelocity = v;
}

PxReal PxRigidBody::getMaxAngularVelocity() const { return mBullet->maxAngularVelocity; }

void PxRigidBody::setMaxDepenetrationVelocity(PxReal v)
{
    // Written as a negated test so that NaN fails it too. Infinity is accepted here, unlike in the
    // setters that use IsFiniteNonNegative.
    if (!(v > 0.0f) || std::isnan(v))
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxRigidBody::setMaxDepenetrationVelocity: the limit must be > 0");
    mBullet->maxDepenetrationVelocity = v;
}

PxReal PxRigidBody::getMaxDepenetrationVelocity() const { return mBullet->maxDepenetrationVelocity; }

// Force and acceleration add up in the body until its forces are cleared; impulse and velocity
// change alter the velocity at once. Kinematic bodies ignore the call without a report.
void PxRigidBody::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    if (!force.isFinite())
        return RefuseNonFinite(*this, __FILE__, __LINE__, "PxRigidBody::addForce: force is not valid");
    if (IsKinematic(*this))
        return;
    btRigidBody* rb = Body(*this);
    switch (mode)
    {
    case PxForceMode::eFORCE: rb->applyCentralForce(ToBt(force)); break;
    // Bullet divides by the mass again, so the mass cancels out: an acceleration of 2 on a mass of
    // 3 is passed on as a force of 6.
    case PxForceMode::eACCELERATION: rb->applyCentralForce(ToBt(force * mBullet->mass)); break;
    case PxForceMode::eIMPULSE: rb->applyCentralImpulse(ToBt(force)); break;
    case PxForceMode::eVELOCITY_CHANGE: rb->setLinearVelocity(rb->getLinearVelocity() + ToBt(force)); break;
    }
    if (autowake)
        rb->activate(true);
}

// The angular twin of addForce, in world space, with the inertia tensor in the place of the mass.
void PxRigidBody::addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake)
{
    if (!torque.isFinite())
        return RefuseNonFinite(*this, __FILE__, __LINE__, "PxRigidBody::addTorque: torque is not valid");
    if (IsKinematic(*this))
        return;
    btRigidBody* rb = Body(*this);
    const btMatrix3x3& invInertia = rb->getInvInertiaTensorWorld();
    switch (mode)
    {
    case PxForceMode::eFORCE: rb->applyTorque(ToBt(torque)); break;
    case PxForceMode::eACCELERATION:
        // Turns an angular acceleration into a torque by undoing the inverse inertia: an inverse
        // of 0.5 about the axis means an inertia of 2, so an acceleration of 3 becomes a torque of
        // 6. A body with zero inverse inertia about some axis has no such matrix, and the torque
        // is left out.
        if (invInertia.determinant() != 0.0f)
            rb->applyTorque(invInertia.inverse() * ToBt(torque));
        break;
    case PxForceMode::eIMPULSE: rb->applyTorqueImpulse(ToBt(torque)); break;
    case PxForceMode::eVELOCITY_CHANGE: rb->setAngularVelocity(rb->getAngularVelocity() + ToBt(torque)); break;
    }
    if (autowake)
        rb->activate(true);
}

void PxRigidBody::clearForce(PxForceMode::Enum mode)
{
    (void)mode;
    btRigidBody* rb = Body(*this);
    // Bullet clears force and torque together, so the torque is copied first and applied again. It
    // has to be a copy, as clearForces zeroes the member behind it. clearTorque does the same the
    // other way round.
    const btVector3 torque = rb->getTotalTorque();
    rb->clearForces();
    rb->applyTorque(torque);
}

void PxRigidBody::clearTorque(PxForceMode::Enum mode)
{
    (void)mode;
    btRigidBody* rb = Body(*this);
    const btVector3 force = rb->getTotalForce();
    rb->clearForces();
    rb->applyCentralForce(force);
}

// Setting a flag to the value it already has does nothing, so a kinematic body keeps its target
// when it is made kinematic again.
void PxRigidBody::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    const PxRigidBodyFlags next = value ? (mBodyFlags | flag) : (mBodyFlags & ~static_cast<PxRigidBodyFlags>(flag));
    if (next == mBodyFlags)
        return;
    if (flag == PxRigidBodyFlag::eKINEMATIC)
    {
        // Whether a body is kinematic affects how it is put into the world, so the switch is made
        // outside it. The flags are stored first because ApplyMass reads them to choose the mass
        // and the collision flags.
        WithActorOutOfScene(*this, [&] {
            mBodyFlags = next;
            // A target from an earlier kinematic phase must not move the body when it becomes
            // kinematic again.
            mBullet->hasTarget = false;
            ApplyMass(*this);
            btRigidBody* rb = Body(*this);
            if (value)
            {
                rb->setLinearVelocity(btVector3(0, 0, 0));
                rb->setAngularVelocity(btVector3(0, 0, 0));
                // Kinematic bodies move by pose and not by velocity, so Bullet must be kept from
                // putting them to sleep.
                rb->setActivationState(DISABLE_DEACTIVATION);
            }
            else
                rb->forceActivationState(ACTIVE_TAG);
        });
        return;
    }
    mBodyFlags = next;
    if (flag == PxRigidBodyFlag::eENABLE_CCD)
    {
        btRigidBody* rb = Body(*this);
        if (value)
        {
            // The thresholds come from the shapes as they are now.
            if (mBullet->rebuildPending)
            {
                mBullet->shapeBatch = false;
                PxRebuildActorCollision(*this);
                mBullet->shapeBatch = true;
            }
            btVector3 lo, hi;
            rb->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 size = hi - lo;
            // The thinnest side sets the scale, with a floor of 0.001 so that the threshold is
            // never zero, which would turn the feature off. A body 0.2 thick gets a motion
            // threshold of 0.1 per step and a swept sphere of radius 0.04. Shapes changed later do
            // not update these values.
            const btScalar smallest = std::max<btScalar>(1e-3f, size[size.minAxis()]);
            rb->setCcdMotionThreshold(smallest * 0.5f);
            rb->setCcdSweptSphereRadius(smallest * 0.2f);
        }
        else
            rb->setCcdMotionThreshold(0.0f);
    }
}

void PxRigidDynamic::setKinematicTarget(const PxTransform& target)
{
    if (!target.isValid())
        return RefuseNonFinite(*this, __FILE__, __LINE__, "PxRigidDynamic::setKinematicTarget: pose is not valid");
    if (!IsKinematic(*this))
        return PxReportError(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                             "PxRigidDynamic::setKinematicTarget: the body is not kinematic");
    // Stored for the scene; the body does not move here. A second call before the target is used
    // replaces the first.
    mBullet->hasTarget = true;
    mBullet->target = target;
}

bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    if (!mBullet->hasTarget)
        return false;
    target = mBullet->target;
    return true;
}

// A body that is merely about to sleep still counts as awake.
bool PxRigidDynamic::isSleeping() const { return Body(*this)->getActivationState() == ISLAND_SLEEPING; }

void PxRigidDynamic::wakeUp() { Body(*this)->activate(true); }

void PxRigidDynamic::putToSleep()
{
    // Kinematic bodies are kept from deactivating, so they are left alone here.
    if (IsKinematic(*this))
        return;
    btRigidBody* rb = Body(*this);
    // Motion and pending forces are cleared, or the body would go on with them as soon as it is
    // woken.
    rb->setLinearVelocity(btVector3(0, 0, 0));
    rb->setAngularVelocity(btVector3(0, 0, 0));
    rb->clearForces();
    rb->setActivationState(ISLAND_SLEEPING);
}

void PxRigidDynamic::setSleepThreshold(PxReal threshold)
{
    if (!IsFiniteNonNegative(threshold))
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxRigidDynamic::setSleepThreshold: the threshold must be finite and >= 0");
    mBullet->sleepThreshold = threshold;
    // kinetic energy per unit mass e = v² / 2
    const btScalar v = std::sqrt(2.0f * threshold);
    Body(*this)->setSleepingThresholds(v, v);
}

PxReal PxRigidDynamic::getSleepThreshold() const { return mBullet->sleepThreshold; }

void PxRigidDynamic::setWakeCounter(PxReal seconds)
{
    if (!IsFiniteNonNegative(seconds))
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxRigidDynamic::setWakeCounter: the counter must be finite and >= 0");
    // Doubles as a sleep switch: a positive value wakes the body and zero puts it to sleep, which
    // also clears its velocities.
    mBullet->wakeCounter = seconds;
    if (seconds > 0.0f)
        wakeUp();
    else
        putToSleep();
}

PxReal PxRigidDynamic::getWakeCounter() const { return isSleeping() ? 0.0f : mBullet->wakeCounter; }

void PxRigidDynamic::setSolverIterationCounts(PxU32 minPositionIters, PxU32 minVelocityIters)
{
    // Out of range counts are pulled in without a report: 0 becomes 1 and 300 becomes 255.
    mBullet->positionIterations = std::clamp<PxU32>(minPositionIters, 1, 255);
    mBullet->velocityIterations = std::clamp<PxU32>(minVelocityIters, 1, 255);
}

void PxRigidDynamic::getSolverIterationCounts(PxU32& minPositionIters, PxU32& minVelocityIters) const
{
    minPositionIters = mBullet->positionIterations;
    minVelocityIters = mBullet->velocityIterations;
}

// ---- meshes ----

void PxAddMeshReference(const PxGeometryHolder& g)
{
    switch (g.getType())
    {
    case PxGeometryType::eCONVEXMESH: ++PxLayerAccess::References(*g.convexMesh().convexMesh); break;
    case PxGeometryType::eTRIANGLEMESH: ++PxLayerAccess::References(*g.triangleMesh().triangleMesh); break;
    case PxGeometryType::eHEIGHTFIELD: ++PxLayerAccess::References(*g.heightField().heightField); break;
    default: break;
    }
}

// Keeps the height field's list of the shapes built from it, which modifySamples walks to update
// them. Other geometry types are ignored, so callers need not check.
void PxTrackHeightFieldShape(PxShape& shape, const PxGeometryHolder& g, bool add)
{
    if (g.getType() != PxGeometryType::eHEIGHTFIELD)
        return;
    std::vector<PxShape*>& shapes = PxLayerAccess::Shapes(*g.heightField().heightField);
    if (add)
        shapes.push_back(&shape);
    else
        shapes.erase(std::remove(shapes.begin(), shapes.end(), &shape), shapes.end());
}

void PxRemoveMeshReference(const PxGeometryHolder& g)
{
    // Goes through release, so the last reference deletes the mesh; the geometry's pointer must
    // not be used afterwards.
    switch (g.getType())
    {
    case PxGeometryType::eCONVEXMESH: g.convexMesh().convexMesh->release(); break;
    case PxGeometryType::eTRIANGLEMESH: g.triangleMesh().triangleMesh->release(); break;
    case PxGeometryType::eHEIGHTFIELD: g.heightField().heightField->release(); break;
    default: break;
    }
}

void PxConvexMesh::release()
{
    // With a count of 2 this leaves 1 and returns; with 1 it reaches 0 and falls through to the
    // deletion. A count already at 0 is not lowered, so it cannot wrap around. The other two mesh
    // types follow the same rule.
    if (mReferences > 0 && --mReferences > 0)
        return;
    if (mPhysics != nullptr)
        --PxLayerAccess::ConvexCount(*mPhysics);
    delete mBullet;
    PxLayerAccess::DeleteConvex(this);
}

bool PxConvexMesh::getPolygonData(PxU32 index, PxHullPolygon& data) const
{
    if (index >= mPolygons.size())
        return false;
    data = mPolygons[index];
    return true;
}

// Mass, inertia and centre of mass of the solid hull at a density of 1, so the mass equals the
// volume. A unit cube gives mass 1 and an inertia of 1/6 about each axis. Sums are kept in double,
// as many small signed parts are added.
void PxConvexMesh::getMassInformation(PxReal& mass, PxVec3& localInertia, PxVec3& localCenterOfMass) const
{
    // Tetrahedra from the first vertex to each polygon's fan.
    double volume = 0.0;
    double cx = 0.0, cy = 0.0, cz = 0.0;
    // Measuring from a vertex of the hull keeps the numbers small when the mesh lies far from its
    // origin; the shift is added back to the centre of mass at the end.
    const PxVec3 o = mVertices.empty() ? PxVec3() : mVertices[0];
    struct Tet
    {
        PxVec3 a, b, c;
        double v;
    };
    std::vector<Tet> tets;
    for (const PxHullPolygon& p : mPolygons)
    {
        // A polygon of n vertices gives n - 2 triangles, each sharing its first vertex. A polygon
        // that contains the reference vertex makes flat tetrahedra with a volume of 0, which add
        // nothing.
        for (PxU16 i = 1; i + 1 < p.mNbVerts; ++i)
        {
            const PxVec3 a = mVertices[mIndices[p.mIndexBase]] - o;
            const PxVec3 b = mVertices[mIndices[p.mIndexBase + i]] - o;
            const PxVec3 c = mVertices[mIndices[p.mIndexBase + i + 1]] - o;
            const double v = static_cast<double>(a.dot(b.cross(c))) / 6.0;
            tets.push_back({a, b, c, v});
            volume += v;
            // The centroid of a tetrahedron is the mean of its four vertices; the fourth is at the
            // origin, which is why three are added and divided by 4. Weighted by the signed volume
            // here, the sum is divided by the total further down.
            cx += v * (a.x + b.x + c.x) / 4.0;
            cy += v * (a.y + b.y + c.y) / 4.0;
            cz += v * (a.z + b.z + c.z) / 4.0;
        }
    }
    // An empty, flat or inward-wound hull has no usable volume. Returning zeros here also avoids
    // the division by it below.
    if (volume <= 0.0)
    {
        mass = 0.0f;
        localInertia = PxVec3();
        localCenterOfMass = o;
        return;
    }
    const PxVec3 com(static_cast<PxReal>(cx / volume), static_cast<PxReal>(cy / volume), static_cast<PxReal>(cz / volume));
    // Second moments of each tetrahedron (vertex at the origin) about the
    // centre of mass.
    double xx = 0.0, yy = 0.0, zz = 0.0;
    for (const Tet& t : tets)
    {
        // The fourth vertex is the origin, so relative to the centre of mass it is at minus that
        // centre.
        const PxVec3 a = t.a - com, b = t.b - com, c = t.c - com, d = -com;
        auto moment = [&](PxReal PxVec3::*axis) {
            const double p = a.*axis, q = b.*axis, r = c.*axis, s = d.*axis;
            // The exact integral of the squared coordinate over a tetrahedron: a tenth of the
            // volume times the ten products of its four vertex coordinates, each square and each
            // pair once.
            return t.v / 10.0 * (p * p + q * q + r * r + s * s + p * q + p * r + p * s + q * r + q * s + r * s);
        };
        xx += moment(&PxVec3::x);
        yy += moment(&PxVec3::y);
        zz += moment(&PxVec3::z);
    }
    mass = static_cast<PxReal>(volume);
    // The inertia about one axis is the sum of the squared distances along the other two. For the
    // unit cube each second moment is 1/12, so each sum is 1/6. Products of inertia are not worked
    // out, so the result is just the diagonal in the mesh's own axes.
    localInertia = PxVec3(static_cast<PxReal>(yy + zz), static_cast<PxReal>(xx + zz), static_cast<PxReal>(xx + yy));
    localCenterOfMass = com + o;
}

namespace
{
PxBounds3 BoundsOf(const std::vector<PxVec3>& v)
{
    // Starts inside out so that the first point sets both ends. With no points the box stays that
    // way, its minimum above its maximum.
    PxBounds3 b{PxVec3(PX_MAX_F32), PxVec3(-PX_MAX_F32)};
    for (const PxVec3& p : v)
    {
        b.minimum = PxVec3(std::min(b.minimum.x, p.x), std::min(b.minimum.y, p.y), std::min(b.minimum.z, p.z));
        b.maximum = PxVec3(std::max(b.maximum.x, p.x), std::max(b.maximum.y, p.y), std::max(b.maximum.z, p.z));
    }
    return b;
}
} // namespace

PxBounds3 PxConvexMesh::getLocalBounds() const { return BoundsOf(mVertices); }

void PxTriangleMesh::release()
{
    // Shapes hold a reference because their scaled solver shape points at this mesh's tree; the
    // tree may go only with the last of them.
    if (mReferences > 0 && --mReferences > 0)
        return;
    if (mPhysics != nullptr)
        --PxLayerAccess::TriangleMeshCount(*mPhysics);
    delete mBullet;
    PxLayerAccess::DeleteTriangles(this);
}

PxBounds3 PxTriangleMesh::getLocalBounds() const { return BoundsOf(mVertices); }

bool PxHeightFieldDesc::isValid() const
{
    // Two rows and two columns are the least that make one cell. A stride of 0 means tightly
    // packed samples; any other must be at least one sample wide, so that samples do not overlap.
    return nbRows >= 2 && nbColumns >= 2 && nbRows <= kMaxHeightFieldSide && nbColumns <= kMaxHeightFieldSide && samples.data != nullptr &&
           (samples.stride == 0 || samples.stride >= sizeof(PxHeightFieldSample)) && format == PxHeightFieldFormat::eS16_TM &&
           std::isfinite(thickness) && std::isfinite(convexEdgeThreshold);
}

namespace
{
// Reads sample i, counted row by row, from the caller's data. It is copied byte by byte because a
// free choice of stride does not ensure the alignment that a direct read would need.
PxHeightFieldSample ReadSample(const PxHeightFieldDesc& desc, size_t i)
{
    const PxU32 stride = desc.samples.stride != 0 ? desc.samples.stride : sizeof(PxHeightFieldSample);
    PxHeightFieldSample s;
    std::memcpy(&s, static_cast<const PxU8*>(desc.samples.data) + i * stride, sizeof(s));
    return s;
}
} // namespace

PxU32 PxHeightField::saveCells(void* buffer, PxU32 bufferSize) const
{
    // Rounds down to whole samples, so a buffer that ends in the middle of one gets no part of it.
    // The samples come out in row order.
    const PxU32 n = std::min<PxU32>(bufferSize / sizeof(PxHeightFieldSample), static_cast<PxU32>(mSamples.size()));
    std::memcpy(buffer, mSamples.data(), n * sizeof(PxHeightFieldSample));
    return n;
}

// Overwrites a block of samples and brings the shapes using the field up to date. The block may
// hang over the grid on any side: what lies outside is skipped, and a block wholly outside
// succeeds with no change. Note that the column comes before the row in the arguments.
bool PxHeightField::modifySamples(PxI32 startColumn, PxI32 startRow, const PxHeightFieldDesc& subDesc, bool shrinkBounds)
{
    // A sub-block may be a single row or column.
    if (subDesc.nbRows == 0 || subDesc.nbColumns == 0 || subDesc.samples.data == nullptr ||
        (subDesc.samples.stride != 0 && subDesc.samples.stride < sizeof(PxHeightFieldSample)) ||
        subDesc.format != PxHeightFieldFormat::eS16_TM)
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxHeightField::modifySamples: the description is not valid");
        return false;
    }
    // Task threads read the shapes' samples until the step's results are in.
    for (PxShape* shape : mShapes)
    {
        PxRigidActor* actor = shape->getActor();
        PxScene* scene = actor != nullptr ? actor->getScene() : nullptr;
        if (scene != nullptr && PxLayerAccess::Bullet(*scene)->stepping)
        {
            PxReportError(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                          "PxHeightField::modifySamples: a scene using the height field is being simulated");
            return false;
        }
    }
    for (PxU32 r = 0; r < subDesc.nbRows; ++r)
    {
        // The sum is made in 64 bits, as a negative start plus an unsigned index would wrap around
        // in 32. With startRow -1 and 3 rows, the first source row is skipped and the other two go
        // to rows 0 and 1.
        const int64_t row = static_cast<int64_t>(startRow) + r;
        if (row < 0 || row >= static_cast<int64_t>(mRows))
            continue;
        for (PxU32 c = 0; c < subDesc.nbColumns; ++c)
        {
            const int64_t column = static_cast<int64_t>(startColumn) + c;
            if (column < 0 || column >= static_cast<int64_t>(mColumns))
                continue;
            // The source index counts the full width of the block, skipped columns included, so
            // clipping does not shift the samples that remain.
            mSamples[static_cast<size_t>(row) * mColumns + static_cast<size_t>(column)] =
                ReadSample(subDesc, static_cast<size_t>(r) * subDesc.nbColumns + c);
        }
    }
    // The block clipped to the grid, in rows and columns.
    const int64_t r0 = std::max<int64_t>(startRow, 0), c0 = std::max<int64_t>(startColumn, 0);
    // The ends are exclusive: startRow -1 with 3 rows gives rows 0 up to but not including 2.
    const int64_t r1 = std::min<int64_t>(static_cast<int64_t>(startRow) + subDesc.nbRows, mRows);
    const int64_t c1 = std::min<int64_t>(static_cast<int64_t>(startColumn) + subDesc.nbColumns, mColumns);
    if (r0 >= r1 || c0 >= c1)
        return true;
    // Works on a copy, because refreshing a shape may go through setGeometry, which takes the
    // shape off this list and adds it again during the walk.
    const std::vector<PxShape*> shapes = mShapes;
    for (PxShape* shape : shapes)
        PxRefreshHeightFieldShape(*shape, static_cast<PxU32>(r0), static_cast<PxU32>(r1), static_cast<PxU32>(c0), static_cast<PxU32>(c1),
                                  shrinkBounds);
    return true;
}

void PxHeightField::release()
{
    if (mReferences > 0 && --mReferences > 0)
        return;
    if (mPhysics != nullptr)
        --PxLayerAccess::HeightFieldCount(*mPhysics);
    PxLayerAccess::DeleteHeightField(this);
}

// ---- solver shapes ----

namespace
{
// The solver's height field with the split of each cell taken from its
// sample's tessellation flag instead of one rule for the whole grid.
class PxSolverHeightField : public btHeightfieldTerrainShape
{
public:
    // The base class keeps pointers to the heights and copies none of them, and the same goes for
    // the splits. Both arrays must outlive the shape and must not be resized while it exists; the
    // values in them may change.
    PxSolverHeightField(int width, int length, const btScalar* heights, btScalar lo, btScalar hi, const PxU8* splits)
        : btHeightfieldTerrainShape(width, length, heights, lo, hi, 1, false), mSplits(splits)
    {
    }
    // All cells split alike: the solver's own ray walk, which follows one
    // rule for the grid, is exact. Mixed: rays go through the triangles of
    // processAllTriangles like any other concave shape's.
    bool mixedSplits() const { return m_shapeType == CUSTOM_CONCAVE_SHAPE_TYPE; }
    bool diagonalSplits() const { return m_flipQuadEdges; }
    btScalar minHeight() const { return m_minHeight; }
    btScalar maxHeight() const { return m_maxHeight; }
    // The height range and the centred grid's origin, as the constructor
    // sets them for a y-up grid.
    void setHeightRange(btScalar lo, btScalar hi)
    {
        m_minHeight = lo;
        m_maxHeight = hi;
        m_localAabbMin.setY(lo);
        m_localAabbMax.setY(hi);
        // Bullet takes this midpoint off every vertex, so a new height range moves the whole
        // surface up or down within the shape. Whoever calls this must move the shape's offset to
        // match, as PxRefreshHeightFieldShape does.
        m_localOrigin = btScalar(0.5) * (m_localAabbMin + m_localAabbMax);
    }

    void setSplits(bool diagonal, bool mixed)
    {
        m_flipQuadEdges = diagonal;
        // A one-way step: nothing here sets the type back, so a field that is no longer mixed
        // needs a new shape.
        if (mixed)
            m_shapeType = CUSTOM_CONCAVE_SHAPE_TYPE;
    }

    // Gives the callback the two triangles of each cell near the box. Just x and z narrow the
    // search; the height of the box is not tested, so the callback may get triangles well above or
    // below it.
    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin, const btVector3& aabbMax) const override
    {
        // Takes the box from shape space to grid space: the scaling is undone, then the centring.
        // After that, x and z count samples from the corner.
        const btVector3 inverse(1.0f / m_localScaling[0], 1.0f / m_localScaling[1], 1.0f / m_localScaling[2]);
        const btVector3 localMin = aabbMin * inverse + m_localOrigin;
        const btVector3 localMax = aabbMax * inverse + m_localOrigin;
        int qMin[3], qMax[3];
        quantizeWithClamp(qMin, localMin, 0);
        quantizeWithClamp(qMax, localMax, 1);
        // One cell more on each side: a box between grid points still meets
        // the cells around it.
        const int startX = std::max(0, qMin[0] - 1), endX = std::min(m_heightStickWidth - 1, qMax[0] + 1);
        const int startZ = std::max(0, qMin[2] - 1), endZ = std::min(m_heightStickLength - 1, qMax[2] + 1);
        btVector3 v[3];
        for (int z = startZ; z < endZ; ++z)
            for (int x = startX; x < endX; ++x)
            {
                // A set split runs the diagonal from (x, z) to (x + 1, z + 1), a clear one from (x
                // + 1, z) to (x, z + 1). Both orders of vertices wind the same way, so the normals
                // agree across the field.
                if (mSplits[static_cast<size_t>(z) * (m_heightStickWidth - 1) + x] != 0)
                {
                    getVertex(x, z, v[0]);
                    getVertex(x, z + 1, v[1]);
                    getVertex(x + 1, z + 1, v[2]);
                    // The part and index numbers together name one triangle: the cell at x = 3, z
                    // = 5 reports parts 6 and 7 with index 5.
                    callback->processTriangle(v, 2 * x, z);
                    getVertex(x, z, v[0]);
                    getVertex(x + 1, z + 1, v[1]);
                    getVertex(x + 1, z, v[2]);
                    callback->processTriangle(v, 2 * x + 1, z);
                }
                else
                {
                    getVertex(x, z, v[0]);
                    getVertex(x, z + 1, v[1]);
                    getVertex(x + 1, z, v[2]);
                    callback->processTriangle(v, 2 * x, z);
                    getVertex(x + 1, z, v[0]);
                    getVertex(x, z + 1, v[1]);
                    getVertex(x + 1, z + 1, v[2]);
                    callback->processTriangle(v, 2 * x + 1, z);
                }
            }
    }

private:
    // One byte per cell, x first, with the width less one to a line. Owned by the PxBulletShape
    // and not by this class.
    const PxU8* mSplits;
};

// Creates a solver shape either in the inline storage of the PxBulletShape or on the heap, with a
// deleter that knows which. A shape built in place cannot be moved to another PxBulletShape, as it
// is part of this one.
template<class T, class... Args>
PxSolverPtr<btCollisionShape> MakeSolverShape(PxBulletShape& out, bool inPlace, Args&&... args)
{
    static_assert(sizeof(T) <= sizeof(out.inlineShape) && alignof(T) <= 16);
    if (inPlace)
        return PxSolverPtr<btCollisionShape>(new (out.inlineShape) T(std::forward<Args>(args)...), PxSolverDelete(true));
    return PxSolverPtr<btCollisionShape>(new T(std::forward<Args>(args)...), PxSolverDelete(false));
}
} // namespace

// Makes the solver's shape for a geometry, along with the arrays a height field needs and the
// offset between the two origins. False means nothing was built. Boxes, spheres, capsules and
// hulls heed the in-place request; planes, triangle meshes and height fields go on the heap either
// way.
bool PxBuildBulletShape(const PxGeometryHolder& g, PxBulletShape& out, bool inPlace)
{
    out.offset = btVector3(0, 0, 0);
    switch (g.getType())
    {
    case PxGeometryType::eBOX: out.shape = MakeSolverShape<btBoxShape>(out, inPlace, ToBt(g.box().halfExtents)); break;
    case PxGeometryType::eSPHERE: out.shape = MakeSolverShape<btSphereShape>(out, inPlace, g.sphere().radius); break;
    case PxGeometryType::eCAPSULE:
        // Bullet's height is the distance between the centres of the end caps. A half height of 1
        // with a radius of 0.5 passes 2 and makes a capsule 3 long, lying along x.
        out.shape = MakeSolverShape<btCapsuleShapeX>(out, inPlace, g.capsule().radius, 2.0f * g.capsule().halfHeight);
        break;
    // The plane goes through the origin with its normal along +x; the shape's local pose gives it
    // its real place and direction.
    case PxGeometryType::ePLANE: out.shape = std::make_unique<btStaticPlaneShape>(btVector3(1, 0, 0), 0.0f); break;
    case PxGeometryType::eCONVEXMESH:
    {
        const PxConvexMeshGeometry& c = g.convexMesh();
        const PxMeshScale& s = c.scale;
        // The points go in at once: one allocation for them, not one per
        // doubling of the hull's array.
        const PxU32 count = c.convexMesh->getNbVertices();
        const PxVec3* vertices = c.convexMesh->getVertices();
        constexpr PxU32 kOnStack = 256;
        btVector3 onStack[kOnStack];
        // Stays empty when the points fit on the stack, so it then allocates nothing.
        std::vector<btVector3> onHeap(count > kOnStack ? count : 0);
        btVector3* scaled = count > kOnStack ? onHeap.data() : onStack;
        for (PxU32 i = 0; i < count; ++i)
            scaled[i] = ToBt(s.rotation.rotateInv(s.rotation.rotate(vertices[i]).multiply(s.scale)));
        out.shape =
            MakeSolverShape<btConvexHullShape>(out, inPlace, &scaled[0].x(), static_cast<int>(count), static_cast<int>(sizeof(btVector3)));
        auto* hull = static_cast<btConvexHullShape*>(out.shape.get());
        hull->setMargin(kConvexMargin);
        break;
    }
    case PxGeometryType::eTRIANGLEMESH:
    {
        const PxTriangleMeshGeometry& t = g.triangleMesh();
        PxBulletTriangles* bt = PxLayerAccess::Bullet(*t.triangleMesh);
        // A thin wrapper that scales the mesh's shared tree, so many shapes of different size use
        // one tree. It points at the mesh's data, which the shape's mesh reference keeps alive.
        out.shape = std::make_unique<btScaledBvhTriangleMeshShape>(bt->shape.get(), ToBt(t.scale.scale));
        break;
    }
    case PxGeometryType::eHEIGHTFIELD:
    {
        const PxHeightFieldGeometry& h = g.heightField();
        PxHeightField& field = *h.heightField;
        const PxU32 rows = field.getNbRows(), cols = field.getNbColumns();
        // The solver's grid runs along x first: transpose the rows.
        out.heights.resize(static_cast<size_t>(rows) * cols);
        out.cellSplits.resize(static_cast<size_t>(rows - 1) * (cols - 1));
        btScalar lo = PX_MAX_F32, hi = -PX_MAX_F32;
        size_t splitCount = 0;
        for (PxU32 r = 0; r < rows; ++r)
            for (PxU32 c = 0; c < cols; ++c)
            {
                const PxHeightFieldSample& sample = field.getSample(r, c);
                const btScalar v = static_cast<btScalar>(sample.height) * h.heightScale;
                // Rows run along x and columns along z. In a field of 3 rows and 2 columns, the
                // sample at row 2, column 1 lands at 1 * 3 + 2 = 5.
                out.heights[static_cast<size_t>(c) * rows + r] = v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                // Samples in the last row or column start no cell, so their tessellation flag is
                // not used.
                if (r + 1 < rows && c + 1 < cols)
                {
                    const PxU8 split = sample.tessFlag() != 0 ? 1 : 0;
                    out.cellSplits[static_cast<size_t>(c) * (rows - 1) + r] = split;
                    splitCount += split;
                }
            }
        // A flat field gets a tiny height range, so that its box is not of zero thickness.
        if (hi - lo < 1e-4f)
            hi = lo + 1e-4f;
        auto shape = std::make_unique<PxSolverHeightField>(static_cast<int>(rows), static_cast<int>(cols), out.heights.data(), lo, hi,
                                                           out.cellSplits.data());
        // If every cell is split, the solver's single rule is set to the split diagonal; if none
        // is, to the other one. A mix of the two makes the shape count as a general concave one.
        shape->setSplits(splitCount == out.cellSplits.size(), splitCount != 0 && splitCount != out.cellSplits.size());
        // The heights were already scaled when they were copied, so y keeps a scale of 1.
        shape->setLocalScaling(btVector3(h.rowScale, 1.0f, h.columnScale));
        // Bullet centres the grid on its origin, while the geometry starts at its first sample.
        // The offset makes up for that: 5 rows with a row scale of 2 run from 0 to 8, so the
        // centre is at x = 4.
        out.offset = btVector3(0.5f * static_cast<btScalar>(rows - 1) * h.rowScale, 0.5f * (lo + hi),
                               0.5f * static_cast<btScalar>(cols - 1) * h.columnScale);
        out.shape = std::move(shape);
        break;
    }
    case PxGeometryType::eINVALID:
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "the geometry is not valid");
        return false;
    }
    return true;
}

namespace
{
// Wakes the bodies over a height field's changed block and drops their
// contact points with it: a point is kept while the two bodies keep still,
// so a body resting there would stay on the old surface.
struct PxWakeInBox : btBroadphaseAabbCallback
{
    btBroadphaseProxy* field = nullptr;
    btOverlappingPairCache* pairs = nullptr;
    btManifoldArray manifolds;

    bool process(const btBroadphaseProxy* proxy) override
    {
        // Trigger objects and static actors are plain collision objects, for which upcast gives
        // null. Bodies that do not move by themselves need no waking either.
        btRigidBody* body = btRigidBody::upcast(static_cast<btCollisionObject*>(proxy->m_clientObject));
        if (body == nullptr || body->isStaticOrKinematicObject())
            return true;
        body->activate(true);
        btBroadphasePair* pair = pairs->findPair(field, const_cast<btBroadphaseProxy*>(proxy));
        // Boxes that touch do not ensure a pair with contacts: the pair may be absent, or may not
        // have been through the narrow phase yet.
        if (pair != nullptr && pair->m_algorithm != nullptr)
        {
            // The array is reused between bodies, and Bullet appends to it, so it has to be
            // emptied first.
            manifolds.resize(0);
            pair->m_algorithm->getAllContactManifolds(manifolds);
            for (int i = 0; i < manifolds.size(); ++i)
                manifolds[i]->clearManifold();
        }
        // Returning true keeps the walk through the broadphase going.
        return true;
    }
};
} // namespace

// Brings one shape's solver data up to date with a changed block of samples, in place where it
// can. The ranges have exclusive ends and must lie within the grid, which modifySamples sees to.
// The steps are: copy the block, fix the height range and offset, move the solver objects, and
// then wake what rests on the block.
void PxRefreshHeightFieldShape(PxShape& shape, PxU32 row0, PxU32 row1, PxU32 column0, PxU32 column1, bool shrinkBounds)
{
    PxBulletShape* bs = PxLayerAccess::Bullet(shape);
    // A copy, because setGeometry replaces the shape's geometry while it is still reading the one
    // passed to it.
    const PxHeightFieldGeometry h = shape.getGeometry().heightField();
    const PxHeightField& field = *h.heightField;
    const PxU32 rows = field.getNbRows(), cols = field.getNbColumns();
    auto* solver = static_cast<PxSolverHeightField*>(bs->shape.get());
    // A field of another size does not fit the arrays the solver points into, so the shape is
    // built anew.
    if (bs->heights.size() != static_cast<size_t>(rows) * cols)
        return shape.setGeometry(h);
    btScalar lo = solver->minHeight(), hi = solver->maxHeight();
    btScalar blockLo = PX_MAX_F32, blockHi = -PX_MAX_F32;
    for (PxU32 c = column0; c < column1; ++c)
        for (PxU32 r = row0; r < row1; ++r)
        {
            const PxHeightFieldSample& sample = field.getSample(r, c);
            const btScalar v = static_cast<btScalar>(sample.height) * h.heightScale;
            // The solver reads this very array, so the write is already the change of surface;
            // what is left is the bookkeeping around it.
            bs->heights[static_cast<size_t>(c) * rows + r] = v;
            blockLo = std::min(blockLo, v);
            blockHi = std::max(blockHi, v);
            if (r + 1 < rows && c + 1 < cols)
                bs->cellSplits[static_cast<size_t>(c) * (rows - 1) + r] = sample.tessFlag() != 0 ? 1 : 0;
        }
    // A change between one split rule and mixed splits changes how the
    // solver dispatches the shape: that takes a new shape.
    const size_t splitCount = static_cast<size_t>(std::count(bs->cellSplits.begin(), bs->cellSplits.end(), PxU8(1)));
    const bool mixed = splitCount != 0 && splitCount != bs->cellSplits.size();
    const bool diagonal = splitCount == bs->cellSplits.size();
    if (mixed != solver->mixedSplits() || (!mixed && diagonal != solver->diagonalSplits()))
        return shape.setGeometry(h);
    // Shrinking scans the whole field for the exact range. Otherwise the range can just grow: 0 to
    // 10 with a block of 3 to 12 becomes 0 to 12. That is quicker and covers every sample, but may
    // stay taller than the field after a peak is cut off.
    if (shrinkBounds)
    {
        const auto [first, last] = std::minmax_element(bs->heights.begin(), bs->heights.end());
        lo = *first;
        hi = *last;
    }
    else
    {
        lo = std::min(lo, blockLo);
        hi = std::max(hi, blockHi);
    }
    if (hi - lo < 1e-4f)
        hi = lo + 1e-4f;
    solver->setHeightRange(lo, hi);
    const btVector3 oldOffset = bs->offset;
    // The solver centres the surface on the middle of its range, so the offset has to follow. From
    // a range of 0 to 10 to one of 0 to 12 the middle goes from 5 to 6, and the shape moves up by
    // 1 to keep unchanged samples at their old height.
    bs->offset.setY(0.5f * (lo + hi));
    PxRigidActor* actor = shape.getActor();
    if (actor == nullptr)
        return;
    PxBulletActor* ab = PxLayerAccess::Bullet(*actor);
    bool placed = false;
    if (ab->compound && !ab->shapeBatch)
    {
        btCompoundShape& compound = *ab->compound;
        for (int i = 0; i < compound.getNumChildShapes(); ++i)
            if (compound.getChildShape(i) == solver)
            {
                // Also refits the compound's bounds to the child's new ones.
                const btTransform moved = compound.getChildTransform(i) * btTransform(btQuaternion::getIdentity(), bs->offset - oldOffset);
                compound.updateChildTransform(i, moved, true);
                placed = true;
            }
    }
    // The field was not found in a compound, for instance because it is a trigger or a batch is
    // open. In a batch, the rebuild is just marked as pending.
    if (!placed && (ab->object->getCollisionShape() != solver || !bs->offset.isZero()))
        PxRebuildActorCollision(*actor);
    PxScene* scene = actor->getScene();
    if (scene == nullptr)
        return;
    btDiscreteDynamicsWorld* world = PxLayerAccess::Bullet(*scene)->world.get();
    if (ab->object->getBroadphaseHandle() != nullptr)
        world->updateSingleAabb(ab->object.get());
    // A trigger object is placed at the solver shape's centre, which has just moved with the
    // offset, so it needs a new transform as well as a new box.
    if (bs->triggerObject && bs->triggerObject->getBroadphaseHandle() != nullptr)
    {
        bs->triggerObject->setWorldTransform(PxShapeWorldTransform(shape));
        world->updateSingleAabb(bs->triggerObject.get());
    }
    // The block and the cells around it, from the lowest to the highest
    // sample, in world space.
    const btScalar x0 = static_cast<btScalar>(row0 > 0 ? row0 - 1 : 0) * h.rowScale;
    const btScalar x1 = static_cast<btScalar>(std::min(row1, rows - 1)) * h.rowScale;
    const btScalar z0 = static_cast<btScalar>(column0 > 0 ? column0 - 1 : 0) * h.columnScale;
    const btScalar z1 = static_cast<btScalar>(std::min(column1, cols - 1)) * h.columnScale;
    // Takes the offset off again to get from the solver's centre to the first sample, so the
    // corners can be given in plain field coordinates.
    const btTransform corner = PxShapeWorldTransform(shape) * btTransform(btQuaternion::getIdentity(), -bs->offset);
    btVector3 boxMin(PX_MAX_F32, PX_MAX_F32, PX_MAX_F32), boxMax(-PX_MAX_F32, -PX_MAX_F32, -PX_MAX_F32);
    // The three low bits of i choose the near or far end on x, y and z, which gives all 8 corners.
    // All are needed, as a rotated actor can have any of them at an extreme of the world box.
    for (int i = 0; i < 8; ++i)
    {
        const btVector3 p = corner(btVector3((i & 1) != 0 ? std::max(x0, x1) : std::min(x0, x1), (i & 2) != 0 ? hi : lo,
                                             (i & 4) != 0 ? std::max(z0, z1) : std::min(z0, z1)));
        boxMin.setMin(p);
        boxMax.setMax(p);
    }
    // Widens the box a little, so that bodies resting just above the surface are found too.
    const btVector3 margin(0.1f, 0.1f, 0.1f);
    PxWakeInBox wake;
    wake.field = ab->object->getBroadphaseHandle();
    wake.pairs = world->getBroadphase()->getOverlappingPairCache();
    // A field that is not in the broadphase has no pairs to look up, so there is nothing to wake.
    if (wake.field != nullptr)
        world->getBroadphase()->aabbTest(boxMin - margin, boxMax + margin, wake);
}

// ---- the physics object ----

PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool trackOutstandingAllocations,
                           PxProfileZoneManager* profileZoneManager)
{
    (void)trackOutstandingAllocations;
    (void)profileZoneManager;
    // Each refusal returns null and leaves an existing physics object as it was; a second object
    // is not created while one lives.
    if (version != PX_PHYSICS_VERSION)
    {
        foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                         "PxCreatePhysics: the version asked for is not the one of this layer");
        return nullptr;
    }
    if (!scale.isValid())
    {
        foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxCreatePhysics: the tolerance scale is not valid");
        return nullptr;
    }
    if (gPhysics != nullptr)
    {
        foundation.error(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__, "PxCreatePhysics: a physics object already exists");
        return nullptr;
    }
    // Installed before the object exists, so it is in place for the first scene that steps.
    PxInstallSolverCallbacks();
    gPhysics = PxLayerAccess::NewPhysics(foundation, scale);
    return gPhysics;
}

PxPhysics* PxGetPhysics() { return gPhysics; }

// The four register calls do nothing in this layer and may be called or left out.
void PxRegisterHeightFields(PxPhysics& physics) { (void)physics; }
void PxRegisterArticulations(PxPhysics& physics) { (void)physics; }
void PxRegisterCloth(PxPhysics& physics) { (void)physics; }
void PxRegisterParticles(PxPhysics& physics) { (void)physics; }

void PxPhysics::release()
{
    // Materials the engine still holds go with the physics object.
    std::vector<PxMaterial*> left;
    // Materials are deleted here whatever their reference counts. Shapes must therefore be
    // released before the physics object, as releasing one drops references on its materials.
    left.swap(mMaterials);
    for (PxMaterial* m : left)
        PxLayerAccess::DeleteMaterial(m);
    // Clearing the global lets PxCreatePhysics succeed again.
    if (gPhysics == this)
        gPhysics = nullptr;
    PxLayerAccess::DeletePhysics(this);
}

PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    if (!pose.isValid())
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxPhysics::createRigidStatic: pose is not valid");
        return nullptr;
    }
    PxRigidStatic* actor = PxLayerAccess::NewStatic();
    // The new actor has no shapes and is in no scene; its solver object already stands at the
    // pose.
    InitActor(*actor, *this, pose);
    return actor;
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    if (!pose.isValid())
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxPhysics::createRigidDynamic: pose is not valid");
        return nullptr;
    }
    PxRigidDynamic* actor = PxLayerAccess::NewDynamic();
    InitActor(*actor, *this, pose);
    return actor;
}

PxMaterial* PxPhysics::createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
{
    // Restitution just has to be finite, as the setter below clamps it: 1.5 gives a material with
    // 1.
    if (!IsFiniteNonNegative(staticFriction) || !IsFiniteNonNegative(dynamicFriction) || !std::isfinite(restitution))
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                      "PxPhysics::createMaterial: friction must be finite and >= 0, restitution finite");
        return nullptr;
    }
    if (mMaterials.size() >= kMaxMaterials)
    {
        PxReportError(PxErrorCode::eOUT_OF_MEMORY, __FILE__, __LINE__, "PxPhysics::createMaterial: at most %u materials can exist",
                      kMaxMaterials);
        return nullptr;
    }
    PxMaterial* m = PxLayerAccess::NewMaterial();
    // The back pointer lets the last dropped reference find this object's list and leave it.
    PxLayerAccess::Physics(*m) = this;
    m->setStaticFriction(staticFriction);
    m->setDynamicFriction(dynamicFriction);
    m->setRestitution(restitution);
    mMaterials.push_back(m);
    return m;
}

PxU32 PxPhysics::getMaterials(PxMaterial** buffer, PxU32 size, PxU32 start) const
{
    if (start >= mMaterials.size())
        return 0;
    // The subtraction cannot wrap around, as a start at or past the end has already returned.
    const PxU32 n = std::min(size, static_cast<PxU32>(mMaterials.size()) - start);
    std::copy_n(mMaterials.begin() + start, n, buffer);
    return n;
}

// Copies the samples out of the description, so the caller may free its data as soon as this
// returns. Solver data is not made here but for each shape, as it depends on the geometry's
// scales.
PxHeightField* PxPhysics::createHeightField(const PxHeightFieldDesc& desc)
{
    if (!desc.isValid())
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxPhysics::createHeightField: the description is not valid");
        return nullptr;
    }
    PxHeightField* h = PxLayerAccess::NewHeightField();
    PxLayerAccess::Physics(*h) = this;
    PxLayerAccess::Rows(*h) = desc.nbRows;
    PxLayerAccess::Columns(*h) = desc.nbColumns;
    PxLayerAccess::Thickness(*h) = desc.thickness;
    PxLayerAccess::ConvexEdgeThreshold(*h) = desc.convexEdgeThreshold;
    PxLayerAccess::Flags(*h) = desc.flags;
    auto& samples = PxLayerAccess::Samples(*h);
    // Widened before the multiplication, as the two counts are 32-bit. The samples are stored row
    // by row, the order that saveCells and modifySamples rely on.
    samples.resize(static_cast<size_t>(desc.nbRows) * desc.nbColumns);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = ReadSample(desc, i);
    // Taken back in PxHeightField::release when the field is deleted.
    ++mHeightFieldCount;
    return h;
}
} // namespace physx
