// The scene over the solver's discrete dynamics world: the step as a task,
// the filter shader as the broadphase's pair filter, materials combined per
// contact, and contact and trigger reports found by comparing each step's
// touching pairs with the previous step's.
// Real: all of it. Limits of the solver kept on purpose: one friction value
// per contact (the dynamic friction of the two materials, combined); pairs
// the shader accepts without eSOLVE_CONTACT still respond unless one of the
// shapes is a trigger; onWake and onSleep are never called.
#include "External/PhysX/PxScene.h"

#include "External/PhysX/PxBulletInternal.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace physx
{
namespace
{
// Caps the points copied for one pair in one step. The touch is recorded before the cap is tested,
// so a pair with more points is still reported, just without the surplus.
constexpr size_t kMaxPointsPerPair = 64;

// The solver lets a contact that is still apart close its gap within the
// step, but asks for the bounce velocity at once as well: a body still
// apart is slowed over several steps before it touches and its bounce is
// eaten, how much depending on where the step boundaries fall. A bouncing
// contact that closes within the step bounces now; one still apart at the
// end of the step is left alone until then; one that overlaps already is
// pushed out by the position pass alone, adding nothing to the bounce.
class PxBounceSolver final : public btSequentialImpulseConstraintSolver
{
protected:
    // The base call must come first, since it fills the contact pool whose right-hand sides are
    // rewritten here. Contacts without restitution keep the base's values. The depenetration limit
    // comes last because it trims whatever the bounce pass has written.
    void convertContacts(btPersistentManifold** manifolds, int count, const btContactSolverInfo& info) override
    {
        btSequentialImpulseConstraintSolver::convertContacts(manifolds, count, info);
        const btScalar dt = info.m_timeStep;
        for (int i = 0; i < m_tmpSolverContactConstraintPool.size(); ++i)
        {
            btSolverConstraint& c = m_tmpSolverContactConstraintPool[i];
            const auto* point = static_cast<const btManifoldPoint*>(c.m_originalContactPoint);
            if (point == nullptr || point->m_combinedRestitution <= 0.0f)
                continue;
            const btScalar gap = point->getDistance() + info.m_linearSlop;
            const btSolverBody& a = m_tmpSolverBodyPool[c.m_solverBodyIdA];
            const btSolverBody& b = m_tmpSolverBodyPool[c.m_solverBodyIdB];
            // The normal velocity before this step's forces decides the
            // bounce, as for touching contacts; with them, the closing.
            const btScalar before = c.m_contactNormal1.dot(a.m_linearVelocity) + c.m_relpos1CrossNormal.dot(a.m_angularVelocity) +
                                    c.m_contactNormal2.dot(b.m_linearVelocity) + c.m_relpos2CrossNormal.dot(b.m_angularVelocity);
            // The solver body's external impulses are already velocity changes for this step, so
            // they add directly to the velocities. A negative normal velocity means the bodies are
            // closing.
            const btScalar now = before + c.m_contactNormal1.dot(a.m_externalForceImpulse) +
                                 c.m_relpos1CrossNormal.dot(a.m_externalTorqueImpulse) + c.m_contactNormal2.dot(b.m_externalForceImpulse) +
                                 c.m_relpos2CrossNormal.dot(b.m_externalTorqueImpulse);
            // A separating contact has a negative -before, so it is skipped here as well as a slow
            // approach. Both keep what the base solver set up.
            if (-before < info.m_restitutionVelocityThreshold)
                continue;
            const btScalar bounce = point->m_combinedRestitution * -before;
            // Three cases follow. With a gap of 0.02, a closing speed of 4 and dt = 1/60, the step
            // covers about 0.067, so the contact bounces now. With a gap of 0.1 it cannot close:
            // the last case asks for 4 - 6 = -2, and as a contact impulse may only push, nothing
            // happens yet.
            if (gap <= 0.0f)
            {
                // Pushing out of a shallow overlap must not add to the
                // bounce: the push goes to the position pass.
                if (!info.m_splitImpulse)
                    continue;
                // The right-hand side is an impulse: the wanted change of normal velocity times
                // the inverse of the Jacobian diagonal. Closing at 4 before forces and 4.2 with
                // them, a restitution of 0.5 gives a bounce of 2, so the change is 2 + 4.2 = 6.2.
                c.m_rhs = (bounce - now) * c.m_jacDiagABInv;
                // The gap is zero or negative here, so the push is zero or positive. An overlap of
                // 0.01 with m_erp2 = 0.2 and dt = 0.02 asks the position pass for a speed of 0.1.
                c.m_rhsPenetration = -gap * info.m_erp2 / dt * c.m_jacDiagABInv;
            }
            else if (gap < -now * dt)
                c.m_rhs = (bounce - now) * c.m_jacDiagABInv;
            else
                c.m_rhs = (-now - gap / dt) * c.m_jacDiagABInv;
        }
        LimitDepenetration(info);
    }

private:
    // Finds the limit through the body's user pointer. A solver body with no rigid body behind it,
    // or one with no tagged actor, returns BT_LARGE_FLOAT, so it never lowers the minimum taken
    // for the pair.
    static btScalar DepenetrationLimit(const btSolverBody& body)
    {
        const btRigidBody* rb = body.m_originalBody;
        const auto* tag = rb != nullptr ? static_cast<const PxObjectTag*>(rb->getUserPointer()) : nullptr;
        return tag != nullptr && tag->actor != nullptr ? PxLayerAccess::Bullet(*tag->actor)->maxDepenetrationVelocity : BT_LARGE_FLOAT;
    }
    // An overlapping contact pushes its bodies apart no faster than the
    // smaller limit of the two: the position pass's part when split, else
    // the positional part of the velocity target.
    void LimitDepenetration(const btContactSolverInfo& info)
    {
        const btScalar dt = info.m_timeStep;
        for (int i = 0; i < m_tmpSolverContactConstraintPool.size(); ++i)
        {
            btSolverConstraint& c = m_tmpSolverContactConstraintPool[i];
            const auto* point = static_cast<const btManifoldPoint*>(c.m_originalContactPoint);
            const btScalar gap = point != nullptr ? point->getDistance() + info.m_linearSlop : btScalar(0);
            if (gap >= 0.0f)
                continue;
            const btScalar limit = std::min(DepenetrationLimit(m_tmpSolverBodyPool[c.m_solverBodyIdA]),
                                            DepenetrationLimit(m_tmpSolverBodyPool[c.m_solverBodyIdB]));
            if (limit >= BT_LARGE_FLOAT)
                continue;
            const btScalar most = limit * c.m_jacDiagABInv;
            // A non-zero penetration part means the push was split off and can be clamped alone.
            // Otherwise the push is contained in m_rhs together with the velocity part, and only
            // the excess may be taken off, or the bounce and the stopping of the approach would be
            // cut too.
            if (c.m_rhsPenetration != 0.0f)
                c.m_rhsPenetration = std::min(c.m_rhsPenetration, most);
            else
            {
                // With an overlap of 0.5, m_erp = 0.2 and dt = 1/60 the push is a speed of 6.
                // Under a limit of 3, the impulse for the surplus 3 is subtracted from m_rhs.
                const btScalar push = -gap * info.m_erp / dt * c.m_jacDiagABInv;
                if (push > most)
                    c.m_rhs -= push - most;
            }
        }
    }
};

// Damping d scales velocity by 1 - min(1, d·dt) each step; the solver
// scales by (1 - c)^dt, so c is chosen to give that factor.
btScalar SolverDamping(PxReal d, PxReal dt)
{
    // For d = 0.5 and dt = 0.02 the factor is 0.99, so c = 1 - 0.99^50, about 0.395, and the
    // solver's (1 - c)^0.02 gives 0.99 back. Once d × dt reaches 1 the factor is 0 and the result
    // is 1, which stops the body.
    const PxReal factor = 1.0f - std::min(1.0f, d * dt);
    if (factor <= 0.0f)
        return 1.0f;
    return 1.0f - std::pow(factor, 1.0f / dt);
}

// True only for a dynamic actor that is not kinematic. The type test must come before the cast,
// because a static actor is not a PxRigidBody.
bool Moves(const PxRigidActor& a)
{
    if (a.getType() != PxActorType::eRIGID_DYNAMIC)
        return false;
    return (static_cast<const PxRigidBody&>(a).getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0;
}

// Builds what the filter shader sees of a shape: the kind of its actor, plus the kinematic and
// trigger bits. The shape must belong to an actor.
PxFilterObjectAttributes AttributesOf(const PxShape& s)
{
    const PxRigidActor& a = *s.getActor();
    PxFilterObjectAttributes attr =
        a.getType() == PxActorType::eRIGID_DYNAMIC ? PxFilterObjectType::eRIGID_DYNAMIC : PxFilterObjectType::eRIGID_STATIC;
    if (a.getType() == PxActorType::eRIGID_DYNAMIC &&
        (static_cast<const PxRigidBody&>(a).getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0)
        attr |= PxFilterObjectFlag::eKINEMATIC;
    if (PxIsTriggerShape(s))
        attr |= PxFilterObjectFlag::eTRIGGER;
    return attr;
}

// The partner list is where filter verdicts are cached. The const_cast lets look-ups that hold a
// const shape reach it, so callers get a list they can change.
PxInlineArray<PxPartner, 4>& PartnersOf(const PxShape& s) { return PxLayerAccess::Bullet(const_cast<PxShape&>(s))->partners; }

// A linear scan. The result points into the list, so do not hold it across an insertion into or
// removal from that same list.
PxPartner* FindPartner(const PxShape& in, const PxShape& other)
{
    for (PxPartner& p : PartnersOf(in))
        if (p.other == &other)
            return &p;
    return nullptr;
}

// Both shapes of the pair get the verdict; a shape keeps its partners.
void SetDecision(PxShape& a, const PxShape& b, const PxPairDecision& d)
{
    // After resetFiltering an entry may exist with its verdict cleared. It is reused, so each
    // partner appears once in a list.
    PxPartner* p = FindPartner(a, b);
    if (p == nullptr)
    {
        PartnersOf(a).push_back(PxPartner{&b, false, {}});
        p = &PartnersOf(a).back();
    }
    p->decided = true;
    p->decision = d;
}

// The shader's verdict on a pair of shapes, asked once until the pair is
// forgotten or refiltered.
PxPairDecision Decide(PxBulletScene& scene, PxShape& s0, PxShape& s1)
{
    // The cached verdict comes first, so a change of filter data has no effect on a known pair
    // until its entries are cleared or dropped.
    if (const PxPairDecision* known = PxFindDecision(s0, s1))
        return *known;
    PxPairDecision d;
    // Two triggers are refused without asking the shader. The refusal is cached like any other
    // verdict.
    if (PxIsTriggerShape(s0) && PxIsTriggerShape(s1))
        d.accepted = false;
    else
    {
        PxPairFlags flags = 0;
        const PxFilterFlags result =
            scene.shader(AttributesOf(s0), s0.getSimulationFilterData(), AttributesOf(s1), s1.getSimulationFilterData(), flags,
                         scene.shaderData.empty() ? nullptr : scene.shaderData.data(), static_cast<PxU32>(scene.shaderData.size()));
        // Either kill or suppress refuses the pair. The pair flags are stored as well, so code
        // that reads them for reports must also check accepted.
        d.accepted = (result & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) == 0;
        d.flags = flags;
    }
    SetDecision(s0, s1, d);
    SetDecision(s1, s0, d);
    return d;
}

// The shapes of one side of a broadphase pair: the trigger shape, or the
// actor's solid shapes.
struct SideShapes
{
    // shapes may point at this object's own single or into many, so a SideShapes must stay where
    // it was built; a copy would still point into the original.
    PxShape* const* shapes = nullptr;
    size_t count = 0;
    PxShape* single = nullptr;
    std::vector<PxShape*> many;

    explicit SideShapes(const PxObjectTag& tag)
    {
        if (tag.shape != nullptr)
        {
            single = tag.shape;
            shapes = &single;
            count = 1;
            return;
        }
        const PxInlineArray<PxShape*, 1>& all = PxLayerAccess::Shapes(*tag.actor);
        // The common actor with one solid shape is served from the actor's own list, with no
        // allocation.
        if (all.size() == 1 && PxIsSolidShape(*all[0]))
        {
            shapes = all.data();
            count = 1;
            return;
        }
        // Trigger shapes are left out because each has its own collision object and broadphase
        // pair. An actor with only triggers ends up with a count of 0, which makes the filter
        // refuse the pair.
        for (PxShape* s : all)
            if (PxIsSolidShape(*s))
                many.push_back(s);
        shapes = many.data();
        count = many.size();
    }
};

// The world's pair cache asks this filter before it keeps an overlapping pair. It refers to the
// scene that owns it and writes verdicts into the shapes' partner lists, although the callback
// itself is const.
class PxPairFilter : public btOverlapFilterCallback
{
public:
    explicit PxPairFilter(PxBulletScene& scene) : mScene(scene) {}

    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        auto* o0 = static_cast<btCollisionObject*>(proxy0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(proxy1->m_clientObject);
        auto* t0 = static_cast<PxObjectTag*>(o0->getUserPointer());
        auto* t1 = static_cast<PxObjectTag*>(o1->getUserPointer());
        if (t0 == nullptr || t1 == nullptr || t0->actor == t1->actor)
            return false;
        // At least one side must be a non-kinematic dynamic. Static against kinematic and
        // kinematic against kinematic end here, so the shader is not asked and no verdict is
        // stored.
        if (!Moves(*t0->actor) && !Moves(*t1->actor))
            return false;
        const SideShapes side0(*t0), side1(*t1);
        bool any = false;
        // Decide stands left of the || so that it runs for every combination, even after one is
        // accepted. ChildPairAllowed lets undecided pairs through, so stopping early would let
        // refused child shapes collide.
        for (size_t i = 0; i < side0.count; ++i)
            for (size_t j = 0; j < side1.count; ++j)
                any = Decide(mScene, *side0.shapes[i], *side1.shapes[j]).accepted || any;
        return any;
    }

private:
    PxBulletScene& mScene;
};

// Called by the compound algorithms for each pair of child shapes. One broadphase pair covers
// whole actors, so this is where single refused shape pairs are dropped. A shape without a user
// pointer, or a pair without a verdict, is allowed.
bool ChildPairAllowed(const btCollisionShape* a, const btCollisionShape* b)
{
    auto* s0 = static_cast<PxShape*>(a->getUserPointer());
    auto* s1 = static_cast<PxShape*>(b->getUserPointer());
    if (s0 == nullptr || s1 == nullptr)
        return true;
    const PxPairDecision* d = PxFindDecision(*s0, *s1);
    return d == nullptr || d->accepted;
}

// Walks from the innermost wrapper outwards, because the collision shape at hand may be a piece,
// such as a triangle, that carries no PxShape. If no level names one, the object's tag decides:
// its trigger shape, else the actor's first solid shape.
PxShape* ShapeOfWrapper(const btCollisionObjectWrapper* w)
{
    for (const btCollisionObjectWrapper* p = w; p != nullptr; p = p->m_parent)
        if (auto* s = static_cast<PxShape*>(p->getCollisionShape()->getUserPointer()))
            return s;
    auto* tag = static_cast<PxObjectTag*>(w->getCollisionObject()->getUserPointer());
    if (tag == nullptr)
        return nullptr;
    if (tag->shape != nullptr)
        return tag->shape;
    for (PxShape* s : PxLayerAccess::Shapes(*tag->actor))
        if (PxIsSolidShape(*s))
            return s;
    return nullptr;
}

// Runs as contact points are added and overwrites the combined friction and restitution;
// PxBounceSolver later reads that restitution. Each shape is represented by its first material,
// and the part and index arguments are ignored.
bool CombineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1, int, int)
{
    PxShape* s0 = ShapeOfWrapper(w0);
    PxShape* s1 = ShapeOfWrapper(w1);
    // A side without a shape or material leaves the point with the values the solver had computed
    // itself.
    if (s0 == nullptr || s1 == nullptr || s0->getNbMaterials() == 0 || s1->getNbMaterials() == 0)
        return false;
    PxMaterial* m[2];
    s0->getMaterials(&m[0], 1);
    s1->getMaterials(&m[1], 1);
    cp.m_combinedFriction = PxCombineMaterialValues(m[0]->getFrictionCombineMode(), m[0]->getDynamicFriction(),
                                                    m[1]->getFrictionCombineMode(), m[1]->getDynamicFriction());
    cp.m_combinedRestitution = PxCombineMaterialValues(m[0]->getRestitutionCombineMode(), m[0]->getRestitution(),
                                                       m[1]->getRestitutionCombineMode(), m[1]->getRestitution());
    return true;
}

// The shape a contact point's side stands for.
PxShape* ShapeOfContact(const btCollisionObject* o, int index)
{
    // The index is used only when the object's shape is a compound, as a child number, and it is
    // range-checked; callers pass -1 when there is no child. If nothing matches, the actor's first
    // solid shape stands in.
    auto* tag = static_cast<PxObjectTag*>(o->getUserPointer());
    if (tag == nullptr)
        return nullptr;
    if (tag->shape != nullptr)
        return tag->shape;
    const btCollisionShape* shape = o->getCollisionShape();
    if (shape->isCompound())
    {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        if (index >= 0 && index < compound->getNumChildShapes())
            if (auto* s = static_cast<PxShape*>(compound->getChildShape(index)->getUserPointer()))
                return s;
    }
    else if (auto* s = static_cast<PxShape*>(shape->getUserPointer()))
        return s;
    for (PxShape* s : PxLayerAccess::Shapes(*tag->actor))
        if (PxIsSolidShape(*s))
            return s;
    return nullptr;
}
} // namespace

class PxBulletStepTask : public PxLightCpuTask
{
public:
    explicit PxBulletStepTask(PxBulletScene& scene) : mScene(scene) {}

    const char* getName() const override { return "PxBulletScene.step"; }
    void run() override
    {
        const btScalar dt = mScene.stepTime;
        std::unique_lock<std::shared_mutex> writing(mScene.queryMutex);
        // Zero substeps selects the solver's variable time step: it advances once by exactly dt,
        // with no accumulator and no interpolation. The exclusive query lock is held for the whole
        // step.
        mScene.world->stepSimulation(dt, 0, dt);
    }
    // The flag is raised after the base release has returned, so a fetch that sees it knows the
    // task is past that point. Notifying under the lock keeps a waiter from going on, and perhaps
    // releasing the scene, before notify_all has returned.
    void release() override
    {
        PxLightCpuTask::release();
        std::lock_guard<std::mutex> lock(mScene.stepMutex);
        mScene.stepFinished = true;
        mScene.stepDone.notify_all();
    }

private:
    PxBulletScene& mScene;
};

const PxPairDecision* PxFindDecision(const PxShape& a, const PxShape& b)
{
    // The shorter list: a ground shape may have many partners.
    const bool fromA = PartnersOf(a).size() <= PartnersOf(b).size();
    // SetDecision writes both sides, so either list can answer: a crate with 2 partners on a
    // ground with 500 costs 2 comparisons. Code that clears a verdict must clear it on both sides,
    // or the answer depends on list length.
    const PxPartner* p = fromA ? FindPartner(a, b) : FindPartner(b, a);
    return p != nullptr && p->decided ? &p->decision : nullptr;
}

// These hooks are global to the process, not set per scene, so the functions behind them find what
// they need through user pointers. Single compounds and compound pairs go through different
// algorithms and need a hook each.
void PxInstallSolverCallbacks()
{
    gContactAddedCallback = CombineMaterials;
    gCompoundChildShapePairCallback = ChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = ChildPairAllowed;
}

bool PxSceneDesc::isValid() const
{
    // Filter data must come as both a pointer and a size, or neither. The event callback may be
    // null; fetchResults then keeps its records but calls nobody.
    return filterShader != nullptr && cpuDispatcher != nullptr && gravity.isFinite() && std::isfinite(bounceThresholdVelocity) &&
           bounceThresholdVelocity >= 0.0f && tolerancesScale.isValid() && (filterShaderData == nullptr) == (filterShaderDataSize == 0);
}

PxScene* PxPhysics::createScene(const PxSceneDesc& desc)
{
    if (!desc.isValid())
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxPhysics::createScene: the description is not valid");
        return nullptr;
    }
    PxScene* scene = PxLayerAccess::NewScene();
    auto* b = new PxBulletScene();
    b->owner = scene;
    b->configuration = std::make_unique<btDefaultCollisionConfiguration>();
    // The world takes plain pointers to the configuration, dispatcher, broadphase and solver, so
    // the PxBulletScene holds them and they must live as long as the world does.
    b->dispatcher = std::make_unique<btCollisionDispatcher>(b->configuration.get());
    b->broadphase = std::make_unique<btDbvtBroadphase>();
    b->solver = std::make_unique<PxBounceSolver>();
    b->world = std::make_unique<btDiscreteDynamicsWorld>(b->dispatcher.get(), b->broadphase.get(), b->solver.get(), b->configuration.get());
    b->filter = std::make_unique<PxPairFilter>(*b);
    b->world->getPairCache()->setOverlapFilterCallback(b->filter.get());
    b->world->setGravity(ToBt(desc.gravity));
    b->world->getSolverInfo().m_restitutionVelocityThreshold = desc.bounceThresholdVelocity;
    b->stepTask = std::make_unique<PxBulletStepTask>(*b);
    b->shader = desc.filterShader;
    if (desc.filterShaderData != nullptr)
    {
        const auto* bytes = static_cast<const PxU8*>(desc.filterShaderData);
        // The shader data is copied, so the caller's buffer need not outlive this call.
        b->shaderData.assign(bytes, bytes + desc.filterShaderDataSize);
    }
    b->callback = desc.simulationEventCallback;
    b->cpuDispatcher = desc.cpuDispatcher;
    PxLayerAccess::Bullet(*scene) = b;
    PxLayerAccess::Physics(*scene) = this;
    PxLayerAccess::Gravity(*scene) = desc.gravity;
    PxLayerAccess::BounceThreshold(*scene) = desc.bounceThresholdVelocity;
    PxLayerAccess::Flags(*scene) = desc.flags;
    PxLayerAccess::TaskManager(*scene) = new PxTaskManager(desc.cpuDispatcher);
    scene->userData = desc.userData;
    ++mSceneCount;
    return scene;
}

void PxScene::release()
{
    // A running step is waited for and its results delivered first, so event callbacks can still
    // run during release.
    fetchResults(true);
    PxJointsSceneReleased(*this);
    // A copy, because removeActor reorders and shrinks the list being walked. The actors are only
    // taken out of the scene, not released.
    std::vector<PxActor*> actors = mBullet->actors;
    for (PxActor* a : actors)
        removeActor(*a, false);
    --PxLayerAccess::SceneCount(*mPhysics);
    delete mTaskManager;
    delete mBullet;
    PxLayerAccess::DeleteScene(this);
}

void PxSceneInsertObjects(PxScene& scene, PxRigidActor& actor)
{
    btDiscreteDynamicsWorld* world = PxLayerAccess::Bullet(scene)->world.get();
    PxBulletActor* b = PxLayerAccess::Bullet(actor);
    if (actor.getType() == PxActorType::eRIGID_DYNAMIC)
    {
        auto* rb = static_cast<btRigidBody*>(b->object.get());
        world->addRigidBody(rb);
        // Must follow addRigidBody, which gives the body the world's gravity and would overwrite a
        // zero set earlier.
        if ((actor.getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) != 0)
            rb->setGravity(btVector3(0, 0, 0));
        // The solver derives a kinematic's velocity from its movement only while it is awake, so
        // kinematics may not be deactivated.
        if (!Moves(actor))
            rb->setActivationState(DISABLE_DEACTIVATION);
    }
    else
        world->addCollisionObject(b->object.get());
    for (PxShape* s : PxLayerAccess::Shapes(actor))
    {
        btCollisionObject* trigger = PxLayerAccess::Bullet(*s)->triggerObject.get();
        if (trigger != nullptr)
        {
            // Placed before it is added, since the broadphase takes the object's bounds at that
            // moment.
            trigger->setWorldTransform(PxShapeWorldTransform(*s));
            world->addCollisionObject(trigger);
        }
    }
}

void PxSceneRemoveObjects(PxScene& scene, PxRigidActor& actor)
{
    btDiscreteDynamicsWorld* world = PxLayerAccess::Bullet(scene)->world.get();
    PxBulletActor* b = PxLayerAccess::Bullet(actor);
    for (PxShape* s : PxLayerAccess::Shapes(actor))
    {
        btCollisionObject* trigger = PxLayerAccess::Bullet(*s)->triggerObject.get();
        // A null broadphase handle means the trigger object is not in the world, so there is
        // nothing to remove.
        if (trigger != nullptr && trigger->getBroadphaseHandle() != nullptr)
            world->removeCollisionObject(trigger);
    }
    if (actor.getType() == PxActorType::eRIGID_DYNAMIC)
        world->removeRigidBody(static_cast<btRigidBody*>(b->object.get()));
    else
        world->removeCollisionObject(b->object.get());
}

void PxSceneForgetShape(PxScene& scene, PxShape& shape, bool reportLost)
{
    PxBulletScene* b = PxLayerAccess::Bullet(scene);
    // Cuts every link between the shape and its partners: the entry in the partner's list, then
    // the touch record if there is one. Leaving the far entry would keep a pointer to a shape that
    // may be about to go.
    auto& own = PartnersOf(shape);
    for (const PxPartner& partner : own)
    {
        const PxShape* other = partner.other;
        const PxShapePairKey key = MakePairKey(&shape, other);
        auto& back = PartnersOf(*other);
        for (PxPartner* p = back.begin(); p != back.end(); ++p)
            if (p->other == &shape)
            {
                back.erase(p);
                break;
            }
        auto touch = b->touching.find(key);
        if (touch == b->touching.end())
            continue;
        // A touch to be reported moves to removedTouches and waits for the next fetchResults.
        // Without reportLost it vanishes with no event.
        if (reportLost)
            b->removedTouches.push_back(std::move(touch->second));
        b->touching.erase(touch);
    }
    own.clear();
    // Touches moved out (now or earlier) that name this shape learn of it
    // when they are reported.
    if (reportLost && !b->removedTouches.empty())
        b->removedShapes.insert(&shape);
}

void PxScene::addActor(PxActor& actor)
{
    if (actor.getScene() != nullptr)
        return PxReportError(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__, "PxScene::addActor: the actor is in a scene already");
    if (mBullet->stepping)
        return PxReportError(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                             "PxScene::addActor: not allowed while the scene simulates");
    auto& rigid = static_cast<PxRigidActor&>(actor);
    if (PxLayerAccess::Bullet(actor)->shapeBatch)
        rigid.endShapeBatch();
    PxLayerAccess::Scene(actor) = this;
    // The index is taken before the push, so it is the slot the actor is about to fill.
    // removeActor relies on it.
    PxLayerAccess::Bullet(actor)->sceneIndex = mBullet->actors.size();
    mBullet->actors.push_back(&actor);
    PxSceneInsertObjects(*this, rigid);
}

void PxScene::removeActor(PxActor& actor, bool wakeOnLostTouch)
{
    (void)wakeOnLostTouch;
    if (actor.getScene() != this)
        return PxReportError(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__, "PxScene::removeActor: the actor is not in this scene");
    auto& rigid = static_cast<PxRigidActor&>(actor);
    PxJointsActorRemoved(rigid);
    // The touches are moved out while the actor still has its shapes and links. The lost events
    // arrive with the next fetchResults that ends a step, not during this call.
    for (PxShape* s : PxLayerAccess::Shapes(rigid))
        PxSceneForgetShape(*this, *s, true);
    PxSceneRemoveObjects(*this, rigid);
    // The last actor takes the removed one's place.
    auto& list = mBullet->actors;
    // Removal in constant time: taking B out of A, B, C, D puts D in slot 1 and updates its index.
    // Removing the last actor assigns it to itself, which is harmless. The order getActors returns
    // therefore changes after a removal.
    const size_t at = PxLayerAccess::Bullet(actor)->sceneIndex;
    list[at] = list.back();
    PxLayerAccess::Bullet(*list[at])->sceneIndex = at;
    list.pop_back();
    PxLayerAccess::Scene(actor) = nullptr;
}

PxU32 PxScene::getNbActors(PxActorTypeFlags types) const
{
    PxU32 n = 0;
    // The type's value is the bit number: static 0 gives bit 1, dynamic 1 gives bit 2, as in
    // PxActorTypeFlag. The two enums must stay aligned.
    for (PxActor* a : mBullet->actors)
        n += ((1u << a->getType()) & types) != 0 ? 1 : 0;
    return n;
}

PxU32 PxScene::getActors(PxActorTypeFlags types, PxActor** buffer, PxU32 size, PxU32 start) const
{
    PxU32 seen = 0, written = 0;
    for (PxActor* a : mBullet->actors)
    {
        if (((1u << a->getType()) & types) == 0)
            continue;
        // start counts matching actors, not list slots. With five matches, start 2 and size 2, the
        // third and fourth are written.
        if (seen++ < start)
            continue;
        if (written == size)
            break;
        buffer[written++] = a;
    }
    return written;
}

void PxScene::setGravity(const PxVec3& gravity)
{
    if (!gravity.isFinite())
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxScene::setGravity: gravity is not valid");
    mGravity = gravity;
    mBullet->world->setGravity(ToBt(gravity));
}

void PxScene::setBounceThresholdVelocity(PxReal v)
{
    if (!std::isfinite(v) || v < 0.0f)
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxScene::setBounceThresholdVelocity: the threshold must be finite and >= 0");
    mBounceThreshold = v;
    mBullet->world->getSolverInfo().m_restitutionVelocityThreshold = v;
}

void PxScene::setSimulationEventCallback(PxSimulationEventCallback* callback, PxU32 client)
{
    if (client == 0)
        mBullet->callback = callback;
}

PxSimulationEventCallback* PxScene::getSimulationEventCallback(PxU32 client) const { return client == 0 ? mBullet->callback : nullptr; }

PxCpuDispatcher* PxScene::getCpuDispatcher() const { return mBullet->cpuDispatcher; }

void PxScene::resetFiltering(PxActor& actor)
{
    if (actor.getScene() != this)
        return PxReportError(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                             "PxScene::resetFiltering: the actor is not in this scene");
    auto& rigid = static_cast<PxRigidActor&>(actor);
    // The partner links stay: they name every pair the shape may still touch.
    for (PxShape* s : PxLayerAccess::Shapes(rigid))
        for (PxPartner& partner : PartnersOf(*s))
        {
            // Cleared on both sides, because PxFindDecision may read either list. The touch
            // records stay: a pair still accepted and touching goes on as persisting, and one now
            // refused is reported lost at the next fetch.
            partner.decided = false;
            if (PxPartner* back = FindPartner(*partner.other, *s))
                back->decided = false;
        }
    // New solver objects meet their overlaps again, through the filter.
    PxSceneRemoveObjects(*this, rigid);
    PxSceneInsertObjects(*this, rigid);
}

bool PxScene::simulate(PxReal elapsedTime, PxBaseTask* completionTask, void* scratchMemBlock, PxU32 scratchMemBlockSize,
                       bool controlSimulation)
{
    (void)scratchMemBlock;
    (void)scratchMemBlockSize;
    (void)controlSimulation;
    PxBulletScene& b = *mBullet;
    if (b.stepping)
    {
        PxReportError(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__, "PxScene::simulate: the previous step has not been fetched");
        return false;
    }
    if (!std::isfinite(elapsedTime) || elapsedTime <= 0.0f)
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxScene::simulate: the elapsed time must be finite and > 0");
        return false;
    }
    {
        // Other threads' queries wait while the bodies are prepared.
        std::unique_lock<std::shared_mutex> writing(b.queryMutex);
        const btVector3 gravity = ToBt(mGravity);
        // The solver has one iteration count for the whole world: the highest asked for by a
        // moving body, and at least 10. One demanding body therefore raises the cost for the
        // entire scene.
        PxU32 iterations = 10;
        for (PxActor* a : b.actors)
        {
            auto& rigid = static_cast<PxRigidActor&>(*a);
            if (a->getType() == PxActorType::eRIGID_DYNAMIC)
            {
                PxBulletActor* ba = PxLayerAccess::Bullet(*a);
                auto* rb = static_cast<btRigidBody*>(ba->object.get());
                if (Moves(rigid))
                {
                    // A sleeping body keeps the gravity it fell asleep with.
                    if ((a->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0 && rb->getGravity() != gravity)
                        rb->setGravity(gravity);
                    // The converted damping depends on the step length, so it is computed again
                    // for each step.
                    rb->setDamping(SolverDamping(ba->linearDamping, elapsedTime), SolverDamping(ba->angularDamping, elapsedTime));
                    const btScalar w = rb->getAngularVelocity().length();
                    // Scales the vector and keeps its axis: a speed of 30 under a limit of 10 is
                    // multiplied by 1/3. This happens before the step, so torques and contacts
                    // within it can still exceed the limit.
                    if (w > ba->maxAngularVelocity && w > 0.0f)
                        rb->setAngularVelocity(rb->getAngularVelocity() * (ba->maxAngularVelocity / w));
                    iterations = std::max(iterations, ba->positionIterations);
                }
                else if (ba->hasTarget)
                {
                    // The solver turns the move from the last pose into velocity.
                    rb->setWorldTransform(ToBt(ba->target * ba->cmassLocal));
                    // A target serves one step. The transform above is the target times the
                    // centre-of-mass pose, because the solver places a body by its centre of mass.
                    ba->hasTarget = false;
                }
            }
            for (PxShape* s : PxLayerAccess::Shapes(rigid))
            {
                // A trigger has a collision object of its own, so it is placed from its shape's
                // pose before each step.
                btCollisionObject* trigger = PxLayerAccess::Bullet(*s)->triggerObject.get();
                if (trigger != nullptr)
                    trigger->setWorldTransform(PxShapeWorldTransform(*s));
            }
        }
        b.world->getSolverInfo().m_numIterations = static_cast<int>(iterations);
        b.stepTime = elapsedTime;
        PxJointsBeforeStep(*this, elapsedTime);
    }
    b.stepping = true;
    {
        std::lock_guard<std::mutex> lock(b.stepMutex);
        // Reset before the task is let go. Done afterwards, it could wipe out the signal of a step
        // that had already finished, and a blocking fetch would wait forever.
        b.stepFinished = false;
    }
    b.stepTask->setContinuation(*mTaskManager, completionTask);
    b.stepTask->removeReference();
    return true;
}

bool PxScene::checkResults(bool block)
{
    PxBulletScene& b = *mBullet;
    if (!b.stepping)
        return true;
    std::unique_lock<std::mutex> lock(b.stepMutex);
    // The predicate covers both a step that finished before the wait began and a spurious wake-up.
    // The stepping flag is left alone; only fetchResults ends the step.
    if (block)
        b.stepDone.wait(lock, [&] { return b.stepFinished; });
    return b.stepFinished;
}

namespace
{
// One contact event waiting to be sent. It owns its points, and pair.points is set only just
// before the callback, when the list of reports no longer grows.
struct PxReport
{
    PxContactPairHeader header;
    PxContactPair pair;
    std::vector<PxContactPairPoint> points;
};

// Turns one touch and one event into a report, or into nothing when the pair's flags did not ask
// for that event. Trigger pairs go to their own list and are never reported as persisting.
void AddReport(std::vector<PxReport>& contacts, std::vector<PxTriggerPair>& triggers, PxTouch& t, PxPairFlag::Enum event)
{
    if (t.triggerIndex >= 0)
    {
        if (event == PxPairFlag::eNOTIFY_TOUCH_PERSISTS || (t.flags & event) == 0)
            return;
        const int ti = t.triggerIndex;
        PxTriggerPair p;
        p.triggerShape = t.shapes[ti];
        p.triggerActor = t.actors[ti];
        p.otherShape = t.shapes[1 - ti];
        p.otherActor = t.actors[1 - ti];
        p.status = event;
        // The removed bits are stored by position in the pair, while a trigger report speaks of
        // trigger and other. With the trigger at index 1, eREMOVED_SHAPE_1 means the trigger went
        // and eREMOVED_SHAPE_0 the other shape.
        const PxU32 removedTrigger = ti == 0 ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1;
        const PxU32 removedOther = ti == 0 ? PxContactPairFlag::eREMOVED_SHAPE_1 : PxContactPairFlag::eREMOVED_SHAPE_0;
        p.flags = ((t.removedFlags & removedTrigger) != 0 ? PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER : 0u) |
                  ((t.removedFlags & removedOther) != 0 ? PxTriggerPairFlag::eREMOVED_SHAPE_OTHER : 0u);
        triggers.push_back(p);
        return;
    }
    if ((t.flags & event) == 0)
        return;
    PxReport r;
    r.header.actors[0] = t.actors[0];
    r.header.actors[1] = t.actors[1];
    r.pair.shapes[0] = t.shapes[0];
    r.pair.shapes[1] = t.shapes[1];
    r.pair.events = event;
    r.pair.flags = t.removedFlags & (PxContactPairFlag::eREMOVED_SHAPE_0 | PxContactPairFlag::eREMOVED_SHAPE_1);
    // Lost events carry no points, so their contactCount is 0. Otherwise the points are copied,
    // since the touch itself is kept for comparison with the next step.
    if (event != PxPairFlag::eNOTIFY_TOUCH_LOST && (t.flags & PxPairFlag::eNOTIFY_CONTACT_POINTS) != 0)
    {
        r.points = t.points;
        if (t.hasImpulses)
            r.pair.flags |= PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
    }
    r.pair.contactCount = static_cast<PxU32>(r.points.size());
    contacts.push_back(std::move(r));
}
} // namespace

bool PxScene::fetchResults(bool block, PxU32* errorState)
{
    if (errorState != nullptr)
        *errorState = 0;
    PxBulletScene& b = *mBullet;
    if (!b.stepping)
        return true;
    if (!checkResults(block))
        return false;
    // Cleared before the callbacks run, so addActor called from within one is not refused as
    // happening during a step.
    b.stepping = false;

    constexpr PxPairFlags kReports = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST;
    // This step's touching pairs, in the order the solver holds them.
    std::map<PxShapePairKey, PxTouch> current;
    // The map is sorted by key, so this list keeps the order in which pairs were first met, and
    // found and persisting events follow it.
    std::vector<PxShapePairKey> order;
    btCollisionDispatcher* dispatcher = b.dispatcher.get();
    const int manifolds = dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i)
    {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (m->getNumContacts() == 0)
            continue;
        // Most pairs are of two single shapes: one look-up settles whether
        // they report anything.
        if (!o0->getCollisionShape()->isCompound() && !o1->getCollisionShape()->isCompound())
        {
            PxShape* s0 = ShapeOfContact(o0, -1);
            PxShape* s1 = ShapeOfContact(o1, -1);
            if (s0 == nullptr || s1 == nullptr)
                continue;
            const PxPairDecision* decision = PxFindDecision(*s0, *s1);
            if (decision == nullptr || (decision->flags & kReports) == 0)
                continue;
        }
        for (int j = 0; j < m->getNumContacts(); ++j)
        {
            const btManifoldPoint& pt = m->getContactPoint(j);
            PxShape* s0 = ShapeOfContact(o0, pt.m_index0);
            PxShape* s1 = ShapeOfContact(o1, pt.m_index1);
            if (s0 == nullptr || s1 == nullptr || s0 == s1)
                continue;
            // Points further apart than both contact offsets do not count as touching. With the
            // default 0.02 on each shape, the limit is 0.04.
            if (pt.getDistance() > s0->getContactOffset() + s1->getContactOffset())
                continue;
            const PxShapePairKey key = MakePairKey(s0, s1);
            const PxPairDecision* decision = PxFindDecision(*s0, *s1);
            // Pairs that report nothing need no bookkeeping.
            if (decision == nullptr || !decision->accepted || (decision->flags & kReports) == 0)
                continue;
            // Points of the same two shapes, even from different manifolds, gather in one touch,
            // so a pair gives at most one found or persisting event per step.
            auto [it, inserted] = current.try_emplace(key);
            PxTouch& t = it->second;
            if (inserted)
            {
                order.push_back(key);
                t.shapes[0] = s0;
                t.shapes[1] = s1;
                t.actors[0] = s0->getActor();
                t.actors[1] = s1->getActor();
                t.flags = decision->flags;
                // At most one side can be a trigger here, since Decide refuses pairs of two. -1
                // marks a solid pair.
                t.triggerIndex = PxIsTriggerShape(*s0) ? 0 : (PxIsTriggerShape(*s1) ? 1 : -1);
            }
            if (t.points.size() >= kMaxPointsPerPair || (t.flags & PxPairFlag::eNOTIFY_CONTACT_POINTS) == 0)
                continue;
            // A later manifold may hold the same pair the other way round. Positions are always
            // taken on shapes[1] and normals point from shapes[1] towards shapes[0], so a flipped
            // point takes the other position and the negated normal. The impulse is the normal
            // part only, without friction.
            const bool flipped = t.shapes[0] != s0;
            PxContactPairPoint p;
            p.position = FromBt(flipped ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB());
            p.separation = pt.getDistance();
            p.normal = FromBt(flipped ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB);
            p.impulse = p.normal * pt.getAppliedImpulse();
            if (pt.getAppliedImpulse() != 0.0f)
                t.hasImpulses = true;
            t.points.push_back(p);
        }
    }

    std::vector<PxReport> contacts;
    std::vector<PxTriggerPair> triggers;
    for (const PxShapePairKey& key : order)
    {
        PxTouch& t = current[key];
        const bool persists = b.touching.count(key) != 0;
        AddReport(contacts, triggers, t, persists ? PxPairFlag::eNOTIFY_TOUCH_PERSISTS : PxPairFlag::eNOTIFY_TOUCH_FOUND);
    }
    // Pairs from the last step that are missing now. Those of removed shapes are not among them,
    // because PxSceneForgetShape took them out, so they are not reported lost twice.
    for (auto& [key, t] : b.touching)
        if (current.count(key) == 0)
            AddReport(contacts, triggers, t, PxPairFlag::eNOTIFY_TOUCH_LOST);
    for (PxTouch& t : b.removedTouches)
    {
        // Looked up now rather than on removal, because the second shape of a pair may have been
        // removed after the touch was moved out.
        t.removedFlags |= b.removedShapes.count(t.shapes[0]) != 0 ? PxContactPairFlag::eREMOVED_SHAPE_0 : 0u;
        t.removedFlags |= b.removedShapes.count(t.shapes[1]) != 0 ? PxContactPairFlag::eREMOVED_SHAPE_1 : 0u;
        AddReport(contacts, triggers, t, PxPairFlag::eNOTIFY_TOUCH_LOST);
    }
    b.removedTouches.clear();
    b.removedShapes.clear();
    b.touching = std::move(current);
    std::vector<PxConstraintInfo> broken;
    PxJointsAfterStep(*this, b.stepTime, broken);

    // Events go out last, once the touch records and joints are up to date. Broken joints come
    // first, then contacts one pair per call, then all triggers in a single call.
    if (b.callback != nullptr)
    {
        if (!broken.empty())
            b.callback->onConstraintBreak(broken.data(), static_cast<PxU32>(broken.size()));
        for (PxReport& r : contacts)
        {
            r.pair.points = r.points.empty() ? nullptr : r.points.data();
            b.callback->onContact(r.header, &r.pair, 1);
        }
        if (!triggers.empty())
            b.callback->onTrigger(triggers.data(), static_cast<PxU32>(triggers.size()));
    }
    return true;
}

PxU32 PxContactPair::extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const
{
    const PxU32 n = std::min(bufferSize, contactCount);
    // Copies as many points as the buffer holds. A pair without points returns 0 and leaves the
    // buffer untouched.
    if (n > 0 && points != nullptr)
        std::copy_n(points, n, buffer);
    return points != nullptr ? n : 0;
}
} // namespace physx
